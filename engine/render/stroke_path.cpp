/*
 * Builds the stroke's shape over the whole paint rectangle first, because the shape's bounds then
 * narrow the one area that the paint, the composite and the dirty rectangle share.
 */
#include "engine/render/stroke_path.h"

#include "engine/gpu/render_context.h"
#include "engine/raster/blender.h"
#include "engine/raster/stroke_painter.h"
#include "engine/render/render_consumer.h"

namespace morvane::pdf::render {

void PaintStrokedPath(RenderConsumer& consumer, PathIterator begin, PathIterator end,
                      bool darken) {
  const RenderGState& s = consumer.render_state();
  imaging_model::stroker::LineStyle style;
  style.lineWidth = s.line_width;
  style.miterLimit = s.miter_limit;
  style.lineJoin = s.line_join;
  style.lineCap = s.line_cap;
  style.dashPhase = s.dash_phase();
  style.dashes.assign(s.dash_lengths().begin(), s.dash_lengths().end());
  mvk::transient_heap& heap = CurrentStateHeap();
  // The shape painter and the blender are made on this heap, so the mark has to stay in scope
  // until CompositeElement has returned.
  const mvk::transient_heap::mark mark(heap);
  mvk::int_rectangle area = consumer.PaintRect();
  const Matrix* inverse = consumer.PaintInverseMatrix();
  gpu::gpuRenderContext* gpu = consumer.gpu_context();
  imaging_model::RasterPainter* shape = imaging_model::stroker::MakeStrokePainter(
      *consumer.setup().engine, heap, gpu ? gpu->GetCompositor() : nullptr,
      {area, area.x0, area.x1}, begin, end, style, consumer.GetCTM(), inverse);
  // A paint rectangle spanning x 0 to 100 and a stroke spanning 90 to 130 leave 90 to 100 to
  // paint. An empty overlap returns before any event, compositing or dirty rectangle.
  area = mvk::rectangle::intersect(area, shape->bounds());
  if (mvk::rectangle::is_empty(area)) return;
  imaging_model::RasterPainter* source = consumer.MakePaintRasterPainter(true, darken, area, shape);
  imaging_model::RasterPainter* alpha = consumer.MakeAlphaRasterPainter(true);
  if (s.blend_mode != imaging_model::kNormalBlend) consumer.SendEvent(1, 4, 1);
  consumer.setup().current_group->CompositeElement({area, area.x0, area.x1},
                                                   consumer.setup().clip_region, shape, alpha,
                                                   *source,
                                                   imaging_model::MakeBlender(heap, s.blend_mode));
  // Uses the narrowed area, so pixels outside the stroke's bounds are not reported as changed.
  consumer.AddDirtyRect(area);
}

}  // namespace morvane::pdf::render
