/*
 * Keeps observer entries in one list under a mutex and delivers notifications to those that match.
 * A registration lasts until its Observation cancels, which flags the entry and erases it. Post
 * works on a snapshot of the list, so the flag is what stops a delivery already under way.
 */
#include "platform/dispatch/notification_center.h"

#include <algorithm>

namespace platform::dispatch {

NotificationCenter& NotificationCenter::Default() {
  static NotificationCenter center;
  return center;
}

Observation NotificationCenter::AddObserver(std::string name, const void* sender, Executor* queue,
                                            Block block) {
  auto entry = std::make_shared<Entry>(std::move(name), sender, queue, std::move(block));
  {
    std::lock_guard<std::mutex> lock(mutex_);
    entries_.push_back(entry);
  }
  // Captures the center by plain pointer, so the center must outlive a handle that is still
  // active.
  return Observation([this, weak = std::weak_ptr<Entry>(entry)] {
    std::lock_guard<std::mutex> lock(mutex_);
    std::shared_ptr<Entry> entry = weak.lock();
    if (!entry) return;
    entry->removed = true;
    entries_.erase(std::remove(entries_.begin(), entries_.end(), entry), entries_.end());
  });
}

void NotificationCenter::Post(const Notification& notification) {
  // Observers are called after the mutex is released, because one may add or cancel observers,
  // which takes the same non-recursive mutex.
  std::vector<std::shared_ptr<Entry>> matching;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    for (const auto& entry : entries_) {
      if ((entry->name.empty() || entry->name == notification.name) &&
          (!entry->sender || entry->sender == notification.sender))
        matching.push_back(entry);
    }
  }
  const std::string task_name = "notification " + notification.name;
  for (const auto& entry : matching) {
    if (entry->queue) {
      // The task copies the notification, since the caller's may be gone when it runs.
      entry->queue->Async(
          [weak = std::weak_ptr<Entry>(entry), notification] {
            std::shared_ptr<Entry> entry = weak.lock();
            if (entry && !entry->removed) entry->block(notification);
          },
          task_name);
    } else if (!entry->removed) {  // not removed by an observer called before it
      RunReportingErrors(task_name, [&] { entry->block(notification); });
    }
  }
}

std::size_t NotificationCenter::ObserverCount() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return entries_.size();
}

}  // namespace platform::dispatch
