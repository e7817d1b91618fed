/*
 * Scrolls by making the content offset the origin of the view's bounds, whether a drag, wheel,
 * key, indicator or timed motion asks for it. A released drag or an animated call starts a motion
 * that Step carries on frame by frame on the main loop. A new gesture or scroll calls StopMotion
 * first, and the changed generation number makes steps already queued do nothing. Zooming scales
 * the view the delegate names, resizes the content to match, then places the offset. Indicators
 * show while hovered or dragged, or until a deadline that scrolling moves on.
 */
#include "platform/ui/scroll_view.h"

#include <algorithm>
#include <cmath>

#include "platform/dispatch/executor.h"
#include "platform/dispatch/main_loop.h"

namespace platform::ui {
namespace {

// Delegate of both recognisers, so two fingers can move and scale the content at once. Comparing
// the views keeps a nested scroll view's pinch from running along with the outer one's pan.
class PanAndPinchTogether final : public GestureRecognizer::Delegate {
 public:
  // The pan and the pinch of one scroll view only; other recognisers
  // (a list's long press) still win over them.
  bool ShouldRecognizeSimultaneously(GestureRecognizer& a, GestureRecognizer& b) override {
    const auto zoom_or_pan = [](GestureRecognizer& r) {
      return dynamic_cast<PanGestureRecognizer*>(&r) || dynamic_cast<PinchGestureRecognizer*>(&r);
    };
    return zoom_or_pan(a) && zoom_or_pan(b) && a.view() == b.view();
  }
};

double EaseInOut(double x) {
  x = std::clamp(x, 0.0, 1.0);
  return x * x * (3 - 2 * x);
}

}  // namespace

ScrollView::ScrollView(const Rect& frame)
    : View(frame),
      pan_(std::make_shared<PanGestureRecognizer>()),
      pinch_(std::make_shared<PinchGestureRecognizer>()),
      together_(std::make_shared<PanAndPinchTogether>()) {
  set_clips_to_bounds(true);
  pan_->set_delegate(together_);
  pinch_->set_delegate(together_);
}

void ScrollView::DidMoveToWindow() {
  // The recognisers call back through a weak pointer: the view may be made
  // by make_shared only, so they are attached once it has one.
  if (!pan_->view()) {
    // Once attached the pan has a view, so a later move to another window skips this; second
    // targets would handle each gesture event twice.
    auto self = std::static_pointer_cast<ScrollView>(shared_from_this());
    pan_->AddTarget<ScrollView>(self, [](ScrollView& s, GestureRecognizer& g) {
      s.OnPan(static_cast<PanGestureRecognizer&>(g));
    });
    pinch_->AddTarget<ScrollView>(self, [](ScrollView& s, GestureRecognizer& g) {
      s.OnPinch(static_cast<PinchGestureRecognizer&>(g));
    });
    AddGestureRecognizer(pan_);
    AddGestureRecognizer(pinch_);
  }
}

void ScrollView::set_content_size(Size size) {
  content_size_ = size;
  SetNeedsLayout();
}

void ScrollView::set_content_inset(const EdgeInsets& inset) {
  content_inset_ = inset;
  SetNeedsLayout();
}

// An inset lets the content rest that far in from the edge: a top inset of 20 makes the smallest y
// -20.
Point ScrollView::MinimumOffset() const { return {-content_inset_.left, -content_inset_.top}; }

Point ScrollView::MaximumOffset() const {
  const Point min = MinimumOffset();
  // Held at or above the minimum, so content smaller than the view has no range and ClampOffset
  // gets ordered limits. Content 1000 high with a bottom inset of 20 in a view 400 high gives a
  // largest y of 620.
  return {std::max(min.x, content_size_.width + content_inset_.right - bounds().width()),
          std::max(min.y, content_size_.height + content_inset_.bottom - bounds().height())};
}

Point ScrollView::ClampOffset(Point offset) const {
  const Point min = MinimumOffset(), max = MaximumOffset();
  return {std::clamp(offset.x, min.x, max.x), std::clamp(offset.y, min.y, max.y)};
}

void ScrollView::DidScrollInternally() {
  // Callers move the bounds before this, so the delegate reads the new offset in DidScroll.
  SetNeedsLayout();
  if (Delegate* d = delegate()) dispatch::RunReportingErrors("scroll view delegate", [&] { d->DidScroll(*this); });
}

// Takes the offset as given, even outside the scroll range; callers that must stay inside it use
// ClampOffset first.
void ScrollView::SetContentOffset(Point offset, bool animated) {
  // Comes before the equality test below: even when the offset is already right, a running
  // motion's next step would carry the content away from it.
  StopMotion();
  if (animated) {
    // With the current zoom as the zoom target, start and target are equal and Step leaves the
    // zoom alone.
    StartAnimation(offset, zoom_scale_, true);
    return;
  }
  if (offset == content_offset()) return;
  set_bounds(Rect(offset, bounds().size));
  DidScrollInternally();
}

void ScrollView::ScrollRectToVisible(const Rect& rect, bool animated) {
  Point offset = content_offset();
  const Rect visible = bounds();
  // The far edge is brought in first and the near edge is then tested against the moved offset, so
  // the near edge wins for a rect larger than the view. With 0 to 100 visible and a rect from 150
  // to 300, x goes to 200 and then back to 150.
  if (rect.MaxX() > visible.MaxX()) offset.x += rect.MaxX() - visible.MaxX();
  if (rect.MinX() < offset.x) offset.x = rect.MinX();
  if (rect.MaxY() > visible.MaxY()) offset.y += rect.MaxY() - visible.MaxY();
  if (rect.MinY() < offset.y) offset.y = rect.MinY();
  offset = ClampOffset(offset);
  if (offset != content_offset()) SetContentOffset(offset, animated);
}

void ScrollView::ScrollToTop() {
  Delegate* d = delegate();
  if (d && !d->ShouldScrollToTop(*this)) return;
  SetContentOffset({content_offset().x, MinimumOffset().y}, false);
  // Sent at once because the move is not animated, and also when the content was at the top
  // already.
  if (d) dispatch::RunReportingErrors("scroll view delegate", [&] { d->DidScrollToTop(*this); });
}

Point ScrollView::PredictedRestOffset(Point offset, Point velocity) const {
  // Velocity decays by the rate each millisecond: the distance left is
  // v / (-1000 ln rate).
  const double k = -1000 * std::log(std::clamp(deceleration_rate, 0.5, 0.9999));
  return {offset.x + velocity.x / k, offset.y + velocity.y / k};
}

bool ScrollView::ScrollWheel(double dx, double dy) {
  if (!scroll_enabled) return false;
  StopMotion();
  // The wheel stops at the edges even when bounces is set, unlike a drag, which can stretch past
  // them.
  const Point target = ClampOffset(content_offset() + Point{dx, dy});
  if (target == content_offset()) return false;  // at the edge: let an outer view scroll
  set_bounds(Rect(target, bounds().size));
  DidScrollInternally();
  FlashScrollIndicators();
  return true;
}

// ---- Dragging

void ScrollView::OnPan(PanGestureRecognizer& pan) {
  if (!scroll_enabled) return;
  Delegate* d = delegate();
  const View* frame_space = superview();  // does not move as the content scrolls
  const Point min = MinimumOffset(), max = MaximumOffset();
  switch (pan.state()) {
    case GestureState::kBegan:
      StopMotion();
      dragging_ = true;
      // The translation counts from the start of the gesture, so each change is worked out from
      // this offset; adding to the current one would count earlier movement again.
      drag_start_offset_ = content_offset();
      if (d) dispatch::RunReportingErrors("scroll view delegate", [&] { d->WillBeginDragging(*this); });
      [[fallthrough]];
    case GestureState::kChanged: {
      const Point t = pan.TranslationIn(frame_space);
      // The content follows the finger, so the offset goes the other way: a drag 30 down lowers y
      // by 30.
      Point o = drag_start_offset_ - t;
      // Past an edge half of the pull counts: with a low limit of 0, a value of -40 becomes -20.
      // Without bouncing the value stops at the limit.
      const auto axis = [&](double value, double lo, double hi, double start) {
        if (hi <= lo && !bounces) return start;
        if (value < lo) return bounces ? lo - (lo - value) / 2 : lo;
        if (value > hi) return bounces ? hi + (value - hi) / 2 : hi;
        return value;
      };
      o = {axis(o.x, min.x, max.x, drag_start_offset_.x), axis(o.y, min.y, max.y, drag_start_offset_.y)};
      // An axis with nothing to scroll stays.
      if (max.x <= min.x) o.x = drag_start_offset_.x;
      if (max.y <= min.y) o.y = drag_start_offset_.y;
      if (o != content_offset()) {
        set_bounds(Rect(o, bounds().size));
        DidScrollInternally();
        FlashScrollIndicators();
      }
      break;
    }
    // A cancelled drag settles like a finished one, since it too may have left the content
    // stretched past an edge.
    case GestureState::kEnded:
    case GestureState::kCancelled: {
      dragging_ = false;
      const Point o = content_offset();
      Point v = Point{0, 0} - pan.VelocityIn(frame_space);
      // Cleared so that a sideways flick over content that scrolls just vertically does not count
      // as a fling or move the target.
      if (max.x <= min.x) v.x = 0;
      if (max.y <= min.y) v.y = 0;
      Point target;
      // An empty view would make the page size zero, and the page arithmetic divides by it.
      if (paging_enabled && bounds().width() > 0 && bounds().height() > 0) {
        const auto page = [&](double value, double start, double velocity, double lo, double hi, double size) {
          // A fling goes one page on from where the drag began, however far it was pulled; a slow
          // release takes the nearest page. With pages of 300 and a start at 300, a forward fling
          // aims at 600. A slow release at 480 gives floor(1.6 + 0.5) = 2, which is also 600.
          const double last = std::floor((hi - lo) / size + 0.5);
          double p = std::floor((start - lo) / size + 0.5);
          if (velocity > kMinimumFlingVelocity) p += 1;
          else if (velocity < -kMinimumFlingVelocity) p -= 1;
          else p = std::floor((value - lo) / size + 0.5);
          return lo + std::clamp(p, 0.0, last) * size;
        };
        target = {page(o.x, drag_start_offset_.x, v.x, min.x, max.x, bounds().width()),
                  page(o.y, drag_start_offset_.y, v.y, min.y, max.y, bounds().height())};
      } else {
        const bool fling = std::hypot(v.x, v.y) >= kMinimumFlingVelocity;
        // A slow release rests where it is, or at the nearest limit when the content was stretched
        // past it.
        target = ClampOffset(fling ? PredictedRestOffset(o, v) : o);
      }
      if (d) dispatch::RunReportingErrors("scroll view delegate", [&] { d->WillEndDragging(*this, v, &target); });
      // The delegate may have rewritten the target, so it is brought back into range before it
      // decides whether there is any distance to go.
      target = ClampOffset(target);
      const bool decelerate = target != o;
      // Given false, the delegate can take the scroll as over: no deceleration calls follow this
      // drag.
      if (d) dispatch::RunReportingErrors("scroll view delegate", [&] { d->DidEndDragging(*this, decelerate); });
      if (decelerate) {
        decelerating_ = true;
        if (d) dispatch::RunReportingErrors("scroll view delegate", [&] { d->WillBeginDecelerating(*this); });
        StartDeceleration(v, target);
      }
      break;
    }
    default: break;
  }
}

// ---- Motion

void ScrollView::StartDeceleration(Point velocity, Point target) {
  motion_ = Motion::kDecelerating;
  ++motion_generation_;
  motion_start_time_ = dispatch::MainLoop::Main().Now();
  motion_start_offset_ = content_offset();
  motion_target_ = target;
  motion_velocity_ = velocity;
  // The first step runs inside this call and posts the next one; StartAnimation instead waits a
  // frame for its first.
  Step(motion_generation_);
}

void ScrollView::StartAnimation(Point target, double zoom_target, bool scrolling_animation) {
  motion_ = Motion::kAnimating;
  ++motion_generation_;
  motion_start_time_ = dispatch::MainLoop::Main().Now();
  motion_start_offset_ = content_offset();
  motion_target_ = target;
  motion_start_zoom_ = zoom_scale_;
  motion_target_zoom_ = zoom_target;
  scrolling_animation_ = scrolling_animation;
  // The step carries its motion's number by value, so it can tell when another motion has taken
  // over.
  dispatch::MainLoop::Main().PostAfterFor(
      kFrameInterval, std::static_pointer_cast<ScrollView>(shared_from_this()),
      [generation = motion_generation_](ScrollView& s) { s.Step(generation); }, "scroll animation");
}

// Sends nothing to the delegate: a motion cut short does not report an end. The new number
// disables a queued step even when another motion starts straight away.
void ScrollView::StopMotion() {
  ++motion_generation_;
  motion_ = Motion::kNone;
  decelerating_ = false;
}

void ScrollView::Step(unsigned generation) {
  if (generation != motion_generation_ || motion_ == Motion::kNone) return;
  // Progress follows elapsed time, not the number of steps, so late frames skip ahead and the
  // motion does not last longer.
  const double t = dispatch::MainLoop::Main().Now() - motion_start_time_;
  Point offset;
  bool done = false;
  if (motion_ == Motion::kDecelerating) {
    // The remaining distance shrinks by the rate each millisecond: the
    // content comes to rest exactly at the target.
    const double left = std::pow(std::clamp(deceleration_rate, 0.5, 0.9999), 1000 * t);
    const Point d = motion_target_ - motion_start_offset_;
    // The decay alone gets ever closer without arriving, so less than half a point left counts as
    // done and the exact target is taken. At a rate of 0.998, half a second leaves about 0.37 of
    // the way: some 73 of 200 points.
    done = std::max(std::abs(d.x), std::abs(d.y)) * left < 0.5;
    offset = done ? motion_target_ : motion_start_offset_ + d * (1 - left);
  } else {
    const double k = EaseInOut(t / kAnimationDuration);
    done = t >= kAnimationDuration;
    if (motion_target_zoom_ != motion_start_zoom_) {
      const double zoom = done ? motion_target_zoom_ : motion_start_zoom_ + (motion_target_zoom_ - motion_start_zoom_) * k;
      if (View* z = ZoomingView()) {
        // The unscaled size: each step applies the whole scale to it afresh, not on top of the
        // last step's.
        const Size base = z->bounds().size;
        z->set_transform(AffineTransform::Scale(zoom, zoom));
        // Scaling works about the centre, so the centre moves to half the scaled size to keep the
        // top left corner at the content's origin. A width of 100 at scale 2 puts it at x 100.
        z->set_center({base.width * zoom / 2, base.height * zoom / 2});
        content_size_ = {base.width * zoom, base.height * zoom};
        zoom_scale_ = zoom;
        if (Delegate* d = delegate()) dispatch::RunReportingErrors("scroll view delegate", [&] { d->DidZoom(*this); });
      }
    }
    offset = done ? motion_target_ : motion_start_offset_ + (motion_target_ - motion_start_offset_) * k;
  }
  if (offset != content_offset()) {
    set_bounds(Rect(offset, bounds().size));
    DidScrollInternally();
    // An animated zoom shifts the offset as well but does not bring up the indicators.
    if (motion_ == Motion::kDecelerating || scrolling_animation_) FlashScrollIndicators();
  }
  if (!done) {
    // Keeps the number this step was given, so if a delegate call above stopped or replaced the
    // motion, the posted step does nothing.
    dispatch::MainLoop::Main().PostAfterFor(
        kFrameInterval, std::static_pointer_cast<ScrollView>(shared_from_this()),
        [generation](ScrollView& s) { s.Step(generation); }, "scroll deceleration");
    return;
  }
  const Motion finished = motion_;
  // Cleared before the closing delegate calls, so a motion started from one of them is not wiped
  // out afterwards.
  motion_ = Motion::kNone;
  Delegate* d = delegate();
  if (finished == Motion::kDecelerating) {
    decelerating_ = false;
    if (d) dispatch::RunReportingErrors("scroll view delegate", [&] { d->DidEndDecelerating(*this); });
  } else {
    if (motion_target_zoom_ != motion_start_zoom_ && d)
      dispatch::RunReportingErrors("scroll view delegate", [&] { d->DidEndZooming(*this, ZoomingView(), zoom_scale_); });
    // SetZoomScale and ZoomToRect clear this flag, so their animations do not report the end of a
    // scroll.
    if (scrolling_animation_ && d)
      dispatch::RunReportingErrors("scroll view delegate", [&] { d->DidEndScrollingAnimation(*this); });
  }
}

// ---- Zoom

View* ScrollView::ZoomingView() {
  // The delegate is asked on each call, so its answer may change. The result is null without a
  // delegate or when it names no view, and callers then leave the zoom alone.
  Delegate* d = delegate();
  View* view = nullptr;
  if (d) dispatch::RunReportingErrors("scroll view delegate", [&] { view = d->ViewForZooming(*this); });
  return view;
}

// The content point is in unscaled units and the visible point is measured from the view's corner.
// To keep content point 100 at visible point 50 with scale 2, the offset becomes 100 * 2 - 50 =
// 150, if the range allows.
void ScrollView::ApplyZoom(double scale, Point content_point, Point visible_point) {
  View* z = ZoomingView();
  if (!z) return;
  const Size base = z->bounds().size;
  z->set_transform(AffineTransform::Scale(scale, scale));
  z->set_center({base.width * scale / 2, base.height * scale / 2});
  // Set before the offset is clamped below, because MaximumOffset works from this size.
  content_size_ = {base.width * scale, base.height * scale};
  zoom_scale_ = scale;
  if (Delegate* d = delegate()) dispatch::RunReportingErrors("scroll view delegate", [&] { d->DidZoom(*this); });
  // The content point stays at the visible point.
  const Point offset = ClampOffset(content_point * scale - visible_point);
  if (offset != content_offset()) {
    set_bounds(Rect(offset, bounds().size));
    DidScrollInternally();
  } else {
    // The content was resized even though the offset stayed, so layout is due here too.
    SetNeedsLayout();
  }
}

void ScrollView::SetZoomScale(double scale, bool animated) {
  View* z = ZoomingView();
  if (!z) return;
  // The inner max keeps the limits in order when the maximum is set below the minimum; the minimum
  // then wins.
  scale = std::clamp(scale, minimum_zoom_scale, std::max(minimum_zoom_scale, maximum_zoom_scale));
  const Point visible{bounds().width() / 2, bounds().height() / 2};
  // The content point now in the middle of the view, in unscaled units. At scale 2, offset 100 and
  // half width 50 give 75; going to scale 4 then aims at offset 75 * 4 - 50 = 250.
  const Point content = (content_offset() + visible) * (1 / zoom_scale_);
  if (!animated) {
    ApplyZoom(scale, content, visible);
    return;
  }
  const Point target{content.x * scale - visible.x, content.y * scale - visible.y};
  StopMotion();
  StartAnimation(target, scale, false);
}

void ScrollView::ZoomToRect(const Rect& rect, bool animated) {
  View* z = ZoomingView();
  if (!z || rect.IsEmpty()) return;
  // The smaller ratio lets the whole rect fit: a 400 by 300 view and a 100 by 100 rect give 3, not
  // 4. The test for an empty rect above keeps both divisions from having a zero divisor.
  double scale = std::min(bounds().width() / rect.width(), bounds().height() / rect.height());
  scale = std::clamp(scale, minimum_zoom_scale, std::max(minimum_zoom_scale, maximum_zoom_scale));
  const Size base = z->bounds().size;
  Point target{rect.MidX() * scale - bounds().width() / 2, rect.MidY() * scale - bounds().height() / 2};
  // Clamped against the content size the zoom will have.
  const Size saved = content_size_;
  content_size_ = {base.width * scale, base.height * scale};
  target = ClampOffset(target);
  // Put back because an animated zoom changes the size step by step, and a delegate must not see
  // the final size early.
  content_size_ = saved;
  StopMotion();
  if (!animated) {
    z->set_transform(AffineTransform::Scale(scale, scale));
    z->set_center({base.width * scale / 2, base.height * scale / 2});
    content_size_ = {base.width * scale, base.height * scale};
    zoom_scale_ = scale;
    if (Delegate* d = delegate()) dispatch::RunReportingErrors("scroll view delegate", [&] { d->DidZoom(*this); });
    SetContentOffset(target, false);
    return;
  }
  StartAnimation(target, scale, false);
}

bool ScrollView::ZoomAbout(Point location, double factor) {
  View* z = ZoomingView();
  // Written as a negation, the factor test refuses NaN too, since comparing NaN gives false. Equal
  // zoom limits mean there is nothing to zoom.
  if (!z || maximum_zoom_scale <= minimum_zoom_scale || !(factor > 0) || !std::isfinite(factor)) return false;
  StopMotion();
  Delegate* d = delegate();
  if (d) dispatch::RunReportingErrors("scroll view delegate", [&] { d->WillBeginZooming(*this, z); });
  const double scale = std::clamp(zoom_scale_ * factor, minimum_zoom_scale, maximum_zoom_scale);
  // The location is in scrolled coordinates: divided by the old scale it is the content point, and
  // less the offset it is the place in the view. Both are computed before ApplyZoom changes the
  // scale and offset.
  ApplyZoom(scale, location * (1 / zoom_scale_), location - content_offset());
  if (d) dispatch::RunReportingErrors("scroll view delegate", [&] { d->DidEndZooming(*this, z, zoom_scale_); });
  // True even when the scale was already at its limit.
  return true;
}

bool ScrollView::KeyPressed(const std::string& key) {
  if (!scroll_enabled) return false;
  // A key pressed while the last one's scroll runs (pressed fast, or
  // held) goes on from where that scroll was going: no distance is lost.
  const bool scrolling = motion_ == Motion::kAnimating && scrolling_animation_ &&
                         motion_target_zoom_ == motion_start_zoom_;
  const Point offset = scrolling ? motion_target_ : content_offset();
  // A page keeps some of the last one in sight. In a view too low for that overlap, half the
  // height is used, so the step does not shrink to nothing or turn backwards.
  const double page = std::max(bounds().height() - kPageOverlap, bounds().height() / 2);
  Point target;
  if (key == "Page_Down") target = {offset.x, offset.y + page};
  else if (key == "Page_Up") target = {offset.x, offset.y - page};
  else if (key == "Home") target = {offset.x, MinimumOffset().y};
  else if (key == "End") target = {offset.x, MaximumOffset().y};
  else return false;
  target = ClampOffset(target);
  // At the edge already: the key counts as used while the scroll there is still running, and is
  // refused once the content is at rest.
  if (target == offset) return scrolling;
  SetContentOffset(target, true);
  return true;
}

// ---- Indicators

bool ScrollView::IndicatorScrolls(int axis) const {
  const Point min = MinimumOffset(), max = MaximumOffset();
  // A range of half a point or less counts as nothing to scroll. IndicatorOn relies on this when
  // it divides by the range.
  return axis == 0 ? max.x > min.x + 0.5 : max.y > min.y + 0.5;
}

double ScrollView::IndicatorTrack(int axis) const {
  // The other indicator's corner is left free.
  return (axis == 0 ? bounds().width() : bounds().height()) - 2 * kIndicatorInset - kIndicatorBand;
}

// Hovering or dragging keeps the indicators up without a time limit; otherwise the deadline
// decides.
bool ScrollView::IndicatorsShown() const {
  return indicator_hover_axis_ >= 0 || indicator_drag_axis_ >= 0 ||
         dispatch::MainLoop::Main().Now() < indicators_until_;
}

std::optional<ScrollView::Indicator> ScrollView::IndicatorOn(int axis) const {
  if (!(axis == 0 ? shows_horizontal_scroll_indicator : shows_vertical_scroll_indicator) || !IndicatorScrolls(axis))
    return std::nullopt;
  const bool wide = indicator_hover_axis_ == axis || indicator_drag_axis_ == axis;
  const double thickness = wide ? kIndicatorHoveredThickness : kIndicatorThickness;
  const double w = bounds().width(), h = bounds().height();
  const double track = IndicatorTrack(axis);
  // Too short for the smallest knob. Past this test the clamp of the length below has ordered
  // limits.
  if (track <= kIndicatorMinimumLength) return std::nullopt;
  const Point min = MinimumOffset(), max = MaximumOffset();
  const double visible = axis == 0 ? w : h;
  const double content = visible + (axis == 0 ? max.x - min.x : max.y - min.y);
  // The knob takes the share of the track that the view takes of the content, insets included. A
  // track of 380 with 400 of 1600 visible gives 95, unless the minimum length is larger.
  const double length = std::clamp(track * visible / content, kIndicatorMinimumLength, track);
  const double offset = axis == 0 ? content_offset().x - min.x : content_offset().y - min.y;
  const double range = axis == 0 ? max.x - min.x : max.y - min.y;
  // The clamp holds the knob on its track while a drag stretches the content past an edge.
  const double start = kIndicatorInset + (track - length) * std::clamp(offset / range, 0.0, 1.0);
  Indicator indicator;
  indicator.wide = wide;
  // Placed from the visible corner without the content offset, as are the points given to the
  // pointer and drag methods.
  indicator.knob = axis == 0 ? Rect(start, h - kIndicatorInset - thickness, length, thickness)
                             : Rect(w - kIndicatorInset - thickness, start, thickness, length);
  return indicator;
}

std::optional<ScrollView::Indicator> ScrollView::VerticalIndicator() const {
  return IndicatorsShown() ? IndicatorOn(1) : std::nullopt;
}

std::optional<ScrollView::Indicator> ScrollView::HorizontalIndicator() const {
  return IndicatorsShown() ? IndicatorOn(0) : std::nullopt;
}

void ScrollView::FlashScrollIndicators() {
  if (!IndicatorScrolls(0) && !IndicatorScrolls(1)) return;
  // Tests the deadline alone, not IndicatorsShown: indicators held up by a hover may have no timer
  // running, and one must then be started.
  const bool was_shown = dispatch::MainLoop::Main().Now() < indicators_until_;
  indicators_until_ = dispatch::MainLoop::Main().Now() + kIndicatorLinger;
  SetNeedsDisplay();
  // One timer is enough: a flash while it runs just moves the deadline, and the timer waits again
  // when it finds that.
  if (!was_shown) HideIndicatorsLater();
}

void ScrollView::HideIndicatorsLater() {
  // Checked when the linger would be over; a later flash moved it on.
  const double wait = std::max(indicators_until_ - dispatch::MainLoop::Main().Now(), kFrameInterval);
  // A view that no shared_ptr owns gives null here, where shared_from_this would throw; it gets no
  // timer.
  const std::shared_ptr<View> self = weak_from_this().lock();
  if (!self) return;
  dispatch::MainLoop::Main().PostAfterFor(
      wait, std::static_pointer_cast<ScrollView>(self),
      [](ScrollView& s) {
        if (dispatch::MainLoop::Main().Now() < s.indicators_until_) {
          s.HideIndicatorsLater();
          return;
        }
        s.SetNeedsDisplay();
      },
      "scroll indicators");
}

bool ScrollView::InIndicatorBand(int axis, Point visible) const {
  if (!(axis == 0 ? shows_horizontal_scroll_indicator : shows_vertical_scroll_indicator) || !IndicatorScrolls(axis))
    return false;
  const double w = bounds().width(), h = bounds().height();
  if (visible.x < 0 || visible.y < 0 || visible.x > w || visible.y > h) return false;
  // The strip counts along its whole length, not just over the knob, and also while the indicators
  // are hidden, so moving the pointer there brings them up.
  return axis == 0 ? visible.y >= h - kIndicatorBand : visible.x >= w - kIndicatorBand;
}

void ScrollView::PointerMoved(std::optional<Point> visible) {
  int axis = -1;
  // The vertical indicator is tested first, so it wins in the corner where both bands meet. No
  // point, or one outside both bands, gives -1.
  if (visible) axis = InIndicatorBand(1, *visible) ? 1 : InIndicatorBand(0, *visible) ? 0 : -1;
  if (axis == indicator_hover_axis_) return;
  indicator_hover_axis_ = axis;
  // Leaving it, the indicators linger as after a scroll.
  if (axis < 0) FlashScrollIndicators();
  SetNeedsDisplay();
}

bool ScrollView::IndicatorDragBegan(Point visible) {
  const int axis = InIndicatorBand(1, visible) ? 1 : InIndicatorBand(0, visible) ? 0 : -1;
  if (axis < 0) return false;
  StopMotion();
  // Set before IndicatorDragMoved runs below, which does nothing without an axis.
  indicator_drag_axis_ = axis;
  const std::optional<Indicator> indicator = IndicatorOn(axis);
  const double at = axis == 0 ? visible.x : visible.y;
  const double start = indicator ? (axis == 0 ? indicator->knob.x() : indicator->knob.y()) : 0;
  const double length = indicator ? (axis == 0 ? indicator->knob.width() : indicator->knob.height()) : 0;
  // On the knob it is held where it was taken; on the track the knob's
  // middle comes to the point.
  indicator_grip_ = at >= start && at <= start + length ? at - start : length / 2;
  // Run at once so that a press on the track moves the content without waiting for a drag. With a
  // knob from 100 to 160, a press at 300 has a grip of 30 and the knob moves to 270, if the track
  // reaches that far; a press at 120 has a grip of 20 and the knob stays.
  IndicatorDragMoved(visible);
  return true;
}

void ScrollView::IndicatorDragMoved(Point visible) {
  const int axis = indicator_drag_axis_;
  const std::optional<Indicator> indicator = axis >= 0 ? IndicatorOn(axis) : std::nullopt;
  // The content may stop being scrollable during the drag; there is then no knob to follow.
  if (!indicator) return;
  const double track = IndicatorTrack(axis);
  const double length = axis == 0 ? indicator->knob.width() : indicator->knob.height();
  const double at = (axis == 0 ? visible.x : visible.y) - indicator_grip_ - kIndicatorInset;
  // The reverse of the knob placement in IndicatorOn: with a track of 380 and a knob of 95, a
  // start at 142.5 is 142.5 / 285 = 0.5, the middle of the scroll range. A knob as long as its
  // track would divide by zero, so it gives 0.
  const double fraction = track > length ? std::clamp(at / (track - length), 0.0, 1.0) : 0;
  const Point min = MinimumOffset(), max = MaximumOffset();
  Point offset = content_offset();
  if (axis == 0)
    offset.x = min.x + fraction * (max.x - min.x);
  else
    offset.y = min.y + fraction * (max.y - min.y);
  if (offset != content_offset()) {
    set_bounds(Rect(offset, bounds().size));
    DidScrollInternally();
  }
  SetNeedsDisplay();
}

void ScrollView::IndicatorDragEnded() {
  if (indicator_drag_axis_ < 0) return;
  indicator_drag_axis_ = -1;
  // With the drag over, nothing may be holding the indicators up, so the usual linger starts from
  // here.
  FlashScrollIndicators();
  SetNeedsDisplay();
}

void ScrollView::OnPinch(PinchGestureRecognizer& pinch) {
  View* z = ZoomingView();
  if (!z || maximum_zoom_scale <= minimum_zoom_scale) return;
  Delegate* d = delegate();
  const Point in_bounds = pinch.LocationIn(this);
  // Measured from the view's corner and read afresh on each event, so fingers that move while
  // pinching carry the content along with them.
  const Point visible = in_bounds - content_offset();
  switch (pinch.state()) {
    case GestureState::kBegan:
      StopMotion();
      zooming_ = true;
      pinch_start_scale_ = zoom_scale_;
      // The content point under the fingers as they came down.
      pinch_content_point_ = in_bounds * (1 / zoom_scale_);
      if (d) dispatch::RunReportingErrors("scroll view delegate", [&] { d->WillBeginZooming(*this, z); });
      [[fallthrough]];
    case GestureState::kChanged: {
      // The pinch's scale counts from its start, so it multiplies the zoom held then, not the
      // current one. From 2, a pinch of 1.5 gives 3 however many changes came between, as long as
      // the limits allow it.
      const double scale = std::clamp(pinch_start_scale_ * pinch.scale(), minimum_zoom_scale, maximum_zoom_scale);
      ApplyZoom(scale, pinch_content_point_, visible);
      break;
    }
    case GestureState::kEnded:
    case GestureState::kCancelled:
      // The zoom was clamped on each change, so there is nothing to settle: the end just clears
      // the flag and tells the delegate.
      zooming_ = false;
      if (d) dispatch::RunReportingErrors("scroll view delegate", [&] { d->DidEndZooming(*this, z, zoom_scale_); });
      break;
    default: break;
  }
}

}  // namespace platform::ui
