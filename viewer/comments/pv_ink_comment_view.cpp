/*
 * Keeps strokes on two stacks, shown and undone, and moves whole strokes between them. Operations
 * that change either stack post the undo state and then call the change handler; a point added to
 * the open stroke only calls the handler.
 */
#include "viewer/comments/pv_ink_comment_view.h"

#include <cmath>

#include "platform/dispatch/notification_center.h"

namespace folivo {
namespace {

bool finite(nq::RealPoint p) { return std::isfinite(p.x) && std::isfinite(p.y); }

}  // namespace

bool PVInkCommentView::beginStroke(nq::RealPoint point) {
  if (drawing_) endStroke();
  // A refused start leaves the undone strokes redoable, since they are cleared after this test.
  // The stroke open before it has ended all the same.
  if (strokes_.size() >= kMaxStrokes || !finite(point)) return false;
  strokes_.push_back({point});
  undone_.clear();
  drawing_ = true;
  postState();
  changed();
  return true;
}

bool PVInkCommentView::addPoint(nq::RealPoint point) {
  if (!drawing_ || !finite(point)) return false;
  PVInkStroke& stroke = strokes_.back();
  if (stroke.size() >= kMaxPointsPerStroke) return false;
  if (stroke.back().x == point.x && stroke.back().y == point.y) return true;
  stroke.push_back(point);
  changed();
  return true;
}

void PVInkCommentView::endStroke() { drawing_ = false; }

bool PVInkCommentView::undoPath() {
  if (strokes_.empty()) return false;
  // Without this, the next addPoint would extend the stroke before the undone one, or read back()
  // of an empty list.
  drawing_ = false;
  undone_.push_back(std::move(strokes_.back()));
  strokes_.pop_back();
  postState();
  changed();
  return true;
}

bool PVInkCommentView::redoPath() {
  if (undone_.empty()) return false;
  strokes_.push_back(std::move(undone_.back()));
  undone_.pop_back();
  postState();
  changed();
  return true;
}

void PVInkCommentView::clear() {
  strokes_.clear();
  undone_.clear();
  drawing_ = false;
  postState();
  changed();
}

void PVInkCommentView::postState() {
  platform::dispatch::NotificationCenter::Default().Post(
      PVInkCommentViewConstants::undoRedoStateChanged, this,
      {{PVInkCommentViewConstants::undoEnabledKey, canUndo()},
       {PVInkCommentViewConstants::redoEnabledKey, canRedo()}});
}

}  // namespace folivo
