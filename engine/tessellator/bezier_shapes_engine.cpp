// The shapes engine in four steps: the path is taken in as y-monotone
// lines and quadratics snapped to the 1/32 grid (cubics replaced by
// quadratics); the segments are split where they cross or touch, so that
// none crosses another inside; a sweep over the heights of their ends cuts
// the filled region (by the fill rule's winding) into strips between a
// left and a right boundary piece; each strip becomes plain triangles for
// its interior and one curve triangle per curved side, whose attributes let
// the shader decide per pixel whether it lies inside the curve, with
// antialiasing fringes outside its sides.
#include "engine/tessellator/bezier_shapes_engine.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <vector>

#include "engine/tessellator/bezier_helpers.h"
#include "engine/tessellator/segment.h"
#include "engine/tessellator/simple_path.h"

namespace BTESS {

namespace {

constexpr double kGrid = 32;
constexpr double kInteriorPair = -20000;
constexpr double kInsideShift = 20000;

double snapCoordinate(double v) {
  return static_cast<double>(static_cast<std::int32_t>(std::nearbyint(v * kGrid))) * 0.03125;
}

[[noreturn]] void failRun() {
  throwTessException(kTessErrorPlayingPath, "error playing path into sink",
                     "beztessellator/sources/CBezierShapesEngine", 49);
}

// A monotone edge: points[0] is the end with the smaller y.
struct Edge {
  sPoint p[3];
  int degree = 1;  // 1 line, 2 quadratic
  int direction = 1;  // +1 when the path runs down it (increasing y)
};

// Takes the path in as monotone, snapped edges.
class ShapeIntake final : public ICubicSink_T<double>, public ISegmentSink_T<double> {
 public:
  ShapeIntake(std::vector<Edge>& edges, double tolerance) : edges_(edges), tolerance_(tolerance) {}

  bool moveTo(double x, double y) override {
    closePath();
    start_ = current_ = snapped(x, y);
    open_ = true;
    return true;
  }
  bool lineTo(double x, double y) override {
    if (!open_) moveTo(current_.x, current_.y);
    return line(current_.x, current_.y, x, y);
  }
  bool quadTo(double cx, double cy, double x, double y) override {
    if (!open_) moveTo(current_.x, current_.y);
    return BezierHelperBase::splitQuadMonotone(*this, current_, {cx, cy}, {x, y}, tolerance_);
  }
  bool cubicTo(double x1, double y1, double x2, double y2, double x3, double y3) override {
    if (!open_) moveTo(current_.x, current_.y);
    return BezierHelperBase::splitCubicMonotone(*this, current_, {x1, y1}, {x2, y2}, {x3, y3},
                                                tolerance_);
  }
  bool closePath() override {
    if (open_ && !(current_ == start_)) line(current_.x, current_.y, start_.x, start_.y);
    current_ = start_;
    open_ = false;
    return true;
  }

  // Segments start at the snapped current point, whatever they are given.
  bool line(double, double, double x1, double y1) override {
    const sPoint e = snapped(x1, y1);
    if (!(e == current_)) add({current_, e, e}, 1);
    current_ = e;
    return true;
  }
  bool quad(double, double, double cx, double cy, double x1, double y1) override {
    const sPoint s = current_;
    const sPoint e = snapped(x1, y1);
    sPoint c = snapped(cx, cy);
    // Monotone after snapping: the control stays within the ends' box.
    c.x = std::clamp(c.x, std::min(s.x, e.x), std::max(s.x, e.x));
    c.y = std::clamp(c.y, std::min(s.y, e.y), std::max(s.y, e.y));
    if (CSimplePathTessellator<double>::isFlat(s, c, e, tolerance_)) {
      if (!(e == s)) add({s, e, e}, 1);
    } else {
      add({s, c, e}, 2);
    }
    current_ = e;
    return true;
  }
  bool cubic(double, double, double x1, double y1, double x2, double y2, double x3,
             double y3) override {
    const double p[8] = {current_.x, current_.y, x1, y1, x2, y2, x3, y3};
    return BezierHelperBase::cubicToQuads(*this, p, tolerance_);
  }

