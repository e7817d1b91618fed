// Notifications: a name, the object that sent it and a dictionary of extra
// entries, delivered to every observer registered for that name (or for
// all names) and that sender (or any sender). An observer with a queue is
// called there, later; one without, on the posting thread before Post
// returns. An observer stays registered while its Observation lives; a
// notification queued for an observer removed meanwhile, or whose owner is
// gone, is dropped.
#pragma once

#include <any>
#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/dispatch/executor.h"
#include "platform/dispatch/observation.h"

namespace platform::dispatch {

struct Notification {
  using UserInfo = std::map<std::string, std::any>;

  std::string name;
  // Compared by identity only; never called through.
  const void* sender = nullptr;
  UserInfo user_info;

  // The entry under key when present and of type T.
  template <class T>
  const T* Info(const std::string& key) const {
    auto it = user_info.find(key);
    return it == user_info.end() ? nullptr : std::any_cast<T>(&it->second);
  }
};

class NotificationCenter {
 public:
  using Block = std::function<void(const Notification&)>;

  // The process's center.
  static NotificationCenter& Default();

  // name empty: every name; sender null: any sender; queue null: the
  // posting thread.
  [[nodiscard]] Observation AddObserver(std::string name, const void* sender, Executor* queue,
                                        Block block);
  // The same for an owner held weakly: nothing is delivered once it is gone.
  template <class T>
  [[nodiscard]] Observation AddObserver(const std::shared_ptr<T>& owner, std::string name,
                                        const void* sender, Executor* queue,
                                        std::function<void(T&, const Notification&)> block) {
    return AddObserver(std::move(name), sender, queue,
                       [weak = std::weak_ptr<T>(owner), block = std::move(block)](
                           const Notification& note) {
                         if (std::shared_ptr<T> strong = weak.lock()) block(*strong, note);
                       });
  }

  void Post(const Notification& notification);
  void Post(std::string name, const void* sender = nullptr, Notification::UserInfo info = {}) {
    Post(Notification{std::move(name), sender, std::move(info)});
  }
  std::size_t ObserverCount() const;

 private:
  struct Entry {
    Entry(std::string name, const void* sender, Executor* queue, Block block)
        : name(std::move(name)), sender(sender), queue(queue), block(std::move(block)) {}
    std::string name;
    const void* sender;
    Executor* queue;
    Block block;
    std::atomic<bool> removed{false};
  };

  mutable std::mutex mutex_;
  std::vector<std::shared_ptr<Entry>> entries_;
};

}  // namespace platform::dispatch
