// The table conversions between sRGB and CIE L*a*b* (D50) that the bitmap
// kinds use: trilinear interpolation in 25 × 25 × 25 grids sampled by
// gen_lab_tables.py (lab_tables.inc). Lab bytes: L = L* × 255 / 100,
// a = a* + 128, b = b* + 128. Runs of equal input pixels reuse the previous
// result.
#pragma once

#include <cstddef>
#include <cstdint>

namespace Brightwash {

// count pixels of 4 bytes R, G, B, A (alpha ignored) into words of 4 bytes
// 0, L, a, b.
void ConvertRgbToLab(const std::uint8_t* rgba, std::uint8_t* lab, std::size_t count);

// count words of 4 bytes A, L, a, b (A ignored) into pixels R, G, B, 255.
void ConvertLabToRgb(const std::uint8_t* alab, std::uint8_t* rgba, std::size_t count);

}  // namespace Brightwash
