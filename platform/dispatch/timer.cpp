#include "platform/dispatch/timer.h"

#include <algorithm>
#include <cmath>

namespace platform::dispatch {

Timer::Timer(double interval, bool repeats, std::function<bool(Timer&)> action, std::string name,
             MainLoop& loop)
    : interval_(std::isfinite(interval) ? std::max(interval, 0.001) : 0.001),
      repeats_(repeats),
      action_(std::move(action)),
      name_(std::move(name)),
      loop_(loop),
      fire_time_(loop.Now() + interval_) {}

Timer::~Timer() = default;

void Timer::Arm() {
  // The loop's task keeps the timer alive until it fires or is cancelled.
  pending_ = loop_.PostAfter(fire_time_ - loop_.Now(),
                             [self = shared_from_this()] { self->OnDue(); }, name_);
}

void Timer::OnDue() {
  pending_ = 0;
  if (!valid_) return;
  if (repeats_) {
    // Fires missed while the loop was busy coalesce into this one.
    const double now = loop_.Now();
    fire_time_ += interval_ * (std::floor((now - fire_time_) / interval_) + 1);
    Arm();
  } else {
    valid_ = false;
  }
  bool target_alive = true;  // stays so when the action throws
  RunReportingErrors(name_, [&] { target_alive = action_(*this); });
  if (!target_alive) Invalidate();
}

void Timer::Fire() {
  if (!valid_) return;
  bool target_alive = true;  // stays so when the action throws
  RunReportingErrors(name_, [&] { target_alive = action_(*this); });
  if (!target_alive || !repeats_) Invalidate();
}

void Timer::Invalidate() {
  valid_ = false;
  if (pending_) {
    loop_.Cancel(pending_);
    pending_ = 0;
  }
}

}  // namespace platform::dispatch
