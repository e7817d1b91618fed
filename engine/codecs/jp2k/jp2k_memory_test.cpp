/*
 * Tests the memory functions, the block arena, the bounds-checked pointer and the stream against
 * small in-memory clients. The memory tests swap in a table that counts its calls, which shows
 * when the library asks its client for something and when it settles the matter alone. That table
 * is registered for the whole process, so the fixture saves the previous one and puts it back
 * after each test.
 */
#include "engine/codecs/jp2k/jp2k_memory.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "engine/codecs/jp2k/jp2k_block_arena.h"
#include "engine/codecs/jp2k/jp2k_safe_pointer.h"
#include "engine/codecs/jp2k/jp2k_stream.h"
#include "engine/codecs/jp2k/jp2k_test_support.h"

namespace {

// A client table over malloc that counts what the library asks of it.
struct Counts {
  int allocHandle = 0, lockHandle = 0, allocBlock = 0, copy = 0, fill = 0;
  std::size_t lastBlockSize = 0;
};
// Global because the table holds plain function pointers, which lambdas with captures cannot
// become.
Counts g_counts;

JP2KClientCallbacks CountingTable() {
  JP2KClientCallbacks t{};
  t.allocHandle = [](std::size_t) -> void* {
    ++g_counts.allocHandle;
    // calloc leaves the first byte 0, so a 1 found there later was written by the library.
    return std::calloc(1, 16);
  };
  t.lockHandle = [](void* h) -> void* {
    ++g_counts.lockHandle;
    // Differs from the handle on purpose, so a locked address cannot be mistaken for the handle
    // itself.
    return static_cast<char*>(h) + 8;
  };
  t.unlockHandle = [](void*) {};
  t.freeHandle = [](void* h) { std::free(h); };
  t.allocBlock = [](std::size_t n) -> void* {
    ++g_counts.allocBlock;
    g_counts.lastBlockSize = n;
    // Null for 0 bytes lets the tests reach the path where JP2KCalloc returns null without
    // throwing.
    return n == 0 ? nullptr : std::malloc(n);
  };
  t.freeBlock = [](void* p) { std::free(p); };
  t.copy = [](void* d, const void* s, std::uint32_t n) {
    ++g_counts.copy;
    // memmove, because the table allows the two ranges to overlap.
    std::memmove(d, s, n);
  };
  t.fill = [](void* d, int v, std::uint32_t n) {
    ++g_counts.fill;
    std::memset(d, v, n);
  };
  return t;
}

class JP2KMemoryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    jp2k_testing::RegisterClient();
    // Saved as a copy: the returned pointer refers to the library's own table, which the
    // registration below overwrites.
    saved_ = *JP2KGetClientCallbacks();
    table_ = CountingTable();
    JP2KSetClientCallbacks(&table_);
    g_counts = {};
  }
  void TearDown() override { JP2KSetClientCallbacks(&saved_); }

  JP2KClientCallbacks saved_{}, table_{};
};

// Gives the code of the IJP2KException that f throws, or 0 if it throws nothing. Other exceptions
// pass through and fail the test.
int CodeOf(auto&& f) {
  try {
    f();
  } catch (const IJP2KException& e) {
    return e.code;
  }
  return 0;
}

TEST_F(JP2KMemoryTest, ZeroedAllocationOfNothingMayBeNullWithoutThrowing) {
  void* p = nullptr;
  EXPECT_EQ(CodeOf([&] { p = JP2KCalloc(0, 16); }), 0);
  EXPECT_EQ(p, nullptr);  // what this client gives for a 0-byte request
  // The empty request still reaches the client once; it is not answered early.
  EXPECT_EQ(g_counts.allocBlock, 1);
}

TEST_F(JP2KMemoryTest, OversizedZeroedAllocationThrowsBeforeAskingTheClient) {
  // The product is 2^32, which would wrap to 0 in 32-bit arithmetic and look like an empty
  // request.
  EXPECT_EQ(CodeOf([] { JP2KCalloc(65536, 65536); }), kJP2KOutOfMemory);
  EXPECT_EQ(g_counts.allocBlock, 0);
}

TEST_F(JP2KMemoryTest, NegativeOrHugeBlockSizesAreOutOfMemory) {
  EXPECT_EQ(CodeOf([] { JP2KMalloc(-1); }), kJP2KOutOfMemory);
  // 2^31 is one more than the largest size allowed.
  EXPECT_EQ(CodeOf([] { JP2KMalloc(std::int64_t{1} << 31); }), kJP2KOutOfMemory);
  EXPECT_EQ(g_counts.allocBlock, 0);
  // Size 0 is taken as 1.
  void* p = JP2KMalloc(0);
  EXPECT_EQ(g_counts.lastBlockSize, 1u);
  JP2KFree(p);
}

