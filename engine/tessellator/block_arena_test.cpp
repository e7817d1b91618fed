#include "engine/tessellator/block_arena.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace BTESS {
namespace {

TEST(BlockArena, SmallRequestsShareABlockUntilItIsNearlyFull) {
  CArena arena(4000);
  auto* first = static_cast<unsigned char*>(arena.allocate(8));
  for (int i = 1; i < 499; ++i) {
    auto* piece = static_cast<unsigned char*>(arena.allocate(8));
    EXPECT_EQ(piece, first + 8 * i);
  }
  EXPECT_EQ(arena.blockCount(), 1u);
  arena.allocate(8);  // the first block was retired with 8 bytes left
  EXPECT_EQ(arena.blockCount(), 2u);
  // 3 bytes take 8; 5000 bytes get a block of their own.
  auto* a = static_cast<unsigned char*>(arena.allocate(3));
  auto* b = static_cast<unsigned char*>(arena.allocate(1));
  EXPECT_EQ(b - a, 8);
  EXPECT_EQ(reinterpret_cast<std::uintptr_t>(a) % 8, 0u);
  EXPECT_NE(arena.allocate(5000), nullptr);
  EXPECT_EQ(arena.blockCount(), 3u);
  EXPECT_EQ(arena.allocate(8), b + 8);  // the big block was retired at once
  EXPECT_EQ(arena.allocate(SIZE_MAX), nullptr);
}

TEST(BlockArena, ResetKeepsEveryBlock) {
  CArena arena(4000);
  for (int i = 0; i < 2000; ++i) arena.allocate(8);
  const std::size_t blocks = arena.blockCount();
  arena.reset();
  EXPECT_EQ(arena.blockCount(), blocks);
  for (int i = 0; i < 2000; ++i) arena.allocate(8);
  EXPECT_EQ(arena.blockCount(), blocks);
}

TEST(BlockArena, TrimKeepsAboutTheBytesAsked) {
  CArena arena(4000);
  for (int i = 0; i < 5; ++i) arena.allocate(3990);  // five full blocks
  EXPECT_EQ(arena.blockCount(), 5u);
  arena.trim(8000);
  EXPECT_EQ(arena.blockCount(), 2u);  // moved back while below 8000
  arena.trim(0);
  for (int i = 0; i < 5; ++i) arena.allocate(3000);  // five blocks, each with room left
  EXPECT_EQ(arena.blockCount(), 5u);
  arena.trim(8000);
  EXPECT_EQ(arena.blockCount(), 3u);  // up to the one that takes the total above 8000
  arena.trim(0);
  EXPECT_EQ(arena.blockCount(), 0u);
  EXPECT_NE(arena.allocate(8), nullptr);  // usable again
}

}  // namespace
}  // namespace BTESS
