/*
 * Turns one press into a move of a corner or an edge of the crop outline. The press is admitted
 * only on a handle; handlePan then keeps the total offset from the first touch, and the validators
 * turn the committed corners plus that offset into an accepted position. The committed corners
 * stay untouched until the press ends, so cancelling needs no undo. Drawing recomputes the same
 * working outline, and a refused position falls back to last_valid_, which the validators, the
 * drawing and the start of a drag all write. The loupe exists only while a handle is held.
 */
#include "pods/scan/ui/scan_crop_manipulator.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "platform/ui/path.h"
#include "platform/ui/window.h"
#include "pods/scan/ui/scan_appearance.h"

namespace pods {

namespace ui = platform::ui;
using Quad = ZFKSCropManipulator::Quad;

namespace {

double CrossZ(ui::Point a, ui::Point b) { return a.x * b.y - a.y * b.x; }

// Strictly convex: the two diagonals cross each other strictly (collinear
// or crossed outlines are not).
bool StrictlyConvexQuad(const Quad& q) {
  if (q.size() != 4) return false;
  const ui::Point p = q[0], n = q[1], o = q[2], r = q[3];
  // h and l tell on which side of the diagonal n-r the corners p and o lie, c and c + l - h the
  // same for r and n about the diagonal p-o. Opposite signs in both pairs mean that the diagonals
  // cross. For the unit square h = -1, l = 1, c = -1 and c + l - h = 1, so it passes; moving o to
  // (0.5, 0.5) makes l = 0 and the strict test refuses it.
  const double h = CrossZ(r - p, n - p), l = CrossZ(r - o, n - o), c = CrossZ(o - r, p - r);
  return h * l < 0 && c * (c + l - h) < 0;
}

double CornerDistance(ui::Point a, ui::Point b) { return std::hypot(a.x - b.x, a.y - b.y); }

}  // namespace

// ---- The loupe

ZFKSCropMagnifier::ZFKSCropMagnifier() : View(ui::Rect(0, 0, 90, 90)) {
  // Half the view's 90 points, which makes it a circle; clipping then cuts the enlarged content to
  // that shape. Placement uses magnifierSize, so that has to stay equal to the frame's size.
  set_corner_radius(45);
  set_border_width(2);
  set_border_color(ZFKSAppearance::COLOR_IOS_TINT_BLUE());
  set_background_color(ZFKSAppearance::COLOR_BACKGROUNG_LIGHT_GRAY());
  set_clips_to_bounds(true);
  set_user_interaction_enabled(false);
}

void ZFKSCropMagnifier::setTargetPoint(ui::Point point) {
  target_point_ = point;
  SetNeedsDisplay();
}

void ZFKSCropMagnifier::Draw(ui::DrawContext& context, const ui::Rect&) {
  ui::View* target = targetView();
  // The target is held weakly and may be gone. The loupe is a subview of the view it shows, so
  // without the flag the two would draw each other without end.
  if (!target || drawing_) return;
  drawing_ = true;
  context.Save();
  // The transforms act on a point from the last to the first: the target point goes to the origin,
  // is scaled there and lands in the middle. With target (100, 200), that point is drawn at (45,
  // 45) and (110, 200) at (60, 45).
  context.Translate(bounds().width() / 2, bounds().height() / 2);
  context.Scale(magnificationScale, magnificationScale);
  context.Translate(-target_point_.x, -target_point_.y);
  target->DrawHierarchy(context);
  context.Restore();
  drawing_ = false;
}

// ---- The overlay

std::shared_ptr<ZFKSCropManipulator> ZFKSCropManipulator::Create(const ui::Rect& frame) {
  auto manipulator = std::make_shared<ZFKSCropManipulator>(frame);
  // Done here and not in the constructor, because a shared pointer to the overlay exists only
  // after make_shared returns. An overlay built directly has no gesture attached. The pointer
  // given shares the overlay's ownership but points at its delegate base.
  manipulator->press_->set_delegate(
      std::shared_ptr<ui::GestureRecognizer::Delegate>(manipulator, static_cast<ui::GestureRecognizer::Delegate*>(manipulator.get())));
  manipulator->press_->AddTarget<ZFKSCropManipulator>(manipulator, [](ZFKSCropManipulator& self, ui::GestureRecognizer& press) {
    self.handlePan(press.state(), press.LocationIn(&self));
  });
  manipulator->AddGestureRecognizer(manipulator->press_);
  return manipulator;
}

ZFKSCropManipulator::ZFKSCropManipulator(const ui::Rect& frame)
    : View(frame), press_(std::make_shared<ui::LongPressGestureRecognizer>()) {
  // A handle is centred on its corner, so at the overlay's border half of the circle, 9 points,
  // lies outside and would be cut off.
  set_clips_to_bounds(false);
  set_background_color(ui::Color::Clear());
  // A press that moves never fails: it is the drag.
  press_->minimum_press_duration = 0;
  press_->allowable_movement = std::numeric_limits<double>::max();
  set_is_accessibility_element(true);
}

Quad ZFKSCropManipulator::defaultCropFromConstraints() const {
  const ui::Rect& c = constraints_;
  return {{c.MinX(), c.MinY()}, {c.MaxX(), c.MinY()}, {c.MaxX(), c.MaxY()}, {c.MinX(), c.MaxY()}};
}

Quad ZFKSCropManipulator::defaultCropLineMidPoints() const {
  // Entry e is the middle of edge e, so a hit index can be used directly as an edge number. It
  // works from the committed corners, not from those of a running drag.
  if (!points_ || points_->size() != 4) return {};
  const Quad& p = *points_;
  return {findMidPoint(p[0], p[1]), findMidPoint(p[1], p[2]), findMidPoint(p[2], p[3]), findMidPoint(p[0], p[3])};
}

ui::Point ZFKSCropManipulator::findMidPoint(ui::Point a, ui::Point b) { return {(a.x + b.x) / 2, (a.y + b.y) / 2}; }

std::size_t ZFKSCropManipulator::HitIndex(const Quad& handles, ui::Point touch) {
  // The first match wins. Corners may be as close as 33 points while their squares are 40 wide, so
  // squares can overlap, and then the lower index is taken.
  for (std::size_t i = 0; i < handles.size(); ++i) {
    const ui::Rect square(handles[i].x - kHandleHitSize / 2, handles[i].y - kHandleHitSize / 2, kHandleHitSize,
                          kHandleHitSize);
    if (square.Contains(touch)) return i;
  }
  return kNone;
}

std::size_t ZFKSCropManipulator::handleIndexForTouchPoint(ui::Point touch) const {
  return points_ ? HitIndex(*points_, touch) : kNone;
}

std::size_t ZFKSCropManipulator::handleIndexForTouchLine(ui::Point touch) const {
  return HitIndex(mid_line_points_, touch);
}

bool ZFKSCropManipulator::overlapsAnotherHandle(std::size_t index, ui::Point point) const {
  if (index == kNone || !points_) return false;
  // The corner being moved is left out, or its own old position would block small moves. A
  // distance of exactly 33 is allowed.
  for (std::size_t i = 0; i < points_->size(); ++i)
    if (i != index && CornerDistance((*points_)[i], point) < kMinimumCornerDistance) return true;
  return false;
}

bool ZFKSCropManipulator::isValidConvex(std::size_t index, ui::Point point) const {
  if (!points_ || points_->size() != 4 || index >= 4) return false;
  Quad q = *points_;
  q[index] = point;
  return StrictlyConvexQuad(q);
}

ui::Point ZFKSCropManipulator::handlePointValidation(ui::Point point, std::size_t index) {
  if (index >= 4) return point;
  // Clamped first, so that what is tested is what would be kept.
  const ui::Rect& c = constraints_;
  // The inner max keeps the upper bound from falling below the lower one, which std::clamp
  // requires; a rectangle without width pins the corner to its left side. With limits 0 to 100,
  // 130 becomes 100.
  point.x = std::clamp(point.x, c.MinX(), std::max(c.MinX(), c.MinX() + c.width()));
  point.y = std::clamp(point.y, c.MinY(), std::max(c.MinY(), c.MinY() + c.height()));
  // A refused corner stays where it was last accepted instead of jumping back to where the drag
  // began.
  if (overlapsAnotherHandle(index, point) || !isValidConvex(index, point)) return last_valid_[index];
  last_valid_[index] = point;
  return point;
}

ui::Point ZFKSCropManipulator::handlePointWithTranslation() {
  if (pan_handle_ == kNone || !points_ || pan_handle_ >= points_->size()) return {};
  // The offset is the whole way from the first touch, added to the committed corner, so calling
  // this again for the same location does not move the corner further.
  return handlePointValidation((*points_)[pan_handle_] + pan_translation_, pan_handle_);
}

std::array<ui::Point, 2> ZFKSCropManipulator::handleLineWithTranslation() {
  if (line_handle_ == kNone || !points_ || points_->size() != 4) return {};
  // Edge 3 joins corners 3 and 0, hence the wrap. Odd edges are the right and left ones and take
  // only the x offset: (12, 30) on edge 1 moves corners 1 and 2 by 12 to the right.
  const std::size_t a = line_handle_, b = (line_handle_ + 1) % 4;
  ui::Point pa = (*points_)[a], pb = (*points_)[b];
  // An edge moves only across its own direction.
  if (line_handle_ % 2 == 1) {
    pa.x += line_translation_.x;
    pb.x += line_translation_.x;
  } else {
    pa.y += line_translation_.y;
    pb.y += line_translation_.y;
  }
  const ui::Rect& c = constraints_;
  // Each end is clamped by itself, so a slanted edge pushed against the border straightens: ends
  // at x 90 and 96, moved by 8 with a limit of 100, become 98 and 100.
  for (ui::Point* p : {&pa, &pb}) {
    p->x = std::clamp(p->x, c.MinX(), std::max(c.MinX(), c.MaxX()));
    p->y = std::clamp(p->y, c.MinY(), std::max(c.MinY(), c.MaxY()));
  }
  // The whole new outline is tested: both ends moved at once.
  Quad q = *points_;
  q[a] = pa;
  q[b] = pb;
  bool valid = StrictlyConvexQuad(q);
  for (std::size_t i = 0; valid && i < 4; ++i)
    for (std::size_t j = i + 1; valid && j < 4; ++j)
      if (CornerDistance(q[i], q[j]) < kMinimumCornerDistance) valid = false;
  // Both ends fall back together, so a refused move does not bend the edge.
  if (!valid) return {last_valid_[a], last_valid_[b]};
  last_valid_[a] = pa;
  last_valid_[b] = pb;
  return {pa, pb};
}

Quad ZFKSCropManipulator::workingPoints() const {
  if (!points_) return {};
  Quad working = *points_;
  // Const to callers, yet the validators record the accepted position in last_valid_, which is why
  // the const is cast away.
  auto* self = const_cast<ZFKSCropManipulator*>(this);
  if (pan_handle_ != kNone && pan_handle_ < working.size()) {
    working[pan_handle_] = self->handlePointWithTranslation();
  } else if (line_handle_ != kNone && working.size() == 4) {
    const auto ends = self->handleLineWithTranslation();
    working[line_handle_] = ends[0];
    working[(line_handle_ + 1) % 4] = ends[1];
  }
  return working;
}

void ZFKSCropManipulator::Draw(ui::DrawContext& context, const ui::Rect&) {
  // With no corners set, the constraint rectangle becomes the committed outline, so the
  // constraints have to be in place before the first drawing.
  if (!points_) {
    points_ = defaultCropFromConstraints();
    last_valid_ = *points_;
    return;
  }
  if (points_->size() != 4) return;
  const Quad working = workingPoints();
  mid_line_points_ = defaultCropLineMidPoints();
  last_valid_ = working;
  const ui::Color blue = ZFKSAppearance::COLOR_IOS_TINT_BLUE();
  const ui::Color fill = ui::Color::White().WithAlpha(0.5);
  ui::StrokeStyle style;
  style.width = kOutlineWidth;
  style.join = ui::LineJoin::kRound;
  ui::Path outline;
  outline.MoveTo(working[0]);
  for (std::size_t i = 1; i < 4; ++i) outline.LineTo(working[i]);
  outline.Close();
  context.StrokePath(outline, blue, style);
  for (std::size_t i = 0; i < 4; ++i) {
    // The previous corner, written as + 3 because the index is unsigned: for corner 0 it is 3.
    // Each round thus draws one corner and the bar of the edge leading to it.
    const ui::Point v = working[i], u = working[(i + 3) % 4];
    ui::Path circle = ui::Path::Ellipse(ui::Rect(v.x - kCornerHandleDiameter / 2, v.y - kCornerHandleDiameter / 2,
                                                 kCornerHandleDiameter, kCornerHandleDiameter));
    context.FillPath(circle, fill);
    context.StrokePath(circle, blue, style);
    context.Save();
    const ui::Point mid = findMidPoint(u, v);
    context.Translate(mid.x, mid.y);
    // Turns the bar's long side along the edge: for a right edge running straight down the angle
    // is 90 degrees.
    context.Rotate(std::atan2(v.y - u.y, v.x - u.x));
    const ui::Path bar =
        ui::Path::Rectangle(ui::Rect(-kEdgeHandleLength / 2, -kEdgeHandleWidth / 2, kEdgeHandleLength, kEdgeHandleWidth));
    context.FillPath(bar, fill);
    context.StrokePath(bar, blue, style);
    context.Restore();
  }
  // The origin stands for no target, as Reset leaves it. At the start of a drag handlePan only
  // stores the target, and it reaches the loupe here.
  if (magnifier_ && (magnifier_target_.x != 0 || magnifier_target_.y != 0)) magnifier_->setTargetPoint(magnifier_target_);
}

bool ZFKSCropManipulator::ShouldBegin(ui::GestureRecognizer& recognizer) {
  if (!dynamic_cast<ui::LongPressGestureRecognizer*>(&recognizer)) return false;
  if (!points_) return false;
  // The middles are otherwise filled by drawing or by Reset, so a press that comes before either
  // still finds the bars.
  if (mid_line_points_.empty()) mid_line_points_ = defaultCropLineMidPoints();
  const ui::Point at = recognizer.LocationIn(this);
  return handleIndexForTouchPoint(at) != kNone || handleIndexForTouchLine(at) != kNone;
}

void ZFKSCropManipulator::handlePan(ui::GestureState state, ui::Point location) {
  switch (state) {
    case ui::GestureState::kBegan: {
      moving_point_ = moving_line_ = false;
      initial_touch_ = location;
      if (mid_line_points_.empty()) mid_line_points_ = defaultCropLineMidPoints();
      // Corners are tried before edges, so where the two hit squares overlap the corner is taken.
      pan_handle_ = handleIndexForTouchPoint(location);
      ui::Point target;
      if (pan_handle_ != kNone) {
        moving_point_ = true;
        // Makes the committed corner the fallback, so that a first move that is refused leaves it
        // in place.
        last_valid_[pan_handle_] = (*points_)[pan_handle_];
        target = handlePointWithTranslation();
      } else {
        line_handle_ = handleIndexForTouchLine(location);
        if (line_handle_ != kNone) {
          moving_line_ = true;
          last_valid_ = *points_;
          const auto ends = handleLineWithTranslation();
          target = findMidPoint(ends[0], ends[1]);
        }
      }
      if (moving_point_ || moving_line_) {
        SetNeedsDisplay();
        // The loupe must exist before it is placed, since placing does nothing without one.
        addMagnifierView();
        positionMagnifierForHandlePoint(target);
        magnifier_target_ = target;
      }
      break;
    }
    case ui::GestureState::kChanged: {
      ui::Point target;
      if (pan_handle_ != kNone) {
        // Measured from the first touch, so a handle grabbed off its centre does not jump: corner
        // (100, 100) touched at (110, 105) and dragged to (130, 105) goes to (120, 100).
        pan_translation_ = location - initial_touch_;
        target = handlePointWithTranslation();
      } else if (line_handle_ != kNone) {
        line_translation_ = location - initial_touch_;
        const auto ends = handleLineWithTranslation();
        target = findMidPoint(ends[0], ends[1]);
      } else {
        break;
      }
      SetNeedsDisplay();
      positionMagnifierForHandlePoint(target);
      magnifier_target_ = target;
      if (magnifier_) magnifier_->setTargetPoint(target);
      break;
    }
    case ui::GestureState::kEnded:
      if (pan_handle_ != kNone) {
        // The offset is taken once more from the final location, which may differ from that of the
        // last change, and only now are the corners written.
        pan_translation_ = location - initial_touch_;
        (*points_)[pan_handle_] = handlePointWithTranslation();
      } else if (line_handle_ != kNone) {
        line_translation_ = location - initial_touch_;
        const auto ends = handleLineWithTranslation();
        (*points_)[line_handle_] = ends[0];
        (*points_)[(line_handle_ + 1) % 4] = ends[1];
      }
      // Has to follow the commit: it clears the offset and works out the edge middles from the
      // committed corners.
      Reset();
      break;
    case ui::GestureState::kCancelled:
      Reset();
      break;
    default:
      break;
  }
}

void ZFKSCropManipulator::Reset() {
  // Clearing both the index and the offset makes workingPoints return the committed corners and
  // lets the next drag start from zero.
  if (pan_handle_ != kNone) {
    pan_handle_ = kNone;
    pan_translation_ = {};
  }
  if (line_handle_ != kNone) {
    line_handle_ = kNone;
    line_translation_ = {};
  }
  initial_touch_ = {};
  magnifier_target_ = {};
  mid_line_points_ = defaultCropLineMidPoints();
  removeMagnifierView();
  SetNeedsDisplay();
}

void ZFKSCropManipulator::addMagnifierView() {
  if (magnifier_ || !superview()) return;
  magnifier_ = std::make_shared<ZFKSCropMagnifier>();
  magnifier_->setTargetView(superview()->shared_from_this());
  // Added to the parent, not to the overlay, and after the existing subviews, so the first subview
  // that the placement measures stays the same.
  superview()->AddSubview(magnifier_);
}

void ZFKSCropManipulator::positionMagnifierForHandlePoint(ui::Point handle) {
  if (!magnifier_ || !superview()) return;
  const double s = magnifier_->magnifierSize;
  const ui::Rect w = window() ? window()->bounds() : superview()->bounds();
  const auto& siblings = superview()->subviews();
  const ui::Rect f = siblings.empty() ? superview()->bounds() : siblings.front()->frame();
  // The 15 points on either side of the middle stop the loupe from flickering across. With a frame
  // 300 wide it goes left once the handle passes 165 and returns right only below 135.
  const double threshold = f.width() / 2 + (magnifier_left_ ? -kMagnifierHysteresis : kMagnifierHysteresis);
  // The loupe keeps to the side away from the finger.
  if ((magnifier_left_ && handle.x < threshold) || (!magnifier_left_ && handle.x > threshold))
    magnifier_left_ = !magnifier_left_;
  // The first subview is taken to reach the window's bottom, so the height difference is its top.
  // With heights 800 and 700 the centre is at 100 + 17 + 45 = 162.
  const double y = w.height() - f.height() + kMagnifierTopOffset + s / 2;
  magnifier_->set_center({magnifier_left_ ? kMagnifierSideOffset + s / 2 : w.width() - kMagnifierSideOffset - s / 2, y});
}

void ZFKSCropManipulator::removeMagnifierView() {
  if (!magnifier_) return;
  magnifier_->RemoveFromSuperview();
  magnifier_.reset();
}

}  // namespace pods
