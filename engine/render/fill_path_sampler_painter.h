// The exact-area fill painter: the shape painter of the paths the engine
// builds itself (annotation marks and icons, the combo-box arrow, highlight
// quadrilaterals, page overlays). Where the 4x scan converter of page
// content counts samples, this one sweeps each row band by band between the
// y values where edges start, end or cross, and gives every pixel the area
// of it the fill rule covers, as the byte floor(255 × area). Curves are
// flattened to within a hundredth of a pixel first.
//
// A path whose rows hold too many edge crossings (a hostile pile of
// self-intersecting quadrilaterals) would make the sweep quadratic: past a
// fixed budget of work per path, the rows still to come are sampled by the
// 4x scan converter over the same path instead.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/foundation/base/geometry.h"
#include "engine/foundation/base/morvane_context.h"
#include "engine/foundation/base/transient_heap.h"
#include "engine/raster/path_point.h"
#include "engine/raster/pixel_buffer.h"
#include "engine/raster/raster_painter.h"
#include "engine/raster/super_sampling_bezier_raster_painter.h"
#include "engine/render/fill_path_painter.h"
#include "engine/tessellator/tess_path.h"

namespace morvane::imaging_model {

// The sweep: one row of exact coverage at a time.
class FillPathSampler {
 public:
  // Work units (edge pair tests, band edges, columns written) one path may
  // spend before its remaining rows go to the 4x scan converter.
  static constexpr std::uint64_t kWorkBudget = 4'000'000;

  // The path [begin, end) under the matrix, by the even-odd or non-zero
  // rule, within the clip rectangle. A path that does not start with a
  // moveto or closepath, or with a point the matrix takes to infinity or
  // NaN, covers nothing.
  FillPathSampler(const mvk::int_rectangle& clip, PathIterator begin, PathIterator end,
                  const Matrix& matrix, bool even_odd);

  // The pixels the path can cover, within the clip; empty when none.
  const mvk::int_rectangle& bounds() const { return bounds_; }
  // Columns up to end (exclusive, from the previous run's end or
  // bounds().x0) covering value in [0, 1] each.
  struct CoverageRun {
    std::int32_t end;
    double value;
  };
  // The coverage of row y (rows are cheapest in increasing order) as runs
  // that reach bounds().x1. False, with nothing written, once the work
  // budget is spent.
  bool ComputeRow(std::int32_t y, std::vector<CoverageRun>& runs);
  std::uint64_t work() const { return work_; }

 private:
  struct Edge {
    double xt, yt, xb, yb;  // upper end (smaller y), lower end
    int direction;          // +1 when the path runs towards larger y
  };
  struct Piece {
    double xt, yt, xb, yb;
    int direction;
    double XAt(double y) const;
  };

  void AddLine(double x0, double y0, double x1, double y1);
  void AddClippedLine(double x0, double y0, double x1, double y1);
  void AddCurve(const Point& p0, const Point& p1, const Point& p2, const Point& p3);
  void AddEdgeContribution(double sign, double xa, double xb, double h);

  mvk::int_rectangle clip_;
  mvk::int_rectangle bounds_{};
  bool even_odd_;
  double left_, right_;  // x limits edges are clamped to, a column outside the clip
  std::vector<Edge> edges_;  // by upper y
  std::size_t next_edge_ = 0;
  std::vector<std::size_t> active_;
  std::vector<Piece> pieces_;
  std::vector<double> stops_;
  std::vector<std::pair<double, std::size_t>> order_;
  std::vector<double> cells_;  // per column from left_, plus the carry column
  std::vector<double> carry_;
  std::vector<std::size_t> touched_;  // columns of cells_ and carry_ written this row
  std::uint64_t work_ = 0;
  std::int32_t last_row_ = INT32_MIN;
};

template <class Signal>
struct FillPathSamplerTraits {
  using signal = Signal;
  using sampler = FillPathSampler;
};

template <class Traits>
class BezierRasterPainter;

template <>
class BezierRasterPainter<FillPathSamplerTraits<ByteSignal>> final : public RasterPainter {
 public:
  // The path [begin, end) under the matrix, in the clip rectangle, on the
  // CPU; with a GPU context, the path is also copied into the tessellator's
  // form for the GPU compositor, and painting refuses (there is no GPU back
  // end) with gpu::GLES2UnimplementedException.
  BezierRasterPainter(MorvaneContext& context, mvk::transient_heap& heap,
                      gpu::gpuRenderContext* gpu, const mvk::int_rectangle& clip,
                      PathIterator begin, PathIterator end, const Matrix& matrix, bool even_odd);

  void SetYImpl(std::int32_t y) override;
  void IncrementYImpl() override { SetYImpl(y_ + 1); }
  std::int32_t SetXImpl(std::int32_t x, std::int32_t limit) override;
  // The GPU paint of the path.
  void CompositeClip(gpu::gpuElementAttributes& element) override;
  int GetGPUElementKind() override { return kGPUPath; }
  bool HasPathGeometry() override { return true; }

  // The tessellator's copy of the path (GPU mode only).
  const BTESS::TessPathHandle& tess_path() const { return tess_path_; }
  // The coverage bytes of the current row's partial runs.
  const PixelBuffer* coverageBuffer() const { return coverage_; }
  // Whether rows went to the 4x scan converter.
  bool fell_back() const { return fallback_ != nullptr; }

 private:
  struct Run {
    std::int32_t end;
    std::uint64_t kind;
  };

  MorvaneContext& context_;
  mvk::transient_heap& heap_;
  FillPathSampler sampler_;
  PathIterator begin_, end_;
  Matrix matrix_;
  bool even_odd_;
  gpu::gpuRenderContext* gpu_;
  BTESS::TessPathHandle tess_path_;
  FillPathPainter* fallback_ = nullptr;
  std::vector<std::int32_t> fallback_scratch_;
  std::int32_t fallback_row_ = 0;
  PixelBuffer* coverage_ = nullptr;
  std::vector<FillPathSampler::CoverageRun> values_;
  std::vector<Run> runs_;
  std::size_t run_ = 0;
  PlaneCursor zero_walker_, one_walker_, coverage_walker_;
  WalkerTriple triples_[3];
  std::int32_t y_ = 0;
  bool active_row_ = false;
};

}  // namespace morvane::imaging_model

namespace morvane::pdf::render {

// The fill-path painter of engine-made shapes.
using ExactFillPathPainter =
    imaging_model::BezierRasterPainter<imaging_model::FillPathSamplerTraits<imaging_model::ByteSignal>>;

// On heap, destroyed with its mark.
ExactFillPathPainter* MakeExactFillPathPainter(mvk::transient_heap& heap, MorvaneContext& context,
                                               gpu::gpuRenderContext* gpu,
                                               const mvk::int_rectangle& clip, PathIterator begin,
                                               PathIterator end, const Matrix& matrix,
                                               bool even_odd);

}  // namespace morvane::pdf::render
