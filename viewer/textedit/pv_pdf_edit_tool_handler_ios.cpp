// The paragraph editor on the desktop: outlines, the web session in its
// edit box over the page, the toolbar, and the placed print.
#include "viewer/textedit/pv_pdf_edit_tool_handler_ios.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

#include "platform/files/files.h"
#include "viewer/comments/pv_pdf_edit_font_utils.h"
#include "viewer/core/kn_doc_view_manager.h"
#include "viewer/core/kn_utils.h"
#include "platform/ui/gesture_recognizer.h"
#include "platform/ui/popover_presentation_controller.h"
#include "platform/ui/view_controller.h"
#include "viewer/textedit/pv_font_family_picker.h"
#include "viewer/ui/kn_ui_utils.h"
#include "viewer/ui/table_popover.h"
#include "viewer/ui/pkn_toast.h"

namespace folivo {

namespace {

// Runs an in-place paragraph edit on a PDF page: a web session holding the text sits in a movable,
// resizable box over the canvas, with a toolbar, font and colour popovers and a context menu
// around it. startParagraphEditing builds the session and an unseen box; the session's first size
// report, through sizeChanged, places and shows them and sets editorShown_, which gates most later
// actions. Drags, zooms and size reports then keep box, text and contentOrigin_ in step. At the
// end tearDownEditingUI closes the interface and releaseEditingViews drops box and session. Box
// frames are in canvas points, gesture input and the manager's canvas in pixels.
constexpr char kResourceBundle[] = "PDFViewerResources";

// The context menu's document controller: the editor's view manager.
class EditMenuHost final : public PKNDocControllerProtocol {
 public:
  explicit EditMenuHost(KNDocViewManager* manager) : manager_(manager) {}
  KNDocViewManager* docViewManager() const override { return manager_; }
  KNDocLoaderManager* docLoaderManager() const override { return nullptr; }

