/*
 * Drives the process-wide heap through the leakproof_ functions and checks the result by its
 * tracked and client counts and by the engine's memory total. The tests share that one heap, so
 * each must hand back its blocks and clients before it ends.
 */
#include "engine/foundation/base/shared_leakproof_heap.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <limits>

#include "engine/foundation/base/engine_heap.h"
#include "engine/foundation/base/wrap_global.h"

namespace mvk {
namespace {

shared_leakproof_heap& Heap() { return wrap_global<shared_leakproof_heap>::get(); }

TEST(LeakproofHeap, MallocTracksAndFreeUntracks) {
  // Compared as a difference, since the shared heap may already track other blocks.
  const std::size_t tracked = Heap().tracked_count();
  void* p = leakproof_malloc(100);
  ASSERT_NE(p, nullptr);
  std::memset(p, 1, 100);
  EXPECT_EQ(Heap().tracked_count(), tracked + 1);
  leakproof_free(p);
  EXPECT_EQ(Heap().tracked_count(), tracked);
  leakproof_free(nullptr);
}

TEST(LeakproofHeap, CallocZeroesAndRefusesOverflow) {
  auto* p = static_cast<unsigned char*>(leakproof_calloc(10, 7));
  ASSERT_NE(p, nullptr);
  for (int i = 0; i < 70; ++i) EXPECT_EQ(p[i], 0);
  leakproof_free(p);
  EXPECT_EQ(leakproof_calloc(std::numeric_limits<std::size_t>::max() / 2, 3), nullptr);
  EXPECT_EQ(leakproof_malloc(std::size_t{1} << 40), nullptr);
}

TEST(LeakproofHeap, LastClientFreesTrackedBlocksButNotUntrackedOnes) {
  leakproof_add_client();
  leakproof_add_client();
  // Taken before both allocations, so that equality at the end shows headers and records were
  // returned too.
  const std::uint64_t before = memory_in_use();
  void* left_behind = leakproof_malloc(1000);
  auto* kept = static_cast<unsigned char*>(leakproof_malloc(50));
  leakproof_untrack(kept);
  leakproof_remove_client();  // 2 -> 1: nothing freed yet
  EXPECT_GE(Heap().tracked_count(), 1u);
  leakproof_remove_client();  // 1 -> 0
  EXPECT_EQ(Heap().tracked_count(), 0u);
  // The 1000-byte block is gone; what remains above the baseline is the 50-byte block and its
  // header.
  EXPECT_LT(memory_in_use(), before + 1000);
  std::memset(kept, 7, 50);  // still allocated
  leakproof_free(kept);
  EXPECT_EQ(memory_in_use(), before);
  (void)left_behind;
}

TEST(LeakproofHeap, UnbalancedRemovalDoesNotWrapTheCount) {
  // Holds only if whatever ran earlier balanced its clients.
  ASSERT_EQ(Heap().client_count(), 0);
  leakproof_remove_client();
  EXPECT_EQ(Heap().client_count(), 0);
  leakproof_add_client();
  void* p = leakproof_malloc(10);
  EXPECT_EQ(Heap().client_count(), 1);
  leakproof_free(p);
  leakproof_remove_client();
}

}  // namespace
}  // namespace mvk
