// A dispatch queue owned by an object that its own tasks may outlive by a
// moment: the scan document and a page pipeline are held by the tasks they
// post, so the last holder can let go on one of the queue's threads, where
// the queue cannot wait for itself. Then the queue is handed to the global
// queue to be finished and freed there, once the task at hand has returned
// (its other tasks hold their owner weakly and do nothing).
#pragma once

#include <memory>
#include <string>
#include <utility>

#include "platform/dispatch/dispatch_queue.h"

namespace pods {

class OwnedQueue {
 public:
  explicit OwnedQueue(std::string label,
                      platform::dispatch::DispatchQueue::Kind kind = platform::dispatch::DispatchQueue::Kind::kSerial,
                      int threads = 0)
      : queue_(std::make_unique<platform::dispatch::DispatchQueue>(std::move(label), kind, threads)) {}
  ~OwnedQueue() {
    if (queue_ && queue_->IsCurrent()) {
      platform::dispatch::DispatchQueue* queue = queue_.release();
      platform::dispatch::DispatchQueue::Global().Async([queue] { delete queue; }, "free a scan queue");
    }
  }
  OwnedQueue(const OwnedQueue&) = delete;
  OwnedQueue& operator=(const OwnedQueue&) = delete;

  platform::dispatch::DispatchQueue& operator*() const { return *queue_; }
  platform::dispatch::DispatchQueue* operator->() const { return queue_.get(); }

 private:
  std::unique_ptr<platform::dispatch::DispatchQueue> queue_;
};

}  // namespace pods
