#include "engine/tessellator/bezier_route.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <numbers>
#include <utility>
#include <vector>

#include "engine/tessellator/curve_flattening.h"
#include "engine/tessellator/loop_triangulation.h"
#include "engine/tessellator/seidel_route.h"

// What the fringe across the edge draws of one path.
struct StraddlingFringe {
  // A convex piece of the fringe, its ramp at each corner.
  struct Piece {
    BTESS::sPoint corners[4];
    double ramp[4];
    int count;
  };
  std::vector<std::vector<BTESS::sPoint>> core;  // the moved loops
  std::vector<Piece> pieces;
};

namespace {

constexpr double kVertexFringeScale = 1.2000000476837158;  // 1.2f
constexpr double kInteriorA = 0, kInteriorB = -20000;

bool finiteMatrix(const BTESS::sTypedMatrix& m) {
  return std::isfinite(m.a) && std::isfinite(m.b) && std::isfinite(m.c) && std::isfinite(m.d) &&
         std::isfinite(m.tx) && std::isfinite(m.ty);
}

// The straddling fringe's attributes (see the path program): -1 on the
// core's edge, falling by one a unit outward (-1.5 on the path's edge).
constexpr double kRampInside = -1;
// Sharper corners than this (1 + the cosine of the turn) are refused: the
// core's corner would lie too far in.
constexpr double kSharpestCorner = 1e-3;
// How far beyond a corner the fringe reaches at most: the miter of a
// sharp corner is cut there.
constexpr double kFringeReach = 4.0;
// The most edges a path's fringe is moved for: the core's triangulation is
// quadratic in them.
constexpr std::size_t kStraddleLimit = 2048;
// The flatness (device units, as the curve flattener reads it) of the
// curves of a path whose fringe goes across the edge: the lines stay
// within the fill's exact reach of the curve (an eighth of a unit).
constexpr double kStraddleFlatness = 0.125;

using RouteVertex = BTESS::sTriangleVertex_T<double, 2ul>;
using RouteTriangle = std::array<std::uint64_t, 3>;

bool isCoreVertex(const RouteVertex& v) {
  return v.dx == 0 && v.dy == 0 && v.a == kInteriorA && v.b == kInteriorB;
}
bool isOuterVertex(const RouteVertex& v) {
  return (v.dx != 0 || v.dy != 0) && v.a > 0 && v.b == kInteriorB;
}

// The fringe across the edge for the shapes engine's output of one path.
// That output is core triangles over the boundary's own vertices and one
// fringe quad outside each boundary edge; moving its vertices in would
// fold the core's slivers, so the boundary is gathered into its loops
// instead, each loop moved half a unit in (the core, triangulated again
// over the moved loops' own vertices) and the fringe laid from there to
// half a unit out. False when the output holds anything else (curve
// pieces, slivers without a core), when the loops cannot be followed, or
// when the moved loops would fold or meet (a part narrower than a unit, a
// corner sharper than kSharpestCorner).
bool straddleFringes(const std::vector<RouteVertex>& vertices,
                     const std::vector<RouteTriangle>& triangles, StraddlingFringe& out) {
  struct Edge {
    std::uint64_t from, to;  // the region on the edge's left
    double nx, ny;           // outward unit normal
    std::size_t next = SIZE_MAX;
    bool used = false;
  };
  std::vector<Edge> edges;
  const auto samePlace = [&](std::uint64_t i, std::uint64_t j) {
    return vertices[i].x == vertices[j].x && vertices[i].y == vertices[j].y;
  };
  if (vertices.empty()) return false;
  for (const RouteVertex& v : vertices)
    if (!isCoreVertex(v) && !isOuterVertex(v)) return false;
  // Fringe quads come as (a0, b0, a1), (a0, b0, b1), a1 and b1 the outer
  // corners over a0 and b0.
  for (std::size_t t = 0; t < triangles.size(); ++t) {
    const RouteTriangle& first = triangles[t];
    if (isCoreVertex(vertices[first[0]]) && isCoreVertex(vertices[first[1]]) &&
        isCoreVertex(vertices[first[2]]))
      continue;
    if (t + 1 >= triangles.size()) return false;
    const RouteTriangle& second = triangles[++t];
    const std::uint64_t a0 = first[0], b0 = first[1], a1 = first[2], b1 = second[2];
    if (second[0] != a0 || second[1] != b0 || !isCoreVertex(vertices[a0]) ||
        !isCoreVertex(vertices[b0]) || !isOuterVertex(vertices[a1]) ||
        !isOuterVertex(vertices[b1]) || !samePlace(a0, a1) || !samePlace(b0, b1))
      return false;
    const double ex = vertices[b0].x - vertices[a0].x, ey = vertices[b0].y - vertices[a0].y;
    const double length = std::hypot(ex, ey);
    if (!(length > 0)) continue;  // nothing to fringe
    // The normal that points where the fringe goes; the edge turned so
    // that it runs with the normal on its right.
    double nx = ey / length, ny = -ex / length;
    const bool flip =
        nx * (vertices[a1].dx + vertices[b1].dx) + ny * (vertices[a1].dy + vertices[b1].dy) < 0;
    if (flip) {
      nx = -nx;
      ny = -ny;
    }
    edges.push_back({flip ? b0 : a0, flip ? a0 : b0, nx, ny});
  }
  // Places: a vertex's position on a grid of 1/4096 unit, so that the
  // copies of one point (one per piece, a few ulps apart) are one place.
  using Place = std::pair<std::int64_t, std::int64_t>;
  const auto placeOf = [&](std::uint64_t i) {
    return Place{std::llround(vertices[i].x * 4096), std::llround(vertices[i].y * 4096)};
  };
  // Edges that vanish on that grid go.
  for (Edge& e : edges)
    if (placeOf(e.from) == placeOf(e.to)) e.used = true;
  if (edges.size() > kStraddleLimit) return false;
  // Pairs of edges that run both ways between two places go: a seam
  // between two pieces of the fill that the engine fringed on both sides.
  const auto cancelSeams = [&] {
    std::map<std::pair<Place, Place>, std::vector<std::size_t>> between;
    for (std::size_t e = 0; e < edges.size(); ++e)
      if (!edges[e].used) between[{placeOf(edges[e].from), placeOf(edges[e].to)}].push_back(e);
    for (auto& [ends, list] : between) {
      const auto back = between.find({ends.second, ends.first});
      if (back == between.end()) continue;
      for (; !list.empty() && !back->second.empty(); list.pop_back(), back->second.pop_back()) {
        edges[list.back()].used = true;
        edges[back->second.back()].used = true;
      }
    }
  };
  // Whether as many edges arrive at each place as leave it.
  const auto balanced = [&] {
    std::map<Place, int> count;
    for (const Edge& e : edges) {
      if (e.used) continue;
      ++count[placeOf(e.from)];
      --count[placeOf(e.to)];
    }
    return std::all_of(count.begin(), count.end(), [](const auto& c) { return c.second == 0; });
  };
  cancelSeams();
  // Where they do not, seams were split unlike or fringed on one side
  // only (pieces of the fill that overlap, as a stroke's outline has).
  if (!balanced()) {
    // A seam's two sides not split alike: an edge is split where a corner of
    // an edge running back along it lies, and the pairs go again.
    const auto lies = [&](const Edge& e, std::uint64_t q) {
      const RouteVertex& a = vertices[e.from];
      const RouteVertex& b = vertices[e.to];
      const RouteVertex& p = vertices[q];
      const double ex = b.x - a.x, ey = b.y - a.y, length2 = ex * ex + ey * ey;
      const double along = (p.x - a.x) * ex + (p.y - a.y) * ey;
      const double off = (p.x - a.x) * ey - (p.y - a.y) * ex;  // times the length
      return along > 0 && along < length2 && off * off < length2 / (4096.0 * 4096.0) &&
             placeOf(q) != placeOf(e.from) && placeOf(q) != placeOf(e.to);
    };
    const auto splitAt = [&](std::size_t e, std::uint64_t q) {
      if (!lies(edges[e], q)) return false;
      const Edge rest{q, edges[e].to, edges[e].nx, edges[e].ny};
      edges[e].to = q;
      edges.push_back(rest);
      return true;
    };
    // Pairs are looked for among edges whose boxes overlap, by their left
    // ends; pieces split off are looked at again in the next pass.
    struct Box {
      double x0, y0, x1, y1;
      std::size_t edge;
    };
    for (bool split = true; split;) {
      split = false;
      std::vector<Box> order;
      for (std::size_t e = 0; e < edges.size(); ++e) {
        if (edges[e].used) continue;
        const RouteVertex& a = vertices[edges[e].from];
        const RouteVertex& b = vertices[edges[e].to];
        constexpr double kSlack = 1.0 / 4096;
        order.push_back({std::min(a.x, b.x) - kSlack, std::min(a.y, b.y) - kSlack,
                         std::max(a.x, b.x) + kSlack, std::max(a.y, b.y) + kSlack, e});
      }
      std::sort(order.begin(), order.end(), [](const Box& l, const Box& r) { return l.x0 < r.x0; });
      for (std::size_t i = 0; i < order.size(); ++i) {
        const std::size_t e = order[i].edge;
        for (std::size_t j = i + 1; j < order.size() && order[j].x0 <= order[i].x1; ++j) {
          const std::size_t f = order[j].edge;
          if (order[i].y1 < order[j].y0 || order[j].y1 < order[i].y0 ||
              edges[e].nx * edges[f].nx + edges[e].ny * edges[f].ny > -0.999)
            continue;
          for (const std::uint64_t q : {edges[f].from, edges[f].to}) split = splitAt(e, q) || split;
          for (const std::uint64_t q : {edges[e].from, edges[e].to}) split = splitAt(f, q) || split;
        }
      }
      if (edges.size() > 2 * kStraddleLimit) return false;
    }
    cancelSeams();
    // An edge fringed over the fill itself (one side of a seam between
    // pieces that overlap) bounds nothing: the engine's core triangles, in a
    // grid of buckets by their boxes, tell.
    std::vector<std::size_t> cores;
    double minX = 1e300, minY = 1e300, maxX = -1e300, maxY = -1e300;
    for (std::size_t t = 0; t < triangles.size(); ++t) {
      if (!isCoreVertex(vertices[triangles[t][0]]) || !isCoreVertex(vertices[triangles[t][1]]) ||
          !isCoreVertex(vertices[triangles[t][2]]))
        continue;
      cores.push_back(t);
      for (const std::uint64_t v : triangles[t]) {
        minX = std::min(minX, vertices[v].x);
        maxX = std::max(maxX, vertices[v].x);
        minY = std::min(minY, vertices[v].y);
        maxY = std::max(maxY, vertices[v].y);
      }
    }
    const std::size_t side =
        std::clamp<std::size_t>(static_cast<std::size_t>(std::sqrt(cores.size())), 1, 64);
    const double cellX = std::max(maxX - minX, 1e-12) / side;
    const double cellY = std::max(maxY - minY, 1e-12) / side;
    const auto cellOf = [&](double v, double low, double cell) {
      return std::min(side - 1, static_cast<std::size_t>(std::max(0.0, (v - low) / cell)));
    };
    std::vector<std::vector<std::size_t>> buckets(side * side);
    for (const std::size_t t : cores) {
      double x0 = 1e300, y0 = 1e300, x1 = -1e300, y1 = -1e300;
      for (const std::uint64_t v : triangles[t]) {
        x0 = std::min(x0, vertices[v].x);
        x1 = std::max(x1, vertices[v].x);
        y0 = std::min(y0, vertices[v].y);
        y1 = std::max(y1, vertices[v].y);
      }
      for (std::size_t j = cellOf(y0, minY, cellY); j <= cellOf(y1, minY, cellY); ++j)
        for (std::size_t i = cellOf(x0, minX, cellX); i <= cellOf(x1, minX, cellX); ++i)
          buckets[j * side + i].push_back(t);
    }
    const auto covered = [&](double x, double y) {
      if (!(x >= minX && x <= maxX && y >= minY && y <= maxY)) return false;
      for (const std::size_t t : buckets[cellOf(y, minY, cellY) * side + cellOf(x, minX, cellX)]) {
        const RouteVertex& a = vertices[triangles[t][0]];
        const RouteVertex& b = vertices[triangles[t][1]];
        const RouteVertex& c = vertices[triangles[t][2]];
        const double ab = (b.x - a.x) * (y - a.y) - (b.y - a.y) * (x - a.x);
        const double bc = (c.x - b.x) * (y - b.y) - (c.y - b.y) * (x - b.x);
        const double ca = (a.x - c.x) * (y - c.y) - (a.y - c.y) * (x - c.x);
        if ((ab >= 0 && bc >= 0 && ca >= 0) || (ab <= 0 && bc <= 0 && ca <= 0)) return true;
      }
      return false;
    };
    for (Edge& e : edges) {
      if (e.used) continue;
      const double x = (vertices[e.from].x + vertices[e.to].x) / 2 + e.nx / 256;
      const double y = (vertices[e.from].y + vertices[e.to].y) / 2 + e.ny / 256;
      if (covered(x, y)) e.used = true;
    }
  }
  std::map<Place, std::vector<std::size_t>> leaving;
  std::size_t kept = 0;
  for (std::size_t e = 0; e < edges.size(); ++e) {
    if (edges[e].used) continue;
    leaving[placeOf(edges[e].from)].push_back(e);
    ++kept;
  }
  if (leaving.empty() || kept > kStraddleLimit) return false;
  // Each edge's successor: the edge leaving its end. Where regions touch
  // at a point several leave; the first one clockwise from the way back
  // keeps each region's loop to itself, so that the loops only touch.
  std::vector<bool> followed(edges.size(), false);
  for (Edge& e : edges) {
    if (e.used) continue;
    const auto at = leaving.find(placeOf(e.to));
    if (at == leaving.end()) return false;
    const double bx = vertices[e.from].x - vertices[e.to].x;
    const double by = vertices[e.from].y - vertices[e.to].y;
    std::size_t best = SIZE_MAX;
    double bestTurn = 0;
    for (std::size_t f : at->second) {
      if (followed[f]) continue;
      const double fx = vertices[edges[f].to].x - vertices[edges[f].from].x;
      const double fy = vertices[edges[f].to].y - vertices[edges[f].from].y;
      // The clockwise angle from the way back to f, in (0, 2 pi].
      double turn = -std::atan2(bx * fy - by * fx, bx * fx + by * fy);
      if (turn <= 0) turn += 2 * std::numbers::pi;
      if (best == SIZE_MAX || turn < bestTurn) {
        best = f;
        bestTurn = turn;
      }
    }
    if (best == SIZE_MAX) return false;
    e.next = best;
    followed[best] = true;
  }
  // Walk the loops. Each edge's inner line runs half a unit in; the core's
  // corners are where consecutive inner lines meet (on the miter at the
  // boundary's own corners). An edge whose inner side would run backwards
  // (a short edge between corners turning the same way) drops out of the
  // core, its neighbours' inner lines meeting instead.
  for (std::size_t start = 0; start < edges.size(); ++start) {
    if (edges[start].used) continue;
    std::vector<std::size_t> loop;
    for (std::size_t e = start; !edges[e].used; e = edges[e].next) {
      edges[e].used = true;
      loop.push_back(e);
    }
    if (edges[loop.back()].next != start) return false;
    const std::size_t n = loop.size();
    if (n < 3) return false;
    const auto edge = [&](std::size_t k) -> const Edge& { return edges[loop[k]]; };
    const auto corner = [&](std::size_t k) -> const RouteVertex& {
      return vertices[edges[loop[k]].from];
    };
    // Where the inner lines of edges i and j meet.
    const auto meet = [&](std::size_t i, std::size_t j, BTESS::sPoint& q) {
      const Edge& a = edge(i);
      const Edge& b = edge(j);
      const double d = 1 + a.nx * b.nx + a.ny * b.ny;
      if (d < kSharpestCorner) return false;
      if (j == (i + 1) % n) {
        const RouteVertex& p = corner(j);
        q = {p.x - 0.5 * (a.nx + b.nx) / d, p.y - 0.5 * (a.ny + b.ny) / d};
        return true;
      }
      const double det = a.nx * b.ny - a.ny * b.nx;
      if (!(std::fabs(det) > 1e-9)) return false;
      const double ca = corner(i).x * a.nx + corner(i).y * a.ny - 0.5;
      const double cb = corner(j).x * b.nx + corner(j).y * b.ny - 0.5;
      q = {(ca * b.ny - a.ny * cb) / det, (a.nx * cb - ca * b.nx) / det};
      return std::isfinite(q.x) && std::isfinite(q.y);
    };
    std::vector<std::size_t> before(n), after(n);
    std::vector<bool> alive(n, true);
    std::vector<BTESS::sPoint> inner(n);  // where edge k's inner side starts
    for (std::size_t k = 0; k < n; ++k) {
      before[k] = (k + n - 1) % n;
      after[k] = (k + 1) % n;
      if (!meet(before[k], k, inner[k])) return false;
    }
    std::size_t left = n;
    for (bool dropped = true; dropped;) {
      dropped = false;
      for (std::size_t k = 0; k < n; ++k) {
        if (!alive[k]) continue;
        const Edge& e = edge(k);
        const double ex = vertices[e.to].x - vertices[e.from].x;
        const double ey = vertices[e.to].y - vertices[e.from].y;
        const BTESS::sPoint& a = inner[k];
        const BTESS::sPoint& b = inner[after[k]];
        if ((b.x - a.x) * ex + (b.y - a.y) * ey > 1e-6 * (ex * ex + ey * ey)) continue;
        alive[k] = false;
        if (--left < 3) return false;
        after[before[k]] = after[k];
        before[after[k]] = before[k];
        if (!meet(before[k], after[k], inner[after[k]])) return false;
        dropped = true;
      }
    }
    // The fringe: per edge its inner part (from the core's side to the
    // edge) and its outer part (on to the outer corners, on the miters and
    // at most kFringeReach out), each ramp the distance from the edge's own
    // line, so that it is -1.5 on the edge itself.
    std::vector<BTESS::sPoint> outer(n);
    for (std::size_t k = 0; k < n; ++k) {
      const Edge& a = edge((k + n - 1) % n);
      const Edge& b = edge(k);
      const double d = 1 + a.nx * b.nx + a.ny * b.ny;
      const double mx = (a.nx + b.nx) / d, my = (a.ny + b.ny) / d;
      const double reach = std::min(0.5, kFringeReach / std::hypot(mx, my));
      outer[k] = {corner(k).x + reach * mx, corner(k).y + reach * my};
    }
    std::vector<BTESS::sPoint> core;
    std::size_t next = 0;  // the first edge of the core after k
    while (!alive[next]) ++next;
    for (std::size_t k = n; k-- > 0;) {
      if (alive[k]) next = k;
      const BTESS::sPoint from = inner[alive[k] ? k : next];
      const BTESS::sPoint to = inner[alive[k] ? after[k] : next];
      const Edge& e = edge(k);
      const RouteVertex& p0 = corner(k);
      const RouteVertex& p1 = corner((k + 1) % n);
      const auto ramp = [&](const BTESS::sPoint& v) {
        return kRampInside - 0.5 - ((v.x - p0.x) * e.nx + (v.y - p0.y) * e.ny);
      };
      // A dropped edge's inner part is a triangle, its apex not too deep.
      if (!alive[k] && !(ramp(from) > kRampInside - 0.5 && ramp(from) < -0.25)) return false;
      StraddlingFringe::Piece inside{{from, to, {p1.x, p1.y}, {p0.x, p0.y}}, {}, 4};
      if (!alive[k]) inside = {{from, {p1.x, p1.y}, {p0.x, p0.y}, {}}, {}, 3};
      StraddlingFringe::Piece outside{
          {{p0.x, p0.y}, {p1.x, p1.y}, outer[(k + 1) % n], outer[k]}, {}, 4};
      for (StraddlingFringe::Piece* piece : {&inside, &outside}) {
        for (int c = 0; c < piece->count; ++c) piece->ramp[c] = ramp(piece->corners[c]);
        out.pieces.push_back(*piece);
      }
    }
    for (std::size_t k = 0; k < n; ++k)
      if (alive[k]) core.push_back(inner[k]);
    out.core.push_back(std::move(core));
  }
  // Moved loops that meet belong to a part narrower than a unit.
  return !BTESS::loopsMeet(out.core);
}

}  // namespace

