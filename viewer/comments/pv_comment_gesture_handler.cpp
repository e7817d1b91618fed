#include "viewer/comments/pv_comment_gesture_handler.h"

#include "viewer/comments/pv_comment_manager.h"
#include "viewer/comments/pv_text_selector.h"
#include "viewer/core/kn_doc_view_manager.h"

namespace folivo {

KNDocPoint PVCommentGestureHandler::pagePoint(const nqdoc::PageID& page, KNPoint point) const {
  KNDocPoint at{{0, 0}, page};
  if (KNDocViewManager* owner = getOwner())
    owner->convertCanvasToPage(at.point.x, at.point.y, page, point.x, point.y);
  return at;
}

bool PVCommentGestureHandler::WantsTapGesture(bool, GestureID, const nqdoc::PageID& page, KNPoint) {
  if (!manager_ || page.empty()) return false;
  const std::int32_t type = manager_->getAuthoringType();
  return type == kPVToolStickyNote || type == kPVToolFreeText;
}

GestureResponse PVCommentGestureHandler::HandleTapGesture(bool, GestureID, const nqdoc::PageID& page,
                                                          KNPoint point) {
  if (!WantsTapGesture(false, 0, page, point)) return GestureResponse::NotHandled;
  const KNDocPoint at = pagePoint(page, point);
  if (manager_->getAuthoringType() == kPVToolStickyNote)
    manager_->createStickyNote(at);
  else
    editFreeTextAt(at);
  return GestureResponse::HandledAndStop;
}

bool PVCommentGestureHandler::WantsDragGesture(GestureID, const nqdoc::PageID& page, KNPoint) {
  if (!manager_ || page.empty()) return false;
  const std::int32_t type = manager_->getAuthoringType();
  if (type == kPVToolInk) return manager_->getInkHandler().getAuthoringState() != 0;
  return isTextMarkupTool(type) && selector_;
}

GestureResponse PVCommentGestureHandler::HandleDragGesture(bool, GestureID, GesturePhase phase,
                                                           const nqdoc::PageID& page, KNPoint point) {
  if (!manager_) return GestureResponse::NotHandled;
  const std::int32_t type = manager_->getAuthoringType();
  if (type == kPVToolInk) {
    PVInkCommentHandler& ink = manager_->getInkHandler();
    if (phase == GesturePhase::Began && !ink.beginDrawing(page)) return GestureResponse::NotHandled;
    PVInkCommentView* view = ink.getInkView();
    if (!view) return GestureResponse::NotHandled;
    // A stroke stays on the page it began on, whatever page it crosses.
    const KNDocPoint at = pagePoint(view->page(), point);
    switch (phase) {
      case GesturePhase::Began:
        view->beginStroke(at.point);
        break;
      case GesturePhase::Changed:
        view->addPoint(at.point);
        break;
      case GesturePhase::Ended:
        view->addPoint(at.point);
        view->endStroke();
        break;
      case GesturePhase::Cancelled:
        view->endStroke();
        break;
    }
    return GestureResponse::HandledAndStop;
  }
  if (!isTextMarkupTool(type) || !selector_ || page.empty()) return GestureResponse::NotHandled;
  const KNDocPoint at = pagePoint(page, point);
  switch (phase) {
    case GesturePhase::Began:
      markup_drag_ = selector_->selectWordAt(at);
      break;
    case GesturePhase::Changed:
      if (markup_drag_) selector_->extendSelectionTo(at);
      break;
    case GesturePhase::Ended:
      if (markup_drag_) {
        selector_->extendSelectionTo(at);
        selector_->createMarkupFromSelection(*manager_, type);
      }
      markup_drag_ = false;
      break;
    case GesturePhase::Cancelled:
      if (markup_drag_) selector_->clearSelection();
      markup_drag_ = false;
      break;
  }
  return GestureResponse::HandledAndStop;
}

}  // namespace folivo
