/*
 * Drives the Seidel core directly and checks its triangles against the contour that went in.
 * RecordingHook stands in for the tessellator: the core gets its vertex handles from it and sends
 * back each triangle corner as a handle. triangulate runs one contour through a new hook and core,
 * and the resulting mesh goes to the coverage checker. The shapes range from degenerate rings to
 * 2000 vertices, with many equal heights, where ties in the vertex order matter.
 */
#include "engine/tessellator/seidel.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "engine/tessellator/coverage_test_support.h"

namespace {

using BTESS::sPoint;
using BTESS::coverage::Contour;
using BTESS::coverage::Mesh;
using BTESS::coverage::Region;

// A hook that keeps vertex positions by handle and the triangles emitted.
class RecordingHook : public SeidelHook {
 public:
  bool spread = false;
  bool narrow = false;
  std::vector<sPoint> positions;
  std::vector<std::uint64_t> corners;
  // One mark only, not a stack: a second push replaces the first.
  std::uint64_t mark = 0;
  int pops = 0;

  void emitVertex(std::uint64_t handle) override { corners.push_back(handle); }
  void pushVertexMark() override { mark = positions.size(); }
  void popVertexMark() override {
    // Drops every vertex made since the mark, and later handles count up from the mark again. With
    // the mark at 0, as triangulate sets it, vertices made after the pop start at handle 0.
    positions.resize(mark);
    ++pops;
  }
  std::uint64_t makeVertex(double x, double y) override {
    positions.push_back({x, y});
    // The handle is the index into positions, which is why mesh() can use the recorded corners as
    // indices unchanged.
    return positions.size() - 1;
  }
  bool isSpreadEnabled() override { return spread; }
  bool isNarrowSpread() override { return narrow; }

