/*
 * Checks that elements keep their addresses and order as the stack grows, shrinks and is walked
 * across chunk borders. Small chunk sizes are chosen so that a few pushes cross several borders.
 */
#include "engine/foundation/base/stack.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/foundation/base/exceptions.h"
#include "engine/foundation/base/transient_heap.h"

namespace morvane {
namespace {

TEST(Stack, ElementsStayPutAcrossChunks) {
  Stack<int, HeapAllocator> stack;  // chunks of 32, then 64
  std::vector<int*> addresses;
  for (int i = 0; i < 200; ++i) addresses.push_back(&stack.Push(i));
  for (int i = 0; i < 200; ++i) EXPECT_EQ(*addresses[i], i);
  EXPECT_EQ(stack.size(), 200u);
  EXPECT_EQ(stack[150], 150);
  EXPECT_THROW(stack[200], mvk::corrupt_data);
  int expected = 0;
  for (int value : stack) EXPECT_EQ(value, expected++);
  EXPECT_EQ(expected, 200);
}

TEST(Stack, IteratorsMoveBothWaysAcrossChunks) {
  Stack<int, HeapAllocator> stack(HeapAllocator(), 3, 4);  // chunks of 3, 4, 4, ...
  for (int i = 0; i < 20; ++i) stack.Push(i);
  auto it = stack.begin();
  // Chunks hold 3, 4, 4, 4, 4 and 1 elements: 13 - 3 - 4 - 4 leaves index 2 of the fourth chunk.
  // Going back 11 crosses three borders to index 2 of the first.
  it += 13;
  EXPECT_EQ(*it, 13);
  it += -11;
  EXPECT_EQ(*it, 2);
  EXPECT_EQ(*(it + 17), 19);
  EXPECT_EQ(it + 18, stack.end());
}

TEST(Stack, PopKeepsASpareChunkAndEmptyStackThrows) {
  Stack<std::string, HeapAllocator> stack(HeapAllocator(), 2, 2);
  for (int i = 0; i < 5; ++i) stack.Push(std::to_string(i));
  // The chunks hold 0 1, 2 3 and 4; this pop empties the third, which stays linked with count 0,
  // so iteration must stop before it.
  stack.Pop();
  stack.Pop();
  EXPECT_EQ(stack.Top(), "2");
  int count = 0;
  for (const std::string& s : stack) EXPECT_EQ(s, std::to_string(count++));
  EXPECT_EQ(count, 3);
  stack.Push("again");
  EXPECT_EQ(stack[3], "again");
  while (!stack.empty()) stack.Pop();
  EXPECT_EQ(stack.begin(), stack.end());
  EXPECT_THROW(stack.Pop(), mvk::corrupt_data);
  EXPECT_THROW(stack.Top(), mvk::corrupt_data);
}

TEST(Stack, ChunksCanComeFromATransientHeap) {
  // Declared before the stack, whose destructor still walks the chunks in this heap.
  mvk::transient_heap heap(1024, 256);
  Stack<double, TransientAllocator> stack(TransientAllocator{&heap}, 4, 64);
  for (int i = 0; i < 100; ++i) stack.Push(i * 0.5);
  EXPECT_EQ(stack[99], 49.5);
  EXPECT_GT(heap.bytes_held(), 800u);
}

}  // namespace
}  // namespace morvane
