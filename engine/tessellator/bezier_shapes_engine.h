// The Bezier shapes engine: fills any path (self-intersecting contours,
// holes, curves) with triangles whose curved boundaries are exact quadratic
// curves carrying per-vertex curve coordinates, under the even-odd or the
// non-zero rule. The path is taken in as monotone contours (shape_sink.h)
// and swept by the active segment table (active_segment_table.h). Failures
// are thrown as BTessBaseException.
#pragma once

#include <cstdint>
#include <memory>

#include "engine/tessellator/bezier_tessellator.h"
#include "engine/tessellator/shape_sink.h"

namespace BTESS {

template <class T>
class CActiveSegmentTableV2_T;

class CBezierShapesEngine {
 public:
  explicit CBezierShapesEngine(const sEngineOptions& options);
  ~CBezierShapesEngine();
  CBezierShapesEngine(const CBezierShapesEngine&) = delete;
  CBezierShapesEngine& operator=(const CBezierShapesEngine&) = delete;

  // Units of work (steps, crossings, swaps, region updates, output) one run
  // may spend; past them the run fails (BTessBaseException) and its caller
  // fills the path another way.
  static std::uint64_t workBudget;

  // fillRule 1: even-odd; anything else: non-zero winding.
  void fillShape(CubicSource& source, TriangleSink& sink, int fillRule,
                 const sEngineOptions& options);

  // Spare arena blocks kept between runs (at most 5 after a run).
  std::size_t spareBlocks() const { return pool_.spareCount(); }

 private:
  void sweep(CShape::StartSet& starts, int fillRule, TriangleSink& sink);

  sEngineOptions options_;
  double currentY_ = 0;
  double nextY_ = 0;
  std::unique_ptr<CActiveSegmentTableV2_T<double>> table_;
  CShapeBlockPool pool_;
  CShape::ShapeContour* freeContours_ = nullptr;
};

}  // namespace BTESS
