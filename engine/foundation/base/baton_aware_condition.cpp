#include "engine/foundation/base/baton_aware_condition.h"

#include <boost/thread/lock_guard.hpp>
#include <boost/thread/thread.hpp>
#include <cstdio>
#include <cstdlib>

#include "engine/foundation/base/context_lock.h"

namespace morvane::detail {

void BatonAwareCondition::notify_all() {
  if (!waiters_) return;  // waiters register inside the engine, so none can be on the way
  boost::lock_guard<boost::mutex> guard(mutex_);
  ++notifications_;
  condition_.notify_all();
}

void BatonAwareCondition::wake() {
  boost::lock_guard<boost::mutex> guard(mutex_);
  condition_.notify_all();
}

namespace {

// Brings a thread back from a baton-aware wait, however the wait ended: into
// the engine, out of the condition's waiters, into the baton ring as holder.
class Reentry {
 public:
  Reentry(ContextLock* lock, ThreadLocalStore* record) : lock_(lock), record_(record) {}
  Reentry(const Reentry&) = delete;
  Reentry& operator=(const Reentry&) = delete;
  ~Reentry() {
    if (!lock_->engine_lock().owns_lock())
      EnterEngine(lock_->context().schedule(), lock_->engine_lock());
    LeaveRing(record_);
    record_->blocked_on = nullptr;
    RejoinBatonRing(lock_);
  }

 private:
  ContextLock* lock_;
  ThreadLocalStore* record_;
};

}  // namespace

void BatonAwareWait(BatonAwareCondition& condition) {
  ThreadLocalStore* self = CurrentRingRecord();
  ContextLock* lock = LeaveBatonRing();
  if (!lock) {
    std::fprintf(stderr, "%s:%d: %s: waiting outside the engine\n", __FILE__, __LINE__, __func__);
    std::abort();
  }
  JoinRing(self, &condition.waiters_);
  self->blocked_on = &condition;
  {
    Reentry reentry(lock, self);
    boost::unique_lock<boost::mutex> guard(condition.mutex_);
    const std::uint64_t seen = condition.notifications_;
    lock->engine_lock().unlock();
    // Boost's interruption may end the wait (the thread does not hold the
    // engine here); it then unwinds through the re-entry.
    boost::this_thread::restore_interruption interruptible(self->interruption_guard);
    while (condition.notifications_ == seen && !self->interrupt_requested.load())
      condition.condition_.wait(guard);
  }
  InterruptionPoint(*self);
}

}  // namespace morvane::detail
