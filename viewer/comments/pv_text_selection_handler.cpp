/*
 * Turns long presses, taps, double taps and drags on a page into calls on one text selector. The
 * Wants methods decide whether a gesture is of interest, and the Handle methods convert the canvas
 * point to page space and act on it. For the two gestures with phases, selecting_ (long press) and
 * dragging_ (drag) carry the outcome of Began to the later phases. Click counts and Shift are not
 * in the gesture's arguments; they are read from the key window at the time of the call.
 */
#include "viewer/comments/pv_text_selection_handler.h"

#include "platform/ui/application.h"
#include "platform/ui/window.h"
#include "viewer/core/kn_doc_view_manager.h"

namespace folivo {

namespace {

// The pointer's press as the window last saw it: the clicks in a row and
// whether Shift was held.
int clicksInARow() {
  const platform::ui::Window* window = platform::ui::Application::Shared().key_window();
  // Without a key window this counts as a single click, so the line selection at three clicks
  // cannot start.
  return window ? window->last_tap_count() : 1;
}

bool shiftHeld() {
  const platform::ui::Window* window = platform::ui::Application::Shared().key_window();
  return window && (window->pointer_modifiers() & platform::ui::Window::kPointerModifierShift);
}

}  // namespace

PVTextSelectionHandler::PVTextSelectionHandler(PVTextSelector* selector) : selector_(selector) {
  if (selector_) selector_->setConsumer(this);
}

PVTextSelectionHandler::~PVTextSelectionHandler() {
  // Detaches only if this handler is still the consumer, so one that has since taken its place
  // stays connected. The selector is not owned and must outlive the handler.
  if (selector_ && selector_->getConsumer() == this) selector_->setConsumer(nullptr);
}

bool PVTextSelectionHandler::WantsLongPressGesture(GestureID, const nqdoc::PageID& page, KNPoint) {
  // Any point on a page will do, with or without text; whether there is a word to select is
  // settled at Began.
  return selector_ && !page.empty();
}

GestureResponse PVTextSelectionHandler::HandleLongPressGesture(bool, GestureID, GesturePhase phase,
                                                               const nqdoc::PageID& page,
                                                               KNPoint point) {
  KNDocViewManager* owner = getOwner();
  if (!selector_ || !owner || page.empty()) return GestureResponse::NotHandled;
  KNDocPoint at{{0, 0}, page};
  owner->convertCanvasToPage(at.point.x, at.point.y, page, point.x, point.y);
  switch (phase) {
    case GesturePhase::Began:
      selecting_ = selector_->selectWordAt(at);
      return selecting_ ? GestureResponse::HandledAndStop : GestureResponse::NotHandled;
    case GesturePhase::Changed:
      if (selecting_) selector_->extendSelectionTo(at);
      break;
    case GesturePhase::Ended:
      if (selecting_) selector_->selectionDragEnded(page);
      selecting_ = false;
      break;
    case GesturePhase::Cancelled:
      // No call to the selector: the selection stays as last extended, and selectionDragEnded is
      // not sent.
      selecting_ = false;
      break;
  }
  return GestureResponse::HandledAndStop;
}

void PVTextSelectionHandler::docWillClose() {
  // With both flags down, a late Changed or Ended from a gesture under way no longer reaches the
  // selector.
  selecting_ = dragging_ = false;
  if (selector_) selector_->clearSelection();
}

KNDocPoint PVTextSelectionHandler::pagePoint(const nqdoc::PageID& page, KNPoint point) const {
  // Without an owner or a page the point stays at (0, 0), with the page id passed on as given.
  KNDocPoint at{{0, 0}, page};
  if (KNDocViewManager* owner = getOwner(); owner && !page.empty())
    owner->convertCanvasToPage(at.point.x, at.point.y, page, point.x, point.y);
  return at;
}

bool PVTextSelectionHandler::WantsTapGesture(bool, GestureID, const nqdoc::PageID& page, KNPoint point) {
  if (!selector_) return false;
  // With a selection present any tap is wanted, since it may extend or clear it. Without one, only
  // a third or later click over text is.
  return selector_->hasSelection() || (clicksInARow() >= 3 && selector_->textUnderPoint(pagePoint(page, point)));
}

GestureResponse PVTextSelectionHandler::HandleTapGesture(bool, GestureID, const nqdoc::PageID& page, KNPoint point) {
  if (!selector_) return GestureResponse::NotHandled;
  const KNDocPoint at = pagePoint(page, point);
  // A triple click selects the line; a Shift+click takes the selection
  // there.
  if (clicksInARow() >= 3 && selector_->selectUnderPoint(at, PVTextSelector::Unit::kLine)) {
    selector_->selectionDragEnded(page);
    return GestureResponse::HandledAndStop;
  }
  if (!selector_->hasSelection()) return GestureResponse::NotHandled;
  // If the selection cannot be taken to the point, a Shift+click falls through and clears it like
  // a plain tap.
  if (shiftHeld() && selector_->dragSelectionTo(at)) {
    selector_->selectionDragEnded(page);
    return GestureResponse::HandledAndStop;
  }
  selector_->clearSelection();
  // Other tools still see the tap (a link under it opens).
  return GestureResponse::Handled;
}

bool PVTextSelectionHandler::WantsDoubleTapGesture(GestureID, const nqdoc::PageID& page, KNPoint point) {
  return selector_ && selector_->textUnderPoint(pagePoint(page, point));
}

GestureResponse PVTextSelectionHandler::HandleDoubleTapGesture(bool, GestureID, const nqdoc::PageID& page,
                                                               KNPoint point) {
  // The word, not the view's zoom to the paragraph.
  if (!selector_ || !selector_->selectUnderPoint(pagePoint(page, point), PVTextSelector::Unit::kWord))
    return GestureResponse::NotHandled;
  selector_->selectionDragEnded(page);
  return GestureResponse::HandledAndStop;
}

bool PVTextSelectionHandler::WantsDragGesture(GestureID, const nqdoc::PageID& page, KNPoint point) {
  if (!selector_) return false;
  // Shift with a selection lets a drag start off the text, as it extends what is there; a fresh
  // drag has to start on text.
  return (shiftHeld() && selector_->hasSelection()) || selector_->textUnderPoint(pagePoint(page, point));
}

GestureResponse PVTextSelectionHandler::HandleDragGesture(bool, GestureID, GesturePhase phase,
                                                          const nqdoc::PageID& page, KNPoint point) {
  if (!selector_) return GestureResponse::NotHandled;
  const KNDocPoint at = pagePoint(page, point);
  switch (phase) {
    case GesturePhase::Began:
      if (shiftHeld() && selector_->hasSelection()) {
        // Set whatever dragSelectionTo returns, so an extending drag goes on even if its first
        // point changes nothing. A fresh drag, below, counts only if a character was selected
        // under the pointer.
        dragging_ = true;
        selector_->dragSelectionTo(at);
      } else {
        dragging_ = selector_->selectUnderPoint(at, PVTextSelector::Unit::kCharacter);
      }
      return dragging_ ? GestureResponse::HandledAndStop : GestureResponse::NotHandled;
    case GesturePhase::Changed:
      // Between pages the selection waits for the pointer to reach one.
      if (!dragging_) return GestureResponse::NotHandled;
      if (!page.empty()) selector_->dragSelectionTo(at);
      break;
    case GesturePhase::Ended:
      // A drag refused at Began is refused in its later phases too, so none of them touch the
      // selection.
      if (!dragging_) return GestureResponse::NotHandled;
      dragging_ = false;
      selector_->selectionDragEnded(page);
      break;
    case GesturePhase::Cancelled:
      if (!dragging_) return GestureResponse::NotHandled;
      // The selection reached so far is kept, and selectionDragEnded is not sent.
      dragging_ = false;
      break;
  }
  return GestureResponse::HandledAndStop;
}

}  // namespace folivo
