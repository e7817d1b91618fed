// Where two monotone segments of the exact fill engine cross: line-line in
// closed form, line-quadratic through a quadratic equation, two quadratics
// through the quartic of one put into the other's implicit form, and a
// regula-falsi search for edges that changed order between two scanlines
// without a computed crossing.
#include <algorithm>
#include <cmath>
#include <limits>

#include "engine/tessellator/polynomial_solvers.h"
#include "engine/tessellator/segment.h"

namespace BTESS {

namespace {

// The gap between 1 and the next double. It is the slack allowed to a line or curve parameter
// outside 0 to 1, and the collinearity bound of edgeCrossingTest.
constexpr double kIsEps = 0x1p-52;
constexpr double kIs48 = 0x1p-48;
constexpr double kIs46 = 0x1p-46;
constexpr double kIsEndSkip = 125 * 0x1p-43;
constexpr double kIsRelTol = 0.0010000000474974513;

// Strict comparisons let boxes that only touch go on to the full test, where a common endpoint is
// found. Upper means the smaller y here.
bool boxesDisjoint(const CSegment& s, const CSegment& o) {
  return s.right().x < o.left().x || s.left().x > o.right().x || s.lower().y < o.upper().y ||
         s.upper().y > o.lower().y;
}

double crossOf(double ax, double ay, double bx, double by) { return ax * by - ay * bx; }

// Shared ends of a segment against both ends of the other: the top of the
// own segment, then its bottom. Bits 1 (top) and 2 (bottom) of the result.
struct SharedEnds {
  // 0 means no shared end, 3 means both; top and bottom are filled only when their bit is set.
  int mask = 0;
  sPoint top, bottom;
};

// Runs before anything is computed, so shared ends enter the result with their exact coordinates.
// Each end of self is recorded at most once, since the second comparison runs only when the first
// fails.
SharedEnds findSharedEnds(const CSegment& self, const CSegment& other,
                          sSegmentIntersection& result, bool swapped) {
  SharedEnds shared;
  const sPoint& top = self.upper();
  const double topParam = self.endParam(self.upperEnd);
  const sPoint& o0 = other.first();
  const sPoint& on = other.last();
  if (recordSharedEndpoint(top, o0, result, swapped, topParam, 0) ||
      recordSharedEndpoint(top, on, result, swapped, topParam, 1)) {
    shared.mask |= 1;
    shared.top = top;
  }
  const sPoint& bottom = self.lower();
  const double bottomParam = self.endParam(self.lowerEnd);
  if (recordSharedEndpoint(bottom, o0, result, swapped, bottomParam, 0) ||
      recordSharedEndpoint(bottom, on, result, swapped, bottomParam, 1)) {
    shared.mask |= 2;
    shared.bottom = bottom;
  }
  return shared;
}

// With one shared end: the y ranges meet only there.
bool meetOnlyAtSharedEnd(const SharedEnds& shared, const CSegment& self, const CSegment& other) {
  if (shared.mask == 1) return other.lower().y <= self.upper().y;
  if (shared.mask == 2) return other.upper().y >= self.lower().y;
  return false;
}

double nearDistance(const sPoint& a, const sPoint& b) {
  return std::max(std::fabs(a.x - b.x), std::fabs(a.y - b.y));
}

}  // namespace

// Compares exactly, without tolerance: ends that differ in the last bit are left to the computed
// solution. On a match the parameters go in with swapped, which settles the column each one
// belongs to.
bool recordSharedEndpoint(const sPoint& p, const sPoint& q, sSegmentIntersection& result,
                          bool swapped, double paramP, double paramQ) {
  if (p.x != q.x || p.y != q.y) return false;
  result.add(p, paramP, paramQ, swapped);
  return true;
}

bool intersectLineLine(CSegmentLine& self, CSegmentLine& other, sSegmentIntersection& result,
                       bool swapped) {
  if (boxesDisjoint(self, other)) return false;
  const double d = self.a * other.b - other.a * self.b;
  // Above this bound the carrier lines cross in a single point. A shared end must be that point,
  // so the division below is skipped.
  if (std::fabs(d) > kIs48) {
    const bool startShared =
        recordSharedEndpoint(self.first(), other.first(), result, swapped, 0, 0) ||
        recordSharedEndpoint(self.first(), other.last(), result, swapped, 0, 1);
    if (recordSharedEndpoint(self.last(), other.first(), result, swapped, 1, 0)) return true;
    const bool endShared = recordSharedEndpoint(self.last(), other.last(), result, swapped, 1, 1);
    if (startShared || endShared) return true;
    // Cramer's rule on a x + b y + c = 0 for both lines. For x - y = 0 and x + y - 10 = 0, d is 2,
    // and x and y are both 10 / 2 = 5.
    const double x = (self.b * other.c - other.b * self.c) / d;
    double y = (other.a * self.c - self.a * other.c) / d;
    const double ts = self.paramAtPoint(x, y);
    const double to = other.paramAtPoint(x, y);
    if (!(ts >= 0 && ts <= 1 && to >= 0 && to <= 1)) return false;
    const double yLo = std::max(self.upper().y, other.upper().y);
    const double yHi = std::min(self.lower().y, other.lower().y);
    y = std::min(std::max(y, yLo), yHi);
    result.add({x, y}, ts, to, swapped);
    return true;
  }
  // Parallel: collinear when the other line's ends lie on the reference.
  const bool selfIsReference =
      std::fabs(self.a) + std::fabs(self.b) >= std::fabs(other.a) + std::fabs(other.b);
  const CSegmentLine& ref = selfIsReference ? self : other;
  const CSegmentLine& tested = selfIsReference ? other : self;
  const sPoint& r0 = ref.first();
  const double rx = ref.last().x - r0.x, ry = ref.last().y - r0.y;
  for (const sPoint* p : {&tested.first(), &tested.last()})
    if (std::fabs(crossOf(rx, ry, p->x - r0.x, p->y - r0.y)) > kIs48) return false;
  // A vertical pair has no extent in x, so its ends are sorted by y. The overlap runs from the
  // later start to the earlier end: (0,0)-(10,10) with (5,5)-(15,15) gives (5,5) to (10,10).
  if (ref.isVertical()) {
    const CSegmentLine& top = self.upper().y >= other.upper().y ? self : other;
    const CSegmentLine& bottom = self.lower().y <= other.lower().y ? self : other;
    if (top.upper().y > bottom.lower().y) return false;
    result.point[0] = top.upper();
    result.point[1] = bottom.lower();
  } else {
    const CSegmentLine& leftMost = self.left().x >= other.left().x ? self : other;
    const CSegmentLine& rightMost = self.right().x <= other.right().x ? self : other;
    if (leftMost.left().x > rightMost.right().x) return false;
    result.point[0] = leftMost.left();
    result.point[1] = rightMost.right();
  }
  // An overlap fills in the two points but no parameters, and its count is 0; a zero count alone
  // does not mean that nothing was found.
  result.count = 0;
  result.coincident = 1;
  return true;
}

bool intersectQuadLine(CSegmentQuad& quad, CSegmentLine& line, sSegmentIntersection& result,
                       bool swapped) {
  // Solved with the line first; inverting swapped restores the caller's column order.
  return intersectLineQuad(line, quad, result, !swapped);
}

bool intersectLineQuad(CSegmentLine& line, CSegmentQuad& quad, sSegmentIntersection& result,
                       bool swapped) {
  if (boxesDisjoint(line, quad)) return false;
  const SharedEnds shared = findSharedEnds(line, quad, result, swapped);
  if (shared.mask == 3) return true;
  if (shared.mask != 0 && meetOnlyAtSharedEnd(shared, line, quad)) return true;

  const sPoint* q = quad.points;
  const sPoint& p = line.first();
  const double nx = line.a, ny = line.b;
  // The curve put into the line's normal form gives an equation in t. For y = x - 5 and the curve
  // (0,0), (10,0), (10,10) it is a multiple of 20t² - 20t + 5, with the double root 1/2.
  const double a2 = -((q[0].x - 2 * q[1].x + q[2].x) * nx + (q[0].y - 2 * q[1].y + q[2].y) * ny);
  const double a1 = -(2 * ((q[1].x - q[0].x) * nx + (q[1].y - q[0].y) * ny));
  const double a0 = nx * (p.x - q[0].x) + ny * (p.y - q[0].y);
  double roots[2];
  int n = solveQuadratic(roots, a2, a1, a0);
  if (n == 0) return shared.mask != 0;
  const auto inside = [](double t) { return t > -kIsEps && t < 1 + kIsEps; };
  // A double root is a tangency: the solver gives it once.
  bool tangent = (n == 2 && roots[0] == roots[1]) || (n == 1 && std::fabs(a2) > 1e-10);
  if (tangent && !inside(roots[0])) return shared.mask != 0;
  if (!tangent) {
    // Roots off the curve are dropped and the rest moved to the front: for 1.4 and 0.3 the second
    // goes to slot 0 and n becomes 1.
    if (n == 2 && !inside(roots[1])) n = 1;
    if (!inside(roots[0])) {
      if (n < 2) return shared.mask != 0;
      roots[0] = roots[1];
      n = 1;
    }
  }
  const double lineTop = line.upper().y, lineBottom = line.lower().y;
  if (tangent) {
    sPoint pt = quad.pointAt(std::clamp(roots[0], 0.0, 1.0));
    const double tl = line.paramOfPoint(pt.x, pt.y);
    if (!(tl > -kIsEps && tl < 1 + kIsEps)) return shared.mask != 0;
    pt.y = std::clamp(pt.y, lineTop, lineBottom);
    // A touch is stored as an overlap of zero length. Setting count to 0 also drops a shared end
    // recorded before.
    result.count = 0;
    result.coincident = 1;
    result.point[0] = result.point[1] = pt;
    return true;
  }
  bool recorded = false;
  for (int i = 0; i < n && result.count < 2; ++i) {
    const double t = std::clamp(roots[i], 0.0, 1.0);
    sPoint pt = quad.pointAt(t);
    pt.x = std::clamp(pt.x, quad.left().x, quad.right().x);
    pt.y = std::clamp(pt.y, quad.upper().y, quad.lower().y);
    double tl = line.paramOfPoint(pt.x, pt.y);
    if (tl < 0 && tl > -kIsEps)
      tl = 0;
    else if (tl > 1 && tl < 1 + kIsEps)
      tl = 1;
    if (!(tl >= 0 && tl <= 1)) continue;
    pt.y = std::clamp(pt.y, lineTop, lineBottom);
    // A shared end also solves the equation and comes back here with rounding error. Such a second
    // copy must not take one of the two result slots.
    if (((shared.mask & 1) && nearDistance(pt, shared.top) <= kIs46) ||
        ((shared.mask & 2) && nearDistance(pt, shared.bottom) <= kIs46))
      continue;
    result.add(pt, tl, t, swapped);
    recorded = true;
  }
  return recorded || shared.mask != 0;
}

// Gives the coefficients of x², y², xy, x, y and 1 in 4 L01 L12 - L02² = 0, where each L is the
// line through two of the control points. Coordinates are relative to (cx, cy), so a point put
// into k must be shifted by the same centre.
void quadImplicitForm(const sPoint q[3], double cx, double cy, double k[6]) {
  const double x0 = q[0].x - cx, y0 = q[0].y - cy;
  const double x1 = q[1].x - cx, y1 = q[1].y - cy;
  const double x2 = q[2].x - cx, y2 = q[2].y - cy;
  const double dy0 = y0 - y1, dy1 = y1 - y2, dx0 = x1 - x0, dx1 = x2 - x1;
  const double sy = y0 - y2, sx = x2 - x0;
  const double f = x0 * y1 - y0 * x1, g = x1 * y2 - y1 * x2, h = x0 * y2 - y0 * x2;
  // For (0,0), (1,0), (1,1) around the origin the result is (x + y)² = 4y with all terms on one
  // side; the curve point (0.75, 0.25) at t = 1/2 fulfils it.
  k[0] = 4 * dy0 * dy1 - sy * sy;
  k[1] = 4 * dx0 * dx1 - sx * sx;
  k[2] = 4 * (dy0 * dx1 + dx0 * dy1) - 2 * sx * sy;
  k[3] = 4 * (f * dy1 + dy0 * g) - 2 * sy * h;
  k[4] = 4 * (dx1 * f + dx0 * g) - 2 * sx * h;
  k[5] = 4 * f * g - h * h;
}

void normalizeConic(double k[6]) {
  double largest = 0, smallest = std::numeric_limits<double>::infinity();
  for (int i = 0; i < 6; ++i) {
    largest = std::max(largest, std::fabs(k[i]));
    smallest = std::min(smallest, std::fabs(k[i]));
  }
  // One common factor leaves the roots unchanged and only reduces the size. Both extremes are
  // raised to at least 1: with a largest of 400 and a smallest of 0, every coefficient is divided
  // by 20.
  const double s = std::max(largest, 1.0) * std::max(smallest, 1.0);
  if (s == 1) return;
  const double r = std::sqrt(s);
  for (int i = 0; i < 6; ++i) k[i] /= r;
}

// Finds t for a point on the curve without solving an equation. There m is proportional to t and e
// to 1 - t, so t is 2l / m or m0 / e, and the larger denominator is taken. With collinear control
// points both vanish; the largest double returned then fails the caller's range test.
double quadParamAtPoint(const sPoint& p, const sPoint q[3]) {
  const double l = q[0].x * q[1].y - q[0].y * q[1].x + (q[1].x - q[0].x) * p.y +
                   (q[0].y - q[1].y) * p.x;
  const double m0 = q[0].x * q[2].y - q[0].y * q[2].x + (q[2].x - q[0].x) * p.y +
                    (q[0].y - q[2].y) * p.x;
  const double m = 2 * l - m0;
  const double e = m0 - 2 * (q[1].x * q[2].y - q[1].y * q[2].x + (q[2].x - q[1].x) * p.y +
                             (q[1].y - q[2].y) * p.x);
  if (std::fabs(m) > std::fabs(e)) {
    if (m != 0) return 2 * l / m;
  } else if (e != 0) {
    return m0 / e;
  }
  return std::numeric_limits<double>::max();
}

namespace {

// Control point height over the chord divided by chord length, independent of scale: (0,0),
// (10,0), (10,10) gives 100 / 200 = 0.5. A zero chord counts as least flat.
double quadFlatness(const CSegmentQuad& q) {
  const sPoint* p = q.points;
  const double cx = p[2].x - p[0].x, cy = p[2].y - p[0].y;
  const double len = std::hypot(cx, cy);
  const double dist = std::fabs(crossOf(cx, cy, p[1].x - p[0].x, p[1].y - p[0].y));
  return len == 0 ? std::numeric_limits<double>::max() : dist / (len * len);
}

}  // namespace

bool intersectQuadQuad(CSegmentQuad& self, CSegmentQuad& other, sSegmentIntersection& result,
                       bool swapped) {
  if (boxesDisjoint(self, other)) return false;
  const SharedEnds shared = findSharedEnds(self, other, result, swapped);
  if (shared.mask == 3) {
    // yLo is the smaller of the bottom heights and yHi the larger of the top heights, so yLo < yHi
    // means no common range. Otherwise x is compared at both limits and halfway, and agreement
    // turns the two recorded ends into one coincidence.
    const double yLo = std::min(self.lower().y, other.lower().y);
    const double yHi = std::max(self.upper().y, other.upper().y);
    if (yLo < yHi) return true;
    bool same = true;
    for (double y : {yLo, yHi, (yLo + yHi) / 2}) {
      const double tol = 4 * kIsEps * std::max(std::fabs(y), 1.0);
      if (std::fabs(self.xAtY(y) - other.xAtY(y)) > tol) same = false;
    }
    if (same) {
      result.count = 0;
      result.coincident = 1;
      result.point[0] = self.first();
      result.point[1] = self.last();
    }
    return true;
  }
  if (shared.mask != 0 && meetOnlyAtSharedEnd(shared, self, other)) return true;

  // Parameterise the flatter curve, put the other in implicit form.
  const bool selfIsFlat = quadFlatness(self) <= quadFlatness(other);
  CSegmentQuad& f = selfIsFlat ? self : other;
  CSegmentQuad& c = selfIsFlat ? other : self;
  double cx = 0, cy = 0;
  for (int i = 0; i < 3; ++i) {
    cx += f.points[i].x + c.points[i].x;
    cy += f.points[i].y + c.points[i].y;
  }
  // The mean of all six control points becomes the origin, which keeps the fourth-degree products
  // small for curves far from (0,0).
  cx /= 6;
  cy /= 6;
  double k[6];
  quadImplicitForm(c.points, cx, cy, k);
  normalizeConic(k);
  const sPoint* p = f.points;
  // F(t) - centre = A + B t + C t².
  const double ax = p[0].x - cx, ay = p[0].y - cy;
  const double bx = 2 * (p[1].x - p[0].x), by = 2 * (p[1].y - p[0].y);
  const double qx = p[0].x - 2 * p[1].x + p[2].x, qy = p[0].y - 2 * p[1].y + p[2].y;
  // Products of two polynomials of degree 2, as coefficient arrays (t⁰ first).
  const auto mul = [](const double u[3], const double v[3], double out[5]) {
    for (int i = 0; i < 5; ++i) out[i] = 0;
    for (int i = 0; i < 3; ++i)
      for (int j = 0; j < 3; ++j) out[i + j] += u[i] * v[j];
  };
  const double px[3] = {ax, bx, qx}, py[3] = {ay, by, qy};
  double xx[5], yy[5], xy[5];
  mul(px, px, xx);
  mul(py, py, yy);
  mul(px, py, xy);
  double poly[5];
  for (int i = 0; i < 5; ++i) {
    // The conic evaluated along F(t): its squared terms reach t⁴, its linear terms only t², and
    // its constant goes into poly[0] alone.
    poly[i] = k[0] * xx[i] + k[1] * yy[i] + k[2] * xy[i];
    if (i < 3) poly[i] += k[3] * px[i] + k[4] * py[i];
  }
  poly[0] += k[5];
  double roots[4];
  const int n = solveQuartic(roots, poly[4], poly[3], poly[2], poly[1], poly[0]);
  // Newton steps polish what the closed-form solution rounded.
  for (int i = 0; i < n; ++i) {
    for (int step = 0; step < 2; ++step) {
      const double t = roots[i];
      const double f = (((poly[4] * t + poly[3]) * t + poly[2]) * t + poly[1]) * t + poly[0];
      const double df = ((4 * poly[4] * t + 3 * poly[3]) * t + 2 * poly[2]) * t + poly[1];
      // At a multiple root the derivative can vanish, and the root is then kept as it is. Steps
      // above 1e-3 are refused, since they could carry it to a neighbouring root.
      if (df == 0) break;
      const double refined = t - f / df;
      if (!std::isfinite(refined) || std::fabs(refined - t) > 1e-3) break;
      roots[i] = refined;
    }
  }
  sortSmall(roots, n);
  const double boxMinX = std::max(self.left().x, other.left().x);
  const double boxMaxX = std::min(self.right().x, other.right().x);
  const double boxMinY = std::max(self.upper().y, other.upper().y);
  const double boxMaxY = std::min(self.lower().y, other.lower().y);
  // Parameters of the shared ends on the parameterised curve.
  double sharedParams[2];
  int sharedCount = 0;
  for (int bit = 1; bit <= 2; bit <<= 1) {
    if (!(shared.mask & bit)) continue;
    const sPoint& sp = bit == 1 ? shared.top : shared.bottom;
    // A shared point equals an end of f exactly, whichever segment f is, so one comparison tells
    // parameter 0 from 1.
    sharedParams[sharedCount++] = sp == f.first() ? 0.0 : 1.0;
  }
  bool recorded = false;
  for (int i = 0; i < n && result.count < 2; ++i) {
    if (roots[i] < -kIs46) continue;
    if (roots[i] >= 1 + kIs46) break;
    const double t = std::clamp(roots[i], 0.0, 1.0);
    bool nearShared = false;
    for (int s = 0; s < sharedCount; ++s)
      if (std::fabs(t - sharedParams[s]) <= kIsEndSkip) nearShared = true;
    if (nearShared) continue;
    const sPoint pf = f.pointAt(t);
    const double s = quadParamAtPoint(pf, c.points);
    // The conic describes the whole parabola, so a root within f's range can still lie beyond the
    // ends of c.
    if (!(s >= -kIs46 && s <= 1 + kIs46)) continue;
    const double sc = std::clamp(s, 0.0, 1.0);
    const sPoint pc = c.pointAt(sc);
    if (std::fabs(pc.x - pf.x) > std::fabs(pf.x) * kIsRelTol ||
        std::fabs(pc.y - pf.y) > std::fabs(pf.y) * kIsRelTol)
      continue;
    sPoint pt{(pf.x + pc.x) / 2, (pf.y + pc.y) / 2};
    if (boxMinX <= boxMaxX) pt.x = std::clamp(pt.x, boxMinX, boxMaxX);
    if (boxMinY <= boxMaxY) pt.y = std::clamp(pt.y, boxMinY, boxMaxY);
    // First column: self.
    const double tSelf = selfIsFlat ? t : sc;
    const double tOther = selfIsFlat ? sc : t;
    result.add(pt, tSelf, tOther, swapped);
    recorded = true;
  }
  return recorded || shared.mask != 0;
}

// A unit direction makes the parameter along the edge a distance, comparable with length. An edge
// of zero length keeps zero differences, which gives edgeCrossingTest a determinant of 0.
sCrossingEdge makeCrossingEdge(const sPoint& start, const sPoint& end) {
  sCrossingEdge e;
  e.start = start;
  e.end = end;
  const double dx = end.x - start.x, dy = end.y - start.y;
  e.length = std::hypot(dx, dy);
  e.dx = e.length > 0 ? dx / e.length : dx;
  e.dy = e.length > 0 ? dy / e.length : dy;
  return e;
}

int edgeCrossingTest(const sCrossingEdge& a, const sCrossingEdge& b, sPoint& point) {
  const double d = crossOf(a.dx, a.dy, b.dx, b.dy);
  if (d == 0) {
    const double c = crossOf(a.end.x - a.start.x, a.end.y - a.start.y, b.end.x - a.end.x,
                             b.end.y - a.end.y);
    return std::fabs(c) <= kIsEps ? kEdgesCollinear : kEdgesParallel;
  }
  // For a from (0,0) to (10,0) and b from (5,-5) to (5,5), d is 1 and t is 5, so the point is
  // (5,0). It is also written when the answer is kEdgesMeetOutside, but not for parallel edges.
  const double t = crossOf(b.start.x - a.start.x, b.start.y - a.start.y, b.dx, b.dy) / d;
  point = {a.start.x + t * a.dx, a.start.y + t * a.dy};
  if (t >= 0 && t <= a.length && point.x >= std::min(b.start.x, b.end.x) &&
      point.x <= std::max(b.start.x, b.end.x) && point.y >= std::min(b.start.y, b.end.y) &&
      point.y <= std::max(b.start.y, b.end.y))
    return kEdgesCross;
  return kEdgesMeetOutside;
}

// Expects a left of b at y0 and right of it at y1, which makes d0 and d1 positive. It always
// returns true: without an exact crossing, a point near the change of order is recorded.
bool findEdgeCrossing(CSegment& a, CSegment& b, sSegmentIntersection& result, bool swapped,
                      double y0, double y1, double tolerance) {
  const double top = y0, bottom = y1;
  int steps = 0;
  for (;;) {
    const double d0 = b.xAtY(y0) - a.xAtY(y0);
    const double d1 = a.xAtY(y1) - b.xAtY(y1);
    if (steps >= 16 ||
        (y1 - y0 >= tolerance && (std::fabs(d0) <= tolerance || std::fabs(d1) <= tolerance)))
      break;
    // Here the gap between the edges is the same at both heights, and the interpolation below
    // would divide by zero.
    if (d0 + d1 == 0) {
      const double y = d1 == 0 ? y1 : y0;
      const sPoint pt{b.xAtY(y), y};
      result.add(pt, a.paramAtPoint(pt.x, pt.y), b.paramAtPoint(pt.x, pt.y), swapped);
      return true;
    }
    // Where the chords over the interval would meet: gaps of 1 at y0 = 0 and 3 at y1 = 100 give
    // 100 / 4 = 25.
    const double ys = std::clamp((d0 * y1 + d1 * y0) / (d0 + d1), y0, y1);
    if (a.xAtY(ys) <= b.xAtY(ys)) {
      // Landing on the far end shrinks the interval to one height, so 16 ends the loop on the next
      // pass. Both edges then have zero length, count as parallel or collinear, and b's point at
      // that height is recorded.
      steps = ys == y1 ? 16 : steps + 1;
      y0 = ys;
    } else {
      steps = ys == y0 ? 16 : steps + 1;
      y1 = ys;
    }
  }
  const sCrossingEdge ea = makeCrossingEdge({a.xAtY(y0), y0}, {a.xAtY(y1), y1});
  const sCrossingEdge eb = makeCrossingEdge({b.xAtY(y0), y0}, {b.xAtY(y1), y1});
  sPoint pt;
  const int answer = edgeCrossingTest(ea, eb, pt);
  if (answer == kEdgesParallel || answer == kEdgesCollinear) {
    pt = {b.xAtY(y1), y1};
  } else if (answer == kEdgesCross) {
    pt.y = std::clamp(pt.y, y0, y1);
  } else {
    // The chords meet outside the interval: the nearer end, midway between the edges.
    const double yEnd = std::fabs(pt.y - y0) <= std::fabs(pt.y - y1) ? y0 : y1;
    pt = {(a.xAtY(yEnd) + b.xAtY(yEnd)) / 2, yEnd};
  }
  pt.y = std::clamp(pt.y, top, bottom);
  result.add(pt, a.paramAtPoint(pt.x, pt.y), b.paramAtPoint(pt.x, pt.y), swapped);
  return true;
}

}  // namespace BTESS
