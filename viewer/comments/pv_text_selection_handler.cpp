#include "viewer/comments/pv_text_selection_handler.h"

#include "viewer/core/kn_doc_view_manager.h"

namespace folivo {

PVTextSelectionHandler::PVTextSelectionHandler(PVTextSelector* selector) : selector_(selector) {
  if (selector_) selector_->setConsumer(this);
}

PVTextSelectionHandler::~PVTextSelectionHandler() {
  if (selector_ && selector_->getConsumer() == this) selector_->setConsumer(nullptr);
}

bool PVTextSelectionHandler::WantsLongPressGesture(GestureID, const nqdoc::PageID& page, KNPoint) {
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
      selecting_ = false;
      break;
  }
  return GestureResponse::HandledAndStop;
}

void PVTextSelectionHandler::docWillClose() {
  selecting_ = false;
  if (selector_) selector_->clearSelection();
}

bool PVTextSelectionHandler::WantsTapGesture(bool, GestureID, const nqdoc::PageID&, KNPoint) {
  return selector_ && selector_->hasSelection();
}

GestureResponse PVTextSelectionHandler::HandleTapGesture(bool, GestureID, const nqdoc::PageID&, KNPoint) {
  if (!selector_ || !selector_->hasSelection()) return GestureResponse::NotHandled;
  selector_->clearSelection();
  // Other tools still see the tap (a link under it opens).
  return GestureResponse::Handled;
}

}  // namespace folivo
