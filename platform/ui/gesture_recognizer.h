// Gesture recognisers: each watches the touches of its view (and of the
// views inside it) and moves through states; its targets hear every state
// it moves to after Possible. The window arbitrates: a recogniser that
// recognises cancels the others watching the same touches unless either's
// delegate lets the two recognise together; a recogniser that must wait
// for another to fail holds its recognition until that one fails, and
// fails when that one recognises (a double tap beats a single tap).
//
// Timers (the long press's 0.5 s, the gap between taps) run on the main
// loop and hold the recogniser weakly.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/dispatch/main_loop.h"
#include "platform/ui/geometry.h"
#include "platform/ui/touch.h"

namespace platform::ui {

class View;
class Window;

enum class GestureState { kPossible, kBegan, kChanged, kEnded, kCancelled, kFailed };
const char* GestureStateName(GestureState state);

class GestureRecognizer : public std::enable_shared_from_this<GestureRecognizer> {
 public:
  class Delegate {
   public:
    virtual ~Delegate() = default;
    virtual bool ShouldBegin(GestureRecognizer& recognizer) { return true; }
    virtual bool ShouldReceiveTouch(GestureRecognizer& recognizer, const Touch& touch) { return true; }
    virtual bool ShouldRecognizeSimultaneously(GestureRecognizer& recognizer, GestureRecognizer& other) {
      return false;
    }
  };
  using Action = std::function<void(GestureRecognizer&)>;

  GestureRecognizer() = default;
  virtual ~GestureRecognizer() = default;
  GestureRecognizer(const GestureRecognizer&) = delete;
  GestureRecognizer& operator=(const GestureRecognizer&) = delete;

  void AddTarget(Action action) { actions_.push_back(std::move(action)); }
  // The target is held weakly: nothing once it is gone.
  template <class T>
  void AddTarget(const std::shared_ptr<T>& target, std::function<void(T&, GestureRecognizer&)> action) {
    actions_.push_back([weak = std::weak_ptr<T>(target), action = std::move(action)](GestureRecognizer& r) {
      if (auto strong = weak.lock()) action(*strong, r);
    });
  }

  GestureState state() const { return state_; }
  bool enabled() const { return enabled_; }
  // Disabling cancels a gesture in progress.
  void set_enabled(bool enabled);
  View* view() const { return view_; }
  void set_delegate(std::shared_ptr<Delegate> delegate) { delegate_ = delegate; }
  // Held weakly.
  void RequireToFail(const std::shared_ptr<GestureRecognizer>& other) { failure_requirements_.push_back(other); }
  // Whether the view stops hearing its touches once this recognises.
  bool cancels_touches_in_view = true;

  // The centroid of the touches (the last ones when all are up).
  Point LocationIn(const View* view) const;
  Point LocationOfTouch(int index, const View* view) const;
  int NumberOfTouches() const { return static_cast<int>(touches_.size()); }
  virtual std::string Name() const { return "gesture"; }

 protected:
  virtual void TouchesBegan(const TouchEvent& event) {}
  virtual void TouchesMoved(const TouchEvent& event) {}
  virtual void TouchesEnded(const TouchEvent& event) {}
  virtual void TouchesCancelled(const TouchEvent& event) { SetState(IsActive() ? GestureState::kCancelled : GestureState::kFailed); }
  // Back to Possible: a subclass clears its own tracking.
  virtual void Reset() {}
  // The transitions; the arbitration happens here.
  void SetState(GestureState state);
  bool IsActive() const { return state_ == GestureState::kBegan || state_ == GestureState::kChanged; }
  bool IsWaiting() const { return pending_ != GestureState::kPossible; }
  // Runs fn on this recogniser after delay seconds unless it is gone or
  // reset meanwhile.
  void After(double delay, std::function<void(GestureRecognizer&)> fn);
  double Now() const { return dispatch::MainLoop::Main().Now(); }

  // The touches this recogniser follows, as of the last event.
  std::vector<Touch> touches_;
  Point last_location_;

 private:
  friend class View;
  friend class Window;
  void Deliver(const TouchEvent& event, const std::vector<int>& mine);
  void DoReset();
  void RunActions();
  bool CanPreventOrBePrevented(GestureRecognizer& other);
  void RequirementChanged(GestureRecognizer& changed);

