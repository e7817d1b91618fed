#include "app/shell/pkn_purge_queue.h"

namespace app {

PKNPurgeQueue::PKNPurgeQueue(std::function<void()> purge) : purge_(std::move(purge)) {}

PKNPurgeQueue::~PKNPurgeQueue() { waitUntilIdle(); }

void PKNPurgeQueue::request() {
  // One waiting purge answers every request made before it starts.
  if (waiting_.exchange(true)) return;
  queue_.Async(
      [this] {
        waiting_.store(false);
        purge_();
      },
      "purge orphaned entries");
}

void PKNPurgeQueue::waitUntilIdle() {
  queue_.Sync([] {});
}

}  // namespace app
