/*
 * Wraps malloc, realloc and free behind a call counter that can make a chosen call fail, and works
 * out buffer sizes in 64 bits under a settable pixel limit. Both allocators ask ShouldFail first,
 * so an induced failure looks to the caller like exhausted memory. The shared state sits in
 * relaxed atomics: single accesses do not race, but nothing orders one variable against another.
 */
#include "pods/image-cleaning/memory.h"

#include <atomic>
#include <cstdlib>

namespace Brightwash {
namespace memory_detail {

std::atomic<std::uint64_t> pixel_limit{std::uint64_t{1} << 28};
std::atomic<std::uint64_t> calls{0};
std::atomic<std::uint64_t> fail_at{0};
std::atomic<bool> fail_after{false};

// True when this call is one the tests asked to fail.
bool ShouldFail() {
  const std::uint64_t k = fail_at.load(std::memory_order_relaxed);
  const std::uint64_t n = calls.fetch_add(1, std::memory_order_relaxed) + 1;
  // The call is counted even when nothing is set to fail. With k = 2 only n = 2 fails, or n = 2,
  // 3, 4 and so on while fail_after is set.
  if (k == 0) return false;
  return n == k || (n > k && fail_after.load(std::memory_order_relaxed));
}

}  // namespace memory_detail

void* MemAlloc(std::size_t size) {
  if (memory_detail::ShouldFail()) return nullptr;
  return std::malloc(size == 0 ? 1 : size);
}

void* MemRealloc(void* p, std::size_t size) {
  if (memory_detail::ShouldFail()) return nullptr;
  // realloc with size 0 may free the block and return null, which a caller would read as a failure
  // with p still its own; asking for 1 byte avoids that.
  return std::realloc(p, size == 0 ? 1 : size);
}

void MemFree(void* p) { std::free(p); }

std::uint64_t GetPixelLimit() { return memory_detail::pixel_limit.load(std::memory_order_relaxed); }

void SetPixelLimit(std::uint64_t pixels) {
  memory_detail::pixel_limit.store(pixels, std::memory_order_relaxed);
}

bool RowsBytes(std::uint32_t width, std::uint32_t height, std::uint32_t row_bytes,
               std::uint32_t* bytes) {
  const std::uint64_t pixels = std::uint64_t{width} * height;
  const std::uint64_t total = std::uint64_t{row_bytes} * height;
  if (pixels > GetPixelLimit() || total > UINT32_MAX) return false;
  *bytes = static_cast<std::uint32_t>(total);
  return true;
}

bool BitmapBytes(std::uint32_t width, std::uint32_t height, std::uint32_t bytes_per_pixel,
                 std::uint32_t* bytes) {
  const std::uint64_t pixels = std::uint64_t{width} * height;
  if (pixels > GetPixelLimit()) return false;
  // Once pixels fits 32 bits the 64-bit product cannot wrap.
  if (pixels > UINT32_MAX || pixels * bytes_per_pixel > UINT32_MAX) return false;
  *bytes = static_cast<std::uint32_t>(pixels * bytes_per_pixel);
  return true;
}

namespace testing {

// Restarting the count makes k relative to this call: the next allocation is n = 1.
void FailAllocationAt(std::uint64_t k, bool fail_after_too) {
  memory_detail::fail_after.store(fail_after_too, std::memory_order_relaxed);
  memory_detail::calls.store(0, std::memory_order_relaxed);
  memory_detail::fail_at.store(k, std::memory_order_relaxed);
}

std::uint64_t AllocationCalls() { return memory_detail::calls.load(std::memory_order_relaxed); }

}  // namespace testing
}  // namespace Brightwash
