#include "engine/foundation/base/context_lock.h"

#include <boost/thread/thread.hpp>
#include <cstdio>
#include <cstdlib>

#include "engine/foundation/base/baton_aware_condition.h"

namespace morvane {
namespace detail {

constinit thread_local TimeSliceBudget* t_time_slice_budget = nullptr;

namespace {

// The thread's registered (outermost, in the ring) context lock and its ring
// record.
constinit thread_local ContextLock* t_context_lock = nullptr;
constinit thread_local ThreadLocalStore* t_ring_record = nullptr;

[[noreturn]] void BrokenInvariant(const char* function, int line, const char* what) {
  std::fprintf(stderr, "%s:%d: %s: %s\n", __FILE__, line, function, what);
  std::abort();
}

void Register(ContextLock* lock) {
  t_context_lock = lock;
  t_time_slice_budget = lock ? &lock->context().schedule().budget : nullptr;
}

void JoinBatonRing(EngineSchedule& schedule, ThreadLocalStore* record) {
  JoinRing(record, &schedule.holder);
  ++schedule.joins;
}

// Leaves the baton ring; a record that held the turn passes it on to the
// next record and wakes the ring, since the next thread may be waiting for
// exactly this turn and no further hand-over need ever come.
void LeaveBatonRingOf(EngineSchedule& schedule, ThreadLocalStore* record) {
  if (record->ring != &schedule.holder) return;
  if (LeaveRing(record) && schedule.holder) schedule.baton.notify_all();
}

}  // namespace

void EnterEngine(EngineSchedule& schedule, boost::unique_lock<boost::mutex>& lock) {
  schedule.entering.fetch_add(1);
  lock.lock();
  schedule.entering.fetch_sub(1);
}

void TimeSliceSpent(TimeSliceBudget* budget) {
  if (t_context_lock) {
    HandOver();
  } else {
    // Outside the schedule the budget stays spent, so the next charge tries
    // again; kept at 0 so that further charges cannot overflow it.
    *budget = 0;
  }
}

ThreadLocalStore* CurrentRingRecord() { return t_ring_record; }

ContextLock* LeaveBatonRing() {
  ContextLock* lock = t_context_lock;
  if (!lock) return nullptr;
  LeaveBatonRingOf(lock->context().schedule(), t_ring_record);
  lock->in_ring_ = false;
  Register(nullptr);
  return lock;
}

void RejoinBatonRing(ContextLock* lock) {
  if (!lock->engine_lock().owns_lock())
    BrokenInvariant(__func__, __LINE__, "rejoining the ring without the engine mutex");
  Register(lock);
  lock->in_ring_ = true;
  JoinBatonRing(lock->context().schedule(), t_ring_record);
}

void JoinRing(ThreadLocalStore* record, ThreadLocalStore** head) {
  if (record->ring) LeaveRing(record);
  if (ThreadLocalStore* first = *head) {
    record->next = first;
    record->previous = first->previous;
    first->previous->next = record;
    first->previous = record;
  } else {
    record->next = record->previous = record;
  }
  *head = record;
  record->ring = head;
}

bool LeaveRing(ThreadLocalStore* record) {
  ThreadLocalStore** head = record->ring;
  if (!head) return false;
  const bool was_head = *head == record;
  if (record->next == record) {
    *head = nullptr;
  } else {
    if (was_head) *head = record->next;
    record->previous->next = record->next;
    record->next->previous = record->previous;
  }
  record->next = record->previous = record;
  record->ring = nullptr;
  return was_head;
}

}  // namespace detail

ContextLock::ContextLock(MorvaneContext& context)
    : context_(context), engine_lock_(context.schedule().mutex, boost::defer_lock) {
  heap_scope_.emplace();               // nested locks too: each releases what it allocated
  if (detail::t_context_lock) return;  // nested: the outer lock holds the engine
  detail::EngineSchedule& schedule = context_.schedule();
  detail::EnterEngine(schedule, engine_lock_);
  outermost_ = true;
  detail::Register(this);
  if (!detail::t_ring_record) {
    try {
      record_.emplace();
    } catch (...) {
      detail::Register(nullptr);
      engine_lock_.unlock();
      throw;
    }
    detail::t_ring_record = &*record_;
  }
  detail::JoinBatonRing(schedule, detail::t_ring_record);
}

ContextLock::~ContextLock() {
  if (outermost_) {
    if (in_ring_) detail::LeaveBatonRingOf(context_.schedule(), detail::t_ring_record);
    if (record_) {
      detail::t_ring_record = nullptr;
      record_.reset();
    }
    if (detail::t_context_lock == this) detail::Register(nullptr);
  }
  heap_scope_.reset();  // its destructors run while the engine is still held
  if (engine_lock_.owns_lock()) engine_lock_.unlock();
}

void HandOver() {
  ContextLock* lock = detail::t_context_lock;
  if (!lock) return;
  detail::EngineSchedule& schedule = lock->context().schedule();
  ThreadLocalStore* self = detail::t_ring_record;
  if (schedule.holder == self && self->next == self && schedule.entering.load() == 0) {
    // Alone, and no thread waits to enter: nobody to wake or yield to (a
    // page drawn alone would otherwise make a system call every slice).
    schedule.budget = kTimeSliceUnits;
    InterruptionPoint(*self);
    return;
  }
  schedule.holder = schedule.holder->next;
  schedule.baton.notify_all();
  boost::this_thread::yield();
  if (schedule.holder == self && schedule.entering.load() > 0) {
    // Alone in the ring while threads wait to enter: release the engine until
    // one of them has joined (it then holds the turn and passes it back).
    const std::uint64_t joins = schedule.joins;
    while (schedule.holder == self && schedule.joins == joins && schedule.entering.load() > 0)
      schedule.baton.wait(lock->engine_lock());
  }
  while (schedule.holder != self) schedule.baton.wait(lock->engine_lock());
  schedule.budget = kTimeSliceUnits;
  InterruptionPoint(*self);
}

void InterruptionPoint(ThreadLocalStore& record) {
  {
    boost::this_thread::restore_interruption enabled(record.interruption_guard);
    boost::this_thread::interruption_point();
  }
  if (record.interrupt_requested.exchange(false)) throw boost::thread_interrupted();
}

void RequestInterruption(ThreadLocalStore& record) {
  if (!detail::t_context_lock)
    detail::BrokenInvariant(__func__, __LINE__, "interruption requested outside the engine");
  record.interrupt_requested.store(true);
  if (record.blocked_on) record.blocked_on->wake();
}

}  // namespace morvane
