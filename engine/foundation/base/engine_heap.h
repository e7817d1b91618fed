// The counted engine heap. Every engine allocation goes through
// mvk::allocate and mvk::deallocate: the heap counts what it hands out,
// refuses what is too large and, before it hands out more, asks the memory
// resource pool to purge caches until use is back under the limits.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <new>

namespace mvk {

// Requests above this many bytes always fail.
inline constexpr std::uint64_t kMaxAllocation = 314572800;  // 300 MiB

inline constexpr std::size_t kDefaultAlignment = alignof(std::max_align_t);

// Throws std::bad_alloc when room cannot be made or the system refuses.
void* allocate(std::size_t size, std::size_t alignment = kDefaultAlignment);
// As allocate, but answers null instead of throwing.
void* try_allocate(std::size_t size, std::size_t alignment = kDefaultAlignment) noexcept;
// Charges without any room check or purge: for the purge itself and the cache
// machinery, which allocate while holding the pool's locks.
void* allocate_without_purge(std::size_t size, std::size_t alignment = kDefaultAlignment);
// Frees a block of any of the three; null is ignored.
void deallocate(void* p) noexcept;

// Sets the limits (bytes; all ones means none). Purges at once when use is
// over the new threshold. Answers whether use is under the hard limit.
bool set_memory_limits(std::uint64_t reclaim_threshold, std::uint64_t reclaim_amount,
                       std::uint64_t hard_limit, std::uint64_t large_block_threshold);
// Purges cache entries until use is at or below target.
bool reclaim_memory(std::uint64_t target);
// Bytes in use, not counting large blocks.
std::uint64_t memory_in_use();

namespace memory_detail {

// The heap's counters. They live for the whole process: blocks outlive any
// library release, and their charges must still be taken back.
struct memory_context {
  std::atomic<std::uint64_t> counted_bytes{0};
  std::atomic<std::uint64_t> large_bytes{0};
  std::atomic<std::uint64_t> large_block_threshold{~std::uint64_t{0}};
};

memory_context& get_memory_context();

}  // namespace memory_detail

// Standard allocator over the engine heap.
template <class T>
class allocator {
 public:
  using value_type = T;
  allocator() noexcept = default;
  template <class U>
  allocator(const allocator<U>&) noexcept {}

  T* allocate(std::size_t n) {
    if (n > kMaxAllocation / sizeof(T)) throw std::bad_alloc();
    return static_cast<T*>(mvk::allocate(n * sizeof(T), alignof(T)));
  }
  void deallocate(T* p, std::size_t) noexcept { mvk::deallocate(p); }

  template <class U>
  bool operator==(const allocator<U>&) const noexcept {
    return true;
  }
};

}  // namespace mvk
