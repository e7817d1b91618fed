// The path-point record every path of the engine is stored as: glyph
// outlines, content-stream paths and the strokers' outlines are chunked
// stacks of these, and the scan converter reads them through stack
// iterators.
#pragma once

#include <cstdint>

#include "engine/foundation/base/stack.h"

namespace morvane {

struct PathPoint {
  enum Kind : std::int32_t {
    kMove = 0,
    kLine = 1,
    // A curve is three records in a row: the first control point (the one
    // of this kind), the second control point and the end point (whose kinds
    // are not read).
    kCurve = 2,
    // Closes the subpath; its coordinates are not used.
    kClose = 3,
  };

  double x = 0;
  double y = 0;
  std::int32_t kind = kMove;

  bool operator==(const PathPoint&) const = default;
};

// Glyph outlines are the same record.
using GlyphPathPoint = PathPoint;

// A path in a transient heap (content paths, outlines) or the engine heap.
using TransientPathStack = Stack<PathPoint, TransientAllocator>;
using HeapPathStack = Stack<PathPoint, HeapAllocator>;
using PathIterator = const_StackIterator<PathPoint>;

}  // namespace morvane
