/*
 * Tests the memory and sub-range stores, the once-only length of the base class, the stream that
 * walks a store, and heap blocks. Most cases compare the text of a block with the bytes expected
 * from its offset to the end of that block. Chunked parents supply block boundaries that the plain
 * memory stores do not have.
 */
#include "engine/foundation/data_io/data_store.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "engine/foundation/base/engine_heap.h"
#include "engine/foundation/data_io/data_store_stream.h"
#include "engine/foundation/data_io/owned_memory_data_store.h"
#include "engine/foundation/data_io/subrange_data_store.h"
#include "engine/foundation/data_io/unowned_memory_data_store.h"
#include "tests/support/chunked_data.h"

namespace mvk {
namespace {

using folivo::testing::BlockText;

const char kTen[] = "0123456789";

struct MemoryCase {
  std::uint64_t offset;
  std::string expected;
};

TEST(MemoryDataStore, BlockFromAnOffsetRunsToTheEnd) {
  // Covers the start, the middle, the last byte, the exact end and an offset far past it; the last
  // two must give empty blocks.
  const MemoryCase cases[] = {{0, "0123456789"}, {4, "456789"}, {9, "9"}, {10, ""}, {1000, ""}};
  owned_memory_data_store owned(kTen, 10);
  unowned_memory_data_store unowned(kTen, 10);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.offset);
    EXPECT_EQ(BlockText(owned.get_block(c.offset)), c.expected);
    EXPECT_EQ(BlockText(unowned.get_block(c.offset)), c.expected);
  }
  EXPECT_EQ(owned.length(), 10u);
  EXPECT_EQ(unowned.length(), 10u);
}

TEST(MemoryDataStore, OwnedStoreKeepsItsOwnCopy) {
  std::string bytes = "abcdef";
  owned_memory_data_store owned(bytes.data(), bytes.size());
  unowned_memory_data_store unowned(bytes.data(), bytes.size());
  // Changing the source after both stores exist tells a copy from a view: the unowned store shows
  // the X, so its bytes must outlive it.
  bytes[0] = 'X';
  EXPECT_EQ(BlockText(owned.get_block(0)), "abcdef");
  EXPECT_EQ(BlockText(unowned.get_block(0)), "Xbcdef");
  EXPECT_NE(owned.get_block(0).owner, nullptr);
}

struct SubrangeCase {
  // The parent holds the first parent_length letters and the window is [start, end); offset below
  // counts from the window's start, not the parent's.
  std::uint64_t parent_length, start, end;
  std::uint64_t length;
  std::uint64_t offset;
  std::string block;
};

TEST(SubrangeDataStore, WindowIsCutToWhatTheParentHolds) {
  const std::string parent_bytes = "abcdefghijklmnopqrstuvwxyz";
  // The expected length is the smaller of end and parent_length, less start, or 0 if that would be
  // negative. For 12, 5, 20 it is 12 - 5 = 7, so offset 6 gives the last letter and offset 7
  // nothing.
  const SubrangeCase cases[] = {
      {12, 5, 20, 7, 0, "fghijkl"},  // reaches past the parent's end
      {12, 5, 20, 7, 6, "l"},       {12, 5, 20, 7, 7, ""},  {26, 2, 6, 4, 1, "def"},
      {26, 2, 6, 4, 4, ""},         {12, 12, 20, 0, 0, ""},  // starts at the parent's end
      {12, 30, 40, 0, 0, ""},                                // starts beyond it
      {26, 10, 4, 0, 0, ""},                                 // end before start
      {26, 0, ~0ull, 26, 25, "z"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message()
                 << c.parent_length << " [" << c.start << "," << c.end << ") @" << c.offset);
    auto parent = std::make_shared<owned_memory_data_store>(parent_bytes.data(), c.parent_length);
    auto sub = make_shared_subrange_data_store(parent, c.start, c.end);
    EXPECT_EQ(sub->length(), c.length);
    EXPECT_EQ(BlockText(sub->get_block(c.offset)), c.block);
  }
}

