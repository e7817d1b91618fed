// The edges of the exact fill engine: y-monotone lines and quadratic Bezier
// segments (and a cubic class that completes the family but is never
// created, since cubics are replaced by quadratics on intake). A segment
// knows its upper, lower, left and right ends, answers the sweep's
// geometric questions (x at a height, parameter of a point, slope, tangent,
// a sub-piece) and intersects another segment by double dispatch onto the
// routines of segment_intersection.cpp.
//
// "Upper" is the end with the smaller y: the sweep runs in increasing y.
#pragma once

#include <cstdint>

#include "engine/tessellator/tess_types.h"

namespace BTESS {

// Up to two crossing points of two segments with their parameters; the
// first parameter column always belongs to the segment whose intersect
// operation was called.
struct sSegmentIntersection {
  sPoint point[2];
  double firstParam[2] = {0, 0};
  double secondParam[2] = {0, 0};
  std::uint32_t count = 0;
  // The segments overlap along a stretch: count is 0 and point[0], point[1]
  // are the two ends of the overlap (equal for a tangency).
  std::uint8_t coincident = 0;

  // Appends a point; paramOwn belongs to the routine's own segment, which
  // is the second segment of the dispatching call when swapped is set.
  void add(const sPoint& p, double paramOwn, double paramOther, bool swapped);
  void reset() { *this = sSegmentIntersection{}; }
};

template <class T> class CSegmentLine_T;
template <class T> class CSegmentQuad_T;
template <class T> class CSegmentCubic_T;

// Segment flag bits.
enum eSegmentFlags : std::uint32_t {
  kSegEndsAtMinimum = 1,
  kSegStartsAtMinimum = 2,
  kSegEndsAtMaximum = 4,
  kSegStartsAtMaximum = 8,
  kSegHorizontal = 16,
  kSegVertical = 32,
};

template <class T>
class CSegment_T {
 public:
  // points: 2, 3 or 4 control points owned by the caller. Throws
  // BTessBaseException code 3 for any other count.
  CSegment_T(sPoint* points, int count, std::int32_t id);
  virtual ~CSegment_T() = default;

  virtual bool intersect(CSegment_T& other, sSegmentIntersection& result) = 0;
  virtual bool intersectLine(CSegmentLine_T<T>& line, sSegmentIntersection& result,
                             bool swapped) = 0;
  virtual bool intersectQuad(CSegmentQuad_T<T>& quad, sSegmentIntersection& result,
                             bool swapped) = 0;
  virtual bool intersectCubic(CSegmentCubic_T<T>& cubic, sSegmentIntersection& result,
                              bool swapped) = 0;
  virtual T paramAtPoint(T x, T y) = 0;
  virtual T paramAtY(T y) = 0;
  virtual T xAtY(T y) = 0;
  // x of the curve at the height of its middle minus x of the chord there.
  virtual T midpointOffset() = 0;
  virtual T slopeAt(T t) = 0;
  virtual void tangentAtY(T y, T& dx, T& dy) = 0;
  // The piece between t0 and t1; the number of points written.
  virtual int subSegment(T t0, T t1, sPoint* out) = 0;
  virtual void tangentAt(T t, T& dx, T& dy) = 0;

  const sPoint& first() const { return points[0]; }
  const sPoint& last() const { return points[degree]; }
  const sPoint& upper() const { return points[upperEnd]; }
  const sPoint& lower() const { return points[lowerEnd]; }
  const sPoint& left() const { return points[leftEnd]; }
  const sPoint& right() const { return points[rightEnd]; }
  bool isHorizontal() const { return flags & kSegHorizontal; }
  bool isVertical() const { return flags & kSegVertical; }
  // The parameter of an end given by its index (0 or degree).
  T endParam(int index) const { return index == 0 ? T(0) : T(1); }

  sPoint* points;
  CSegment_T* next = nullptr;
  CSegment_T* previous = nullptr;
  std::uint32_t flags = 0;
  std::uint8_t leftEnd = 0, upperEnd = 0, rightEnd = 0, lowerEnd = 0;
  std::int32_t degree;
  std::int32_t id;

 protected:
  // Which end answers for a height at or beyond it: 0 none (strictly
  // between), 1 the upper end, 2 the lower end.
  int clampedEnd(T y) const;
};

template <class T>
class CSegmentLine_T : public CSegment_T<T> {
 public:
  // Fills the implicit equation a·x + b·y + c = 0 from the two points.
  CSegmentLine_T(sPoint* points, std::int32_t id);

  bool intersect(CSegment_T<T>& other, sSegmentIntersection& result) override;
  bool intersectLine(CSegmentLine_T<T>& line, sSegmentIntersection& result,
                     bool swapped) override;
  bool intersectQuad(CSegmentQuad_T<T>& quad, sSegmentIntersection& result,
                     bool swapped) override;
  bool intersectCubic(CSegmentCubic_T<T>&, sSegmentIntersection&, bool) override {
    return false;
  }
  T paramAtPoint(T x, T y) override;
  T paramAtY(T y) override;
  T xAtY(T y) override;
  T midpointOffset() override { return 0; }
  T slopeAt(T t) override;
  void tangentAtY(T y, T& dx, T& dy) override;
  int subSegment(T t0, T t1, sPoint* out) override;
  void tangentAt(T t, T& dx, T& dy) override;
  // The parameter of a point assumed to lie on the line, unclamped; the
  // largest double for a point off a horizontal line.
  T paramOfPoint(T x, T y) const;

