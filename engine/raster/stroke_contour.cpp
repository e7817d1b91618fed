/*
 * Turns subpaths into connected lists of line and cubic segments, and passes the strokers' outline
 * elements on to the path with a delay. Where culling is on, the Add methods drop pieces that lie
 * outside and Bridge closes the gap before the next kept piece. Segments hold pointers to points
 * allocated on the transient heap, so copying a segment shares its points and clearing a contour
 * releases none of them. A contour takes one subpath at a time: add its pieces, call Close if it
 * closes, stroke it, then Reset.
 */
#include "engine/raster/stroke_contour.h"

#include <algorithm>
#include <cmath>

#include "engine/foundation/base/exceptions.h"
#include "engine/raster/stroke_geometry.h"

namespace morvane::imaging_model::stroker {

namespace {

// Roots this close to an end of a cubic would only cut off slivers.
constexpr double kRootMargin = 0x1p-48;
// Flattening stops at this depth: at most 64 lines a curve.
constexpr int kMaxFlattenDepth = 5;

// The roots in (0, 1) of the derivative of one coordinate of a cubic, in
// ascending order; answers their count.
int CubicTurningPoints(double p0, double p1, double p2, double p3, double* roots) {
  // The derivative as a·t² + b·t + c. For the coordinates 0, 2, 2, 0 this gives a = 0, b = -12, c
  // = 6, so the linear case below answers the one turn at t = 0.5.
  const double a = 3 * (p3 - 3 * p2 + 3 * p1 - p0);
  const double b = 6 * (p2 - 2 * p1 + p0);
  const double c = 3 * (p1 - p0);
  // The threshold scales with the largest coefficient, so the test for a vanishing a or b does not
  // depend on the size of the path. A constant coordinate makes all three zero and yields no
  // roots.
  const double m = std::max({std::fabs(a), std::fabs(b), std::fabs(c)}) * kStrokeEpsilon;
  int n = 0;
  if (std::fabs(a) <= m) {
    if (std::fabs(b) > m) {
      const double t = -c / b;
      if (t > 0 && t < 1) roots[n++] = t;
    }
    return n;
  }
  const double discriminant = b * b - 4 * a * c;
  if (discriminant < 0) return 0;
  // The cancellation-free form: q takes the square root's sign from -b.
  const double q = -b - std::copysign(std::sqrt(discriminant), b);
  // With a zero discriminant only the first candidate is read. That also keeps out the 0/0 of the
  // second one when b and c are both zero.
  const double candidates[2] = {q / (2 * a), 2 * c / q};
  for (int i = 0; i < (discriminant == 0 ? 1 : 2); ++i) {
    const double t = candidates[i];
    if (t > kRootMargin && t < 1 - kRootMargin) roots[n++] = t;
  }
  // AddCurve merges the x and y roots with std::merge, which needs both lists in ascending order.
  if (n == 2 && roots[0] > roots[1]) std::swap(roots[0], roots[1]);
  return n;
}

// Pulls a piece's inner control coordinates back between its ends where
// rounding let them stray, so the piece stays monotone.
void KeepMonotone(double s, double& c1, double& c2, double e) {
  // A control value level with its end or on the wrong side of it snaps to that end: s = 0, e =
  // 10, c1 = -0.001 gives a product of -0.01, so c1 becomes 0. If s equals e both products are
  // zero and the piece becomes flat in this coordinate.
  if ((s - e) * (s - c1) <= 0) c1 = s;
  if ((s - e) * (c2 - e) <= 0) c2 = e;
}

}  // namespace

void SubdivideCubic(const Point* c, double a, double b, Point* out) {
  if (a == 0 && b == 1) {
    std::copy(c, c + 4, out);
    return;
  }
  // The cubic is rewritten as a polynomial in u = (t - a) / p, whose coefficients C0 to C3 convert
  // back to control values. For 0, 0, 0, 1 between 0.5 and 1 they are 0.125, 0.375, 0.375, 0.125,
  // and the new control values are 0.125, 0.25, 0.5, 1.
  const double p = b - a;
  auto coordinate = [&](double Point::*axis) {
    const double v0 = c[0].*axis, v1 = c[1].*axis, v2 = c[2].*axis, v3 = c[3].*axis;
    const double k1 = 3 * (v1 - v0), k2 = 3 * (v2 - 2 * v1 + v0), k3 = v3 - 3 * v2 + 3 * v1 - v0;
    const double C0 = v0 + a * (k1 + a * (k2 + a * k3));
    const double C1 = p * (k1 + a * (2 * k2 + 3 * a * k3));
    const double C2 = p * p * (k2 + 3 * k3 * a);
    const double C3 = p * p * p * k3;
    out[0].*axis = a == 0 ? v0 : C0;
    out[1].*axis = C0 + C1 / 3;
    out[2].*axis = C0 + (2 * C1 + C2) / 3;
    out[3].*axis = b == 1 ? v3 : C0 + C1 + C2 + C3;
  };
  coordinate(&Point::x);
  coordinate(&Point::y);
}

Point ContourSegment::PointAt(double t) const {
  // The ends come back as stored, not evaluated, because Bridge compares points for exact
  // equality.
  if (t == 0) return points[0];
  if (t == 1) return Last();
  if (kind == kLine)
    return {points[0].x + (points[1].x - points[0].x) * t,
            points[0].y + (points[1].y - points[0].y) * t};
  auto coordinate = [&](double Point::*axis) {
    const double v0 = points[0].*axis, v1 = points[1].*axis, v2 = points[2].*axis,
                 v3 = points[3].*axis;
    const double k1 = 3 * (v1 - v0), k2 = 3 * (v2 - 2 * v1 + v0), k3 = v3 - 3 * v2 + 3 * v1 - v0;
    return v0 + t * (k1 + t * (k2 + t * k3));
  };
  return {coordinate(&Point::x), coordinate(&Point::y)};
}

Contour::Contour(mvk::transient_heap& heap, const StrokeParams& params, bool cull)
    : heap_(heap), params_(params), cull_(cull), segments_(&heap) {}

void Contour::Push(const ContourSegment& segment) {
  // Doubling: the vector's own growth step is far too small for long paths.
  if (segments_.size() == segments_.capacity())
    segments_.reserve(std::max<std::size_t>(16, segments_.size() * 2));
  segments_.push_back(segment);
}

void Contour::Append(const ContourSegment& segment) {
  Push(segment);
  has_curves_ = segment.kind == ContourSegment::kCubic;
}

void Contour::PushLine(const Point& p, const Point& q, std::uint8_t flags) {
  // The segment keeps only a pointer, so the points need storage that outlives this call's
  // arguments.
  Point* points = heap_.allocate_array<Point>(2);
  points[0] = p;
  points[1] = q;
  Push({points, 0, 1, ContourSegment::kLine, flags});
}

void Contour::Bridge(const Point& p) {
  // Last() throws on an empty contour, and before the first kept piece there is no gap to close.
  if (empty()) return;
  const Point end = Last().End();
  if (!(end == p)) PushLine(end, p, 0);
}

void Contour::AddLine(const Point& p, const Point& q) {
  if (cull_) {
    // A dropped line leaves the contour's end where it was. If B-C and C-D are dropped and D-E is
    // kept, Bridge adds B-D first, without vertex flags.
    if (params_.LineOutside(p, q)) return;
    Bridge(p);
  }
  PushLine(p, q, ContourSegment::kStartVertex | ContourSegment::kEndVertex);
}

void Contour::AddCurve(const Point& p0, const Point& p1, const Point& p2, const Point& p3) {
  if (p0 == p1 && p2 == p3) return AddLine(p0, p3);
  const Point c[4] = {p0, p1, p2, p3};
  if (cull_) {
    if (params_.CubicOutside(c)) return;
    Bridge(p0);
  }
  // Split where x or y turns: the offsetter never meets a turn inside a
  // piece.
  double xs[2], ys[2];
  const int nx = CubicTurningPoints(p0.x, p1.x, p2.x, p3.x, xs);
  const int ny = CubicTurningPoints(p0.y, p1.y, p2.y, p3.y, ys);
  double splits[6];
  splits[0] = 0;
  // At most two roots each for x and y plus the two ends fill the six slots. A root found in both
  // lists appears twice and gives a piece of zero length.
  int n = 1 + static_cast<int>(std::merge(xs, xs + nx, ys, ys + ny, splits + 1) - (splits + 1));
  splits[n++] = 1;
  for (int i = 0; i + 1 < n; ++i) {
    Point* points = heap_.allocate_array<Point>(4);
    SubdivideCubic(c, splits[i], splits[i + 1], points);
    KeepMonotone(points[0].x, points[1].x, points[2].x, points[3].x);
    KeepMonotone(points[0].y, points[1].y, points[2].y, points[3].y);
    std::uint8_t flags = 0;
    if (i == 0) flags |= ContourSegment::kStartVertex;
    // Without turns the single piece is both first and last and carries both flags.
    if (i + 2 == n) flags |= ContourSegment::kEndVertex;
    Push({points, 0, 1, ContourSegment::kCubic, flags});
  }
  has_curves_ = true;
}

void Contour::AddFlattenedCurve(std::uint8_t flags, int depth, const Point& p0, const Point& p1,
                                const Point& p2, const Point& p3) {
  const Point c[4] = {p0, p1, p2, p3};
  if (cull_) {
    if (params_.CubicOutside(c)) return;
    Bridge(p0);
  }
  const double tol = params_.flattenTolerance;
  const double dx = p3.x - p0.x, dy = p3.y - p0.y;
  const double l1 = std::fabs(dx) + std::fabs(dy);
  // Depths 0 to 5 may still split, so the recursion ends at depth 6 with 2^6 = 64 lines.
  if (depth > kMaxFlattenDepth || l1 <= tol * 0.25) return PushLine(p0, p3, flags);
  // The cross product is the distance from the chord times the chord's length. Comparing it with
  // tol * l1 avoids a root and a division, and lets the distance reach up to √2 times tol: a chord
  // of (3, 4) has length 5 and l1 = 7, so the limit is 1.4 tol.
  auto crossWithChord = [&](const Point& p) { return dx * (p.y - p0.y) - dy * (p.x - p0.x); };
  if (std::fabs(crossWithChord(p1)) <= tol * l1 && std::fabs(crossWithChord(p2)) <= tol * l1)
    return PushLine(p0, p3, flags);
  // Halving by midpoints; both halves get the same m, so Bridge finds no gap between them when
  // both are kept.
  const Point a = Midpoint(p0, p1), b = Midpoint(p1, p2), cc = Midpoint(p2, p3);
  const Point ab = Midpoint(a, b), bc = Midpoint(b, cc), m = Midpoint(ab, bc);
  AddFlattenedCurve(flags & ~ContourSegment::kEndVertex, depth + 1, p0, a, ab, m);
  AddFlattenedCurve(flags & ~ContourSegment::kStartVertex, depth + 1, m, bc, cc, p3);
}

void Contour::Close(const Point& current, const Point& start) {
  // This return comes before closed_ is set, so a culled closing line does not mark the contour
  // closed.
  if (cull_ && params_.LineOutside(current, start)) return;
  closed_ = true;
  const bool same = std::fabs(current.x - start.x) <= std::fabs(current.x) * kStrokeEpsilon &&
                    std::fabs(current.y - start.y) <= std::fabs(current.y) * kStrokeEpsilon;
  // A moveto followed directly by closepath arrives here empty and gets a line of zero length,
  // unless culled, so the stroker still has a segment to work on.
  if (empty() || !same) return AddLine(current, start);
  // Equal within rounding: the last point becomes the start exactly, in a
  // copy of the points (a dash piece shares them with its contour).
  ContourSegment& last = segments_[segments_.size() - 1];
  if (last.Last() == start) return;
  const int count = last.kind == ContourSegment::kLine ? 2 : 4;
  Point* points = heap_.allocate_array<Point>(count);
  std::copy(last.points, last.points + count, points);
  points[count - 1] = start;
  last.points = points;
}

void Contour::Reset() {
  segments_.clear();
  closed_ = false;
  has_curves_ = false;
}

const ContourSegment& Contour::At(std::size_t i) const {
  if (i >= segments_.size()) throw mvk::corrupt_data();
  return segments_[i];
}

const ContourSegment& Contour::Last() const {
  if (empty()) throw mvk::corrupt_data();
  return segments_[segments_.size() - 1];
}

void StrokeOutput::Flush() {
  Element& e = previous();
  switch (e.kind) {
    case kEmpty: break;
    case kMove: path_.Push(PathPoint{e.points[0].x, e.points[0].y, PathPoint::kMove}); break;
    case kLine: path_.Push(PathPoint{e.points[0].x, e.points[0].y, PathPoint::kLine}); break;
    case kCurve:
      for (const Point& p : e.points) path_.Push(PathPoint{p.x, p.y, PathPoint::kCurve});
      break;
    case kClose: path_.Push(PathPoint{0, 0, PathPoint::kClose}); break;
  }
  e.kind = kEmpty;
  // The emptied slot becomes the current one, ready for Write to fill. After writing A, B and C,
  // only A has reached the path, while B is previous and C current.
  current_ ^= 1;
}

}  // namespace morvane::imaging_model::stroker
