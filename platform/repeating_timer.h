// A repeating timer in the manner of a run loop's: it fires every interval
// from its start, missed fires coalesce into one, and it can be
// invalidated. It is polled rather than run on a thread of its own: its
// owner polls it whenever what it guards is about to be read, which is when
// a run-loop timer's effect would be observed. So it holds no reference to
// anything, needs no clean-up to be released, and stops with its owner.
//
// Time comes from a clock that tests replace with ManualClock.
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>

namespace platform {

class MonotonicClock {
 public:
  virtual ~MonotonicClock() = default;
  // Seconds since an arbitrary start; never decreasing.
  virtual double Now() const = 0;
};

// The process's steady clock.
std::shared_ptr<MonotonicClock> SteadyClock();

// A clock that moves only when told to (tests).
class ManualClock : public MonotonicClock {
 public:
  double Now() const override { return now_.load(); }
  void Advance(double seconds) { now_.store(now_.load() + seconds); }

 private:
  std::atomic<double> now_{0};
};

class RepeatingTimer {
 public:
  // Fires action every interval seconds (at least a millisecond) from now.
  RepeatingTimer(double interval, std::function<void()> action,
                 std::shared_ptr<MonotonicClock> clock = SteadyClock());

  // Runs the action once when one or more fires are due, and schedules the
  // next fire at the first multiple of the interval after now. Nothing
  // after Invalidate. True when it fired.
  bool Poll();
  // No fire from now on.
  void Invalidate();
  bool IsValid() const { return valid_.load(); }
  double interval() const { return interval_; }

 private:
  std::shared_ptr<MonotonicClock> clock_;
  std::function<void()> action_;
  double interval_;
  std::mutex mutex_;
  double next_fire_;
  std::atomic<bool> valid_{true};
};

}  // namespace platform
