/*
 * Turns a played path into triangles while holding back at most one straight piece: its
 * quadrilateral can be emitted only once the next direction is known, because an accepted miter
 * moves its end edge. The path calls feed snapped points to startPolyline and continueTo; the
 * latter asks join() about the corner, then has segmentQuad emit the earlier piece. A miter
 * travels on through miter_ and the saved vertices, so neighbouring quadrilaterals share an edge.
 * finishPolyline or closePath emits the held piece. run() must come first, as it sets the sink.
 */
#include "engine/tessellator/bezier_thin_stroker.h"

#include <algorithm>
#include <cmath>

#include "engine/tessellator/bezier_helpers.h"
#include "engine/tessellator/bezier_tessellator.h"
#include "engine/tessellator/polynomial_solvers.h"
#include "engine/tessellator/stroke_job.h"

namespace BTESS {

namespace {

constexpr double kSinOneDegree = 0.01745240643728351;
constexpr double kTinyTurn = 0x1p-44;
// Squared length under which the sum of two unit normals counts as zero: the pieces reverse and
// have no usable bisector.
constexpr double kTinyNormalSum = 4.930380657631324e-29;
constexpr double kSqrt2F = 1.4142135;  // single-precision values
constexpr double kTwoSqrt2F = 2.828427;

sPoint addP(sPoint a, sPoint b) { return {a.x + b.x, a.y + b.y}; }
sPoint subP(sPoint a, sPoint b) { return {a.x - b.x, a.y - b.y}; }
sPoint mulP(sPoint a, double k) { return {a.x * k, a.y * k}; }
double dotP(sPoint a, sPoint b) { return a.x * b.x + a.y * b.y; }
double crossP(sPoint a, sPoint b) { return a.x * b.y - a.y * b.x; }

// The unit vector along v, or false for a zero (or non-finite) vector.
bool unitOf(sPoint v, sPoint& out) {
  const double len = std::hypot(v.x, v.y);
  // The negated test also catches NaN. On failure out stays untouched, so callers must check the
  // result.
  if (!(len > 0) || !std::isfinite(len)) return false;
  out = {v.x / len, v.y / len};
  return true;
}

}  // namespace

CBezierThinStroker::CBezierThinStroker(const sEngineOptions& options, double width, double miter,
                                       std::int32_t cap, std::int32_t join)
    : options_(options), cap_(cap), join_(join) {
  const double t = options.tolerance;
  r_ = width / 2;
  if (r_ == 0) r_ = t != 0 ? t / 2 : static_cast<double>(0.001f);
  // Geometry reaches one unit past the stroke's edge: width 10 gives r_ 5, g_ 6 and a_ 1.2. A zero
  // r_ would break the division below.
  g_ = r_ + 1;
  a_ = (r_ + 1) / r_;
  flatness_ = std::max(t, static_cast<double>(0.1f));
  // The smallest cosine of half the turn that may still be mitred: miter 2 gives 0.5, a turn of
  // 120 degrees.
  mu_ = miter > 1 ? 1 / miter : 1;
}

// Rounds to the nearest 1/32: 10.01 scales to 320.32, rounds to 320 and becomes 10. current_ stays
// unsnapped, so rounding does not build up along the path.
sPoint CBezierThinStroker::snap(sPoint p) const {
  return {std::rint(32 * p.x) / 32, std::rint(32 * p.y) / 32};
}

// Sends the vertex to the sink at once and keeps its handle. Reusing the returned value shares the
// vertex; calling again makes a new one.
CBezierThinStroker::Vertex CBezierThinStroker::vertex(sPoint p, double a, double b) {
  Vertex v;
  v.x = p.x;
  v.y = p.y;
  v.a = a;
  v.b = b;
  v.handle = sink_->vertex(v);
  return v;
}

// A refusal is only remembered here; the emitting methods run on, and the current path call then
// returns false.
void CBezierThinStroker::triangle(const Vertex& a, const Vertex& b, const Vertex& c) {
  if (!sink_->triangle(a, b, c)) failed_ = true;
}

// Clears the per-path state, so one stroker can run several paths. No moveTo follows the last
// polyline, so it is finished here, but not after a stopped play.
bool CBezierThinStroker::run(IBTessSource_T<ICubicSink_T<double>>& source,
                             IBTessSink_T<double, 2ul>& sink) {
  sink_ = &sink;
  open_ = savedValid_ = miterPending_ = false;
  startTangentValid_ = endTangentValid_ = false;
  curveState_ = 0;
  failed_ = false;
  dotPending_ = false;
  current_ = {0, 0};
  const bool played = source.play(static_cast<ICubicSink_T<double>&>(*this));
  if (played) finishPolyline();
  return played && !failed_;
}

bool CBezierThinStroker::moveTo(double x, double y) {
  if (open_ || dotPending_) finishPolyline();
  current_ = {x, y};
  subpathStart_ = current_;
  return !failed_;
}

bool CBezierThinStroker::lineTo(double x, double y) {
  endTangentValid_ = false;
  line(current_.x, current_.y, x, y);
  current_ = {x, y};
  return !failed_;
}

bool CBezierThinStroker::quadTo(double cx, double cy, double x, double y) {
  endTangentValid_ = false;
  // State 1 lets the corner into the curve use the caller's join; line() then raises it to 2, so
  // corners between the curve's own pieces are mitred.
  curveState_ = 1;
  BezierHelper<double>::OutSinkWrapper out(*this);
  BezierHelperBase::flattenQuadToLines(out, 0, current_, {cx, cy}, {x, y}, flatness_);
  curveState_ = 0;
  current_ = {x, y};
  return !failed_;
}

bool CBezierThinStroker::cubicTo(double x1, double y1, double x2, double y2, double x3,
                                 double y3) {
  // Must precede the flattening: the first piece reaches startPolyline, which sets the start edge
  // square to this tangent instead of to the chord.
  if (!open_) startTangentValid_ = unitOf(subP(snap({x1, y1}), snap(current_)), startTangent_);
  curveState_ = 1;
  BezierHelper<double>::OutSinkWrapper out(*this);
  BezierHelperBase::flattenCubicToLines(out, 0, current_, {x1, y1}, {x2, y2}, {x3, y3},
                                        flatness_);
  endTangentValid_ = unitOf(subP(snap({x3, y3}), snap({x2, y2})), endTangent_);
  curveState_ = 0;
  current_ = {x3, y3};
  return !failed_;
}

bool CBezierThinStroker::closePath() {
  if (open_) {
    // Go back to the start, then step along the first piece once more: that second call joins at
    // p0_ and emits the closing piece. The first piece, emitted earlier, is not drawn again.
    if (!(segEnd_ == p0_)) continueTo(p0_);
    continueTo(p1_);
    if (savedValid_) {
      // The join at the start mitred: fill between its points and the first
      // piece's start edge.
      const sPoint n = {firstDir_.y, -firstDir_.x};
      const Vertex right = vertex(addP(p0_, mulP(n, g_)), -a_, 0);
      const Vertex left = vertex(subP(p0_, mulP(n, g_)), a_, 0);
      triangle(savedRight_, right, left);
      triangle(savedRight_, left, savedLeft_);
    }
    open_ = savedValid_ = miterPending_ = false;
    startTangentValid_ = endTangentValid_ = false;
  }
  current_ = subpathStart_;
  return !failed_;
}

bool CBezierThinStroker::line(double x0, double y0, double x1, double y1) {
  const sPoint p0 = snap({x0, y0}), p1 = snap({x1, y1});
  if (!open_) {
    startPolyline(p0, p1);
  } else {
    continueTo(p1);
  }
  if (curveState_ == 1 && open_) curveState_ = 2;
  return !failed_;
}

bool CBezierThinStroker::quad(double x0, double y0, double cx, double cy, double, double) {
  if (!open_) startPolyline(snap({x0, y0}), snap({cx, cy}));
  return !failed_;
}

bool CBezierThinStroker::cubic(double x0, double y0, double x1, double y1, double, double, double,
                               double) {
  if (!open_) startPolyline(snap({x0, y0}), snap({x1, y1}));
  return !failed_;
}

void CBezierThinStroker::startPolyline(sPoint p0, sPoint p1) {
  p0_ = segStart_ = p0;
  p1_ = segEnd_ = p1;
  sPoint d;
  // Both ends snapped to one point. open_ stays false, so a later piece can still start the
  // polyline with a real direction.
  if (!unitOf(subP(p1, p0), d)) {
    // Kept for a round cap's dot.
    dotPending_ = true;
    return;
  }
  dotPending_ = false;
  dir_ = firstDir_ = d;
  open_ = true;
  miterPending_ = false;
  if (curveState_ == 1) curveState_ = 2;
  if (startTangentValid_) {
    const sPoint n = {startTangent_.y, -startTangent_.x};
    savedRight_ = vertex(addP(p0, mulP(n, g_)), -a_, 0);
    savedLeft_ = vertex(subP(p0, mulP(n, g_)), a_, 0);
    savedValid_ = true;
  }
}

void CBezierThinStroker::continueTo(sPoint e) {
  sPoint d;
  if (!unitOf(subP(e, segEnd_), d)) return;
  // Order matters: join() sets the miter_ that segmentQuad reads for the old piece's end edge, and
  // only then do the fields move to the new piece.
  miterPending_ = join(segEnd_, dir_, d);
  segmentQuad(segStart_, segEnd_, dir_);
  segStart_ = segEnd_;
  segEnd_ = e;
  dir_ = d;
}

void CBezierThinStroker::segmentQuad(sPoint s, sPoint e, sPoint d) {
  const sPoint n = {d.y, -d.x};
  sPoint rs = addP(s, mulP(n, g_)), ls = subP(s, mulP(n, g_));
  sPoint re = addP(e, mulP(n, g_)), le = subP(e, mulP(n, g_));
  double ars = -a_, als = a_, are = -a_, ale = a_;
  const bool saved = savedValid_;
  if (saved) {
    rs = {savedRight_.x, savedRight_.y};
    ls = {savedLeft_.x, savedLeft_.y};
  }
  const bool mitred = miterPending_;
  if (mitred) {
    // miter_ points to the outer side of the turn; the sign keeps re on the right for turns either
    // way.
    const double side = dotP(miter_, n) >= 0 ? 1 : -1;
    re = addP(e, mulP(miter_, side));
    le = subP(e, mulP(miter_, side));
  }
  // A piece shorter than the width: its start and end edges cross; the side
  // nearer the crossing collapses onto it.
  sPoint x;
  bool collapsed = false;
  // With r_ 2, a piece from (0, 0) to (2, 0) mitred into a left right-angle turn ends on the edge
  // (5, -3) to (-1, 3), which crosses the start edge at (0, 2). The left side is nearer, so both
  // its points move there with attribute 2 / 2 = 1.
  if (intersectSegments(x, rs, ls, re, le, false)) {
    const auto far = [](sPoint p, sPoint q) { return std::max(std::fabs(p.x - q.x), std::fabs(p.y - q.y)); };
    const double attribute = std::fabs(crossP(d, subP(x, s))) / r_;
    if (far(rs, x) <= far(ls, x)) {
      rs = re = x;
      ars = are = -attribute;
    } else {
      ls = le = x;
      als = ale = attribute;
    }
    collapsed = true;
  }
  // After a collapse the saved vertices no longer match the moved points, so new ones are made.
  const Vertex vrs = saved && !collapsed ? savedRight_ : vertex(rs, ars, 0);
  const Vertex vls = saved && !collapsed ? savedLeft_ : vertex(ls, als, 0);
  savedValid_ = false;
  const Vertex vre = vertex(re, are, 0);
  const Vertex vle = vertex(le, ale, 0);
  triangle(vrs, vre, vle);
  triangle(vrs, vls, vle);
  if (mitred) {
    savedRight_ = vre;
    savedLeft_ = vle;
    savedValid_ = true;
  }
  miterPending_ = false;
}

bool CBezierThinStroker::join(sPoint p, sPoint u, sPoint v) {
  const double s = crossP(u, v);
  std::int32_t code = curveState_ == 2 ? kMiterJoin : join_;
  // Nearly straight pieces are tried as a miter whatever the join style; below kTinyTurn their
  // edges practically coincide and need nothing. The dot product keeps out reversals, whose cross
  // product is small too.
  if (std::fabs(s) < kSinOneDegree && dotP(u, v) > 0) {
    if (std::fabs(s) < kTinyTurn) return false;
    code = kMiterJoin;
  }
  // The outer side, away from the turn.
  const sPoint na = s > 0 ? sPoint{u.y, -u.x} : sPoint{-u.y, u.x};
  const sPoint nb = s > 0 ? sPoint{v.y, -v.x} : sPoint{-v.y, v.x};
  const sPoint c = addP(na, nb);
  const double c2 = dotP(c, c);
  const auto bevel = [&] {
    if (c2 < kTinyNormalSum) return;
    triangle(vertex(p, 0, 0), vertex(addP(p, mulP(na, g_)), a_, 0),
             vertex(addP(p, mulP(nb, g_)), a_, 0));
  };
  switch (code) {
    case kBevelJoin: bevel(); return false;
    case kRoundJoin:
      if (dotP(na, nb) >= 0) {
        fanTriangle(p, na, nb);
      } else if (c2 >= kTinyNormalSum) {
        const sPoint k = mulP(c, 1 / std::sqrt(c2));
        fanTriangle(p, na, k);
        fanTriangle(p, k, nb);
      } else {
        // A full reversal: two quarter fans around the end.
        fanTriangle(p, na, u);
        fanTriangle(p, u, nb);
      }
      return false;
    case kMiterJoin: {
      if (c2 < kTinyNormalSum) return false;
      const sPoint k = mulP(c, 1 / std::sqrt(c2));
      const double cosHalf = dotP(na, k);
      if (cosHalf < mu_) {
        bevel();
        return false;
      }
      // The two outer lines, each g_ from the centre, meet on the bisector at g_ / cosHalf from p.
      miter_ = mulP(k, g_ / cosHalf);
      return true;
    }
    default: return false;
  }
}

// For unit normals c2 / dotP(na, c) is 2, so both outer points lie 2 * g_ from p. With r_ 2 that
// is 6, and for a 90 degree fan the far side passes 4.24 from p, beyond the needed 3. The
// attributes are the position in half widths with na as first axis, so their length gives the
// distance from p. Opposite normals yield 0 / 0 and are skipped.
void CBezierThinStroker::fanTriangle(sPoint p, sPoint na, sPoint nb) {
  const sPoint c = addP(na, nb);
  const double c2 = dotP(c, c);
  const double m1 = a_ * c2 / dotP(na, c);
  const double m2 = a_ * c2 / dotP(c, nb);
  if (!std::isfinite(m1) || !std::isfinite(m2)) return;
  triangle(vertex(addP(p, mulP(na, r_ * m1)), m1, 0),
           vertex(addP(p, mulP(nb, r_ * m2)), m2 * dotP(na, nb), m2 * crossP(na, nb)),
           vertex(p, 0, 0));
}

void CBezierThinStroker::buttFringe(sPoint e, sPoint d) {
  const sPoint n = {d.y, -d.x};
  const double outer = r_ == 0 ? 1001 : 1 + 1 / r_;
  const Vertex A = vertex(subP(e, mulP(n, r_)), 1, 0);
  const Vertex B = vertex(addP(e, mulP(n, r_)), 1, 0);
  const Vertex Ad = vertex(addP(subP(e, mulP(n, r_)), d), outer, 0);
  const Vertex Bd = vertex(addP(addP(e, mulP(n, r_)), d), outer, 0);
  triangle(A, Ad, B);
  triangle(A, B, Bd);
}

void CBezierThinStroker::roundFringe(sPoint e, sPoint d) {
  const sPoint n = {d.y, -d.x};
  const sPoint l = subP(e, mulP(n, r_)), r = addP(e, mulP(n, r_));
  const Vertex ahead = vertex(addP(e, d), kSqrt2F, 0);
  const Vertex behind = vertex(subP(e, d), kSqrt2F, 0);
  const Vertex left = vertex(l, 0, 0), right = vertex(r, 0, 0);
  triangle(ahead, left, right);
  triangle(behind, left, right);
  const Vertex left1 = vertex(l, 1, 0), right1 = vertex(r, 1, 0);
  const Vertex leftD = vertex(addP(l, d), kTwoSqrt2F, 0);
  const Vertex rightD = vertex(addP(r, d), kTwoSqrt2F, 0);
  const Vertex leftOut = vertex(subP(e, mulP(n, r_ + 1)), kTwoSqrt2F, 0);
  const Vertex rightOut = vertex(addP(e, mulP(n, r_ + 1)), kTwoSqrt2F, 0);
  triangle(left1, leftD, leftOut);
  triangle(right1, rightD, rightOut);
}

void CBezierThinStroker::cap(sPoint e, sPoint d) {
  const bool fringe = options_.edgeAntialiasing != 0;
  switch (cap_) {
    case kSquareCap: {
      const sPoint end = addP(e, mulP(d, r_));
      // The extension is a plain rectangle, so no edge kept for a miter may leak into it.
      savedValid_ = miterPending_ = false;
      segmentQuad(e, end, d);
      if (fringe) buttFringe(end, d);
      break;
    }
    case kRoundCap:
      fanTriangle(e, {-d.y, d.x}, d);
      fanTriangle(e, d, {d.y, -d.x});
      if (fringe) roundFringe(e, d);
      break;
    case kButtCap:
      if (fringe) buttFringe(e, d);
      break;
    default: break;
  }
}

void CBezierThinStroker::finishPolyline() {
  if (!open_) {
    if (dotPending_ && cap_ == kRoundCap) {
      cap(segEnd_, {1, 0});
      cap(segStart_, {-1, 0});
    }
    dotPending_ = false;
    return;
  }
  // A flattened curve's last chord leans away from the curve's true direction, so the caps prefer
  // the tangents where they are valid.
  const sPoint endDir = endTangentValid_ ? endTangent_ : dir_;
  segmentQuad(segStart_, segEnd_, dir_);
  cap(segEnd_, endDir);
  const sPoint startDir = startTangentValid_ ? startTangent_ : firstDir_;
  cap(p0_, {-startDir.x, -startDir.y});
  open_ = savedValid_ = miterPending_ = false;
  startTangentValid_ = endTangentValid_ = false;
  dotPending_ = false;
}

bool CBezierTessellator::strokeThin(CubicSource& source, TriangleSink& sink, std::int32_t cap,
                                    std::int32_t join, float width, float miter,
                                    float tolerance) {
  sEngineOptions options;
  options.tolerance = tolerance;
  // The stroker reads this only in cap(), to add fringes; the quadrilaterals reach g_ either way.
  options.edgeAntialiasing = (options_ & kEdgeAntialiasing) ? 1 : 0;
  options.fringeWeight = options.edgeAntialiasing ? 1.0 : 0.0;
  options.dimension = 2;
  CBezierThinStroker stroker(options, width, miter, cap, join);
  return stroker.run(source, sink);
}

}  // namespace BTESS
