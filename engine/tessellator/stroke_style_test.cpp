/*
 * Checks where makeStrokeStyle stores dashes, that values come back through getStrokeStyleValues,
 * and that released records are reused. The tests share one process-wide pool, so chunk counts are
 * compared with a reading taken on the spot, not with fixed numbers.
 */
#include "engine/tessellator/stroke_style.h"

#include <gtest/gtest.h>

#include <vector>

namespace BTESS {
namespace {

TEST(StrokeStyle, NineDashesStayInlineTenGoToTheHeap) {
  const std::vector<double> dashes = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
  StrokeStyleHandle style;
  makeStrokeStyle(style, 9, dashes.data(), kRoundCap, kRoundCap, kBevelJoin, 1, 2.5, 0.5, 4,
                  0.75);
  EXPECT_TRUE(style->hasInlineDashes());
  EXPECT_EQ(style->dashCapacity, kInlineDashCapacity);
  EXPECT_EQ(style->dashCount, 9u);
  EXPECT_EQ(style->dashes[8], 9);
  EXPECT_EQ(style->dashPhase, 0.5);

  // Refilling the same handle releases the inline record and takes one with a heap array of
  // exactly 10.
  makeStrokeStyle(style, 10, dashes.data(), kButtCap, kButtCap, kMiterJoin, 1, 1, 0, 10, 0.75);
  EXPECT_FALSE(style->hasInlineDashes());
  EXPECT_EQ(style->dashCapacity, 10u);
  EXPECT_EQ(style->dashes[9], 10);
}

TEST(StrokeStyle, ValuesAndDefaults) {
  StrokeStyleHandle style;
  // No dash array: the count and phase stay at their defaults.
  makeStrokeStyle(style, 3, nullptr, kSquareCap, kSameAsStartCap, kRoundJoin, 0, 7, 9, 3, 0.25);
  double width, phase, miter, tolerance;
  std::uint64_t count;
  const double* dashes;
  std::int32_t start, end, join;
  std::uint8_t adjust;
  getStrokeStyleValues(*style, &width, &phase, &count, &dashes, &start, &end, &join, &miter,
                       &adjust, &tolerance);
  EXPECT_EQ(width, 7);
  // The 9 passed in is ignored, since the phase is stored only along with dashes.
  EXPECT_EQ(phase, 0);
  EXPECT_EQ(count, 0u);
  EXPECT_EQ(dashes, style->inlineDashes);
  EXPECT_EQ(start, kSquareCap);
  EXPECT_EQ(end, kSameAsStartCap);
  EXPECT_EQ(join, kRoundJoin);
  EXPECT_EQ(miter, 3);
  EXPECT_EQ(adjust, 0);
  EXPECT_EQ(tolerance, 0.25);
  // The optional outputs may be left out.
  getStrokeStyleValues(*style, &width, &phase, &count, &dashes, &start, nullptr, &join, &miter,
                       &adjust, nullptr);
}

TEST(StrokeStyle, RecordsAreRecycled) {
  StrokeStyleHandle first;
  makeStrokeStyle(first, 0, nullptr, 0, 0, 0, 1, 1, 0, 10, 0.75);
  // Kept only to compare addresses: after reset the record belongs to the pool again.
  sStrokeStyle* const address = first.get();
  first.reset();
  StrokeStyleHandle second;
  makeStrokeStyle(second, 0, nullptr, 0, 0, 0, 1, 3, 0, 10, 0.75);
  EXPECT_EQ(second.get(), address);  // the pool is a stack of free records
  const std::size_t chunks = strokeStylePool().chunkCount();
  // Each round holds two records at once and returns both, so 100 rounds must get by with the same
  // few. One more chunk is allowed in case the free records run out at first.
  for (int round = 0; round < 100; ++round) {
    StrokeStyleHandle a, b;
    makeStrokeStyle(a, 0, nullptr, 0, 0, 0, 1, 1, 0, 10, 0.75);
    // The temporary vector dies at the end of this statement, which the style survives because it
    // has its own copy of the dashes.
    makeStrokeStyle(b, 12, std::vector<double>(12, 1.0).data(), 0, 0, 0, 1, 1, 0, 10, 0.75);
  }
  EXPECT_LE(strokeStylePool().chunkCount(), chunks + 1);
}

// Only the width is set by the hairline itself; the other values checked here are the record's own
// defaults.
TEST(StrokeStyle, HairlineHasZeroWidth) {
  const sStrokeStyle& hairline = hairlineStrokeStyle();
  EXPECT_EQ(hairline.width, 0);
  EXPECT_EQ(hairline.startCap, kButtCap);
  EXPECT_EQ(hairline.join, kMiterJoin);
  EXPECT_EQ(hairline.miterLimit, 10);
  EXPECT_EQ(hairline.adjust, 1);
  EXPECT_EQ(hairline.tolerance, 0.75);
  EXPECT_EQ(hairline.dashCount, 0u);
  EXPECT_EQ(&hairlineStrokeStyle(), &hairline);
}

}  // namespace
}  // namespace BTESS
