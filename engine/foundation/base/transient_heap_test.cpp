#include "engine/foundation/base/transient_heap.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "engine/foundation/base/engine_heap.h"

namespace mvk {
namespace {

std::uintptr_t address(const void* p) { return reinterpret_cast<std::uintptr_t>(p); }

TEST(TransientHeap, BlockSizeRoundsUpAndThresholdIsClamped) {
  struct Case {
    std::size_t block, threshold, want_block, want_threshold;
  };
  const Case cases[] = {
      {100, 4096, 104, 100},  // threshold limited to the unrounded block size
      {1024, 256, 1024, 256},
      {1024, 3, 1024, 8},  // at least 8
      {16384, 4096, 16384, 4096},
  };
  for (const Case& c : cases) {
    transient_heap heap(c.block, c.threshold);
    EXPECT_EQ(heap.block_size(), c.want_block) << c.block;
    EXPECT_EQ(heap.large_threshold(), c.want_threshold) << c.block;
  }
}

TEST(TransientHeap, GrowingBlocksDoubleUpToTheLargestAndStartOverWhenEmpty) {
  transient_heap heap(1024, 4096, 4096);
  EXPECT_EQ(heap.large_threshold(), 4096u);  // limited by the largest block
  // One request in each block of 1024 (the second as large as the first:
  // a heap just past its first block holds twice it), two in each of 2048
  // and 4096.
  for (int k = 0; k < 6; ++k) heap.allocate(1000, 8);
  EXPECT_EQ(heap.block_count(), 4u);
  EXPECT_EQ(heap.bytes_held(), 1024u + 1024u + 2048u + 4096u);
  heap.allocate(3000, 8);  // under the threshold: a block, no larger than the largest
  EXPECT_EQ(heap.block_count(), 5u);
  EXPECT_EQ(heap.large_count(), 0u);
  EXPECT_EQ(heap.bytes_held(), 1024u + 1024u + 2048u + 4096u + 4096u);
  heap.reset();
  heap.allocate(8, 8);
  EXPECT_EQ(heap.bytes_held(), 1024u);
  // Without a largest block, every block has the block size.
  transient_heap fixed(1024, 256);
  for (int k = 0; k < 6; ++k) fixed.allocate(200, 8);
  EXPECT_EQ(fixed.bytes_held(), 2048u);
}

TEST(TransientHeap, RequestsAtTheThresholdAreLargeAllocations) {
  transient_heap heap(1024, 3);  // threshold 8
  heap.allocate(7, 1);
  EXPECT_EQ(heap.block_count(), 1u);
  EXPECT_EQ(heap.large_count(), 0u);
  heap.allocate(8, 1);
  EXPECT_EQ(heap.large_count(), 1u);
  EXPECT_EQ(heap.bytes_held(), 1024u + 8u);
}

TEST(TransientHeap, AllocationsHonourAlignmentAndDoNotOverlap) {
  transient_heap heap(256, 128);
  std::vector<std::pair<unsigned char*, std::size_t>> blocks;
  const std::size_t alignments[] = {1, 2, 4, 8, 16, 32, 64, 128};
  for (int round = 0; round < 50; ++round) {
    for (std::size_t a : alignments) {
      const std::size_t n = 1 + (round * 37 + a) % 200;  // some large
      auto* p = static_cast<unsigned char*>(heap.allocate(n, a));
      ASSERT_EQ(address(p) % a, 0u);
      std::memset(p, round, n);
      blocks.push_back({p, n});
    }
  }
  for (std::size_t i = 0; i < blocks.size(); ++i) {
    for (std::size_t j = i + 1; j < blocks.size(); ++j) {
      const auto [p, n] = blocks[i];
      const auto [q, m] = blocks[j];
      ASSERT_TRUE(p + n <= q || q + m <= p) << i << " overlaps " << j;
    }
  }
}

TEST(TransientHeap, MarkOnAnEmptyHeapLeavesOneBlock) {
  transient_heap heap(1024, 256);
  EXPECT_EQ(heap.block_count(), 0u);
  { transient_heap::mark m(heap); }
  EXPECT_EQ(heap.block_count(), 1u);
  EXPECT_EQ(heap.bytes_held(), 1024u);
}

TEST(TransientHeap, ReleaseKeepsTheMarkedBlockAndOneSpare) {
  transient_heap heap(64, 64);
  void* first;
  {
    transient_heap::mark m(heap);
    first = heap.allocate(40, 8);  // block A
    heap.allocate(40, 8);          // B
    heap.allocate(40, 8);          // C
    heap.allocate(40, 8);          // D
    EXPECT_EQ(heap.block_count(), 4u);
  }
  EXPECT_EQ(heap.block_count(), 2u);
  // The heap is back at the start of A.
  EXPECT_EQ(heap.allocate(40, 8), first);
}

TEST(TransientHeap, SpareTooSmallForARequestIsFreedBeforeANewBlock) {
  transient_heap heap(64, 64);
  {
    transient_heap::mark m(heap);
    heap.allocate(40, 8);
    heap.allocate(40, 8);
    heap.allocate(40, 8);
  }
  ASSERT_EQ(heap.block_count(), 2u);  // A and its spare B
  heap.allocate(40, 8);               // fills A
  // 60 bytes at alignment 64 need up to 116 bytes: B (64) cannot take them.
  void* p = heap.allocate(60, 64);
  EXPECT_EQ(address(p) % 64, 0u);
  EXPECT_EQ(heap.block_count(), 2u);
  EXPECT_EQ(heap.bytes_held(), 64u + 116u);
}

// A block made larger than the block size for an over-aligned request must
// be usable up to its own capacity, or the request would loop for ever.
TEST(TransientHeap, OverAlignedRequestNearTheThresholdCompletes) {
  transient_heap heap(100, 4096);  // block 104, threshold 100
  heap.allocate(1, 1);
  for (int i = 0; i < 20; ++i) {
    void* p = heap.allocate(99, 64);
    EXPECT_EQ(address(p) % 64, 0u);
    std::memset(p, 0xAB, 99);
  }
}

struct Recorder {
  std::vector<std::string>* log;
  std::string name;
  Recorder(std::vector<std::string>* l, std::string n) : log(l), name(std::move(n)) {}
  ~Recorder() { log->push_back(name); }
};

TEST(TransientHeap, ReleaseRunsOnlyDestructorsSinceTheMarkNewestFirst) {
  std::vector<std::string> log;
  {
    transient_heap heap(1024, 256);
    heap.create<Recorder>(&log, "outer");
    {
      transient_heap::mark m(heap);
      heap.create<Recorder>(&log, "a");
      heap.create<Recorder>(&log, "b");
    }
    EXPECT_EQ(log, (std::vector<std::string>{"b", "a"}));
    log.clear();
  }
  EXPECT_EQ(log, (std::vector<std::string>{"outer"}));
}

TEST(TransientHeap, ArrayDestructorsRunLastElementFirst) {
  std::vector<std::string> log;
  transient_heap heap(1024, 256);
  {
    transient_heap::mark m(heap);
    Recorder* items = heap.allocate_array<Recorder>(3);
    for (int i = 0; i < 3; ++i) new (&items[i]) Recorder(&log, std::to_string(i));
    heap.register_destructor(items, 3);
  }
  EXPECT_EQ(log, (std::vector<std::string>{"2", "1", "0"}));
}

struct Throws {
  Throws() { throw std::runtime_error("no"); }
  ~Throws() {}
};

TEST(TransientHeap, FailedCreationGivesItsSpaceBack) {
  transient_heap heap(1024, 256);
  auto* before = static_cast<unsigned char*>(heap.allocate(8, 8));
  EXPECT_THROW(heap.create<Throws>(), std::runtime_error);
  EXPECT_EQ(heap.allocate(8, 8), before + 8);
  heap.reset();  // no destructor of the failed object may run
}

// Allocates from the heap it is made in, then fails.
struct ThrowsAfterAllocating {
  explicit ThrowsAfterAllocating(transient_heap& heap) {
    heap.allocate(16, 8);
    throw std::runtime_error("no");
  }
  ~ThrowsAfterAllocating() {}
};

TEST(TransientHeap, FailedCreationKeepsItsSpaceWhenItCannotTellItIsLast) {
  // Something else was allocated after the object: the heap stays where it
  // is (the space goes with the next mark instead).
  transient_heap heap(1024, 256);
  auto* before = static_cast<unsigned char*>(heap.allocate(8, 8));
  EXPECT_THROW(heap.create<ThrowsAfterAllocating>(heap), std::runtime_error);
  EXPECT_GT(static_cast<unsigned char*>(heap.allocate(8, 8)), before + 8 + 16);
  // A shared heap never gives back: another thread may have allocated.
  transient_heap shared(1024, 256);
  shared.set_shared(true);
  auto* first = static_cast<unsigned char*>(shared.allocate(8, 8));
  EXPECT_THROW(shared.create<Throws>(), std::runtime_error);
  EXPECT_NE(shared.allocate(8, 8), first + 8);
}

TEST(TransientHeap, ReleaseFreesLargeAllocationsMadeAfterTheMark) {
  transient_heap heap(1024, 256);
  heap.allocate(5000, 8);
  {
    transient_heap::mark m(heap);
    heap.allocate(300, 8);
    heap.allocate(7000, 64);
    EXPECT_EQ(heap.large_count(), 3u);
  }
  EXPECT_EQ(heap.large_count(), 1u);
  EXPECT_EQ(heap.bytes_held(), 1024u + 5000u);
}

TEST(TransientHeap, EverythingGoesBackToTheEngineHeap) {
  const std::uint64_t before = memory_in_use();
  {
    transient_heap heap(4096, 1024);
    for (int i = 0; i < 1000; ++i) heap.allocate(100 + i, 8);
    EXPECT_GT(memory_in_use(), before);
    heap.reset();
    EXPECT_EQ(memory_in_use(), before);
    heap.allocate(10, 8);
  }
  EXPECT_EQ(memory_in_use(), before);
}

TEST(TransientHeap, SharedHeapServesSeveralThreads) {
  transient_heap heap(512, 128);
  heap.set_shared(true);
  std::vector<std::thread> threads;
  std::vector<std::vector<unsigned char*>> results(4);
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&heap, &results, t] {
      for (int i = 0; i < 2000; ++i) {
        auto* p = static_cast<unsigned char*>(heap.allocate(16 + i % 150, 8));
        std::memset(p, t, 16);
        results[t].push_back(p);
      }
    });
  }
  for (auto& thread : threads) thread.join();
  for (int t = 0; t < 4; ++t)
    for (unsigned char* p : results[t])
      for (int k = 0; k < 16; ++k) ASSERT_EQ(p[k], t);
}

}  // namespace
}  // namespace mvk
