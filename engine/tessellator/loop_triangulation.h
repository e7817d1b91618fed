// Triangulation of closed loops over their own vertices: holes are bridged
// into the loop around them and the ring is cut into ears, so that the
// triangles' outline is the loops' edges exactly, with no vertex added or
// moved (a fringe laid along the same vertices then meets the fill without
// a crack). Quadratic in the vertex count: meant for the outline of one
// path of moderate size.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "engine/tessellator/tess_types.h"

namespace BTESS {

using LoopTriangle = std::array<std::uint32_t, 3>;

// Whether two edges of the loops meet anywhere but where consecutive edges
// of one loop share their corner (a crossing, a touch, a loop running
// back over itself).
bool loopsMeet(const std::vector<std::vector<sPoint>>& loops);

// The region the loops enclose, each running with its region on its left
// (outer loops counter-clockwise in a y-up frame, holes clockwise) and no
// two meeting: triangles, counter-clockwise, indexing the loops' vertices
// in order (loop 0's first, then loop 1's, ...). False when the loops are
// not so: a loop of no area, a hole outside every loop, a hole no bridge
// reaches, a ring left without an ear, triangles whose area is not the
// loops' own, or a fixed budget of corner tests spent.
bool triangulateLoops(const std::vector<std::vector<sPoint>>& loops,
                      std::vector<LoopTriangle>& triangles);

}  // namespace BTESS
