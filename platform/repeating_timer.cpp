/*
 * Works out due fires only when polled: each poll compares the clock with a stored fire time under
 * a mutex, and moves that time on before it runs the action.
 */
#include "platform/repeating_timer.h"

#include <algorithm>
#include <chrono>
#include <cmath>

namespace platform {
namespace {

class Steady : public MonotonicClock {
 public:
  double Now() const override {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
  }
};

}  // namespace

std::shared_ptr<MonotonicClock> SteadyClock() {
  static const std::shared_ptr<MonotonicClock> clock = std::make_shared<Steady>();
  return clock;
}

RepeatingTimer::RepeatingTimer(double interval, std::function<void()> action,
                               std::shared_ptr<MonotonicClock> clock)
    : clock_(clock ? std::move(clock) : SteadyClock()),
      action_(std::move(action)),
      interval_(std::isfinite(interval) ? std::max(interval, 0.001) : 0.001),
      next_fire_(clock_->Now() + interval_) {}

bool RepeatingTimer::Poll() {
  if (!valid_.load()) return false;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    const double now = clock_->Now();
    if (now < next_fire_) return false;
    // Steps from the due time, not from now, so late polls cause no drift: with interval 0.75, due
    // 1.5 and now 3.75, floor(2.25 / 0.75) + 1 = 4 intervals give 4.5.
    next_fire_ += interval_ * (std::floor((now - next_fire_) / interval_) + 1);
  }
  // Runs after the lock is released, so the action may itself call Poll.
  if (action_) action_();
  return true;
}

void RepeatingTimer::Invalidate() { valid_.store(false); }

}  // namespace platform
