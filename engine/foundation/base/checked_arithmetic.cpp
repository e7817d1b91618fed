/*
 * Defines the out-of-line throwing helpers; the 32-bit forms wrap the inline try_ functions and
 * turn a false answer into corrupt_data.
 */
#include "engine/foundation/base/checked_arithmetic.h"

#include <stdexcept>

#include "engine/foundation/base/exceptions.h"

namespace mvk {

void throw_overflow_error() { throw std::overflow_error(""); }

void throw_numeric_overflow() { throw_overflow_error(); }

std::uint32_t checked_multiply_u32(std::uint32_t a, std::uint32_t b) {
  std::uint32_t product;
  // On failure the function throws, so product is never returned.
  if (!try_checked_multiply_u32(a, b, product)) throw corrupt_data();
  return product;
}

std::int32_t checked_add_i32(std::int32_t a, std::int32_t b) {
  std::int32_t sum;
  if (!try_checked_add_i32(a, b, sum)) throw corrupt_data();
  return sum;
}

}  // namespace mvk
