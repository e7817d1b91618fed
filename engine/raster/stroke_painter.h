// Stroking a path: the walk that turns a path into contours and hands each
// to its contour stroker, and MakeStrokePainter, which picks the painter:
// hairlines without dashes are painted from the path itself by the
// hairline painter, dashed hairlines from their dashes' centre lines, and
// every other stroke is offset into outlines that the 4x scan converter
// fills by the non-zero rule.
#pragma once

#include <cstdint>

#include "engine/foundation/base/morvane_context.h"
#include "engine/raster/path_point.h"
#include "engine/raster/raster_painter.h"
#include "engine/raster/stroke_params.h"
#include "engine/raster/super_sampling_bezier_raster_painter.h"

namespace morvane::imaging_model::stroker {

// One stroke run over a path range into an outline path.
class PathStroker {
 public:
  enum Result : int { kThinSolid = 0, kThinDashed = 1, kThick = 2 };

  PathStroker(mvk::transient_heap& heap, const StrokeParams& params, PathIterator begin,
              PathIterator end, TransientPathStack& output);
  // Strokes every subpath. kThinSolid strokes nothing (the caller paints the
  // path itself); kThinDashed leaves the dashes' centre lines in the output;
  // kThick the outlines.
  Result Run();

 private:
  mvk::transient_heap& heap_;
  const StrokeParams& params_;
  PathIterator begin_, end_;
  TransientPathStack& output_;
};

// The painter of the path stroked with the line style under the CTM, within
// the area; made in the heap and gone with its mark. second is the CTM's
// inverse when the caller knows it. With a GPU compositor no stroking
// happens here: the fill painter hands the path and the line style to the
// tessellator.
RasterPainter* MakeStrokePainter(MorvaneContext& context, mvk::transient_heap& heap,
                                 gpu::gpuCompositor* gpu, const PaintArea& area,
                                 PathIterator begin, PathIterator end, const LineStyle& style,
                                 const Matrix& ctm, const Matrix* second);

}  // namespace morvane::imaging_model::stroker