  View* view_ = nullptr;
  Window* window_ = nullptr;  // while it takes part in a touch sequence
  GestureState state_ = GestureState::kPossible;
  GestureState pending_ = GestureState::kPossible;
  bool enabled_ = true;
  unsigned generation_ = 0;  // counts resets; timers of an older one do nothing
  std::vector<Action> actions_;
  std::weak_ptr<Delegate> delegate_;
  std::vector<std::weak_ptr<GestureRecognizer>> failure_requirements_;
  // The delegate agreed to the begin that waits on another's failure: it
  // is not asked again when the wait ends.
  bool begin_agreed_ = false;
};

// Taps: recognised when the last of number_of_taps_required taps ends,
// each within kTapGap of the one before and none moving more than
// kAllowableMovement.
class TapGestureRecognizer : public GestureRecognizer {
 public:
  static constexpr double kTapGap = 0.35;
  static constexpr double kAllowableMovement = 10;
  int number_of_taps_required = 1;
  int number_of_touches_required = 1;
  std::string Name() const override { return "tap"; }

 protected:
  void TouchesBegan(const TouchEvent& event) override;
  void TouchesMoved(const TouchEvent& event) override;
  void TouchesEnded(const TouchEvent& event) override;
  void Reset() override;

 private:
  int taps_ = 0;
  int max_touches_ = 0;
  Point start_;
};

// A press held minimum_press_duration without moving more than
// allowable_movement begins; moves change it; the lift ends it.
class LongPressGestureRecognizer : public GestureRecognizer {
 public:
  double minimum_press_duration = 0.5;
  double allowable_movement = 10;
  int number_of_touches_required = 1;
  std::string Name() const override { return "long press"; }

 protected:
  void TouchesBegan(const TouchEvent& event) override;
  void TouchesMoved(const TouchEvent& event) override;
  void TouchesEnded(const TouchEvent& event) override;

 private:
  Point start_;
};

// A drag: begins once the touches moved kHysteresis points; translation is
// measured from where they came down, velocity in points a second over the
// last kVelocityWindow seconds.
class PanGestureRecognizer : public GestureRecognizer {
 public:
  static constexpr double kHysteresis = 10;
  static constexpr double kVelocityWindow = 0.1;
  int minimum_number_of_touches = 1;
  int maximum_number_of_touches = 1 << 30;
  std::string Name() const override { return "pan"; }
  Point TranslationIn(const View* view) const;
  // Moves the origin the translation is measured from.
  void SetTranslation(Point translation, const View* view);
  Point VelocityIn(const View* view) const;

 protected:
  void TouchesBegan(const TouchEvent& event) override;
  void TouchesMoved(const TouchEvent& event) override;
  void TouchesEnded(const TouchEvent& event) override;
  void Reset() override;

 private:
  Point Centroid() const;
  Point start_;  // window points
  std::vector<std::pair<double, Point>> samples_;
  Point velocity_;  // window points a second
};

// Two fingers: scale is their distance over the distance when the second
// came down; begins once it changed by kHysteresis points. The location is
// their midpoint (the focal point).
class PinchGestureRecognizer : public GestureRecognizer {
 public:
  static constexpr double kHysteresis = 8;
  double scale() const { return scale_; }
  void set_scale(double scale);
  double velocity() const { return velocity_; }
  std::string Name() const override { return "pinch"; }

 protected:
  void TouchesBegan(const TouchEvent& event) override;
  void TouchesMoved(const TouchEvent& event) override;
  void TouchesEnded(const TouchEvent& event) override;
  void Reset() override;

 private:
  double Spread() const;
  double initial_ = 0;
  double scale_ = 1;
  double velocity_ = 0;
  double last_time_ = 0;
};

// Two fingers turning: rotation in radians (clockwise positive, y down)
// since the second came down; begins past kThreshold.
class RotationGestureRecognizer : public GestureRecognizer {
 public:
  static constexpr double kThreshold = 0.09;
  double rotation() const { return rotation_; }
  std::string Name() const override { return "rotation"; }

 protected:
  void TouchesBegan(const TouchEvent& event) override;
  void TouchesMoved(const TouchEvent& event) override;
  void TouchesEnded(const TouchEvent& event) override;
  void Reset() override;

 private:
  double Angle() const;
  double initial_ = 0;
  double rotation_ = 0;
};

// A quick stroke in one of the allowed directions: kMinimumDistance points
// within kMaximumDuration seconds, straying at most half that across.
class SwipeGestureRecognizer : public GestureRecognizer {
 public:
  enum Direction { kRight = 1, kLeft = 2, kUp = 4, kDown = 8 };
  static constexpr double kMinimumDistance = 50;
  static constexpr double kMaximumDuration = 0.5;
  int direction = kRight;
  std::string Name() const override { return "swipe"; }

 protected:
  void TouchesBegan(const TouchEvent& event) override;
  void TouchesMoved(const TouchEvent& event) override;
  void TouchesEnded(const TouchEvent& event) override;

 private:
  Point start_;
  double start_time_ = 0;
};

}  // namespace platform::ui
