// The hairline sampler: instead of the fill rule's spans it keeps, per
// sample row, the cells that the path's line pieces pass through, one
// sample wide where a piece only crosses the row, so a hairline covers one
// sub-sample per sub-row and sub-column it crosses. Where pieces of one
// polyline meet inside a row their spans merge, so no sample is counted
// twice. The edges that close a subpath implicitly draw nothing: hairlines
// are open unless a closepath closes them.
//
// ThinStrokePathPainter, the scan converter over this sampler, paints
// hairlines with 4 x 4 sub-samples a pixel.
#pragma once

#include <cstdint>

#include "engine/foundation/base/transient_vector.h"
#include "engine/raster/overscan_bezier_sampler.h"
#include "engine/raster/super_sampling_bezier_raster_painter.h"

namespace morvane::imaging_model {

class ThinStrokeBezierSampler : public OverscanBezierSampler {
 public:
  ThinStrokeBezierSampler(MorvaneContext& context, mvk::transient_heap& heap, bool evenOdd);

  // Brings the active edges to the sample row, marking those that start in
  // it; rows only move forward.
  void AdvanceToRow(std::int64_t row);
  // The cells the active edges touch in the row last advanced to, as
  // transitions.
  void BuildSpans(ScanlineEdgeList& list);

 private:
  mvk::transient_vector<SamplerEdge*> starting_;
  mvk::transient_vector<SamplerEdge*> order_;
  std::int64_t row_ = 0;
};

extern template class SuperSamplingBezierRasterPainter<4, ThinStrokeBezierSampler>;

// Hairlines (strokes at most 0.3 device pixel wide).
using ThinStrokePathPainter = SuperSamplingBezierRasterPainter<4, ThinStrokeBezierSampler>;

}  // namespace morvane::imaging_model
