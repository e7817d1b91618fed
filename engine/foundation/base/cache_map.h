// The one cache template of the engine: a map from key to shared entries
// (cache_entry.h) whose values are purged together with every other engine
// cache when memory runs short (resource_pool.h).
//
// A look-up runs under the map lock; a miss builds the value outside it,
// timing the build (the entry's cost), records the new entry in the pool's
// index (index lock only) and inserts it under the map lock again. Two
// threads missing on the same key may both build; the first insertion wins
// and the other entry is dropped after the lock is released.
//
// An entry keeps its map alive and the map keeps its entries, so the owner of
// a map calls clear() when it is done with it.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <utility>

#include "engine/foundation/base/cache_entry.h"
#include "engine/foundation/base/cache_map_base.h"
#include "engine/foundation/base/engine_heap.h"
#include "engine/foundation/base/resource_pool.h"

namespace mvk::cache_detail {

// Runs a build function and measures what it cost: steady-clock ticks, the
// unit every cache of the pool uses.
template <cache_traits Traits, class F>
class create_func_wrapper {
 public:
  explicit create_func_wrapper(F& build) : build_(build) {}

  std::pair<typename Traits::value_type, std::uint64_t> operator()(
      const typename Traits::key_type& key) {
    const auto start = std::chrono::steady_clock::now();
    typename Traits::value_type value = build_(key);
    const auto ticks = (std::chrono::steady_clock::now() - start).count();
    return {std::move(value), static_cast<std::uint64_t>(ticks > 0 ? ticks : 0)};
  }

