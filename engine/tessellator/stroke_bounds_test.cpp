#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "engine/tessellator/path_letters_test_support.h"
#include "engine/tessellator/tess_path.h"

namespace BTESS {
namespace {

using path_letters::M, path_letters::L, path_letters::C, path_letters::Z;

struct Path {
  std::vector<std::uint32_t> ops;
  std::vector<sPoint> points;
};

// The box of the points, grown by computeStrokeBounds.
sBox strokeBounds(const Path& path, double width, std::int32_t cap, std::int32_t join,
                  double miterLimit) {
  StrokeStyleHandle style;
  makeStrokeStyle(style, 0, nullptr, cap, cap, join, 1, width, 0, miterLimit, 0.75);
  sBox box;
  initEmptyBox(box);
  for (const sPoint& p : path.points) extendBox(box, p.x, p.y);
  computeStrokeBounds(*style, path.ops.data(), path.points.data(), path.ops.size(), box.minX,
                      box.minY, box.maxX, box.maxY);
  return box;
}

TEST(StrokeBounds, CapsInsideTheWideningAddNothing) {
  const Path line{{M, L}, {{0, 0}, {100, 0}}};
  EXPECT_EQ(strokeBounds(line, 40, kButtCap, kMiterJoin, 10), (sBox{-22, -22, 122, 22}));
}

TEST(StrokeBounds, SquareCapCornerOfADiagonal) {
  const Path diagonal{{M, L}, {{0, 0}, {100, 100}}};
  const sBox box = strokeBounds(diagonal, 40, kSquareCap, kMiterJoin, 10);
  EXPECT_NEAR(box.minX, -20 * std::sqrt(2.0) - 1, 1e-12);
  EXPECT_NEAR(box.minY, -20 * std::sqrt(2.0) - 1, 1e-12);
  EXPECT_NEAR(box.maxX, 100 + 20 * std::sqrt(2.0) + 1, 1e-12);
}

// The miter tip of the corner at p between the legs toward a and toward b:
// half the width over the sine of half the angle, along the outer bisector.
sPoint miterTip(sPoint p, sPoint a, sPoint b, double hw) {
  auto unit = [](double x, double y) {
    const double l = std::hypot(x, y);
    return sPoint{x / l, y / l};
  };
  const sPoint u = unit(a.x - p.x, a.y - p.y), v = unit(b.x - p.x, b.y - p.y);
  const double half = std::acos(u.x * v.x + u.y * v.y) / 2;
  const sPoint in = unit(u.x + v.x, u.y + v.y);
  const double reach = hw / std::sin(half);
  return {p.x - reach * in.x, p.y - reach * in.y};
}

TEST(StrokeBounds, MiterTipOfASharpCorner) {
  const Path corner{{M, L, L}, {{0, 0}, {100, 0}, {0, 50}}};
  const sPoint tip = miterTip({100, 0}, {0, 0}, {0, 50}, 20);
  EXPECT_NEAR(strokeBounds(corner, 40, kButtCap, kMiterJoin, 10).maxX, tip.x + 1, 1e-9);
  // A miter limit of 1 makes the join a bevel; a limit the corner exceeds
  // leaves only the bevel points, inside the widening.
  EXPECT_EQ(strokeBounds(corner, 40, kButtCap, kMiterJoin, 1).maxX, 122);
  EXPECT_EQ(strokeBounds(corner, 40, kButtCap, kMiterJoin, 4).maxX, 122);
  const Path tenDegrees{{M, L, L}, {{0, 0}, {100, 0}, {0, 100 * std::tan(M_PI / 18)}}};
  EXPECT_EQ(strokeBounds(tenDegrees, 40, kButtCap, kMiterJoin, 4).maxX, 122);
  // Round and bevel joins grow by half the width around the corner.
  EXPECT_EQ(strokeBounds(corner, 40, kButtCap, kRoundJoin, 10).maxX, 122);
}

TEST(StrokeBounds, ClosedPathFindsItsFirstCornerThroughTheClosepath) {
  const Path triangle{{M, L, L, Z}, {{0, 0}, {100, 50}, {100, -50}, {0, 0}}};
  const sPoint tip = miterTip({0, 0}, {100, 50}, {100, -50}, 20);
  const sBox box = strokeBounds(triangle, 40, kButtCap, kMiterJoin, 10);
  EXPECT_NEAR(box.minX, tip.x - 1, 1e-9);
  // Without the closepath the start is a cap, which adds nothing here.
  const Path open{{M, L, L}, {{0, 0}, {100, 50}, {100, -50}}};
  EXPECT_EQ(strokeBounds(open, 40, kButtCap, kMiterJoin, 10).minX, -22);
}

TEST(StrokeBounds, ShortCurveHandlesGrowTheBox) {
  // A handle of 0.05 that turns the curve back sharply at its start.
  const Path curve{{M, C, C, C}, {{0, 0}, {0.05, 0}, {-50, 30}, {-100, 0}}};
  const sBox box = strokeBounds(curve, 40, kButtCap, kMiterJoin, 10);
  EXPECT_LT(box.minY, -22);
  EXPECT_GE(box.minY, -0.05 - 200 - 1 - 1e-9);  // at most the miter limit's reach
}

TEST(StrokeBounds, DegenerateAndMalformedPathsAreSafe) {
  const double nan = std::nan("");
  // A curve with nothing before it, a lone closepath, points within 2^-50
  // of each other, NaN: the box stays finite where the input was.
  const std::vector<Path> paths = {
      {{C, C, C, L}, {{0, 0}, {1, 1}, {2, 0}, {3, 3}}},
      {{Z}, {{5, 5}}},
      {{M, L, L, L, Z}, {{1, 1}, {1 + 0x1p-52, 1}, {1, 1 + 0x1p-52}, {1, 1}, {1, 1}}},
      {{M, L, L}, {{0, 0}, {nan, 4}, {10, 10}}},
      {{M, C, C}, {{0, 0}, {1, 1}, {2, 2}}},
  };
  for (const Path& path : paths) {
    const sBox box = strokeBounds(path, 10, kSquareCap, kMiterJoin, 10);
    EXPECT_TRUE(std::isfinite(box.minX) && std::isfinite(box.maxY));
  }
  // A long run of points closer than 2^-50: linear time, and grown by the
  // longest miter at worst.
  Path run{{M}, {{0, 0}}};
  for (int i = 0; i < 20000; ++i) {
    run.ops.push_back(L);
    run.points.push_back({(i % 2) * 0x1p-53, 0});
  }
  run.ops.push_back(Z);
  run.points.push_back({0, 0});
  const sBox box = strokeBounds(run, 10, kButtCap, kMiterJoin, 10);
  EXPECT_GE(box.minX, -52);
}

}  // namespace
}  // namespace BTESS
