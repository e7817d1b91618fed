// The path records the tessellator's fuzz harnesses read: an op byte
// (0 moveto, 1 lineto, 2 curveto, 3 closepath, in its low two bits) and two
// doubles. Op 0xFF is a generator: its doubles are an amplitude and a step,
// and a 16-bit count (at most maxGenerated) follows; it appends that many
// segments zigzagging through the plane.
#pragma once

#include <cmath>
#include <cstdint>
#include <vector>

#include "engine/tessellator/tess_types.h"
#include "tests/support/fuzz_input_reader.h"

namespace BTESS::fuzz_support {

inline void readFuzzPath(folivo::testing::FuzzInputReader& in, std::vector<sPoint>& points,
                         std::vector<std::uint32_t>& ops, std::size_t maxPoints,
                         int maxGenerated) {
  while (in.Has(1) && points.size() < maxPoints) {
    const std::uint8_t op = in.Byte();
    const double x = in.Double(), y = in.Double();
    if (op == 0xFF) {
      const int count = in.U16() % (maxGenerated + 1);
      const double step = std::isfinite(y) ? y : 1;
      for (int i = 0; i < count; ++i) {
        points.push_back({i * step, (i & 1) ? x : -x});
        ops.push_back(points.size() == 1 ? kMoveTo : kLineTo);
      }
      continue;
    }
    points.push_back({x, y});
    ops.push_back(op & 3);
  }
}

}  // namespace BTESS::fuzz_support
