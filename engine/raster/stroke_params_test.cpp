// Stroke set-up: effective widths, the hairline threshold, the cull
// rectangle and out-codes, line intersection, and contours built from
// lines and curves (monotone splits, flattening, culling with bridges,
// closing).
#include "engine/raster/stroke_params.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>

#include "engine/raster/line_intersection.h"
#include "engine/raster/stroke_contour.h"
#include "engine/raster/stroke_test_support.h"

namespace morvane::imaging_model::stroker {
namespace {

using namespace test_support;

TEST(StrokeParams, EffectiveWidths) {
  struct Case {
    const char* name;
    Matrix ctm;
    double width, expected;
  } cases[] = {
      {"uniform scale 2 narrows by a quarter pixel", {2, 0, 0, 2, 0, 0}, 1, 0.875},
      {"rotated uniform scale narrows too", {0, 2, -2, 0, 0, 0}, 1, 0.875},
      {"scales 2 and 1 keep the width", {2, 0, 0, 1, 0, 0}, 1, 1},
      {"above 1000 device pixels not narrowed", {2, 0, 0, 2, 0, 0}, 600, 600},
      {"narrowing stops at 0", {1, 0, 0, 1, 0, 0}, 0.1, 0},
      {"negative width is 0", {1, 0, 0, 1, 0, 0}, -3, 0},
      {"scale 0: the largest width", {0, 0, 0, 0, 0, 0}, 1, DBL_MAX},
  };
  for (const Case& c : cases) {
    const StrokeParams p(Style(c.width), c.ctm, kLargeClip);
    EXPECT_DOUBLE_EQ(p.width, c.expected) << c.name;
    EXPECT_DOUBLE_EQ(p.halfWidth, c.expected / 2) << c.name;
  }
}

TEST(StrokeParams, ThinUpToThreeTenthsOfAPixel) {
  const Matrix identity;
  EXPECT_TRUE(StrokeParams(Style(0.3), identity, kLargeClip).thin);
  EXPECT_FALSE(StrokeParams(Style(0.3000001), identity, kLargeClip).thin);
  EXPECT_TRUE(StrokeParams(Style(0), Matrix{100, 0, 0, 100, 0, 0}, kLargeClip).thin);
  EXPECT_TRUE(StrokeParams(Style(-5), Matrix{100, 0, 0, 100, 0, 0}, kLargeClip).thin);
  EXPECT_TRUE(StrokeParams(Style(50), Matrix{0, 0, 0, 0, 0, 0}, kLargeClip).thin);
  // NaN widths are hairlines.
  EXPECT_TRUE(StrokeParams(Style(std::nan("")), identity, kLargeClip).thin);
}

TEST(StrokeParams, TolerancesFollowTheScale) {
  const StrokeParams p(Style(1), Matrix{4, 0, 0, 4, 0, 0}, kLargeClip);
  EXPECT_DOUBLE_EQ(p.pixelSize, 0.25);
  EXPECT_DOUBLE_EQ(p.tolerance, 0.0625);
  EXPECT_DOUBLE_EQ(p.flattenTolerance, 0.0625);
  // Wide and dashed strokes keep their curves.
  EXPECT_EQ(StrokeParams(Style(95), Matrix{}, kLargeClip).flattenTolerance, 0);
  EXPECT_EQ(StrokeParams(Style(1, kButtCap, kMiterJoin, {2, 1}), Matrix{}, kLargeClip)
                .flattenTolerance,
            0);
}

TEST(StrokeParams, CullRectangle) {
  const mvk::int_rectangle clip{0, 0, 100, 50};
  // Grown by 2 x miter limit x width on every side.
  const StrokeParams miter(Style(1, kButtCap, kMiterJoin, {}, 0, 4), Matrix{}, clip);
  EXPECT_EQ(miter.cull, (Rectangle{-8, -8, 116, 66}));
  const StrokeParams round(Style(3, kButtCap, kRoundJoin, {}, 0, 40), Matrix{}, clip);
  EXPECT_EQ(round.cull, (Rectangle{-6, -6, 112, 62}));
  // Mapped back through the CTM.
  const StrokeParams scaled(Style(1, kButtCap, kBevelJoin), Matrix{2, 0, 0, 2, 10, 0}, clip);
  EXPECT_EQ(scaled.cull, (Rectangle{-7, -2, 54, 29}));
  // A negative width strokes as a hairline: the clip itself, never less.
  const StrokeParams negative(Style(-3, kButtCap, kBevelJoin), Matrix{}, clip);
  EXPECT_EQ(negative.cull, (Rectangle{0, 0, 100, 50}));
  // No culling with miter limits above 20, or when the CTM has no inverse.
  for (const StrokeParams& p :
       {StrokeParams(Style(1, kButtCap, kMiterJoin, {}, 0, 20.5), Matrix{}, clip),
        StrokeParams(Style(1), Matrix{0, 0, 0, 0, 0, 0}, clip)}) {
    EXPECT_EQ(p.cull.x, -DBL_MAX / 2);
    EXPECT_EQ(p.cull.width, DBL_MAX);
  }
  // Out-codes by region.
  const Rectangle r{0, 0, 10, 10};
  const struct {
    Point p;
    int code;
  } codes[] = {{{-1, -1}, 1}, {{5, -1}, 2}, {{11, -1}, 3}, {{11, 5}, 4}, {{11, 11}, 5},
               {{5, 11}, 6},  {{-1, 11}, 7}, {{-1, 5}, 8}, {{5, 5}, 0},  {{10, 0}, 0}};
  for (const auto& c : codes) EXPECT_EQ(OutCode(r, c.p), c.code) << c.p.x << "," << c.p.y;
}

TEST(LineIntersection, LinesAndSegments) {
  double x = 7, y = 7;
  // Parallel: never.
  EXPECT_FALSE(IntersectLines(x, y, false, 0, 0, 1, 1, 0, 1, 1, 2));
  EXPECT_FALSE(IntersectLines(x, y, true, 0, 0, 1, 1, 0, 1, 1, 2));
  EXPECT_EQ(x, 7);
  // Lines meeting outside both segments: only without the segment test.
  EXPECT_TRUE(IntersectLines(x, y, false, 0, 0, 1, 0, 5, 1, 5, 2));
  EXPECT_DOUBLE_EQ(x, 5);
  EXPECT_DOUBLE_EQ(y, 0);
  EXPECT_FALSE(IntersectLines(x, y, true, 0, 0, 1, 0, 5, 1, 5, 2));
  // Crossing segments.
  EXPECT_TRUE(IntersectLines(x, y, true, 0, 0, 4, 4, 0, 4, 4, 0));
  EXPECT_DOUBLE_EQ(x, 2);
  EXPECT_DOUBLE_EQ(y, 2);
  // P1 on the line P3P4: with P2 on the positive side no crossing, on the
  // negative side P1 itself.
  EXPECT_FALSE(IntersectLines(x, y, true, 0, 0, 2, 0, 0, -1, 0, 1));
  x = y = 7;
  EXPECT_TRUE(IntersectLines(x, y, true, 0, 0, -2, 0, 0, -1, 0, 1));
  EXPECT_EQ(x, 0);
  EXPECT_EQ(y, 0);
}

struct ContourFixture : ::testing::Test {
  mvk::transient_heap heap{16384, 4096};
  StrokeParams params{Style(1), Matrix{}, {0, 0, 100, 100}};
};

TEST_F(ContourFixture, CurvesSplitWhereTheyTurn) {
  Contour c(heap, params, false);
  // A circle of four quarter cubics: each already monotone.
  const double k = 0.5522847498 * 10;
  c.AddCurve({10, 0}, {10, k}, {k, 10}, {0, 10});
  c.AddCurve({0, 10}, {-k, 10}, {-10, k}, {-10, 0});
  c.AddCurve({-10, 0}, {-10, -k}, {-k, -10}, {0, -10});
  c.AddCurve({0, -10}, {k, -10}, {10, -k}, {10, 0});
  EXPECT_EQ(c.size(), 4u);
  EXPECT_TRUE(c.hasCurves());
  c.Reset();
  EXPECT_TRUE(c.empty());
  EXPECT_FALSE(c.hasCurves());
  // An S with a vertical tangent in the middle: two pieces, no vertex where
  // they meet.
  c.AddCurve({0, 0}, {10, 0}, {0, 10}, {10, 10});
  ASSERT_EQ(c.size(), 2u);
  EXPECT_EQ(c.At(0).vertexFlags, ContourSegment::kStartVertex);
  EXPECT_EQ(c.At(1).vertexFlags, ContourSegment::kEndVertex);
  EXPECT_EQ(c.At(0).End(), c.At(1).Start());
  EXPECT_DOUBLE_EQ(c.At(0).End().x, 5);
  // Each piece is monotone: its inner control points lie between its ends.
  for (std::size_t i = 0; i < 2; ++i) {
    const Point* p = c.At(i).points;
    for (int j = 1; j < 3; ++j) {
      EXPECT_GE(p[j].x, std::min(p[0].x, p[3].x));
      EXPECT_LE(p[j].x, std::max(p[0].x, p[3].x));
    }
  }
  c.Reset();
  // A cubic whose control points sit on its ends is a line.
  c.AddCurve({0, 0}, {0, 0}, {5, 5}, {5, 5});
  ASSERT_EQ(c.size(), 1u);
  EXPECT_EQ(c.At(0).kind, ContourSegment::kLine);
  EXPECT_THROW(c.At(1), mvk::corrupt_data);
  c.Reset();
  EXPECT_THROW(c.Last(), mvk::corrupt_data);
}

TEST_F(ContourFixture, FlattenedCurvesHaveAtMost64Lines) {
  // Under a scale of a million, a curve of 100 units would need far more.
  const StrokeParams fine(Style(1), Matrix{1e6, 0, 0, 1e6, 0, 0}, kLargeClip);
  ASSERT_GT(fine.flattenTolerance, 0);
  Contour c(heap, fine, false);
  c.AddFlattenedCurve(3, 0, {0, 0}, {0, 100}, {100, 100}, {100, 0});
  EXPECT_EQ(c.size(), 64u);
  EXPECT_EQ(c.At(0).vertexFlags, ContourSegment::kStartVertex);
  EXPECT_EQ(c.At(63).vertexFlags, ContourSegment::kEndVertex);
  EXPECT_EQ(c.At(30).vertexFlags, 0);
  // A chord shorter than a sixteenth of a pixel is one line.
  Contour small(heap, params, false);
  small.AddFlattenedCurve(3, 0, {0, 0}, {0.01, 0.02}, {0.03, 0.01}, {0.05, 0});
  EXPECT_EQ(small.size(), 1u);
}

TEST_F(ContourFixture, CulledPiecesAreBridged) {
  // The cull rectangle is the clip grown by 20 (miter limit 10, width 1).
  Contour c(heap, params, true);
  c.AddLine({50, 50}, {500, 50});
  c.AddLine({500, 50}, {500, 60});  // right of the rectangle: dropped
  c.AddLine({500, 60}, {600, 70});  // also
  c.AddLine({600, 70}, {50, 60});
  ASSERT_EQ(c.size(), 3u);
  EXPECT_EQ(c.At(1).vertexFlags, 0);  // the bridge
  EXPECT_EQ(c.At(1).Start(), (Point{500, 50}));
  EXPECT_EQ(c.At(1).End(), (Point{600, 70}));
  // Without culling (dashes) everything stays.
  Contour all(heap, params, false);
  all.AddLine({500, 50}, {500, 60});
  EXPECT_EQ(all.size(), 1u);
  // A miter limit above 20 switches culling off.
  const StrokeParams far(Style(1, kButtCap, kMiterJoin, {}, 0, 25), Matrix{}, {0, 0, 100, 100});
  Contour kept(heap, far, true);
  kept.AddLine({500, 50}, {500, 60});
  EXPECT_EQ(kept.size(), 1u);
}

TEST_F(ContourFixture, ClosingSnapsOrAddsALine) {
  Contour c(heap, params, false);
  c.AddLine({0, 0}, {10, 0});
  c.AddLine({10, 0}, {10, 10});
  c.Close({10, 10}, {0, 0});
  EXPECT_TRUE(c.closed());
  EXPECT_EQ(c.size(), 3u);
  c.Reset();
  // Back at the start within rounding: the last point becomes the start.
  c.AddLine({1, 1}, {10, 0});
  c.AddLine({10, 0}, {1 + 0x1p-52, 1});
  c.Close({1 + 0x1p-52, 1}, {1, 1});
  EXPECT_EQ(c.size(), 2u);
  EXPECT_EQ(c.Last().End(), (Point{1, 1}));
  c.Reset();
  // An empty subpath closed on itself: one zero-length line.
  c.Close({3, 3}, {3, 3});
  ASSERT_EQ(c.size(), 1u);
  EXPECT_EQ(c.At(0).Start(), c.At(0).End());
}

TEST(StrokeOutput, ElementsArriveOneWriteLate) {
  mvk::transient_heap heap(4096, 1024);
  TransientPathStack path(TransientAllocator{&heap});
  StrokeOutput out(path);
  out.MoveTo({0, 0});
  out.LineTo({1, 0});
  EXPECT_EQ(path.size(), 0u);
  EXPECT_EQ(out.current().kind, StrokeOutput::kLine);
  EXPECT_EQ(out.previous().kind, StrokeOutput::kMove);
  out.current().points[0] = {2, 0};  // a join moves the pending end
  out.CurveTo({3, 0}, {4, 1}, {4, 2});
  EXPECT_EQ(path.size(), 1u);
  out.ClosePath();
  out.Flush();
  out.Flush();
  std::vector<PathPoint> points;
  for (const PathPoint& p : path) points.push_back(p);
  const std::vector<PathPoint> expected = {MoveTo(0, 0),     LineTo(2, 0),     CurvePoint(3, 0),
                                           CurvePoint(4, 1), CurvePoint(4, 2), ClosePath()};
  EXPECT_EQ(points, expected);
}

}  // namespace
}  // namespace morvane::imaging_model::stroker
