// Checked arithmetic: size computations that could overflow (buffer sizes,
// element counts, offsets and dimensions read from a file) throw instead of
// wrapping. The 64-bit forms throw std::overflow_error; the 32-bit forms used
// by the image codecs, whose operands come straight from file headers, throw
// mvk::corrupt_data or answer false.
#pragma once

#include <cstdint>
#include <limits>

namespace mvk {

[[noreturn]] void throw_overflow_error();
[[noreturn]] void throw_numeric_overflow();

// count × element size.
inline std::uint64_t checked_array_size(std::uint64_t count, std::uint64_t element_size) {
  std::uint64_t product;
  if (__builtin_mul_overflow(count, element_size, &product)) throw_overflow_error();
  return product;
}

inline std::uint64_t checked_size_multiply(std::uint64_t a, std::uint64_t b) {
  return checked_array_size(a, b);
}

// a × count, where a negative count is an overflow too.
inline bool try_checked_multiply(std::uint64_t a, std::int32_t count, std::uint64_t& result) {
  if (count < 0) {
    if (a == 0) {
      result = 0;
      return true;
    }
    return false;
  }
  return !__builtin_mul_overflow(a, static_cast<std::uint64_t>(count), &result);
}

inline std::uint64_t checked_multiply(std::uint64_t a, std::int32_t count) {
  std::uint64_t product;
  if (!try_checked_multiply(a, count, product)) throw_overflow_error();
  return product;
}

inline std::int64_t add_checked_size(std::int64_t a, std::int64_t b) {
  std::int64_t sum;
  if (__builtin_add_overflow(a, b, &sum)) throw_overflow_error();
  return sum;
}

// a + b of unsigned offsets and sizes.
inline std::uint64_t checked_offset_add(std::uint64_t a, std::uint64_t b) {
  std::uint64_t sum;
  if (__builtin_add_overflow(a, b, &sum)) throw_overflow_error();
  return sum;
}

// The value itself, when it fits a signed 32-bit integer.
inline std::uint64_t checked_size_to_int(std::uint64_t value) {
  if (value > static_cast<std::uint64_t>(std::numeric_limits<std::int32_t>::max()))
    throw_overflow_error();
  return value;
}

// The value as a signed 64-bit integer, when it is below 2^63.
inline std::int64_t checked_size_to_int64(std::uint64_t value) {
  if (value > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
    throw_overflow_error();
  return static_cast<std::int64_t>(value);
}

// The exact product of two 32-bit values. Two 32-bit operands always fit 64
// bits, so this never throws; it is spelled out for the rasteriser's size
// computations, which mix it with the throwing forms.
inline std::int64_t checked_int_multiply(std::int32_t a, std::int32_t b) {
  std::int64_t product;
  if (__builtin_mul_overflow(static_cast<std::int64_t>(a), static_cast<std::int64_t>(b), &product))
    throw_overflow_error();
  return product;
}

// 32-bit products and sums of untrusted header values.
inline bool try_checked_multiply_u32(std::uint32_t a, std::uint32_t b, std::uint32_t& result) {
  return !__builtin_mul_overflow(a, b, &result);
}

// Throws mvk::corrupt_data when the product does not fit 32 bits.
std::uint32_t checked_multiply_u32(std::uint32_t a, std::uint32_t b);

// Leaves result untouched when the sum does not fit.
inline bool try_checked_add_u32(std::uint32_t a, std::uint32_t b, std::uint32_t& result) {
  std::uint32_t sum;
  if (__builtin_add_overflow(a, b, &sum)) return false;
  result = sum;
  return true;
}

// Signed 32-bit sums of placements and sizes (a region's X plus its width);
// leaves result untouched when the sum overflows.
inline bool try_checked_add_i32(std::int32_t a, std::int32_t b, std::int32_t& result) {
  std::int32_t sum;
  if (__builtin_add_overflow(a, b, &sum)) return false;
  result = sum;
  return true;
}

// Throws mvk::corrupt_data when the sum does not fit a signed 32-bit value.
std::int32_t checked_add_i32(std::int32_t a, std::int32_t b);

}  // namespace mvk

namespace morvane {

inline std::uint64_t MultiplyOrThrow(std::uint64_t a, std::int32_t count) {
  return mvk::checked_multiply(a, count);
}

// The product of two signed values that must not be negative.
inline std::uint64_t MultiplyIntOrThrow(std::int32_t a, std::int32_t b) {
  if (a != 0 && b != 0 && ((a < 0) != (b < 0))) mvk::throw_overflow_error();
  return static_cast<std::uint64_t>(static_cast<std::int64_t>(a) * static_cast<std::int64_t>(b));
}

inline std::int64_t AddOrThrow(std::int64_t a, std::int32_t b) {
  return mvk::add_checked_size(a, b);
}

}  // namespace morvane
