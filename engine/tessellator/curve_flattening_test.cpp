/*
 * Checks the helpers against small inputs whose results can be worked out by hand, mostly with
 * exact comparison. The curve tests collect the flattener's callbacks into a vector, the chain
 * test follows one chain through overflow, restore and rewind, and the remaining tests compare
 * boxes, table values and dash arrays with expected numbers.
 */
#include "engine/tessellator/curve_flattening.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "engine/tessellator/gpu_interfaces.h"
#include "engine/tessellator/round_arc_factors.h"
#include "engine/tessellator/stroke_style.h"

namespace BTESS {
namespace {

std::vector<sPoint> flatten(sPoint p0, sPoint p1, sPoint p2, sPoint p3, double tol) {
  std::vector<sPoint> out;
  // The lambda captures nothing, so it converts to the plain function pointer; the vector travels
  // through the data pointer instead. The start point p0 is not in the result.
  flattenCubic([](void* data, double x, double y) {
    static_cast<std::vector<sPoint>*>(data)->push_back({x, y});
  }, &out, 0, p0, p1, p2, p3, tol);
  return out;
}

TEST(FlattenCubic, StraightAndTinyCurvesGiveOnePoint) {
  EXPECT_EQ(flatten({0, 0}, {1, 1}, {2, 2}, {3, 3}, 0.25), (std::vector<sPoint>{{3, 3}}));
  // Chord shorter than tol / 4, controls within the grown box.
  EXPECT_EQ(flatten({0, 0}, {0.05, 0.2}, {0.01, -0.2}, {0.05, 0}, 0.25),
            (std::vector<sPoint>{{0.05, 0}}));
}

TEST(FlattenCubic, QuarterCircleWithinTolerance) {
  const double k = kRoundArcFactors[0];
  const std::vector<sPoint> points = flatten({100, 0}, {100, 100 * k}, {100 * k, 100}, {0, 100}, 0.25);
  ASSERT_GT(points.size(), 4u);
  // The end point is handed through without arithmetic, so exact equality holds here, while the
  // points before it come from repeated halving.
  EXPECT_EQ(points.back(), (sPoint{0, 100}));
  for (const sPoint& p : points) EXPECT_NEAR(std::hypot(p.x, p.y), 100, 0.3);
}

TEST(FlattenCubic, NeverMoreThan65536Pieces) {
  const double nan = std::nan("");
  // The NaN control point fails the flatness test at each level, so only the depth limit ends the
  // splitting: 16 levels of halving give 65536 pieces.
  EXPECT_EQ(flatten({0, 0}, {nan, 0}, {0, 0}, {1, 1}, 0.25).size(), 65536u);
}

TEST(RoundArcFactors, GeneratedFromTheirFormula) {
  EXPECT_EQ(kRoundArcFactors[0], 0.552284749831);
  EXPECT_EQ(kRoundArcFactors[91], 0.263334607605);
  EXPECT_EQ(kRoundArcFactors[128], 0);
  // For k = 0 the angle is 90 degrees, a quarter of it is 22.5, and 4/3 of its tangent is 0.5523.
  // The tolerance is half a unit in the twelfth decimal, the precision of the values above.
  for (int k = 0; k < kRoundArcFactorCount; ++k)
    EXPECT_NEAR(kRoundArcFactors[k], 4.0 / 3.0 * std::tan(std::acos(k / 128.0) / 4), 5e-13);
}

TEST(BlockChain, AppendMovesOnWhenTheBlockIsFull) {
  CBlockChain chain;
  chain.append(CBlockChain::kBlockBytes - 16);
  CBlockChain::Block* first = chain.current();
  void* room = chain.append(24);  // 16 left: the next block
  EXPECT_NE(chain.current(), first);
  EXPECT_EQ(room, chain.current()->data);
  const CBlockChain::Saved saved = chain.save();
  chain.append(100);
  chain.restore(saved);
  // The saved cursor stood 24 bytes into the second block, so the 100 bytes appended after the
  // save are given up and their room is handed out again.
  EXPECT_EQ(chain.append(8), static_cast<unsigned char*>(room) + 24);
  chain.rewind();
  EXPECT_EQ(chain.current(), first);
  EXPECT_EQ(chain.append(8), first->data);
  EXPECT_NE(first->next, nullptr);  // kept for reuse
  EXPECT_THROW(chain.append(CBlockChain::kBlockBytes + 1), std::bad_alloc);
}

TEST(Boxes, EmptyBoxAndOutset) {
  sBox box;
  initEmptyBox(box);
  EXPECT_EQ(box, (sBox{3e38, 3e38, -3e38, -3e38}));
  extendBox(box, 2, -1);
  EXPECT_EQ(box, (sBox{2, -1, 2, -1}));

  StrokeStyleHandle style;
  makeStrokeStyle(style, 0, nullptr, kSquareCap, kSquareCap, kRoundJoin, 1, 4, 0, 10, 0.75);
  sBox grown{0, 0, 10, 10};
  strokeBoundsOutset(*style, grown, kIdentityMatrix);
  // Half of the width 4, times the square cap factor. The limit of 10 plays no part because the
  // join is round.
  EXPECT_EQ(grown.maxX, 10 + 2 * 1.4140000343322754);
  // A miter join's limit wins; a scale of 3 multiplies.
  makeStrokeStyle(style, 0, nullptr, kButtCap, kButtCap, kMiterJoin, 1, 4, 0, 5, 0.75);
  grown = {0, 0, 10, 10};
  strokeBoundsOutset(*style, grown, makeTypedMatrix(3, 0, 0, 1, 0, 0));
  // Limit 5 times half width 2 times scale 3 gives 30. The larger scale applies to both axes,
  // although this matrix stretches only x.
  EXPECT_EQ(grown.minX, -30);
  // A hairline reaches 0.005.
  makeStrokeStyle(style, 0, nullptr, kButtCap, kButtCap, kRoundJoin, 1, 0, 0, 10, 0.75);
  grown = {0, 0, 10, 10};
  strokeBoundsOutset(*style, grown, kIdentityMatrix);
  EXPECT_EQ(grown.maxY, 10 + 0.004999999888241291);
}

TEST(AdjustDashArray, Table) {
  struct Case {
    std::vector<double> in;
    std::int32_t startCap, endCap;
    double minimum;
    std::vector<double> out;
  };
  // In order: a single dash is doubled to {1, 1} and then takes the whole gap; a round cap at one
  // end turns borrowing off even with a minimum of 100; only the short first dash borrows; an odd
  // count is written twice.
  const Case cases[] = {
      {{1}, kButtCap, kButtCap, 2, {2, 0}},
      {{3, 1}, kRoundCap, kButtCap, 100, {3, 1}},
      {{0.5, 3, 4, 1}, kButtCap, kButtCap, 1, {1, 2.5, 4, 1}},
      {{1, 2, 3}, kButtCap, kButtCap, 0, {1, 2, 3, 1, 2, 3}},
  };
  for (const Case& c : cases) {
    // Starts at a value no case produces, so a count left unwritten would show.
    std::uint64_t count = 99;
    DashArray out = adjustDashArray(c.in.data(), c.in.size(), c.startCap, c.endCap, c.minimum,
                                    count);
    EXPECT_EQ(std::vector<double>(out.get(), out.get() + count), c.out);
  }
  std::uint64_t count = 99;
  EXPECT_EQ(adjustDashArray(nullptr, 0, 0, 0, 1, count), nullptr);
  EXPECT_EQ(count, 0u);
}

TEST(ClipBounds, MappedOnceAndCached) {
  gpu::gpuPainterState element;
  EXPECT_FALSE(clipBounds(element).has_value());
  element.hasClip = true;
  // A quarter turn with scaling maps corner (0, 0) to (100, 0) and (10, 20) to (80, 20). The x
  // values come out in descending order, so the box is right only if minimum and maximum are
  // sorted after mapping.
  const double matrix[6] = {0, 2, -1, 0, 100, 0};
  const double rect[4] = {0, 0, 10, 20};
  std::copy(matrix, matrix + 6, element.clipMatrix);
  std::copy(rect, rect + 4, element.clipRect);
  EXPECT_EQ(clipBounds(element), (sBox{80, 0, 100, 20}));
  element.clipRect[2] = 1000;  // cached: not mapped again
  EXPECT_EQ(clipBounds(element), (sBox{80, 0, 100, 20}));
}

}  // namespace
}  // namespace BTESS
