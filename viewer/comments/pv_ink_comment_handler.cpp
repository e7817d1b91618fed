#include "viewer/comments/pv_ink_comment_handler.h"

#include "viewer/comments/pv_comment_manager.h"

namespace folivo {

bool PVInkCommentHandler::setAuthoringActive(std::int32_t state) {
  if (state == kIdle) {
    state_ = kIdle;
    return true;
  }
  if (state_ != kIdle || (state != kFreehand && state != kSignature)) return false;
  state_ = state;
  return true;
}

bool PVInkCommentHandler::beginDrawing(const nqdoc::PageID& page) {
  if (state_ == kIdle) return false;
  if (view_ && view_->page().m_id == page.m_id && view_->page().m_map == page.m_map) return true;
  if (hasPendingInk()) return false;
  view_ = std::make_unique<PVInkCommentView>(page);
  return true;
}

void PVInkCommentHandler::cancel() {
  view_.reset();
  setAuthoringActive(kIdle);
}

bool PVInkCommentHandler::commit() {
  if (state_ != kFreehand) return false;
  bool made = false;
  if (view_ && view_->hasContent() && manager_)
    made = manager_->createInk(view_->page(), view_->strokes()) != nullptr;
  view_.reset();
  setAuthoringActive(kIdle);
  return made;
}

}  // namespace folivo
