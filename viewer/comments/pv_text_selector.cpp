/*
 * Keeps one text selection in the renderer's selection highlight and mirrors it on the canvas as
 * tints and grabber handles. The select methods drop the old selection, ask the renderer for the
 * boundaries around a point and keep them as anchors; the drag, extend and edge methods then move
 * ends of that highlight. Renderer work on the selection is posted to the document's engine thread
 * while the caller waits, and views are touched only after that wait. The highlight's index ties
 * the two halves together: it is negative without a selection, and a successful move replaces it.
 * Copying and markup read the highlight back, so they need it still in place.
 */
#include "viewer/comments/pv_text_selector.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "docapi/nq/location.h"
#include "docapi/nq/renderer.h"
#include "platform/ui/pasteboard.h"
#include "pods/emm/emm_application.h"
#include "viewer/comments/pv_comment_manager.h"
#include "viewer/core/kn_doc_view_manager.h"
#include "viewer/core/kn_document.h"
#include "viewer/core/kn_thread_manager.h"
#include "viewer/core/kn_doc_view_navigation_state.h"
#include "viewer/core/kn_utils.h"
#include "viewer/ui/kn_text_highlight_view.h"
#include "viewer/ui/pkn_doc_view_handler.h"
#include "viewer/ui/pv_set_selected_text_on_cb_runnable.h"
#include "viewer/ui/pv_ui_text_grabber_handle.h"

