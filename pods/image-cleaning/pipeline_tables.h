// The constant tables the library hands to its kernels: the luma weights of
// R, G and B, and the two 256 × 256 tables of the lightness cleaning.
#pragma once

#include <array>
#include <cstdint>

namespace Brightwash {
namespace pipeline_tables_detail {

// round-half-up(weight / 1000 × i) for i = 0 to 255.
constexpr std::array<std::uint8_t, 256> LumaTable(int weight) {
  std::array<std::uint8_t, 256> table{};
  for (int i = 0; i < 256; ++i) table[i] = static_cast<std::uint8_t>((weight * i + 500) / 1000);
  return table;
}

}  // namespace pipeline_tables_detail

// Y = YR[R] + YG[G] + YB[B] (0.299, 0.587, 0.114); the sum never exceeds 255.
inline constexpr std::array<std::uint8_t, 256> YRIntArray = pipeline_tables_detail::LumaTable(299);
inline constexpr std::array<std::uint8_t, 256> YGIntArray = pipeline_tables_detail::LumaTable(587);
inline constexpr std::array<std::uint8_t, 256> YBIntArray = pipeline_tables_detail::LumaTable(114);

// Entry UB + 256·L: how far L must rise to reach L·255 / UB (the value that
// makes the upper surface UB white), capped at white: min(255 − L,
// ⌊L·(255 − UB) / UB⌋); for UB = 0, 255 − L, and 0 when L is 0 too.
const std::uint8_t* LutLnUBtoLdiff();

// Entry CC + 256·Ldiff: ⌊Ldiff × (CC / 255)⌋, the quotient in double
// precision first (Ldiff 51 at CC 155 gives 30, not 31).
const std::uint8_t* LutLdiffnCCtoDiffAdjusted();

}  // namespace Brightwash
