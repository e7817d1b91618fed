#include "engine/tessellator/shapes_route.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "engine/tessellator/capture_store_test_support.h"
#include "engine/tessellator/route_cases_test_support.h"
#include "engine/tessellator/seidel_route.h"

namespace BTESS {
namespace {

using route_cases::CasePath;

CaptureStore runShapes(const CasePath& path, const sTypedMatrix& m, bool evenOdd, bool exact) {
  Tessellator t;
  CaptureStore store;
  t.attachSink(&store);
  sTessRequest request;
  initTessRequest(request, nullptr, evenOdd ? 1 : 0, kGPUOptions,
                  kModeGPU | (exact ? static_cast<std::uint32_t>(kModeExactGeometry) : 0u),
                  kPlainVertices, 0);
  t.fillByShapes(m, path.ops.size(), path.points.data(), path.ops.data(), request);
  t.finish();
  return store;
}

TEST(ShapesRoute, RectangleOnTheGrid) {
  const CasePath rect = route_cases::polygonCase("rect", {route_cases::square(1, 2, 8)});
  const CaptureStore exact = runShapes(rect, kIdentityMatrix, false, true);
  EXPECT_EQ(exact.vertices.size(), 4u);
  EXPECT_EQ(exact.indices.size(), 6u);
  const CaptureStore spread = runShapes(rect, kIdentityMatrix, false, false);
  ASSERT_EQ(spread.indices.size(), 6u);
  // Each corner moves 0.45 diagonally outward.
  double minX = 1e9, minY = 1e9, maxX = -1e9, maxY = -1e9;
  for (std::uint64_t i : spread.indices) {
    minX = std::min(minX, spread.vertices[i].x);
    maxX = std::max(maxX, spread.vertices[i].x);
    minY = std::min(minY, spread.vertices[i].y);
    maxY = std::max(maxY, spread.vertices[i].y);
  }
  EXPECT_NEAR(minX, 1 - 0.318, 1e-3);
  EXPECT_NEAR(maxX, 9 + 0.318, 1e-3);
  EXPECT_NEAR(minY, 2 - 0.318, 1e-3);
  EXPECT_NEAR(maxY, 10 + 0.318, 1e-3);
}

TEST(ShapesRoute, EveryCaseCoversItsRegion) {
  for (const CasePath& path : route_cases::allCases()) {
    for (const auto& transform : route_cases::allTransforms()) {
      for (bool evenOdd : {false, true}) {
        for (bool exact : {true, false}) {
          SCOPED_TRACE(path.name + " " + transform.name + (evenOdd ? " even-odd" : " non-zero") +
                       (exact ? " exact" : " spread"));
          const CaptureStore store = runShapes(path, transform.matrix, evenOdd, exact);
          const auto region = route_cases::regionOf(path, transform.matrix, evenOdd);
          const auto report = coverage::checkCoverage(meshOf(store, 0), region, exact);
          EXPECT_TRUE(report.ok()) << report.text();
        }
      }
    }
  }
}

TEST(ShapesRoute, NestedSquaresByRule) {
  const CasePath same = route_cases::polygonCase(
      "nested", {route_cases::square(0, 0, 40), route_cases::square(10, 10, 20)});
  const CaptureStore evenOdd = runShapes(same, kIdentityMatrix, true, true);
  const CaptureStore nonZero = runShapes(same, kIdentityMatrix, false, true);
  EXPECT_NEAR(coverage::plainTriangleArea(meshOf(evenOdd, 0)), 1600 - 400, 1e-6);
  EXPECT_NEAR(coverage::plainTriangleArea(meshOf(nonZero, 0)), 1600, 1e-6);
}

TEST(ShapesRoute, APieceThatNarrowsToAPointAndWidensElsewhereAtOneHeight) {
  // A triangle wound against a pentagon: where they overlap the non-zero
  // rule leaves a hole, which closes at (10, 80) where one piece of the
  // fill ends as another, further over, starts at that height. The fan of
  // the first piece stops at the point: the hole stays empty.
  const CasePath path = route_cases::polygonCase(
      "hole closing at a vertex",
      {{{10, 80}, {20, 40}, {30, 60}}, {{20, 80}, {60, 90}, {90, 40}, {0, 70}, {0, 80}}});
  for (bool exact : {true, false}) {
    for (bool evenOdd : {false, true}) {
      SCOPED_TRACE(std::string(exact ? "exact" : "spread") + (evenOdd ? " even-odd" : " non-zero"));
      const CaptureStore store = runShapes(path, kIdentityMatrix, evenOdd, exact);
      const auto region = route_cases::regionOf(path, kIdentityMatrix, evenOdd);
      const auto report = coverage::checkCoverage(meshOf(store, 0), region, exact);
      EXPECT_TRUE(report.ok()) << report.text();
    }
  }
}

TEST(ShapesRoute, HostileCoordinates) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  const CasePath withNan = route_cases::polygonCase("nan", {{{0, 0}, {nan, 0}, {5, 5}}});
  EXPECT_TRUE(runShapes(withNan, kIdentityMatrix, false, true).indices.empty());
  const CasePath tri = route_cases::polygonCase("tri", {{{0, 0}, {10, 0}, {5, 5}}});
  EXPECT_TRUE(
      runShapes(tri, makeTypedMatrix(inf, 0, 0, 1, 0, 0), false, true).indices.empty());
  // Far coordinates are clipped to the guard box: what lies inside it is
  // filled, and nothing overflows.
  for (double far : {16777216.0, 3e38, 1e300}) {
    const CasePath big = route_cases::polygonCase("far", {{{-far, -far}, {far, -far}, {0, 100}}});
    const CaptureStore store = runShapes(big, kIdentityMatrix, false, true);
    ASSERT_FALSE(store.indices.empty()) << far;
    for (const auto& v : store.vertices) {
      EXPECT_TRUE(std::isfinite(v.x) && std::isfinite(v.y));
      EXPECT_LE(std::fabs(v.x), SeidelTessellator::kGuardBox + 1);
    }
    coverage::Region window{{{{-50, -50}, {50, -50}, {50, 50}, {-50, 50}}}, false};
    coverage::Mesh mesh = meshOf(store, 0);
    // Inside a window around the origin the fill is complete.
    const auto report = coverage::checkCoverage(mesh, window, false, 1.0);
    EXPECT_EQ(report.uncovered, 0) << far << ": " << report.text();
  }
}

TEST(ShapesRoute, CurvesNearTheEndsOfTheDoubleRangeStayFinite) {
  // A fuzzer's find: a curve from the origin to points that a singular
  // matrix maps near the largest double. Flattening it overflowed, and the
  // clip to the guard box made a NaN vertex of it; every vertex stays
  // finite now, in both modes.
  CasePath path{"far curve", {}, {}};
  path.points = {{-7.037146479415905e+16, 7.727197467561553e+227},
                 {5.8341786e-317, 4.6970851655476665e+108},
                 {2.0000000000000324, -2.0011644685239804e+74},
                 {73.51153146468464, 2.6631983451778068e+73},
                 {0, 0}};
  path.ops = {kCurveTo, kCurveTo, kCurveTo, kClosePath, kMoveTo};
  const sTypedMatrix m = makeTypedMatrix(1.015869140639552, 0, 0, 0, -1.7997939782834077e+164,
                                         -1.4692388902121277e+308);
  for (bool exact : {false, true}) {
    const CaptureStore store = runShapes(path, m, false, exact);
    for (const auto& v : store.vertices) EXPECT_TRUE(std::isfinite(v.x) && std::isfinite(v.y));
  }
}

TEST(ShapesRoute, WorkBudgetStopsQuadraticCrossings) {
  // A star {1001/500}: about half a million crossings fit the budget; the
  // route either fills it or throws and leaves nothing behind.
  CasePath star = route_cases::polygonCase("star", {coverage::regularPolygon(1001, 1000, 0, 0, 500)});
  Tessellator t;
  CaptureStore store;
  t.attachSink(&store);
  sTessRequest request;
  initTessRequest(request, nullptr, 1, kGPUOptions, kModeGPU | kModeExactGeometry, kPlainVertices,
                  0);
  bool threw = false;
  try {
    t.fillByShapes(kIdentityMatrix, star.ops.size(), star.points.data(), star.ops.data(), request);
  } catch (const std::bad_alloc&) {
    threw = true;
  }
  if (threw) {
    EXPECT_TRUE(store.vertices.empty());
    EXPECT_TRUE(store.indices.empty());
  } else {
    EXPECT_FALSE(store.indices.empty());
    EXPECT_EQ(store.indices.size() % 3, 0u);
  }
}

}  // namespace
}  // namespace BTESS
