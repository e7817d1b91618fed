// Test support for the outline strokers: paths written op by op, a stroke
// run through the driver that returns the outline, the outline flattened
// into polygons, and the non-zero winding number of a point against them.
#pragma once

#include <cmath>
#include <cstdint>
#include <vector>

#include "engine/tessellator/coverage_test_support.h"
#include "engine/tessellator/curve_flattening.h"
#include "engine/tessellator/stroke_driver.h"

namespace BTESS::outline_test {

// Points and ops run in parallel, one op per point: a curve takes three entries, all kCurveTo, and
// a close takes one. Each call returns the path itself, so calls chain; from a temporary the
// result must be copied within the same expression.
struct TestPath {
  std::vector<sPoint> points;
  std::vector<std::uint32_t> ops;

  TestPath& move(double x, double y) { return add(x, y, kMoveTo); }
  TestPath& line(double x, double y) { return add(x, y, kLineTo); }
  TestPath& curve(double x1, double y1, double x2, double y2, double x3, double y3) {
    add(x1, y1, kCurveTo);
    add(x2, y2, kCurveTo);
    return add(x3, y3, kCurveTo);
  }
  // The (0, 0) only keeps the two arrays the same length; flatten ignores it.
  TestPath& close() { return add(0, 0, kClosePath); }
  TestPath& add(double x, double y, std::uint32_t op) {
    points.push_back({x, y});
    ops.push_back(op);
    return *this;
  }
  std::uint64_t size() const { return ops.size(); }
};

// clip is borrowed: the box must outlive the strokeOutline call that uses it.
struct StrokeSpec {
  double width = 10;
  std::int32_t cap = kButtCap;
  std::int32_t endCap = kSameAsStartCap;
  std::int32_t join = kMiterJoin;
  double miterLimit = 10;
  std::vector<double> dashes;
  double phase = 0;
  sTypedMatrix matrix = kIdentityMatrix;
  std::uint8_t useInput = 0;
  const sBox* clip = nullptr;
};

// The outline of the stroke, as a path.
inline TestPath strokeOutline(const TestPath& path, const StrokeSpec& s) {
  sStrokeJob job;
  sStrokeJob::init(job, path.size(), path.points.data(), path.ops.data(), s.cap, s.join,
                   s.dashes.size(), s.dashes.empty() ? nullptr : s.dashes.data(), s.width,
                   s.miterLimit, s.phase, s.matrix, s.useInput, s.clip, s.endCap);
  CPathBuilder builder(strokeSizeHint(job));
  strokeToPath(builder, job);
  TestPath out;
  const std::uint64_t n = builder.resultCount();
  // The result is copied out before the builder goes away. An invalid builder reports 0 entries
  // and so gives an empty path.
  out.points.assign(builder.resultPoints(), builder.resultPoints() + n);
  out.ops.assign(builder.resultOps(), builder.resultOps() + n);
  return out;
}

// The path as closed polygons (every subpath closed implicitly), curves
// flattened within tol.
inline std::vector<coverage::Contour> flatten(const TestPath& path, double tol) {
  std::vector<coverage::Contour> contours;
  sPoint current;
  // A path has to open with a moveTo, since contours.back() on an empty list is undefined.
  for (std::uint64_t i = 0; i < path.size(); ++i) {
    const sPoint& p = path.points[i];
    switch (path.ops[i]) {
      case kMoveTo:
        contours.emplace_back().push_back(p);
        current = p;
        break;
      case kLineTo:
        contours.back().push_back(p);
        current = p;
        break;
      case kCurveTo:
        flattenCubic(
            [](void* data, double x, double y) {
              static_cast<coverage::Contour*>(data)->push_back({x, y});
            },
            &contours.back(), 0, current, p, path.points[i + 1], path.points[i + 2], tol);
        current = path.points[i + 2];
        // A curve owns three entries: two are skipped here, the third by the loop's ++i.
        i += 2;
        break;
      default: break;
    }
  }
  return contours;
}

// Casts a ray from the point towards larger x and sums the crossings, +1 for edges with rising y
// and -1 for falling. For the square (0, 0), (4, 0), (4, 4), (0, 4) and the point (2, 2), only the
// edge at x = 4 lies to the right, giving 1.
inline int winding(const std::vector<coverage::Contour>& contours, double x, double y) {
  int w = 0;
  for (const coverage::Contour& c : contours) {
    for (std::size_t i = 0; i < c.size(); ++i) {
      const sPoint& a = c[i];
      const sPoint& b = c[(i + 1) % c.size()];
      // An end level with y counts as below, so a contour passing through a vertex is counted once
      // and level edges drop out before the division.
      if ((a.y <= y) != (b.y <= y)) {
        const double cx = a.x + (y - a.y) * (b.x - a.x) / (b.y - a.y);
        if (cx > x) w += b.y > a.y ? 1 : -1;
      }
    }
  }
  return w;
}

inline double segmentDistance(sPoint a, sPoint b, double x, double y) {
  const double dx = b.x - a.x, dy = b.y - a.y;
  const double len2 = dx * dx + dy * dy;
  double t = len2 > 0 ? ((x - a.x) * dx + (y - a.y) * dy) / len2 : 0;
  // Clamping keeps the foot on the segment: from (0, 0)-(10, 0) to (13, 4), t = 1.3 becomes 1 and
  // the distance is 5. A segment of zero length has t = 0 and measures to a.
  t = std::fmin(1, std::fmax(0, t));
  return std::hypot(a.x + t * dx - x, a.y + t * dy - y);
}

// Distance from a point to an open polyline (or a closed one).
inline double polylineDistance(const coverage::Contour& line, bool closed, double x, double y) {
  // An empty line leaves this value as the answer.
  double best = 1e300;
  const std::size_t n = line.size();
  for (std::size_t i = 0; i + 1 < n; ++i) best = std::fmin(best, segmentDistance(line[i], line[i + 1], x, y));
  if (closed && n > 1) best = std::fmin(best, segmentDistance(line[n - 1], line[0], x, y));
  // A single point has no segment, so nothing above has touched best.
  if (n == 1) best = std::hypot(line[0].x - x, line[0].y - y);
  return best;
}

}  // namespace BTESS::outline_test