  T a, b, c;
};

template <class T>
class CSegmentQuad_T : public CSegment_T<T> {
 public:
  CSegmentQuad_T(sPoint* points, std::int32_t id);

  bool intersect(CSegment_T<T>& other, sSegmentIntersection& result) override;
  bool intersectLine(CSegmentLine_T<T>& line, sSegmentIntersection& result,
                     bool swapped) override;
  bool intersectQuad(CSegmentQuad_T<T>& quad, sSegmentIntersection& result,
                     bool swapped) override;
  bool intersectCubic(CSegmentCubic_T<T>&, sSegmentIntersection&, bool) override {
    return false;
  }
  T paramAtPoint(T x, T y) override { return paramAtY(y); }
  T paramAtY(T y) override;
  T xAtY(T y) override;
  T midpointOffset() override;
  T slopeAt(T t) override;
  void tangentAtY(T y, T& dx, T& dy) override;
  int subSegment(T t0, T t1, sPoint* out) override;
  void tangentAt(T t, T& dx, T& dy) override;
  sPoint pointAt(T t) const;

  T extra = 0;

 private:
  // The root of the y equation chosen for a height strictly inside.
  T rootAtY(T y) const;
};

// Completes the family; the engine never creates one.
template <class T>
class CSegmentCubic_T : public CSegment_T<T> {
 public:
  CSegmentCubic_T(sPoint* points, std::int32_t id) : CSegment_T<T>(points, 4, id) {}

  bool intersect(CSegment_T<T>& other, sSegmentIntersection& result) override {
    return other.intersectCubic(*this, result, true);
  }
  bool intersectLine(CSegmentLine_T<T>&, sSegmentIntersection&, bool) override { return false; }
  bool intersectQuad(CSegmentQuad_T<T>&, sSegmentIntersection&, bool) override { return false; }
  bool intersectCubic(CSegmentCubic_T<T>&, sSegmentIntersection&, bool) override {
    return false;
  }
  T paramAtPoint(T, T) override { return 0; }
  T paramAtY(T) override { return 0; }
  T xAtY(T) override { return 0; }
  T midpointOffset() override { return 0; }
  T slopeAt(T t) override;
  void tangentAtY(T y, T& dx, T& dy) override { tangentAt(paramAtY(y), dx, dy); }
  int subSegment(T, T, sPoint*) override { return 0; }
  void tangentAt(T t, T& dx, T& dy) override;
};

using CSegment = CSegment_T<double>;
using CSegmentLine = CSegmentLine_T<double>;
using CSegmentQuad = CSegmentQuad_T<double>;
using CSegmentCubic = CSegmentCubic_T<double>;

// The routines the dispatch lands in; each takes (own segment, other
// segment, result, swapped) as described at sSegmentIntersection.
bool recordSharedEndpoint(const sPoint& p, const sPoint& q, sSegmentIntersection& result,
                          bool swapped, double paramP, double paramQ);
bool intersectLineLine(CSegmentLine& self, CSegmentLine& other, sSegmentIntersection& result,
                       bool swapped);
bool intersectLineQuad(CSegmentLine& line, CSegmentQuad& quad, sSegmentIntersection& result,
                       bool swapped);
bool intersectQuadLine(CSegmentQuad& quad, CSegmentLine& line, sSegmentIntersection& result,
                       bool swapped);
bool intersectQuadQuad(CSegmentQuad& self, CSegmentQuad& other, sSegmentIntersection& result,
                       bool swapped);

// One crossing of two edges known to change order between heights y0 and
// y1, by regula falsi on their x difference. Always records a point.
bool findEdgeCrossing(CSegment& a, CSegment& b, sSegmentIntersection& result, bool swapped,
                      double y0, double y1, double tolerance);

// A straight edge for the crossing test.
struct sCrossingEdge {
  double dx = 0, dy = 0;  // unit direction
  double length = 0;
  sPoint start, end;
};
enum eEdgeCrossing : int {
  kEdgesParallel = 0,
  kEdgesCollinear = 1,
  kEdgesMeetOutside = 2,
  kEdgesCross = 3,
};
// The candidate point is written whenever the lines are not parallel.
int edgeCrossingTest(const sCrossingEdge& a, const sCrossingEdge& b, sPoint& point);
sCrossingEdge makeCrossingEdge(const sPoint& start, const sPoint& end);

// The implicit conic of a quadratic about a centre and its normalisation.
void quadImplicitForm(const sPoint q[3], double cx, double cy, double k[6]);
void normalizeConic(double k[6]);
// The parameter of a point on (or near) a quadratic; the largest double
// when it cannot be told.
double quadParamAtPoint(const sPoint& p, const sPoint q[3]);

}  // namespace BTESS
