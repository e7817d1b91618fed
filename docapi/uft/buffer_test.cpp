/*
 * Checks how buffers are made, resized, cloned, shared and pinned, largely by comparing block
 * words: an equal word means the same block, a different word a replacement. Where a resize should
 * replace the buffer, a second handle taken beforehand keeps the old block alive for comparison.
 * Some cases fill bytes through data() and then set the length in the struct by hand, because
 * writing bytes does not change the length.
 */
#include "docapi/uft/buffer.h"

#include <gtest/gtest.h>

#include <cstring>

#include "docapi/uft/runtime.h"
#include "docapi/uft/string.h"
#include "docapi/uft/struct_types.h"

namespace uft {
namespace {

TEST(Buffer, FromBytesIsWritableAndResizable) {
  const Buffer b = Buffer::fromBytes("abc", 3);
  EXPECT_EQ(b.flags(), kBufferWritable | kBufferResizable);
  EXPECT_EQ(b.length(), 3u);
  EXPECT_EQ(std::memcmp(b.data(), "abc", 3), 0);
  EXPECT_EQ(b.bufferStruct().pinCount, 0u);
  EXPECT_EQ(b.toString(), "uft::StdBufferManager");
  EXPECT_STREQ(Runtime::current().defaultBufferManager().name(), "uft::StdBufferManager");
}

TEST(Buffer, CapacityIsAtLeastOne) {
  const Buffer b(0, kBufferWritable);
  EXPECT_EQ(b.capacity(), 1u);
  EXPECT_EQ(b.length(), 0u);
}

TEST(Buffer, ResizeGrowsAResizableBufferInPlaceToTwiceItsCapacity) {
  Buffer b = Buffer::fromBytes("abcd", 4);
  const Word block = b.word();
  // The capacity is 4, so the manager grows it to max(6, 2 * 4) = 8. The later request for 100
  // exceeds 2 * 8 and is met exactly.
  b.resize(6);
  EXPECT_EQ(b.word(), block);
  EXPECT_EQ(b.capacity(), 8u);
  EXPECT_EQ(b.length(), 6u);
  EXPECT_EQ(std::memcmp(b.data(), "abcd", 4), 0);
  b.resize(100);
  EXPECT_EQ(b.capacity(), 100u);
}

TEST(Buffer, ResizeReplacesABufferThatCannotGrow) {
  Buffer b(4, kBufferWritable);
  std::memcpy(b.data(), "wxyz", 4);
  b.bufferStruct().length = 4;
  const Buffer original = b;
  // Without the resizable flag the 4-byte block cannot grow, so b moves to a new buffer while
  // original still sees length 4.
  b.resize(10);
  EXPECT_NE(b.word(), original.word());
  EXPECT_EQ(b.flags(), kBufferWritable | kBufferResizable);
  EXPECT_EQ(b.capacity(), 10u);
  EXPECT_EQ(b.length(), 10u);
  EXPECT_EQ(std::memcmp(b.data(), "wxyz", 4), 0);
  EXPECT_EQ(original.length(), 4u);
}

TEST(Buffer, ResizeOfAReadOnlyBufferWithRoomClonesItWritable) {
  Buffer b(8, 0);
  std::memcpy(b.data(), "ro", 2);
  b.bufferStruct().length = 2;
  const Buffer original = b;
  // Length 1 fits the capacity of 8, so the missing writable flag alone forces the clone, which
  // does not become resizable.
  b.resize(1);
  EXPECT_NE(b.word(), original.word());
  EXPECT_EQ(b.flags(), kBufferWritable);
  EXPECT_EQ(b.length(), 1u);
  EXPECT_EQ(b.data()[0], 'r');
}

TEST(Buffer, ReserveBelowTheLengthTruncates) {
  Buffer b = Buffer::fromBytes("abcdef", 6);
  b.bufferStruct().manager->reserve(b.bufferStruct(), 3);
  EXPECT_EQ(b.length(), 3u);
  EXPECT_EQ(b.capacity(), 3u);
  EXPECT_EQ(std::memcmp(b.data(), "abc", 3), 0);
}

TEST(Buffer, CloneOfAnEmptyBufferHasOneByte) {
  const Buffer b(16, kBufferWritable | kBufferResizable);
  Buffer copy = b;
  copy.makeUnique();
  EXPECT_NE(copy.word(), b.word());
  EXPECT_EQ(copy.capacity(), 1u);
  EXPECT_EQ(copy.length(), 0u);
  // The struct copy keeps the source's flags.
  EXPECT_EQ(copy.flags(), b.flags());
}

TEST(Buffer, WritableCopySharesOnlyWhenAlone) {
  Buffer alone = Buffer::fromBytes("x", 1);
  const Word block = alone.word();
  {
    // The move leaves the argument as the block's one holder. Passing shared by copy further down
    // makes a second holder, hence a clone.
    const Buffer same = Buffer::writableCopy(std::move(alone));
    EXPECT_EQ(same.word(), block);
  }
  const Buffer shared = Buffer::fromBytes("y", 1);
  const Buffer copy = Buffer::writableCopy(shared);
  EXPECT_NE(copy.word(), shared.word());
  EXPECT_EQ(copy.data()[0], 'y');
}

TEST(Buffer, PinsCount) {
  const Buffer b = Buffer::fromBytes("p", 1);
  b.pin();
  b.pin();
  EXPECT_EQ(b.bufferStruct().pinCount, 2u);
  b.unpin();
  EXPECT_EQ(b.bufferStruct().pinCount, 1u);
  b.unpin();
}

TEST(Buffer, BlankStructStringForm) {
  Value blank;
  blank.newStruct(types::kBufferStruct);
  EXPECT_EQ(blank.toString(), "uft::BufferStruct[BLANK]");
  // The same block comes back, not a copy, even when the struct is blank.
  EXPECT_TRUE(Buffer::fromValue(blank).word() == blank.word());
  EXPECT_TRUE(Buffer::fromValue(String("not a buffer")).isNull());
}

}  // namespace
}  // namespace uft
