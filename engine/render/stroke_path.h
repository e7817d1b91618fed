// Stroking one path range with the consumer's graphics state: the stroke
// painter of the line style under the CTM as shape, the stroke paint and
// alpha, composited into the current group. The render consumer reaches it
// through the content layer's table of painting operations.
#pragma once

#include "engine/raster/path_point.h"

namespace morvane::pdf::render {

class RenderConsumer;

// darken: text inside content ranges.
void PaintStrokedPath(RenderConsumer& consumer, PathIterator begin, PathIterator end,
                      bool darken);

}  // namespace morvane::pdf::render
