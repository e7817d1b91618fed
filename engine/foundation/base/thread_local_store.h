// The ring record of an engine thread: its place in the ring of threads that
// pass the work baton (or in the waiter ring of the condition it is blocked
// on), and its interruption state. It keeps the thread's transient heap alive
// while it exists. Boost's own interruption is off for the
// record's whole life, so that a thread holding the engine is interrupted
// only at the engine's interruption points.
#pragma once

#include <atomic>
#include <boost/thread/thread.hpp>

#include "engine/foundation/base/transient_heap_scope.h"

namespace morvane {

namespace detail {
class BatonAwareCondition;
}

class ThreadLocalStore {
 public:
  ThreadLocalStore() = default;
  ThreadLocalStore(const ThreadLocalStore&) = delete;
  ThreadLocalStore& operator=(const ThreadLocalStore&) = delete;
  // The record must be in no ring by now.
  ~ThreadLocalStore() = default;

  mvk::transient_heap_scope heap_scope;

  // When set, the thread's next interruption point throws (and clears it).
  std::atomic<bool> interrupt_requested{false};
  // The condition the thread is blocked on, or null (engine mutex).
  detail::BatonAwareCondition* blocked_on = nullptr;

  // Circular doubly linked ring; a lone record points to itself. ring is the
  // head pointer of the ring the record is in, null when in none. All under
  // the engine mutex.
  ThreadLocalStore* next = this;
  ThreadLocalStore* previous = this;
  ThreadLocalStore** ring = nullptr;

  boost::this_thread::disable_interruption interruption_guard;
};

namespace detail {

// Puts record into the ring *head (leaving any ring it is in first), just
// before the record the head points to, and makes it the head: a thread
// that joins the baton ring takes the turn at once, and the previous holder
// is the next to get it.
void JoinRing(ThreadLocalStore* record, ThreadLocalStore** head);
// Takes record out of its ring; when it was the head, the head moves on to
// the next record. Answers whether it was the head. Wakes nobody.
bool LeaveRing(ThreadLocalStore* record);

}  // namespace detail
}  // namespace morvane
