/*
 * Checks the path builder, the stroke job and the transform helpers against numbers worked out by
 * hand, without stroking an outline. The builder tests feed in ops and read back size, ops and
 * points. The job tests fill an sStrokeJob through init and inspect the fields derived from its
 * arguments. Each test builds its own objects, so they can run in any order.
 */
#include "engine/tessellator/stroke_job.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <new>

namespace BTESS {
namespace {

// An op with no current point spoils the builder for good: the later moveTo and lineTo do not
// revive it, and resultCount stays at 0.
TEST(PathBuilder, DrawingBeforeAMoveToInvalidatesForGood) {
  CPathBuilder b;
  b.lineTo(1, 1);
  EXPECT_FALSE(b.valid());
  b.moveTo(0, 0);
  b.lineTo(2, 2);
  EXPECT_FALSE(b.valid());
  EXPECT_EQ(b.resultCount(), 0u);
}

TEST(PathBuilder, ClosePathRepeatsTheLastMoveToOnce) {
  CPathBuilder b;
  b.closePath();  // nothing to close
  EXPECT_EQ(b.size(), 0u);
  b.moveTo(1, 2);
  b.lineTo(3, 4);
  b.moveTo(5, 6);  // not merged
  b.lineTo(7, 8);
  b.closePath();
  b.closePath();
  // Two moveTos, two lineTos and one kClosePath make 5, as the second closePath adds nothing. The
  // close entry carries the point of the latest moveTo, not of the first.
  ASSERT_EQ(b.size(), 5u);
  EXPECT_EQ(b.ops()[4], kClosePath);
  EXPECT_EQ(b.points()[4], (sPoint{5, 6}));
  EXPECT_EQ(b.ops()[2], kMoveTo);
}

TEST(PathBuilder, GrowsFromInlineRoomKeepingContent) {
  CPathBuilder b;
  EXPECT_EQ(b.capacity(), 64u);
  b.moveTo(0, 0);
  for (int i = 1; i < 200; ++i) b.lineTo(i, -i);
  b.curveTo(1, 2, 3, 4, 5, 6);
  // One moveTo, 199 lineTos and the three entries of a curve make 203, so the curve's end point
  // sits at 202.
  ASSERT_EQ(b.size(), 203u);
  EXPECT_GE(b.capacity(), 203u);
  for (int i = 1; i < 200; ++i) ASSERT_EQ(b.points()[i], (sPoint{double(i), double(-i)}));
  EXPECT_EQ(b.ops()[200], kCurveTo);
  EXPECT_EQ(b.points()[202], (sPoint{5, 6}));
}

TEST(PathBuilder, SizeHintsAreCapped) {
  CPathBuilder small(10);
  EXPECT_EQ(small.capacity(), 64u);
  CPathBuilder huge(std::numeric_limits<std::uint64_t>::max());
  EXPECT_LE(huge.capacity(), 1u << 12);
  huge.moveTo(0, 0);
  EXPECT_TRUE(huge.valid());
}

TEST(PathBuilder, AppendScaledReplaysUntilAnUnknownOp) {
  const sPoint pts[] = {{1, 1}, {2, 1}, {3, 3}, {4, 4}, {5, 5}, {0, 0}, {9, 9}};
  const std::uint32_t ops[] = {kMoveTo, kLineTo, kCurveTo, kCurveTo, kCurveTo, kClosePath, 7};
  CPathBuilder b;
  // Replay stops at op 7, so six of the seven entries arrive. The close entry ignores its own (0,
  // 0) and takes the scaled moveTo, 1 * 10 on both axes.
  b.appendScaled(7, pts, ops, 10);
  ASSERT_EQ(b.size(), 6u);
  EXPECT_EQ(b.points()[4], (sPoint{50, 50}));
  EXPECT_EQ(b.points()[5], (sPoint{10, 10}));
}

// The box grows by twice the width, times the miter limit for miter joins. Width 3 and limit 10
// give 60, so 0..100 by 0..50 becomes -60..160 by -60..110. A limit of 0.5 acts as 1, and a round
// join ignores its limit of 25.
TEST(StrokeJob, ClipBoxOnlyForSolidStrokesWithinTheMiterReach) {
  const sBox clip{0, 0, 100, 50};
  struct Case {
    std::int32_t join;
    double miterLimit;
    std::uint64_t dashes;
    bool hasBox;
    double grow;
  } cases[] = {
      {kMiterJoin, 10, 0, true, 2 * 10 * 3},
      {kMiterJoin, 25, 0, false, 0},
      {kRoundJoin, 25, 0, true, 2 * 3},
      {kBevelJoin, 4, 0, true, 2 * 3},
      {kMiterJoin, 0.5, 0, true, 2 * 3},
      {kRoundJoin, 4, 2, false, 0},
  };
  const double dash[2] = {1, 1};
  for (const Case& c : cases) {
    sStrokeJob job;
    sStrokeJob::init(job, 0, nullptr, nullptr, kButtCap, c.join, c.dashes, dash, 3,
                     c.miterLimit, 0, kIdentityMatrix, 0, &clip, kSameAsStartCap);
    EXPECT_EQ(job.hasClipBox, c.hasBox) << c.join << " " << c.miterLimit;
    if (c.hasBox) {
      EXPECT_EQ(job.clipBox, (sBox{-c.grow, -c.grow, 100 + c.grow, 50 + c.grow}));
    }
    EXPECT_EQ(job.endCap, kButtCap);
    EXPECT_EQ(job.widthCopy, 3);
  }
}

TEST(StrokeJob, UserToleranceAndScaledCopy) {
  const sPoint pts[] = {{100, 200}, {300, 400}};
  const std::uint32_t ops[] = {kMoveTo, kLineTo};
  const double dash[] = {10, 20};
  sStrokeJob job;
  sStrokeJob::init(job, 2, pts, ops, kRoundCap, kRoundJoin, 2, dash, 100, 4, 5,
                   makeTypedMatrix(2, 0, 0, 2, 7, 9), 1, nullptr, kSquareCap);
  EXPECT_EQ(job.userTolerance(), 0.125);
  // Lengths are divided by 100 and the matrix scale is multiplied by it, so 200 * 3 is the old 2 *
  // 300. The tolerance is a length too: 0.125 / 100.
  sScaledStrokeJob scaled(job, 100);
  EXPECT_EQ(scaled.job.points[1], (sPoint{3, 4}));
  EXPECT_EQ(scaled.job.width, 1);
  EXPECT_EQ(scaled.job.widthCopy, 1);
  EXPECT_EQ(scaled.job.dashes[1], 0.2);
  EXPECT_EQ(scaled.job.dashPhase, 0.05);
  EXPECT_EQ(scaled.job.transform.a, 200);
  EXPECT_EQ(scaled.job.transform.tx, 700);
  EXPECT_EQ(scaled.job.userTol, 0.00125);
  EXPECT_EQ(scaled.job.useInput, 0);
  EXPECT_EQ(scaled.job.endCap, kSquareCap);
  EXPECT_EQ(dash[1], 20);  // the caller's dashes are untouched

  sStrokeJob fine;
  sStrokeJob::init(fine, 0, nullptr, nullptr, 0, 0, 0, nullptr, 1, 1, 0,
                   makeTypedMatrix(1e30, 0, 0, 1e30, 0, 0), 0, nullptr, 0);
  // 0.25 / 1e30 would be 2.5e-31; the result stops at a floor of 2^-44 instead.
  EXPECT_EQ(fine.userTolerance(), 0x1p-44);
}

TEST(StrokeTransform, ThinTestAndWidthAdjustment) {
  const sTypedMatrix two = makeTypedMatrix(2, 0, 0, 2, 0, 0);
  // Thinness is judged on the device width, here twice the width given. Without the flag the bound
  // is 0.5 (0.48 is thin, 0.5 is not); with it, 1.2 (1.18 is thin, 1.2 is not).
  EXPECT_TRUE(isThinStroke(2, false, two, 0.24));
  EXPECT_FALSE(isThinStroke(2, false, two, 0.25));
  EXPECT_TRUE(isThinStroke(2, true, two, 0.59));
  EXPECT_FALSE(isThinStroke(2, true, two, 0.6));

  // Device width 3.4 → 2, 1.2 → 0 on a uniform transform.
  EXPECT_DOUBLE_EQ(adjustStrokeWidth(true, two, 0, 1.7, 0), 1.0);
  EXPECT_EQ(adjustStrokeWidth(true, two, 0, 0.6, 0), 0.0);
  // Flag clear, non-uniform, or wider than 1000 device units: unchanged.
  EXPECT_EQ(adjustStrokeWidth(false, two, 0, 1.7, 0), 1.7);
  EXPECT_EQ(adjustStrokeWidth(true, makeTypedMatrix(2, 0, 0, 3, 0, 0), 0, 1.7, 0), 1.7);
  EXPECT_EQ(adjustStrokeWidth(true, two, 0, 600, 0), 600);
  // A zero smaller scale has no pixel grid: the width comes back.
  EXPECT_EQ(adjustStrokeWidth(true, makeTypedMatrix(2, 0, 0, 0, 0, 0), 0, 1.7, 0), 1.7);
  EXPECT_EQ(adjustStrokeWidth(true, makeTypedMatrix(0, 0, 0, 0, 0, 0), 0, 1.7, 0), 1.7);
}

TEST(StrokeTransform, SegmentAndLineIntersections) {
  sPoint x;
  ASSERT_TRUE(intersectSegments(x, {0, 0}, {4, 4}, {0, 4}, {4, 0}, false));
  EXPECT_EQ(x, (sPoint{2, 2}));
  // Identical segments never cross.
  EXPECT_FALSE(intersectSegments(x, {0, 0}, {4, 4}, {0, 0}, {4, 4}, false));
  // Segments that would meet beyond their ends.
  EXPECT_FALSE(intersectSegments(x, {0, 0}, {1, 1}, {0, 4}, {4, 0}, false));
  // Lines have no ends: (0, 0)-(1, 1) missed the other segment above, yet its line meets it at (2,
  // 2).
  ASSERT_TRUE(intersectLines(x, {0, 0}, {1, 1}, {0, 4}, {4, 0}));
  EXPECT_EQ(x, (sPoint{2, 2}));
  EXPECT_FALSE(intersectLines(x, {0, 0}, {1, 0}, {0, 1}, {1, 1}));  // parallel
  // Touch: Q1 on the line of P, Q2 on its positive side.
  EXPECT_FALSE(intersectSegments(x, {0, 0}, {4, 0}, {2, 0}, {2, 3}, false));
  EXPECT_FALSE(intersectSegments(x, {0, 0}, {4, 0}, {2, 0}, {2, -3}, true));
  // With the last argument set, a touch counts from one side of P only, so of two segments leaving
  // (2, 0) upwards and downwards just one is a crossing.
  ASSERT_TRUE(intersectSegments(x, {0, 0}, {4, 0}, {2, 0}, {2, 3}, true));
  EXPECT_EQ(x, (sPoint{2, 0}));
  // A NaN crosses nothing.
  const double nan = std::numeric_limits<double>::quiet_NaN();
  EXPECT_FALSE(intersectSegments(x, {0, 0}, {4, 4}, {nan, 4}, {4, 0}, false));
}

}  // namespace
}  // namespace BTESS
