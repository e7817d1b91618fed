#include "engine/textextract/oriented_box.h"

#include <gtest/gtest.h>

#include <cmath>

namespace morvane::pdf::textextract {
namespace {

OrientedBox Fixed(double dx, double dy, double along0, double along1, double across0,
                  double across1) {
  OrientedBox box;
  box.flags = 0;
  box.directionX = dx;
  box.directionY = dy;
  box.alongMin = along0;
  box.alongMax = along1;
  box.acrossMin = across0;
  box.acrossMax = across1;
  return box;
}

OrientedBox Free(double dx, double dy) {
  OrientedBox box = Fixed(dx, dy, 0, 1, 0, 1);
  box.flags = OrientedBox::kFreeOrientation;
  return box;
}

TEST(OrientedBoxes, DirectionsCompare) {
  const double c = std::cos(0.3), s = std::sin(0.3);
  struct Case {
    const char* what;
    OrientedBox a, b;
    BoxRelation relation;
  };
  const Case cases[] = {
      {"an empty box", Free(1, 0), OrientedBox{}, kIncomparable},
      {"within 8 degrees", Fixed(1, 0, 0, 1, 0, 1), Fixed(0.995, 0.0998, 0, 1, 0, 1), kSame},
      {"a fixed box never turns", Fixed(1, 0, 0, 1, 0, 1), Free(0, 1), kIncomparable},
      {"a free box, left", Free(1, 0), Free(0, 1), kQuarterTurnLeft},
      {"a free box, right", Free(1, 0), Free(0, -1), kQuarterTurnRight},
      {"a free box, half", Free(1, 0), Free(-1, 0), kHalfTurn},
      {"a free box, oblique", Free(1, 0), Free(c, s), kOblique},
  };
  for (const Case& k : cases) EXPECT_EQ(CompareDirection(k.a, k.b), k.relation) << k.what;
}

TEST(OrientedBoxes, FramesTurn) {
  const OrientedBox box = Fixed(1, 0, 1, 2, 3, 4);
  const OrientedBox left = ExpressInFrame(box, kQuarterTurnLeft);
  EXPECT_EQ(left.directionY, 1);
  EXPECT_EQ(left.alongMin, 3);
  EXPECT_EQ(left.alongMax, 4);
  EXPECT_EQ(left.acrossMin, -2);
  EXPECT_EQ(left.acrossMax, -1);
  // Turning back gives the box again.
  const OrientedBox back = ExpressInFrame(left, kQuarterTurnRight);
  EXPECT_EQ(back.directionX, 1);
  EXPECT_EQ(back.alongMin, 1);
  EXPECT_EQ(back.acrossMax, 4);
  const OrientedBox half = ExpressInFrame(box, kHalfTurn);
  EXPECT_EQ(half.alongMin, -2);
  EXPECT_EQ(half.acrossMax, -3);
  EXPECT_TRUE(ExpressInFrame(box, kOblique).empty());
  EXPECT_TRUE(ExpressInFrame(box, kIncomparable).empty());
}

TEST(OrientedBoxes, JoinsGrowForwards) {
  const OrientedBox glyph = OrientedBox::FromRectangle(0, 0, 10, 10);
  // A glyph after another: a horizontal run, its orientation now fixed.
  const OrientedBox run = Join(glyph, OrientedBox::FromRectangle(11, 0, 10, 10));
  EXPECT_FALSE(run.empty());
  EXPECT_EQ(run.directionX, 1);
  EXPECT_EQ(run.alongMax, 21);
  EXPECT_FALSE(run.freeOrientation());
  // A glyph stacked above: the join turns a quarter turn to run upwards.
  const OrientedBox column = Join(glyph, OrientedBox::FromRectangle(0, 12, 10, 10));
  ASSERT_FALSE(column.empty());
  EXPECT_EQ(column.directionX, 0);
  EXPECT_EQ(column.directionY, 1);
  EXPECT_EQ(column.alongMin, 0);
  EXPECT_EQ(column.alongMax, 22);
  EXPECT_FALSE(column.freeOrientation());
  // A mark inside the glyph: nothing grows, the orientation stays free.
  EXPECT_TRUE(Join(glyph, OrientedBox::FromRectangle(2, 2, 3, 3)).freeOrientation());
  // Joins never grow backwards.
  EXPECT_TRUE(Join(glyph, OrientedBox::FromRectangle(0, -12, 10, 10)).empty());
  const OrientedBox line = Fixed(1, 0, 10, 20, 0, 10);
  EXPECT_TRUE(Join(line, Fixed(1, 0, 0, 5, 0, 10)).empty());
  // Back by less than a tenth of its own length is still forwards.
  EXPECT_FALSE(Join(line, Fixed(1, 0, 9.5, 30, 0, 10)).empty());
  // A line further across continues a line (in a frame where across grows
  // down the page); one the other way does not.
  const OrientedBox paragraph = JoinAcross(Fixed(1, 0, 0, 100, 20, 30), Fixed(1, 0, 0, 90, 35, 45));
  ASSERT_FALSE(paragraph.empty());
  EXPECT_EQ(paragraph.directionX, 1);
  EXPECT_EQ(paragraph.acrossMax, 45);
  EXPECT_EQ(paragraph.alongMax, 100);
  EXPECT_TRUE(JoinAcross(Fixed(1, 0, 0, 100, 20, 30), Fixed(1, 0, 0, 90, 5, 15)).empty());
}

// Right-to-left text placed in logical order grows backwards: the join
// keeps the first box's direction and fixes its orientation; two free
// boxes that stack grow across, which no backward join takes.
TEST(OrientedBoxes, BackwardJoinsGrowLeftwards) {
  const OrientedBox glyph = OrientedBox::FromRectangle(20, 0, 10, 10);
  const OrientedBox run = JoinBackwards(glyph, OrientedBox::FromRectangle(9, 0, 10, 10));
  ASSERT_FALSE(run.empty());
  EXPECT_EQ(run.directionX, 1);
  EXPECT_EQ(run.alongMin, 9);
  EXPECT_EQ(run.alongMax, 30);
  EXPECT_FALSE(run.freeOrientation());
  EXPECT_TRUE(Join(glyph, OrientedBox::FromRectangle(9, 0, 10, 10)).empty());
  EXPECT_TRUE(JoinBackwards(glyph, OrientedBox::FromRectangle(20, -12, 10, 10)).empty());
  // A fixed line takes a box before it, or inside it.
  const OrientedBox line = Fixed(1, 0, 10, 20, 0, 10);
  EXPECT_EQ(JoinBackwards(line, Fixed(1, 0, 0, 5, 0, 10)).alongMin, 0);
  EXPECT_EQ(JoinBackwards(line, Fixed(1, 0, 12, 15, 0, 10)).alongLength(), 10);
  // Boxes of other directions share no frame.
  EXPECT_TRUE(JoinBackwards(line, Fixed(0, 1, 0, 5, 0, 10)).empty());
}

TEST(OrientedBoxes, AJoinAllowingTurnRewritesTheSecondBox) {
  const OrientedBox line = Fixed(1, 0, 0, 100, 0, 10);
  OrientedBox turned = Fixed(0, 1, 0, 8, -110, -102);
  EXPECT_TRUE(JoinAllowingTurn(line, turned, false).empty());
  const OrientedBox joined = JoinAllowingTurn(line, turned, true);
  ASSERT_FALSE(joined.empty());
  EXPECT_EQ(joined.alongMax, 110);
  EXPECT_EQ(turned.directionX, 1);
  EXPECT_EQ(turned.alongMin, 102);
  // Not when it would more than double the line's height.
  OrientedBox tall = Fixed(0, 1, 0, 30, -110, -102);
  EXPECT_TRUE(JoinAllowingTurn(line, tall, true).empty());
}

TEST(RunningStatistics, SamplesMergeAndTolerate) {
  RunningStatistic stat;
  AddSample(stat, RunningStatistic{});
  EXPECT_EQ(stat.count, 0u);
  AddSample(stat, RunningStatistic::Sample(4, 2));
  EXPECT_EQ(stat.count, 2u);
  EXPECT_EQ(stat.min, 4);
  EXPECT_EQ(stat.max, 4);
  // One sample: the relative term alone.
  EXPECT_DOUBLE_EQ(Tolerance(RunningStatistic::Sample(12), 3, 0.25), 3);
  EXPECT_DOUBLE_EQ(Tolerance(RunningStatistic::Sample(-12), 3, 0.25), 3);
  EXPECT_TRUE(IsWithin(RunningStatistic::Sample(12), 12, 0, 0));
  EXPECT_FALSE(IsWithin(RunningStatistic::Sample(12), 12.1, 0, 0));
  EXPECT_FALSE(IsWithin(RunningStatistic{}, 0, 1, 1));
  AddSample(stat, RunningStatistic::Sample(10, 1));
  EXPECT_DOUBLE_EQ(stat.mean, 6);
  EXPECT_DOUBLE_EQ(stat.sumSquares, 24);
  EXPECT_EQ(stat.max, 10);
  // The spread: sqrt(24 / 2) standard deviations.
  EXPECT_DOUBLE_EQ(Tolerance(stat, 1, 0), std::sqrt(12.0));
  EXPECT_TRUE(IsWithin(stat, 9.4, 1, 0));
  EXPECT_FALSE(IsWithin(stat, 9.5, 1, 0));
  EXPECT_TRUE(Overlaps(RunningStatistic::Sample(10), RunningStatistic::Sample(12), 0, 0.1));
  EXPECT_FALSE(Overlaps(RunningStatistic::Sample(10), RunningStatistic::Sample(13), 0, 0.1));
  EXPECT_FALSE(Overlaps(RunningStatistic{}, RunningStatistic::Sample(13), 0, 0.1));
}

TEST(RunningStatistics, LargeCountsDoNotWrap) {
  // 65,536 glyphs: count squared does not wrap to 0.
  const RunningStatistic glyphs = RunningStatistic::Sample(10, 65536);
  EXPECT_DOUBLE_EQ(Tolerance(glyphs, 0, 1), 10.0 / 65536 / 65536);
  EXPECT_FALSE(IsWithin(glyphs, 10.5, 0, 1));
  // Counts past 32 bits merge by their real weights.
  RunningStatistic many = RunningStatistic::Sample(0, std::uint64_t{1} << 32);
  AddSample(many, RunningStatistic::Sample(2, std::uint64_t{1} << 32));
  EXPECT_EQ(many.count, std::uint64_t{1} << 33);
  EXPECT_DOUBLE_EQ(many.mean, 1);
}

TEST(RunningStatistics, FontSizesAndDropCaps) {
  const std::array<std::uintptr_t, 2> serif{1, 2}, sans{3, 4};
  FontSizeStatistic cap;
  AddFontSize(cap, serif, 1, 30);
  EXPECT_TRUE(IsDropCapCandidate(cap, 12));
  EXPECT_FALSE(IsDropCapCandidate(cap, 16));  // 30 is not above 1.9 x 16
  FontSizeStatistic mixed = cap;
  AddFontSize(mixed, sans, 1, 30);
  EXPECT_EQ(mixed.font, (std::array<std::uintptr_t, 2>{}));
  EXPECT_FALSE(IsDropCapCandidate(mixed, 12));
  FontSizeStatistic many;
  AddFontSize(many, serif, 13, 30);
  EXPECT_FALSE(IsDropCapCandidate(many, 12));
  FontSizeStatistic merged;
  MergeFontSizeStatistics(merged, FontSizeStatistic{});
  EXPECT_EQ(merged.sizes.count, 0u);
  MergeFontSizeStatistics(merged, cap);
  EXPECT_EQ(merged.font, serif);
  EXPECT_EQ(merged.sizes.count, 1u);
  WidthAndHeight sizes;
  AddWidthAndHeight(sizes, OrientedBox::FromRectangle(0, 0, 7, 3));
  EXPECT_EQ(sizes.first.mean, 7);
  EXPECT_EQ(sizes.second.mean, 3);
}

}  // namespace
}  // namespace morvane::pdf::textextract
