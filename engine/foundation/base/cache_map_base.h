// The part of every cache map that is not a template: its lock, the memory
// pool its entries are charged to, and the recording of entries in that
// pool's purge index.
//
// Lock order (shared with the pool): the pool's purge lock, then its index
// lock, then a map's lock (inside an entry's try_evict). A look-up takes the
// map lock and the index lock one after the other, never nested, and an entry
// is never destroyed under its map's lock, because its destructor takes the
// index lock.
#pragma once

#include <mutex>

#include "engine/foundation/base/cache_entry_base.h"
#include "engine/foundation/base/resource_pool.h"

namespace mvk::cache_detail {

class cache_map_base : public mvk_obj_no_purge {
 public:
  cache_map_base(const cache_map_base&) = delete;
  cache_map_base& operator=(const cache_map_base&) = delete;
  virtual ~cache_map_base() = default;

  memory_pool& pool() const { return pool_; }

  // Records the entry and its byte size in the pool's index (index lock only).
  static void add_to_index(memory_pool& pool, cache_entry_base* entry);
  // Removes the entry's record and takes its size off the pool's total.
  static void remove_from_index(memory_pool& pool, cache_entry_base* entry);

 protected:
  explicit cache_map_base(memory_pool& pool) : pool_(pool) {}

  // The map lock: guards the key map of the derived map and the entries'
  // in-map state. Nothing is allocated through the budget-checked heap and
  // no entry is destroyed while it is held.
  std::mutex mutex_;

 private:
  memory_pool& pool_;
};

}  // namespace mvk::cache_detail
