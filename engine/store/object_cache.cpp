#include "engine/store/object_cache.h"

#include <chrono>

#include "engine/foundation/base/cache_entry_base.h"
#include "engine/foundation/base/engine_heap.h"

namespace morvane::pdf::store {

std::shared_ptr<IndirectObject> ObjectCache::Share(const std::shared_ptr<Entry>& entry) {
  // Shares the entry's ownership, so that an object in use is never evicted.
  return std::shared_ptr<IndirectObject>(entry, entry->object.get());
}

std::shared_ptr<IndirectObject> ObjectCache::Find(std::int32_t number, bool touch) {
  std::lock_guard<std::mutex> lock(mutex_);
  auto it = entries_.find(number);
  if (it == entries_.end()) return nullptr;
  if (touch) it->second->access_stamp.store(mvk::next_access_stamp());
  return Share(it->second);
}

std::shared_ptr<IndirectObject> ObjectCache::GetOrBuild(std::int32_t number, bool touch,
                                                        const Builder& build) {
  if (std::shared_ptr<IndirectObject> found = Find(number, touch)) return found;
  const auto start = std::chrono::steady_clock::now();
  std::shared_ptr<IndirectObject> object = build();
  const auto elapsed = std::chrono::steady_clock::now() - start;
  auto entry = std::allocate_shared<Entry>(mvk::allocator<Entry>());
  entry->object = std::move(object);
  entry->cost = static_cast<std::uint64_t>(
      std::chrono::duration_cast<std::chrono::nanoseconds>(elapsed).count());
  if (touch) entry->access_stamp.store(mvk::next_access_stamp());

  std::shared_ptr<Entry> loser;  // released after the lock
  std::lock_guard<std::mutex> lock(mutex_);
  auto [it, inserted] = entries_.emplace(number, entry);
  if (!inserted) {
    loser = std::move(entry);
    if (touch) it->second->access_stamp.store(mvk::next_access_stamp());
  }
  return Share(it->second);
}

std::shared_ptr<IndirectObject> ObjectCache::Insert(std::int32_t number,
                                                    std::shared_ptr<IndirectObject> object,
                                                    bool replace) {
  auto entry = std::allocate_shared<Entry>(mvk::allocator<Entry>());
  entry->object = std::move(object);
  entry->access_stamp.store(mvk::next_access_stamp());
  std::shared_ptr<Entry> previous;  // released after the lock
  std::lock_guard<std::mutex> lock(mutex_);
  auto [it, inserted] = entries_.emplace(number, entry);
  if (!inserted && replace) {
    previous = std::move(it->second);
    it->second = std::move(entry);
  }
  return Share(it->second);
}

bool ObjectCache::TryEvict(std::int32_t number) {
  std::shared_ptr<Entry> victim;  // destroyed after the lock
  std::lock_guard<std::mutex> lock(mutex_);
  auto it = entries_.find(number);
  if (it == entries_.end() || it->second.use_count() != 1) return false;
  victim = std::move(it->second);
  entries_.erase(it);
  return true;
}

std::size_t ObjectCache::size() {
  std::lock_guard<std::mutex> lock(mutex_);
  return entries_.size();
}

std::uint64_t ObjectCache::AccessStamp(std::int32_t number) {
  std::lock_guard<std::mutex> lock(mutex_);
  auto it = entries_.find(number);
  return it == entries_.end() ? 0 : it->second->access_stamp.load();
}

}  // namespace morvane::pdf::store