 private:
  // Borrowed: the host neither owns nor deletes the manager.
  KNDocViewManager* manager_;
};

}  // namespace

PVPDFEditToolHandlerIOS::PVPDFEditToolHandlerIOS(PDFEditViewServices services)
    : PVPDFEditToolHandler(std::move(services)) {}

// The box hangs in the view manager and the toolbar in the document screen, both of which can
// outlast this handler. Their callbacks capture this, so they are taken down here instead of being
// left on screen.
PVPDFEditToolHandlerIOS::~PVPDFEditToolHandlerIOS() {
  if (contextMenu_) contextMenu_->dismissContextualMenu();
  if (editBox_ && services_.viewManager) services_.viewManager->detachPlatformView(editBox_);
  if (toolbar_) toolbar_->RemoveFromSuperview();
  if (bboxDisplay_) bboxDisplay_->hideAllBoundingBoxes();
}

void PVPDFEditToolHandlerIOS::installAsPlatformFactory() {
  installFactory([](PDFEditViewServices services) -> std::unique_ptr<PVPDFEditToolHandler> {
    return std::make_unique<PVPDFEditToolHandlerIOS>(std::move(services));
  });
}

// Hands the outline display its view of the document as callbacks. Those that use the manager
// tolerate a null one, answering with Invalid, an empty list, a zero band or an empty rect. The
// others capture this, which holds as long as the handler owns the display.
PDFEditBBoxServices PVPDFEditToolHandlerIOS::bboxServices() {
  PDFEditBBoxServices s;
  KNDocViewManager* const manager = services_.viewManager;
  s.viewMode = [manager] { return manager ? manager->getViewMode() : PDFViewMode::Invalid; };
  s.toolActive = [this] { return toolActive_; };
  s.visiblePages = [manager] {
    std::vector<nqdoc::PageID> pages;
    if (manager)
      for (const auto& [page, rect] : manager->getViewContext().visiblePages) pages.push_back(page);
    return pages;
  };
  s.visibleBand = [manager] {
    std::pair<std::int32_t, std::int32_t> band{0, 0};
    if (!manager) return band;
    // The flag lets the first page set both ends. Starting from the zeros instead would pin the
    // top at 0: pages spanning 800 to 1600 and 1650 to 2450 must give 800 to 2450, not 0 to 2450.
    bool first = true;
    for (const auto& [page, rect] : manager->getViewContext().visiblePages) {
      band.first = first ? rect.yMin : std::min(band.first, rect.yMin);
      band.second = first ? rect.yMax : std::max(band.second, rect.yMax);
      first = false;
    }
    return band;
  };
  s.hasParagraphBoxes = [this](const nqdoc::PageID& page) { return hasParagraphBBoxes(page); };
  s.paragraphBoxes = [this](const nqdoc::PageID& page) { return getParagraphBBoxes(page); };
  s.fetchParagraphBoxes = [this](const nqdoc::PageID& page) { fetchParagraphBBoxes(page); };
  s.pageToCanvasPoints = [manager](const nqdoc::PageID& page, const nq::RealRect& r) {
    if (!manager) return platform::ui::Rect{};
    const nq::IntegralRect canvas =
        manager->convertPageRectToCanvas({r.xMin, r.yMin, r.xMax, r.yMax}, page);
    const double scale = nq::getScreenScale();
    // Converting can swap the corners, so the smaller one becomes the origin and the size is taken
    // as an absolute value. With yMin 600, yMax 400 and a screen scale of 2, the result is y 200
    // and height 100 in points.
    const double x0 = std::min(canvas.xMin, canvas.xMax) / scale;
    const double y0 = std::min(canvas.yMin, canvas.yMax) / scale;
    return platform::ui::Rect{x0, y0, std::abs(canvas.xMax - canvas.xMin) / scale,
                              std::abs(canvas.yMax - canvas.yMin) / scale};
  };
  s.attach = [manager](const std::shared_ptr<platform::ui::View>& view) {
    // Outlines only show: the clicks go to the page under them.
    view->set_user_interaction_enabled(false);
    if (manager) manager->attachPlatformView(view, nqdoc::PageID{});
  };
  s.detach = [manager](const std::shared_ptr<platform::ui::View>& view) {
    if (manager) manager->detachPlatformView(view);
  };
  return s;
}

// Does nothing when the value is unchanged, so the display is not rebuilt needlessly. toolActive_
// is set before the display is made because the display's toolActive callback reads it. Switching
// off hides the outlines before dropping the object that knows them.
void PVPDFEditToolHandlerIOS::setPDFEditToolActive(bool active) {
  if (active == toolActive_) return;
  toolActive_ = active;
  onPDFEditToolActiveChanged(active);
  if (active) {
    bboxDisplay_ = std::make_unique<PVPDFEditBBoxDisplayManager>(bboxServices());
    bboxDisplay_->updateBBoxesDisplayIfNeeded();
  } else if (bboxDisplay_) {
    bboxDisplay_->hideAllBoundingBoxes();
    bboxDisplay_.reset();
  }
}

// Ends the edit and keeps the paragraph; the false is where deleteParagraph passes true. A second
// call while an end is under way does nothing, so one edit is not ended twice.
void PVPDFEditToolHandlerIOS::doneEditing() {
  if (isEditing() && !endInProgress()) handleParagraphEditEnd(false, PDFEditPageRefreshType::UpdateTiles);
}

void PVPDFEditToolHandlerIOS::cancelEditing() {
  if (isEditing()) handleParagraphEditCancel();
}

// Calls back at once when nothing is being edited or ended. Otherwise the callback is queued and
// the edit asked to end; if an end is already running, doneEditing does nothing and the callback
// waits for that one. Queuing comes first so that an end completing within doneEditing still finds
// it. editStateChanged empties the queue on None.
void PVPDFEditToolHandlerIOS::whenEditEnded(std::function<void()> done) {
  if (!isEditing() && !endInProgress()) {
    done();
    return;
  }
  whenEnded_.push_back(std::move(done));
  doneEditing();
}

void PVPDFEditToolHandlerIOS::editStateChanged(PDFEditState state) {
  if (state != PDFEditState::None) {
    // Resize shows the grabbers; Move lets the box follow a drag, the text
    // taking no clicks; Typing neither.
    if (editBox_) {
      editBox_->setResizeGrabbersVisibility(state == PDFEditState::Resize);
      editBox_->setMoveable(state == PDFEditState::Move);
    }
    if (session_) session_->setState(state);
    if (contextMenu_) contextMenu_->updateMenuItemsForState(static_cast<std::int32_t>(state));
    return;
  }
  if (contextMenu_) contextMenu_->updateMenuItemsForState(static_cast<std::int32_t>(state));
  // The queue is emptied before the first callback runs. A callback that calls whenEditEnded again
  // then adds to a fresh list, not to the one being walked.
  for (std::function<void()>& done : std::exchange(whenEnded_, {})) done();
}

void PVPDFEditToolHandlerIOS::applyBold() {
  if (session_) session_->applyBold();
}
void PVPDFEditToolHandlerIOS::applyItalic() {
  if (session_) session_->applyItalic();
}
void PVPDFEditToolHandlerIOS::fontSizeUp() {
  if (session_) session_->fontSizeUp();
}
void PVPDFEditToolHandlerIOS::fontSizeDown() {
  if (session_) session_->fontSizeDown();
}

// Picks a font in up to two steps: a list of families, then, if the chosen family does not settle
// on a face by itself, a list of its faces. Both point at the same toolbar button, and nothing
// opens unless that button is on screen.
void PVPDFEditToolHandlerIOS::pickFont() {
  if (!session_ || !editorShown_ || !toolbar_ || !toolbar_->superview()) return;
  // The name's item on wide windows, else the icon's.
  std::shared_ptr<platform::ui::View> anchor = toolbar_->fontNameButton();
  if (!anchor || !anchor->superview() || anchor->hidden()) anchor = toolbar_->fontIconButton();
  if (!anchor || !anchor->superview()) return;
  const PVPDFEditFontUtils& fonts = PVPDFEditFontUtils::shared();
  const std::string name = session_->toolbarState().fontName;
  const PVFontInfo highlight{name, fonts.familyOf(name)};
  // Shared, because the selection callback needs the picker after this method has returned. The
  // highlight is likewise copied, so both lists mark the font that was current when the first one
  // opened.
  auto families = std::make_shared<PVFontFamilyPicker>(fonts, highlight, session_->disallowedFontFamilies());
  std::vector<std::string> entries;
  for (std::size_t row = 0; row < families->numberOfRows(); ++row) entries.push_back(families->cellForRow(row).text);
  const std::size_t marked = families->fontFamilyIndexToHighlight();
  presentFontList(std::move(entries), marked == PVFontFamilyPicker::kNoRow ? std::nullopt : std::optional(marked),
                  anchor, [this, families, highlight, anchor](std::size_t row) {
                    // The edit may have ended while the list was up, so the session is looked at
                    // again here and not assumed from the check above.
                    if (!session_) return;
                    if (const std::optional<std::string> face = families->didSelectFontFamily(row)) {
                      session_->applyFontName(*face);
                      return;
                    }
                    // No face came back: either the family needs the second list or the row is not
                    // a real one. The check keeps the index below within the sorted families.
                    if (row >= families->numberOfRows()) return;
                    const auto faces = std::make_shared<PVFontNamePickerForFontFamily>(
                        PVPDFEditFontUtils::shared(), families->sortedFontFamilyArray()[row], highlight);
                    std::vector<std::string> names;
                    std::optional<std::size_t> current;
                    for (std::size_t i = 0; i < faces->numberOfRows(); ++i) {
                      names.push_back(faces->cellForRow(i).text);
                      // didSelectRow serves here as a lookup from row to face name, to find the
                      // row to mark. Nothing is applied to the text until the callback below.
                      if (faces->didSelectRow(i) == highlight.fontName) current = i;
                    }
                    presentFontList(std::move(names), current, anchor, [this, faces](std::size_t face) {
                      const std::string chosen = faces->didSelectRow(face);
                      if (session_ && !chosen.empty()) session_->applyFontName(chosen);
                    });
                  });
}

// Shows one list in a popover over the anchor and calls chosen with the picked row. An empty list,
// or a screen that already presents something, shows nothing and chosen is not called. Closing
// without a pick drops the list and leaves the text alone.
void PVPDFEditToolHandlerIOS::presentFontList(std::vector<std::string> entries, std::optional<std::size_t> marked,
                                              const std::shared_ptr<platform::ui::View>& anchor,
                                              std::function<void(std::size_t row)> chosen) {
  platform::ui::ViewController* top = utils::topPresentingViewController();
  if (entries.empty() || !top || top->presented_view_controller()) return;
  // Shared by two callbacks: the selection handler writes the row and the closing handler reads it
  // after the dismissal, when this method has long returned.
  auto picked = std::make_shared<std::optional<std::size_t>>();
  const std::weak_ptr<bool> alive = editorAlive_;
  std::vector<std::size_t> defaults;
  if (marked) defaults.push_back(*marked);
  const std::shared_ptr<TablePopover> list = TablePopover::initPopoverWithEntries(
      std::move(entries), std::nullopt, false, defaults,
      [picked](const std::vector<std::size_t>& selected) {
        if (!selected.empty()) *picked = selected.front();
      },
      [this, picked, alive, chosen = std::move(chosen)](TablePopover& shown) {
        // The choice is applied once the popover has gone: the faces' list
        // presents from where the families' was.
        shown.Dismiss(true, [this, picked, alive, chosen] {
          // tearDownEditingUI replaces editorAlive_, so a list opened during an earlier edit finds
          // its token expired and neither touches popover_ nor applies its choice to the next
          // edit.
          if (!alive.lock()) return;
          // Must come before chosen: for a family, chosen presents the face list and stores it in
          // popover_, and a reset afterwards would drop that new list.
          popover_.reset();
          if (*picked) chosen(**picked);
        });
      });
  list->modal_presentation_style = platform::ui::PresentationStyle::kPopover;
  list->set_may_be_dismissed(true);
  platform::ui::PopoverPresentationController* presentation = list->popover_presentation_controller();
  presentation->permitted_arrow_directions = platform::ui::kArrowDown;
  presentation->set_source_view(anchor);
  presentation->set_source_rect(anchor->bounds());
  popover_ = list;
  top->Present(list, true);
}

// The picker handler is made on first use and kept for the rest of the edit; tearDownEditingUI
// drops it. Its callbacks check session and toolbar each time they run, since either can be gone
// or hidden by then.
void PVPDFEditToolHandlerIOS::pickColor() {
  if (!session_ || !editorShown_ || !toolbar_) return;
  if (!pickers_) {
    PDFEditPickerServices services;
    services.present = [this](const std::shared_ptr<platform::ui::View>& content,
                              const std::shared_ptr<platform::ui::View>& anchor) {
      platform::ui::ViewController* top = utils::topPresentingViewController();
      if (!top || top->presented_view_controller()) return;
      auto popover = std::make_shared<platform::ui::ViewController>();
      popover->set_view(content);
      popover->set_preferred_content_size(content->frame().size);
      popover->modal_presentation_style = platform::ui::PresentationStyle::kPopover;
      popover->set_may_be_dismissed(true);
      platform::ui::PopoverPresentationController* presentation = popover->popover_presentation_controller();
      presentation->permitted_arrow_directions = platform::ui::kArrowDown;
      presentation->set_source_view(anchor);
      presentation->set_source_rect(anchor->bounds());
      popover_ = popover;
      top->Present(popover, true);
    };
    services.dismiss = [this](const std::shared_ptr<platform::ui::View>&) {
      // popover_ is emptied before the dismissal, so a repeated call finds nothing to do. The
      // presenting check leaves alone a popover that has already closed.
      const std::shared_ptr<platform::ui::ViewController> popover = std::exchange(popover_, nullptr);
      if (popover && popover->presenting_view_controller()) popover->Dismiss(true);
    };
    // The swatch only while the toolbar shows it.
    services.colorAnchor = [this]() -> std::shared_ptr<platform::ui::View> {
      if (!toolbar_ || !toolbar_->superview()) return nullptr;
      const std::shared_ptr<platform::ui::View>& swatch = toolbar_->fontColorSwatch();
      return swatch && swatch->superview() ? swatch : nullptr;
    };
    services.applyFontColor = [this](double red, double green, double blue) {
      if (session_) session_->applyFontColor(red, green, blue);
    };
    services.didSelectFont = [this](const std::string& name) {
      if (session_) session_->applyFontName(name);
    };
    pickers_ = std::make_unique<PVPDFEditPropertyPickerHandler>(std::move(services));
  }
  pickers_->pickColor();
}

// Turns from editing the text to handling the box as a whole: the text selection goes, the state
// becomes Resize and the menu for it is shown. Ignored during a move, which ends through
// doneParagraphMove or cancelParagraphMove.
void PVPDFEditToolHandlerIOS::selectEditBox() {
  if (!editorShown_ || !editBox_ || editState() == PDFEditState::Move) return;
  if (session_) session_->clearSelection();
  setEditState(PDFEditState::Resize);
  showUpdatedContextMenu();
}

void PVPDFEditToolHandlerIOS::showUpdatedContextMenu() {
  if (contextMenu_ && editorShown_) contextMenu_->showUpdatedContextMenu();
}

// Box taps, long presses on the box and the web page's own menu request meet here. From Typing the
// box is selected first, which shows the menu itself; in the other states the menu is just shown
// again. Nothing happens before the first display or during an end.
void PVPDFEditToolHandlerIOS::contextMenuAsked() {
  if (!editorShown_ || endInProgress()) return;
  if (editState() == PDFEditState::Typing) {
    selectEditBox();
  } else {
    showUpdatedContextMenu();
  }
}

// Makes one menu per edit: a second call keeps the existing one, and tearDownEditingUI resets it.
// The host is kept for later edits, as it holds only the manager.
void PVPDFEditToolHandlerIOS::makeContextMenu() {
  if (contextMenu_ || !services_.viewManager) return;
  if (!menuHost_) menuHost_ = std::make_shared<EditMenuHost>(services_.viewManager);
  PDFEditMenuHandler menu;
  // The desktop's keyboard is no screen keyboard: it hides nothing.
  menu.keyboardVisible = [] { return false; };
  // While typing the caret is in the text, and the text's own keys rule.
  menu.hasWebViewSelection = [this] { return editState() == PDFEditState::Typing; };
  menu.contextMenuRect = [this] { return getContextMenuRect(); };
  menu.editParagraph = [this] { editParagraph(); };
  menu.moveParagraph = [this] { moveParagraph(); };
  menu.selectAllText = [this] { selectAllText(); };
  menu.deleteParagraph = [this] { deleteParagraph(); };
  menu.cancelParagraphMove = [this] { cancelParagraphMove(); };
  menu.doneParagraphMove = [this] { doneParagraphMove(); };
  contextMenu_ = std::make_shared<PVPDFEditContextMenu>(menuHost_, getPageID(), editState(), std::move(menu));
}

GestureResponse PVPDFEditToolHandlerIOS::HandleLongPressGesture(bool handledPreviously, GestureID id,
                                                                GesturePhase phase,
                                                                const nqdoc::PageID& page, KNPoint point) {
  // The base class handles the press first and its response is returned whatever happens below;
  // the menu is an addition and does not claim the gesture.
  const GestureResponse response =
      PVPDFEditToolHandler::HandleLongPressGesture(handledPreviously, id, phase, page, point);
  if (phase != GesturePhase::Began || !editBox_) return response;
  const double scale = nq::getScreenScale();
  // The gesture's point is in pixels and the frame in points: at scale 2 a press at (400, 300) is
  // tested as (200, 150).
  if (editBox_->frame().Contains({point.x / scale, point.y / scale})) contextMenuAsked();
  return response;
}

void PVPDFEditToolHandlerIOS::editParagraph() {
  if (!editorShown_ || !session_) return;
  setEditState(PDFEditState::Typing);
  session_->webView()->TakeKeyboardFocus();
  session_->setCursorAtEnd();
}

void PVPDFEditToolHandlerIOS::moveParagraph() {
  if (!editorShown_ || !editBox_) return;
  // Remembered in page coordinates, so that cancelParagraphMove finds the same place on the page
  // even if the zoom changes during the move.
  moveOrigin_ = getContentOriginInPage();
  if (session_) session_->clearSelection();
  setEditState(PDFEditState::Move);
  showUpdatedContextMenu();
}

// Puts the box back where moveParagraph found it by laying it out again at moveOrigin_. As in
// UpdateZoom, the text's dimensions are fixed first, because relayoutEditor works from the
// session's page width and height.
void PVPDFEditToolHandlerIOS::cancelParagraphMove() {
  if (!editorShown_ || editState() != PDFEditState::Move) return;
  setEditState(PDFEditState::Resize);
  if (session_) session_->fixTextDimensions();
  relayoutEditor(moveOrigin_);
  showUpdatedContextMenu();
}

// Needs to store no position: the end of each drag has already put the new one in contentOrigin_.
// Leaving the Move state is what accepts it.
void PVPDFEditToolHandlerIOS::doneParagraphMove() {
  if (!editorShown_ || editState() != PDFEditState::Move) return;
  setEditState(PDFEditState::Resize);
  showUpdatedContextMenu();
}

void PVPDFEditToolHandlerIOS::selectAllText() {
  if (!editorShown_ || !session_) return;
  setEditState(PDFEditState::Typing);
  session_->webView()->TakeKeyboardFocus();
  session_->selectAllText();
}

void PVPDFEditToolHandlerIOS::deleteParagraph() {
  // The page's tiles are drawn again without the paragraph, as after Done.
  if (isEditing() && !endInProgress()) handleParagraphEditEnd(true, PDFEditPageRefreshType::UpdateTiles);
}

// Tells what a drag from this canvas point would do: a grabber means resize, Grabber::None means
// move the whole box, and an empty result means the drag is not the box's. Grabbers are tried
// first, so they win where they overlap a moveable box.
std::optional<PVGenericSelectionView::Grabber> PVPDFEditToolHandlerIOS::grabberAt(
    platform::ui::Point point) const {
  if (!editBox_ || !editorShown_ || editBox_->hidden()) return std::nullopt;
  const platform::ui::Rect box = editBox_->frame();
  if (editBox_->resizeGrabbersVisible()) {
    // A little wider than drawn: a pointer need not find the square exactly.
    constexpr double kSlack = 4;
    const auto& grabbers = editBox_->grabbers();
    for (std::size_t i = 0; i < grabbers.size(); ++i) {
      const platform::ui::Rect g = grabbers[i]->frame();
      // Grabber frames are relative to the box, so its origin is added. With the box at (100,
      // 200), a 10 by 10 grabber at (-5, -5) is hit from (91, 191) over 18 by 18 points.
      const platform::ui::Rect hit{box.x() + g.x() - kSlack, box.y() + g.y() - kSlack,
                                   g.width() + 2 * kSlack, g.height() + 2 * kSlack};
      // The index becomes the enum value, so the order of the box's grabbers has to match the
      // order of Grabber.
      if (hit.Contains(point)) return static_cast<PVGenericSelectionView::Grabber>(i);
    }
  }
  if (editBox_->moveable() && box.Contains(point)) return PVGenericSelectionView::Grabber::None;
  return std::nullopt;
}

// Claims a drag only on a visible grabber or a moveable box. Others are declined, so a drag beside
// the box, or on its text while typing, stays free for other uses.
bool PVPDFEditToolHandlerIOS::WantsDragGesture(GestureID, const nqdoc::PageID&, KNPoint point) {
  const double scale = nq::getScreenScale();
  return grabberAt({point.x / scale, point.y / scale}).has_value();
}

GestureResponse PVPDFEditToolHandlerIOS::HandleDragGesture(bool, GestureID, GesturePhase phase,
                                                           const nqdoc::PageID&, KNPoint point) {
  const double scale = nq::getScreenScale();
  return dragEditBox(phase, {point.x / scale, point.y / scale});
}

// Where the box's drag came down (canvas points) and whom it tells.
struct PVPDFEditToolHandlerIOS::BoxDrag : platform::ui::GestureRecognizer::Delegate {
  explicit BoxDrag(PVPDFEditToolHandlerIOS& handler) : handler(handler) {}
  bool ShouldReceiveTouch(platform::ui::GestureRecognizer& recognizer, const platform::ui::Touch& touch) override {
    if (recognizer.view() && recognizer.view()->superview())
      first = touch.LocationIn(recognizer.view()->superview());
    return true;
  }
  bool ShouldBegin(platform::ui::GestureRecognizer&) override { return handler.grabberAt(first).has_value(); }
  void Handle(platform::ui::GestureRecognizer& recognizer) {
    platform::ui::View* view = recognizer.view();
    if (!view || !view->superview()) return;
    switch (recognizer.state()) {
      case platform::ui::GestureState::kBegan:
        // Starts from the press point that ShouldBegin tested, not from where the pointer is now.
        // The same grabber is found again, and the first change carries the movement made so far.
        last = first;
        handler.dragEditBox(GesturePhase::Began, first);
        break;
      case platform::ui::GestureState::kChanged:
        last = recognizer.LocationIn(view->superview());
        handler.dragEditBox(GesturePhase::Changed, last);
        break;
      // End and cancel reuse the last point seen. It was set to the press point at the start, so
      // it is valid even if no change came between.
      case platform::ui::GestureState::kEnded: handler.dragEditBox(GesturePhase::Ended, last); break;
      case platform::ui::GestureState::kCancelled: handler.dragEditBox(GesturePhase::Cancelled, last); break;
      default: break;
    }
  }
  PVPDFEditToolHandlerIOS& handler;
  platform::ui::Point first, last;
};

void PVPDFEditToolHandlerIOS::listenForBoxDrags() {
  // Held here: the box's recogniser holds its delegate and target weakly,
  // so nothing reaches a handler that has gone.
  boxDrag_ = std::make_shared<BoxDrag>(*this);
  auto pan = std::make_shared<platform::ui::PanGestureRecognizer>();
  pan->maximum_number_of_touches = 1;
  pan->set_delegate(boxDrag_);
  pan->AddTarget<BoxDrag>(boxDrag_, [](BoxDrag& drag, platform::ui::GestureRecognizer& r) { drag.Handle(r); });
  editBox_->AddGestureRecognizer(pan);
}

// Both drag routes, the page's gestures and the box's own recogniser, end up here with canvas
// points. dragging_ is set only when a start takes hold of the box; changes and ends without such
// a start are returned as not handled and move nothing.
GestureResponse PVPDFEditToolHandlerIOS::dragEditBox(GesturePhase phase, platform::ui::Point at) {
  if (!editBox_) return GestureResponse::NotHandled;
  switch (phase) {
    case GesturePhase::Began: {
      const std::optional<PVGenericSelectionView::Grabber> grabber = grabberAt(at);
      dragging_ = grabber && editBox_->moveResizeBeganWithGrabber(*grabber, at);
      return dragging_ ? GestureResponse::HandledAndStop : GestureResponse::NotHandled;
    }
    case GesturePhase::Changed:
      if (!dragging_) return GestureResponse::NotHandled;
      editBox_->moveResize(at);
      // Done on each change, not just at the end, so the text wraps anew while the grabber is
      // still being pulled.
      if (editBox_->hasResized()) handleGSVResized();
      return GestureResponse::HandledAndStop;
    case GesturePhase::Ended:
    case GesturePhase::Cancelled:
      if (!dragging_) return GestureResponse::NotHandled;
      dragging_ = false;
      // A cancelled drag gets no final point: the box stays where the last change left it and does
      // not return to its start. Either way the closing steps below run, so the stored origin
      // matches the frame.
      if (phase == GesturePhase::Ended) editBox_->moveResize(at);
      editBox_->moveResizeEnded();
      handleGSVMoveResizeEnded();
      return GestureResponse::HandledAndStop;
  }
  return GestureResponse::NotHandled;
}

void PVPDFEditToolHandlerIOS::handleGSVResized() {
  if (!session_ || !editBox_) return;
  // The text takes the box's new width and wraps in it; the page's next
  // report gives the box the text's height.
  session_->setTextWidth(editBox_->frame().width());
}

void PVPDFEditToolHandlerIOS::handleGSVMoveResizeEnded() {
  if (!editBox_) return;
  // Read back from the box now that it rests. UpdateZoom lays out from this value, so without it
  // the next zoom would send the box back to its place before the drag.
  contentOrigin_ = getContentOriginInPage();
  if (session_) session_->reportSize();
  if (editState() == PDFEditState::Resize || editState() == PDFEditState::Move) showUpdatedContextMenu();
}

// Takes the paragraph's rect in canvas pixels. Returns false, with no state changed, if an edit
// still has its box, there is no manager, or the editing page cannot be read. True means only that
// loading has begun: the editor appears when sizeChanged gets its first report.
bool PVPDFEditToolHandlerIOS::startParagraphEditing(const std::string& html, std::int32_t startMode,
                                                    double xMin, double yMin, double xMax,
                                                    double yMax) {
  KNDocViewManager* const manager = services_.viewManager;
  if (editBox_ || !manager) return false;
  const std::optional<platform::files::ResourceBundle> bundle =
      platform::files::ResourceBundle::Named(kResourceBundle);
  if (!bundle) return false;
  const std::optional<std::string> page = PVPDFEditWebSession::ReadEditingPage(bundle->folder());
  if (!page) return false;
  const double scale = nq::getScreenScale();
  // zoomAtStart_ stays fixed for the edit as the base that relayouts scale from, while layoutZoom_
  // follows the latest layout and tells UpdateZoom whether anything changed.
  zoomAtStart_ = layoutZoom_ = manager->getZoom();
  insetYPoints_ = kInsetY;
  // Pixels to points: xMin 200 and xMax 600 at scale 2 give x 100 and width 200, and the box below
  // then opens 1000 points wide. An empty paragraph still gets a width of at least 1.
  openRect_ = {xMin / scale, yMin / scale, (xMax - xMin) / scale, (yMax - yMin) / scale};
  const PVPDFEditFontUtils& fonts = PVPDFEditFontUtils::shared();
  PVPDFEditWebSession::Client client;
  client.setGesturesDisabled = [manager](bool disabled) {
    if (disabled)
      manager->disableGestures(KNDocViewManager::kGestureParagraphEdit);
    else
      manager->enableGestures(KNDocViewManager::kGestureParagraphEdit);
  };
  client.sizeChanged = [this](double width, double height, bool first) {
    sizeChanged(width, height, first);
  };
  client.toolbarChanged = [this](const PDFEditToolbarState& state) { toolbarChanged(state); };
  client.contextMenu = [this] {
    contextMenuAsked();
    return true;
  };
  session_ = std::make_unique<PVPDFEditWebSession>(
      std::move(client), fonts, getPlatformFontTable());
  // Five times as wide as the paragraph, so nothing wraps before the page
  // has measured the text.
  const double width = std::max(1.0, 5 * openRect_.width());
  session_->open(bundle->folder(), *page, html, startMode, width, true);
  // Raised by kInsetY because the web page pads its top by that much; the text itself then starts
  // at the paragraph's own top edge.
  editBox_ = std::make_shared<PVGenericSelectionView>(
      platform::ui::Rect{openRect_.x(), openRect_.y() - kInsetY, width, kInitialHeight},
      session_->webView(), platform::ui::Point{0, 0}, std::nullopt, false);
  editBox_->set_accessibility_label("Paragraph editor");
  editBox_->onTap = [this] { contextMenuAsked(); };
  listenForBoxDrags();
  editBox_->setResizeGrabbersVisibility(false);
  // Unseen until the page has measured the text, but drawn: a web view
  // not on screen runs no frame, and the page measures on a frame.
  editBox_->set_alpha(0);
  manager->attachPlatformView(editBox_, nqdoc::PageID{});
  return true;
}

// The box without its top inset, which is the area the text fills. A frame at y 90 with height 60
// and inset 10 gives y 100 and height 50; a box shorter than the inset gives height 0, not a
// negative one.
platform::ui::Rect PVPDFEditToolHandlerIOS::textFramePoints() const {
  if (!editBox_) return {};
  const platform::ui::Rect f = editBox_->frame();
  return {f.x(), f.y() + insetYPoints_, f.width(), std::max(0.0, f.height() - insetYPoints_)};
}

// The text's top left corner in page coordinates, which stays meaningful across zooms where the
// box's frame does not. Without a box or manager it is the page's (0, 0).
nq::RealPoint PVPDFEditToolHandlerIOS::getContentOriginInPage() {
  KNDocViewManager* const manager = services_.viewManager;
  if (!editBox_ || !manager) return {};
  const platform::ui::Rect text = textFramePoints();
  const double scale = nq::getScreenScale();
  nq::RealPoint origin;
  manager->convertCanvasToPage(origin.x, origin.y, getPageID(), text.x() * scale, text.y() * scale);
  return origin;
}

void PVPDFEditToolHandlerIOS::UpdateZoom(double zoom, nq::IntegralSize, nq::IntegralPoint, bool) {
  // The box's frame is in the canvas's points: at another zoom it stands
  // over other text until laid out again.
  if (!editBox_ || !session_ || !editorShown_ || endInProgress()) return;
  // Zooms that are zero, negative or not finite are ignored, as is one equal to the laid out zoom
  // but for rounding. The tolerance is relative: at zoom 2, differences up to 2e-9 count as none.
  if (!std::isfinite(zoom) || zoom <= 0 || std::abs(zoom - layoutZoom_) <= 1e-9 * layoutZoom_) return;
  session_->fixTextDimensions();
  relayoutEditor(contentOrigin_);
  updateBBoxesDisplay();
}

// Places box and web content for the current zoom with the text's corner at the given page point.
// The origin goes from page to canvas pixels to points, and PDFEditRelayoutAt works out the frame
// and inset from the starting zoom. If it gives no layout, box, session and stored values all stay
// as they were.
void PVPDFEditToolHandlerIOS::relayoutEditor(nq::RealPoint origin) {
  KNDocViewManager* const manager = services_.viewManager;
  if (!editBox_ || !session_ || !manager) return;
  double cx = 0, cy = 0;
  manager->convertPageToCanvas(cx, cy, getPageID(), origin.x, origin.y);
  const double scale = nq::getScreenScale();
  const std::optional<PDFEditRelayout> layout =
      PDFEditRelayoutAt(manager->getZoom(), zoomAtStart_, session_->pageWidth(), session_->pageHeight(),
                        session_->insetX(), session_->insetY(), {cx / scale, cy / scale});
  if (!layout) return;
  // The box is the web view whole: its top inset above the text, none
  // below (the page pads the top only).
  const double height = layout->frame.size.height - layout->insetYPoints;
  editBox_->updateContentViewFrame({layout->frame.x(), layout->frame.y(), layout->frame.width(), height},
                                   {0, 0}, false);
  PDFEditRelayout placed = *layout;
  // The session gets the same reduced height as the box, so that the web view and its frame agree.
  // A layout 120 high with an inset of 10 makes both 110.
  placed.frame.size.height = height;
  session_->relayout(placed);
  insetYPoints_ = layout->insetYPoints;
  layoutZoom_ = manager->getZoom();
  // Stored as given, not read back from the new frame, so a run of zooms adds no rounding drift to
  // the position.
  contentOrigin_ = origin;
}

// The x of the page's right edge on the canvas, in points. Empty without a manager, for a page box
// with no area, or when the conversion gives no finite value; sizeChanged then leaves the width
// unlimited.
std::optional<double> PVPDFEditToolHandlerIOS::pageRightEdgePoints() const {
  KNDocViewManager* const manager = services_.viewManager;
  if (!manager) return std::nullopt;
  const nqdoc::PageID page = getPageID();
  const nq::PageGeometry box = manager->getPageGeometry(page);
  // Written as a negated comparison so that NaN bounds are turned away too.
  if (!(box.xMax > box.xMin) || !(box.yMax > box.yMin)) return std::nullopt;
  // The corner furthest right on screen, whatever the page's rotation.
  double right = -std::numeric_limits<double>::infinity();
  for (const double x : {box.xMin, box.xMax}) {
    for (const double y : {box.yMin, box.yMax}) {
      double cx = 0, cy = 0;
      manager->convertPageToCanvas(cx, cy, page, x, y);
      right = std::max(right, cx);
    }
  }
  if (!std::isfinite(right)) return std::nullopt;
  return right / nq::getScreenScale();
}

// Receives the text's measured size. The first report also opens the editor: it places and reveals
// the box, records the starting geometry and brings up focus, menu and toolbar. Later reports only
// resize the box, with the width held to the page.
void PVPDFEditToolHandlerIOS::sizeChanged(double width, double height, bool firstDisplay) {
  if (!editBox_) return;
  const platform::ui::Rect f = editBox_->frame();
  // A line typed longer would run past the page's right edge and be
  // printed where no reader sees it: the text wraps at the edge instead,
  // and the page's next report gives the box its new height.
  if (!firstDisplay && session_ && width > f.width()) {
    // With the box at x 400 and the page's edge at 600, a reported width of 250 would reach 650,
    // so it is cut to 200. If less than one point is left before the edge, the width is taken as
    // reported, since text cannot usefully wrap in that.
    if (const std::optional<double> right = pageRightEdgePoints();
        right && f.x() + width > *right && *right - f.x() >= 1) {
      width = *right - f.x();
      session_->setTextWidth(width);
    }
  }
  // Shown first where the page's lines put the text over the document's.
  const double shift = firstDisplay && session_ ? session_->downwardShift() : 0;
  editBox_->updateContentViewFrame({f.x(), f.y() + shift, width, height}, {0, 0}, false);
  if (!firstDisplay) return;
  handleParagraphEditBegin();
  editBox_->set_alpha(1);
  // Taken after the first placement, so the measured size and the downward shift belong to the
  // starting state. hasPendingChanges compares against this rect; recorded earlier, it would make
  // an untouched paragraph look changed.
  initialBoxPageRect_ = getEditBoxPageRect();
  contentOrigin_ = getContentOriginInPage();
  // From here on the menu, drags, pickers and zoom relayouts respond to the editor; before this
  // point they return early.
  editorShown_ = true;
  if (bboxDisplay_) bboxDisplay_->hideBoundingBox(openRect_, getPageID());
  // The desktop's keyboard is always there: the caret goes in at once.
  if (session_) {
    session_->webView()->TakeKeyboardFocus();
    session_->setCursorAtEnd();
    session_->setState(PDFEditState::Typing);
  }
  setEditState(PDFEditState::Typing);
  makeContextMenu();
  // The toolbar outlives an edit: tearDownEditingUI only takes it off the screen, and the next
  // first display adds the same one again.
  if (!toolbar_) {
    PDFEditToolbarActions actions;
    actions.bold = [this] { applyBold(); };
    actions.italic = [this] { applyItalic(); };
    actions.sizeUp = [this] { fontSizeUp(); };
    actions.sizeDown = [this] { fontSizeDown(); };
    actions.fontColor = [this] { pickColor(); };
    actions.fontName = [this] { pickFont(); };
    toolbar_ = std::make_shared<PVPDFEditToolbar>(
        std::move(actions), platform::ui::Color::Rgb(34 / 255.0, 113 / 255.0, 202 / 255.0, 1));
  }
  // At the bottom of the document screen (the pages' scroll view's holder).
  platform::ui::View* pages = editBox_->superview();
  platform::ui::View* screen = pages ? pages->superview() : nullptr;
  // Added to the scroll view's holder and not to the scroll view, so it does not scroll away with
  // the pages. If the box has no such ancestor, the edit goes on without a visible toolbar.
  if (screen && !toolbar_->superview()) {
    screen->AddSubview(toolbar_);
    toolbar_->handleHardwareKeyboardAttached();
  }
}

// Mirrors the state at the caret or selection in the toolbar's controls. Reports arriving before
// the toolbar exists are dropped. Colour channels come as 0 to 255 and are passed on as 0 to 1, so
// 51 becomes 0.2.
void PVPDFEditToolHandlerIOS::toolbarChanged(const PDFEditToolbarState& state) {
  if (!toolbar_) return;
  toolbar_->setFontName(state.fontName);
  toolbar_->setFontSize(state.fontSize);
  toolbar_->setFontColor(platform::ui::Color::Rgb(state.color.red / 255.0, state.color.green / 255.0,
                                                  state.color.blue / 255.0, 1));
  toolbar_->boldButton()->set_enabled(state.boldEnabled);
  toolbar_->boldButton()->set_selected(state.boldSelected);
  toolbar_->italicButton()->set_enabled(state.italicEnabled);
  toolbar_->italicButton()->set_selected(state.italicSelected);
  toolbar_->fontSizeUpButton()->set_enabled(state.sizeUpEnabled);
  toolbar_->fontSizeDownButton()->set_enabled(state.sizeDownEnabled);
}

double PVPDFEditToolHandlerIOS::getScreenScale() {
  KNDocViewManager* const manager = services_.viewManager;
  if (!manager) return 1;
  // Unlike nq::getScreenScale, which gives pixels per screen point, this is the number of screen
  // points one page point covers at the current zoom. If a page point takes 3 pixels on a screen
  // of scale 2, the result is 1.5.
  return manager->pointsToPixels(1, 0) / nq::getScreenScale();
}

nq::IntegralRect PVPDFEditToolHandlerIOS::getEditBoxRect() {
  KNDocViewManager* const manager = services_.viewManager;
  if (!editBox_ || !manager) return {};
  const platform::ui::Rect text = textFramePoints();
  const double scale = nq::getScreenScale();
  // The edges are rounded, not the size, so the rect stays within half a pixel of the text area on
  // each side. With x 10.3, width 20.4 and scale 2, the edges 20.6 and 61.4 become 21 and 61.
  const nq::IntegralRect canvas{static_cast<std::int32_t>(std::lround(text.x() * scale)),
                                static_cast<std::int32_t>(std::lround(text.y() * scale)),
                                static_cast<std::int32_t>(std::lround(text.MaxX() * scale)),
                                static_cast<std::int32_t>(std::lround(text.MaxY() * scale))};
  return manager->convertCanvasRectToScreen(canvas);
}

morvane::pdf::authoring::PlatformFontTable PVPDFEditToolHandlerIOS::getPlatformFontTable() {
  // Built on the first call and kept for the life of the process, as listing the installed fonts
  // need not be repeated per edit. Fonts installed later are not in it until the next start.
  static const morvane::pdf::authoring::PlatformFontTable table =
      PVPDFEditFontUtils::shared().getInstalledFontTable(
          morvane::pdf::authoring::InstalledPlatformFonts());
  return table;
}

// Ends the interaction but not the objects: box and session stay until releaseEditingViews, so a
// repeated call finds the box and goes through the same steps again. The toolbar is kept for the
// next edit.
void PVPDFEditToolHandlerIOS::tearDownEditingUI() {
  if (!editBox_) return;
  editBox_->setSelectionRectVisible(false);
  editBox_->setMoveable(false);
  editBox_->setResizeGrabbersVisibility(false);
  editBox_->onTap = nullptr;
  if (contextMenu_) {
    contextMenu_->dismissContextualMenu();
    contextMenu_.reset();
  }
  if (pickers_) pickers_->dismissPopover();
  pickers_.reset();
  // A font list still up goes with the editor.
  if (const std::shared_ptr<platform::ui::ViewController> popover = std::exchange(popover_, nullptr);
      popover && popover->presenting_view_controller())
    popover->Dismiss(false);
  // Replacing the token expires the weak references held by font lists of this edit, so their late
  // dismissal callbacks do nothing. The new token serves the lists of the next edit.
  editorAlive_ = std::make_shared<bool>(true);
  if (toolbar_) toolbar_->RemoveFromSuperview();
  if (session_) {
    session_->webView()->set_user_interaction_enabled(false);
    session_->webView()->ResignFirstResponder();
    session_->close();
  }
  editorShown_ = false;
}

// Detaches the box while it is still held, then lets go of it and the session. Until this has run,
// startParagraphEditing refuses a new edit because editBox_ is set.
void PVPDFEditToolHandlerIOS::releaseEditingViews() {
  if (!editBox_) return;
  if (services_.viewManager) services_.viewManager->detachPlatformView(editBox_);
  editBox_.reset();
  session_.reset();
}

void PVPDFEditToolHandlerIOS::renderEditedParagraphToPDF(const std::uint8_t*& bytes,
                                                         std::size_t& length) {
  // The desktop's print takes the main loop's turns: only the placed,
  // later print is handed on (renderEditedParagraph).
  bytes = nullptr;
  length = 0;
}

// Prints the text asynchronously and passes the result to done, which gets an empty paragraph if
// there is no session or the print fails. Bytes from an earlier render are released first, so
// pointers handed out then must no longer be used.
void PVPDFEditToolHandlerIOS::renderEditedParagraph(
    std::function<void(PDFEditRenderedParagraph)> done) {
  releaseRenderedParagraphPDF();
  if (!session_) {
    done({});
    return;
  }
  const std::int32_t rotation = services_.pageRotation ? services_.pageRotation(getPageID()) : 0;
  session_->printParagraph(
      getEditBoxPageRect(), rotation, getScreenScale(),
      [this, done = std::move(done)](std::optional<PDFEditPrintedParagraph> printed) {
        if (!printed) {
          done({});
          return;
        }
        // The handler keeps the bytes, and the result passed to done only points into them. They
        // last until the next render or release, so a receiver needing them longer has to copy
        // them.
        renderedPDF_ = std::move(printed->bytes);
        const PDFEditPrintMatrix& m = printed->placement;
        morvane::pdf::authoring::PrintedPagePlacement placement{{m.a, m.b, m.c, m.d, m.tx, m.ty}};
        done({reinterpret_cast<const std::uint8_t*>(renderedPDF_.data()), renderedPDF_.size(),
              placement});
      });
}

void PVPDFEditToolHandlerIOS::updateBBoxesDisplay() {
  if (toolActive_ && bboxDisplay_) bboxDisplay_->updateBBoxesDisplayIfNeeded();
}

// Hides the outlines and lets the display work them out afresh, for when the shown ones may no
// longer fit the page. With the tool off, updateBBoxesDisplay does nothing and they stay hidden.
void PVPDFEditToolHandlerIOS::resetBBoxes() {
  if (!bboxDisplay_) return;
  bboxDisplay_->hideAllBoundingBoxes();
  updateBBoxesDisplay();
}

// Returns 0 when there is no edit. Otherwise it combines the box's change since its first display,
// whether it was moved or resized, and whether the session saw typing or other input.
std::uint64_t PVPDFEditToolHandlerIOS::hasPendingChanges() {
  if (!editBox_ || !session_) return 0;
  return PDFEditPendingChanges(initialBoxPageRect_, getEditBoxPageRect(), editBox_->hasMoved(),
                               editBox_->hasResized(), session_->typingStarted(),
                               session_->inputDetected());
}

void PVPDFEditToolHandlerIOS::showMessage(const std::string& text) {
  PKNToast::initWithText(text)->show();
}

}  // namespace folivo
