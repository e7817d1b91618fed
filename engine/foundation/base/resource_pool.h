// The engine-wide memory resource pool: the memory limits, and an index of
// every purgeable cache entry of the engine. When the heap needs room the
// pool purges entries, cheapest to rebuild per byte and least recently used
// first, until use is back under the limit.
//
// Lock order: the purge lock, then the index lock, then (inside an entry's
// try_evict) that entry's cache-map lock. Victims are destroyed after the
// index lock is released, because their destructors take it.
#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <mutex>
#include <vector>

#include "engine/foundation/base/cache_entry_base.h"
#include "engine/foundation/base/engine_heap.h"

namespace mvk {

struct memory_resource_traits {};

template <class Traits>
class resource_pool;

// Limits an engine host gets until it sets its own. With them a long batch
// run purges its caches instead of growing without end.
inline constexpr std::uint64_t kDefaultReclaimThreshold = 256ull << 20;
inline constexpr std::uint64_t kDefaultReclaimAmount = 32ull << 20;
inline constexpr std::uint64_t kNoLimit = ~std::uint64_t{0};

template <>
class resource_pool<memory_resource_traits> {
 public:
  resource_pool();
  // A pool of its own budget: bytes in use are read from in_use (kept by
  // whoever allocates what the pool's entries hold), with its own limits.
  resource_pool(std::atomic<std::uint64_t>& in_use, std::uint64_t reclaim_threshold,
                std::uint64_t reclaim_amount, std::uint64_t hard_limit);
  resource_pool(const resource_pool&) = delete;
  resource_pool& operator=(const resource_pool&) = delete;

  // Room check for n more bytes: purges when use would pass the limit, then
  // answers whether use stays under the hard limit. May throw std::bad_alloc
  // when the purge cannot get memory for its own work.
  bool make_room(std::uint64_t n);
  // Purges towards target counted bytes.
  bool purge(std::uint64_t target);

  bool set_limits(std::uint64_t reclaim_threshold, std::uint64_t reclaim_amount,
                  std::uint64_t hard_limit, std::uint64_t large_block_threshold);

  // Index records of cache entries.
  void add_to_index(cache_detail::cache_entry_base* entry);
  // The same with the entry's charge to this pool held elsewhere than its
  // byte_size (an entry charged to two pools).
  void add_to_index(cache_detail::cache_entry_base* entry, const std::atomic<std::uint64_t>* size);
  // Takes the entry's size off the total; false when it had no record.
  bool remove_from_index(cache_detail::cache_entry_base* entry);
  std::size_t index_size();

  // Sum of the sizes of indexed entries.
  std::atomic<std::uint64_t>& total() { return total_; }

  // After a free: lets the next purge start from the reclaim threshold again
  // once use has dropped well below the level the last purge reached.
  void note_freed(std::uint64_t counted_bytes);

 private:
  // The engine heap's context (the default pool), or null.
  memory_detail::memory_context* context_;
  std::atomic<std::uint64_t>& in_use_;
  std::mutex index_lock_;
  std::mutex purge_lock_;
  std::map<cache_detail::cache_entry_base*, const std::atomic<std::uint64_t>*> index_;
  std::atomic<std::uint64_t> total_{0};
  struct scored {
    double score;
    cache_detail::cache_entry_base* entry;
    const std::atomic<std::uint64_t>* size;
  };
  std::vector<scored> sort_buffer_;  // kept between purges
  std::atomic<std::uint64_t> reclaim_threshold_{kDefaultReclaimThreshold};
  std::atomic<std::uint64_t> reclaim_amount_{kDefaultReclaimAmount};
  std::atomic<std::uint64_t> hard_limit_{kNoLimit};
  std::atomic<std::uint64_t> last_purge_mark_{0};
};

using memory_pool = resource_pool<memory_resource_traits>;

// The pool every cache map records its entries in.
memory_pool& default_resource_pool();

namespace memory_detail {
memory_pool& get_memory_resource_pool();
}

}  // namespace mvk
