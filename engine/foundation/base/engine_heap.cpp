/*
 * Puts a 16-byte header in front of each real block, recording its size, its offset in the system
 * block and the counter charged, so a block can be freed from its address alone. The allocation
 * entries share one core: two first ask the resource pool for room, the third goes straight to the
 * core. Freeing takes the same charge back and reports the new use to the pool, if there is one.
 */
#include "engine/foundation/base/engine_heap.h"

#include <cstdlib>
#include <cstring>

#include "engine/foundation/base/resource_pool.h"
#include "engine/foundation/base/wrap_global.h"

namespace mvk {
namespace memory_detail {

memory_context& get_memory_context() {
  static constinit memory_context context;
  return context;
}

}  // namespace memory_detail

namespace {

using memory_detail::get_memory_context;

// Kept in the header at allocation, so that freeing debits the counter that was charged even when
// the large-block threshold has changed since.
constexpr std::uint64_t kCountedFlag = 1ull << 63;
constexpr std::size_t kHeaderSize = 16;

// Shared by every 0-byte request at alignment 8 or less; never charged.
alignas(16) unsigned char g_empty_block[16];

struct block_header {
  std::uint64_t size;
  std::uint64_t distance_and_flag;  // from the system block to the header
};

block_header* header_of(void* p) {
  auto address = reinterpret_cast<std::uintptr_t>(p);
  return reinterpret_cast<block_header*>((address & ~std::uintptr_t{7}) - kHeaderSize);
}

// The common core of the three allocation entries: null on failure.
void* raw_allocate(std::size_t n, std::size_t alignment) noexcept {
  if (alignment == 0) alignment = 1;
  if (n == 0 && alignment <= 8) return g_empty_block;
  // Bounding both values here also keeps the size sum below from overflowing; the rounding mask
  // needs a power of two.
  if (n > kMaxAllocation || (alignment & (alignment - 1)) != 0 || alignment > 4096) return nullptr;
  const std::size_t system_size = alignment <= 8 ? n + kHeaderSize : n + alignment - 8 + kHeaderSize;
  void* system_block = std::malloc(system_size);
  if (!system_block) return nullptr;
  auto& context = get_memory_context();
  const bool counted = n <= context.large_block_threshold.load();
  const auto base = reinterpret_cast<std::uintptr_t>(system_block);
  // Leaves room for the header, then rounds up. With alignment 64 and a base ending in 0x10, the
  // result ends in 0x40 and the header in 0x30, so distance is 32 and a 24-byte request is charged
  // 24 + 32 + 16 = 72.
  const std::uintptr_t result = (base + kHeaderSize + alignment - 1) & ~(std::uintptr_t{alignment} - 1);
  auto* header = header_of(reinterpret_cast<void*>(result));
  const std::uint64_t distance = reinterpret_cast<std::uintptr_t>(header) - base;
  header->size = n;
  header->distance_and_flag = distance | (counted ? kCountedFlag : 0);
  const std::uint64_t charge = n + distance + kHeaderSize;
  (counted ? context.counted_bytes : context.large_bytes).fetch_add(charge);
  return reinterpret_cast<void*>(result);
}

bool is_large(std::size_t n) { return n > get_memory_context().large_block_threshold.load(); }

}  // namespace

void* allocate(std::size_t size, std::size_t alignment) {
  // Large requests skip the room check, since they are not charged to the counted bytes.
  if (!is_large(size) && !memory_detail::get_memory_resource_pool().make_room(size))
    throw std::bad_alloc();
  void* p = raw_allocate(size, alignment);
  if (!p) throw std::bad_alloc();
  return p;
}

void* try_allocate(std::size_t size, std::size_t alignment) noexcept {
  try {
    if (!is_large(size) && !memory_detail::get_memory_resource_pool().make_room(size))
      return nullptr;
  } catch (...) {
    // An exception leaving this noexcept function would end the process, so a throw from the room
    // check becomes null too.
    return nullptr;
  }
  return raw_allocate(size, alignment);
}

void* allocate_without_purge(std::size_t size, std::size_t alignment) {
  void* p = raw_allocate(size, alignment);
  if (!p) throw std::bad_alloc();
  return p;
}

void deallocate(void* p) noexcept {
  if (!p || p == g_empty_block) return;
  block_header* header = header_of(p);
  // The header must be read in full before the free below, which releases it with the block.
  const std::uint64_t distance = header->distance_and_flag & ~kCountedFlag;
  const bool counted = (header->distance_and_flag & kCountedFlag) != 0;
  const std::uint64_t charge = header->size + distance + kHeaderSize;
  auto& context = get_memory_context();
  void* system_block = reinterpret_cast<unsigned char*>(header) - distance;
  std::free(system_block);
  if (counted) {
    // fetch_sub returns the value before the subtraction, so the charge is subtracted again to get
    // the present use.
    const std::uint64_t now = context.counted_bytes.fetch_sub(charge) - charge;
    if (auto* pool = wrap_global<memory_pool>::peek()) pool->note_freed(now);
  } else {
    context.large_bytes.fetch_sub(charge);
  }
}

bool set_memory_limits(std::uint64_t reclaim_threshold, std::uint64_t reclaim_amount,
                       std::uint64_t hard_limit, std::uint64_t large_block_threshold) {
  return memory_detail::get_memory_resource_pool().set_limits(reclaim_threshold, reclaim_amount,
                                                              hard_limit, large_block_threshold);
}

bool reclaim_memory(std::uint64_t target) {
  return memory_detail::get_memory_resource_pool().purge(target);
}

std::uint64_t memory_in_use() { return get_memory_context().counted_bytes.load(); }

}  // namespace mvk
