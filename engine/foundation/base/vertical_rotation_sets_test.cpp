/*
 * Checks membership at chosen code points, many of them beside a range border, then counts both
 * sets over all 16-bit values, so that a single entry lost or added shows even where no row looks.
 */
#include "engine/foundation/base/vertical_rotation_sets.h"

#include <gtest/gtest.h>

namespace mvk::sfnt {
namespace {

TEST(VerticalRotation, SetsHoldTheirCodePointsOnly) {
  struct row {
    std::uint32_t code_point;
    bool in_set1, in_set2;
  };
  const row rows[] = {
      {0x00B4, true, false},  {0x00B3, false, false}, {0x2010, true, false},  {0x3008, true, false},
      {0x3011, true, false},  {0x3012, false, false}, {0x3013, true, true},   {0x3016, false, true},
      {0x3017, false, true},  {0x30FC, true, false},  {0x3303, false, false}, {0x337F, true, false},
      {0xFF0E, true, true},   {0xFF5E, true, true},   {0xFF5B, true, false},  {0xFFE3, true, true},
      {0xFFE4, false, false}, {0x0000, false, false},
  };
  for (const row& r : rows) {
    EXPECT_EQ(rotates_in_vertical_text(1, r.code_point), r.in_set1) << std::hex << r.code_point;
    EXPECT_EQ(rotates_in_vertical_text(2, r.code_point), r.in_set2) << std::hex << r.code_point;
  }
}

TEST(VerticalRotation, SetSizesAndTheSixteenBitWrap) {
  int set1 = 0, set2 = 0;
  // The counter has 32 bits so that it can pass 0xFFFF and end the loop; a 16-bit one would wrap
  // to 0.
  for (std::uint32_t c = 0; c <= 0xFFFF; ++c) {
    set1 += rotates_in_vertical_text(1, c);
    set2 += rotates_in_vertical_text(2, c);
  }
  EXPECT_EQ(set1, 203);
  EXPECT_EQ(set2, 9);
  // Code points are taken modulo 65,536.
  EXPECT_TRUE(rotates_in_vertical_text(1, 0x13008));
  // 0x23016 modulo 65,536 is 0x3016, which is in set 2 only.
  EXPECT_TRUE(rotates_in_vertical_text(2, 0x23016));
}

TEST(VerticalRotation, OtherSetNumbersRotateNothing) {
  for (int set : {0, 3, -1}) {
    // One probe comes from each real set, so a fallback to either would fail.
    EXPECT_FALSE(rotates_in_vertical_text(set, 0x3008)) << set;
    EXPECT_FALSE(rotates_in_vertical_text(set, 0x3016)) << set;
  }
}

}  // namespace
}  // namespace mvk::sfnt
