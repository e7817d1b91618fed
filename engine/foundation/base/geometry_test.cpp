#include "engine/foundation/base/geometry.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace morvane {
namespace {

TEST(Geometry, TransformRectBoundsOfARotation) {
  // A quarter turn maps {1, 2, 3, 4} onto x in [-6, -2], y in [1, 4].
  const Matrix quarter{0, 1, -1, 0, 0, 0};
  EXPECT_EQ(TransformRectBounds({1, 2, 3, 4}, quarter), (Rectangle{-6, 1, 4, 3}));
  EXPECT_EQ(mvk::transform_rectangle({2, 0, 0, 3, 10, 20}, {1, 1, 1, 1}),
            (Rectangle{12, 23, 2, 3}));
}

TEST(Geometry, UnionIgnoresEmptyRectangles) {
  EXPECT_EQ(UnionRect({0, 0, 0, 5}, {1, 1, 2, 2}), (Rectangle{1, 1, 2, 2}));
  EXPECT_EQ(UnionRect({1, 1, 2, 2}, {0, 0, -1, 4}), (Rectangle{1, 1, 2, 2}));
  // An empty first rectangle gives the second back even when it is empty.
  EXPECT_EQ(UnionRect({0, 0, 0, 0}, {5, 5, -1, 0}), (Rectangle{5, 5, -1, 0}));
  EXPECT_EQ(UnionRect({0, 0, 1, 1}, {2, 3, 1, 1}), (Rectangle{0, 0, 3, 4}));
}

TEST(Geometry, RectanglesThatOnlyTouchDoNotIntersect) {
  EXPECT_FALSE(RectsIntersect({0, 0, 1, 1}, {1, 0, 1, 1}));
  EXPECT_TRUE(RectsIntersect({0, 0, 1, 1}, {0.5, 0.5, 1, 1}));
  EXPECT_FALSE(RectsIntersect({0, 0, 0, 1}, {0, 0, 1, 1}));
  // A NaN size is not empty, but compares false against everything.
  const double nan = std::numeric_limits<double>::quiet_NaN();
  EXPECT_FALSE(IsEmptyRect({0, 0, nan, 1}));
}

TEST(Geometry, IntersectionIsClampedAtZero) {
  EXPECT_EQ(IntersectRect({0, 0, 1, 1}, {2, 2, 1, 1}), (Rectangle{2, 2, 0, 0}));
  EXPECT_EQ(IntersectRect({0, 0, 4, 4}, {1, 2, 10, 1}), (Rectangle{1, 2, 3, 1}));
}

TEST(Geometry, MatrixScaleFactorsLargerFirst) {
  double first = 0, second = 0;
  GetMatrixScaleFactors({2, 0, 0, -3, 5, 7}, first, second);
  EXPECT_EQ(first, 3);
  EXPECT_EQ(second, 2);

  const double angle = M_PI / 6;
  GetMatrixScaleFactors(
      {2 * std::cos(angle), 2 * std::sin(angle), -2 * std::sin(angle), 2 * std::cos(angle), 0, 0},
      first, second);
  EXPECT_NEAR(first, 2, 1e-12);
  EXPECT_NEAR(second, 2, 1e-6);

  GetMatrixScaleFactors({1, 1, 1, 1, 0, 0}, first, second);
  EXPECT_EQ(first, 2);
  EXPECT_EQ(second, 0);

  // A shear: singular values of [[1, 0], [1, 1]] are the golden ratio and its inverse.
  GetMatrixScaleFactors({1, 0, 1, 1, 0, 0}, first, second);
  EXPECT_NEAR(first, (1 + std::sqrt(5.0)) / 2, 1e-12);
  EXPECT_NEAR(second, (std::sqrt(5.0) - 1) / 2, 1e-12);
}

TEST(Geometry, RoundOutEnclosesAndRefusesEmpty) {
  EXPECT_EQ(mvk::rectangle_round_out({0.5, 0.5, 1, 1}), (mvk::int_rectangle{0, 0, 2, 2}));
  EXPECT_EQ(mvk::rectangle_round_out({1, 1, 0, 5}), (mvk::int_rectangle{0, 0, 0, 0}));
  EXPECT_EQ(mvk::rectangle_round_out({-1.5, 2, 3, 0.25}), (mvk::int_rectangle{-2, 2, 2, 3}));
  // Sizes from a file need not fit 32 bits: clamped, never undefined.
  const auto huge = mvk::rectangle_round_out({-1e300, 0, 1e301, 1e12});
  EXPECT_EQ(huge.x0, std::numeric_limits<std::int32_t>::min());
  EXPECT_EQ(huge.x1, std::numeric_limits<std::int32_t>::max());
  EXPECT_EQ(huge.y1, std::numeric_limits<std::int32_t>::max());
}

TEST(Geometry, ConcatAppliesTheFirstMatrixFirst) {
  const Matrix scale{2, 0, 0, 3, 0, 0};
  const Matrix shift{1, 0, 0, 1, 10, 20};
  // Scale, then shift: (1, 1) -> (2, 3) -> (12, 23).
  EXPECT_EQ(TransformPoint(ConcatMatrices(scale, shift), {1, 1}), (Point{12, 23}));
  // Shift, then scale: (1, 1) -> (11, 21) -> (22, 63).
  EXPECT_EQ(TransformPoint(ConcatMatrices(shift, scale), {1, 1}), (Point{22, 63}));
  const Matrix quarter{0, 1, -1, 0, 5, 0};
  EXPECT_EQ(TransformPoint(ConcatMatrices(quarter, scale), {1, 0}), (Point{10, 3}));
}

TEST(IntRectangle, IntersectAndUniteKeepEmptyResultsWellFormed) {
  using mvk::int_rectangle;
  namespace r = mvk::rectangle;
  struct Case {
    int_rectangle a, b, intersection, union_;
  };
  const Case cases[] = {
      {{0, 0, 10, 10}, {20, 20, 30, 30}, {20, 20, 20, 20}, {0, 0, 30, 30}},
      {{0, 0, 10, 10}, {5, -5, 15, 5}, {5, 0, 10, 5}, {0, -5, 15, 10}},
      // An empty operand adds nothing to the union; when the first is empty
      // the second comes back as it is.
      {{3, 3, 3, 9}, {0, 0, 1, 1}, {3, 3, 3, 3}, {0, 0, 1, 1}},
      {{0, 0, 1, 1}, {7, 7, 2, 2}, {7, 7, 7, 7}, {0, 0, 1, 1}},
      {{4, 4, 2, 2}, {9, 9, 9, 1}, {9, 9, 9, 9}, {9, 9, 9, 1}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(r::intersect(c.a, c.b), c.intersection);
    EXPECT_EQ(r::unite(c.a, c.b), c.union_);
  }
  EXPECT_TRUE(r::contains_or_empty({0, 0, 10, 10}, {2, 2, 10, 10}));
  EXPECT_FALSE(r::contains_or_empty({0, 0, 10, 10}, {2, 2, 11, 10}));
  EXPECT_TRUE(r::contains_or_empty({0, 0, 10, 10}, {50, 50, 50, 60}));
}

TEST(IntRectangle, EnclosingRectanglesSaturateAndRefuseNaN) {
  namespace r = mvk::rectangle;
  constexpr std::int32_t kMin = std::numeric_limits<std::int32_t>::min();
  constexpr std::int32_t kMax = std::numeric_limits<std::int32_t>::max();
  const double inf = std::numeric_limits<double>::infinity();
  const double nan = std::numeric_limits<double>::quiet_NaN();
  EXPECT_EQ(r::enclosing_CGRect({0.5, 0.5, 1, 1}), (mvk::int_rectangle{0, 0, 2, 2}));
  EXPECT_EQ(r::enclosing_CGRect({3e9, 0, 1, 1}).x0, kMax);
  EXPECT_EQ(r::enclosing_CGRect({-3e9, -inf, 1, 1}), (mvk::int_rectangle{kMin, kMin, kMin, kMin}));
  // -inf + inf is NaN.
  EXPECT_EQ(r::enclosing_CGRect({-inf, 0, inf, 1}), (mvk::int_rectangle{}));
  EXPECT_EQ(r::enclosing_box({-inf, -0.5, inf, 2147483647.5}),
            (mvk::int_rectangle{kMin, -1, kMax, kMax}));
  EXPECT_EQ(r::enclosing_box({1, 2, nan, 4}), (mvk::int_rectangle{}));
  EXPECT_EQ(r::enclosing_CGRect({nan, 0, 1, 1}), (mvk::int_rectangle{}));
  EXPECT_EQ(r::as_CGRect({-1, 2, 5, 3}), (Rectangle{-1, 2, 6, 1}));
  EXPECT_EQ(r::as_box({-1, 2, 5, 3}), (mvk::box{-1, 2, 5, 3}));
}

TEST(IntRectangle, AddPointGrowsFromTheEmptyExtent) {
  Rectangle extent = mvk::rectangle::empty_extent();
  mvk::rectangle::add_point(extent, 3, 4);
  EXPECT_EQ(extent, (Rectangle{3, 4, 0, 0}));
  mvk::rectangle::add_point(extent, 1, 10);
  EXPECT_EQ(extent, (Rectangle{1, 4, 2, 6}));
  mvk::rectangle::add_point(extent, 2, 5);  // inside: no change
  EXPECT_EQ(extent, (Rectangle{1, 4, 2, 6}));
  mvk::rectangle::add_point(extent, std::numeric_limits<double>::quiet_NaN(), 5);
  EXPECT_EQ(extent, (Rectangle{1, 4, 2, 6}));
}

TEST(Geometry, TileZoomLevelIsThePowerOfTwoBelowTheZoom) {
  using mvk::pdf::pdf_detail::compute_tile_zoom;
  using mvk::pdf::pdf_detail::tile_zoom;
  EXPECT_EQ(compute_tile_zoom(612, 792, 256, 1, 1), (tile_zoom{0, 612, 792, 256, 256}));
  EXPECT_EQ(compute_tile_zoom(612, 792, 256, 2, 2), (tile_zoom{1, 1224, 1584, 256, 256}));
  EXPECT_EQ(compute_tile_zoom(100, 100, 256, 3, 3), (tile_zoom{1, 300, 300, 384, 384}));
  EXPECT_EQ(compute_tile_zoom(100, 100, 256, 0.5, 0.5), (tile_zoom{-1, 50, 50, 256, 256}));
  EXPECT_EQ(mvk::pdf::pdf_detail::compute_tile_zoom_at_level(10, 10, 4, 1.5, 1.5, 2),
            (tile_zoom{2, 15, 15, 1.5, 1.5}));
  // A zero scale has no level of its own.
  EXPECT_EQ(compute_tile_zoom(100, 100, 256, 0, 0).level, 0);
}

}  // namespace
}  // namespace morvane
