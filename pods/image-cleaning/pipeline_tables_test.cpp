/*
 * Checks the constant tables at hand-worked entries, chosen at the ends of the ranges, at rounding
 * edges and where the cap at white applies. The second index is multiplied by 256, as in the
 * kernels' tables.
 */
#include "pods/image-cleaning/pipeline_tables.h"

#include <gtest/gtest.h>

namespace Brightwash {
namespace {

TEST(PipelineTables, LumaWeightsRoundHalfUp) {
  EXPECT_EQ(YRIntArray[255], 76);
  EXPECT_EQ(YGIntArray[255], 150);
  EXPECT_EQ(YBIntArray[255], 29);
  EXPECT_EQ(YRIntArray[10], 3);  // 2.99
  EXPECT_EQ(YGIntArray[10], 6);  // 5.87
  EXPECT_EQ(YBIntArray[5], 1);   // 0.57
  // Entries never fall as i grows, so the sum at 255, which is 76 + 150 + 29 = 255, bounds mixed
  // colours too.
  for (int i = 0; i < 256; ++i) EXPECT_LE(YRIntArray[i] + YGIntArray[i] + YBIntArray[i], 255);
}

TEST(PipelineTables, LightnessCleaningTables) {
  const std::uint8_t* ldiff = LutLnUBtoLdiff();
  const std::uint8_t* adjusted = LutLdiffnCCtoDiffAdjusted();
  const struct {
    int ub, l, expected;
  } rises[] = {
      {0, 0, 0},      {0, 100, 155}, {255, 100, 0}, {200, 100, 27},  // ⌊100 · 55 / 200⌋
      {50, 100, 155},                                                // capped at white
  };
  // For UB 50 and L 100 the quotient is 410, so the cap of 255 − 100 = 155 decides.
  for (const auto& c : rises) EXPECT_EQ(ldiff[c.ub + 256 * c.l], c.expected) << c.ub << ", " << c.l;
  const struct {
    int cc, ldiff, expected;
  } adjustments[] = {{155, 51, 30}, {255, 51, 51}, {0, 200, 0}, {128, 255, 128}};
  for (const auto& c : adjustments)
    EXPECT_EQ(adjusted[c.cc + 256 * c.ldiff], c.expected) << c.cc << ", " << c.ldiff;
}

}  // namespace
}  // namespace Brightwash
