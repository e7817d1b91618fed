// The stack-depth guard of the engine's recursive walkers (nested objects,
// reference resolution, page trees). Each thread measures depth from the
// shallowest frame the guard was ever called from; a walker that goes more
// than 192 KiB deeper gets mvk::stack_too_deep_exception instead of
// overrunning its stack on hostile input.
#pragma once

#include <cstddef>

namespace mvk {

inline constexpr std::ptrdiff_t kMaxStackDepth = 196608;  // 192 KiB

// Returns normally or throws mvk::stack_too_deep_exception.
void check_stack_depth();

namespace stack_guard_detail {

// The guard with an explicit frame address; the stack grows downwards.
void check_stack_depth_at(const char* current);
// The thread's base, or null before the first check.
const char* stack_base();
void reset_stack_base();

}  // namespace stack_guard_detail
}  // namespace mvk
