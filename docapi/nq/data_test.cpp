/*
 * Checks who owns the bytes behind a Data: caller memory, a counted and pinned buffer, or nothing.
 * The cases change or drop the source and then look at what the copies still see.
 */
#include "docapi/nq/data.h"

#include <gtest/gtest.h>

#include <cstring>

#include "docapi/uft/buffer.h"
#include "docapi/uft/string.h"

namespace nq {
namespace {

TEST(NqData, TransientCopiesOwnTheirBytes) {
  char bytes[8] = "before";
  Data transient(bytes, 6);
  EXPECT_TRUE(transient.isTransient());
  Data copy = transient;
  EXPECT_FALSE(copy.isTransient());
  std::strcpy(bytes, "after!");
  // The transient Data follows the caller's array, while the copy made earlier keeps the old text.
  EXPECT_EQ(std::memcmp(transient.data(), "after!", 6), 0);
  EXPECT_EQ(std::memcmp(copy.data(), "before", 6), 0);
  Data assigned;
  assigned = transient;
  std::strcpy(bytes, "third.");
  EXPECT_EQ(std::memcmp(assigned.data(), "after!", 6), 0);
}

TEST(NqData, BufferDataIsPinnedWhileHeld) {
  const uft::Buffer buffer = uft::Buffer::fromBytes("xyz", 3);
  {
    const Data a(buffer);
    EXPECT_EQ(buffer.bufferStruct().pinCount, 1u);
    const Data b = a;
    EXPECT_EQ(buffer.bufferStruct().pinCount, 2u);
    EXPECT_EQ(b.data(), buffer.data());
    EXPECT_EQ(b.length(), 3u);
  }
  // With a and b gone both pins are returned, and the count of 1 is the local buffer's own
  // reference.
  EXPECT_EQ(buffer.bufferStruct().pinCount, 0u);
  EXPECT_EQ(buffer.block()->count(), 1u);
}

TEST(NqData, EmptyForms) {
  EXPECT_TRUE(Data().isEmpty());
  EXPECT_TRUE(Data(uft::Value()).isEmpty());
  // A null pointer wins over the length of 5.
  EXPECT_TRUE(Data(nullptr, 5).isEmpty());
  EXPECT_EQ(Data(nullptr, 5).data(), nullptr);
  const Data text(uft::String("held string"));
  EXPECT_EQ(text.length(), 11u);
  Data self(uft::Buffer::fromBytes("s", 1));
  Data& alias = self;
  // Self-assignment must leave the single reference in place.
  self = alias;
  EXPECT_EQ(self.length(), 1u);
}

}  // namespace
}  // namespace nq