CBezierTessellator<Tessellator, Seidel>::CBezierTessellator(Tessellator& context, Seidel& engine)
    : engine_(engine), context_(context) {}

BTESS::sPoint CBezierTessellator<Tessellator, Seidel>::mapped(std::uint64_t i) const {
  BTESS::sPoint p = points_[i];
  if (transformNeeded_) BTESS::kTransformByType[matrix_.type](matrix_, p.x, p.y, 1);
  return p;
}

bool CBezierTessellator<Tessellator, Seidel>::play(BTESS::ICubicSink_T<double>& sink) {
  for (std::uint64_t i = 0; i < count_;) {
    switch (ops_[i]) {
      case BTESS::kMoveTo: {
        const BTESS::sPoint p = mapped(i);
        if (!sink.moveTo(p.x, p.y)) return false;
        ++i;
        break;
      }
      case BTESS::kLineTo: {
        const BTESS::sPoint p = mapped(i);
        if (!sink.lineTo(p.x, p.y)) return false;
        ++i;
        break;
      }
      case BTESS::kCurveTo: {
        if (i + 2 >= count_) return true;  // a truncated curve adds nothing
        const BTESS::sPoint c1 = mapped(i), c2 = mapped(i + 1), e = mapped(i + 2);
        if (!sink.cubicTo(c1.x, c1.y, c2.x, c2.y, e.x, e.y)) return false;
        i += 3;
        break;
      }
      case BTESS::kClosePath:
        if (!sink.closePath()) return false;
        ++i;
        break;
      default:
        ++i;
        break;
    }
  }
  return true;
}