 private:
  F& build_;
};

template <cache_traits Traits>
class cache_map final : public cache_map_base,
                        public std::enable_shared_from_this<cache_map<Traits>> {
 public:
  using key_type = typename Traits::key_type;
  using value_type = typename Traits::value_type;
  using entry_type = cache_entry<Traits>;
  using entry_ref = std::shared_ptr<entry_type>;
  // Shares the ownership of its entry: while a caller holds one, the entry
  // cannot be evicted.
  using value_ref = std::shared_ptr<value_type>;
  using create_function = std::function<value_type(const key_type&)>;

  // A map whose misses are built by create (may be empty when every look-up
  // brings its own build function).
  static std::shared_ptr<cache_map> create(create_function create = {},
                                           memory_pool& pool = default_resource_pool()) {
    return std::allocate_shared<cache_map>(allocator<cache_map>(), private_tag{}, std::move(create),
                                           pool);
  }

  cache_map(const cache_map&) = delete;
  cache_map& operator=(const cache_map&) = delete;

  // The value of key, built by the map's create function on a miss (an empty
  // one throws std::bad_function_call). touch gives the entry a fresh stamp.
  value_ref get(const key_type& key, bool touch = true) {
    return share_value(get_entry(key, create_, touch));
  }
  // The same with a build function of its own: value_type build(key).
  template <class F>
  value_ref get(const key_type& key, F&& build, bool touch = true) {
    return share_value(get_entry(key, build, touch));
  }

  template <class F>
  entry_ref get_entry(const key_type& key, F&& build, bool touch = true) {
    if (entry_ref hit = find(key, touch)) return hit;
    auto [value, cost] = create_func_wrapper<Traits, std::remove_reference_t<F>>(build)(key);
    return insert(key, std::move(value), cost, touch);
  }
  entry_ref get_entry(const key_type& key, bool touch = true) {
    return get_entry(key, create_, touch);
  }

  // The entry of key, or null.
  entry_ref find(const key_type& key, bool touch) {
    std::lock_guard guard(mutex_);
    auto it = entries_.find(key);
    if (it == entries_.end()) return nullptr;
    if (touch) it->second->access_stamp.store(next_access_stamp());
    return it->second;
  }

  // The entry with the greatest key not above key, with its key; a null
  // entry when there is none.
  std::pair<key_type, entry_ref> find_at_or_before(const key_type& key, bool touch) {
    std::lock_guard guard(mutex_);
    auto it = entries_.upper_bound(key);
    if (it == entries_.begin()) return {key_type{}, nullptr};
    --it;
    if (touch) it->second->access_stamp.store(next_access_stamp());
    return {it->first, it->second};
  }

  // Caches value under key unless an entry is there already; answers the
  // entry that is in the map (touched when touch is set).
  entry_ref insert(const key_type& key, value_type value, std::uint64_t cost, bool touch) {
    auto fresh = std::allocate_shared<entry_type>(allocator<entry_type>(), this->shared_from_this(),
                                                  cost, touch, std::move(value));
    add_to_index(pool(), fresh.get());
    entry_ref result;
    {
      std::lock_guard guard(mutex_);
      auto [it, inserted] = entries_.try_emplace(key, fresh);
      if (inserted) {
        fresh->in_map_ = true;
        fresh->position_ = it;
      } else if (touch) {
        it->second->access_stamp.store(next_access_stamp());
      }
      result = it->second;
    }
    return result;  // a losing fresh entry goes here, outside the lock
  }

  // Caches value under key in place of the entry there, if any; the entry
  // it replaces leaves the map and lives on with whoever still holds it.
  entry_ref assign(const key_type& key, value_type value, std::uint64_t cost, bool touch) {
    auto fresh = std::allocate_shared<entry_type>(allocator<entry_type>(), this->shared_from_this(),
                                                  cost, touch, std::move(value));
    add_to_index(pool(), fresh.get());
    entry_ref replaced;  // released after the lock
    {
      std::lock_guard guard(mutex_);
      auto [it, inserted] = entries_.try_emplace(key, fresh);
      if (!inserted) {
        replaced = std::move(it->second);
        replaced->in_map_ = false;
        it->second = fresh;
      }
      fresh->in_map_ = true;
      fresh->position_ = it;
    }
    return fresh;
  }

  // Takes the entry of key out of the map as a purge would: only when the
  // map holds the last reference to it. Answers whether it did.
  bool try_evict_key(const key_type& key) {
    entry_ref victim;  // destroyed after the lock
    std::lock_guard guard(mutex_);
    auto it = entries_.find(key);
    if (it == entries_.end() || it->second.use_count() != 1) return false;
    victim = std::move(it->second);
    victim->in_map_ = false;
    entries_.erase(it);
    return true;
  }

  // Takes every entry whose key and value satisfy pred(key, value) out of
  // the map; entries still referenced elsewhere live on outside it. pred
  // runs under the map lock, so it must neither allocate nor lock.
  template <class Pred>
  std::size_t erase_if(Pred pred) {
    key_map<Traits> taken;  // destroyed after the lock
    std::lock_guard guard(mutex_);
    for (auto it = entries_.begin(); it != entries_.end();) {
      if (pred(it->first, std::as_const(it->second->value()))) {
        it->second->in_map_ = false;
        taken.insert(entries_.extract(it++));
      } else {
        ++it;
      }
    }
    return taken.size();
  }

  // Drops every entry the map holds. Entries still referenced elsewhere live
  // on outside the map.
  void clear() {
    key_map<Traits> taken;
    {
      std::lock_guard guard(mutex_);
      for (auto& [key, entry] : entries_) entry->in_map_ = false;
      taken.swap(entries_);
    }
  }

  std::size_t size() {
    std::lock_guard guard(mutex_);
    return entries_.size();
  }

  static value_ref share_value(const entry_ref& entry) {
    return entry ? value_ref(entry, &entry->value()) : nullptr;
  }

 private:
  struct private_tag {};
  friend class cache_entry<Traits>;

 public:
  cache_map(private_tag, create_function create, memory_pool& pool)
      : cache_map_base(pool), create_(std::move(create)) {}

 private:
  // Under the pool's index lock; takes the map lock.
  std::shared_ptr<cache_entry_base> evict(entry_type* entry) {
    std::lock_guard guard(mutex_);
    if (!entry->in_map_ || entry->position_->second.use_count() != 1) return nullptr;
    std::shared_ptr<cache_entry_base> last = std::move(entry->position_->second);
    entries_.erase(entry->position_);
    entry->in_map_ = false;
    return last;
  }

  create_function create_;
  key_map<Traits> entries_;  // under mutex_
};

// Holds a cache map for its owner and empties it when the owner goes, since
// the map and its entries keep each other alive.
template <cache_traits Traits>
class cache_map_owner {
 public:
  explicit cache_map_owner(typename cache_map<Traits>::create_function create = {})
      : map_(cache_map<Traits>::create(std::move(create))) {}
  ~cache_map_owner() { map_->clear(); }
  cache_map_owner(const cache_map_owner&) = delete;
  cache_map_owner& operator=(const cache_map_owner&) = delete;

  cache_map<Traits>* operator->() const { return map_.get(); }
  cache_map<Traits>& operator*() const { return *map_; }

 private:
  std::shared_ptr<cache_map<Traits>> map_;
};

template <cache_traits Traits>
std::shared_ptr<cache_entry_base> cache_entry<Traits>::try_evict() {
  return static_cast<cache_map<Traits>*>(owner())->evict(this);
}

}  // namespace mvk::cache_detail
