/*
 * Checks the heap through its public entries, mostly by comparing memory_in_use() before and after
 * an allocation and again after the free. Comparing with a starting value, not with zero, lets the
 * tests run while other blocks are live. Tests that change the limits rely on the fixture to
 * restore them, because the limits are shared by the whole process.
 */
#include "engine/foundation/base/engine_heap.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "engine/foundation/base/resource_pool.h"

namespace mvk {
namespace {

// Every test leaves the process-wide limits as it found them.
class EngineHeap : public ::testing::Test {
 protected:
  void TearDown() override {
    set_memory_limits(kDefaultReclaimThreshold, kDefaultReclaimAmount, kNoLimit, kNoLimit);
  }
};

TEST_F(EngineHeap, ZeroBytesAtSmallAlignmentIsOneSharedUnchargedBlock) {
  const std::uint64_t before = memory_in_use();
  void* a = allocate(0, 1);
  void* b = allocate(0, 8);
  EXPECT_EQ(a, b);
  EXPECT_EQ(memory_in_use(), before);
  deallocate(a);
  deallocate(b);
  EXPECT_EQ(memory_in_use(), before);

  // Alignment 16 is above the limit of 8 for the shared block, so even 0 bytes cost at least the
  // 16-byte header.
  void* c = allocate(0, 16);  // a real block with a header
  EXPECT_NE(c, a);
  EXPECT_GT(memory_in_use(), before);
  deallocate(c);
  EXPECT_EQ(memory_in_use(), before);
}

TEST_F(EngineHeap, ChargesSizePlusHeaderAndTakesItBack) {
  const std::uint64_t before = memory_in_use();
  void* p = allocate(100, 8);
  EXPECT_EQ(memory_in_use(), before + 100 + 16);
  std::memset(p, 0xAB, 100);
  deallocate(p);
  EXPECT_EQ(memory_in_use(), before);
}

TEST_F(EngineHeap, HonoursAlignment) {
  for (std::size_t alignment : {1u, 2u, 8u, 16u, 32u, 64u, 4096u}) {
    SCOPED_TRACE(alignment);
    const std::uint64_t before = memory_in_use();
    // The padding before the header varies with the address the system returns, so only the return
    // to the starting use is checked, not the exact charge.
    void* p = allocate(24, alignment);
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(p) % alignment, 0u);
    std::memset(p, 0, 24);
    deallocate(p);
    EXPECT_EQ(memory_in_use(), before);
  }
}

TEST_F(EngineHeap, RefusesMoreThan300MiB) {
  void* largest = try_allocate(kMaxAllocation, 8);  // served when the machine has it
  // The result may be null here, which deallocate ignores.
  deallocate(largest);
  EXPECT_THROW(allocate(kMaxAllocation + 1, 8), std::bad_alloc);
  EXPECT_EQ(try_allocate(kMaxAllocation + 1, 8), nullptr);
  EXPECT_THROW(allocate_without_purge(kMaxAllocation + 1, 8), std::bad_alloc);
}

TEST_F(EngineHeap, LargeBlocksAreNotCounted) {
  set_memory_limits(kDefaultReclaimThreshold, kDefaultReclaimAmount, kNoLimit, 1000);
  // Read after the limits are set, because setting them can purge at once and lower the use.
  const std::uint64_t before = memory_in_use();
  void* large = allocate(1001, 8);
  // The threshold itself still counts as small: 1000 is charged with its header, 1001 is not.
  void* small = allocate(1000, 8);
  EXPECT_EQ(memory_in_use(), before + 1000 + 16);
  deallocate(large);
  deallocate(small);
  EXPECT_EQ(memory_in_use(), before);
}

TEST_F(EngineHeap, HardLimitIsStrict) {
  const std::uint64_t use = memory_in_use();
  // Use + n must stay strictly below the hard limit.
  set_memory_limits(0, 0, use + 64, kNoLimit);
  EXPECT_EQ(try_allocate(64, 8), nullptr);
  EXPECT_THROW(allocate(64, 8), std::bad_alloc);
  void* p = try_allocate(63 - 16, 8);  // the room check is on the request, not the charge
  EXPECT_NE(p, nullptr);
  deallocate(p);
}

TEST_F(EngineHeap, StandardAllocatorAdaptor) {
  const std::uint64_t before = memory_in_use();
  {
    std::vector<int, allocator<int>> v(1000, 7);
    // At least 1000 ints of 4 bytes; the header comes on top, hence no exact comparison.
    EXPECT_GE(memory_in_use(), before + 4000);
  }
  EXPECT_EQ(memory_in_use(), before);
}

}  // namespace
}  // namespace mvk
