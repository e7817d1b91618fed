// The shape painter of every filled path the renderer paints: the 4x
// super-sampling scan converter over the path's points under the CTM, cut
// to the area that may be painted.
#pragma once

#include "engine/foundation/base/geometry.h"
#include "engine/foundation/base/morvane_context.h"
#include "engine/foundation/base/transient_heap.h"
#include "engine/raster/path_point.h"
#include "engine/raster/super_sampling_bezier_raster_painter.h"

namespace gpu {
// The render context of a GPU destination; only ever passed by pointer.
class gpuRenderContext;
}  // namespace gpu

namespace morvane::pdf::render {

// On heap, destroyed with its mark. Its bounds are the path's device
// bounds within the area, {0, 0, 0, 0} when it marks nothing (no points,
// or none inside the area). inverse: the CTM's inverse when the caller
// has it. With a GPU context the painter queues the path with the context's
// compositor instead of sampling it.
imaging_model::FillPathPainter* MakeFillPathRasterPainter(
    mvk::transient_heap& heap, MorvaneContext& context, gpu::gpuRenderContext* gpu,
    const mvk::int_rectangle& area, PathIterator begin, PathIterator end, const Matrix& ctm,
    const Matrix* inverse, bool even_odd);

}  // namespace morvane::pdf::render
