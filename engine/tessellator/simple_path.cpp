/*
 * Turns one contour into polygon points, curve triangles and fringe triangles while its segments
 * arrive. The area class runs over the whole contour first, because the sign of its result is the
 * orientation that the tessellator's constructor takes. Lines and quadratics, including the pieces
 * of a cubic, then pass through record, which holds each segment back until the next one is known,
 * so that the two sides of a corner can share one joined normal. Polygon points go out at once,
 * while a segment's vertices and triangles follow one segment later, the last of them from
 * closePath.
 */
#include "engine/tessellator/simple_path.h"

#include <algorithm>
#include <cmath>

#include "engine/tessellator/bezier_helpers.h"

namespace BTESS {

namespace {

// An absolute threshold, applied both to coordinate differences and to cross products; it does not
// scale with the size of the contour.
constexpr double kSpEps = 0x1p-52;
constexpr double kFringeScale = 1.2000000476837158;  // 1.2f
constexpr double kEdgeAttribute = -20000;
// Added to the b attribute of inward curves, so b minus this value is again the weight of the
// control point.
constexpr double kInwardShift = 20000;
constexpr double kSmallestCurveAttribute = 8.881784197001252e-12;

double crossV(double ax, double ay, double bx, double by) { return ax * by - ay * bx; }

}  // namespace

// Area.

bool CSimplePathArea<double>::moveTo(double x, double y) {
  // A new start is accepted while at most one point is counted. A quadratic counts two and a cubic
  // three, so a single curve already blocks a second subpath, whereas a single line does not.
  if (count_ > 1) return false;
  startX_ = curX_ = x;
  startY_ = curY_ = y;
  return true;
}

bool CSimplePathArea<double>::lineTo(double x, double y) {
  if (closed_) return false;
  // Shoelace term of one edge, taken before the current point moves on. For (0,0), (1,0), (1,1)
  // the terms are 0, 1 and a closing 0, giving 1 for a triangle of area 0.5.
  area_ += curX_ * y - curY_ * x;
  curX_ = x;
  curY_ = y;
  count_ += 1;
  return true;
}

bool CSimplePathArea<double>::quadTo(double cx, double cy, double x, double y) {
  if (closed_) return false;
  area_ += (curX_ * cy - curY_ * cx) + (cx * y - cy * x);
  curX_ = x;
  curY_ = y;
  count_ += 2;
  return true;
}

bool CSimplePathArea<double>::closePath() {
  // With fewer than two counted points the contour stays open although the call succeeds; result
  // closes it regardless.
  if (count_ > 1 && !closed_) {
    area_ += curX_ * startY_ - curY_ * startX_;
    closed_ = 1;
  }
  return true;
}

bool CSimplePathArea<double>::cubicTo(double x1, double y1, double x2, double y2, double x3,
                                      double y3) {
  if (closed_) return false;
  area_ += (curX_ * y1 - curY_ * x1) + (x1 * y2 - y1 * x2) + (x2 * y3 - y2 * x3);
  curX_ = x3;
  curY_ = y3;
  count_ += 3;
  return true;
}

// Reading the area ends the contour: closed_ lets the closing term in only once, so repeated calls
// agree, and later line and curve calls are refused.
double CSimplePathArea<double>::result() {
  if (!closed_) {
    area_ += curX_ * startY_ - curY_ * startX_;
    closed_ = 1;
  }
  return area_;
}

// Tessellator.

CSimplePathTessellator<double>::CSimplePathTessellator(IBTessSink_T<double, 2ul>& sink,
                                                       bool orientationPositive, double tolerance,
                                                       bool antialiasing)
    : sink_(sink), orientation_(orientationPositive), tolerance_(tolerance),
      antialiasing_(antialiasing) {}

sPoint CSimplePathTessellator<double>::normalizeVector(double a, double b) {
  if (a != 0 && b != 0) {
    const double len = std::sqrt(a * a + b * b);
    return {a / len, b / len};
  }
  if (b == 0 && a != 0) return {a > 0 ? 1.0 : -1.0, 0};
  if (a == 0 && b != 0) return {0, b > 0 ? 1.0 : -1.0};
  // A zero vector stays zero instead of dividing by zero. joinNormals relies on this: a
  // zero-length segment adds nothing, and the neighbour's normal survives the join.
  return {0, 0};
}

// The join has unit length and is not stretched to a mitre: (0,-1) and (1,0) give about
// (0.707,-0.707). Opposite normals, from a path that doubles back, cancel out, hence the fallback
// to a.
sPoint CSimplePathTessellator<double>::joinNormals(const sPoint& a, const sPoint& b) {
  const double sx = a.x + b.x, sy = a.y + b.y;
  if (sx == 0 && sy == 0) return a;
  return normalizeVector(sx, sy);
}

bool CSimplePathTessellator<double>::isFlat(const sPoint& s, const sPoint& k, const sPoint& e,
                                            double tolerance) {
  // The distance test below measures to the infinite line through the chord. This box rejects a
  // control such as (15,0) for the chord (0,0)-(10,0), which lies on that line but far past its
  // end.
  if (!(k.x >= std::min(s.x, e.x) - tolerance && k.x <= std::max(s.x, e.x) + tolerance &&
        k.y >= std::min(s.y, e.y) - tolerance && k.y <= std::max(s.y, e.y) + tolerance))
    return false;
  // Comparing against length times tolerance avoids a division. The comparison is strict, so a
  // chord of zero length is never flat.
  return std::fabs(crossV(k.x - s.x, k.y - s.y, e.x - s.x, e.y - s.y)) <
         std::hypot(e.x - s.x, e.y - s.y) * tolerance;
}

// Returns 0 for a left turn at k in a y-up frame, 1 for a right turn and 2 for straight on; turn_
// uses the same codes, plus 3 for a cubic whose turns are mixed.
std::int32_t CSimplePathTessellator<double>::turnCode(const sPoint& p, const sPoint& k,
                                                      const sPoint& e) {
  const double c = (k.x - p.x) * (e.y - k.y) - (k.y - p.y) * (e.x - k.x);
  if (c > kSpEps) return 0;
  if (c < -kSpEps) return 1;
  return 2;
}

void CSimplePathTessellator<double>::computeNormals(SegRecord& r) const {
  // The vectors below are left normals, so a counter-clockwise contour needs them flipped to point
  // out of the fill: its edge (0,0)-(10,0) gets (0,-1).
  const double s = orientation_ ? -1 : 1;
  const sPoint n0 = normalizeVector(-(r.p[1].y - r.p[0].y), r.p[1].x - r.p[0].x);
  r.nStart = {n0.x * s, n0.y * s};
  if (r.type == 3) {
    const sPoint n1 = normalizeVector(-(r.p[2].y - r.p[1].y), r.p[2].x - r.p[1].x);
    r.nEnd = {n1.x * s, n1.y * s};
  } else {
    r.nEnd = r.nStart;
  }
  r.normalsDone = true;
}

void CSimplePathTessellator<double>::record(const SegRecord& r, bool emitPrev) {
  if (hasFirst_) {
    currentSeg_ = r;
    computeNormals(currentSeg_);
    const sPoint j = joinNormals(previousSeg_.nEnd, currentSeg_.nStart);
    // Both records take the join before anything is emitted, since emitPrevious reads nEnd and the
    // current segment becomes the previous one with its start already joined.
    previousSeg_.nEnd = currentSeg_.nStart = j;
    if (emitPrev) emitPrevious();
    previousSeg_ = currentSeg_;
  } else {
    // This copy keeps the unjoined start normal for closePath, while previousSeg_ is modified by
    // the next join.
    firstSeg_ = r;
    computeNormals(firstSeg_);
    hasFirst_ = true;
    previousSeg_ = firstSeg_;
  }
}

bool CSimplePathTessellator<double>::moveTo(double x, double y) {
  sink_.polygonPoint(x, y);
  start_ = current_ = {x, y};
  hasFirst_ = false;
  previousKind_ = 0;
  return true;
}

bool CSimplePathTessellator<double>::lineTo(double x, double y) {
  sink_.polygonPoint2(x, y);
  return line(current_.x, current_.y, x, y);
}

bool CSimplePathTessellator<double>::quadTo(double cx, double cy, double x, double y) {
  turn_ = turnCode(current_, {cx, cy}, {x, y});
  return quad(current_.x, current_.y, cx, cy, x, y);
}

bool CSimplePathTessellator<double>::cubicTo(double x1, double y1, double x2, double y2,
                                             double x3, double y3) {
  const sPoint p = current_;
  const double k1 = crossV(x1 - p.x, y1 - p.y, x2 - x1, y2 - y1);
  const double k2 = crossV(x2 - x1, y2 - y1, x3 - x2, y3 - y2);
  // k1 and k2 are the turns at the two control points. Equal signs settle the side for all pieces
  // at once, and a cubic lying on a line counts as straight.
  if (std::fabs(k1) < 2.220446049250313e-15 &&
      std::fabs(crossV(x2 - p.x, y2 - p.y, x3 - x2, y3 - y2)) < 2.220446049250313e-15)
    turn_ = 2;
  else if (k1 > kSpEps && k2 > kSpEps)
    turn_ = 0;
  else if (k1 < -kSpEps && k2 < -kSpEps)
    turn_ = 1;
  else
    turn_ = 3;
  BezierHelper<double>::OutSinkWrapper wrapper(static_cast<ISegmentSink_T<double>&>(*this));
  const double pts[8] = {p.x, p.y, x1, y1, x2, y2, x3, y3};
  // The pieces come back through quad, which reads turn_, so turn_ has to be set before this call.
  BezierHelperBase::cubicToQuads(wrapper, pts, tolerance_);
  return true;
}

bool CSimplePathTessellator<double>::line(double x0, double y0, double x1, double y1) {
  SegRecord r;
  r.p[0] = {x0, y0};
  r.p[1] = r.p[2] = {x1, y1};
  r.type = 2;
  record(r, true);
  current_ = {x1, y1};
  // Set only after record, because emitPrevious still needs the kind of the older segment.
  previousKind_ = 1;
  return true;
}

bool CSimplePathTessellator<double>::quad(double x0, double y0, double cx, double cy, double x1,
                                          double y1) {
  // A cubic with an inflection leaves each of its pieces to decide.
  const std::int32_t turn = turn_ == 3 ? turnCode(current_, {cx, cy}, {x1, y1}) : turn_;
  int side;
  // Side 1 means the control lies outside the fill. In a counter-clockwise contour, (0,0), (5,-5),
  // (10,0) has cross product 50, a left turn, so the curve bulges outward. Straight pieces take
  // the inward path.
  if (turn == 0)
    side = orientation_ ? 1 : -1;
  else if (turn == 1)
    side = orientation_ ? -1 : 1;
  else
    side = -1;
  SegRecord r;
  r.p[0] = {x0, y0};
  r.p[1] = {cx, cy};
  r.p[2] = {x1, y1};
  r.type = 3;
  record(r, previousKind_ != 0);
  current_ = {x1, y1};
  // For an inward curve the polygon detours through the control, leaving the triangle s, k, e to
  // the curve piece; for an outward one it follows the chord and the triangle adds the area beyond
  // it.
  if (side == -1) {
    sink_.polygonPoint2(cx, cy);
    previousKind_ = 3;
  } else {
    previousKind_ = 2;
  }
  sink_.polygonPoint2(x1, y1);
  return true;
}

bool CSimplePathTessellator<double>::cubic(double x0, double y0, double x1, double y1, double x2,
                                           double y2, double x3, double y3) {
  // Never sent by the engines (cubics come through cubicTo as quadratics):
  // its hull as two plain triangles and the outline through its controls.
  Vertex v[4];
  const sPoint pts[4] = {{x0, y0}, {x1, y1}, {x2, y2}, {x3, y3}};
  for (int i = 0; i < 4; ++i) {
    v[i].x = pts[i].x;
    v[i].y = pts[i].y;
    v[i].b = kEdgeAttribute;
    v[i].handle = sink_.vertex(v[i]);
  }
  sink_.triangle(v[0], v[1], v[2]);
  sink_.triangle(v[0], v[1], v[3]);
  if (turn_ != 1) {
    sink_.polygonPoint2(x1, y1);
    sink_.polygonPoint2(x2, y2);
  }
  sink_.polygonPoint2(x3, y3);
  current_ = pts[3];
  return true;
}

bool CSimplePathTessellator<double>::closePath() {
  SegRecord r;
  r.p[0] = current_;
  r.p[1] = r.p[2] = start_;
  r.type = 2;
  currentSeg_ = r;
  computeNormals(currentSeg_);
  // If the contour already returned to its start, the closing record has zero length and a zero
  // normal, so the last segment keeps its own end normal. No polygon point is sent for the closing
  // edge.
  if (hasFirst_) {
    const sPoint j = joinNormals(previousSeg_.nEnd, currentSeg_.nStart);
    previousSeg_.nEnd = currentSeg_.nStart = j;
    emitPrevious();
  }
  if (antialiasing_ && std::fabs(current_.x - start_.x) > kSpEps &&
      std::fabs(current_.y - start_.y) > kSpEps) {
    // The closing edge: joined at its start; at the contour's start the
    // first segment's own start normal, joined with the edge's.
    const sPoint endNormal =
        hasFirst_ ? joinNormals(currentSeg_.nEnd, firstSeg_.nStart) : currentSeg_.nEnd;
    edgeFringe(current_, start_, currentSeg_.nStart, endNormal);
  }
  previousKind_ = 0;
  closed_ = 1;
  return true;
}

void CSimplePathTessellator<double>::emitPrevious() {
  const SegRecord& r = previousSeg_;
  // Lines produce only a fringe, as their fill comes from the polygon; without antialiasing they
  // add no vertices at all.
  if (previousKind_ == 1) {
    if (antialiasing_ &&
        (std::fabs(r.p[0].x - r.p[1].x) > kSpEps || std::fabs(r.p[0].y - r.p[1].y) > kSpEps))
      edgeFringe(r.p[0], r.p[1], r.nStart, r.nEnd);
    return;
  }
  curvePiece(previousKind_, r.p[0], r.p[1], r.p[2], r.nStart, r.nEnd);
}

void CSimplePathTessellator<double>::edgeFringe(const sPoint& a, const sPoint& b, const sPoint& na,
                                                const sPoint& nb) {
  Vertex a0, b0;
  a0.x = a.x;
  a0.y = a.y;
  a0.b = kEdgeAttribute;
  b0.x = b.x;
  b0.y = b.y;
  b0.b = kEdgeAttribute;
  a0.handle = sink_.vertex(a0);
  b0.handle = sink_.vertex(b0);
  emitFringe(sink_, a0, b0, na, nb);
}

// a0 and b0 must already have handles from this sink. The new vertices keep the base positions and
// carry the outward displacement in dx and dy, so placing them is left to the sink.
void CSimplePathTessellator<double>::emitFringe(IBTessSink_T<double, 2ul>& sink, Vertex& a0,
                                                Vertex& b0, const sPoint& na, const sPoint& nb) {
  const double inner = static_cast<double>(0.17f);
  const double u = a0.a == inner && b0.a == inner ? 0.7 : kFringeScale;
  Vertex a1, b1;
  a1.x = a0.x;
  a1.y = a0.y;
  a1.a = u;
  a1.b = kEdgeAttribute;
  a1.dx = kFringeScale * na.x;
  a1.dy = kFringeScale * na.y;
  b1.x = b0.x;
  b1.y = b0.y;
  b1.a = u;
  b1.b = kEdgeAttribute;
  b1.dx = kFringeScale * nb.x;
  b1.dy = kFringeScale * nb.y;
  a1.handle = sink.vertex(a1);
  b1.handle = sink.vertex(b1);
  sink.triangle(a0, b0, a1);
  sink.triangle(a0, b0, b1);
}

void CSimplePathTessellator<double>::curvePiece(std::int32_t kind, const sPoint& s, const sPoint& k,
                                                const sPoint& e, const sPoint& ns,
                                                const sPoint& ne) {
  Vertex vs, vk, ve;
  vs.x = s.x;
  vs.y = s.y;
  vk.x = k.x;
  vk.y = k.y;
  ve.x = e.x;
  ve.y = e.y;
  const double shift = kind == 2 ? 0 : kInwardShift;
  // a is the weight of s and b the weight of k, with e taking the rest. On the curve b * b = 4 * a
  // * (1 - a - b); at its middle the weights are 0.25, 0.5 and 0.25.
  vs.a = 1;
  vs.b = shift;
  vk.a = 0;
  vk.b = 1 + shift;
  ve.a = 0;
  ve.b = shift;
  vs.handle = sink_.vertex(vs);
  vk.handle = sink_.vertex(vk);
  ve.handle = sink_.vertex(ve);
  // A flat piece is treated as its chord: it gets no curve triangle, and any fringe is that of a
  // straight edge.
  if (isFlat(s, k, e, tolerance_)) {
    if (antialiasing_ && std::fabs(s.x - e.x) > kSpEps && std::fabs(s.y - e.y) > kSpEps)
      edgeFringe(s, e, ns, ne);
    return;
  }
  sink_.triangle(vs, vk, ve);
  if (antialiasing_) emitCurveFringe(sink_, vs, vk, ve, ns, ne, kind == 2);
}

void CSimplePathTessellator<double>::emitCurveFringe(IBTessSink_T<double, 2ul>& sink, Vertex& s,
                                                     Vertex& k, Vertex& e, const sPoint& ns,
                                                     const sPoint& ne, bool outward) {
  const double d = (k.x - s.x) * (e.y - k.y) - (k.y - s.y) * (e.x - k.x);
  struct Weights {
    double s, k, e;
  };
  const auto weights = [&](double qx, double qy) {
    Weights w;
    // Barycentric weights of q in the triangle s, k, e: 1 at the named corner and 0 at the other
    // two. Outside the triangle they may be negative, which continues the curve equation into the
    // fringe.
    w.s = ((k.x - qx) * (e.y - k.y) - (k.y - qy) * (e.x - k.x)) / d;
    w.k = ((e.x - qx) * (s.y - e.y) - (s.x - e.x) * (e.y - qy)) / d;
    // Keeps the control weight away from zero without changing its sign; an exact zero becomes
    // positive. The weight of e is derived afterwards, so the sum stays 1.
    if (std::fabs(w.k) < kSmallestCurveAttribute)
      w.k = w.k < 0 ? -kSmallestCurveAttribute : kSmallestCurveAttribute;
    w.e = 1 - w.s - w.k;
    return w;
  };
  // The attributes are evaluated 1.2 out along the normal, while the vertices store the plain
  // normal as their offset. The sink's displacement factor has to match kFringeScale.
  const sPoint qs{s.x + kFringeScale * ns.x, s.y + kFringeScale * ns.y};
  const sPoint qe{e.x + kFringeScale * ne.x, e.y + kFringeScale * ne.y};
  const Weights ws = weights(qs.x, qs.y), we = weights(qe.x, qe.y);
  const auto outside = [](const Weights& w) { return w.k * w.k > 4 * w.s * w.e; };
  Vertex s1, e1;
  s1.x = s.x;
  s1.y = s.y;
  s1.dx = ns.x;
  s1.dy = ns.y;
  e1.x = e.x;
  e1.y = e.y;
  e1.dx = ne.x;
  e1.dy = ne.y;
  const sPoint sp{s.x, s.y}, kp{k.x, k.y}, ep{e.x, e.y};
  if (outward) {
    s1.a = s1.a2 = ws.s;
    s1.b = s1.b2 = ws.k;
    e1.a = e1.a2 = we.s;
    e1.b = e1.b2 = we.k;
    // The two triangles below taper to a point at k. With the control less than 2 from the chord's
    // line, the curve's peak is less than 1 short of it in height, within reach of the fringe, so
    // k1 adds width there. The 2 is in contour units, unrelated to tolerance_.
    const bool nearlyFlat = isFlat(sp, kp, ep, 2);
    s1.handle = sink.vertex(s1);
    e1.handle = sink.vertex(e1);
    sink.triangle(s, s1, k);
    sink.triangle(e, e1, k);
    if (nearlyFlat) {
      const sPoint n = joinNormals(ns, ne);
      const Weights wk = weights(k.x + kFringeScale * n.x, k.y + kFringeScale * n.y);
      Vertex k1;
      k1.x = k.x;
      k1.y = k.y;
      k1.a = k1.a2 = wk.s;
      k1.b = k1.b2 = wk.k;
      k1.dx = n.x;
      k1.dy = n.y;
      k1.handle = sink.vertex(k1);
      sink.triangle(k, k1, s1);
      sink.triangle(k, k1, e1);
    }
    return;
  }
  // An inward curve's fringe lies on the chord side, where the curve equation holds as long as
  // neither displaced end crosses to the far side of a tight curve. Otherwise the split fringe
  // below is used.
  if (!outside(ws) && !outside(we)) {
    s1.a = s1.a2 = ws.s;
    s1.b = s1.b2 = ws.k + kInwardShift;
    e1.a = e1.a2 = we.s;
    e1.b = e1.b2 = we.k + kInwardShift;
    s1.handle = sink.vertex(s1);
    e1.handle = sink.vertex(e1);
    sink.triangle(s, s1, e);
    sink.triangle(e, e1, s1);
    return;
  }
  // Split fringe: distances from the legs of the control polygon.
  const auto legDistance = [](const sPoint& a, const sPoint& b, const sPoint& q) {
    const double len = std::hypot(b.x - a.x, b.y - a.y);
    if (len == 0) return 0.0;
    return std::fabs(crossV(b.x - a.x, b.y - a.y, q.x - a.x, q.y - a.y)) / len;
  };
  const sPoint m{(s.x + e.x) / 2, (s.y + e.y) / 2};
  // Equals 1.2 when ns is the leg's own normal and less once it has been joined with a
  // neighbour's.
  s1.a = legDistance(sp, kp, qs);
  s1.b = kEdgeAttribute;
  e1.a = legDistance(kp, ep, qe);
  e1.b = kEdgeAttribute;
  Vertex s2, e2, m1, m2;
  s2.x = s.x;
  s2.y = s.y;
  s2.b = kEdgeAttribute;
  e2.x = e.x;
  e2.y = e.y;
  e2.b = kEdgeAttribute;
  // m1 and m2 share the chord's midpoint but measure to different legs, so they cannot be one
  // vertex. Likewise s2 and e2 repeat the curve's ends, whose own vertices carry curve weights.
  m1.x = m2.x = m.x;
  m1.y = m2.y = m.y;
  m1.a = legDistance(sp, kp, m);
  m1.b = kEdgeAttribute;
  m2.a = legDistance(kp, ep, m);
  m2.b = kEdgeAttribute;
  s1.handle = sink.vertex(s1);
  e1.handle = sink.vertex(e1);
  s2.handle = sink.vertex(s2);
  e2.handle = sink.vertex(e2);
  m2.handle = sink.vertex(m2);
  m1.handle = sink.vertex(m1);
  sink.triangle(s2, s1, m1);
  sink.triangle(e2, e1, m2);
}

}  // namespace BTESS
