#include "engine/tessellator/bezier_tessellator.h"

#include <cmath>

#include "engine/tessellator/bezier_shapes_engine.h"
#include "engine/tessellator/segment.h"
#include "engine/tessellator/simple_path.h"

namespace BTESS {

namespace {

constexpr double kSmallFringe = 1.2000000476837158;  // 1.2f
constexpr double kSmallEdgePair = -20000;

// The inner-fringe attributes: the core's edge and one unit beyond it.
constexpr double kRampInside = -1;
constexpr double kRampOutside = -2;

// A convex polygon of 3 or 4 corners, drawn with the straddling fringe of
// kInnerFringe: corners moved half a unit in and out along their miters,
// so that both offset edges lie half a unit from the edge. False (nothing
// emitted) when the polygon is not convex, too narrow for its core to keep
// its shape, or has a corner so sharp that its miter runs far.
bool straddlingFringe(const sPoint* p, const sCrossingEdge* e, int n, TriangleSink& sink) {
  const auto turn = [&](int i) {
    const sCrossingEdge& a = e[(i + n - 1) % n];
    const sCrossingEdge& b = e[i];
    return a.dx * b.dy - a.dy * b.dx;
  };
  double area = 0;
  for (int i = 0; i < n; ++i) area += turn(i);
  if (area == 0) return false;
  for (int i = 0; i < n; ++i)
    if (e[i].length <= 0 || turn(i) * area <= 0) return false;
  // Outward unit normals, then the miter of each corner: the vector whose
  // distance to both edges is one.
  const double side = area > 0 ? 1 : -1;
  double mx[4], my[4];
  for (int i = 0; i < n; ++i) {
    const sCrossingEdge& here = e[i];
    const sCrossingEdge& before = e[(i + n - 1) % n];
    const double nx = side * here.dy, ny = -side * here.dx;
    const double px = side * before.dy, py = -side * before.dx;
    const double d = 1 + nx * px + ny * py;
    if (d < 0.125) return false;  // a miter longer than four units
    mx[i] = (nx + px) / d;
    my[i] = (ny + py) / d;
  }
  using Vertex = sTriangleVertex_T<double, 2ul>;
  Vertex core[4], outer[4];
  for (int i = 0; i < n; ++i) {
    core[i].x = p[i].x - 0.5 * mx[i];
    core[i].y = p[i].y - 0.5 * my[i];
    outer[i].x = p[i].x + 0.5 * mx[i];
    outer[i].y = p[i].y + 0.5 * my[i];
  }
  // The core keeps every edge's direction, or the polygon was too narrow.
  for (int i = 0; i < n; ++i) {
    const int j = (i + 1) % n;
    const double along = (core[j].x - core[i].x) * e[i].dx + (core[j].y - core[i].y) * e[i].dy;
    if (!(along > 1e-3)) return false;
  }
  for (int i = 0; i < n; ++i) {
    core[i].a = core[i].a2 = kRampInside;
    core[i].b = core[i].b2 = kSmallEdgePair;
    outer[i].a = outer[i].a2 = kRampOutside;
    outer[i].b = outer[i].b2 = kSmallEdgePair;
  }
  for (int i = 0; i < n; ++i) core[i].handle = sink.vertex(core[i]);
  sink.triangle(core[0], core[1], core[2]);
  if (n == 4) sink.triangle(core[0], core[2], core[3]);
  for (int i = 0; i < n; ++i) outer[i].handle = sink.vertex(outer[i]);
  for (int i = 0; i < n; ++i) {
    const int j = (i + 1) % n;
    sink.triangle(core[i], core[j], outer[j]);
    sink.triangle(core[i], outer[j], outer[i]);
  }
  return true;
}

}  // namespace

CBezierTessellator::CBezierTessellator() = default;
CBezierTessellator::~CBezierTessellator() = default;

bool CBezierTessellator::reservedOperation(void*, void*, std::uint64_t* c, std::uint64_t* d) {
  if (c) *c = 0;
  if (d) *d = 0;
  return false;
}

sEngineOptions CBezierTessellator::optionsRecord(double tolerance) const {
  sEngineOptions o;
  o.tolerance = tolerance;
  o.fringeWeight = (options_ & kEdgeAntialiasing) ? 1.0 : 0.0;
  o.dimension = 2;
  o.edgeAntialiasing = (options_ & kEdgeAntialiasing) ? 1 : 0;
  return o;
}

void CBezierTessellator::tessellate(CubicSource& source, TriangleSink& sink, bool evenOdd,
                                    float tolerance) {
  const sEngineOptions options = optionsRecord(tolerance);
  if (!shapes_) shapes_ = std::make_unique<CBezierShapesEngine>(options);
  shapes_->fillShape(source, sink, evenOdd ? 1 : 0, options);
}

bool CBezierTessellator::fillSimplePath(CubicSource& source, TriangleSink& sink,
                                        std::uint8_t& orientation, float tolerance) {
  CSimplePathArea<double> area;
  if (!source.play(area)) return false;
  const double s = area.result();
  bool positive;
  if (s > 0x1p-52)
    positive = true;
  else if (s <= -0x1p-52)
    positive = false;
  else
    return false;
  const sEngineOptions options = optionsRecord(tolerance);
  CSimplePathTessellator<double> tessellator(sink, positive, options.tolerance,
                                             options.edgeAntialiasing != 0);
  if (!source.play(tessellator)) return false;
  if (!tessellator.closed() && !tessellator.closePath()) return false;
  orientation = positive ? 1 : 0;
  return true;
}

bool CBezierTessellator::tessellateSmallPolygon(const sPoint* points, std::uint64_t count,
                                                TriangleSink& sink) {
  if (count < 3) return true;
  if (count > 4) return false;
  const int n = static_cast<int>(count);
  sPoint p[4];
  sCrossingEdge e[4];
  for (int i = 0; i < n; ++i) p[i] = points[i];
  for (int i = 0; i < n; ++i) e[i] = makeCrossingEdge(p[i], p[(i + 1) % n]);
  if (n == 4) {
    sPoint hit;
    if (edgeCrossingTest(e[0], e[2], hit) == kEdgesCross ||
        edgeCrossingTest(e[1], e[3], hit) == kEdgesCross)
      return false;
    // The fan from P0 uses the diagonal P0-P2, which lies outside when the
    // reflex corner is P1 or P3: the notch would be covered.
    const auto turn = [&](int i) {
      const sPoint& a = p[(i + 3) % 4];
      const sPoint& b = p[i];
      const sPoint& c = p[(i + 1) % 4];
      return (b.x - a.x) * (c.y - b.y) - (b.y - a.y) * (c.x - b.x);
    };
    const double area = turn(0) + turn(1) + turn(2) + turn(3);
    for (int i : {1, 3})
      if (turn(i) * area < 0) return false;
  }
  if ((options_ & kEdgeAntialiasing) && (options_ & kInnerFringe) &&
      straddlingFringe(p, e, n, sink))
    return true;
  using Vertex = sTriangleVertex_T<double, 2ul>;
  Vertex core[4];
  for (int i = 0; i < n; ++i) {
    core[i].x = p[i].x;
    core[i].y = p[i].y;
    core[i].b = kSmallEdgePair;
  }
  for (int i = 0; i < 3; ++i) core[i].handle = sink.vertex(core[i]);
  sink.triangle(core[0], core[1], core[2]);
  if (n == 4) {
    core[3].handle = sink.vertex(core[3]);
    sink.triangle(core[0], core[2], core[3]);
  }
  if (!(options_ & kEdgeAntialiasing)) return true;

  double f = kSmallFringe;
  if (n == 4) {
    const auto dot = [](const sPoint& a, const sPoint& b, const sPoint& c, const sPoint& d) {
      return (a.x - b.x) * (c.x - d.x) + (a.y - b.y) * (c.y - d.y);
    };
    const auto len2 = [](const sPoint& a, const sPoint& b) {
      return (a.x - b.x) * (a.x - b.x) + (a.y - b.y) * (a.y - b.y);
    };
    // An axis-aligned-like rectangle of real size needs no fringe.
    if (dot(p[0], p[1], p[1], p[2]) == 0 && dot(p[1], p[2], p[2], p[3]) == 0 &&
        dot(p[2], p[3], p[3], p[0]) == 0 && len2(p[0], p[1]) >= 1.2 && len2(p[1], p[2]) >= 1.2)
      f = 0;
  }
  const auto cross = [](const sPoint& a, const sPoint& b, const sPoint& c) {
    return (b.x - a.x) * (c.y - b.y) - (b.y - a.y) * (c.x - b.x);
  };
  double twiceArea = cross(p[0], p[1], p[2]);
  if (n == 4) twiceArea += (p[2].x - p[0].x) * (p[3].y - p[2].y) - (p[2].y - p[0].y) * (p[3].x - p[2].x);
  if (twiceArea > 0) f = -f;
  Vertex fringe[4];
  for (int i = 0; i < n; ++i) {
    const sCrossingEdge& here = e[i];
    const sCrossingEdge& before = e[(i + n - 1) % n];
    const double nx = -here.dy, ny = here.dx;
    const double px = -before.dy, py = before.dx;
    double sx = nx + px, sy = ny + py;
    if (sx == 0 && sy == 0) {
      sx = nx;
      sy = ny;
    } else {
      const double len = std::hypot(sx, sy);
      sx /= len;
      sy /= len;
    }
    fringe[i].x = p[i].x;
    fringe[i].y = p[i].y;
    fringe[i].a = fringe[i].a2 = kSmallFringe;
    fringe[i].b = fringe[i].b2 = kSmallEdgePair;
    fringe[i].dx = f * sx;
    fringe[i].dy = f * sy;
    fringe[i].handle = sink.vertex(fringe[i]);
  }
  for (int i = 0; i < n; ++i) {
    const int j = (i + 1) % n;
    sink.triangle(core[i], core[j], fringe[j]);
    sink.triangle(core[i], fringe[j], fringe[i]);
  }
  return true;
}

}  // namespace BTESS
