/*
 * Checks which scope creates, shares and destroys a thread's heap, using fresh threads so that a
 * scope open on the test runner's thread cannot change the outcome.
 */
#include "engine/foundation/base/transient_heap_scope.h"

#include <gtest/gtest.h>

#include <thread>

namespace mvk {
namespace {

// Each case runs on a fresh thread, which starts without a heap.
template <class F>
void OnNewThread(F f) {
  std::thread thread(f);
  thread.join();
}

TEST(TransientHeapScope, FirstScopeCreatesTheThreadHeapAndDestroysIt) {
  OnNewThread([] {
    EXPECT_EQ(thread_transient_heap(), nullptr);
    {
      transient_heap_scope scope;
      EXPECT_TRUE(scope.owns_heap());
      ASSERT_EQ(thread_transient_heap(), &scope.heap());
      EXPECT_EQ(scope.heap().block_size(), 16384u);
      EXPECT_EQ(scope.heap().large_threshold(), 4096u);
    }
    EXPECT_EQ(thread_transient_heap(), nullptr);
  });
}

TEST(TransientHeapScope, NestedScopeMarksAndReleases) {
  OnNewThread([] {
    transient_heap_scope outer;
    struct Flag {
      bool* destroyed;
      ~Flag() { *destroyed = true; }
    };
    bool destroyed = false;
    void* first;
    {
      transient_heap_scope inner;
      EXPECT_FALSE(inner.owns_heap());
      EXPECT_EQ(&inner.heap(), &outer.heap());
      first = inner.heap().allocate(64, 8);
      // The heap records Flag's destructor, and releasing the inner scope's mark runs it while the
      // bool it writes to is still alive.
      inner.heap().create<Flag>(&destroyed);
    }
    EXPECT_TRUE(destroyed);
    EXPECT_EQ(thread_transient_heap(), &outer.heap());
    // The release put the heap back where inner found it, so an equal request gets the same
    // address.
    EXPECT_EQ(outer.heap().allocate(64, 8), first);
  });
}

TEST(TransientHeapScope, ThreadsHaveTheirOwnHeaps) {
  transient_heap* a = nullptr;
  transient_heap* b = nullptr;
  std::thread t1([&] {
    transient_heap_scope scope;
    a = &scope.heap();
    std::thread t2([&] {
      transient_heap_scope scope2;
      b = &scope2.heap();
    });
    // Joining t2 inside the lifetime of scope means both heaps exist at once, so equal addresses
    // could not come from reused memory.
    t2.join();
    EXPECT_EQ(thread_transient_heap(), a);
  });
  t1.join();
  EXPECT_NE(a, b);
}

}  // namespace
}  // namespace mvk
