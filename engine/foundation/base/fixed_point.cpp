#include "engine/foundation/base/fixed_point.h"

#include <algorithm>
#include <bit>

namespace mvk {

// Splits b into halves so that 32-bit arithmetic suffices. The result rounds down, not towards
// zero: -1 times 0x8000 gives -0x8000 + 0x7FFF = -1.
std::int32_t fixed_mul(std::int32_t a, std::int32_t b) {
  const std::uint32_t lo_a = static_cast<std::uint32_t>(a) & 0xFFFF;
  const std::uint32_t lo_b = static_cast<std::uint32_t>(b) & 0xFFFF;
  const std::int32_t hi_b = b >> 16;
  const std::uint32_t r = static_cast<std::uint32_t>(a >> 16) * lo_b + ((lo_a * lo_b) >> 16) +
                          static_cast<std::uint32_t>(a) * static_cast<std::uint32_t>(hi_b);
  return static_cast<std::int32_t>(r);
}

std::int32_t fixed_div(std::int32_t a, std::int32_t b) {
  // Comes before the test of b, so 0 / 0 is 0; a zero would also break the bit positions below.
  if (a == 0) return 0;
  if (b == 0) return 0x7FFFFFFF;
  const bool negative = (a < 0) != (b < 0);
  // Negating as unsigned keeps the magnitude of the lowest 32-bit value correct.
  const std::uint32_t A = a < 0 ? 0u - static_cast<std::uint32_t>(a) : static_cast<std::uint32_t>(a);
  const std::uint32_t B = b < 0 ? 0u - static_cast<std::uint32_t>(b) : static_cast<std::uint32_t>(b);
  const int la = 31 - std::countl_zero(A);
  const int lb = 31 - std::countl_zero(B);
  // The highest bit the quotient can have; below 0 the result is under one unit.
  int v = la + 16 - lb;
  if (v < 0) return 0;
  int s = 31 - lb;
  if (v >= 31) {
    // The quotient may still fit in 31 bits. For 0x10000 / 3, v is 31 and 0x18000 > 0x10000, so
    // division goes on from bit 30.
    if (v == 31 && static_cast<std::uint32_t>(B * 32768u) > A) {
      s -= 1;
      v = 30;
    } else {
      return negative ? static_cast<std::int32_t>(0x80000001u) : 0x7FFFFFFF;
    }
  }
  std::uint32_t remainder = A << (31 - la);
  std::uint32_t bit = 1u << v;
  std::uint32_t quotient = 0;
  // First phase: the divisor shifted left, exact.
  for (int shift = s, stop = std::max(s - v, 0); shift >= stop; --shift) {
    const std::uint32_t d = B << shift;
    if (remainder >= d) {
      remainder -= d;
      quotient += bit;
    }
    bit >>= 1;
  }
  // Second phase: the divisor shifted right, dropping its low bits.
  for (int k = 1; bit != 0; ++k) {
    // The dropped bits can affect the quotient, so an exact 64-bit division is no substitute.
    const std::uint32_t d = k < 32 ? B >> k : 0;
    if (d == 0) break;
    if (remainder >= d) {
      remainder -= d;
      quotient += bit;
    }
    bit >>= 1;
  }
  return negative ? static_cast<std::int32_t>(0u - quotient) : static_cast<std::int32_t>(quotient);
}

void normalise_by_power_of_two(std::int32_t* values, std::size_t count, std::int32_t& reference) {
  // Doubling a zero reference would never reach the range.
  if (reference <= 0) return;
  while (reference > 0x400000) {
    // Each halving rounds towards zero; one shift by the total would round negative values
    // differently.
    for (std::size_t i = 0; i < count; ++i) values[i] /= 2;
    reference /= 2;
  }
  while (reference < 0x200000) {
    for (std::size_t i = 0; i < count; ++i)
      values[i] = static_cast<std::int32_t>(static_cast<std::uint32_t>(values[i]) << 1);
    reference *= 2;
  }
}

}  // namespace mvk
