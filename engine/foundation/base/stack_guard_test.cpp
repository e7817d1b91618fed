#include "engine/foundation/base/stack_guard.h"

#include <gtest/gtest.h>

#include <thread>

#include "engine/foundation/base/exceptions.h"

namespace mvk {
namespace {

using stack_guard_detail::check_stack_depth_at;
using stack_guard_detail::stack_base;

TEST(StackGuard, DepthIsMeasuredFromTheShallowestFrame) {
  std::thread([] {
    static char area[300000];
    const char* deep = area + 1000;
    const char* base = area + 250000;
    check_stack_depth_at(deep);  // first call deep in a chain: base there
    EXPECT_EQ(stack_base(), deep);
    check_stack_depth_at(base);  // a shallower frame moves the base up
    EXPECT_EQ(stack_base(), base);
    EXPECT_NO_THROW(check_stack_depth_at(base - kMaxStackDepth));
    EXPECT_THROW(check_stack_depth_at(base - kMaxStackDepth - 1), stack_too_deep_exception);
    EXPECT_EQ(stack_base(), base);
  }).join();
}

int Recurse(int depth) {
  volatile char frame[512];
  frame[0] = static_cast<char>(depth);
  check_stack_depth();
  if (depth > 1000000) return 0;  // never reached: the guard throws first
  return Recurse(depth + 1) + frame[0];
}

TEST(StackGuard, RunawayRecursionThrows) {
  std::thread([] {
    check_stack_depth();
    EXPECT_THROW(Recurse(0), stack_too_deep_exception);
    EXPECT_NO_THROW(check_stack_depth());
  }).join();
}

}  // namespace
}  // namespace mvk
