// One filled contour with curves, prepared for the GPU without flattening:
// CSimplePathArea measures the contour's orientation first, then
// CSimplePathTessellator hands an outline polygon (end points, plus the
// control point of every quadratic that bulges into the fill) to the
// polygon side of its sink, for the owner to triangulate, and emits one
// curve triangle per quadratic (barycentric attributes from which the
// shader decides per pixel whether it is inside the curve) and, with
// antialiasing, fringe triangles just outside every edge and curve.
#pragma once

#include <cstdint>

#include "engine/tessellator/tess_types.h"

namespace BTESS {

// Twice the signed area of the control polygon of one contour (positive:
// counter-clockwise in a y-up frame). A second subpath is refused.
template <class T>
class CSimplePathArea;

template <>
class CSimplePathArea<double> final : public ICubicSink_T<double> {
 public:
  bool moveTo(double x, double y) override;
  bool lineTo(double x, double y) override;
  bool quadTo(double cx, double cy, double x, double y) override;
  bool closePath() override;
  bool cubicTo(double x1, double y1, double x2, double y2, double x3, double y3) override;

  // The area, closing the contour first when it is still open.
  double result();
  bool closed() const { return closed_ != 0; }

 private:
  double startX_ = 0, startY_ = 0;
  double curX_ = 0, curY_ = 0;
  std::int32_t count_ = 0;
  std::uint8_t closed_ = 0;
  double area_ = 0;
};

template <class T>
class CSimplePathTessellator;

template <>
class CSimplePathTessellator<double> final : public ICubicSink_T<double>,
                                             public ISegmentSink_T<double> {
 public:
  using Vertex = sTriangleVertex_T<double, 2ul>;

  // orientationPositive: the contour's signed area is positive.
  CSimplePathTessellator(IBTessSink_T<double, 2ul>& sink, bool orientationPositive,
                         double tolerance, bool antialiasing);

  bool moveTo(double x, double y) override;
  bool lineTo(double x, double y) override;
  bool quadTo(double cx, double cy, double x, double y) override;
  bool closePath() override;
  bool cubicTo(double x1, double y1, double x2, double y2, double x3, double y3) override;

  // The segment view (cubics arrive here as quadratics).
  bool line(double x0, double y0, double x1, double y1) override;
  bool quad(double x0, double y0, double cx, double cy, double x1, double y1) override;
  bool cubic(double x0, double y0, double x1, double y1, double x2, double y2, double x3,
             double y3) override;

  bool closed() const { return closed_ != 0; }

  // Shared with the exact engine's region output: two fringe vertices
  // outside the edge from base vertex a0 to b0 (both already added) and
  // two triangles.
  static void emitFringe(IBTessSink_T<double, 2ul>& sink, Vertex& a0, Vertex& b0,
                         const sPoint& na, const sPoint& nb);
  // The fringe of a curve triangle s, k, e (already added), with the
  // normals at its ends; outward when the control lies outside the fill.
  static void emitCurveFringe(IBTessSink_T<double, 2ul>& sink, Vertex& s, Vertex& k, Vertex& e,
                              const sPoint& ns, const sPoint& ne, bool outward);
  // (a, b) scaled to unit length, with the axis cases kept exact.
  static sPoint normalizeVector(double a, double b);
  // The join of two unit normals: their normalised sum, or the first.
  static sPoint joinNormals(const sPoint& a, const sPoint& b);
  // Quadratic within the tolerance of its chord.
  static bool isFlat(const sPoint& s, const sPoint& k, const sPoint& e, double tolerance);

 private:
  struct SegRecord {
    sPoint p[3];
    std::int32_t type = 2;  // 2 line, 3 quadratic
    sPoint nStart, nEnd;
    bool normalsDone = false;
  };

  void computeNormals(SegRecord& r) const;
  void record(const SegRecord& r, bool emitPrevious);
  void emitPrevious();
  void edgeFringe(const sPoint& a, const sPoint& b, const sPoint& na, const sPoint& nb);
  void curvePiece(std::int32_t kind, const sPoint& s, const sPoint& k, const sPoint& e,
                  const sPoint& ns, const sPoint& ne);
  static std::int32_t turnCode(const sPoint& p, const sPoint& k, const sPoint& e);

  IBTessSink_T<double, 2ul>& sink_;
  bool orientation_;
  std::int32_t turn_ = 2;
  bool hasFirst_ = false;
  std::uint8_t closed_ = 0;
  std::int32_t previousKind_ = 0;  // 0 none, 1 line, 2 outward quad, 3 inward quad
  double tolerance_;
  bool antialiasing_;
  sPoint start_, current_;
  SegRecord currentSeg_, firstSeg_, previousSeg_;
};

}  // namespace BTESS
