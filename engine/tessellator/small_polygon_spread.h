// CSmallPolygonSpread: pushes a triangle or quadrilateral outward by a
// fringe of 0.45 device units before the tessellation context draws it as
// a fan, so that the shape covers every pixel its edges touch. Sharp
// corners are cut by two points; concave quadrilaterals are left to the
// general fill.
#pragma once

#include <cstdint>

#include "engine/tessellator/tess_types.h"

namespace BTESS {

class CSmallPolygonSpread {
 public:
  // One side of the polygon, in ring order.
  struct sEdge {
    double ux = 0, uy = 0;  // unit direction (zero for a zero-length side)
    double length = 0;
    sPoint start, end;
    int next = 0;
  };

  // Corner orientations.
  enum eOrientation : int { kClockwise = 0, kCounterClockwise = 1, kCollinear = 2 };

  // The spread distances every spread operation uses: the single-precision
  // values of 0.45 times 0.7071 (diagonal) and of 0.45 (side).
  static constexpr double kDiagonalDistance = 0.3181949853897095;
  static constexpr double kSideDistance = 0.44999998807907104;

  // Loads the points (already mapped to device space), 3 or 4.
  void load(const sPoint* points, int count);

  // The spread outline, or false when the shape cannot be spread here.
  bool spreadTriangle();
  bool spreadQuad();

  int outlineCount() const { return outputCount_ / 2; }
  sPoint outlinePoint(int i) const { return {output_[2 * i], output_[2 * i + 1]}; }

  static int orientation(const sPoint& a, const sPoint& b, const sPoint& c);

 private:
  void computeEdges();
  void spreadCorner(const sEdge& arriving, const sPoint& corner, const sEdge& next, int o);
  void spreadAround(const sPoint& a, const sPoint& b);
  void emit(double x, double y);
  bool spreadTriangleOf(const sPoint& a, const sPoint& b, const sPoint& c);

  sPoint points_[4];
  int count_ = 0;
  sEdge edges_[4];
  std::int32_t outputCount_ = 0;  // counts doubles
  double output_[16] = {};
  double diagonal_ = 0.7071067690849304;
  double side_ = 1.0;
};

}  // namespace BTESS