std::uint64_t CBezierTessellator<Tessellator, Seidel>::vertex(const Vertex& v) {
  if (buffering_) {
    buffered_.push_back(v);
    return buffered_.size() - 1;
  }
  const std::uint64_t index =
      context_.addVertex(v.x + kVertexFringeScale * v.dx, v.y + kVertexFringeScale * v.dy);
  context_.addAttributePair(v.a, v.b);
  return index;
}

bool CBezierTessellator<Tessellator, Seidel>::triangle(const Vertex& a, const Vertex& b,
                                                       const Vertex& c) {
  if (buffering_) {
    bufferedTriangles_.push_back({a.handle, b.handle, c.handle});
    return true;
  }
  context_.addIndex(a.handle);
  context_.addIndex(b.handle);
  context_.addIndex(c.handle);
  return true;
}

void CBezierTessellator<Tessellator, Seidel>::flushBuffered(bool straddle) {
  buffering_ = false;
  std::vector<Vertex> vertices = std::move(buffered_);
  std::vector<std::array<std::uint64_t, 3>> triangles = std::move(bufferedTriangles_);
  buffered_.clear();
  bufferedTriangles_.clear();
  StraddlingFringe fringe;
  if (straddle && straddleFringes(vertices, triangles, fringe) && fillStraddling(fringe)) return;
  if (straddle && straddleFlattened()) return;
  std::vector<std::uint64_t> index(vertices.size());
  for (std::size_t i = 0; i < vertices.size(); ++i) index[i] = vertex(vertices[i]);
  for (const auto& t : triangles) {
    for (std::uint64_t h : t) context_.addIndex(index[h]);
  }
}

