/*
 * Checks how the vector and the byte buffer replace their storage, and what survives the
 * replacement.
 */
#include "engine/foundation/base/transient_vector.h"

#include <gtest/gtest.h>

namespace mvk {
namespace {

TEST(TransientVector, GrowsByElevenAndKeepsItsElements) {
  transient_heap heap(4096, 1024);
  transient_vector<int> v(&heap);
  EXPECT_TRUE(v.empty());
  for (int i = 0; i < 30; ++i) v.push_back(i);
  EXPECT_EQ(v.size(), 30u);
  EXPECT_EQ(v.capacity(), 33u);  // 11, 22, 33
  for (int i = 0; i < 30; ++i) EXPECT_EQ(v[i], i);
  // An explicit reserve takes exactly the requested capacity; the step of eleven applies only to
  // push_back.
  v.reserve(1000);
  EXPECT_EQ(v.capacity(), 1000u);
  EXPECT_EQ(v[29], 29);
  v.clear();
  EXPECT_TRUE(v.empty());
  // SIZE_MAX exceeds SIZE_MAX / sizeof(int), so reserve throws before asking the heap for storage.
  EXPECT_THROW(v.reserve(SIZE_MAX), std::length_error);
}

TEST(TransientBuffer, EnsureSizeReplacesOnlyWhenTooSmall) {
  transient_heap heap(4096, 1024);
  transient_buffer buffer(&heap);
  buffer.ensure_size(10);
  std::uint8_t* first = buffer.data();
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(reinterpret_cast<std::uintptr_t>(first) % 8, 0u);
  buffer.ensure_size(8);
  EXPECT_EQ(buffer.data(), first);
  buffer.ensure_size(100);
  // The old ten bytes still belong to the heap, so the new block cannot share their address.
  EXPECT_NE(buffer.data(), first);
  EXPECT_EQ(buffer.size(), 100u);
}

}  // namespace
}  // namespace mvk
