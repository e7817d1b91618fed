#include "engine/tessellator/tessellator.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "engine/tessellator/capture_store_test_support.h"
#include "engine/tessellator/gpu_interfaces.h"
#include "engine/tessellator/path_letters_test_support.h"
#include "engine/tessellator/small_polygon_spread.h"

namespace BTESS {
namespace {

// The context's own chains, read back.
std::vector<sPoint> ownPositions(const Tessellator& t) {
  std::vector<sPoint> out;
  for (std::uint64_t i = 0; i < t.vertexCount(); ++i) {
    double x, y;
    t.getVertexPosition(i, x, y);
    out.push_back({x, y});
  }
  return out;
}

std::vector<std::uint64_t> ownIndices(const Tessellator& t) {
  std::vector<std::uint64_t> out;
  for (std::uint64_t i = 0; i < t.indexCount(); ++i)
    out.push_back(*static_cast<const std::uint64_t*>(t.indices().recordAt(i, 8)));
  return out;
}

TEST(Tessellator, OwnChainsAndFinish) {
  Tessellator t;
  EXPECT_EQ(t.layout(), Tessellator::kNoLayout);
  t.chooseLayout(kAntialiasedVertices);
  t.chooseLayout(kPlainVertices);  // once per batch
  EXPECT_EQ(t.layout(), 6);
  EXPECT_EQ(t.attributesPerVertex(), 2);
  // Past one block of positions (8192 a block).
  for (int i = 0; i < 20000; ++i) EXPECT_EQ(t.addVertex(i, -i), static_cast<std::uint64_t>(i));
  t.addAttributePair(1, 2);
  t.addIndex(7);
  EXPECT_TRUE(t.attributesPresent());
  double x, y;
  t.getVertexPosition(12345, x, y);
  EXPECT_EQ(x, 12345);
  t.setVertexPosition(8192, 0.5, 0.25);
  t.getVertexPosition(8192, x, y);
  EXPECT_EQ(y, 0.25);
  // Rewinding to a mark: the next vertex gets the mark's index and place.
  t.rewindVertices(8192);
  EXPECT_EQ(t.addVertex(1, 1), 8192u);
  t.getVertexPosition(8192, x, y);
  EXPECT_EQ(x, 1);
  t.rewindVertices(0);
  EXPECT_EQ(t.addVertex(3, 3), 0u);

  t.finish();
  EXPECT_EQ(t.vertexCount(), 0u);
  EXPECT_EQ(t.indexCount(), 0u);
  EXPECT_FALSE(t.attributesPresent());
  EXPECT_EQ(t.layout(), Tessellator::kNoLayout);
  t.chooseLayout(kThinLineVertices);
  EXPECT_EQ(t.layout(), 4);
  EXPECT_EQ(t.attributesPerVertex(), 1);
}

TEST(Tessellator, OutputGoesStraightIntoAnAttachedStore) {
  Tessellator t;
  CaptureStore store;
  store.base = 100;
  t.attachSink(&store);
  t.addVertex(1.5, 2.5);
  t.addAttribute(0.1);
  t.addVertex(3, 4);
  t.addAttributePair(5, 6);
  t.addIndex(1);
  EXPECT_EQ(t.positions().first(), nullptr);  // nothing buffered twice
  ASSERT_EQ(store.vertices.size(), 2u);
  EXPECT_EQ(store.vertices[0].value, static_cast<float>(0.1));
  EXPECT_EQ(store.vertices[1].b, 6);
  EXPECT_EQ(store.indices, (std::vector<std::uint64_t>{101}));
  t.setVertexPosition(0, 9, 9);
  double x, y;
  t.getVertexPosition(0, x, y);
  EXPECT_EQ(x, 9);
  t.rewindVertices(1);
  EXPECT_EQ(store.vertices.size(), 1u);
  EXPECT_EQ(store.indices.size(), 1u);
  t.finish();
  EXPECT_EQ(t.sink(), nullptr);
}

TEST(Tessellator, TrianglesAndQuadsAreMappedAndIndexed) {
  Tessellator t;
  sTessRequest request;
  initTessRequest(request, nullptr, 0, kGPUOptions, kModeGPU | kModeExactGeometry,
                  kPlainVertices, 0x10);
  EXPECT_EQ(request.thinLineAttributes, 1);
  const sPoint quad[4] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
  t.fillTriangleOrQuad(false, makeTypedMatrix(2, 0, 0, 3, 10, 0), quad, request);
  EXPECT_EQ(ownPositions(t), (std::vector<sPoint>{{10, 0}, {12, 0}, {12, 3}, {10, 3}}));
  EXPECT_EQ(ownIndices(t), (std::vector<std::uint64_t>{0, 1, 2, 0, 2, 3}));
  t.fillTriangleOrQuad(true, kIdentityMatrix, quad, request);
  EXPECT_EQ(ownIndices(t).size(), 9u);
  EXPECT_EQ(ownIndices(t)[6], 4u);
}

// The outline of a small polygon spread by the context.
std::vector<sPoint> spread(std::vector<sPoint> points, std::vector<std::uint32_t> ops,
                           bool& drawn, std::uint32_t mode = kModeGPU) {
  Tessellator t;
  sTessRequest request;
  initTessRequest(request, nullptr, 0, kGPUOptions, mode, kPlainVertices, 0);
  drawn = t.fillSmallPolygon(kIdentityMatrix, points.size(), points.data(), ops.data(), request);
  return ownPositions(t);
}

using path_letters::M, path_letters::L, path_letters::C, path_letters::Z;

TEST(SmallPolygon, WhatItTakesAndWhatItLeaves) {
  struct Case {
    const char* what;
    std::vector<sPoint> points;
    std::vector<std::uint32_t> ops;
    bool drawn;
    std::size_t vertices;
  };
  const Case cases[] = {
      {"a lone point", {{0, 0}}, {M}, true, 0},
      {"a segment", {{0, 0}, {5, 5}}, {M, L}, true, 0},
      {"a segment closed back", {{0, 0}, {5, 5}, {0, 0}, {0, 0}}, {M, L, L, Z}, true, 0},
      // Its two 45-degree corners are cut by two points each.
      {"a triangle", {{0, 0}, {10, 0}, {0, 10}, {0, 0}}, {M, L, L, Z}, true, 5},
      {"a square", {{0, 0}, {10, 0}, {10, 10}, {0, 10}}, {M, L, L, L}, true, 4},
      {"a pentagon", {{0, 0}, {10, 0}, {12, 5}, {5, 9}, {0, 5}}, {M, L, L, L, L}, false, 0},
      {"a curve", {{0, 0}, {10, 0}, {10, 10}, {0, 10}}, {M, C, C, C}, false, 0},
      {"an arrowhead", {{0, 0}, {10, 5}, {0, 10}, {3, 5}}, {M, L, L, L}, false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    bool drawn = false;
    EXPECT_EQ(spread(c.points, c.ops, drawn).size(), c.vertices);
    EXPECT_EQ(drawn, c.drawn);
  }
}

TEST(SmallPolygon, RotatedSquareCornersMoveAlongTheirNormals) {
  // A square turned by atan(4/3), whose sides' directions (0.6, 0.8) and
  // (-0.8, 0.6) are exactly perpendicular in floating point: every corner
  // is a right angle (g = 0), so each moves by 1.4142 × 0.45 along the sum
  // of its sides' outer normals.
  const std::vector<sPoint> square = {{0, 0}, {6, 8}, {-2, 14}, {-8, 6}};
  bool drawn;
  const std::vector<sPoint> out = spread(square, {M, L, L, L}, drawn);
  ASSERT_TRUE(drawn);
  ASSERT_EQ(out.size(), 4u);
  const double m = 1.414199948310852 * 0.44999998807907104;
  for (int k = 0; k < 4; ++k) {
    const sPoint& p = square[k];
    const sPoint& prev = square[(k + 3) % 4];
    const sPoint& next = square[(k + 1) % 4];
    // Outer normals of the counter-clockwise sides (y up): (uy, -ux).
    const double ux = (p.x - prev.x) / 10, uy = (p.y - prev.y) / 10;
    const double vx = (next.x - p.x) / 10, vy = (next.y - p.y) / 10;
    EXPECT_NEAR(out[k].x, p.x + m * (uy + vy), 1e-12);
    EXPECT_NEAR(out[k].y, p.y - m * (ux + vx), 1e-12);
  }
}

TEST(SmallPolygon, ThinTriangleBecomesARectangleAroundItsLongestSide) {
  bool drawn;
  const std::vector<sPoint> out = spread({{0, 0}, {10, 0}, {4, 1e-16}}, {M, L, L}, drawn);
  ASSERT_TRUE(drawn);
  const double d = 0.44999998807907104;
  EXPECT_EQ(out, (std::vector<sPoint>{{-d, d}, {-d, -d}, {10 + d, -d}, {10 + d, d}}));
}

TEST(SmallPolygon, SharpCornersAreCutByTwoPoints) {
  // A needle: its tip gives two points, its blunt corners one each.
  bool drawn;
  const std::vector<sPoint> out = spread({{0, 0}, {100, 1}, {0, 2}}, {M, L, L}, drawn);
  EXPECT_TRUE(drawn);
  ASSERT_EQ(out.size(), 4u);
  // The tip is cut, not extended: no point lies beyond it by more than 0.45.
  for (const sPoint& p : out) EXPECT_LT(p.x, 100.45);
}

TEST(SmallPolygon, CollinearQuadsAndTheRectangleMode) {
  bool drawn;
  // One collinear corner: the other three are spread.
  EXPECT_EQ(spread({{0, 0}, {5, 0}, {10, 0}, {10, 10}}, {M, L, L, L}, drawn).size(), 5u);
  EXPECT_TRUE(drawn);
  // Two collinear corners (a repeated point): the shortest side's start
  // goes and the triangle left is spread.
  EXPECT_EQ(spread({{0, 0}, {10, 0}, {10, 0}, {0, 10}}, {M, L, L, L}, drawn),
            spread({{10, 0}, {0, 10}, {0, 0}}, {M, L, L}, drawn));
  EXPECT_TRUE(drawn);
  // All collinear: the rectangle around the longest span.
  const std::vector<sPoint> line = spread({{0, 0}, {3, 0}, {1, 0}, {8, 0}}, {M, L, L, L}, drawn);
  EXPECT_TRUE(drawn);
  ASSERT_EQ(line.size(), 4u);
  double minX = 1e9, maxX = -1e9;
  for (const sPoint& p : line) {
    minX = std::min(minX, p.x);
    maxX = std::max(maxX, p.x);
  }
  EXPECT_NEAR(minX, -0.45, 1e-7);
  EXPECT_NEAR(maxX, 8.45, 1e-7);
  // The rectangle mode takes the first four points whatever the ops.
  EXPECT_EQ(spread({{0, 0}, {4, 0}, {4, 4}, {0, 4}, {0, 0}}, {M, L, L, L, Z}, drawn,
                   kModeGPU | kModeRectangle)
                .size(),
            4u);
}

}  // namespace
}  // namespace BTESS
