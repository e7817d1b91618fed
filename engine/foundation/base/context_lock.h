// The context lock and the cooperative schedule of engine threads.
//
// The engine does not run in parallel: a thread doing engine work holds a
// ContextLock, which holds the one engine mutex. Long loops share the engine
// by charging work units to one process-wide budget (ConsumeTimeSlice); when
// it is spent, the running thread hands the baton to the next thread of the
// ring of engine threads, wakes them, and waits until its turn comes back.
// A thread alone in the ring keeps the engine, unless other threads are
// waiting to enter it: then the hand-over lets them in.
//
// A thread leaves the ring while it blocks (BatonAwareWait, BatonReleaseScope)
// and when its outermost lock ends; when it held the turn, the next thread is
// woken, so that a thread waiting for its turn never sleeps for want of a
// hand-over that will not come.
#pragma once

#include <boost/thread/lock_types.hpp>
#include <boost/thread/mutex.hpp>
#include <cstdint>
#include <optional>

#include "engine/foundation/base/morvane_context.h"
#include "engine/foundation/base/thread_local_store.h"
#include "engine/foundation/base/transient_heap_scope.h"

namespace morvane {

using TimeSliceBudget = std::int32_t;

class ContextLock;
namespace detail {
// Takes the calling thread out of the baton ring (waking the next thread when
// it held the turn) and deregisters its context lock, which it answers (null
// when the thread holds none); the engine mutex stays held.
ContextLock* LeaveBatonRing();
// Registers the lock again and joins the baton ring as the holder; the caller
// holds the engine mutex through the lock.
void RejoinBatonRing(ContextLock* lock);
}  // namespace detail

class ContextLock {
 public:
  // Nests freely within a thread: only the outermost lock takes the engine
  // mutex and joins the ring.
  explicit ContextLock(MorvaneContext& context = GetMorvaneContext());
  ~ContextLock();
  ContextLock(const ContextLock&) = delete;
  ContextLock& operator=(const ContextLock&) = delete;

  MorvaneContext& context() const { return context_; }
  bool outermost() const { return outermost_; }

  // The unique lock on the engine mutex (the schedule's waits use it).
  boost::unique_lock<boost::mutex>& engine_lock() { return engine_lock_; }

 private:
  friend ContextLock* detail::LeaveBatonRing();
  friend void detail::RejoinBatonRing(ContextLock* lock);

  MorvaneContext& context_;
  boost::unique_lock<boost::mutex> engine_lock_;
  // Engine work under the lock allocates its short-lived data here; closing
  // the scope (still under the engine mutex) releases it.
  std::optional<mvk::transient_heap_scope> heap_scope_;
  // The ring record, when this lock made it for the thread.
  std::optional<ThreadLocalStore> record_;
  bool outermost_ = false;
  bool in_ring_ = true;
};

namespace detail {
// The budget pointer of the calling thread: set while it holds a context
// lock and takes part in the schedule, null otherwise.
extern constinit thread_local TimeSliceBudget* t_time_slice_budget;
void TimeSliceSpent(TimeSliceBudget* budget);
}  // namespace detail

// The budget a loop charges, taken when the loop starts: null (charging is
// free) on a thread that holds no context lock.
inline TimeSliceBudget* GetTimeSliceBudget() { return detail::t_time_slice_budget; }

// Charges units to the budget; when it is spent, hands the baton over (which
// is an interruption point). Does nothing with a null budget.
inline void ConsumeTimeSlice(TimeSliceBudget* budget, std::int32_t units) {
  if (budget && (*budget -= units) < 1) detail::TimeSliceSpent(budget);
}
inline void ConsumeTimeSlice(std::int32_t units) {
  ConsumeTimeSlice(detail::t_time_slice_budget, units);
}

// Passes the baton to the next thread of the ring, waits for the turn to come
// back, resets the budget and runs the interruption point. Does nothing on a
// thread that holds no context lock.
void HandOver();

// Throws boost::thread_interrupted when the thread was interrupted through
// Boost or its record asks for it (the request is then cleared).
void InterruptionPoint(ThreadLocalStore& record);

// Asks the thread of record to stop at its next interruption point, waking it
// when it is blocked in a baton-aware wait. The caller holds a context lock
// (which keeps the record's thread from leaving the engine meanwhile).
void RequestInterruption(ThreadLocalStore& record);

namespace detail {

// The calling thread's ring record, or null.
ThreadLocalStore* CurrentRingRecord();

// Takes the engine mutex through lock on the way into the ring, counted as
// a thread waiting to enter.
void EnterEngine(EngineSchedule& schedule, boost::unique_lock<boost::mutex>& lock);

}  // namespace detail
}  // namespace morvane
