// The Bezier shapes engine: fills any path (self-intersecting contours,
// holes, curves) with triangles whose curved boundaries are exact quadratic
// curves carrying per-vertex curve coordinates, under the even-odd or the
// non-zero rule. Failures are thrown as BTessBaseException.
#pragma once

#include <cstdint>

#include "engine/tessellator/bezier_tessellator.h"

namespace BTESS {

class CBezierShapesEngine {
 public:
  explicit CBezierShapesEngine(const sEngineOptions& options);
  ~CBezierShapesEngine();
  CBezierShapesEngine(const CBezierShapesEngine&) = delete;
  CBezierShapesEngine& operator=(const CBezierShapesEngine&) = delete;

  // Intersection tests and strips one run may use; past them the run fails
  // (BTessBaseException) and its caller fills the path another way.
  static std::uint64_t workBudget;

  // fillRule 1: even-odd; anything else: non-zero winding.
  void fillShape(CubicSource& source, TriangleSink& sink, int fillRule,
                 const sEngineOptions& options);

 private:
  sEngineOptions options_;
};

}  // namespace BTESS
