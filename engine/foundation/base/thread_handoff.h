// Passes control between two threads that take turns: one signals, the
// other, waiting, runs until it signals back. A pair of hand-offs lets a
// caller drive a second thread (a playback paused at a leaf's end, a search
// between pages) as if it were a coroutine, exactly one of the two running.
//
// When the thread that makes the hand-off is an engine thread (it holds a
// context lock), both sides are engine threads: the flag is guarded by the
// engine mutex, and the wait is baton-aware, so the engine and its other
// threads go on while one side waits. Otherwise the hand-off has a mutex
// and condition of its own, and its wait is a Boost interruption point.
#pragma once

#include <boost/thread/condition_variable.hpp>
#include <boost/thread/mutex.hpp>
#include <cstdint>

#include "engine/foundation/base/baton_aware_condition.h"

namespace morvane::detail {

class ThreadHandoff {
 public:
  // plainMode: the flag stays set after a wait (a level rather than a
  // pulse), and a signal leaves the work budget as it is.
  explicit ThreadHandoff(bool plainMode = false);
  ThreadHandoff(const ThreadHandoff&) = delete;
  ThreadHandoff& operator=(const ThreadHandoff&) = delete;

  // Sets the flag and wakes the waiting side.
  void Signal();
  // Returns at once when the flag is set, else blocks until Signal; then
  // sets the flag back (clear, or set in plain mode). A requested
  // interruption ends the wait with boost::thread_interrupted.
  void Wait();
  // Forgets an earlier Signal (a new round starts).
  void Clear();

  bool creator_is_engine_thread() const { return creatorIsEngineThread_ != 0; }

 private:
  BatonAwareCondition engineCondition_;
  boost::condition_variable_any condition_;
  boost::mutex mutex_;
  std::uint8_t creatorIsEngineThread_;
  std::uint8_t signalled_ = 0;
  std::uint8_t plainMode_;
};

}  // namespace morvane::detail
