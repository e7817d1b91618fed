/*
 * Feeds hand-built point and op lists to the tessellator's Seidel fill and checks either the mesh
 * it leaves in the sink or that it declines. polygonPath makes the lists from a contour, and
 * runSeidel fills them into a store of its own, so no state passes between runs. Accepted shapes
 * are judged by comparing the stored mesh with the region inside the contour.
 */
#include "engine/tessellator/seidel_route.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "engine/tessellator/capture_store_test_support.h"
#include "engine/tessellator/path_letters_test_support.h"

namespace BTESS {
namespace {

using namespace path_letters;

struct RoutePath {
  std::vector<sPoint> points;
  std::vector<std::uint32_t> ops;
};

// With close set, a Z entry repeats the first point, so n corners give n + 1 entries. The entry
// limit test passes false to get exactly 31.
RoutePath polygonPath(const coverage::Contour& c, bool close = true) {
  RoutePath p;
  for (std::size_t i = 0; i < c.size(); ++i) {
    p.points.push_back(c[i]);
    p.ops.push_back(i == 0 ? M : L);
  }
  if (close) {
    p.points.push_back(c[0]);
    p.ops.push_back(Z);
  }
  return p;
}

struct RouteRun {
  bool drawn;
  CaptureStore store;
};

// The store is attached before the fill and finish runs even after a decline, so an empty store
// really means that nothing was output.
RouteRun runSeidel(const RoutePath& path, bool exact, const sTypedMatrix& m = kIdentityMatrix) {
  Tessellator t;
  RouteRun run;
  t.attachSink(&run.store);
  sTessRequest request;
  initTessRequest(request, nullptr, 0, kGPUOptions,
                  kModeGPU | (exact ? static_cast<std::uint32_t>(kModeExactGeometry) : 0u), kPlainVertices, 0);
  run.drawn = t.seidel().fill(m, path.ops.size(), path.points.data(), path.ops.data(), request);
  t.finish();
  return run;
}

TEST(SeidelRoute, PentagonIsThreeTriangles) {
  const auto pentagon = coverage::regularPolygon(5, 10, 20, 20);
  const RouteRun run = runSeidel(polygonPath(pentagon, false), true);
  ASSERT_TRUE(run.drawn);
  // Corners are shared through the index list: five vertices, and 5 - 2 = 3 triangles of three
  // indices each.
  EXPECT_EQ(run.store.vertices.size(), 5u);
  EXPECT_EQ(run.store.indices.size(), 9u);
  const auto report =
      coverage::checkCoverage(meshOf(run.store, 0), coverage::Region{{pentagon}, false}, true);
  EXPECT_TRUE(report.ok()) << report.text();
}

TEST(SeidelRoute, Declines) {
  // Two subpaths, even when short.
  RoutePath two{{{0, 0}, {5, 0}, {5, 5}, {0, 0}, {10, 10}, {15, 10}, {15, 15}, {10, 10}},
                {M, L, L, Z, M, L, L, Z}};
  EXPECT_FALSE(runSeidel(two, true).drawn);
  // 31 entries: nothing appended.
  const RouteRun big = runSeidel(polygonPath(coverage::regularPolygon(31, 50, 0, 0), false), true);
  EXPECT_FALSE(big.drawn);
  EXPECT_TRUE(big.store.vertices.empty());
  // Self-crossing contours: the pentagram and a bow-tie with area.
  EXPECT_FALSE(runSeidel(polygonPath(coverage::regularPolygon(5, 10, 0, 0, 2)), true).drawn);
  // Twice the signed area is -100 + 200 = 100, so a zero-area test alone would let this shape
  // through.
  EXPECT_FALSE(runSeidel(polygonPath({{0, 0}, {10, 10}, {10, 0}, {0, 20}}), true).drawn);
  // A contour touching itself along an edge.
  EXPECT_FALSE(
      runSeidel(polygonPath({{0, 0}, {10, 0}, {10, 10}, {5, 0}, {0, 10}}), true).drawn);
  // Non-finite points and matrices, and coordinates past the guard box.
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  EXPECT_FALSE(runSeidel(polygonPath({{0, 0}, {nan, 0}, {5, 5}}), true).drawn);
  EXPECT_FALSE(runSeidel(polygonPath({{0, 0}, {inf, 0}, {5, 5}}), true).drawn);
  EXPECT_FALSE(runSeidel(polygonPath({{0, 0}, {10, 0}, {5, 5}}), true,
                         makeTypedMatrix(nan, 0, 0, 1, 0, 0))
                   .drawn);
  // 3e38 is finite even as a float, so the refusal is for size, not for being infinite.
  EXPECT_FALSE(runSeidel(polygonPath({{0, 0}, {3e38, 0}, {5, 5}}), true).drawn);
  // The points are small here; only the mapped coordinates are huge, so the limit has to hold
  // after the matrix is applied.
  EXPECT_FALSE(runSeidel(polygonPath({{0, 0}, {10, 0}, {5, 5}}), true,
                         makeTypedMatrix(1e300, 0, 0, 1e300, 0, 0))
                   .drawn);
  EXPECT_TRUE(runSeidel(polygonPath({{0, 0}, {1.6e7, 0}, {5, 5}}), true).drawn);
}

TEST(SeidelRoute, CurvesAreFlattenedAndMapped) {
  // A quarter-disc: cubic from (10, 0) to (0, 10), closed through the origin.
  const double k = 0.5522847498307936 * 10;
  // The cubic takes three C entries: two controls and the end point.
  RoutePath quarter{{{0, 0}, {10, 0}, {10, k}, {k, 10}, {0, 10}, {0, 0}}, {M, L, C, C, C, Z}};
  const auto rotate = makeTypedMatrix(std::cos(0.5), std::sin(0.5), -std::sin(0.5),
                                      std::cos(0.5), 100, 50);
  const RouteRun run = runSeidel(quarter, true, rotate);
  ASSERT_TRUE(run.drawn);
  coverage::Contour region{{0, 0}};
  // The flattening at tolerance 1 is what the route consumes.
  flattenCubic([](void* d, double x, double y) {
    static_cast<coverage::Contour*>(d)->push_back({x, y});
  }, &region, 0, {10, 0}, {10, k}, {k, 10}, {0, 10}, 1.0);
  // The cubic's start is put in by hand, between the origin and the flattened points, to keep the
  // region in ring order.
  region.insert(region.begin() + 1, sPoint{10, 0});
  for (sPoint& p : region) transformPoint(rotate, p.x, p.y);
  const auto report =
      coverage::checkCoverage(meshOf(run.store, 0), coverage::Region{{region}, false}, true);
  EXPECT_TRUE(report.ok()) << report.text();
}

TEST(SeidelRoute, SpreadCoversTheShapeAndItsEdges) {
  for (const auto& contour :
       {coverage::regularPolygon(5, 10, 20, 20), coverage::Contour{{0, 0}, {20, 10}, {0, 20}, {6, 10}}}) {
    const RouteRun run = runSeidel(polygonPath(contour), false);
    ASSERT_TRUE(run.drawn);
    // The spread mesh reaches past the outline, so the last argument is false and no exact match
    // is asked for.
    const auto report =
        coverage::checkCoverage(meshOf(run.store, 0), coverage::Region{{contour}, false}, false);
    EXPECT_TRUE(report.ok()) << report.text();
  }
}

}  // namespace
}  // namespace BTESS
