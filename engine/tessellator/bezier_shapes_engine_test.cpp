#include "engine/tessellator/bezier_shapes_engine.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "engine/tessellator/coverage_test_support.h"
#include "engine/tessellator/route_cases_test_support.h"

namespace BTESS {
namespace {

// Plays a case path as it stands.
class CaseSource : public CubicSource {
 public:
  explicit CaseSource(const route_cases::CasePath& p) : path_(p) {}
  bool play(ICubicSink_T<double>& sink) override {
    for (std::size_t i = 0; i < path_.ops.size();) {
      const sPoint& p = path_.points[i];
      switch (path_.ops[i]) {
        case kMoveTo:
          sink.moveTo(p.x, p.y);
          ++i;
          break;
        case kLineTo:
          sink.lineTo(p.x, p.y);
          ++i;
          break;
        case kCurveTo:
          sink.cubicTo(p.x, p.y, path_.points[i + 1].x, path_.points[i + 1].y,
                       path_.points[i + 2].x, path_.points[i + 2].y);
          i += 3;
          break;
        default:
          sink.closePath();
          ++i;
          break;
      }
    }
    return true;
  }
  std::uint64_t size() override { return path_.ops.size(); }

 private:
  const route_cases::CasePath& path_;
};

class MeshOut : public TriangleSink {
 public:
  coverage::Mesh mesh{{}, {}, 2};
  std::uint64_t vertex(const sTriangleVertex_T<double, 2ul>& v) override {
    mesh.vertices.push_back({v.x + 1.2000000476837158 * v.dx, v.y + 1.2000000476837158 * v.dy, v.a, v.b});
    return mesh.vertices.size() - 1;
  }
  bool triangle(const sTriangleVertex_T<double, 2ul>& a, const sTriangleVertex_T<double, 2ul>& b,
                const sTriangleVertex_T<double, 2ul>& c) override {
    mesh.indices.insert(mesh.indices.end(), {a.handle, b.handle, c.handle});
    return true;
  }
  bool polygonPoint(double, double) override { return true; }
  bool polygonPoint2(double, double) override { return true; }
};

sEngineOptions engineOptions(bool antialiasing) {
  sEngineOptions o;
  o.tolerance = 0.01;
  o.fringeWeight = antialiasing ? 1 : 0;
  o.edgeAntialiasing = antialiasing;
  return o;
}

TEST(BezierShapesEngine, CircleHasExactCurveTriangles) {
  const auto circle = route_cases::circleCase(40, 50, 50);
  for (bool aa : {false, true}) {
    CBezierShapesEngine engine(engineOptions(aa));
    CaseSource source(circle);
    MeshOut out;
    engine.fillShape(source, out, 0, engineOptions(aa));
    int curves = 0, fringes = 0;
    for (std::size_t t = 0; 3 * t < out.mesh.indices.size(); ++t) {
      const auto kind = coverage::classifyTriangle(out.mesh, t);
      curves += kind == coverage::TriangleKind::kCurveOutside ||
                kind == coverage::TriangleKind::kCurveInside;
      fringes += kind == coverage::TriangleKind::kFringe;
    }
    EXPECT_GT(curves, 8) << aa;
    EXPECT_EQ(fringes > 0, aa);
    const auto report = coverage::checkCoverage(
        out.mesh, route_cases::regionOf(circle, kIdentityMatrix, false, 0.01), true);
    EXPECT_TRUE(report.ok()) << report.text();
  }
}

TEST(BezierShapesEngine, EmptyPathAndSpentBudget) {
  CBezierShapesEngine engine(engineOptions(true));
  route_cases::CasePath empty{"empty", {}, {}};
  CaseSource none(empty);
  MeshOut out;
  engine.fillShape(none, out, 0, engineOptions(true));
  EXPECT_TRUE(out.mesh.indices.empty());
  const auto square = route_cases::polygonCase("square", {route_cases::square(0, 0, 10)});
  CaseSource source(square);
  const std::uint64_t budget = CBezierShapesEngine::workBudget;
  CBezierShapesEngine::workBudget = 0;
  try {
    engine.fillShape(source, out, 0, engineOptions(true));
    ADD_FAILURE() << "no exception";
  } catch (const BTessBaseException& e) {
    EXPECT_EQ(e.code, 4);
  }
  CBezierShapesEngine::workBudget = budget;
}

TEST(BezierShapesEngine, NestedSquaresByRule) {
  const auto nested = route_cases::polygonCase(
      "nested", {route_cases::square(0, 0, 40), route_cases::square(10, 10, 20)});
  for (int rule : {0, 1}) {
    CBezierShapesEngine engine(engineOptions(false));
    CaseSource source(nested);
    MeshOut out;
    engine.fillShape(source, out, rule, engineOptions(false));
    EXPECT_NEAR(coverage::plainTriangleArea(out.mesh), rule == 1 ? 1200 : 1600, 1e-6);
  }
}

// Triangles by kind.
struct Kinds {
  int plain = 0, curveOutside = 0, curveInside = 0, fringe = 0;
};
Kinds kindsOf(const coverage::Mesh& mesh) {
  Kinds k;
  for (std::size_t t = 0; 3 * t < mesh.indices.size(); ++t) {
    switch (coverage::classifyTriangle(mesh, t)) {
      case coverage::TriangleKind::kPlain: ++k.plain; break;
      case coverage::TriangleKind::kCurveOutside: ++k.curveOutside; break;
      case coverage::TriangleKind::kCurveInside: ++k.curveInside; break;
      // The engine lays no fringe across the edge: that is the route's.
      case coverage::TriangleKind::kStraddle:
      case coverage::TriangleKind::kFringe: ++k.fringe; break;
    }
  }
  return k;
}

MeshOut fill(const route_cases::CasePath& path, int rule, bool aa) {
  CBezierShapesEngine engine(engineOptions(aa));
  CaseSource source(path);
  MeshOut out;
  engine.fillShape(source, out, rule, engineOptions(aa));
  EXPECT_LE(engine.spareBlocks(), 5u);
  return out;
}

TEST(BezierShapesEngine, MonotonePolygonsTakeTheFewestTriangles) {
  // One region each: n - 2 interior triangles for an n-gon.
  const struct {
    route_cases::CasePath path;
    int triangles;
  } cases[] = {
      {route_cases::polygonCase("square", {route_cases::square(0, 0, 10)}), 2},
      {route_cases::polygonCase("pentagon", {coverage::regularPolygon(5, 40, 50, 50)}), 3},
      {route_cases::polygonCase("bow-tie", {{{10, 10}, {90, 90}, {90, 10}, {10, 90}}}), 2},
  };
  for (const auto& c : cases) {
    for (int rule : {0, 1}) {
      const MeshOut out = fill(c.path, rule, false);
      EXPECT_EQ(out.mesh.indices.size(), 3u * c.triangles) << c.path.name;
      const auto report = coverage::checkCoverage(
          out.mesh, route_cases::regionOf(c.path, kIdentityMatrix, rule == 1, 0.01), true);
      EXPECT_TRUE(report.ok()) << c.path.name << report.text();
    }
  }
}

TEST(BezierShapesEngine, CurveTrianglesCarryTheirSideOfTheControl) {
  // A lens-like shape: the left side bulges out, the right side bulges in.
  route_cases::CasePath path{"bulges", {}, {}};
  path.points = {{50, 0}, {0, 30}, {0, 70}, {50, 100}, {70, 100}, {30, 70}, {30, 30}, {70, 0}, {70, 0}};
  path.ops = {kMoveTo, kCurveTo, kCurveTo, kCurveTo, kLineTo, kCurveTo, kCurveTo, kCurveTo, kClosePath};
  const MeshOut out = fill(path, 0, false);
  const Kinds k = kindsOf(out.mesh);
  EXPECT_GT(k.curveOutside, 0);
  EXPECT_GT(k.curveInside, 0);
  EXPECT_EQ(k.fringe, 0);
  const auto report = coverage::checkCoverage(
      out.mesh, route_cases::regionOf(path, kIdentityMatrix, false, 0.01), true);
  EXPECT_TRUE(report.ok()) << report.text();
}

TEST(BezierShapesEngine, StartsHorizontalRunsAndMaxima) {
  // Two squares starting at one height and a third lower down; a staircase
  // whose descending side runs horizontally twice (its edge is replaced at
  // the end of each run); a contour with a flat bottom and top.
  const auto squares = route_cases::polygonCase(
      "starts", {route_cases::square(0, 0, 10), route_cases::square(20, 0, 10),
                 route_cases::square(40, 5, 10)});
  const auto stairs = route_cases::polygonCase(
      "stairs", {{{0, 0}, {10, 0}, {10, 10}, {20, 10}, {20, 20}, {30, 20}, {30, 30}, {0, 30}}});
  for (const auto* path : {&squares, &stairs}) {
    for (int rule : {0, 1}) {
      for (bool aa : {false, true}) {
        const MeshOut out = fill(*path, rule, aa);
        EXPECT_EQ(kindsOf(out.mesh).fringe > 0, aa);
        const auto report = coverage::checkCoverage(
            out.mesh, route_cases::regionOf(*path, kIdentityMatrix, rule == 1, 0.01), true);
        EXPECT_TRUE(report.ok()) << path->name << " " << rule << " " << aa << report.text();
      }
    }
  }
  // Three squares: six interior triangles; the staircase (an 8-gon, y-
  // monotone) fewer than a strip per event height would take.
  EXPECT_EQ(fill(squares, 0, false).mesh.indices.size(), 18u);
  EXPECT_LE(fill(stairs, 0, false).mesh.indices.size(), 3u * 6);
}

TEST(BezierShapesEngine, OverlapsMergeUnderNonZeroAndCancelUnderEvenOdd) {
  // Two overlapping squares of one orientation: one region under the
  // non-zero rule, a hole where they overlap under even-odd.
  const auto overlap = route_cases::polygonCase(
      "overlap", {route_cases::square(0, 0, 20), route_cases::square(10, 10, 20)});
  for (int rule : {0, 1}) {
    const MeshOut out = fill(overlap, rule, true);
    EXPECT_NEAR(coverage::plainTriangleArea(out.mesh), rule == 1 ? 600 : 700, 1e-6);
    const auto report = coverage::checkCoverage(
        out.mesh, route_cases::regionOf(overlap, kIdentityMatrix, rule == 1, 0.01), true);
    EXPECT_TRUE(report.ok()) << rule << report.text();
  }
}

TEST(BezierShapesEngine, CrossingsOnAStepsLastHeightAreOrderedThere) {
  // Three contours with many crossings at grid points. At y = 50 one
  // region's edges end together at (80, 50) while it takes an edge further
  // left, and two edges cross at (50, 50): were that crossing ordered only
  // in the next step, the region would change its right edge twice at one
  // height and its chains would touch along a stretch.
  const auto pinched = route_cases::polygonCase(
      "pinched", {{{0, 70}, {20, 50}, {80, 50}, {20, 20}},
                  {{30, 80}, {70, 20}, {80, 50}, {50, 20}},
                  {{80, 0}, {30, 50}, {80, 60}, {80, 30}, {30, 70}, {40, 30}, {60, 70}}});
  for (int rule : {0, 1}) {
    const MeshOut out = fill(pinched, rule, false);
    const auto report = coverage::checkCoverage(
        out.mesh, route_cases::regionOf(pinched, kIdentityMatrix, rule == 1, 0.01), true);
    EXPECT_TRUE(report.ok()) << rule << report.text();
  }
}

// Random contours on a coarse grid (shared vertices, collinear and
// coincident edges, crossings of every kind), some with curves, under both
// rules: the engine takes every one and covers exactly what it encloses.
TEST(BezierShapesEngine, RandomSelfIntersectingPaths) {
  std::mt19937 random(40);
  int failed = 0;
  for (int round = 0; round < 160; ++round) {
    const route_cases::CasePath path = route_cases::randomCase(random, round);
    for (int rule : {0, 1}) {
      MeshOut out;
      try {
        CBezierShapesEngine engine(engineOptions(false));
        CaseSource source(path);
        engine.fillShape(source, out, rule, engineOptions(false));
      } catch (const BTessBaseException& e) {
        ADD_FAILURE() << "round " << round << " rule " << rule << ": code " << e.code;
        ++failed;
        continue;
      }
      const auto report = coverage::checkCoverage(
          out.mesh, route_cases::regionOf(path, kIdentityMatrix, rule == 1, 0.01), true);
      if (!report.ok()) {
        ++failed;
        ADD_FAILURE() << "round " << round << " rule " << rule << report.text();
      }
    }
    if (failed > 5) break;
  }
}

}  // namespace
}  // namespace BTESS