TEST_F(JP2KMemoryTest, CopyAndFillOfNothingDoNotCallTheClient) {
  char a[4] = {}, b[4] = {};
  JP2KMemcpy(a, b, 0);
  JP2KMemcpy(nullptr, b, 4);
  JP2KMemset(a, 1, 0);
  EXPECT_EQ(g_counts.copy, 0);
  EXPECT_EQ(g_counts.fill, 0);
  JP2KMemcpy(a, b, 4);
  EXPECT_EQ(g_counts.copy, 1);
}

TEST_F(JP2KMemoryTest, HandlesAreMarkedAndOnlyMarkedHandlesAreLocked) {
  EXPECT_EQ(JP2KLockHandle(nullptr), nullptr);
  // The first byte is 0, not the mark, so the client's lock function must not be reached.
  unsigned char foreign[16] = {};
  EXPECT_EQ(JP2KLockHandle(foreign), nullptr);
  EXPECT_EQ(g_counts.lockHandle, 0);
  JP2KHandle h = JP2KAllocHandle(0);
  EXPECT_EQ(*static_cast<unsigned char*>(h), 1);
  EXPECT_NE(JP2KLockHandle(h), nullptr);
  EXPECT_EQ(g_counts.lockHandle, 1);
  JP2KFreeHandle(h);
}

TEST_F(JP2KMemoryTest, ReallocKeepsThePrefixAndZeroesTheRest) {
  auto* p = static_cast<unsigned char*>(JP2KMalloc(4));
  std::memcpy(p, "abcd", 4);
  p = static_cast<unsigned char*>(JP2KRealloc(p, 4, 8));
  // The client's malloc does not clear memory, so the four zero bytes come from the library.
  EXPECT_EQ(std::memcmp(p, "abcd\0\0\0\0", 8), 0);
  JP2KFree(p);
}

class JP2KBlockArenaTest : public ::testing::Test {
 protected:
  void SetUp() override { jp2k_testing::RegisterClient(); }
};

// The end is exclusive: the address base + size is already outside the block.
bool InBlock(const JP2KArenaBlock* b, const void* p) {
  auto* c = static_cast<const unsigned char*>(p);
  return c >= b->base && c < b->base + b->size;
}

TEST_F(JP2KBlockArenaTest, PiecesAreAlignedAndSpillIntoANewBlock) {
  JP2KBlockArena arena;
  ASSERT_EQ(JP2KArenaSetUp(&arena, 96, 32), 0);
  // The block is the requested 96 bytes plus the alignment of 32.
  ASSERT_EQ(arena.first->size, 128);
  void* a = JP2KArenaAllocate(&arena, 40);
  void* b = JP2KArenaAllocate(&arena, 40);
  // A 40-byte piece occupies two 32-byte units, so b starts 64 bytes after a. A third would start
  // 128 bytes after a, past the end of the 128-byte block.
  void* c = JP2KArenaAllocate(&arena, 40);
  for (void* p : {a, b, c}) EXPECT_EQ(reinterpret_cast<std::uintptr_t>(p) % 32, 0u);
  EXPECT_TRUE(InBlock(arena.first, a));
  EXPECT_TRUE(InBlock(arena.first, b));
  EXPECT_EQ(static_cast<char*>(b) - static_cast<char*>(a), 64);
  EXPECT_FALSE(InBlock(arena.first, c));
  EXPECT_EQ(arena.blockCount, 2);
  JP2KArenaDestroy(&arena);
}

TEST_F(JP2KBlockArenaTest, APieceExactlyFillingTheRestDoesNotFit) {
  JP2KBlockArena arena;
  ASSERT_EQ(JP2KArenaSetUp(&arena, 64, 1), 0);  // one block of 65 bytes
  void* a = JP2KArenaAllocate(&arena, 65);
  EXPECT_FALSE(InBlock(arena.first, a));
  // The 65-byte piece went to another block, but the first one is still used for a piece that
  // leaves a byte to spare.
  void* b = JP2KArenaAllocate(&arena, 64);
  EXPECT_TRUE(InBlock(arena.first, b));
  JP2KArenaDestroy(&arena);
}

