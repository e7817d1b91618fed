// The reference coverage evaluator of the fill engines' tests: samples the
// triangles a route wrote on a fine grid and compares what they cover with
// the region the path encloses under its fill rule.
//
// Triangles count by their attributes: for plain vertices (kinds 0 and 1)
// every triangle covers; for edge-antialiased vertices (kind 2) a triangle
// whose pairs are all (0 or 0.17, -20000) covers, a curve triangle with the
// exact pair triples covers where v² ≤ 4u(1 − u − v) (control outside) or
// where v² ≥ 4u(1 − u − v) (control inside, v less 20000), and any other
// triangle is a fringe that is not counted. A fringe across the edge
// (pairs (negative, -20000): -1.5 on the path's edge, falling by one a
// unit outward) covers its half inside the edge, where the interpolated
// first value passes -1.5.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

#include "engine/tessellator/tess_types.h"

namespace BTESS::coverage {

struct MeshVertex {
  double x = 0, y = 0, a = 0, b = 0;
};

struct Mesh {
  std::vector<MeshVertex> vertices;
  std::vector<std::uint64_t> indices;
  int kind = 0;
};

using Contour = std::vector<sPoint>;

struct Region {
  std::vector<Contour> contours;  // closed implicitly
  bool evenOdd = false;
};

enum class TriangleKind { kPlain, kCurveOutside, kCurveInside, kStraddle, kFringe };

inline TriangleKind classifyTriangle(const Mesh& mesh, std::size_t t) {
  if (mesh.kind != 2) return TriangleKind::kPlain;
  const MeshVertex* v[3];
  for (int i = 0; i < 3; ++i) v[i] = &mesh.vertices[mesh.indices[3 * t + i]];
  const float inner = 0.17f;
  bool plain = true;
  for (const MeshVertex* p : v)
    if (!((p->a == 0 || static_cast<float>(p->a) == inner) && p->b == -20000)) plain = false;
  if (plain) return TriangleKind::kPlain;
  bool straddle = true;
  for (const MeshVertex* p : v)
    if (!(p->a < 0 && p->b == -20000)) straddle = false;
  if (straddle) return TriangleKind::kStraddle;
  const auto isTriple = [&](double shift) {
    return v[0]->a == 1 && v[0]->b == shift && v[1]->a == 0 && v[1]->b == 1 + shift &&
           v[2]->a == 0 && v[2]->b == shift;
  };
  if (isTriple(0)) return TriangleKind::kCurveOutside;
  if (isTriple(20000)) return TriangleKind::kCurveInside;
  return TriangleKind::kFringe;
}

struct Report {
  std::int64_t samples = 0;
  std::int64_t uncovered = 0;   // inside the region, not covered (enough)
  std::int64_t overlapped = 0;  // covered more than once (exact check)
  std::int64_t spilled = 0;     // outside the region, covered
  std::string first;            // the first failing sample