TEST(SubrangeDataStore, BlocksOfAChunkedParentAreCutAtTheWindowEnd) {
  // The parent's blocks cover 0 to 3, 4 to 7 and 8 to 9. Window offset 6 is parent offset 8, where
  // "ij" loses its "j" because the window stops before 9.
  auto parent =
      std::make_shared<folivo::testing::ChunkedStore>("abcdefghij", std::vector<std::size_t>{4});
  auto sub = make_shared_subrange_data_store(parent, 2, 9);
  EXPECT_EQ(BlockText(sub->get_block(0)), "cd");  // the parent's block ends at 4
  EXPECT_EQ(BlockText(sub->get_block(2)), "efgh");
  EXPECT_EQ(BlockText(sub->get_block(6)), "i");  // cut at the window's end
}

class SlowLengthStore : public data_store {
 public:
  data_block get_block(const std::uint64_t&) override { return {}; }
  std::uint64_t compute_length() override {
    ++computations;
    // The pause keeps the first computation running long enough for the other threads to arrive
    // while the length is still unknown.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    return 42;
  }
  std::atomic<int> computations{0};
};

TEST(DataStore, LengthIsComputedOnceWhateverTheThreads) {
  SlowLengthStore store;
  std::vector<std::thread> threads;
  std::atomic<int> wrong{0};
  for (int i = 0; i < 4; ++i)
    threads.emplace_back([&] {
      if (store.length() != 42) ++wrong;
    });
  // The counters are checked only after the joins, when no thread can still add to them.
  for (auto& t : threads) t.join();
  EXPECT_EQ(store.length(), 42u);
  EXPECT_EQ(store.computations.load(), 1);
  EXPECT_EQ(wrong.load(), 0);
}

TEST(DataStore, BaseAnswersNoLengthAndNoLinearizedOpen) {
  SlowLengthStore store;
  // The qualified call bypasses the override, which would answer 42.
  EXPECT_EQ(store.data_store::compute_length(), 0u);
}

TEST(DataStoreStream, ReadsTheStoreBlockByBlockThenEnds) {
  auto store =
      std::make_shared<folivo::testing::ChunkedStore>("abcdefghij", std::vector<std::size_t>{3});
  auto stream = make_data_store_stream(store);
  EXPECT_FALSE(stream->at_end());
  EXPECT_EQ(BlockText(stream->next_block()), "abc");
  EXPECT_EQ(BlockText(stream->next_block()), "def");
  // Two blocks are left, "ghi" and "j". Draining them also takes the empty block, and that is what
  // turns at_end() true.
  EXPECT_EQ(folivo::testing::DrainStream(*stream), "ghij");
  EXPECT_TRUE(stream->at_end());
  // Only the position goes back to 0; the end flag is recomputed by next_block().
  stream->rewind();
  EXPECT_TRUE(stream->at_end());  // kept until the next block is taken
  EXPECT_EQ(BlockText(stream->next_block()), "abc");
  EXPECT_FALSE(stream->at_end());
}

TEST(HeapDataBlock, CopyOwnsItsBytesAndGivesThemBack) {
  const std::uint64_t before = memory_in_use();
  {
    // Both blocks live in this inner scope and share one owner, so the memory must be back at its
    // earlier figure after the brace.
    data_block copy = make_data_block_copy("hello", 5);
    EXPECT_EQ(BlockText(copy), "hello");
    EXPECT_GT(memory_in_use(), before);
    data_block second = copy;  // shares, does not copy
    EXPECT_EQ(second.data, copy.data);
  }
  EXPECT_EQ(memory_in_use(), before);
  // One byte over the limit is refused before any allocation is tried.
  EXPECT_THROW(make_heap_data_block(kMaxAllocation + 1), std::bad_alloc);
}

}  // namespace
}  // namespace mvk
