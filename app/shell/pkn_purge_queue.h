// The purge of orphaned entries after the Documents folder may have
// changed: one at a time on one serial queue, and coalesced — requests
// that come while one purge waits to start are answered by that purge, and
// a request during a purge makes exactly one more run after it. A burst of
// folder changes thus costs at most two purges and one thread.
#pragma once

#include <atomic>
#include <functional>

#include "platform/dispatch/dispatch_queue.h"

namespace app {

class PKNPurgeQueue {
 public:
  explicit PKNPurgeQueue(std::function<void()> purge);
  ~PKNPurgeQueue();
  PKNPurgeQueue(const PKNPurgeQueue&) = delete;
  PKNPurgeQueue& operator=(const PKNPurgeQueue&) = delete;

  // Any thread; returns at once.
  void request();
  // Waits until the purges asked for so far have run (tests, shut-down).
  void waitUntilIdle();

 private:
  std::function<void()> purge_;
  std::atomic<bool> waiting_{false};
  // Last: its destructor finishes the queued purge while the rest lives.
  platform::dispatch::DispatchQueue queue_{"com.quendal.trevix.purge"};
};

}  // namespace app