TEST_F(JP2KBlockArenaTest, ReleasingEverythingRewindsOnlyPastTheSecondBlock) {
  JP2KBlockArena arena;
  ASSERT_EQ(JP2KArenaSetUp(&arena, 64, 8), 0);
  // Blocks are 64 + 8 = 72 bytes, so two pieces of 50 cannot share one.
  void* a = JP2KArenaAllocate(&arena, 50);
  void* b = JP2KArenaAllocate(&arena, 50);  // second block
  JP2KArenaRelease(&arena, a);
  JP2KArenaRelease(&arena, b);
  // Both pieces are back, yet the arena stays on its second block with the cursor advanced, which
  // is why the next 50 bytes open a third.
  EXPECT_EQ(arena.currentIndex, 1);
  EXPECT_NE(arena.current->cursor, arena.current->base);  // not rewound
  void* c = JP2KArenaAllocate(&arena, 50);                // third block
  EXPECT_EQ(arena.currentIndex, 2);
  JP2KArenaRelease(&arena, c);
  // Released while on the third block, the last piece sends the arena back to its first block with
  // an empty cursor.
  EXPECT_EQ(arena.currentIndex, 0);
  EXPECT_EQ(arena.first->cursor, arena.first->base);
  JP2KArenaDestroy(&arena);
}

TEST_F(JP2KBlockArenaTest, RewindingAnArenaWithoutBlocksFails) {
  JP2KBlockArena arena;
  JP2KArenaClear(&arena);
  EXPECT_EQ(JP2KArenaRewind(&arena), kJP2KArenaNotSetUp);
  EXPECT_EQ(CodeOf([&] { JP2KArenaAllocate(&arena, -1); }), kJP2KOutOfMemory);
}

TEST(JP2KSafePointer, AccessOutsideTheBufferThrowsCode14) {
  int values[3] = {1, 2, 3};
  // The second argument is one past the last element, so index 3 is the first one refused.
  JP2KSafePointer<int> p(values, values + 3);
  EXPECT_EQ(p[2], 3);
  EXPECT_EQ(CodeOf([&] { (void)p[3]; }), kJP2KBoundsCheckFailed);
  EXPECT_EQ(CodeOf([&] { (void)p[-1]; }), kJP2KBoundsCheckFailed);
}

class JP2KStreamTest : public ::testing::Test {
 protected:
  void SetUp() override {
    source_.data = std::string(10000, 'x');
    table_ = jp2k_testing::MemoryStreamCallbacks();
  }
  jp2k_testing::MemoryStream source_;
  JP2KStreamCallbacks table_{};
};

TEST_F(JP2KStreamTest, OpenNeedsAStreamATableAndReadability) {
  JP2KStream s;
  EXPECT_EQ(s.Open(nullptr, &table_, 0), kJP2KInvalidArgument);
  EXPECT_EQ(s.Open(&source_, nullptr, 0), kJP2KInvalidArgument);
  EXPECT_EQ(s.Open(&source_, &table_, 1), kJP2KInvalidArgument);  // cannot write
  EXPECT_EQ(s.Open(&source_, &table_, 0), 0);
  EXPECT_TRUE(s.readOnly);
}

TEST_F(JP2KStreamTest, SeekingBeforeTheStartFailsAndKeepsThePosition) {
  JP2KStream s;
  ASSERT_EQ(s.Open(&source_, &table_, 0), 0);
  char buf[10];
  s.Read(buf, 10);
  EXPECT_EQ(s.Seek(kJP2KSeekStart, -1), kJP2KSeekInvalidPosition);
  EXPECT_EQ(s.Position(), 10);
  // The position is still 10 after the failed seek, and 10 - 11 = -1 lies before the start.
  EXPECT_EQ(s.Seek(kJP2KSeekCurrent, -11), kJP2KSeekInvalidPosition);
  EXPECT_EQ(s.Seek(kJP2KSeekCurrent, 5), 15);
  EXPECT_EQ(s.Seek(kJP2KSeekEnd, 0), 10000);
}

TEST_F(JP2KStreamTest, AStreamThatCannotSeekMovesForwardByReading) {
  source_.seekable = false;
  JP2KStream s;
  ASSERT_EQ(s.Open(&source_, &table_, 0), 0);
  EXPECT_EQ(s.Seek(kJP2KSeekCurrent, 9000), 9000);
  // 9000 bytes take 4096 + 4096 + 808, hence at least three reads.
  EXPECT_GE(source_.reads, 3);  // pieces of at most 4096 bytes
  // A relative step backwards is no error here: it returns the unchanged position. The absolute
  // seek below does report that the stream cannot seek.
  EXPECT_EQ(s.Seek(kJP2KSeekCurrent, -100), 9000);
  EXPECT_EQ(s.Seek(kJP2KSeekStart, 0), kJP2KSeekNotSeekable);
  // 9000 + 5000 would be 14000, but the data ends at 10000.
  EXPECT_EQ(s.Seek(kJP2KSeekCurrent, 5000), 10000);  // stops at the end
}

}  // namespace
