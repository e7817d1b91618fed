// A condition that engine threads wait on without holding up the engine.
// BatonAwareWait takes the waiting thread out of the baton ring and releases
// the engine mutex for the wait, so the other engine threads run meanwhile;
// once woken, the thread enters the engine again, takes the turn and passes
// the engine's interruption point.
//
// Use it like any condition variable, with a predicate over engine state:
//     while (!ready) morvane::detail::BatonAwareWait(condition);
// Waiting and notifying both happen inside the engine (under a context
// lock), which is what makes a wake-up impossible to lose: the predicate is
// read and changed under the engine mutex, and the waiter registers for the
// wake-up before it lets the engine go.
#pragma once

#include <boost/thread/condition_variable.hpp>
#include <boost/thread/mutex.hpp>
#include <cstdint>

namespace morvane {

class ThreadLocalStore;

namespace detail {

class BatonAwareCondition {
 public:
  BatonAwareCondition() = default;
  BatonAwareCondition(const BatonAwareCondition&) = delete;
  BatonAwareCondition& operator=(const BatonAwareCondition&) = delete;
  // No thread may be waiting on it any more.
  ~BatonAwareCondition() = default;

  // Wakes every thread waiting now. Called inside the engine.
  void notify_all();
  // Wakes the waiters without a notification: each looks at its own
  // interruption request and otherwise waits on (RequestInterruption).
  void wake();

 private:
  friend void BatonAwareWait(BatonAwareCondition& condition);

  // Guards the hand-shake between a waiter letting the engine go and a
  // notifier (waiters take it while they still hold the engine mutex).
  boost::mutex mutex_;
  boost::condition_variable condition_;
  std::uint64_t notifications_ = 0;  // under mutex_
  // Ring of the records waiting here (engine mutex).
  ThreadLocalStore* waiters_ = nullptr;
};

// Blocks the calling engine thread until the condition is notified or the
// thread is interrupted (through Boost or RequestInterruption), then runs the
// engine's interruption point. The thread holds a context lock.
void BatonAwareWait(BatonAwareCondition& condition);

}  // namespace detail
}  // namespace morvane
