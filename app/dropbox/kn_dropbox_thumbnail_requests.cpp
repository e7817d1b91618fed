/*
 * Feeds thumbnail requests to the worker one at a time: add() queues under the lock and starts a
 * chain of RunNext jobs, which ends when nothing waits.
 */
#include "app/dropbox/kn_dropbox_thumbnail_requests.h"

#include <utility>

namespace app {

void KNDropboxThumbnailRequests::add(Request request) {
  std::function<void()> dropped;
  bool start = false;
  {
    const std::lock_guard lock(mutex_);
    waiting_.push_back(std::move(request));
    if (waiting_.size() > kMaxWaiting) {
      dropped = std::move(waiting_.front().dropped);
      waiting_.pop_front();
    }
    // RunNext clears running_ under the same lock that finds the list empty, so a request added
    // just afterwards starts a new chain.
    start = !running_;
    running_ = true;
  }
  // Called after the lock is released, so the callback may itself call add().
  if (dropped) dropped();
  if (start) worker_.Async([self = shared_from_this()] { self->RunNext(); }, "dropbox thumbnail");
}

std::size_t KNDropboxThumbnailRequests::waiting() const {
  const std::lock_guard lock(mutex_);
  return waiting_.size();
}

void KNDropboxThumbnailRequests::RunNext() {
  Request next;
  {
    const std::lock_guard lock(mutex_);
    if (waiting_.empty()) {
      running_ = false;
      return;
    }
    next = std::move(waiting_.back());
    waiting_.pop_back();
  }
  if (next.run) next.run();
  // Queued again rather than looped, so other work on the worker goes between.
  worker_.Async([self = shared_from_this()] { self->RunNext(); }, "dropbox thumbnail");
}

}  // namespace app