namespace BTESS::outline_test {

// Whether some triangle of the mesh holds the point (edges included).
inline bool meshCovers(const coverage::Mesh& mesh, double x, double y) {
  // Indices are used unchecked, so the mesh should have passed meshSound first.
  for (std::size_t t = 0; t + 2 < mesh.indices.size(); t += 3) {
    const coverage::MeshVertex& a = mesh.vertices[mesh.indices[t]];
    const coverage::MeshVertex& b = mesh.vertices[mesh.indices[t + 1]];
    const coverage::MeshVertex& c = mesh.vertices[mesh.indices[t + 2]];
    const double d1 = (b.x - a.x) * (y - a.y) - (b.y - a.y) * (x - a.x);
    const double d2 = (c.x - b.x) * (y - b.y) - (c.y - b.y) * (x - b.x);
    const double d3 = (a.x - c.x) * (y - c.y) - (a.y - c.y) * (x - c.x);
    // Each d tells which side of one edge the point is on. No mix of signs means inside, whichever
    // way the triangle winds; a zero, for a point on an edge, counts as neither sign.
    const bool neg = d1 < 0 || d2 < 0 || d3 < 0, pos = d1 > 0 || d2 > 0 || d3 > 0;
    if (!(neg && pos)) return true;
  }
  return false;
}

// Every vertex finite, every index in range, whole triangles.
inline bool meshSound(const coverage::Mesh& mesh) {
  if (mesh.indices.size() % 3) return false;
  for (const coverage::MeshVertex& v : mesh.vertices)
    if (!std::isfinite(v.x) || !std::isfinite(v.y)) return false;
  for (std::uint64_t i : mesh.indices)
    if (i >= mesh.vertices.size()) return false;
  return true;
}

}  // namespace BTESS::outline_test
