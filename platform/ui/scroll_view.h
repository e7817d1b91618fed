// ScrollView: a view whose bounds origin (the content offset) moves over
// content larger than itself, by dragging, wheel turns or code; it zooms a
// view of its content by pinching (the content under the fingers stays
// under them), pages when asked, and after a fling decelerates to rest
// where its delegate was told it would (the delegate may move that point:
// the scroll view then rests exactly there).
//
// The delegate hears, in order: WillBeginDragging, DidScroll for each
// move, WillEndDragging (velocity, target), DidEndDragging (whether it
// will decelerate), then WillBeginDecelerating, DidScroll, ...,
// DidEndDecelerating. Zooming: WillBeginZooming, DidZoom ..., DidEndZooming.
// Animated offset changes end with DidEndScrollingAnimation.
//
// Deceleration and animations step on the main loop's clock, kFrameInterval
// apart; the steps hold the scroll view weakly.
//
// Indicators (as a desktop's overlay scroll bars): along the right and the
// bottom edge, a knob whose length and place are the visible part's of the
// content, shown while the user moves the content (drag, fling, wheel, page
// keys, animated scrolls) and for kIndicatorLinger seconds after, and while
// the pointer is over the edge, widened then; a drag of the knob (or from a
// point of its track) scrolls. Back ends draw them and pass the pointer on.
#pragma once

#include <memory>
#include <optional>

#include "platform/ui/gesture_recognizer.h"
#include "platform/ui/view.h"

namespace platform::ui {

class ScrollView : public View {
 public:
  class Delegate {
   public:
    virtual ~Delegate() = default;
    virtual void DidScroll(ScrollView&) {}
    virtual void WillBeginDragging(ScrollView&) {}
    // velocity in points a second of the content offset; target may be
    // changed.
    virtual void WillEndDragging(ScrollView&, Point velocity, Point* target) {}
    virtual void DidEndDragging(ScrollView&, bool will_decelerate) {}
    virtual void WillBeginDecelerating(ScrollView&) {}
    virtual void DidEndDecelerating(ScrollView&) {}
    virtual void DidEndScrollingAnimation(ScrollView&) {}
    virtual View* ViewForZooming(ScrollView&) { return nullptr; }
    virtual void WillBeginZooming(ScrollView&, View* view) {}
    virtual void DidZoom(ScrollView&) {}
    virtual void DidEndZooming(ScrollView&, View* view, double scale) {}
    virtual bool ShouldScrollToTop(ScrollView&) { return true; }
    virtual void DidScrollToTop(ScrollView&) {}
  };

  // Velocity kept a millisecond: normal and fast deceleration.
  static constexpr double kDecelerationNormal = 0.998;
  static constexpr double kDecelerationFast = 0.99;
  static constexpr double kFrameInterval = 1.0 / 60;
  static constexpr double kAnimationDuration = 0.3;
  // A fling slower than this (points a second) does not decelerate.
  static constexpr double kMinimumFlingVelocity = 50;

  explicit ScrollView(const Rect& frame = {});
  std::string DebugName() const override { return "ScrollView"; }
  void DidMoveToWindow() override;

  void set_delegate(std::shared_ptr<Delegate> delegate) { delegate_ = delegate; }
  Delegate* delegate() const { return delegate_.lock().get(); }

  Size content_size() const { return content_size_; }
  void set_content_size(Size size);
  const EdgeInsets& content_inset() const { return content_inset_; }
  void set_content_inset(const EdgeInsets& inset);
  Point content_offset() const { return bounds().origin; }
  // Stops deceleration and animations; DidScroll when it moved.
  void SetContentOffset(Point offset, bool animated = false);
  // The offsets the content may rest at.
  Point MinimumOffset() const;
  Point MaximumOffset() const;
  Point ClampOffset(Point offset) const;
  // Scrolls the least that brings the rectangle (content points) into view.
  void ScrollRectToVisible(const Rect& rect, bool animated);
  // The status-bar tap: to the top when the delegate agrees.
  void ScrollToTop();

  bool scroll_enabled = true;
  bool paging_enabled = false;
  bool bounces = true;
  double deceleration_rate = kDecelerationNormal;

  // ---- Zoom
  double minimum_zoom_scale = 1;
  double maximum_zoom_scale = 1;
  double zoom_scale() const { return zoom_scale_; }
  // Zooms the delegate's view about the middle of what is visible.
  void SetZoomScale(double scale, bool animated = false);
  // Zooms so that the rectangle (in the zooming view's space) fills the
  // view, as far as the limits allow, and centres it.
  void ZoomToRect(const Rect& rect, bool animated);
  // Zooms by factor (within the limits) about location, in the bounds'
  // space, as a pinch there would: the content under it stays under it. The
  // delegate hears WillBeginZooming, DidZoom and DidEndZooming. False
  // without a view to zoom. (Ctrl and the wheel, a touchpad's pinch.)
  bool ZoomAbout(Point location, double factor);
  // Takes scale as the zoom in force without zooming anything: for a
  // delegate that has reset the zooming view's transform and size itself
  // (the next zoom is relative to what the view then shows).
  void ResetZoomScale(double scale) { zoom_scale_ = scale > 0 ? scale : 1; }

