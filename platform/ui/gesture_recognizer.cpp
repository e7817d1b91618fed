/*
 * Turns touch events into gesture states and runs the targets' actions as those states change.
 * Deliver merges an event into the followed touches and calls the subclass handler for its phase;
 * the handler measures the touches and asks SetState for a transition. SetState consults the
 * delegate and the failure requirements, and either holds the recognition in pending_ until
 * RequirementChanged settles it, or commits it, telling the window and running the actions. A
 * recogniser that has ended, failed or been cancelled stays so until DoReset, which also makes its
 * outstanding timers void. Tracking is done in window points and converted to a view's when a
 * caller asks.
 */
#include "platform/ui/gesture_recognizer.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "platform/dispatch/executor.h"
#include "platform/ui/view.h"
#include "platform/ui/window.h"

namespace platform::ui {

const char* GestureStateName(GestureState state) {
  switch (state) {
    case GestureState::kPossible: return "possible";
    case GestureState::kBegan: return "began";
    case GestureState::kChanged: return "changed";
    case GestureState::kEnded: return "ended";
    case GestureState::kCancelled: return "cancelled";
    case GestureState::kFailed: return "failed";
  }
  return "?";
}

// A gesture in progress is cancelled, which its actions hear; one still undecided fails silently.
// Enabling again does not revive it: the state stays until DoReset.
void GestureRecognizer::set_enabled(bool enabled) {
  enabled_ = enabled;
  if (!enabled) {
    if (IsActive()) SetState(GestureState::kCancelled);
    else if (state_ == GestureState::kPossible) SetState(GestureState::kFailed);
  }
}

Point GestureRecognizer::LocationIn(const View* view) const {
  // With no touches left, the centroid that Deliver saved before dropping them answers. During an
  // ended handler the lifted touches are still in touches_ and count towards the mean.
  Point p = last_location_;
  if (!touches_.empty()) {
    p = {};
    for (const Touch& t : touches_) p = p + t.location;
    p = p * (1.0 / touches_.size());
  }
  return view ? view->ConvertPointFrom(p, nullptr) : p;
}

Point GestureRecognizer::LocationOfTouch(int index, const View* view) const {
  // An index out of range gets the centroid, so a caller may ask for a touch that has just gone.
  if (index < 0 || index >= NumberOfTouches()) return LocationIn(view);
  return touches_[index].LocationIn(view);
}

// The recogniser must be owned by a shared_ptr: otherwise weak_from_this is empty and fn does not
// run. DoReset raises generation_, so a timer set during an earlier sequence finds a different
// number and cannot act on the present one.
void GestureRecognizer::After(double delay, std::function<void(GestureRecognizer&)> fn) {
  const unsigned generation = generation_;
  dispatch::MainLoop::Main().PostAfter(
      delay,
      [weak = weak_from_this(), generation, fn = std::move(fn)] {
        auto self = weak.lock();
        if (self && self->generation_ == generation) fn(*self);
      },
      Name() + " timer");
}

void GestureRecognizer::RunActions() {
  // Runs over a copy, since an action may add a target and so reallocate actions_; the added one
  // is first heard at the next run. The actions are wrapped one by one, so one that throws does
  // not stop those after it.
  for (const Action& action : std::vector<Action>(actions_))
    dispatch::RunReportingErrors(Name() + " action", [&] { action(*this); });
}

// True when the two exclude each other, which is so without delegates. Consent from either
// delegate is enough, and each is given its own recogniser as the first argument.
bool GestureRecognizer::CanPreventOrBePrevented(GestureRecognizer& other) {
  auto mine = delegate_.lock();
  auto theirs = other.delegate_.lock();
  const bool together = (mine && mine->ShouldRecognizeSimultaneously(*this, other)) ||
                        (theirs && theirs->ShouldRecognizeSimultaneously(other, *this));
  return !together;
}

// Leaving Possible for Began or Ended is a recognition and must pass the delegate and the failure
// requirements. Other moves are committed directly. Asking for the present state again does
// nothing, except for Changed, which has to be heard for each further move.
void GestureRecognizer::SetState(GestureState state) {
  if (state == state_ && state != GestureState::kChanged) return;
  const bool recognising = state_ == GestureState::kPossible &&
                           (state == GestureState::kBegan || state == GestureState::kEnded);
  if (recognising) {
    if (!enabled_) return;
    auto delegate = delegate_.lock();
    // The exchange uses up an earlier consent. On the first try the flag is false and the delegate
    // is asked; if a requirement then holds the recognition, the flag is set below, and the retry
    // from RequirementChanged skips the question.
    if (!std::exchange(begin_agreed_, false) && delegate && !delegate->ShouldBegin(*this)) {
      SetState(GestureState::kFailed);
      return;
    }
    for (const auto& weak : failure_requirements_) {
      auto other = weak.lock();
      // A requirement that no longer exists cannot hold anything up.
      if (!other) continue;
      if (other->state_ == GestureState::kPossible) {
        pending_ = state;  // wait for the other to fail
        begin_agreed_ = true;
        return;
      }
      // The other one has recognised or was cancelled, so it did not fail, and this one has lost.
      if (other->state_ != GestureState::kFailed) {
        pending_ = GestureState::kPossible;
        SetState(GestureState::kFailed);
        return;
      }
    }
    pending_ = GestureState::kPossible;
    state_ = state;
    // The order counts: state_ is already new when the window hears of the recognition, and the
    // window hears before the actions run, so it can deal with the competing recognisers first.
    // window_ is tested again afterwards because the actions have run in between.
    if (window_) window_->GestureRecognized(*this);
    RunActions();
    if (window_) window_->GestureStateChanged(*this);
    return;
  }
  // A cancel asked for from Possible is dropped here, which is why TouchesCancelled and
  // set_enabled ask for Failed when the gesture is not active.
  if (state_ == GestureState::kPossible && state != GestureState::kFailed) return;  // nothing else starts from here
  if (state_ == GestureState::kEnded || state_ == GestureState::kFailed || state_ == GestureState::kCancelled)
    return;  // done until reset
  // Read before state_ changes, as IsActive looks at it. It lets the actions hear the closing
  // Ended or Cancelled, while a failure from Possible runs none.
  const bool was_active = IsActive();
  state_ = state;
  pending_ = GestureState::kPossible;
  if (was_active) RunActions();
  if (window_) window_->GestureStateChanged(*this);
}

// Settles a held recognition once a requirement has decided. A single tap holding Ended in
// pending_ gets it when the double tap fails, and fails when the double tap ends. Without a held
// recognition there is nothing to settle.
void GestureRecognizer::RequirementChanged(GestureRecognizer& changed) {
  if (pending_ == GestureState::kPossible || state_ != GestureState::kPossible) return;
  for (const auto& weak : failure_requirements_) {
    if (weak.lock().get() != &changed) continue;
    if (changed.state_ == GestureState::kFailed) {
      SetState(pending_);  // checks the other requirements again
    } else if (changed.state_ != GestureState::kPossible) {
      pending_ = GestureState::kPossible;
      SetState(GestureState::kFailed);
    }
    return;
  }
}

// mine lists the ids of the touches this recogniser follows; other changed touches are ignored.
// Each changed id of mine must have its touch in the event, since the result of Find is
// dereferenced.
void GestureRecognizer::Deliver(const TouchEvent& event, const std::vector<int>& mine) {
  // Follow the touches: add those that began, update the others.
  for (int id : event.changed) {
    if (std::find(mine.begin(), mine.end(), id) == mine.end()) continue;
    const Touch* t = event.Find(id);
    // A known touch is replaced where it stands. This keeps the order of touches_, which the pinch
    // and the rotation read as first and second finger.
    auto it = std::find_if(touches_.begin(), touches_.end(), [&](const Touch& x) { return x.id == id; });
    if (it == touches_.end()) touches_.push_back(*t);
    else *it = *t;
  }
  // The handlers get an event cut down to the followed touches, so their counts leave out fingers
  // that belong to others.
  TouchEvent own;
  own.timestamp = event.timestamp;
  own.touches = touches_;
  for (int id : event.changed)
    if (std::find(mine.begin(), mine.end(), id) != mine.end()) own.changed.push_back(id);
  if (own.changed.empty()) return;
  // The first changed touch decides the handler for the whole event, so the changed touches are
  // expected to share a phase.
  const TouchPhase phase = own.Find(own.changed.front())->phase;
  // A finished recogniser still tracks its touches, but its handlers are no longer called.
  const bool done = state_ == GestureState::kEnded || state_ == GestureState::kFailed ||
                    state_ == GestureState::kCancelled;
  if (!done) {
    dispatch::RunReportingErrors(Name() + " touches", [&] {
      switch (phase) {
        case TouchPhase::kBegan: TouchesBegan(own); break;
        case TouchPhase::kMoved:
        case TouchPhase::kStationary: TouchesMoved(own); break;
        case TouchPhase::kEnded: TouchesEnded(own); break;
        case TouchPhase::kCancelled: TouchesCancelled(own); break;
      }
    });
  }
  // Touches that ended leave.
  if (!touches_.empty()) last_location_ = LocationIn(nullptr);
  // Dropped after the handler has run, so the handler still sees the lifted fingers: at the end of
  // a one-finger tap NumberOfTouches() is 1, not 0.
  touches_.erase(std::remove_if(touches_.begin(), touches_.end(),
                                [](const Touch& t) {
                                  return t.phase == TouchPhase::kEnded || t.phase == TouchPhase::kCancelled;
                                }),
                 touches_.end());
}

// Writes the state directly, because SetState refuses to leave a finished state and would notify
// the window. last_location_ is kept, so LocationIn still has an answer.
void GestureRecognizer::DoReset() {
  ++generation_;
  state_ = GestureState::kPossible;
  pending_ = GestureState::kPossible;
  begin_agreed_ = false;
  touches_.clear();
  dispatch::RunReportingErrors(Name() + " reset", [&] { Reset(); });
}

// ---- Tap

void TapGestureRecognizer::TouchesBegan(const TouchEvent& event) {
  // This tap is complete but held for another to fail. Later touches, such as the second tap of a
  // double, must not spoil it.
  if (IsWaiting()) return;
  max_touches_ = std::max(max_touches_, NumberOfTouches());
  if (NumberOfTouches() > number_of_touches_required) {
    SetState(GestureState::kFailed);
    return;
  }
  // start_ is where the first finger of the first tap landed. Later taps may land up to 40 points
  // from it, four times the movement allowed to a finger.
  if (taps_ == 0 && NumberOfTouches() == 1) start_ = touches_.front().location;
  else if (taps_ > 0 && Distance(LocationIn(nullptr), start_) > kAllowableMovement * 4) SetState(GestureState::kFailed);
}

void TapGestureRecognizer::TouchesMoved(const TouchEvent& event) {
  if (IsWaiting()) return;
  for (const Touch& t : touches_) {
    // start_ is one finger's position and the others lie away from it, so movement is checked for
    // one-finger taps alone.
    if (Distance(t.location, start_) > kAllowableMovement && number_of_touches_required == 1) {
      SetState(GestureState::kFailed);
      return;
    }
  }
}

void TapGestureRecognizer::TouchesEnded(const TouchEvent& event) {
  if (IsWaiting() || event.ActiveCount() > 0) return;
  // Compares the most fingers seen down, not those present now: when two fingers lift one after
  // the other, just one is left in the last event, yet max_touches_ is 2.
  if (max_touches_ != number_of_touches_required) {
    SetState(GestureState::kFailed);
    return;
  }
  max_touches_ = 0;
  // With two taps required, the first makes taps_ 1 and goes on to start the gap timer; the second
  // makes it 2 and ends the gesture.
  if (++taps_ >= number_of_taps_required) {
    SetState(GestureState::kEnded);
    return;
  }
  // The next tap must come soon.
  const int taps = taps_;
  // The timer fails the gesture if nothing happened since. A further tap has changed taps_, and a
  // finger that is down makes the touch count non-zero; in both cases the sequence goes on.
  After(kTapGap, [taps](GestureRecognizer& r) {
    auto& tap = static_cast<TapGestureRecognizer&>(r);
    if (tap.taps_ == taps && tap.NumberOfTouches() == 0 && tap.state() == GestureState::kPossible)
      tap.SetState(GestureState::kFailed);
  });
}

void TapGestureRecognizer::Reset() {
  taps_ = 0;
  max_touches_ = 0;
}

// ---- Long press

void LongPressGestureRecognizer::TouchesBegan(const TouchEvent& event) {
  // One finger too many ends a press that has begun and fails one that has not.
  if (NumberOfTouches() > number_of_touches_required) {
    if (IsActive()) SetState(GestureState::kEnded);
    else SetState(GestureState::kFailed);
    return;
  }
  // With several fingers required, the clock starts when the last of them lands, and movement is
  // measured from their centroid then.
  if (NumberOfTouches() != number_of_touches_required) return;
  start_ = LocationIn(nullptr);
  After(minimum_press_duration, [](GestureRecognizer& r) {
    auto& press = static_cast<LongPressGestureRecognizer&>(r);
    // The press may have failed by moving, or have lost a finger, before the timer came due.
    if (press.state() == GestureState::kPossible &&
        press.NumberOfTouches() == press.number_of_touches_required)
      press.SetState(GestureState::kBegan);
  });
}

void LongPressGestureRecognizer::TouchesMoved(const TouchEvent& event) {
  // Once begun, the press may move any distance: allowable_movement applies just to the wait
  // before it.
  if (IsActive()) {
    SetState(GestureState::kChanged);
  } else if (state() == GestureState::kPossible && Distance(LocationIn(nullptr), start_) > allowable_movement) {
    SetState(GestureState::kFailed);
  }
}

void LongPressGestureRecognizer::TouchesEnded(const TouchEvent& event) {
  SetState(IsActive() ? GestureState::kEnded : GestureState::kFailed);
}

// ---- Pan

Point PanGestureRecognizer::Centroid() const { return LocationIn(nullptr); }

void PanGestureRecognizer::TouchesBegan(const TouchEvent& event) {
  if (NumberOfTouches() > maximum_number_of_touches) {
    if (state() == GestureState::kPossible) SetState(GestureState::kFailed);
    return;
  }
  // A finger added or lifted moves the centroid: the translation must not
  // jump, so the origin moves with it.
  const Point centroid = Centroid();
  if (samples_.empty()) {
    start_ = centroid;
  } else {
    // With start_ at x 100 and the centroid at 120, a second finger that moves the centroid to 170
    // moves start_ to 150, and the translation stays 20.
    start_ = start_ + (centroid - samples_.back().second);
  }
  samples_.push_back({event.timestamp, centroid});
}

void PanGestureRecognizer::TouchesMoved(const TouchEvent& event) {
  const Point p = Centroid();
  samples_.push_back({event.timestamp, p});
  // Velocity over the last window of samples.
  while (samples_.size() > 2 && samples_.front().first < event.timestamp - kVelocityWindow) samples_.erase(samples_.begin());
  // The oldest sample kept gives the velocity: 20 points away and 0.1 seconds ago is 200 points a
  // second. The trimming leaves at least two samples, so slow events still have something to
  // compare. Events with equal timestamps keep the previous velocity.
  const auto& first = samples_.front();
  const double dt = event.timestamp - first.first;
  if (dt > 0) velocity_ = (p - first.second) * (1 / dt);
  if (state() == GestureState::kPossible) {
    // start_ is not moved when the pan begins, so the first action already hears the distance
    // covered up to there.
    if (NumberOfTouches() >= minimum_number_of_touches && Distance(p, start_) > kHysteresis)
      SetState(GestureState::kBegan);
  } else if (IsActive()) {
    SetState(GestureState::kChanged);
  }
}

void PanGestureRecognizer::TouchesEnded(const TouchEvent& event) {
  // The test for more than 0 also keeps the division by count below valid when the minimum is set
  // to 0.
  if (event.ActiveCount() > 0 && event.ActiveCount() >= minimum_number_of_touches) {
    // The remaining fingers carry on from where the centroid now is.
    Point remaining{};
    int count = 0;
    for (const Touch& t : touches_)
      if (t.phase != TouchPhase::kEnded && t.phase != TouchPhase::kCancelled) remaining = remaining + t.location, ++count;
    remaining = remaining * (1.0 / count);
    // Centroid() still includes the lifted finger. With fingers at x 100 and 200, lifting the
    // second takes the centroid from 150 to 100, so start_ moves by -50 and the translation does
    // not jump.
    start_ = start_ + (remaining - Centroid());
    samples_.push_back({event.timestamp, remaining});
    return;
  }
  // A finger held still reports no moves: lifted after a pause, it flings
  // nothing.
  if (!samples_.empty() && event.timestamp - samples_.back().first > kVelocityWindow) velocity_ = {};
  // velocity_ is settled before this, because the actions that SetState runs may read it.
  SetState(IsActive() ? GestureState::kEnded : GestureState::kFailed);
}

// Emptying samples_ makes the next first finger set start_ afresh, and makes the translation zero
// until then.
void PanGestureRecognizer::Reset() {
  samples_.clear();
  velocity_ = {};
}

Point PanGestureRecognizer::TranslationIn(const View* view) const {
  const Point now = samples_.empty() ? start_ : samples_.back().second;
  if (!view) return now - start_;
  // Converts both points and subtracts afterwards, so the view's offset cancels out and its scale
  // or rotation stays in the result.
  return view->ConvertPointFrom(now, nullptr) - view->ConvertPointFrom(start_, nullptr);
}

// Picks the start_ that makes the present translation equal the given one. Setting zero in each
// action makes the next translation a step since that action.
void PanGestureRecognizer::SetTranslation(Point translation, const View* view) {
  const Point now = samples_.empty() ? start_ : samples_.back().second;
  if (!view) {
    start_ = now - translation;
    return;
  }
  const Point local_now = view->ConvertPointFrom(now, nullptr);
  start_ = view->ConvertPointTo(local_now - translation, nullptr);
}

Point PanGestureRecognizer::VelocityIn(const View* view) const {
  if (!view) return velocity_;
  // A velocity has no position, so the converted zero point is taken off to remove the view's
  // offset.
  return view->ConvertPointFrom(velocity_, nullptr) - view->ConvertPointFrom({0, 0}, nullptr);
}

// ---- Pinch

double PinchGestureRecognizer::Spread() const {
  if (touches_.size() < 2) return 0;
  return Distance(touches_[0].location, touches_[1].location);
}

void PinchGestureRecognizer::TouchesBegan(const TouchEvent& event) {
  if (NumberOfTouches() == 2) {
    // Dividing by the scale so far lets it carry on without a jump: a spread of 150 at scale 1.5
    // gives an initial_ of 100.
    initial_ = Spread() / scale_;
    last_time_ = event.timestamp;
  } else if (NumberOfTouches() > 2 && state() == GestureState::kPossible) {
    SetState(GestureState::kFailed);
  }
}

void PinchGestureRecognizer::TouchesMoved(const TouchEvent& event) {
  // Fingers that landed on the same spot leave initial_ at 0, which cannot be divided by. A third
  // finger during a pinch pauses it.
  if (NumberOfTouches() != 2 || !(initial_ > 0)) return;
  const double scale = Spread() / initial_;
  const double dt = event.timestamp - last_time_;
  // Must come before scale_ is overwritten, as it needs the previous value.
  if (dt > 0) velocity_ = (scale - scale_) / dt;
  last_time_ = event.timestamp;
  scale_ = scale;
  if (state() == GestureState::kPossible) {
    // Measured in points, not as a ratio: from an initial_ of 100 the spread must go above 108 or
    // below 92.
    if (std::abs(Spread() - initial_) > kHysteresis) SetState(GestureState::kBegan);
  } else if (IsActive()) {
    SetState(GestureState::kChanged);
  }
}

void PinchGestureRecognizer::TouchesEnded(const TouchEvent& event) {
  // One finger lifted ends a pinch under way. Before it began, the gesture stays possible while a
  // finger is down, so a second may land again.
  if (IsActive()) SetState(GestureState::kEnded);
  else if (event.ActiveCount() == 0) SetState(GestureState::kFailed);
}

void PinchGestureRecognizer::set_scale(double scale) {
  // The next scale is measured from the present spread as this value.
  if (scale > 0 && Spread() > 0) initial_ = Spread() / scale;
  scale_ = scale;
}

// scale_ must return to 1 rather than 0, because TouchesBegan divides by it.
void PinchGestureRecognizer::Reset() {
  initial_ = 0;
  scale_ = 1;
  velocity_ = 0;
}

// ---- Rotation

double RotationGestureRecognizer::Angle() const {
  if (touches_.size() < 2) return 0;
  // The direction runs from the first touch to the second, so the order of touches_ must hold:
  // swapping them would turn the angle by half a circle.
  const Point d = touches_[1].location - touches_[0].location;
  return std::atan2(d.y, d.x);
}

void RotationGestureRecognizer::TouchesBegan(const TouchEvent& event) {
  if (NumberOfTouches() == 2) initial_ = Angle() - rotation_;
}

void RotationGestureRecognizer::TouchesMoved(const TouchEvent& event) {
  if (NumberOfTouches() != 2) return;
  // atan2 jumps by a full turn at pi, so the difference is brought back to within half a turn:
  // from 3.1 to -3.1 is -6.2, which becomes about 0.08.
  double r = Angle() - initial_;
  while (r > M_PI) r -= 2 * M_PI;
  while (r < -M_PI) r += 2 * M_PI;
  rotation_ = r;
  if (state() == GestureState::kPossible) {
    if (std::abs(rotation_) > kThreshold) SetState(GestureState::kBegan);
  } else if (IsActive()) {
    SetState(GestureState::kChanged);
  }
}

void RotationGestureRecognizer::TouchesEnded(const TouchEvent& event) {
  if (IsActive()) SetState(GestureState::kEnded);
  else if (event.ActiveCount() == 0) SetState(GestureState::kFailed);
}

void RotationGestureRecognizer::Reset() { rotation_ = 0; }

// ---- Swipe

void SwipeGestureRecognizer::TouchesBegan(const TouchEvent& event) {
  if (NumberOfTouches() > 1) {
    SetState(GestureState::kFailed);
    return;
  }
  start_ = LocationIn(nullptr);
  start_time_ = event.timestamp;
}

void SwipeGestureRecognizer::TouchesMoved(const TouchEvent& event) {
  // A swipe held for another to fail is already complete, so later moves must not time it out.
  if (state() != GestureState::kPossible || IsWaiting()) return;
  if (event.timestamp - start_time_ > kMaximumDuration) {
    SetState(GestureState::kFailed);
    return;
  }
  const Point d = LocationIn(nullptr) - start_;
  // Turns the stroke into a distance along each direction and one across it. y grows downward, so
  // down takes d.y as it is and up takes it negated.
  const struct {
    int bit;
    double along, across;
  } axes[] = {{kRight, d.x, d.y}, {kLeft, -d.x, d.y}, {kDown, d.y, d.x}, {kUp, -d.y, d.x}};
  for (const auto& axis : axes) {
    if (!(direction & axis.bit)) continue;
    // For kLeft, a stroke of (-60, 20) has 60 along and 20 across, within the 30 allowed, and is
    // recognised while the finger is still down. One of (-60, 40) strays too far.
    if (axis.along >= kMinimumDistance && std::abs(axis.across) <= axis.along / 2) {
      SetState(GestureState::kEnded);
      return;
    }
  }
}

void SwipeGestureRecognizer::TouchesEnded(const TouchEvent& event) {
  if (state() == GestureState::kPossible && !IsWaiting()) SetState(GestureState::kFailed);
}

}  // namespace platform::ui