bool CBezierTessellator<Tessellator, Seidel>::fillStraddling(const StraddlingFringe& fringe) {
  // The core: the moved loops triangulated over their own vertices, which
  // the fringe's inner sides share.
  std::vector<BTESS::LoopTriangle> triangles;
  if (!BTESS::triangulateLoops(fringe.core, triangles)) return false;
  std::vector<std::uint64_t> core;
  for (const std::vector<BTESS::sPoint>& loop : fringe.core) {
    for (const BTESS::sPoint& p : loop) {
      core.push_back(context_.addVertex(p.x, p.y));
      context_.addAttributePair(kInteriorA, kInteriorB);
    }
  }
  for (const BTESS::LoopTriangle& t : triangles)
    for (std::uint32_t k : t) context_.addIndex(core[k]);
  for (const StraddlingFringe::Piece& piece : fringe.pieces) {
    std::uint64_t index[4];
    for (int k = 0; k < piece.count; ++k) {
      index[k] = context_.addVertex(piece.corners[k].x, piece.corners[k].y);
      context_.addAttributePair(piece.ramp[k], kInteriorB);
    }
    for (int k = 2; k < piece.count; ++k) {
      context_.addIndex(index[0]);
      context_.addIndex(index[k - 1]);
      context_.addIndex(index[k]);
    }
  }
  return true;
}

