/*
 * Keeps a per-object list of observers and calls those of a key, in registration order, at each
 * change. Nothing here locks, so calls on one object must not overlap between threads.
 */
#include "platform/dispatch/observable.h"

#include <algorithm>

#include "platform/dispatch/executor.h"

namespace platform::dispatch {

Observable::~Observable() = default;

Observation Observable::Observe(std::string key, Observer observer) {
  auto entry = std::make_shared<Entry>(Entry{std::move(key), std::move(observer)});
  entries_->push_back(entry);
  // Both captures are weak, so a handle neither keeps the list alive nor needs the object.
  return Observation([weak_list = std::weak_ptr(entries_), weak = std::weak_ptr<Entry>(entry)] {
    std::shared_ptr<Entry> entry = weak.lock();
    if (!entry) return;
    entry->removed = true;
    if (auto list = weak_list.lock())
      list->erase(std::remove(list->begin(), list->end(), entry), list->end());
  });
}

void Observable::Notify(std::string_view key, Change change) {
  // A copy: observers may add or remove observers while they are called.
  const auto entries = *entries_;
  for (const auto& entry : entries) {
    // The copied list still holds entries erased during this round; the flag skips them.
    if (entry->removed || entry->key != key) continue;
    RunReportingErrors("observer of " + std::string(key),
                       [&] { entry->observer(key, change); });
  }
}

}  // namespace platform::dispatch
