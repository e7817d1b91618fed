// One entry of a cache map (cache_map.h): the single owner of a cached value,
// recorded in the memory pool's purge index with the value's byte size, its
// cost and its access stamp. An entry lives while its map or any caller
// holds it; the purge takes it only when its map holds the last reference.
//
// A cache instance plugs in through its traits (cache_traits below); every
// engine layer that caches (fonts, images, display lists, structure, reflow,
// tiles, the store's objects and cross-reference data, file blocks) supplies
// only its traits.
#pragma once

#include <concepts>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>

#include "engine/foundation/base/cache_entry_base.h"
#include "engine/foundation/base/cache_map_base.h"
#include "engine/foundation/base/engine_heap.h"

namespace mvk::cache_detail {

// What a cache instance supplies:
//   key_type      ordered by key_compare when the traits give one, else by <
//   value_type    the cached object, owned by its entry
//   size_of(v)    the bytes v holds now (its rule for update_size)
template <class Traits>
concept cache_traits = requires(const typename Traits::value_type& value) {
  typename Traits::key_type;
  typename Traits::value_type;
  { Traits::size_of(value) } -> std::convertible_to<std::uint64_t>;
};

template <class Traits>
struct key_compare_of {
  using type = std::less<typename Traits::key_type>;
};
template <class Traits>
requires requires { typename Traits::key_compare; }
struct key_compare_of<Traits> {
  using type = typename Traits::key_compare;
};

// Allocator of the key map's nodes. They are made under the map lock, where
// a budget-checked allocation could start a purge that needs this very lock.
template <class T>
class node_allocator {
 public:
  using value_type = T;
  node_allocator() noexcept = default;
  template <class U>
  node_allocator(const node_allocator<U>&) noexcept {}

  T* allocate(std::size_t n) {
    if (n > kMaxAllocation / sizeof(T)) throw std::bad_alloc();
    return static_cast<T*>(allocate_without_purge(n * sizeof(T), alignof(T)));
  }
  void deallocate(T* p, std::size_t) noexcept { mvk::deallocate(p); }

  template <class U>
  bool operator==(const node_allocator<U>&) const noexcept {
    return true;
  }
};

template <cache_traits Traits>
class cache_entry;

template <cache_traits Traits>
class cache_map;

// The key map of a cache map: key → the map's reference to the entry.
template <cache_traits Traits>
using key_map =
    std::map<typename Traits::key_type, std::shared_ptr<cache_entry<Traits>>,
             typename key_compare_of<Traits>::type,
             node_allocator<
                 std::pair<const typename Traits::key_type, std::shared_ptr<cache_entry<Traits>>>>>;

template <cache_traits Traits>
class cache_entry final : public cache_entry_base {
 public:
  using key_type = typename Traits::key_type;
  using value_type = typename Traits::value_type;

  // Charges the value's size to the pool's total at once; the map records
  // the entry in the pool's index afterwards.
  cache_entry(std::shared_ptr<cache_map<Traits>> owner, std::uint64_t cost, bool touch,
              value_type value)
      : cache_entry_base(std::move(owner), cost, touch), value_(std::move(value)) {
    update_size();
  }

  // Leaves the index first: a purge that still sees the entry waits on the
  // index lock, so it never asks an entry that is going away.
  ~cache_entry() override { cache_map_base::remove_from_index(owner()->pool(), this); }

  std::shared_ptr<cache_entry_base> try_evict() override;  // in cache_map.h

  void update_size() override {
    const std::uint64_t now = Traits::size_of(value_);
    const std::uint64_t old = byte_size.exchange(now);
    owner()->pool().total().fetch_add(now - old);  // wraps when it shrank
  }

  value_type& value() { return value_; }
  const value_type& value() const { return value_; }

 private:
  friend class cache_map<Traits>;

  // Both under the map lock.
  bool in_map_ = false;
  typename key_map<Traits>::iterator position_{};

  value_type value_;
};

}  // namespace mvk::cache_detail
