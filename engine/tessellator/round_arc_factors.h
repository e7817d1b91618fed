// The handle factors of the cubics that draw round joins and caps, shared by
// the rasteriser's stroker and the tessellator's: entry k is the factor for
// an arc whose angle has cosine k/128 (entry 0 a quarter circle,
// 0.552284749831; entry 128 no arc, 0).
#pragma once

namespace BTESS {

inline constexpr int kRoundArcFactorCount = 129;

inline constexpr double kRoundArcFactors[kRoundArcFactorCount] = {
#include "engine/tessellator/round_arc_factors.inc"
};

}  // namespace BTESS
