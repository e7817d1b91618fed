// 16.16 fixed-point helpers of the TrueType hinting interpreter. Their
// rounding is part of the result: hinted outlines depend on it bit for bit.
#pragma once

#include <cstddef>
#include <cstdint>

namespace mvk {

// a × b in 16.16, low bits of the fraction dropped, 32-bit wrap-around.
std::int32_t fixed_mul(std::int32_t a, std::int32_t b);

// a ÷ b in 16.16 by long division; saturates to 0x7FFFFFFF (0x80000001 when
// negative); b = 0 gives 0x7FFFFFFF.
std::int32_t fixed_div(std::int32_t a, std::int32_t b);

// Scales count values and a positive reference by one power of two until the
// reference lies in [0x200000, 0x400000]. A reference of 0 or below changes
// nothing.
void normalise_by_power_of_two(std::int32_t* values, std::size_t count, std::int32_t& reference);

}  // namespace mvk