bool CBezierTessellator<Tessellator, Seidel>::straddleFlattened() {
  if (retrying_) return false;
  bool curved = false;
  for (std::uint64_t i = 0; i < count_; ++i) curved = curved || ops_[i] == BTESS::kCurveTo;
  if (!curved) return false;
  // The engine's curve pieces keep their fringe outside the curve; the
  // path with its curves flattened finely gives loops of lines instead.
  struct Flat {
    std::vector<BTESS::sPoint> points;
    std::vector<std::uint32_t> ops;
  } flat;
  BTESS::sPoint current{0, 0}, start{0, 0};
  for (std::uint64_t i = 0; i < count_;) {
    const std::uint32_t op = ops_[i];
    if (op == BTESS::kCurveTo) {
      if (i + 2 >= count_) break;
      const BTESS::sPoint end = mapped(i + 2);
      BTESS::flattenCubic(
          [](void* data, double x, double y) {
            static_cast<Flat*>(data)->points.push_back({x, y});
            static_cast<Flat*>(data)->ops.push_back(BTESS::kLineTo);
          },
          &flat, 0, current, mapped(i), mapped(i + 1), end, kStraddleFlatness);
      current = end;
      i += 3;
    } else {
      if (op == BTESS::kMoveTo || op == BTESS::kLineTo || op == BTESS::kClosePath) {
        const BTESS::sPoint p = mapped(i);
        flat.points.push_back(p);
        flat.ops.push_back(op);
        if (op == BTESS::kMoveTo) start = p;
        current = op == BTESS::kClosePath ? start : p;
      }
      ++i;
    }
    if (flat.points.size() > kStraddleLimit) return false;
  }
  const BTESS::sPoint* const points = points_;
  const std::uint32_t* const ops = ops_;
  const std::uint64_t count = count_;
  const bool transformNeeded = transformNeeded_;
  const auto restore = [&] {
    points_ = points;
    ops_ = ops;
    count_ = count;
    transformNeeded_ = transformNeeded;
    retrying_ = false;
    dropBuffered();
  };
  points_ = flat.points.data();
  ops_ = flat.ops.data();
  count_ = flat.points.size();
  transformNeeded_ = false;
  retrying_ = true;
  buffering_ = true;
  const BTESS::sTessOutputMark mark = context_.takeOutputMark();
  bool done = false;
  try {
    context_.bezier().tessellate(*this, *this, request_->evenOdd != 0, 0.01f);
    // The engine took the outline polygon route (the output is flushed).
    StraddlingFringe fringe;
    done = buffering_ && straddleFringes(buffered_, bufferedTriangles_, fringe) &&
           fillStraddling(fringe);
  } catch (const BTESS::BTessBaseException&) {
  } catch (...) {
    restore();
    context_.restoreOutputMark(mark);
    throw;
  }
  restore();
  if (!done) {
    context_.restoreOutputMark(mark);
    engine_.clear();
  }
  return done;
}

