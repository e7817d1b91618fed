/*
 * Pins exact results of the fixed-point helpers at their edges: zero operands, signs, saturation
 * and rounding. Expected values are raw 16.16 integers, so 0x10000 stands for 1.0.
 */
#include "engine/foundation/base/fixed_point.h"

#include <gtest/gtest.h>

namespace mvk {
namespace {

struct DivCase {
  std::int32_t a, b, expected;
};

// The rows around 0x7FFF and 0x8000 mark the saturation border: 0x7FFF / 1 gives 0x7FFF0000, which
// still fits, while 0x8000 / 1 would need 2^31. Division by zero gives the positive limit even for
// a negative dividend.
TEST(FixedPoint, DivisionTable) {
  const DivCase cases[] = {
      {1, 0, 0x7FFFFFFF},
      {-1, 0, 0x7FFFFFFF},
      {0, 0, 0},
      {0, 5, 0},
      {1, 3, 0x5555},
      {-1, 3, -0x5555},
      {1, -3, -0x5555},
      {0x7FFF, 1, 0x7FFF0000},
      {0x8000, 1, 0x7FFFFFFF},
      {-0x8000, 1, static_cast<std::int32_t>(0x80000001u)},
      {0x10000, 0x10000, 0x10000},     // 1.0 / 1.0
      {0x30000, 0x20000, 0x18000},     // 3 / 2 = 1.5
      {1, 0x7FFFFFFF, 0},              // far below one unit
      {0x4000, 0x8000, 0x8000},        // quarter ÷ half: the saturation guard passes
  };
  for (const auto& c : cases) {
    // Names the operands in a failure, since all rows share one check.
    SCOPED_TRACE(::testing::Message() << c.a << " / " << c.b);
    EXPECT_EQ(fixed_div(c.a, c.b), c.expected);
  }
}

TEST(FixedPoint, MultiplicationTruncates) {
  EXPECT_EQ(fixed_mul(0x10000, 0x10000), 0x10000);    // 1 × 1
  EXPECT_EQ(fixed_mul(0x18000, 0x20000), 0x30000);    // 1.5 × 2
  EXPECT_EQ(fixed_mul(-0x10000, 0x8000), -0x8000);    // -1 × 0.5
  EXPECT_EQ(fixed_mul(1, 1), 0);                      // low bits dropped
  EXPECT_EQ(fixed_mul(0x7FFFFFFF, 0x10000), 0x7FFFFFFF);
}

TEST(FixedPoint, NormaliseByPowerOfTwo) {
  std::int32_t values[] = {10, -7, 0};
  std::int32_t reference = 0x100000;  // one doubling up
  normalise_by_power_of_two(values, 3, reference);
  // Both ends of the range are included, so scaling stops exactly at 0x200000 here and at 0x400000
  // below.
  EXPECT_EQ(reference, 0x200000);
  EXPECT_EQ(values[0], 20);
  EXPECT_EQ(values[1], -14);

  std::int32_t halved[] = {-7, 9};
  reference = 0x1000000;  // two halvings down
  normalise_by_power_of_two(halved, 2, reference);
  EXPECT_EQ(reference, 0x400000);
  EXPECT_EQ(halved[0], -1);  // towards zero: -7 / 2 / 2
  // 9 becomes 4, then 2.
  EXPECT_EQ(halved[1], 2);

  std::int32_t untouched[] = {5};
  reference = 0;
  normalise_by_power_of_two(untouched, 1, reference);
  EXPECT_EQ(untouched[0], 5);
  EXPECT_EQ(reference, 0);
}

}  // namespace
}  // namespace mvk
