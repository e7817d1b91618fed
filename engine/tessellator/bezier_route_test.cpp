#include "engine/tessellator/bezier_route.h"
#include "engine/tessellator/bezier_shapes_engine.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "engine/tessellator/capture_store_test_support.h"
#include "engine/tessellator/path_letters_test_support.h"

namespace BTESS {
namespace {

using namespace path_letters;

struct BezierRun {
  CaptureStore store;
};

BezierRun runBezier(const std::vector<sPoint>& points, const std::vector<std::uint32_t>& ops,
                    const sTypedMatrix& m = kIdentityMatrix, bool exact = true) {
  Tessellator t;
  BezierRun run;
  t.attachSink(&run.store);
  sTessRequest request;
  initTessRequest(request, nullptr, 0, kGPUOptions,
                  kModeGPU | (exact ? static_cast<std::uint32_t>(kModeExactGeometry) : 0u),
                  kAntialiasedVertices, 0x20);
  t.chooseLayout(request.kind);
  t.fillBezier(m, kIdentityMatrix, points.size(), points.data(), ops.data(), request);
  t.finish();
  return run;
}

TEST(BezierTessellatorObject, SmallPolygonFanAndFringe) {
  struct Sink : TriangleSink {
    std::vector<sTriangleVertex_T<double, 2ul>> vertices;
    int triangles = 0;
    std::uint64_t vertex(const sTriangleVertex_T<double, 2ul>& v) override {
      vertices.push_back(v);
      return vertices.size() - 1;
    }
    bool triangle(const sTriangleVertex_T<double, 2ul>&, const sTriangleVertex_T<double, 2ul>&,
                  const sTriangleVertex_T<double, 2ul>&) override {
      ++triangles;
      return true;
    }
    bool polygonPoint(double, double) override { return true; }
    bool polygonPoint2(double, double) override { return true; }
  };
  CBezierTessellator front;
  const sPoint tri[3] = {{0, 0}, {10, 0}, {0, 10}};
  Sink plain;
  ASSERT_TRUE(front.tessellateSmallPolygon(tri, 3, plain));
  EXPECT_EQ(plain.vertices.size(), 3u);
  EXPECT_EQ(plain.triangles, 1);
  front.setOptions(CBezierTessellator::kEdgeAntialiasing);
  Sink aa;
  ASSERT_TRUE(front.tessellateSmallPolygon(tri, 3, aa));
  EXPECT_EQ(aa.vertices.size(), 6u);
  EXPECT_EQ(aa.triangles, 7);
  // Counter-clockwise: the offsets point out of the triangle.
  EXPECT_LT(aa.vertices[3].dx + aa.vertices[3].dy, 0);
  const sPoint cw[3] = {{0, 0}, {0, 10}, {10, 0}};
  Sink aaCw;
  ASSERT_TRUE(front.tessellateSmallPolygon(cw, 3, aaCw));
  EXPECT_LT(aaCw.vertices[3].dx + aaCw.vertices[3].dy, 0);
  // Rectangles: a real one needs no fringe offset, a unit one does.
  const sPoint rect[4] = {{0, 0}, {10, 0}, {10, 5}, {0, 5}};
  Sink r;
  ASSERT_TRUE(front.tessellateSmallPolygon(rect, 4, r));
  EXPECT_EQ(r.triangles, 10);
  EXPECT_EQ(r.vertices[4].dx, 0);
  const sPoint unit[4] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
  Sink u;
  ASSERT_TRUE(front.tessellateSmallPolygon(unit, 4, u));
  EXPECT_NEAR(std::hypot(u.vertices[4].dx, u.vertices[4].dy), 1.2, 1e-6);
  // A concave quadrilateral whose reflex corner is P1 or P3 would have its
  // notch covered by the fan from P0; with the reflex corner at P2 the fan
  // is right.
  const sPoint arrowP3[4] = {{10, 10}, {90, 50}, {10, 90}, {35, 50}};
  const sPoint arrowP1[4] = {{10, 90}, {35, 50}, {10, 10}, {90, 50}};
  const sPoint arrowP2[4] = {{90, 50}, {10, 90}, {35, 50}, {10, 10}};
  Sink concave;
  EXPECT_FALSE(front.tessellateSmallPolygon(arrowP3, 4, concave));
  EXPECT_FALSE(front.tessellateSmallPolygon(arrowP1, 4, concave));
  EXPECT_EQ(concave.triangles, 0);
  EXPECT_TRUE(front.tessellateSmallPolygon(arrowP2, 4, concave));
  // The bow-tie quadrilateral and fewer than three points.
  const sPoint bow[4] = {{0, 0}, {10, 10}, {10, 0}, {0, 10}};
  Sink b;
  EXPECT_FALSE(front.tessellateSmallPolygon(bow, 4, b));
  EXPECT_EQ(b.triangles, 0);
  EXPECT_TRUE(front.tessellateSmallPolygon(tri, 2, b));
}

TEST(BezierRoute, SmallPolygonsTakeTheFanWithAFringeAcrossTheEdge) {
  // The square and a tilted triangle: the core is the polygon moved half a
  // unit in (attribute -1), the fringe's outer corners half a unit out
  // (-2), both along the corner's miter, so that the coverage ramp is one
  // unit wide and passes one half on the edge itself.
  struct Case {
    const char* name;
    std::vector<sPoint> corners;
  };
  const std::vector<Case> cases = {{"square", {{0, 0}, {10, 0}, {10, 10}, {0, 10}}},
                                   {"triangle", {{3.25, 1.5}, {40.5, 9}, {12, 30.75}}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<sPoint> pts = c.corners;
    std::vector<std::uint32_t> ops(pts.size(), L);
    ops[0] = M;
    pts.push_back(pts[0]);
    ops.push_back(Z);
    const BezierRun run = runBezier(pts, ops);
    const std::size_t n = c.corners.size();
    // Core triangles of the fan, then two fringe triangles an edge.
    EXPECT_EQ(run.store.indices.size(), 3 * ((n - 2) + 2 * n));
    ASSERT_EQ(run.store.vertices.size(), 2 * n);
    for (std::size_t i = 0; i < n; ++i) {
      const CaptureStore::Vertex& core = run.store.vertices[i];
      const CaptureStore::Vertex& outer = run.store.vertices[n + i];
      EXPECT_EQ(core.a, -1);
      EXPECT_EQ(outer.a, -2);
      EXPECT_EQ(core.b, -20000);
      EXPECT_NEAR((core.x + outer.x) / 2, c.corners[i].x, 1e-5);
      EXPECT_NEAR((core.y + outer.y) / 2, c.corners[i].y, 1e-5);
      // Half a unit from both edges at the corner.
      const sPoint& before = c.corners[(i + n - 1) % n];
      const sPoint& after = c.corners[(i + 1) % n];
      for (const sPoint* other : {&before, &after}) {
        const double ex = other->x - c.corners[i].x, ey = other->y - c.corners[i].y;
        const double distance =
            ((core.x - c.corners[i].x) * ey - (core.y - c.corners[i].y) * ex) / std::hypot(ex, ey);
        EXPECT_NEAR(std::fabs(distance), 0.5, 1e-5);
      }
    }
  }
  // Too narrow for a core of its own (0.6 wide) or too sharp a corner: the
  // fringe lies outside the edge, the core is the polygon itself.
  for (const std::vector<sPoint>& corners :
       {std::vector<sPoint>{{0, 0}, {20, 0}, {20, 0.6}, {0, 0.6}},
        std::vector<sPoint>{{0, 0}, {40, 1}, {0, 2}}}) {
    std::vector<sPoint> pts = corners;
    std::vector<std::uint32_t> ops(pts.size(), L);
    ops[0] = M;
    const BezierRun run = runBezier(pts, ops);
    for (std::size_t i = 0; i < corners.size(); ++i) EXPECT_EQ(run.store.vertices[i].a, 0);
    const auto report =
        coverage::checkCoverage(meshOf(run.store, 2), coverage::Region{{corners}, false}, true);
    EXPECT_TRUE(report.ok()) << report.text();
  }
}

TEST(BezierRoute, AFailedGeneralRunFallsBackToPlainTriangles) {
  // A pentagon whose general run fails: the Seidel route fills it with
  // interior pairs.
  const auto pentagon = coverage::regularPolygon(5, 10, 20, 20);
  std::vector<sPoint> pts(pentagon.begin(), pentagon.end());
  const std::uint64_t budget = CBezierShapesEngine::workBudget;
  CBezierShapesEngine::workBudget = 0;  // every run fails at once
  const BezierRun run = runBezier(pts, {M, L, L, L, L});
  CBezierShapesEngine::workBudget = budget;
  ASSERT_FALSE(run.store.indices.empty());
  for (const auto& v : run.store.vertices) {
    EXPECT_EQ(v.a, 0);
    EXPECT_EQ(v.b, -20000);
  }
  const auto report =
      coverage::checkCoverage(meshOf(run.store, 2), coverage::Region{{pentagon}, false}, true);
  EXPECT_TRUE(report.ok()) << report.text();
}

TEST(BezierRoute, ARunThatWouldCoverTwiceFallsBack) {
  // Dense contours on a grid: a region of the shapes engine's sweep whose
  // triangles would cover more than its polygon fails the run (code 2);
  // what the route draws covers the path exactly either way.
  const std::vector<coverage::Contour> contours = {
      {{0, 20}, {50, 40}, {60, 20}, {40, 60}},
      {{60, 20}, {0, 70}, {10, 10}, {80, 60}, {0, 20}, {70, 50}, {20, 40}, {70, 20}, {40, 40},
       {10, 60}, {20, 10}, {70, 70}, {20, 70}},
      {{0, 80}, {50, 80}, {40, 10}, {0, 50}, {50, 60}, {20, 40}, {40, 60}, {60, 30}, {0, 40}}};
  std::vector<sPoint> pts;
  std::vector<std::uint32_t> ops;
  for (const auto& c : contours) {
    for (std::size_t i = 0; i < c.size(); ++i) {
      pts.push_back(c[i]);
      ops.push_back(i == 0 ? M : L);
    }
    pts.push_back(c[0]);
    ops.push_back(Z);
  }
  const BezierRun run = runBezier(pts, ops);
  const auto report =
      coverage::checkCoverage(meshOf(run.store, 2), coverage::Region{contours, false}, true);
  EXPECT_TRUE(report.ok()) << report.text();
}

TEST(BezierRoute, TheFallbackReachesTheShapesRoute) {
  // The pentagram whose general run fails: the Seidel route declines, the
  // shapes route fills it.
  const auto star = coverage::regularPolygon(5, 40, 50, 50, 2);
  std::vector<sPoint> pts(star.begin(), star.end());
  const std::uint64_t budget = CBezierShapesEngine::workBudget;
  CBezierShapesEngine::workBudget = 0;
  const BezierRun run = runBezier(pts, {M, L, L, L, L});
  CBezierShapesEngine::workBudget = budget;
  ASSERT_FALSE(run.store.indices.empty());
  for (const auto& v : run.store.vertices) EXPECT_EQ(v.b, -20000);
  const auto report =
      coverage::checkCoverage(meshOf(run.store, 2), coverage::Region{{star}, false}, true);
  EXPECT_TRUE(report.ok()) << report.text();
  // Beyond the guard box the plain routes clip the path.
  const BezierRun far = runBezier({{-1e30, -1e30}, {1e30, -1e30}, {0, 100}, {-5, 100}},
                                  {M, L, L, L});
  EXPECT_FALSE(far.store.indices.empty());
}

TEST(BezierRoute, NonFinitePathsDrawNothing) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  EXPECT_TRUE(runBezier({{0, 0}, {nan, 0}, {5, 5}, {0, 9}, {0, 0}}, {M, L, L, L, Z}).store.vertices.empty());
  EXPECT_TRUE(runBezier({{0, 0}, {10, 0}, {5, 5}, {0, 9}, {0, 0}}, {M, L, L, L, Z},
                        makeTypedMatrix(1, 0, 0, std::numeric_limits<double>::infinity(), 0, 0))
                  .store.vertices.empty());
}

TEST(BezierRoute, NearIdentityProductPassesPointsUnchanged) {
  const BezierRun run = runBezier({{0.25, 0.5}, {10, 0}, {0, 10}}, {M, L, L},
                                  makeTypedMatrix(1, 0, 0, 1, 1e-6, 0));
  ASSERT_EQ(run.store.vertices.size(), 6u);
  // The core and fringe corners lie either side of the point, by its miter.
  EXPECT_NEAR((run.store.vertices[0].x + run.store.vertices[3].x) / 2, 0.25, 1e-7);
}

}  // namespace
}  // namespace BTESS
