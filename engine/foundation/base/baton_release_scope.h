// Takes an engine thread out of the cooperative schedule while it blocks on
// something outside the engine (the thread pool, another thread it joins):
// it leaves the baton ring and releases the engine mutex for the scope, so
// the other engine threads, and the work it waits for, can run. The end of
// the scope enters the engine again and takes the turn.
#pragma once

#include "engine/foundation/base/context_lock.h"

namespace morvane::detail {

class BatonReleaseScope {
 public:
  // Does nothing on a thread that holds no context lock.
  BatonReleaseScope() : lock_(LeaveBatonRing()) {
    if (lock_) lock_->engine_lock().unlock();
  }
  ~BatonReleaseScope() {
    if (!lock_) return;
    EnterEngine(lock_->context().schedule(), lock_->engine_lock());
    RejoinBatonRing(lock_);
  }
  BatonReleaseScope(const BatonReleaseScope&) = delete;
  BatonReleaseScope& operator=(const BatonReleaseScope&) = delete;

 private:
  ContextLock* lock_;
};

}  // namespace morvane::detail