 private:
  static sPoint snapped(double x, double y) { return {snapCoordinate(x), snapCoordinate(y)}; }
  void add(std::array<sPoint, 3> pts, int degree) {
    const sPoint& first = pts[0];
    const sPoint& last = pts[degree];
    if (first.y == last.y) return;  // horizontal: no scanline crosses it
    Edge e;
    e.degree = degree;
    if (first.y < last.y) {
      e.p[0] = pts[0];
      e.p[1] = pts[1];
      e.p[2] = pts[2];
      e.direction = 1;
    } else {
      e.p[0] = last;
      e.p[1] = pts[1];
      e.p[2] = first;
      e.direction = -1;
    }
    if (degree == 1) e.p[1] = e.p[2];
    edges_.push_back(e);
  }

  std::vector<Edge>& edges_;
  double tolerance_;
  sPoint start_, current_;
  bool open_ = false;
};

// x of an edge at a height within its span.
double edgeX(const Edge& e, double y) {
  if (y <= e.p[0].y) return e.p[0].x;
  if (y >= e.p[2].y) return e.p[2].x;
  if (e.degree == 1)
    return e.p[0].x + (e.p[2].x - e.p[0].x) * (y - e.p[0].y) / (e.p[2].y - e.p[0].y);
  sPoint pts[3] = {e.p[0], e.p[1], e.p[2]};
  CSegmentQuad q(pts, 0);
  return q.xAtY(y);
}

// The piece of an edge between two heights, its ends exactly at them.
Edge edgePiece(const Edge& e, double y0, double y1) {
  Edge piece = e;
  const sPoint top{edgeX(e, y0), y0}, bottom{edgeX(e, y1), y1};
  if (e.degree == 2) {
    sPoint pts[3] = {e.p[0], e.p[1], e.p[2]};
    CSegmentQuad q(pts, 0);
    const double t0 = q.paramAtY(y0), t1 = q.paramAtY(y1);
    sPoint out[3];
    q.subSegment(std::min(t0, t1), std::max(t0, t1), out);
    piece.p[1] = out[1];
  }
  piece.p[0] = top;
  piece.p[2] = bottom;
  if (e.degree == 2) {
    piece.p[1].x = std::clamp(piece.p[1].x, std::min(top.x, bottom.x), std::max(top.x, bottom.x));
    piece.p[1].y = std::clamp(piece.p[1].y, y0, y1);
  } else {
    piece.p[1] = bottom;
  }
  return piece;
}

// Splits the edges where they cross or touch, so that none crosses another
// inside; both pieces at a crossing end at the same point.
std::vector<Edge> splitAtCrossings(const std::vector<Edge>& edges, std::uint64_t& budget) {
  struct Cut {
    double t;
    sPoint p;
  };
  std::vector<std::vector<Cut>> cuts(edges.size());
  std::vector<std::size_t> order(edges.size());
  for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
  std::sort(order.begin(), order.end(),
            [&](std::size_t a, std::size_t b) { return edges[a].p[0].y < edges[b].p[0].y; });
  const auto box = [](const Edge& e, double& x0, double& x1) {
    x0 = std::min(e.p[0].x, e.p[2].x);
    x1 = std::max(e.p[0].x, e.p[2].x);
  };
  for (std::size_t oi = 0; oi < order.size(); ++oi) {
    const Edge& a = edges[order[oi]];
    double ax0, ax1;
    box(a, ax0, ax1);
    for (std::size_t oj = oi + 1; oj < order.size(); ++oj) {
      const Edge& b = edges[order[oj]];
      if (b.p[0].y > a.p[2].y) break;
      if (budget == 0) failRun();
      --budget;
      double bx0, bx1;
      box(b, bx0, bx1);
      if (bx0 > ax1 || bx1 < ax0) continue;
      if (budget < 8) failRun();
      budget -= 8;
      sPoint pa[3] = {a.p[0], a.p[1], a.p[2]};
      sPoint pb[3] = {b.p[0], b.p[1], b.p[2]};
      CSegmentLine la(pa, 1), lb(pb, 2);
      CSegmentQuad qa(pa, 1), qb(pb, 2);
      CSegment& sa = a.degree == 1 ? static_cast<CSegment&>(la) : qa;
      CSegment& sb = b.degree == 1 ? static_cast<CSegment&>(lb) : qb;
      sSegmentIntersection r;
      sa.intersect(sb, r);
      for (std::uint32_t k = 0; k < r.count; ++k) {
        // The routines clamp a crossing of the carriers found beyond an
        // end onto it: only points on both edges cut them.
        const sPoint& q = r.point[k];
        const double tolerance = 1e-6 * (1 + std::fabs(q.x));
        if (q.y < std::max(a.p[0].y, b.p[0].y) || q.y > std::min(a.p[2].y, b.p[2].y) ||
            std::fabs(edgeX(a, q.y) - q.x) > tolerance || std::fabs(edgeX(b, q.y) - q.x) > tolerance)
          continue;
        cuts[order[oi]].push_back({r.firstParam[k], r.point[k]});
        cuts[order[oj]].push_back({r.secondParam[k], r.point[k]});
      }
    }
  }
  std::vector<Edge> out;
  out.reserve(edges.size());
  for (std::size_t i = 0; i < edges.size(); ++i) {
    const Edge& e = edges[i];
    std::vector<Cut>& c = cuts[i];
    // Parameters along the edge from its top; ends are not cuts.
    std::vector<Cut> inner;
    for (const Cut& cut : c)
      if (cut.p.y > e.p[0].y && cut.p.y < e.p[2].y) inner.push_back(cut);
    std::sort(inner.begin(), inner.end(), [](const Cut& l, const Cut& r) { return l.p.y < r.p.y; });
    double y0 = e.p[0].y;
    sPoint start = e.p[0];
    for (const Cut& cut : inner) {
      if (cut.p.y <= y0) continue;
      Edge piece = edgePiece(e, y0, cut.p.y);
      piece.p[0] = start;
      piece.p[2] = cut.p;
      if (piece.degree == 1) piece.p[1] = cut.p;
      out.push_back(piece);
      y0 = cut.p.y;
      start = cut.p;
    }
    Edge last = edgePiece(e, y0, e.p[2].y);
    last.p[0] = start;
    last.p[2] = e.p[2];
    if (last.degree == 1) last.p[1] = e.p[2];
    out.push_back(last);
  }
  return out;
}

using Vertex = sTriangleVertex_T<double, 2ul>;

class StripWriter {
 public:
  StripWriter(TriangleSink& sink, const sEngineOptions& options) : sink_(sink), options_(options) {}