  bool is_dragging() const { return dragging_; }
  bool is_decelerating() const { return decelerating_; }
  // A fling's deceleration or an animated scroll or zoom still running.
  bool is_moving() const { return motion_ != Motion::kNone; }
  bool is_zooming() const { return zooming_; }
  PanGestureRecognizer& pan_gesture_recognizer() { return *pan_; }
  PinchGestureRecognizer& pinch_gesture_recognizer() { return *pinch_; }

  // Where a fling at velocity (content offset points a second) from offset
  // comes to rest, unclamped.
  Point PredictedRestOffset(Point offset, Point velocity) const;

  bool ScrollWheel(double dx, double dy) override;
  // "Page_Up" and "Page_Down" scroll by the height less a line, "Home" and
  // "End" to the top and the bottom, animated (the delegate hears
  // DidEndScrollingAnimation); pressed while such a scroll runs, from its
  // target. Other keys go on.
  bool KeyPressed(const std::string& key) override;
  // What a page key keeps of the last page in view.
  static constexpr double kPageOverlap = 40;

  // ---- Indicators
  static constexpr double kIndicatorLinger = 1.0;
  static constexpr double kIndicatorThickness = 4;
  static constexpr double kIndicatorHoveredThickness = 8;
  // Its gap to the edge, and the band along the edge the pointer hovers.
  static constexpr double kIndicatorInset = 2;
  static constexpr double kIndicatorBand = 14;
  static constexpr double kIndicatorMinimumLength = 24;
  bool shows_vertical_scroll_indicator = true;
  bool shows_horizontal_scroll_indicator = true;
  struct Indicator {
    Rect knob;  // in the visible area: (0, 0) its top-left
    bool wide = false;
  };
  // The indicators showing now: the vertical one, the horizontal one.
  std::optional<Indicator> VerticalIndicator() const;
  std::optional<Indicator> HorizontalIndicator() const;
  // Shows them for a while, as a scroll does.
  void FlashScrollIndicators();
  // The pointer over the visible area (its point there), or gone.
  void PointerMoved(std::optional<Point> visible);
  // Whether the visible point is on an indicator's band (along an edge
  // the content scrolls along).
  bool OnIndicatorBand(Point visible) const { return InIndicatorBand(1, visible) || InIndicatorBand(0, visible); }
  // A press at the visible point: true when it is on an indicator's band,
  // which then follows IndicatorDragMoved until IndicatorDragEnded.
  bool IndicatorDragBegan(Point visible);
  void IndicatorDragMoved(Point visible);
  void IndicatorDragEnded();
  bool is_dragging_indicator() const { return indicator_drag_axis_ >= 0; }

 protected:
  void DidScrollInternally();

 private:
  void OnPan(PanGestureRecognizer& pan);
  void OnPinch(PinchGestureRecognizer& pinch);
  void ApplyZoom(double scale, Point content_point, Point visible_point);
  View* ZoomingView();
  // Decelerates (or animates) from the present offset to target.
  void StartDeceleration(Point velocity, Point target);
  void StartAnimation(Point target, double zoom_target, bool scrolling_animation);
  void Step(unsigned generation);
  void StopMotion();
  // Along axis 0 (x) or 1 (y): whether the content scrolls, the track
  // and the knob in the visible area.
  bool IndicatorScrolls(int axis) const;
  double IndicatorTrack(int axis) const;
  bool IndicatorsShown() const;
  std::optional<Indicator> IndicatorOn(int axis) const;
  bool InIndicatorBand(int axis, Point visible) const;
  void HideIndicatorsLater();

  std::weak_ptr<Delegate> delegate_;
  Size content_size_;
  EdgeInsets content_inset_;
  double zoom_scale_ = 1;
  bool dragging_ = false;
  bool decelerating_ = false;
  bool zooming_ = false;
  std::shared_ptr<PanGestureRecognizer> pan_;
  std::shared_ptr<PinchGestureRecognizer> pinch_;
  // Lets the pan and the pinch recognise together (held here: recognisers
  // keep their delegates weakly).
  std::shared_ptr<GestureRecognizer::Delegate> together_;
  Point drag_start_offset_;
  // The zoom: the content point under the fingers when the pinch began.
  double pinch_start_scale_ = 1;
  Point pinch_content_point_;
  // Motion in progress.
  enum class Motion { kNone, kDecelerating, kAnimating };
  Motion motion_ = Motion::kNone;
  unsigned motion_generation_ = 0;
  double motion_start_time_ = 0;
  Point motion_start_offset_;
  Point motion_velocity_;  // deceleration: initial velocity reaching the target
  Point motion_target_;
  double motion_start_zoom_ = 1;
  double motion_target_zoom_ = 1;
  bool scrolling_animation_ = false;
  // Indicators: shown until then (the main loop's clock), the axis the
  // pointer hovers and the one dragged (-1: none), the drag's grip on the
  // knob (its distance from the knob's start).
  double indicators_until_ = -1;
  int indicator_hover_axis_ = -1;
  int indicator_drag_axis_ = -1;
  double indicator_grip_ = 0;
};

}  // namespace platform::ui
