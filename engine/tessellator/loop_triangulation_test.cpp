#include "engine/tessellator/loop_triangulation.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "engine/tessellator/coverage_test_support.h"

namespace BTESS {
namespace {

using Loops = std::vector<std::vector<sPoint>>;

std::vector<sPoint> box(double x0, double y0, double x1, double y1, bool hole = false) {
  std::vector<sPoint> loop{{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}};
  if (hole) std::reverse(loop.begin(), loop.end());
  return loop;
}

// The triangles as a mesh of the coverage evaluator, which checks that
// they cover the loops' region exactly once.
coverage::Report coverageOf(const Loops& loops, const std::vector<LoopTriangle>& triangles) {
  coverage::Mesh mesh;
  coverage::Region region;
  for (const std::vector<sPoint>& loop : loops) {
    region.contours.push_back(loop);
    for (const sPoint& p : loop) mesh.vertices.push_back({p.x, p.y, 0, 0});
  }
  for (const LoopTriangle& t : triangles) mesh.indices.insert(mesh.indices.end(), t.begin(), t.end());
  return coverage::checkCoverage(mesh, region, true);
}

TEST(LoopTriangulation, RegionsWithHolesAreCoveredOnceOverTheirOwnVertices) {
  std::vector<sPoint> comb{{10, 10}, {90, 10}, {90, 60}};
  for (int i = 0; i < 8; ++i) {
    const double x = 90 - 10.0 * i;
    comb.insert(comb.end(), {{x - 2, 60}, {x - 2, 20}, {x - 8, 20}, {x - 8, 60}});
  }
  comb.push_back({10, 60});
  const std::vector<std::pair<std::string, Loops>> cases = {
      {"square", {box(0, 0, 10, 10)}},
      {"square with a hole", {box(0, 0, 10, 10), box(3, 3, 7, 7, true)}},
      {"two holes side by side",
       {box(0, 0, 30, 10), box(2, 2, 8, 8, true), box(12, 2, 28, 8, true)}},
      {"an island in the hole",
       {box(0, 0, 30, 30), box(5, 5, 25, 25, true), box(10, 10, 20, 20)}},
      {"two regions", {box(0, 0, 10, 10), box(20, 0, 30, 10)}},
      {"comb", {comb}},
      {"pentagon with collinear corners",
       {{{0, 0}, {5, 0}, {10, 0}, {10, 10}, {5, 15}, {0, 10}, {0, 5}}}},
      {"star's outline", {coverage::regularPolygon(10, 40, 50, 50)}},
  };
  for (const auto& [name, loops] : cases) {
    SCOPED_TRACE(name);
    std::vector<LoopTriangle> triangles;
    ASSERT_TRUE(triangulateLoops(loops, triangles));
    const coverage::Report report = coverageOf(loops, triangles);
    EXPECT_TRUE(report.ok()) << report.text();
    EXPECT_FALSE(loopsMeet(loops));
  }
}

TEST(LoopTriangulation, RefusesWhatItCannotTriangulate) {
  std::vector<LoopTriangle> triangles;
  // A hole with no loop around it, a loop of no area, a hole beside its
  // loop instead of in it, a loop of two corners.
  EXPECT_FALSE(triangulateLoops({box(3, 3, 7, 7, true)}, triangles));
  EXPECT_FALSE(triangulateLoops({{{0, 0}, {5, 5}, {10, 10}}}, triangles));
  EXPECT_FALSE(triangulateLoops({box(0, 0, 10, 10), box(20, 20, 24, 24, true)}, triangles));
  EXPECT_FALSE(triangulateLoops({{{0, 0}, {1, 0}}}, triangles));
  // A region inside a region (covered twice), a hole inside a hole.
  EXPECT_FALSE(triangulateLoops({box(0, 0, 10, 10), box(3, 3, 7, 7)}, triangles));
  EXPECT_FALSE(triangulateLoops(
      {box(0, 0, 10, 10), box(2, 2, 8, 8, true), box(3, 3, 7, 7, true)}, triangles));
}

TEST(LoopTriangulation, LoopsThatMeetAreFound) {
  // Crossing, touching at a corner, a corner on another's edge, an edge
  // running back over its neighbour, a bow-tie.
  EXPECT_TRUE(loopsMeet({box(0, 0, 10, 10), box(5, 5, 15, 15)}));
  EXPECT_TRUE(loopsMeet({box(0, 0, 10, 10), box(10, 10, 20, 20)}));
  EXPECT_TRUE(loopsMeet({box(0, 0, 10, 10), {{10, 5}, {20, 0}, {20, 10}}}));
  EXPECT_TRUE(loopsMeet({{{0, 0}, {10, 0}, {5, 0}, {5, 5}}}));
  EXPECT_TRUE(loopsMeet({{{0, 0}, {10, 10}, {10, 0}, {0, 10}}}));
  EXPECT_FALSE(loopsMeet({box(0, 0, 10, 10), box(2, 2, 8, 8, true), box(11, 0, 12, 1)}));
}

}  // namespace
}  // namespace BTESS