bool CBezierTessellator<Tessellator, Seidel>::polygonPoint(double x, double y) {
  if (buffering_) flushBuffered(false);
  const std::uint64_t index = context_.addVertex(x, y);
  context_.addAttributePair(kInteriorA, kInteriorB);
  engine_.addVertex(index, x, y);
  ++polygonCount_;
  return true;
}

bool CBezierTessellator<Tessellator, Seidel>::trySmallPolygon() {
  if (count_ > 6) return false;
  for (std::uint64_t i = 1; i < count_; ++i) {
    if (ops_[i] == BTESS::kLineTo) continue;
    if (ops_[i] == BTESS::kClosePath && i == count_ - 1) continue;
    return false;
  }
  std::uint64_t n = ops_[count_ - 1] == BTESS::kClosePath ? count_ - 1 : count_;
  while (n >= 2 && points_[n - 1] == points_[0]) --n;
  if (n > 4) return false;
  BTESS::sPoint corners[4];
  for (std::uint64_t i = 0; i < n; ++i) corners[i] = mapped(i);
  const BTESS::sTessOutputMark mark = context_.takeOutputMark();
  try {
    if (context_.bezier().tessellateSmallPolygon(corners, n, *this)) return true;
  } catch (const BTESS::BTessBaseException&) {
  }
  context_.restoreOutputMark(mark);
  return false;
}

