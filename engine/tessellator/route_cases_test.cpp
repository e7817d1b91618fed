// Every route case through the Seidel route (when it takes it) and the
// Bezier route, under both rules and every transform: what they draw
// covers what the path encloses.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <sstream>
#include <string>

#include "engine/tessellator/capture_store_test_support.h"
#include "engine/tessellator/route_cases_test_support.h"
#include "engine/tessellator/seidel_route.h"
#include "engine/tessellator/stroke_outline_test_support.h"

namespace BTESS {
namespace {

using route_cases::CasePath;
using route_cases::CaseTransform;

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

// Triangles whose pairs are a fringe across the edge: the route moved the
// engine's fringe over the edge.
std::size_t straddlingTriangles(const coverage::Mesh& mesh) {
  std::size_t n = 0;
  for (std::size_t t = 0; 3 * t + 2 < mesh.indices.size(); ++t)
    n += coverage::classifyTriangle(mesh, t) == coverage::TriangleKind::kStraddle;
  return n;
}

coverage::Report bezierCoverage(const CasePath& path, const sTypedMatrix& matrix, bool evenOdd,
                                std::size_t* straddling = nullptr) {
  Tessellator t;
  CaptureStore store;
  t.attachSink(&store);
  const sTessRequest request = caseRequest(evenOdd, true, kAntialiasedVertices);
  t.chooseLayout(request.kind);
  t.fillBezier(matrix, kIdentityMatrix, path.ops.size(), path.points.data(), path.ops.data(),
               request);
  const coverage::Mesh mesh = meshOf(store, 2);
  if (straddling) *straddling = straddlingTriangles(mesh);
  return coverage::checkCoverage(mesh, route_cases::regionOf(path, matrix, evenOdd, 0.01), true);
}

// The fringe goes across the edge wherever the loops allow it: crossing
// contours under both rules (regions that touch at a point under
// even-odd), curves (flattened for it), a comb turned, a glyph with its
// hole, overlapping pieces, strokes' outlines.
TEST(RouteCases, TheFringeGoesAcrossTheEdgeOfGeneralFills) {
  CasePath overlapping = route_cases::polygonCase(
      "overlapping pieces",
      {{{10, 10}, {60, 10}, {60, 20}, {10, 20}}, {{40, 5}, {50, 5}, {50, 60}, {40, 60}}});
  // A stroke's outline: pieces that overlap at the joins, round caps and
  // joins, offset curves.
  outline_test::TestPath zigzag;
  zigzag.move(12, 8).line(60, 36).line(80, 12).curve(100, 0, 120, 28, 104, 40);
  const auto stroke = [&](const std::string& name, std::int32_t cap, std::int32_t join) {
    outline_test::StrokeSpec pen;
    pen.width = 8;
    pen.cap = cap;
    pen.join = join;
    const outline_test::TestPath outline = outline_test::strokeOutline(zigzag, pen);
    return CasePath{name, outline.points, outline.ops};
  };
  const auto all = casesWithLens();
  const auto named = [&](const std::string& name) {
    return *std::find_if(all.begin(), all.end(), [&](const CasePath& c) { return c.name == name; });
  };
  const std::vector<CaseTransform> transforms = route_cases::allTransforms();
  struct Taken {
    CasePath path;
    bool evenOdd;
    std::size_t transform;
  };
  const std::vector<Taken> cases = {{named("pentagram"), false, 0}, {named("pentagram"), true, 0},
                                    {named("comb"), false, 1},      {named("circle"), false, 0},
                                    {named("glyph"), false, 1},     {overlapping, false, 0},
                                    {named("lens"), true, 1},
                                    {stroke("round stroke", kRoundCap, kRoundJoin), false, 0},
                                    {stroke("miter stroke", kButtCap, kMiterJoin), false, 1}};
  for (const Taken& c : cases) {
    SCOPED_TRACE(c.path.name + (c.evenOdd ? " even-odd" : " non-zero"));
    std::size_t straddling = 0;
    const auto report =
        bezierCoverage(c.path, transforms[c.transform].matrix, c.evenOdd, &straddling);
    EXPECT_TRUE(report.ok()) << report.text();
    EXPECT_GT(straddling, 0u);
  }
}

// Seeded random contours, some with curves, half on a coarse grid (shared
// corners, collinear and coincident edges, regions touching at points):
// whether or not the fringe could go across the edge, the route covers
// exactly what the path encloses.
TEST(RouteCases, BezierRouteCoversRandomPaths) {
  std::mt19937 random(58);
  int failed = 0;
  std::size_t straddled = 0;
  for (int round = 0; round < 120 && failed <= 5; ++round) {
    const CasePath path = route_cases::randomCase(random, round);
    for (const CaseTransform& transform : route_cases::allTransforms()) {
      if (transform.name != "identity" && transform.name != "rotate 30") continue;
      for (bool evenOdd : {false, true}) {
        std::size_t straddling = 0;
        const auto report = bezierCoverage(path, transform.matrix, evenOdd, &straddling);
        straddled += straddling > 0;
        if (!report.ok() && ++failed <= 5) {
          std::ostringstream points;
          points.precision(17);
          for (std::size_t i = 0; i < path.points.size(); ++i)
            points << path.ops[i] << ":" << path.points[i].x << "," << path.points[i].y << " ";
          ADD_FAILURE() << "round " << round << " " << transform.name
                        << (evenOdd ? " even-odd: " : " non-zero: ") << report.text() << "\n"
                        << points.str();
        }
      }
    }
  }
  EXPECT_EQ(failed, 0);
  // About a third take it: the rest have parts narrower than a unit
  // or corners too sharp, and keep the engine's own fringe.
  EXPECT_GT(straddled, 150u);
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
