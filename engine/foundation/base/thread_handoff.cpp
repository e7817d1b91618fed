/*
 * Implements a flag that one thread sets and another waits for, over either the engine's
 * baton-aware condition or a private mutex and condition. The constructing thread settles which,
 * once, so every later call takes the same branch.
 */
#include "engine/foundation/base/thread_handoff.h"

#include <boost/thread/lock_types.hpp>
#include <boost/thread/thread.hpp>

#include "engine/foundation/base/context_lock.h"
#include "engine/foundation/base/engine_schedule.h"

namespace morvane::detail {

ThreadHandoff::ThreadHandoff(bool plainMode)
    : creatorIsEngineThread_(CurrentRingRecord() ? 1 : 0), plainMode_(plainMode ? 1 : 0) {}

void ThreadHandoff::Signal() {
  if (creatorIsEngineThread_) {
    // Both sides hold the engine mutex when they touch the flag.
    signalled_ = 1;
    engineCondition_.notify_all();
    // The side that wakes starts its turn with a whole budget.
    if (!plainMode_)
      if (TimeSliceBudget* budget = GetTimeSliceBudget()) *budget = kTimeSliceUnits;
    return;
  }
  const boost::lock_guard<boost::mutex> guard(mutex_);
  signalled_ = 1;
  condition_.notify_all();
}

void ThreadHandoff::Wait() {
  if (creatorIsEngineThread_) {
    while (!signalled_) BatonAwareWait(engineCondition_);
    // Clears the flag so that one Signal releases one wait; in plain mode it stays 1 and later
    // waits pass.
    signalled_ = plainMode_;
    return;
  }
  boost::unique_lock<boost::mutex> guard(mutex_);
  while (!signalled_) condition_.wait(guard);
  signalled_ = plainMode_;
  guard.unlock();
  // Reached even when the flag was already set and nothing blocked; an interruption thrown here
  // comes after the signal was consumed.
  boost::this_thread::interruption_point();
}

void ThreadHandoff::Clear() {
  if (creatorIsEngineThread_) {
    signalled_ = 0;
    return;
  }
  const boost::lock_guard<boost::mutex> guard(mutex_);
  signalled_ = 0;
}

}  // namespace morvane::detail
