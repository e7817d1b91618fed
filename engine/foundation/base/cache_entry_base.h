// What the memory resource pool sees of a cache entry: its access stamp, its
// cost, its byte size, and whether it agrees to be evicted. The cache
// template (cache_entry.h, cache_map.h) builds its entries on this base.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

namespace mvk {

// Marker of engine objects that are never themselves purged.
struct mvk_obj_no_purge {};

// The engine-wide access stamp: counts cache accesses, not time.
std::uint64_t next_access_stamp();
std::uint64_t current_access_stamp();

namespace cache_detail {

class cache_map_base;

class cache_entry_base : public mvk_obj_no_purge {
 public:
  cache_entry_base(const cache_entry_base&) = delete;
  cache_entry_base& operator=(const cache_entry_base&) = delete;
  virtual ~cache_entry_base();

  // Asked by a purge under the pool's index lock: when nothing outside the
  // cache holds the entry, take it out of its cache and hand over the last
  // owning reference; otherwise answer empty and change nothing.
  virtual std::shared_ptr<cache_entry_base> try_evict() = 0;
  // Measures the value again and passes the difference to the pool's total.
  virtual void update_size() = 0;

  // Adds the time of later work on the value (a font's glyphs, say) to the
  // cost, so that costly values are purged later.
  void add_cost(std::uint64_t ticks);

  std::atomic<std::uint64_t> access_stamp{0};
  // Time it took to build the value (steady-clock ticks), and later work.
  std::atomic<std::uint64_t> cost{0};
  // Bytes the value holds; the pool's index points here.
  std::atomic<std::uint64_t> byte_size{0};

 protected:
  cache_entry_base() = default;
  // An entry of a cache map: it keeps the map alive. A fresh stamp when
  // touch is set, else 0.
  cache_entry_base(std::shared_ptr<cache_map_base> owner, std::uint64_t cost, bool touch);

  cache_map_base* owner() const { return owner_.get(); }

 private:
  std::shared_ptr<cache_map_base> owner_;
};

}  // namespace cache_detail
}  // namespace mvk
