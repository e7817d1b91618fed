// Every route case through the Seidel route (when it takes it) and the
// Bezier route, under both rules and every transform: what they draw
// covers what the path encloses.
#include <gtest/gtest.h>

#include <cmath>

#include "engine/tessellator/capture_store_test_support.h"
#include "engine/tessellator/route_cases_test_support.h"
#include "engine/tessellator/seidel_route.h"

namespace BTESS {
namespace {

using route_cases::CasePath;

sTessRequest caseRequest(bool evenOdd, bool exact, std::int32_t kind) {
  sTessRequest request;
  initTessRequest(request, nullptr, evenOdd ? 1 : 0, kGPUOptions,
                  kModeGPU | (exact ? static_cast<std::uint32_t>(kModeExactGeometry) : 0u), kind,
                  0);
  return request;
}

// Two circles overlapping: their curves cross twice.
CasePath lens() {
  CasePath a = route_cases::circleCase(30, 40, 50);
  const CasePath b = route_cases::circleCase(30, 70, 50);
  a.points.insert(a.points.end(), b.points.begin(), b.points.end());
  a.ops.insert(a.ops.end(), b.ops.begin(), b.ops.end());
  a.name = "lens";
  return a;
}

std::vector<CasePath> casesWithLens() {
  auto cases = route_cases::allCases();
  cases.push_back(lens());
  return cases;
}

TEST(RouteCases, SeidelRouteCoversWhatItTakes) {
  int taken = 0;
  for (const CasePath& path : casesWithLens()) {
    for (const auto& transform : route_cases::allTransforms()) {
      for (bool exact : {true, false}) {
        Tessellator t;
        CaptureStore store;
        t.attachSink(&store);
        const sTessRequest request = caseRequest(false, exact, kPlainVertices);
        if (!t.seidel().fill(transform.matrix, path.ops.size(), path.points.data(),
                             path.ops.data(), request))
          continue;
        ++taken;
        SCOPED_TRACE(path.name + " " + transform.name + (exact ? " exact" : " spread"));
        // A simple contour: both rules enclose the same region.
        const auto region = route_cases::regionOf(path, transform.matrix, false);
        const auto report = coverage::checkCoverage(meshOf(store, 0), region, exact);
        EXPECT_TRUE(report.ok()) << report.text();
      }
    }
  }
  EXPECT_GT(taken, 20);
}

TEST(RouteCases, BezierRouteCoversEveryCase) {
  for (const CasePath& path : casesWithLens()) {
    for (const auto& transform : route_cases::allTransforms()) {
      for (bool evenOdd : {false, true}) {
        SCOPED_TRACE(path.name + " " + transform.name + (evenOdd ? " even-odd" : " non-zero"));
        Tessellator t;
        CaptureStore store;
        t.attachSink(&store);
        const sTessRequest request = caseRequest(evenOdd, true, kAntialiasedVertices);
        t.chooseLayout(request.kind);
        // The route takes device points: the caller maps them first.
        t.fillBezier(transform.matrix, kIdentityMatrix, path.ops.size(), path.points.data(),
                     path.ops.data(), request);
        const auto region = route_cases::regionOf(path, transform.matrix, evenOdd, 0.01);
        const auto report = coverage::checkCoverage(meshOf(store, 2), region, true);
        EXPECT_TRUE(report.ok()) << report.text();
        EXPECT_EQ(store.indices.size() % 3, 0u);
      }
    }
  }
}

TEST(RouteCases, LensUnderBothRulesThroughTheShapesRoute) {
  const CasePath path = lens();
  for (bool evenOdd : {false, true}) {
    Tessellator t;
    CaptureStore store;
    t.attachSink(&store);
    t.fillByShapes(kIdentityMatrix, path.ops.size(), path.points.data(), path.ops.data(),
                   caseRequest(evenOdd, true, kPlainVertices));
    const auto region = route_cases::regionOf(path, kIdentityMatrix, evenOdd);
    const auto report = coverage::checkCoverage(meshOf(store, 0), region, true);
    EXPECT_TRUE(report.ok()) << evenOdd << ": " << report.text();
  }
}

}  // namespace
}  // namespace BTESS
