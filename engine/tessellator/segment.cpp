/*
 * Implements the geometry of line and quadratic edges. The base constructor sorts the two ends
 * once into upper, lower, left and right indices, and the height and position queries rely on
 * them. Parameters follow the stored point order, so t = 0 is points[0] even when that is the
 * lower end. An intersect call passes itself to the other segment, whose typed method then calls
 * the matching free routine with the roles swapped, and sSegmentIntersection::add puts the
 * parameters back in the caller's order.
 */
#include "engine/tessellator/segment.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "engine/tessellator/polynomial_solvers.h"

namespace BTESS {

namespace {

// An absolute tolerance of 2^-52. Added to a coordinate of magnitude 4 or more it rounds away, so
// there the end tests become exact comparisons.
constexpr double kSegEps = 0x1p-52;
constexpr double kSegLargest = std::numeric_limits<double>::max();

}  // namespace

void sSegmentIntersection::add(const sPoint& p, double paramOwn, double paramOther,
                               bool swapped) {
  // Points after the second are dropped silently.
  if (count >= 2) return;
  point[count] = p;
  // With swapped set, paramOwn = 0.2 and paramOther = 0.7 are stored as firstParam 0.7 and
  // secondParam 0.2, because the caller's segment was the routine's other one.
  firstParam[count] = swapped ? paramOther : paramOwn;
  secondParam[count] = swapped ? paramOwn : paramOther;
  ++count;
}

template <class T>
CSegment_T<T>::CSegment_T(sPoint* pts, int count, std::int32_t segmentId) : points(pts), id(segmentId) {
  // The array is kept by pointer and must outlive the segment. The end indices and flags are
  // computed only here, so moving an end point later can leave them stale.
  if (count < 2 || count > 4)
    throwTessException(kTessErrorSegmentPoints, "invalid num of segment points",
                       "beztessellator/sources/includes/CSegment_T", 62);
  degree = count - 1;
  const sPoint& p0 = points[0];
  const sPoint& pn = points[degree];
  const auto n = static_cast<std::uint8_t>(degree);
  // Equal heights are decided by x, with the smaller x as upper. For (5, 3) to (1, 3) the upper
  // end is therefore the last point, which is also the left one. Equal x is decided the same way
  // by y below.
  if (p0.y < pn.y)
    upperEnd = 0;
  else if (p0.y > pn.y)
    upperEnd = n;
  else
    upperEnd = pn.x >= p0.x ? 0 : n;
  lowerEnd = upperEnd == 0 ? n : 0;
  if (p0.x < pn.x)
    leftEnd = 0;
  else if (p0.x == pn.x)
    leftEnd = pn.y >= p0.y ? 0 : n;
  else
    leftEnd = n;
  rightEnd = leftEnd == 0 ? n : 0;
  // Only the ends are compared, so on a quadratic these flags describe the chord and say nothing
  // about the control point.
  if (upper().y == lower().y) flags |= kSegHorizontal;
  if (left().x == right().x) flags |= kSegVertical;
}

template <class T>
int CSegment_T<T>::clampedEnd(T y) const {
  // The upper end is tested first, so it answers when both ends share a height.
  if (y <= upper().y + kSegEps) return 1;
  if (y >= lower().y - kSegEps) return 2;
  return 0;
}

// Lines.

template <class T>
CSegmentLine_T<T>::CSegmentLine_T(sPoint* pts, std::int32_t segmentId)
    : CSegment_T<T>(pts, 2, segmentId) {
  const sPoint& p0 = pts[0];
  const sPoint& p1 = pts[1];
  // For (1, 1) to (4, 7) this gives a = -6, b = 3, c = 3. The vector from the first point to the
  // second is (b, -a), here (3, 6), and the methods below use a and b in that sense.
  a = p0.y - p1.y;
  b = p1.x - p0.x;
  c = p0.x * p1.y - p0.y * p1.x;
}

template <class T>
bool CSegmentLine_T<T>::intersect(CSegment_T<T>& other, sSegmentIntersection& result) {
  // The other segment becomes the routine's own one, hence swapped is true.
  return other.intersectLine(*this, result, true);
}

template <class T>
bool CSegmentLine_T<T>::intersectLine(CSegmentLine_T<T>& line, sSegmentIntersection& result,
                                      bool swapped) {
  return intersectLineLine(*this, line, result, swapped);
}

template <class T>
bool CSegmentLine_T<T>::intersectQuad(CSegmentQuad_T<T>& quad, sSegmentIntersection& result,
                                      bool swapped) {
  return intersectLineQuad(*this, quad, result, swapped);
}

template <class T>
T CSegmentLine_T<T>::paramAtY(T y) {
  // A horizontal line has a = 0, so this must come before the division below.
  if (this->isHorizontal()) return 0;
  switch (this->clampedEnd(y)) {
    case 1:
      return this->endParam(this->upperEnd);
    case 2:
      return this->endParam(this->lowerEnd);
    default:
      // On the line from (1, 1) to (4, 7), y = 3 gives (1 - 3) / -6 = 1/3.
      return std::clamp<T>((this->points[0].y - y) / a, 0, 1);
  }
}

template <class T>
T CSegmentLine_T<T>::paramAtPoint(T x, T y) {
  const sPoint& p0 = this->points[0];
  if (this->isHorizontal()) {
    // On a zero-length line one of these two tests succeeds for any ordinary x, so the division by
    // b = 0 is not reached.
    if (x <= this->left().x + kSegEps) return this->endParam(this->leftEnd);
    if (x >= this->right().x - kSegEps) return this->endParam(this->rightEnd);
    return (x - p0.x) / b;
  }
  switch (this->clampedEnd(y)) {
    case 1:
      return this->endParam(this->upperEnd);
    case 2:
      return this->endParam(this->lowerEnd);
    default:
      // Divides by the larger extent to limit rounding error. The result is not clamped, so a
      // point off the line can give a value outside 0 to 1.
      return std::fabs(b) > std::fabs(a) ? (x - p0.x) / b : (p0.y - y) / a;
  }
}

template <class T>
T CSegmentLine_T<T>::paramOfPoint(T x, T y) const {
  const sPoint& p0 = this->points[0];
  if (this->isHorizontal()) {
    // The allowance grows with the height: about 1.4e-11 at y = 1000, and never less than 64 times
    // kSegEps.
    if (std::fabs(y - this->upper().y) > std::max<T>(std::fabs(y), 1) * kSegEps * 64)
      return kSegLargest;
    return (x - p0.x) / b;
  }
  return std::fabs(b) > std::fabs(a) ? (x - p0.x) / b : (p0.y - y) / a;
}

template <class T>
T CSegmentLine_T<T>::xAtY(T y) {
  // A horizontal line has no single x, so its own height and smaller ones give the left end and
  // greater ones the right end.
  if (this->isHorizontal()) return y <= this->upper().y ? this->left().x : this->right().x;
  if (this->isVertical()) return this->left().x;
  const sPoint& up = this->upper();
  if (y <= up.y) return up.x;
  if (y >= this->lower().y) return this->lower().x;
  // On the line from (1, 1) to (4, 7), y = 3 gives 1 + (1 - 3) * 3 / -6 = 2. The clamp keeps
  // rounding from pushing x past an end.
  return std::clamp<T>(up.x + (up.y - y) * b / a, this->left().x, this->right().x);
}

template <class T>
T CSegmentLine_T<T>::slopeAt(T) {
  // A vertical line gives the largest double whichever way it runs, so the sign carries no
  // direction.
  return b == 0 ? kSegLargest : -a / b;
}

template <class T>
void CSegmentLine_T<T>::tangentAt(T, T& dx, T& dy) {
  dx = b;
  dy = -a;
}

template <class T>
void CSegmentLine_T<T>::tangentAtY(T, T& dx, T& dy) {
  tangentAt(0, dx, dy);
}

template <class T>
int CSegmentLine_T<T>::subSegment(T t0, T t1, sPoint* out) {
  const sPoint& p0 = this->points[0];
  const sPoint& p1 = this->points[1];
  // Near 0 and 1 the stored ends are copied exactly, so outer pieces keep the original end points
  // without rounding.
  out[0] = t0 <= kSegEps ? p0 : sPoint{p0.x + t0 * (p1.x - p0.x), p0.y + t0 * (p1.y - p0.y)};
  out[1] = t1 >= 0.9999999999999998 ? p1
                                     : sPoint{p0.x + t1 * (p1.x - p0.x), p0.y + t1 * (p1.y - p0.y)};
  return 2;
}

// Quadratics.

template <class T>
CSegmentQuad_T<T>::CSegmentQuad_T(sPoint* pts, std::int32_t segmentId)
    : CSegment_T<T>(pts, 3, segmentId) {}

template <class T>
bool CSegmentQuad_T<T>::intersect(CSegment_T<T>& other, sSegmentIntersection& result) {
  return other.intersectQuad(*this, result, true);
}

template <class T>
bool CSegmentQuad_T<T>::intersectLine(CSegmentLine_T<T>& line, sSegmentIntersection& result,
                                      bool swapped) {
  return intersectQuadLine(*this, line, result, swapped);
}

template <class T>
bool CSegmentQuad_T<T>::intersectQuad(CSegmentQuad_T<T>& quad, sSegmentIntersection& result,
                                      bool swapped) {
  return intersectQuadQuad(*this, quad, result, swapped);
}

template <class T>
sPoint CSegmentQuad_T<T>::pointAt(T t) const {
  const sPoint* p = this->points;
  // The ends are returned unchanged because the polynomial may round at t = 1.
  if (t == 0) return p[0];
  if (t == 1) return p[2];
  return {p[0].x + 2 * (p[1].x - p[0].x) * t + (p[0].x - 2 * p[1].x + p[2].x) * t * t,
          p[0].y + 2 * (p[1].y - p[0].y) * t + (p[0].y - 2 * p[1].y + p[2].y) * t * t};
}

template <class T>
T CSegmentQuad_T<T>::rootAtY(T y) const {
  const sPoint* p = this->points;
  double roots[2];
  // Solves y(t) - y = 0 in power form. Control heights 0, 1, 4 and y = 1.5 give 2t² + 2t - 1.5 = 0
  // with roots 0.5 and -1.5, of which 0.5 lies on the segment.
  const int n = solveQuadratic(roots, p[0].y + p[2].y - 2 * p[1].y, 2 * (p[1].y - p[0].y),
                               p[0].y - y);
  if (n == 0) {
    // Rounding hid the root of a height just inside: fall back on the chord.
    const double span = p[2].y - p[0].y;
    return span == 0 ? 0 : (y - p[0].y) / span;
  }
  // The second root is returned without a range check, which is why paramAtY clamps the result.
  if (n == 2 && (roots[0] < -kSegEps || roots[0] > 1.0000000000000002)) return roots[1];
  return roots[0];
}

template <class T>
T CSegmentQuad_T<T>::paramAtY(T y) {
  switch (this->clampedEnd(y)) {
    case 1:
      return this->endParam(this->upperEnd);
    case 2:
      return this->endParam(this->lowerEnd);
    default:
      break;
  }
  if (y == this->points[0].y) return 0;
  if (y == this->points[2].y) return 1;
  return std::clamp<T>(rootAtY(y), 0, 1);
}

template <class T>
T CSegmentQuad_T<T>::xAtY(T y) {
  // The lower end is tested first, so it answers when both ends share a height, unlike in
  // paramAtY.
  if (y >= this->lower().y - kSegEps) return this->lower().x;
  if (y <= this->upper().y + kSegEps) return this->upper().x;
  return std::clamp<T>(pointAt(rootAtY(y)).x, this->left().x, this->right().x);
}

template <class T>
T CSegmentQuad_T<T>::midpointOffset() {
  const sPoint& up = this->upper();
  const sPoint& low = this->lower();
  // Without this the chord division below would be by zero.
  if (up.y == low.y) return 0;
  const sPoint m = pointAt(0.5);
  // Points (0, 0), (4, 2), (4, 4) have their middle at (3, 2), where the chord has x = 2, so the
  // offset is 1. A positive offset means the curve lies to the right of its chord.
  const T chordX = up.x + (low.x - up.x) * (m.y - up.y) / (low.y - up.y);
  return m.x - chordX;
}

template <class T>
void CSegmentQuad_T<T>::tangentAt(T t, T& dx, T& dy) {
  const sPoint* p = this->points;
  // The result is half the derivative, so only its direction matters. It is (0, 0) at an end that
  // coincides with the control point.
  if (t == 0) {
    dx = p[1].x - p[0].x;
    dy = p[1].y - p[0].y;
  } else if (t == 1) {
    dx = p[2].x - p[1].x;
    dy = p[2].y - p[1].y;
  } else {
    dx = (p[1].x - p[0].x) + (p[0].x - 2 * p[1].x + p[2].x) * t;
    dy = (p[1].y - p[0].y) + (p[0].y - 2 * p[1].y + p[2].y) * t;
  }
}

template <class T>
T CSegmentQuad_T<T>::slopeAt(T t) {
  const sPoint* p = this->points;
  const T dx = (p[1].x - p[0].x) + (p[0].x - 2 * p[1].x + p[2].x) * t;
  const T dy = (p[1].y - p[0].y) + (p[0].y - 2 * p[1].y + p[2].y) * t;
  return dx == 0 ? kSegLargest : dy / dx;
}

template <class T>
void CSegmentQuad_T<T>::tangentAtY(T y, T& dx, T& dy) {
  tangentAt(paramAtY(y), dx, dy);
}

template <class T>
int CSegmentQuad_T<T>::subSegment(T t0, T t1, sPoint* out) {
  const sPoint* p = this->points;
  sPoint s = p[0], k = p[1], e = p[2];
  if (t0 != 0) {
    s = pointAt(t0);
    // Cutting at t0 moves the control point along the second leg and leaves the end in place.
    k = {p[1].x + t0 * (p[2].x - p[1].x), p[1].y + t0 * (p[2].y - p[1].y)};
  }
  if (t1 < 1) {
    const T span = 1 - t0;
    // t1 must be rescaled to the piece that remains after the first cut: t0 = 0.25 and t1 = 0.75
    // give u = 0.5 / 0.75 = 2/3.
    const T u = span == 0 ? 0 : (t1 - t0) / span;
    const sPoint q[3] = {s, k, e};
    sPoint left[3], right[3];
    splitQuadAt(q, u, left, right);
    s = left[0];
    k = left[1];
    e = left[2];
  }
  out[0] = s;
  out[1] = k;
  out[2] = e;
  return 3;
}

// Cubics: only the trivial answers.

template <class T>
void CSegmentCubic_T<T>::tangentAt(T, T& dx, T& dy) {
  const sPoint* p = this->points;
  // Derivative at t = 1/2, whatever was asked.
  dx = 0.75 * ((p[3].x + p[2].x) - (p[1].x + p[0].x));
  dy = 0.75 * ((p[3].y + p[2].y) - (p[1].y + p[0].y));
}

template <class T>
T CSegmentCubic_T<T>::slopeAt(T t) {
  T dx, dy;
  // tangentAt ignores t, so the slope is the same for every parameter.
  tangentAt(t, dx, dy);
  return dx == 0 ? kSegLargest : dy / dx;
}

// The member templates are defined in this source file, so other sources can link only against the
// types instantiated here.
template class CSegment_T<double>;
template class CSegmentLine_T<double>;
template class CSegmentQuad_T<double>;
template class CSegmentCubic_T<double>;

}  // namespace BTESS