void CBezierTessellator<Tessellator, Seidel>::fillPlain() {
  std::vector<BTESS::sPoint> device(count_);
  for (std::uint64_t i = 0; i < count_; ++i) device[i] = mapped(i);
  BTESS::sTessRequest request = *request_;
  const BTESS::sTessOutputMark mark = context_.takeOutputMark();
  context_.setDefaultAttributePair(true, kInteriorA, kInteriorB);
  try {
    if (!context_.seidel().fill(BTESS::kIdentityMatrix, count_, device.data(), ops_, request)) {
      context_.restoreOutputMark(mark);
      context_.fillByShapes(BTESS::kIdentityMatrix, count_, device.data(), ops_, request);
    }
  } catch (...) {
    context_.setDefaultAttributePair(false);
    context_.restoreOutputMark(mark);
    throw;
  }
  context_.setDefaultAttributePair(false);
}

void CBezierTessellator<Tessellator, Seidel>::run(const BTESS::sTypedMatrix& first,
                                                  const BTESS::sTypedMatrix& second,
                                                  std::uint64_t count, const BTESS::sPoint* points,
                                                  const std::uint32_t* ops,
                                                  const BTESS::sTessRequest& request) {
  request_ = &request;
  BTESS::concatTypedMatrices(first, second, matrix_);
  transformNeeded_ =
      matrix_.type != 0 &&
      (std::fabs(matrix_.a - 1) >= 1e-5 || std::fabs(matrix_.d - 1) >= 1e-5 ||
       std::fabs(matrix_.b) >= 1e-5 || std::fabs(matrix_.c) >= 1e-5 ||
       std::fabs(matrix_.tx) >= 1e-5 || std::fabs(matrix_.ty) >= 1e-5);
  ops_ = ops;
  count_ = count;
  points_ = points;
  polygonCount_ = 0;
  engine_.clear();

  // A non-finite point or matrix entry draws nothing; beyond the guard box
  // the exact engine's integer grid would overflow, so the plain routes
  // take the path.
  if (!finiteMatrix(first) || !finiteMatrix(second)) return;
  bool beyondGuard = false;
  for (std::uint64_t i = 0; i < count; ++i) {
    const BTESS::sPoint p = mapped(i);
    if (!std::isfinite(p.x) || !std::isfinite(p.y)) return;
    if (std::fabs(p.x) > SeidelTessellator::kGuardBox ||
        std::fabs(p.y) > SeidelTessellator::kGuardBox)
      beyondGuard = true;
  }
  if (beyondGuard) {
    fillPlain();
    return;
  }

  BTESS::CBezierTessellator& front = context_.bezier();
  std::uint32_t options = 0;
  front.getOptions(options);
  front.setOptions(options | BTESS::CBezierTessellator::kEdgeAntialiasing |
                   BTESS::CBezierTessellator::kInnerFringe);
  if (trySmallPolygon()) return;

  const BTESS::sTessOutputMark mark = context_.takeOutputMark();
  // The engine's output is held back until the path is done, so that its
  // fringe can be moved across the edge.
  buffering_ = true;
  try {
    front.tessellate(*this, *this, request.evenOdd != 0, 0.01f);
    if (buffering_) flushBuffered(true);
  } catch (const BTESS::BTessBaseException&) {
    dropBuffered();
    context_.restoreOutputMark(mark);
    fillPlain();
  } catch (...) {
    dropBuffered();
    context_.restoreOutputMark(mark);
    throw;
  }
}

void Tessellator::fillBezier(const BTESS::sTypedMatrix& first, const BTESS::sTypedMatrix& second,
                             std::uint64_t count, const BTESS::sPoint* points,
                             const std::uint32_t* ops, const BTESS::sTessRequest& request) {
  if (count < 3) return;
  CBezierTessellator<Tessellator, Seidel> adapter(*this, seidel().engine());
  adapter.run(first, second, count, points, ops, request);
}
