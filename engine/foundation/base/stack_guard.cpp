#include "engine/foundation/base/stack_guard.h"

#include <boost/thread/tss.hpp>

#include "engine/foundation/base/exceptions.h"

namespace mvk {

namespace {

// The base is the address of a frame, owned by nobody.
boost::thread_specific_ptr<char>& thread_stack_base() {
  static boost::thread_specific_ptr<char> base([](char*) {});
  return base;
}

}  // namespace

namespace stack_guard_detail {

void check_stack_depth_at(const char* current) {
  auto& base = thread_stack_base();
  const char* b = base.get();
  if (b && current <= b) {
    if (b - current <= kMaxStackDepth) return;
    throw stack_too_deep_exception();
  }
  base.reset(const_cast<char*>(current));
}

const char* stack_base() { return thread_stack_base().get(); }

void reset_stack_base() { thread_stack_base().reset(); }

}  // namespace stack_guard_detail

// Not inlined, so that the frame measured is the caller's callee frame at a
// fixed distance from the caller, and the real stack even where a sanitizer
// moves locals elsewhere.
__attribute__((noinline)) void check_stack_depth() {
  stack_guard_detail::check_stack_depth_at(static_cast<const char*>(__builtin_frame_address(0)));
}

}  // namespace mvk