  bool ok() const { return uncovered == 0 && overlapped == 0 && spilled == 0; }
  std::string text() const {
    std::ostringstream s;
    s << samples << " samples, " << uncovered << " uncovered, " << overlapped << " overlapped, "
      << spilled << " spilled; first " << first;
    return s.str();
  }
};

namespace detail {

inline double segmentDistance(const sPoint& a, const sPoint& b, double x, double y) {
  const double dx = b.x - a.x, dy = b.y - a.y;
  const double len2 = dx * dx + dy * dy;
  double t = len2 > 0 ? ((x - a.x) * dx + (y - a.y) * dy) / len2 : 0;
  t = std::clamp(t, 0.0, 1.0);
  return std::hypot(a.x + t * dx - x, a.y + t * dy - y);
}

inline double boundaryDistance(const Region& region, double x, double y) {
  double best = 1e300;
  for (const Contour& c : region.contours)
    for (std::size_t i = 0; i < c.size(); ++i)
      best = std::min(best, segmentDistance(c[i], c[(i + 1) % c.size()], x, y));
  return best;
}

}  // namespace detail

// Samples the mesh against the region. exact: every sample farther than
// 1/8 from the boundary is covered exactly once inside and never outside.
// Otherwise (spread): every sample 1/8 or more inside is covered, none
// farther than 1.5 outside.
inline Report checkCoverage(const Mesh& mesh, const Region& region, bool exact,
                            double step = 0) {
  Report report;
  double minX = 1e300, minY = 1e300, maxX = -1e300, maxY = -1e300;
  for (const Contour& c : region.contours)
    for (const sPoint& p : c) {
      minX = std::min(minX, p.x);
      maxX = std::max(maxX, p.x);
      minY = std::min(minY, p.y);
      maxY = std::max(maxY, p.y);
    }
  if (minX > maxX) return report;
  const double margin = exact ? 0.5 : 2.0;
  minX -= margin;
  minY -= margin;
  maxX += margin;
  maxY += margin;
  if (step <= 0) step = std::max(1.0 / 64, std::max(maxX - minX, maxY - minY) / 300);
  const auto nx = static_cast<std::int64_t>((maxX - minX) / step) + 1;
  const auto ny = static_cast<std::int64_t>((maxY - minY) / step) + 1;
  // Samples off any grid the shapes use.
  const double offX = 0.3719 * step, offY = 0.6143 * step;
  const auto sampleX = [&](std::int64_t i) { return minX + offX + i * step; };
  const auto sampleY = [&](std::int64_t j) { return minY + offY + j * step; };
  std::vector<std::int16_t> count(static_cast<std::size_t>(nx * ny), 0);

  for (std::size_t t = 0; 3 * t + 2 < mesh.indices.size(); ++t) {
    const TriangleKind kind = classifyTriangle(mesh, t);
    if (kind == TriangleKind::kFringe) continue;
    const MeshVertex& p0 = mesh.vertices[mesh.indices[3 * t]];
    const MeshVertex& p1 = mesh.vertices[mesh.indices[3 * t + 1]];
    const MeshVertex& p2 = mesh.vertices[mesh.indices[3 * t + 2]];
    const double det = (p1.x - p0.x) * (p2.y - p0.y) - (p1.y - p0.y) * (p2.x - p0.x);
    if (det == 0) continue;
    const double tx0 = std::min({p0.x, p1.x, p2.x}), tx1 = std::max({p0.x, p1.x, p2.x});
    const double ty0 = std::min({p0.y, p1.y, p2.y}), ty1 = std::max({p0.y, p1.y, p2.y});
    const std::int64_t i0 = std::max<std::int64_t>(0, std::floor((tx0 - minX - offX) / step));
    const std::int64_t i1 = std::min<std::int64_t>(nx - 1, std::ceil((tx1 - minX - offX) / step));
    const std::int64_t j0 = std::max<std::int64_t>(0, std::floor((ty0 - minY - offY) / step));
    const std::int64_t j1 = std::min<std::int64_t>(ny - 1, std::ceil((ty1 - minY - offY) / step));
    for (std::int64_t j = j0; j <= j1; ++j) {
      const double y = sampleY(j);
      for (std::int64_t i = i0; i <= i1; ++i) {
        const double x = sampleX(i);
        const double w1 = ((x - p0.x) * (p2.y - p0.y) - (y - p0.y) * (p2.x - p0.x)) / det;
        const double w2 = ((p1.x - p0.x) * (y - p0.y) - (p1.y - p0.y) * (x - p0.x)) / det;
        const double w0 = 1 - w1 - w2;
        if (w0 < 0 || w1 < 0 || w2 < 0) continue;
        if (kind == TriangleKind::kStraddle) {
          if (!(w0 * p0.a + w1 * p1.a + w2 * p2.a > -1.5)) continue;
        } else if (kind != TriangleKind::kPlain) {
          const double shift = kind == TriangleKind::kCurveInside ? 20000 : 0;
          const double u = w0 * p0.a + w1 * p1.a + w2 * p2.a;
          const double v = w0 * (p0.b - shift) + w1 * (p1.b - shift) + w2 * (p2.b - shift);
          const double f = v * v - 4 * u * (1 - u - v);
          if (kind == TriangleKind::kCurveOutside ? f > 0 : f < 0) continue;
        }
        ++count[static_cast<std::size_t>(j * nx + i)];
      }
    }
  }

  struct Crossing {
    double x;
    int dir;
  };
  std::vector<Crossing> crossings;
  for (std::int64_t j = 0; j < ny; ++j) {
    const double y = sampleY(j);
    crossings.clear();
    for (const Contour& c : region.contours)
      for (std::size_t k = 0; k < c.size(); ++k) {
        const sPoint& a = c[k];
        const sPoint& b = c[(k + 1) % c.size()];
        if ((a.y <= y) == (b.y <= y)) continue;
        const double x = a.x + (y - a.y) * (b.x - a.x) / (b.y - a.y);
        crossings.push_back({x, b.y > a.y ? 1 : -1});
      }
    std::sort(crossings.begin(), crossings.end(),
              [](const Crossing& l, const Crossing& r) { return l.x < r.x; });
    std::size_t next = 0;
    int winding = 0;
    for (std::int64_t i = 0; i < nx; ++i) {
      const double x = sampleX(i);
      while (next < crossings.size() && crossings[next].x < x) winding += crossings[next++].dir;
      const bool inside = region.evenOdd ? (winding & 1) != 0 : winding != 0;
      const int covered = count[static_cast<std::size_t>(j * nx + i)];
      ++report.samples;
      bool bad;
      const char* what;
      if (exact) {
        bad = inside ? covered != 1 : covered != 0;
        what = inside ? (covered == 0 ? "uncovered" : "overlapped") : "spilled";
      } else {
        bad = inside ? covered == 0 : covered != 0;
        what = inside ? "uncovered" : "spilled";
      }
      if (!bad) continue;
      const double d = detail::boundaryDistance(region, x, y);
      const double allowed = exact ? 0.125 : (inside ? 0.125 : 1.5);
      if (d <= allowed) continue;
      if (inside && covered == 0)
        ++report.uncovered;
      else if (inside)
        ++report.overlapped;
      else
        ++report.spilled;
      if (report.first.empty()) {
        std::ostringstream s;
        s << what << " at (" << x << ", " << y << ") count " << covered;
        report.first = s.str();
      }
    }
  }
  return report;
}

// The area of the plain triangles (kind 0, or every plain triangle of kind
// 2), summed without regard to overlap.
inline double plainTriangleArea(const Mesh& mesh) {
  double sum = 0;
  for (std::size_t t = 0; 3 * t + 2 < mesh.indices.size(); ++t) {
    if (classifyTriangle(mesh, t) != TriangleKind::kPlain) continue;
    const MeshVertex& p0 = mesh.vertices[mesh.indices[3 * t]];
    const MeshVertex& p1 = mesh.vertices[mesh.indices[3 * t + 1]];
    const MeshVertex& p2 = mesh.vertices[mesh.indices[3 * t + 2]];
    sum += std::fabs((p1.x - p0.x) * (p2.y - p0.y) - (p1.y - p0.y) * (p2.x - p0.x)) / 2;
  }
  return sum;
}

// Shapes of the tests, as contours.
inline Contour regularPolygon(int n, double radius, double cx, double cy, int stride = 1) {
  Contour c;
  for (int i = 0; i < n; ++i) {
    const double angle = 2 * 3.14159265358979323846 * ((i * stride) % n) / n;
    c.push_back({cx + radius * std::cos(angle), cy + radius * std::sin(angle)});
  }
  return c;
}

}  // namespace BTESS::coverage
