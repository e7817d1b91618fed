// The point kinds by their letters in PDF path syntax, for tests that write
// paths as tables of kinds and coordinates.
#pragma once

#include <cstdint>

#include "engine/tessellator/tess_path.h"

namespace BTESS::path_letters {

inline constexpr std::uint32_t M = kMoveTo, L = kLineTo, C = kCurveTo, Z = kClosePath;

}  // namespace BTESS::path_letters