  Mesh mesh() const {
    Mesh m;
    for (const sPoint& p : positions) m.vertices.push_back({p.x, p.y, 0, 0});
    m.indices = corners;
    return m;
  }
};

struct SeidelRun {
  bool ok;
  std::uint64_t triangles;
  Mesh mesh;
};

// The mark is set before any vertex is made, so a pop during the run removes the whole input
// contour and leaves just what the core makes afterwards.
SeidelRun triangulate(const Contour& contour, bool spread = false) {
  RecordingHook hook;
  hook.spread = spread;
  detail::SeidelPrivate<float> core(hook);
  core.clear();
  hook.pushVertexMark();
  core.reserve(contour.size());
  for (const sPoint& p : contour) core.addVertex(hook.makeVertex(p.x, p.y), p.x, p.y);
  // Starts at a value no small shape gives, so a test that expects 0 after a refusal proves that
  // the core wrote the count.
  std::uint64_t count = 99;
  const bool ok = core.triangulate(count, Seidel::kCompute);
  return {ok, count, hook.mesh()};
}

// Six teeth over a base: horizontal edges at shared heights.
Contour combContour() {
  // Each pass cuts a slot 3 wide from height 20 down to 5. For i = 0, x is 40 and the slot runs
  // from 39 to 36; for i = 5 it runs from 9 to 6. That makes 3 + 24 + 1 = 28 corners, hence 26
  // triangles.
  Contour comb{{0, 0}, {40, 0}, {40, 20}};
  for (int i = 0; i < 6; ++i) {
    const double x = 40 - 6.0 * i;
    comb.insert(comb.end(), {{x - 1, 20}, {x - 1, 5}, {x - 4, 5}, {x - 4, 20}});
  }
  comb.push_back({0, 20});
  return comb;
}

// A simple polygon of n corners splits into n - 2 triangles, so the contour passed in must hold no
// near-duplicate points, which the core would merge. A failed ASSERT leaves only this helper; the
// calling test goes on.
void expectExact(const Contour& contour, const char* name) {
  const SeidelRun run = triangulate(contour);
  ASSERT_TRUE(run.ok) << name;
  EXPECT_EQ(run.triangles, contour.size() - 2) << name;
  const auto report = BTESS::coverage::checkCoverage(run.mesh, Region{{contour}, false}, true);
  EXPECT_TRUE(report.ok()) << name << ": " << report.text();
}

TEST(SeidelCore, SmallShapes) {
  // A triangle: one triangle in ring order, no trapezoids.
  const SeidelRun tri = triangulate({{0, 0}, {10, 0}, {5, 8}});
  ASSERT_TRUE(tri.ok);
  EXPECT_EQ(tri.triangles, 1u);
  EXPECT_EQ(tri.mesh.indices, (std::vector<std::uint64_t>{0, 1, 2}));
  // Squares both ways round: two triangles.
  expectExact({{0, 0}, {10, 0}, {10, 10}, {0, 10}}, "square ccw");
  expectExact({{0, 0}, {0, 10}, {10, 10}, {10, 0}}, "square cw");
  // A repeated last point changes nothing.
  const SeidelRun repeated = triangulate({{0, 0}, {10, 0}, {10, 10}, {0, 10}, {0.005, 0}});
  ASSERT_TRUE(repeated.ok);
  // The fifth point is 0.005 from the first and is merged with it, so the count is 4 - 2 and not 5
  // - 2.
  EXPECT_EQ(repeated.triangles, 2u);
  // Fewer than three distinct points: success, nothing drawn.
  const SeidelRun two = triangulate({{0, 0}, {5, 5}, {5.001, 5}});
  EXPECT_TRUE(two.ok);
  EXPECT_TRUE(two.mesh.indices.empty());
}

TEST(SeidelCore, Refusals) {
  // Collinear points (zero area) and the bow-tie (signed area 0).
  EXPECT_FALSE(triangulate({{0, 0}, {5, 5}, {10, 10}, {3, 3}}).ok);
  // The two loops wind opposite ways and cancel: -100 + 100 = 0.
  EXPECT_FALSE(triangulate({{0, 0}, {10, 10}, {10, 0}, {0, 10}}).ok);
  // Two distinct vertices at one point (touching itself).
  const SeidelRun touch =
      triangulate({{0, 0}, {10, 0}, {5, 5}, {10, 10}, {0, 10}, {5, 5}});
  EXPECT_FALSE(touch.ok);
  EXPECT_EQ(touch.triangles, 0u);
}

TEST(SeidelCore, ConcaveShapesTileExactly) {
  expectExact({{0, 0}, {10, 0}, {10, 10}, {5, 3}, {0, 10}}, "notch");
  expectExact({{0, 0}, {6, 3}, {12, 0}, {9, 5}, {12, 10}, {6, 7}, {0, 10}, {3, 5}}, "star4");
  expectExact(BTESS::coverage::regularPolygon(5, 20, 30, 30), "pentagon");
  // Arrowhead and a comb.
  expectExact({{0, 0}, {20, 10}, {0, 20}, {6, 10}}, "arrowhead");
  expectExact(combContour(), "comb");
  // Collinear runs and equal heights.
  expectExact({{0, 0}, {5, 0}, {10, 0}, {10, 5}, {10, 10}, {0, 10}, {0, 5}}, "collinear runs");
}

TEST(SeidelCore, CombEveryShuffle) {
  const Contour comb = combContour();
  // Horizontal edges at shared heights: every segment order (each call
  // draws another) must give an exact tiling.
  int accepted = 0;
  for (int i = 0; i < 100; ++i) {
    const SeidelRun run = triangulate(comb);
    // Refusals are skipped here so that the loop finishes, but the count after it still demands
    // all 100.
    if (!run.ok) continue;
    ++accepted;
    const auto report = BTESS::coverage::checkCoverage(run.mesh, Region{{comb}, false}, true, 0.25);
    ASSERT_TRUE(report.ok()) << report.text();
  }
  EXPECT_EQ(accepted, 100);
}

TEST(SeidelCore, RandomStarShapedPolygonsTileExactly) {
  // The fixed seed repeats the same shapes on every run with one standard library; the
  // distribution's results may differ between libraries.
  std::mt19937 rng(3);
  std::uniform_real_distribution<double> radius(5, 50);
  for (int trial = 0; trial < 60; ++trial) {
    // Sizes run from 4 to 30, each used at least twice over the 60 trials.
    const int n = 4 + trial % 27;
    Contour c;
    for (int i = 0; i < n; ++i) {
      // Angles only increase around the centre, in steps of at most 90 degrees, so no radius can
      // make the ring cross itself. The trial shifts the start by 0, 0.3 or 0.6 of a step.
      const double angle = 2 * 3.14159265358979323846 * (i + 0.3 * (trial % 3)) / n;
      const double r = radius(rng);
      c.push_back({100 + r * std::cos(angle), 100 + r * std::sin(angle)});
    }
    // Odd trials are reversed so that both windings are covered.
    if (trial % 2) std::reverse(c.begin(), c.end());
    SCOPED_TRACE(trial);
    expectExact(c, "random star");
  }
}

TEST(SeidelCore, GridPolygonsWithSharedHeights) {
  // Star-shaped rings on an integer grid: many vertices at one height,
  // horizontal and vertical edges.
  std::mt19937 rng(9);
  int accepted = 0, total = 0;
  for (int trial = 0; trial < 200; ++trial) {
    const int n = 4 + trial % 20;
    Contour c;
    for (int i = 0; i < n; ++i) {
      const double angle = 2 * 3.14159265358979323846 * i / n;
      // Whole radii from 4 to 15. With up to 23 corners, short neighbouring spokes can round to
      // the same or touching grid points.
      const double r = 4 + static_cast<int>(rng() % 12);
      c.push_back({std::round(20 + r * std::cos(angle)), std::round(20 + r * std::sin(angle))});
    }
    const SeidelRun run = triangulate(c);
    ++total;
    if (!run.ok) continue;  // a ring that touches itself after rounding
    ++accepted;
    const auto report = BTESS::coverage::checkCoverage(run.mesh, Region{{c}, false}, true, 0.25);
    ASSERT_TRUE(report.ok()) << trial << ": " << report.text();
  }
  // Without this floor, a core that refused every ring would pass, since refusals are skipped
  // above.
  EXPECT_GT(accepted, total / 2);
}

TEST(SeidelCore, ScalesAndRotations) {
  const Contour base{{0, 0}, {10, 0}, {10, 10}, {5, 3}, {0, 10}};
  for (double scale : {1e-3, 1.0, 1e4}) {
    // Unrotated, corners share the heights 0 and 10. At 30 degrees and scale 1 all five differ: 0,
    // 5, 13.66, 5.10 and 8.66.
    for (double degrees : {0.0, 30.0}) {
      const double a = degrees * 3.14159265358979323846 / 180;
      Contour c;
      for (const sPoint& p : base)
        c.push_back({scale * (p.x * std::cos(a) - p.y * std::sin(a)),
                     scale * (p.x * std::sin(a) + p.y * std::cos(a))});
      const SeidelRun run = triangulate(c);
      // At 1e-3 the points are closer than the duplicate distance: nothing
      // to draw, which is a success.
      ASSERT_TRUE(run.ok) << scale << " " << degrees;
      if (scale >= 1) {
        const auto report =
            BTESS::coverage::checkCoverage(run.mesh, Region{{c}, false}, true);
        EXPECT_TRUE(report.ok()) << scale << " " << degrees << ": " << report.text();
      }
    }
  }
}

TEST(SeidelCore, SpreadPushesTheOutlineOut) {
  const Contour square{{0, 0}, {10, 0}, {10, 10}, {0, 10}};
  const SeidelRun run = triangulate(square, true);
  ASSERT_TRUE(run.ok);
  EXPECT_EQ(run.triangles, 2u);
  ASSERT_EQ(run.mesh.vertices.size(), 4u);  // the contour's own vertices dropped
  // The corner moves 0.9 along its outward diagonal, which is 0.9 / 1.414 = 0.636 on each axis.
  // Index 0 is a spread vertex because the input ones were popped.
  EXPECT_NEAR(run.mesh.vertices[0].x, -0.636, 1e-3);
  EXPECT_NEAR(run.mesh.vertices[0].y, -0.636, 1e-3);
  // A vertex in the middle of a straight edge moves out by 0.45 times 2.
  const SeidelRun mid = triangulate({{0, 0}, {5, 0}, {10, 0}, {10, 10}, {0, 10}}, true);
  ASSERT_TRUE(mid.ok);
  EXPECT_NEAR(mid.mesh.vertices[1].y, -0.9, 1e-6);
  const auto report =
      BTESS::coverage::checkCoverage(run.mesh, Region{{square}, false}, false);
  EXPECT_TRUE(report.ok()) << report.text();
}

TEST(SeidelCore, PhasesFollowTheVertexCount) {
  RecordingHook hook;
  detail::SeidelPrivate<float> core(hook);
  for (int n : {5, 12, 40}) {
    // The core is reused, so clear must drop the previous contour. The hook is not cleared: its
    // handles run on from 5 and then 17, which the core has to accept, as handles need not start
    // at 0.
    core.clear();
    const Contour c = BTESS::coverage::regularPolygon(n, 100, 0, 0);
    for (const sPoint& p : c) core.addVertex(hook.makeVertex(p.x, p.y), p.x, p.y);
    std::uint64_t count = 0;
    ASSERT_TRUE(core.triangulate(count, Seidel::kCompute));
    // Expected phases are 1 for 5 vertices, 2 for 12 and 3 for 40, with the steps at 8 and 16.
    EXPECT_EQ(core.lastPhaseCount(), n < 8 ? 1 : n < 16 ? 2 : 3);
    EXPECT_EQ(count, static_cast<std::uint64_t>(n - 2));
  }
}

TEST(SeidelCore, LargeContourWithManyPhases) {
  // A wavy ring of 2000 vertices still tiles exactly.
  Contour c;
  const int n = 2000;
  for (int i = 0; i < n; ++i) {
    const double angle = 2 * 3.14159265358979323846 * i / n;
    // The radius alternates between 300 and 320 while neighbours are only about 1 apart along the
    // ring, so every second corner is concave and the spikes are thin.
    const double r = 300 + (i % 2 ? 20 : 0);
    c.push_back({r * std::cos(angle), r * std::sin(angle)});
  }
  const SeidelRun run = triangulate(c);
  ASSERT_TRUE(run.ok);
  EXPECT_EQ(run.triangles, static_cast<std::uint64_t>(n - 2));
  const auto report =
      BTESS::coverage::checkCoverage(run.mesh, Region{{c}, false}, true, 1.0);
  EXPECT_TRUE(report.ok()) << report.text();
}

}  // namespace
