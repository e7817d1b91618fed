// SuperSamplingBezierRasterPainter: the scan converter. It samples a path
// on a grid F × F finer than the device pixels, with overscan (a sample
// counts when the fill rule says so or when an edge passes through its
// cell), and presents the coverage as a shape-only painter: runs of kind 0
// (no coverage), 1 (full) or 2 (partial, one coverage byte a pixel in its
// row buffer). Fills, clips and stroke outlines use F = 4; glyph outlines
// F = 16.
#pragma once

#include <cstdint>
#include <functional>

#include "engine/foundation/base/morvane_context.h"
#include "engine/raster/overscan_bezier_sampler.h"
#include "engine/raster/path_flattener.h"
#include "engine/raster/path_point.h"
#include "engine/raster/pixel_buffer.h"
#include "engine/raster/raster_painter.h"
#include "engine/tessellator/tess_path.h"

namespace morvane::imaging_model {

// A walker over one of the engine's constant samples (ZeroSample(),
// OneSample()): every pixel of every row reads that sample.
PlaneCursor ConstantSampleWalker(MorvaneContext& context, std::uint8_t* sample);

// The layout of a coverage painter's row buffer: one channel, one row
// whatever row is asked.
PlaneLayout CoverageRowLayout();

// Segment kinds of the painter's runs.
enum CoverageKind : std::uint64_t { kNoCoverage = 0, kFullCoverage = 1, kPartialCoverage = 2 };

// The sampler decides what a sample row holds: fill-rule spans with
// overscan (OverscanBezierSampler) or the cells hairlines pass through
// (ThinStrokeBezierSampler).
template <int F, class Sampler = OverscanBezierSampler>
class SuperSamplingBezierRasterPainter : public RasterPainter {
  static_assert(F == 4 || F == 16);

 public:
  // The path between the iterators under the matrix (its inverse when the
  // caller knows it), by the even-odd or non-zero rule, within the area.
  // With a GPU compositor nothing is sampled: the path becomes a tessellator
  // path (stroked with *gpuStyle when given, which is moved in) that
  // CompositeClip queues; the painter has no rows then.
  SuperSamplingBezierRasterPainter(MorvaneContext& context, mvk::transient_heap& heap,
                                   gpu::gpuCompositor* gpu, const PaintArea& area,
                                   PathIterator begin, PathIterator end, const Matrix& matrix,
                                   const Matrix* inverse, bool evenOdd, bool stroke = false,
                                   BTESS::StrokeStyleHandle* gpuStyle = nullptr);

  void SetYImpl(std::int32_t y) override;
  void IncrementYImpl() override { SetYImpl(y_ + 1); }
  std::int32_t SetXImpl(std::int32_t x, std::int32_t limit) override;

  int GetGPUElementKind() override { return kGPUPath; }
  bool HasPathGeometry() override { return true; }
  // Queues the tessellator path with the compositor (GPU painters only).
  void CompositeClip(gpu::gpuElementAttributes& element) override;
  // A GPU painter's CPU counterpart, for an element the GPU cannot draw
  // whole: made on the heap when asked (a fill samples the same path; a
  // stroke's maker says how); none for a CPU painter.
  RasterPainter* MakeCpuTwin(mvk::transient_heap& heap) const {
    return cpu_twin_ ? cpu_twin_(heap) : nullptr;
  }
  void SetCpuTwin(std::function<RasterPainter*(mvk::transient_heap&)> twin) {
    cpu_twin_ = std::move(twin);
  }

  // The bounds after set-up: the pixels the path can mark, {0, 0, 0, 0}
  // when it marks nothing.
  const mvk::int_rectangle& deviceBounds() const { return device_bounds_; }
  // The coverage row (partial runs are written there).
  const PixelBuffer* coverageBuffer() const { return coverage_; }

  // The coverage of pixels [x0, x1) of row y, one byte a pixel (255 full),
  // as the painter's runs give it but summed span by span over the whole
  // row: the fast path of glyph bitmaps. scratch holds 2 (x1 - x0 + 1) values.
  // Rows go downwards, as with SetYImpl; the run walk restarts with it.
  void FillCoverageRow(std::int32_t y, std::int32_t x0, std::int32_t x1, std::uint8_t* out,
                       std::int32_t* scratch);

 private:
  void PrepareRow();
  // Sample coverage of pixel x of the current row, 0 .. F².
  std::int32_t CoverageAt(std::int32_t x);
  void WriteAlpha(std::int32_t x, std::int32_t coverage);

  Sampler sampler_;
  PixelBuffer* coverage_ = nullptr;
  PlaneCursor zero_walker_, one_walker_, coverage_walker_;
  WalkerTriple triples_[3];
  mvk::int_rectangle device_bounds_;
  SampleBounds sample_bounds_;
  std::int32_t y_ = 0;
  bool row_prepared_ = false;
  std::int32_t run_end_ = INT32_MIN;
  // The coverage of the last pixel computed and the next transition after
  // it, kept while a partial run stops at a full or empty pixel.
  bool cache_valid_ = false;
  std::int32_t cache_x_ = 0;
  std::int32_t cache_coverage_ = 0;
  std::int64_t next_change_ = 0;
  ScanlineEdgeList* lists_[F] = {};
  gpu::gpuCompositor* gpu_ = nullptr;
  BTESS::TessPathHandle tess_path_;
  Matrix matrix_;
  std::function<RasterPainter*(mvk::transient_heap&)> cpu_twin_;
};

// The path range as a tessellator path, as the GPU back end takes painters'
// paths: a closepath carries its subpath's start, a line or curve after a
// closepath reopens the subpath there, and a point before any moveto ends
// the conversion (a path that does not start with a moveto or closepath
// converts to nothing). A stroke style, when given, is moved in.
void BuildTessPathFromRange(BTESS::TessPathHandle& handle, PathIterator begin, PathIterator end,
                            bool evenOdd, BTESS::StrokeStyleHandle* style = nullptr);

// The device pixels a tessellator path under the matrix can mark, with a
// pixel of anti-aliasing fringe, within the area; empty for a path without
// bounds.
mvk::int_rectangle TessPathDeviceBounds(const BTESS::CTessPath* path, const Matrix& matrix,
                                        const mvk::int_rectangle& area);

extern template class SuperSamplingBezierRasterPainter<4>;
extern template class SuperSamplingBezierRasterPainter<16>;

// Fills, clips and stroke outlines.
using FillPathPainter = SuperSamplingBezierRasterPainter<4>;
// Glyph outlines rendered into glyph bitmaps.
using GlyphPathPainter = SuperSamplingBezierRasterPainter<16>;

}  // namespace morvane::imaging_model
