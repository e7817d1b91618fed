#include "engine/foundation/base/checked_arithmetic.h"

#include <stdexcept>

#include "engine/foundation/base/exceptions.h"

namespace mvk {

void throw_overflow_error() { throw std::overflow_error(""); }

void throw_numeric_overflow() { throw_overflow_error(); }

std::uint32_t checked_multiply_u32(std::uint32_t a, std::uint32_t b) {
  std::uint32_t product;
  if (!try_checked_multiply_u32(a, b, product)) throw corrupt_data();
  return product;
}

}  // namespace mvk
