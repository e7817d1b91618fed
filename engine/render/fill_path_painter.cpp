/*
 * Builds the fill painter on the caller's heap, handing it the GPU context's compositor when there
 * is a context and null otherwise, and using the area's own sides as the horizontal limits.
 */
#include "engine/render/fill_path_painter.h"

#include "engine/gpu/render_context.h"

namespace morvane::pdf::render {

imaging_model::FillPathPainter* MakeFillPathRasterPainter(
    mvk::transient_heap& heap, MorvaneContext& context, gpu::gpuRenderContext* gpu,
    const mvk::int_rectangle& area, PathIterator begin, PathIterator end, const Matrix& ctm,
    const Matrix* inverse, bool even_odd) {
  return heap.create<imaging_model::FillPathPainter>(
      context, heap, gpu ? gpu->GetCompositor() : nullptr,
      imaging_model::PaintArea{area, area.x0, area.x1}, begin, end, ctm, inverse, even_odd);
}

}  // namespace morvane::pdf::render