  void strip(const Edge& left, const Edge& right, int depth);

 private:
  Vertex interiorVertex(const sPoint& p) {
    Vertex v;
    v.x = p.x;
    v.y = p.y;
    v.b = kInteriorPair;
    v.handle = sink_.vertex(v);
    return v;
  }
  // The control lies outside the strip (away from its interior).
  static bool controlOutside(const Edge& e, bool leftSide) {
    const double span = e.p[2].y - e.p[0].y;
    const double chordX =
        span == 0 ? e.p[0].x : e.p[0].x + (e.p[2].x - e.p[0].x) * (e.p[1].y - e.p[0].y) / span;
    return leftSide ? e.p[1].x <= chordX : e.p[1].x >= chordX;
  }
  bool curved(const Edge& e) const {
    return e.degree == 2 &&
           !CSimplePathTessellator<double>::isFlat(e.p[0], e.p[1], e.p[2], options_.tolerance);
  }
  void curveTriangle(const Edge& e, bool outside, bool leftSide);
  void fringe(const Edge& e, bool leftSide);
  void fill(std::vector<sPoint>& polygon);

  TriangleSink& sink_;
  const sEngineOptions& options_;
};

double crossAt(const sPoint& a, const sPoint& b, const sPoint& c) {
  return (b.x - a.x) * (c.y - b.y) - (b.y - a.y) * (c.x - b.x);
}

bool segmentsCross(const sPoint& a, const sPoint& b, const sPoint& c, const sPoint& d) {
  const auto orient = [](const sPoint& p, const sPoint& q, const sPoint& r) {
    const double v = (q.x - p.x) * (r.y - p.y) - (q.y - p.y) * (r.x - p.x);
    return v > 0 ? 1 : v < 0 ? -1 : 0;
  };
  return orient(a, b, c) * orient(a, b, d) < 0 && orient(c, d, a) * orient(c, d, b) < 0;
}

void StripWriter::fill(std::vector<sPoint>& polygon) {
  // Consecutive repeats go; what is left is a y-monotone polygon of at most
  // six corners, cut by ears.
  std::vector<sPoint> p;
  for (const sPoint& q : polygon)
    if (p.empty() || !(p.back() == q)) p.push_back(q);
  while (p.size() > 1 && p.front() == p.back()) p.pop_back();
  // A control on the strip's top or bottom line beyond the other corner
  // folds the outline back on itself: the spike goes.
  for (bool removed = true; removed && p.size() >= 3;) {
    removed = false;
    for (std::size_t i = 0; i < p.size() && p.size() >= 3; ++i) {
      const sPoint& a = p[(i + p.size() - 1) % p.size()];
      const sPoint& b = p[i];
      const sPoint& c = p[(i + 1) % p.size()];
      if (crossAt(a, b, c) == 0 && (b.x - a.x) * (c.x - b.x) + (b.y - a.y) * (c.y - b.y) <= 0) {
        p.erase(p.begin() + static_cast<std::ptrdiff_t>(i));
        removed = true;
        break;
      }
    }
  }
  if (p.size() < 3) return;
  double area = 0;
  for (std::size_t i = 0; i < p.size(); ++i) {
    const sPoint& a = p[i];
    const sPoint& b = p[(i + 1) % p.size()];
    area += a.x * b.y - a.y * b.x;
  }
  if (area == 0) return;
  std::vector<Vertex> v;
  for (const sPoint& q : p) v.push_back(interiorVertex(q));
  std::vector<std::size_t> ring(p.size());
  for (std::size_t i = 0; i < ring.size(); ++i) ring[i] = i;
  const double sign = area > 0 ? 1 : -1;
  std::size_t guard = 0;
  while (ring.size() > 3 && guard++ < 64) {
    bool cut = false;
    for (std::size_t k = 0; k < ring.size() && !cut; ++k) {
      const std::size_t a = ring[(k + ring.size() - 1) % ring.size()], b = ring[k],
                        c = ring[(k + 1) % ring.size()];
      if (crossAt(p[a], p[b], p[c]) * sign < 0) continue;  // reflex
      bool empty = true;
      for (std::size_t m : ring) {
        if (m == a || m == b || m == c) continue;
        const double d1 = crossAt(p[a], p[b], p[m]) * sign, d2 = crossAt(p[b], p[c], p[m]) * sign,
                     d3 = crossAt(p[c], p[a], p[m]) * sign;
        if (d1 > 0 && d2 > 0 && d3 > 0) empty = false;
      }
      if (!empty) continue;
      sink_.triangle(v[a], v[b], v[c]);
      ring.erase(ring.begin() + static_cast<std::ptrdiff_t>(k));
      cut = true;
    }
    if (!cut) break;
  }
  if (ring.size() == 3) sink_.triangle(v[ring[0]], v[ring[1]], v[ring[2]]);
}

// The outward unit normal of a side's direction from a to b.
sPoint outwardNormal(const sPoint& a, const sPoint& b, bool leftSide) {
  sPoint n = CSimplePathTessellator<double>::normalizeVector(-(b.y - a.y), b.x - a.x);
  if ((leftSide && n.x > 0) || (!leftSide && n.x < 0)) n = {-n.x, -n.y};
  return n;
}

void StripWriter::curveTriangle(const Edge& e, bool outside, bool leftSide) {
  const double shift = outside ? 0 : kInsideShift;
  Vertex s, k, t;
  s.x = e.p[0].x;
  s.y = e.p[0].y;
  s.a = 1;
  s.b = shift;
  k.x = e.p[1].x;
  k.y = e.p[1].y;
  k.b = 1 + shift;
  t.x = e.p[2].x;
  t.y = e.p[2].y;
  t.b = shift;
  s.handle = sink_.vertex(s);
  k.handle = sink_.vertex(k);
  t.handle = sink_.vertex(t);
  sink_.triangle(s, k, t);
  if (options_.edgeAntialiasing)
    CSimplePathTessellator<double>::emitCurveFringe(
        sink_, s, k, t, outwardNormal(e.p[0], e.p[1], leftSide),
        outwardNormal(e.p[1], e.p[2], leftSide), outside);
}

void StripWriter::fringe(const Edge& e, bool leftSide) {
  Vertex a, b;
  a.x = e.p[0].x;
  a.y = e.p[0].y;
  a.b = kInteriorPair;
  b.x = e.p[2].x;
  b.y = e.p[2].y;
  b.b = kInteriorPair;
  a.handle = sink_.vertex(a);
  b.handle = sink_.vertex(b);
  const sPoint n = outwardNormal(e.p[0], e.p[2], leftSide);
  CSimplePathTessellator<double>::emitFringe(sink_, a, b, n, n);
}

void StripWriter::strip(const Edge& left, const Edge& right, int depth) {
  const bool leftCurved = curved(left), rightCurved = curved(right);
  const bool leftOut = !leftCurved || controlOutside(left, true);
  const bool rightOut = !rightCurved || controlOutside(right, false);
  std::vector<sPoint> polygon{left.p[0]};
  if (!leftOut) polygon.push_back(left.p[1]);
  polygon.push_back(left.p[2]);
  polygon.push_back(right.p[2]);
  if (!rightOut) polygon.push_back(right.p[1]);
  polygon.push_back(right.p[0]);
  // Facing hulls that overlap: halve the strip until they are apart.
  bool overlap = false;
  if (leftCurved || rightCurved) {
    const sPoint lh[3] = {left.p[0], left.p[1], left.p[2]};
    const sPoint rh[3] = {right.p[0], right.p[1], right.p[2]};
    for (int i = 0; i < 2 && !overlap; ++i)
      for (int j = 0; j < 2 && !overlap; ++j)
        if (segmentsCross(lh[i], lh[i + 1], rh[j], rh[j + 1])) overlap = true;
    // A control inside the other side's hull.
    const auto inHull = [](const sPoint& q, const sPoint h[3]) {
      const double d1 = crossAt(h[0], h[1], q), d2 = crossAt(h[1], h[2], q),
                   d3 = crossAt(h[2], h[0], q);
      return (d1 > 0 && d2 > 0 && d3 > 0) || (d1 < 0 && d2 < 0 && d3 < 0);
    };
    if (!overlap && leftCurved && rightCurved &&
        (inHull(left.p[1], rh) || inHull(right.p[1], lh)))
      overlap = true;
    // A control beyond the other side's chord.
    const auto chordXAt = [](const Edge& o, double y) {
      const double span = o.p[2].y - o.p[0].y;
      return span == 0 ? o.p[0].x : o.p[0].x + (o.p[2].x - o.p[0].x) * (y - o.p[0].y) / span;
    };
    if (leftCurved && left.p[1].x > chordXAt(right, left.p[1].y)) overlap = true;
    if (rightCurved && right.p[1].x < chordXAt(left, right.p[1].y)) overlap = true;
  }
  if (overlap && depth < 8) {
    const double ym = (left.p[0].y + left.p[2].y) / 2;
    strip(edgePiece(left, left.p[0].y, ym), edgePiece(right, right.p[0].y, ym), depth + 1);
    strip(edgePiece(left, ym, left.p[2].y), edgePiece(right, ym, right.p[2].y), depth + 1);
    return;
  }
  fill(polygon);
  if (leftCurved)
    curveTriangle(left, leftOut, true);
  else if (options_.edgeAntialiasing)
    fringe(left, true);
  if (rightCurved)
    curveTriangle(right, rightOut, false);
  else if (options_.edgeAntialiasing)
    fringe(right, false);
}

}  // namespace

std::uint64_t CBezierShapesEngine::workBudget = 2000000;

CBezierShapesEngine::CBezierShapesEngine(const sEngineOptions& options) : options_(options) {}
CBezierShapesEngine::~CBezierShapesEngine() = default;

void CBezierShapesEngine::fillShape(CubicSource& source, TriangleSink& sink, int fillRule,
                                    const sEngineOptions& options) {
  options_ = options;
  std::vector<Edge> edges;
  {
    ShapeIntake intake(edges, options.tolerance > 0 ? options.tolerance : 0.01);
    if (!source.play(intake)) failRun();
    intake.closePath();
  }
  if (edges.empty()) return;
  std::uint64_t budget = workBudget;
  std::vector<Edge> pieces = splitAtCrossings(edges, budget);
  // Event heights: every end of every piece.
  std::vector<double> heights;
  for (const Edge& e : pieces) {
    heights.push_back(e.p[0].y);
    heights.push_back(e.p[2].y);
  }
  std::sort(heights.begin(), heights.end());
  heights.erase(std::unique(heights.begin(), heights.end()), heights.end());
  std::sort(pieces.begin(), pieces.end(),
            [](const Edge& a, const Edge& b) { return a.p[0].y < b.p[0].y; });
  StripWriter writer(sink, options_);
  std::vector<const Edge*> active;
  std::size_t next = 0;
  struct Placed {
    double x;
    const Edge* edge;
  };
  // A span of the region between a left and a right edge, open since a
  // height: it becomes one strip when its pair of edges changes.
  struct Span {
    const Edge* left;
    const Edge* right;
    double since;
  };
  std::vector<Placed> row;
  std::vector<Span> open, now;
  const auto close = [&](const Span& span, double until) {
    if (budget == 0) failRun();
    --budget;
    writer.strip(edgePiece(*span.left, span.since, until), edgePiece(*span.right, span.since, until),
                 0);
  };
  for (std::size_t h = 0; h + 1 < heights.size(); ++h) {
    const double y0 = heights[h], y1 = heights[h + 1];
    active.erase(std::remove_if(active.begin(), active.end(),
                                [&](const Edge* e) { return e->p[2].y <= y0; }),
                 active.end());
    while (next < pieces.size() && pieces[next].p[0].y <= y0) {
      if (pieces[next].p[2].y > y0) active.push_back(&pieces[next]);
      ++next;
    }
    if (budget < active.size() + 1) failRun();
    budget -= active.size() + 1;
    const double ym = (y0 + y1) / 2;
    row.clear();
    for (const Edge* e : active) row.push_back({edgeX(*e, ym), e});
    std::sort(row.begin(), row.end(), [](const Placed& a, const Placed& b) { return a.x < b.x; });
    now.clear();
    int winding = 0;
    for (std::size_t i = 0; i + 1 < row.size(); ++i) {
      winding += row[i].edge->direction;
      const bool inside = fillRule == 1 ? (winding & 1) != 0 : winding != 0;
      if (inside) now.push_back({row[i].edge, row[i + 1].edge, y0});
    }
    // Spans of two lines whose pair goes on keep their start; the others
    // are written (curved sides are cut at every event height, which keeps
    // their hulls small).
    for (const Span& span : open) {
      bool continues = false;
      if (span.left->degree == 1 && span.right->degree == 1)
        for (Span& n : now)
          if (n.left == span.left && n.right == span.right) {
            n.since = span.since;
            continues = true;
            break;
          }
      if (!continues) close(span, y0);
    }
    open.swap(now);
  }
  if (!heights.empty())
    for (const Span& span : open) close(span, heights.back());
}

}  // namespace BTESS
