// The tessellator-facing names of the built-in CMYK to RGB conversion: the
// GPU path knows the lattice and its converter by these. They are the
// colour layer's own table and routine (cmyk_lattice.h), not copies.
#pragma once

#include <cstddef>
#include <cstdint>

#include "engine/colour/cmyk_lattice.h"

namespace BTESS {

// 9 × 9 × 9 × 9 nodes of R, G, B and a zero byte; node (c, m, y, k) at
// byte 2916 c + 324 m + 36 y + 4 k.
inline constexpr const std::uint8_t (&kCmykToRgbTable)[6561 * 4] =
    morvane::color::color_detail::kCMYKLattice;

// Packed CMYK words (cyan in the low byte) to packed RGB words (red in bits
// 8-15); 0, or 0x7061726D for a null pointer or a zero count.
inline std::int32_t convertCmykToRgb(const std::uint32_t* input, std::uint32_t* output,
                                     std::size_t count) {
  return morvane::color::color_detail::ConvertCMYKToRGB(input, output, count);
}

}  // namespace BTESS
