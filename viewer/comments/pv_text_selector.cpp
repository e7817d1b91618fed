#include "viewer/comments/pv_text_selector.h"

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
#include "viewer/ui/pkn_doc_view_handler.h"
#include "viewer/ui/pv_set_selected_text_on_cb_runnable.h"
#include "viewer/ui/pv_ui_text_grabber_handle.h"

namespace folivo {
namespace {

// The renderer's selection highlight.
constexpr std::uint32_t kSelectionHighlight = 1;
// Text under the point is required, else the nearest glyph.
constexpr std::uint32_t kNearestText = 6;
constexpr std::int32_t kByCharacter = 0;
constexpr std::int32_t kByWord = 1;
constexpr std::int32_t kCharacterGranularity = 0;
constexpr std::int32_t kWordGranularity = 2;

void releaseLocation(nqdoc::Location*& location) {
  if (location) location->release();
  location = nullptr;
}

bool usablePoint(const KNDocPoint& p) {
  return std::isfinite(p.point.x) && std::isfinite(p.point.y) && !p.page.empty();
}

// The managed copy-and-paste switch, on unless the settings turn it off.
bool copyPasteAllowed() {
  const std::shared_ptr<pods::EMMFeature> feature = pods::EMMApplication::shared().feature();
  return !feature || feature->copyPasteIsEnabledWithDefaultValue(true);
}

}  // namespace

PVTextSelector::~PVTextSelector() {
  removeHandles();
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

bool PVTextSelector::selectWordAt(const KNDocPoint& at) {
  KNDocument* doc = document();
  if (!doc || !usablePoint(at)) return false;
  bool selected = false;
  KNThreadManager::postFunctionToBackgroundThreadAndWait(doc, [&] {
    dropOnEngineThread();
    nqdoc::Renderer* renderer = doc->GetRenderer();
    if (!renderer) return;
    nqdoc::Location *start = nullptr, *end = nullptr;
    if (!renderer->getWordBoundary({at.point.x, at.point.y, at.page}, kNearestText, &start, &end, 0,
                                   kByWord)
             .ok ||
        !start || !end) {
      releaseLocation(start);
      releaseLocation(end);
      return;
    }
    double handles[8] = {};
    index_ = renderer->updateTextSelection(start, end, 0, 0, 0, kWordGranularity, nullptr, handles);
    anchor_start_ = start;
    anchor_end_ = end;
    selected = index_ >= 0;
  });
  updateHandles();
  return selected;
}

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
  if (moved) updateHandles();
  return moved;
}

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
  if (moved) updateHandles();
}

std::optional<std::array<PVTextSelector::Edge, 2>> PVTextSelector::selectionEdges() {
  KNDocument* doc = document();
  if (!doc || index_ < 0) return std::nullopt;
  std::optional<std::array<Edge, 2>> edges;
  KNThreadManager::postFunctionToBackgroundThreadAndWait(doc, [&] {
    nqdoc::Renderer* renderer = doc->GetRenderer();
    if (!renderer || index_ < 0) return;
    // Borrowed from the highlight: not released here.
    nqdoc::RangeInfo* range = renderer->getHighlightRangeInfo(kSelectionHighlight, index_);
    if (!range) return;
    const nqdoc::PageID first = range->getFirstPage(), last = range->getLastPage();
    const std::int32_t boxes = first.empty() || last.empty() ? 0 : range->getBoxCount(last);
    if (boxes <= 0 || range->getBoxCount(first) <= 0) return;
    std::vector<float> head, tail;
    range->getQuadpoints(first, 0, head);
    range->getQuadpoints(last, boxes - 1, tail);
    if (head.size() < 8 || tail.size() < 8) return;
    // A box's corners go round it from the foot of its leading edge (in
    // the text's own direction): the leading edge joins the fourth corner
    // (its top) to the first, the trailing edge the third (its top) to
    // the second.
    edges = std::array<Edge, 2>{Edge{first, {nq::RealPoint{head[6], head[7]}, nq::RealPoint{head[0], head[1]}}},
                                Edge{last, {nq::RealPoint{tail[4], tail[5]}, nq::RealPoint{tail[2], tail[3]}}}};
  });
  return edges;
}

void PVTextSelector::setDocController(std::weak_ptr<PKNDocControllerProtocol> controller) {
  removeHandles();
  controller_ = std::move(controller);
  updateHandles();
}

void PVTextSelector::updateHandles() {
  const std::optional<std::array<Edge, 2>> edges =
      controller_.lock() && view_manager_ && index_ >= 0 ? selectionEdges() : std::nullopt;
  if (!edges) {
    removeHandles();
    return;
  }
  for (std::size_t i = 0; i < 2; ++i) {
    std::shared_ptr<PVUITextGrabberHandle>& handle = handles_[i];
    const Edge& edge = (*edges)[i];
    if (handle && handle->page() != edge.page) {
      view_manager_->detachPlatformView(handle);
      handle.reset();
    }
    const bool made = !handle;
    if (made) handle = PVUITextGrabberHandle::initWithFrame({}, controller_, this, edge.page, i == 0);
    handle->updateGrabberPosition(edge.ends);
    if (made) view_manager_->attachPlatformView(handle, edge.page);
  }
  PVUITextGrabberHandle::setLeftView(handles_[0]);
  PVUITextGrabberHandle::setRightView(handles_[1]);
}

void PVTextSelector::removeHandles() {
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
  if (!doc || index_ < 0) return;
  if (view_manager_) view_manager_->setActiveHandler(nullptr);
  KNThreadManager::postFunctionToBackgroundThreadAndWait(doc, [this] { dropOnEngineThread(); });
  removeHandles();
}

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
    if (renderer->getHighlight(kSelectionHighlight, index_, &a, &b) && a && b) {
      bool comparable = false;
      if (b->compare(*a, &comparable) < 0) std::swap(a, b);
      text = std::string(engine->getText(a, b).view());
    }
    releaseLocation(a);
    releaseLocation(b);
  });
  return text;
}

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

bool PVTextSelector::copySelectionAndDismiss() {
  if (!hasSelection() || !canCopy()) return false;
  const std::string text = getSelectedText();
  if (text.empty()) return false;
  PVSetSelectedTextOnCBRunnable(document(), nq::String(text.data(), text.size()), this)();
  return true;
}

bool PVTextSelector::copyToClipboard(const nq::String& text) {
  if (text.view().empty()) return false;
  if (!copyPasteAllowed()) return false;
  platform::ui::Pasteboard::General().SetString(std::string(text.view()));
  return true;
}

nqdoc::SharedComment PVTextSelector::createMarkupFromSelection(PVCommentManager& manager,
                                                               std::int32_t type) {
  KNDocument* doc = document();
  if (!doc || index_ < 0 || !isTextMarkupTool(type)) return nullptr;
  nqdoc::SharedComment comment;
  KNThreadManager::postFunctionToBackgroundThreadAndWait(doc, [&] {
    nqdoc::Renderer* renderer = doc->GetRenderer();
    if (!renderer || index_ < 0) return;
    // The highlight keeps the range: it is borrowed, not released here.
    if (nqdoc::RangeInfo* range = renderer->getHighlightRangeInfo(kSelectionHighlight, index_))
      comment = manager.createTextMarkupOnEngineThread(type, *range);
    dropOnEngineThread();
  });
  removeHandles();
  return comment;
}

}  // namespace folivo