namespace folivo {
namespace {

// The renderer's selection highlight.
constexpr std::uint32_t kSelectionHighlight = 1;
// Text under the point is required, else the nearest glyph.
constexpr std::uint32_t kNearestText = 6;
// Text under the point, none nearby.
constexpr std::uint32_t kTextUnderPoint = 2;
// These three go to getWordBoundary and choose how much text around a point it returns. They are a
// separate numbering from the granularities below: a word is 1 here and 2 there, so the two sets
// must not be swapped.
constexpr std::int32_t kByCharacter = 0;
constexpr std::int32_t kByWord = 1;
constexpr std::int32_t kByLine = 2;
// Granularities for updateTextSelection. There is none for a line: a line's selection is made with
// character granularity between the line's two boundaries.
constexpr std::int32_t kCharacterGranularity = 0;
constexpr std::int32_t kWordGranularity = 2;
// The tint over selected text (drawn translucent).
constexpr std::uint32_t kSelectionTint = 0x3C8CFF;

// Takes the pointer by reference and nulls it, so a second call on the same pointer does nothing
// and null is accepted. Callers run it on the engine thread.
void releaseLocation(nqdoc::Location*& location) {
  if (location) location->release();
  location = nullptr;
}

// Guards the calls into the renderer: a NaN or infinite coordinate, or a point that lies on no
// page, is refused before any thread is made to wait.
bool usablePoint(const KNDocPoint& p) {
  return std::isfinite(p.point.x) && std::isfinite(p.point.y) && !p.page.empty();
}

// The managed copy-and-paste switch, on unless the settings turn it off.
bool copyPasteAllowed() {
  // Without a managed feature there is nothing to turn copying off, so the answer is yes; with
  // one, the default passed is yes as well.
  const std::shared_ptr<pods::EMMFeature> feature = pods::EMMApplication::shared().feature();
  return !feature || feature->copyPasteIsEnabledWithDefaultValue(true);
}

}  // namespace

PVTextSelector::~PVTextSelector() {
  // The views go first: the handles were given a pointer to this selector, and the shared left and
  // right slots could otherwise keep them alive after it.
  removeFromCanvas();
  if (anchor_start_ || anchor_end_) {
    if (KNDocument* doc = document()) {
      KNThreadManager::postFunctionToBackgroundThreadAndWait(doc, [this] {
        releaseLocation(anchor_start_);
        releaseLocation(anchor_end_);
      });
    }
  }
}

KNDocument* PVTextSelector::document() const {
  return view_manager_ ? view_manager_->getDocument() : nullptr;
}

// The old selection is dropped before the new one is looked for, so a point with no text near it
// leaves nothing selected rather than the previous word.
bool PVTextSelector::selectWordAt(const KNDocPoint& at) {
  KNDocument* doc = document();
  if (!doc || !usablePoint(at)) return false;
  with_handles_ = true;
  bool selected = false;
  // The lambda may capture locals by reference because the call returns only after it has run.
  KNThreadManager::postFunctionToBackgroundThreadAndWait(doc, [&] {
    dropOnEngineThread();
    nqdoc::Renderer* renderer = doc->GetRenderer();
    if (!renderer) return;
    nqdoc::Location *start = nullptr, *end = nullptr;
    if (!renderer->getWordBoundary({at.point.x, at.point.y, at.page}, kNearestText, &start, &end, 0,
                                   kByWord)
             .ok ||
        !start || !end) {
      // One of the two may have been set even though the call failed, so both are released;
      // releaseLocation skips the null one.
      releaseLocation(start);
      releaseLocation(end);
      return;
    }
    double handles[8] = {};
    index_ = renderer->updateTextSelection(start, end, 0, 0, 0, kWordGranularity, nullptr, handles);
    // Both locations now belong to the selector and are released by dropOnEngineThread or the
    // destructor. They are kept even if the renderer refused the selection and the index is
    // negative.
    anchor_start_ = start;
    anchor_end_ = end;
    selected = index_ >= 0;
  });
  // Run on failure too: the former selection is already gone from the engine, and its tint and
  // handles must leave the canvas with it.
  showOnCanvas();
  return selected;
}

// Works as selectWordAt does, but with the stricter hit flag, a choice of unit, and no handles. A
// click on blank paper therefore also ends the previous selection.
bool PVTextSelector::selectUnderPoint(const KNDocPoint& at, Unit unit) {
  KNDocument* doc = document();
  if (!doc || !usablePoint(at)) return false;
  const std::int32_t mode = unit == Unit::kCharacter ? kByCharacter : unit == Unit::kWord ? kByWord : kByLine;
  // The pointer's selection is extended by the pointer, as on a desktop:
  // no handles over the text it would click.
  with_handles_ = false;
  bool selected = false;
  KNThreadManager::postFunctionToBackgroundThreadAndWait(doc, [&] {
    dropOnEngineThread();
    nqdoc::Renderer* renderer = doc->GetRenderer();
    if (!renderer) return;
    nqdoc::Location *start = nullptr, *end = nullptr;
    if (!renderer->getWordBoundary({at.point.x, at.point.y, at.page}, kTextUnderPoint, &start, &end, 0, mode).ok ||
        !start || !end) {
      releaseLocation(start);
      releaseLocation(end);
      return;
    }
    double handles[8] = {};
    index_ = renderer->updateTextSelection(start, end, 0, 0, 0,
                                           unit == Unit::kWord ? kWordGranularity : kCharacterGranularity, nullptr,
                                           handles);
    anchor_start_ = start;
    anchor_end_ = end;
    selected = index_ >= 0;
  });
  showOnCanvas();
  return selected;
}

// A pure query: the selection and its anchors stay as they are, so it can be asked before deciding
// who takes a gesture.
bool PVTextSelector::textUnderPoint(const KNDocPoint& at) {
  KNDocument* doc = document();
  if (!doc || !usablePoint(at)) return false;
  bool under = false;
  KNThreadManager::postFunctionToBackgroundThreadAndWait(doc, [&] {
    if (nqdoc::Renderer* renderer = doc->GetRenderer())
      under = renderer->hitTestForText(kTextUnderPoint, at.page, at.point.x, at.point.y, 0);
  });
  return under;
}

// Measures from the anchors, not from the current ends, so the pointer may cross the starting text
// back and forth. With characters 6 to 11 selected first, a pointer on character 2 gives 2 to 11;
// moved on to character 20 it gives 6 to 21, as the end goes past the character.
bool PVTextSelector::dragSelectionTo(const KNDocPoint& at) {
  KNDocument* doc = document();
  if (!doc || !usablePoint(at) || index_ < 0) return false;
  bool moved = false;
  KNThreadManager::postFunctionToBackgroundThreadAndWait(doc, [&] {
    nqdoc::Renderer* renderer = doc->GetRenderer();
    if (!renderer || index_ < 0 || !anchor_start_ || !anchor_end_) return;
    nqdoc::Location *first = nullptr, *last = nullptr;
    if (renderer->getWordBoundary({at.point.x, at.point.y, at.page}, kNearestText, &first, &last, 1, kByCharacter)
            .ok &&
        first && last) {
      // One end at a time, each step a selection that still holds what was
      // selected first: from it to the character, or from the character
      // to it.
      double handles[8] = {};
      const auto move = [&](nqdoc::Location* to, bool start) {
        // The first location is null when an existing selection is changed: the second is the new
        // place, and the flag after it says whether it is the start (1) or the end (0).
        const std::int64_t index = renderer->updateTextSelection(nullptr, to, start ? 1 : 0, 1, 0,
                                                                 kCharacterGranularity, nullptr, handles);
        // A refused step leaves the index alone, so the selection last accepted stays valid. One
        // accepted step of the two is enough to redraw.
        if (index >= 0) {
          index_ = index;
          moved = true;
        }
      };
      bool comparable = false;
      if (first->compare(*anchor_start_, &comparable) < 0) {
        move(anchor_end_, false);
        move(first, true);
      } else {
        move(anchor_start_, true);
        move(last, false);
      }
    }
    // Only the two locations fetched here are released; the anchors, also passed to move, stay for
    // the next drag step.
    releaseLocation(first);
    releaseLocation(last);
  });
  if (moved) showOnCanvas();
  return moved;
}

// Moves one end per call, chosen by the word's place relative to the first anchor. With the word
// at 6 to 11 selected first, a word at 12 to 17 moves the end to 17, and a word at 0 to 5 moves
// the start to 0. The other end stays where it was.
bool PVTextSelector::extendSelectionTo(const KNDocPoint& at) {
  KNDocument* doc = document();
  if (!doc || !usablePoint(at) || index_ < 0) return false;
  bool moved = false;
  KNThreadManager::postFunctionToBackgroundThreadAndWait(doc, [&] {
    nqdoc::Renderer* renderer = doc->GetRenderer();
    if (!renderer || index_ < 0 || !anchor_start_) return;
    nqdoc::Location *start = nullptr, *end = nullptr;
    if (renderer->getWordBoundary({at.point.x, at.point.y, at.page}, kNearestText, &start, &end, 1,
                                  kByWord)
            .ok &&
        start && end) {
      bool comparable = false;
      const bool before = start->compare(*anchor_start_, &comparable) < 0;
      double handles[8] = {};
      const std::int64_t index = renderer->updateTextSelection(
          nullptr, before ? start : end, before ? 1 : 0, 1, 0, kWordGranularity, nullptr, handles);
      if (index >= 0) {
        index_ = index;
        moved = true;
      }
    }
    releaseLocation(start);
    releaseLocation(end);
  });
  if (moved) showOnCanvas();
  return moved;
}

// The anchors are not changed here, so a later dragSelectionTo or extendSelectionTo still measures
// from the text selected first. With 6 to 11 selected, the start dragged onto character 8 becomes
// 8, and the end dragged onto character 14 becomes 15.
void PVTextSelector::moveSelectionEdgeTo(bool start, const nq::DocPoint& at) {
  KNDocument* doc = document();
  if (!doc || index_ < 0 || !std::isfinite(at.x) || !std::isfinite(at.y) || at.page.empty()) return;
  // Text detection still waiting for the engine would only hold the
  // handle back.
  KNThreadManager::cancelMessages(doc, RunnableType::TextDetection, false);
  bool moved = false;
  KNThreadManager::postFunctionToBackgroundThreadAndWait(doc, [&] {
    nqdoc::Renderer* renderer = doc->GetRenderer();
    if (!renderer || index_ < 0) return;
    nqdoc::Location *first = nullptr, *last = nullptr;
    // The character under the point: the start moves to its beginning,
    // the end past it. The other end stays; a start past the end is
    // refused by the renderer.
    if (renderer->getWordBoundary(at, kNearestText, &first, &last, 1, kByCharacter).ok && first && last) {
      double handles[8] = {};
      const std::int64_t index = renderer->updateTextSelection(nullptr, start ? first : last, start ? 1 : 0, 1, 0,
                                                               kCharacterGranularity, nullptr, handles);
      if (index >= 0) {
        index_ = index;
        moved = true;
      }
    }
    releaseLocation(first);
    releaseLocation(last);
  });
  if (moved) showOnCanvas();
}

// Must run on the engine thread. On false the edges and pages are not filled, and callers treat
// that as nothing to show.
bool PVTextSelector::readSelection(std::array<Edge, 2>& edges, std::vector<KNSelectionRangeBounds>& pages) {
  KNDocument* doc = document();
  nqdoc::Renderer* renderer = doc ? doc->GetRenderer() : nullptr;
  if (!renderer || index_ < 0) return false;
  // Borrowed from the highlight: not released here.
  nqdoc::RangeInfo* range = renderer->getHighlightRangeInfo(kSelectionHighlight, index_);
  if (!range) return false;
  const nqdoc::PageID first = range->getFirstPage(), last = range->getLastPage();
  if (first.empty() || last.empty()) return false;
  // The selection's two ends lie in the first box of the first page and the last box of the last
  // page, so both pages need at least one box.
  const std::int32_t head_boxes = range->getBoxCount(first), tail_boxes = range->getBoxCount(last);
  if (head_boxes <= 0 || tail_boxes <= 0) return false;
  std::vector<float> head, tail;
  range->getQuadpoints(first, 0, head);
  range->getQuadpoints(last, tail_boxes - 1, tail);
  if (head.size() < 8 || tail.size() < 8) return false;
  // A box's corners go round it from the foot of its leading edge (in
  // the text's own direction): the leading edge joins the fourth corner
  // (its top) to the first, the trailing edge the third (its top) to the
  // second.
  edges = {Edge{first, {nq::RealPoint{head[6], head[7]}, nq::RealPoint{head[0], head[1]}}},
           Edge{last, {nq::RealPoint{tail[4], tail[5]}, nq::RealPoint{tail[2], tail[3]}}}};
  pages.clear();
  // A selection within one page lists that page once, otherwise it would be tinted twice.
  for (const nqdoc::PageID& page : first == last ? std::vector<nqdoc::PageID>{first} : std::vector{first, last}) {
    KNSelectionRangeBounds bounds;
    bounds.page = page;
    const std::int32_t count = range->getBoxCount(page);
    for (std::int32_t i = 0; i < count; ++i) {
      std::vector<float> q;
      range->getQuadpoints(page, i, q);
      if (q.size() < 8) continue;
      // Grown from the first corner over the other three, which gives an upright rectangle around
      // the box even when the text is rotated.
      nq::DocRect r{q[0], q[1], q[0], q[1]};
      for (std::size_t k = 2; k + 1 < 8; k += 2) {
        r.xMin = std::min<double>(r.xMin, q[k]), r.xMax = std::max<double>(r.xMax, q[k]);
        r.yMin = std::min<double>(r.yMin, q[k + 1]), r.yMax = std::max<double>(r.yMax, q[k + 1]);
      }
      // The first rectangle seeds the union; starting from the default one would stretch the
      // bounds to include it.
      if (bounds.rects.empty()) bounds.bounds = r;
      bounds.bounds = {std::min(bounds.bounds.xMin, r.xMin), std::min(bounds.bounds.yMin, r.yMin),
                       std::max(bounds.bounds.xMax, r.xMax), std::max(bounds.bounds.yMax, r.yMax)};
      bounds.rects.push_back(r);
    }
    if (!bounds.rects.empty()) pages.push_back(std::move(bounds));
  }
  return true;
}

std::optional<std::array<PVTextSelector::Edge, 2>> PVTextSelector::selectionEdges() {
  KNDocument* doc = document();
  if (!doc || index_ < 0) return std::nullopt;
  std::optional<std::array<Edge, 2>> edges;
  KNThreadManager::postFunctionToBackgroundThreadAndWait(doc, [&] {
    std::array<Edge, 2> read;
    std::vector<KNSelectionRangeBounds> pages;
    if (readSelection(read, pages)) edges = read;
  });
  return edges;
}

void PVTextSelector::setDocController(std::weak_ptr<PKNDocControllerProtocol> controller) {
  // The handles are built with the controller, and showOnCanvas reuses a handle whose page has not
  // changed, so the old ones must go before the new screen is stored.
  removeFromCanvas();
  controller_ = std::move(controller);
  showOnCanvas();
}

void PVTextSelector::showOnCanvas() {
  KNDocument* doc = document();
  std::array<Edge, 2> edges;
  std::vector<KNSelectionRangeBounds> pages;
  bool read = false;
  // The lock only tests that the screen still exists. Without a screen nothing is read, and the
  // views are removed below while the engine's selection stays.
  if (doc && controller_.lock() && view_manager_ && index_ >= 0)
    KNThreadManager::postFunctionToBackgroundThreadAndWait(doc, [&] { read = readSelection(edges, pages); });
  removeTints();
  if (!read) {
    removeFromCanvas();
    return;
  }
  const double scale = nq::getScreenScale();
  for (const KNSelectionRangeBounds& bounds : pages) {
    auto tint = std::make_shared<KNTextHighlightView>();
    // Page bounds are divided by the screen scale to get the view's frame: at scale 2, a page from
    // x 200 to 1000 gets a frame at 100, 400 wide.
    const nq::IntegralRect page = view_manager_->getNavigationState()->getPageBounds(bounds.page);
    tint->set_frame({page.xMin / scale, page.yMin / scale, (page.xMax - page.xMin) / scale,
                     (page.yMax - page.yMin) / scale});
    tint->setHighlightRangeBounds(bounds);
    tint->setFillColour(kSelectionTint);
    tint->updatePathUsingDocViewNavigationState(*view_manager_->getNavigationState());
    view_manager_->attachPlatformView(tint, bounds.page);
    tints_.push_back(std::move(tint));
  }
  for (std::size_t i = 0; i < 2; ++i) {
    std::shared_ptr<PVUITextGrabberHandle>& handle = handles_[i];
    const Edge& edge = edges[i];
    // A handle is remade only when its edge has moved to another page. On the same page the same
    // object is just repositioned, so it survives the redraws that its own drag causes.
    if (handle && (!with_handles_ || handle->page() != edge.page)) {
      view_manager_->detachPlatformView(handle);
      handle->RemoveFromSuperview();
      handle.reset();
    }
    if (!with_handles_) continue;
    if (!handle) handle = PVUITextGrabberHandle::initWithFrame({}, controller_, this, edge.page, i == 0);
    handle->updateGrabberPosition(edge.ends);
    // Over the tint (attaching again only raises it).
    view_manager_->attachPlatformView(handle, edge.page);
  }
  // These slots are shared by all selectors, and the last one shown holds them. A pointer's
  // selection has no handles by now, so it sets both to null.
  PVUITextGrabberHandle::setLeftView(handles_[0]);
  PVUITextGrabberHandle::setRightView(handles_[1]);
}

void PVTextSelector::removeTints() {
  for (const std::shared_ptr<KNTextHighlightView>& tint : tints_) {
    if (view_manager_) view_manager_->detachPlatformView(tint);
    tint->RemoveFromSuperview();
  }
  tints_.clear();
}

void PVTextSelector::removeFromCanvas() {
  removeTints();
  // Cleared only when the slot holds this selector's own handle; another document's selector may
  // have put its handles there since.
  if (handles_[0] && PVUITextGrabberHandle::getLeftView() == handles_[0]) PVUITextGrabberHandle::setLeftView(nullptr);
  if (handles_[1] && PVUITextGrabberHandle::getRightView() == handles_[1]) PVUITextGrabberHandle::setRightView(nullptr);
  for (std::shared_ptr<PVUITextGrabberHandle>& handle : handles_) {
    if (handle && view_manager_) view_manager_->detachPlatformView(handle);
    if (handle) handle->RemoveFromSuperview();
    handle.reset();
  }
}

void PVTextSelector::selectionDragEnded(const nqdoc::PageID& page) {
  if (consumer_ && hasSelection()) consumer_->selectionEndedOnPage(page);
}

void PVTextSelector::clearSelection() {
  KNDocument* doc = document();
  // The anchors are tested as well as the index because a refused selection leaves anchors without
  // an index, and those still have to be released. With none of them, only the views are cleared.
  if (!doc || (index_ < 0 && !anchor_start_ && !anchor_end_)) {
    removeFromCanvas();
    return;
  }
  if (view_manager_) view_manager_->setActiveHandler(nullptr);
  KNThreadManager::postFunctionToBackgroundThreadAndWait(doc, [this] { dropOnEngineThread(); });
  removeFromCanvas();
}

// Callers must already be on the engine thread. Safe to repeat: afterwards the index is -1 and
// both anchors are null.
void PVTextSelector::dropOnEngineThread() {
  KNDocument* doc = document();
  nqdoc::Renderer* renderer = doc ? doc->GetRenderer() : nullptr;
  if (renderer && index_ >= 0) renderer->removeAllHighlights(kSelectionHighlight, true);
  index_ = -1;
  releaseLocation(anchor_start_);
  releaseLocation(anchor_end_);
}

std::string PVTextSelector::getSelectedText() {
  KNDocument* doc = document();
  if (!doc || index_ < 0) return {};
  std::string text;
  KNThreadManager::postFunctionToBackgroundThreadAndWait(doc, [&] {
    nqdoc::Renderer* renderer = doc->GetRenderer();
    nqdoc::Document* engine = doc->GetDocument();
    if (!renderer || !engine || index_ < 0) return;
    nqdoc::Location *a = nullptr, *b = nullptr;
    // Unlike the range info, the locations handed out here belong to the caller and are released
    // below.
    if (renderer->getHighlight(kSelectionHighlight, index_, &a, &b) && a && b) {
      bool comparable = false;
      // Puts the two in document order, so that getText is given the earlier one first.
      if (b->compare(*a, &comparable) < 0) std::swap(a, b);
      text = std::string(engine->getText(a, b).view());
    }
    releaseLocation(a);
    releaseLocation(b);
  });
  return text;
}

// The managed switch is asked first, so a managed refusal costs no trip to the engine thread.
bool PVTextSelector::canCopy() {
  if (!copyPasteAllowed()) return false;
  KNDocument* doc = document();
  if (!doc || !doc->GetDocument()) return false;
  bool allowed = false;
  KNThreadManager::postFunctionToBackgroundThreadAndWait(doc, [&] {
    allowed = doc->IsOperationPermittedByNonUBPerms(nqdoc::kPermObjDocument, nqdoc::kPermOprCopy);
  });
  return allowed;
}

bool PVTextSelector::copySelection() {
  if (!hasSelection() || !canCopy()) return false;
  const std::string text = getSelectedText();
  return copyToClipboard(nq::String(text.data(), text.size()));
}

// The text is read while the selection still stands, since getSelectedText returns nothing once
// the index is negative. Empty text returns early and leaves the selection in place.
bool PVTextSelector::copySelectionAndDismiss() {
  if (!hasSelection() || !canCopy()) return false;
  const std::string text = getSelectedText();
  if (text.empty()) return false;
  PVSetSelectedTextOnCBRunnable(document(), nq::String(text.data(), text.size()), this)();
  return true;
}

bool PVTextSelector::copyToClipboard(const nq::String& text) {
  if (text.view().empty()) return false;
  // Checked again although copySelection has asked canCopy, because this method can also be called
  // directly. It looks at the managed switch alone, not at the document's rights.
  if (!copyPasteAllowed()) return false;
  platform::ui::Pasteboard::General().SetString(std::string(text.view()));
  return true;
}

nqdoc::SharedComment PVTextSelector::createMarkupFromSelection(PVCommentManager& manager,
                                                               std::int32_t type) {
  KNDocument* doc = document();
  // A type that is not a text markup tool returns here with the selection untouched.
  if (!doc || index_ < 0 || !isTextMarkupTool(type)) return nullptr;
  nqdoc::SharedComment comment;
  KNThreadManager::postFunctionToBackgroundThreadAndWait(doc, [&] {
    nqdoc::Renderer* renderer = doc->GetRenderer();
    if (!renderer || index_ < 0) return;
    // The highlight keeps the range: it is borrowed, not released here.
    if (nqdoc::RangeInfo* range = renderer->getHighlightRangeInfo(kSelectionHighlight, index_))
      comment = manager.createTextMarkupOnEngineThread(type, *range);
    // Comes after the comment is made, since the borrowed range belongs to the highlight removed
    // here. The selection is dropped even when no comment resulted.
    dropOnEngineThread();
  });
  removeFromCanvas();
  return comment;
}

}  // namespace folivo
