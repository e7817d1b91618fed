// The loop guard of chain and tree walks in PDF data (Parent chains, form
// field ancestors, annotation and structure trees): a counter owned by the
// walking function, stepped once per link. A chain that is too long, or
// that loops back on itself, ends in mvk::corrupt_data instead of running
// for ever.
#pragma once

#include <cstdint>

#include "engine/foundation/base/exceptions.h"

namespace mvk {

// The counters walks start at: inherited page attributes, the climb from a
// page to its index and structure walks allow 999 steps; form fields 9999.
inline constexpr std::int64_t kCycleGuardSteps = 1000;
inline constexpr std::int64_t kFieldCycleGuardSteps = 10000;

// Subtracts one; throws mvk::corrupt_data on the call that finds the
// counter at 1 (or below).
inline void decrement_cycle_guard(std::int64_t& counter) {
  if (--counter <= 0) throw corrupt_data();
}

}  // namespace mvk
