#include "docapi/nq/geometry.h"

#include <gtest/gtest.h>

#include <limits>

namespace nq {
namespace {

TEST(DocumentGeometry, PointsRoundHalfAwayFromZero) {
  struct Case {
    double x, y;
    IntegralPoint expected;
  };
  const Case cases[] = {
      {2.5, -2.5, {3, -3}},
      {2.49, -2.49, {2, -2}},
      {0, -0.0, {0, 0}},
      {1e12, -1e12, {INT32_MAX, INT32_MIN}},
      {std::numeric_limits<double>::quiet_NaN(), 7.5, {0, 8}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(toIntegralPoint(c.x, c.y), c.expected) << c.x << " " << c.y;
    EXPECT_EQ(toIntegralPoint(RealPoint{c.x, c.y}), c.expected) << c.x << " " << c.y;
  }
}

TEST(DocumentGeometry, RectanglesRoundAndOrderTheirCorners) {
  EXPECT_EQ(toIntegralRect({5.4, 1.6, 1.2, 0.4}), (IntegralRect{1, 0, 5, 2}));
  EXPECT_EQ(toIntegralRect({-0.5, 2, 0.5, 3}), (IntegralRect{-1, 2, 1, 3}));
}

}  // namespace
}  // namespace nq
