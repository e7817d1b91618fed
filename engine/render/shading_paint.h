// The render consumer's smooth shadings (the sh operator and shading
// patterns): the shading's painter over the paint's device rectangle in
// the current group's colour space.
#pragma once

#include "engine/foundation/base/geometry.h"
#include "engine/foundation/base/matrix.h"
#include "engine/raster/raster_painter.h"
#include "engine/store/dictionary.h"

namespace morvane::pdf::render {

class RenderConsumer;

// Null when the shading paints nothing (the consumer then reports the
// event (0, 3, 3)); the same event when a mesh stopped at its budget. A
// GPU target is refused with gpu::GLES2UnimplementedException, after the
// painter is made so that a malformed shading still fails as corrupt data.
imaging_model::RasterPainter* MakeShadingPainter(RenderConsumer& consumer, bool by_sh,
                                                 const mvk::int_rectangle& area,
                                                 const Matrix& matrix,
                                                 const store::Dictionary& shading);

}  // namespace morvane::pdf::render
