// The stroke painters pulled pixel by pixel: hairline coverage on the 4 x 4
// sub-sample grid (4 per pixel for horizontal, vertical and 45° lines,
// never above 16, open subpaths without their closing edge), thick strokes
// filled from their outlines, the painter MakeStrokePainter picks, the GPU
// refusal, and the conversion of paths for the tessellator.
#include "engine/raster/stroke_painter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numeric>

#include "engine/raster/stroke_test_support.h"
#include "engine/raster/thin_stroke_bezier_sampler.h"

namespace morvane::imaging_model::stroker {
namespace {

using namespace test_support;

constexpr mvk::int_rectangle kArea{0, 0, 40, 40};

struct Painted {
  std::vector<std::uint8_t> bytes;
  mvk::int_rectangle bounds;
  int at(int x, int y) const { return bytes[(y - kArea.y0) * (kArea.x1 - kArea.x0) + x - kArea.x0]; }
  int Row(int y) const {
    int sum = 0;
    for (int x = kArea.x0; x < kArea.x1; ++x) sum += at(x, y);
    return sum;
  }
};

// The path stroked under the matrix (identity: device space) over kArea.
Painted Paint(const std::vector<PathPoint>& path, const LineStyle& style,
              const Matrix& ctm = Matrix{}) {
  PaintedStroke p = PaintStroke(path, style, ctm, kArea);
  return {std::move(p.bytes), p.bounds};
}

TEST(HairlinePainter, FourSubSamplesAPixel) {
  const LineStyle hairline = Style(0);
  // Horizontal: one sub-row of four sub-samples.
  const Painted h = Paint({MoveTo(2, 10.5), LineTo(30, 10.5)}, hairline);
  for (int x = 3; x < 29; ++x) EXPECT_EQ(h.at(x, 10), 64) << x;
  EXPECT_EQ(h.Row(9) + h.Row(11), 0);
  // Vertical at x = 10.3: sub-column 41 in every sub-row.
  const Painted v = Paint({MoveTo(10.3, 2), LineTo(10.3, 30)}, hairline);
  for (int y = 3; y < 29; ++y) {
    EXPECT_EQ(v.at(10, y), 64) << y;
    EXPECT_EQ(v.Row(y), 64) << y;
  }
  // 45°: one sub-column a sub-row, none counted twice where the pieces of
  // a polyline meet.
  const Painted d = Paint({MoveTo(2.1, 2.2), LineTo(20.1, 20.2), LineTo(38.1, 2.2)}, hairline);
  for (int y = 4; y < 19; ++y) EXPECT_EQ(d.Row(y), 2 * 64) << y;
  EXPECT_LE(d.Row(20), 2 * 64);
  EXPECT_GT(d.Row(20), 0);
}

TEST(HairlinePainter, NeverMoreThanSixteenSamples) {
  // Eight lines through one pixel row, two a sub-row, and a crossing pair.
  std::vector<PathPoint> path;
  for (int i = 0; i < 8; ++i) {
    path.push_back(MoveTo(5, 10.05 + i * 0.12));
    path.push_back(LineTo(35, 10.05 + i * 0.12));
  }
  path.insert(path.end(), {MoveTo(20, 5), LineTo(20, 15), MoveTo(15, 10.5), LineTo(25, 10.5)});
  const Painted p = Paint(path, Style(0));
  for (int x = 6; x < 34; ++x) EXPECT_EQ(p.at(x, 10), 255) << x;  // a full run
  for (int y = 5; y < 15; ++y)
    for (int x = 15; x < 25; ++x) EXPECT_LE(p.at(x, y), 255);
}

TEST(HairlinePainter, OnlyExplicitClosepathsClose) {
  const std::vector<PathPoint> open = {MoveTo(5.5, 5.5), LineTo(30.5, 5.5), LineTo(30.5, 30.5)};
  EXPECT_EQ(Paint(open, Style(0)).at(18, 18), 0);  // on the diagonal back to the start
  std::vector<PathPoint> closed = open;
  closed.push_back(ClosePath());
  EXPECT_GT(Paint(closed, Style(0)).at(18, 18), 0);
  // Pieces beyond the area draw nothing along its sides.
  const Painted beyond = Paint(
      {MoveTo(20.5, 20.5), LineTo(100.5, 20.5), LineTo(100.5, 30.5), LineTo(-50.5, 30.5),
       LineTo(-50.5, 25.5), LineTo(20.5, 25.5)},
      Style(0));
  for (int y = 21; y < 30; ++y) {
    EXPECT_EQ(beyond.at(0, y), y == 25 ? 64 : 0) << y;
    EXPECT_EQ(beyond.at(39, y), 0) << y;
  }
  EXPECT_EQ(beyond.at(30, 20), 64);
  // Entirely outside: nothing, with empty bounds.
  const Painted outside = Paint({MoveTo(100, 100), LineTo(200, 150)}, Style(0));
  EXPECT_EQ(outside.bounds, (mvk::int_rectangle{0, 0, 0, 0}));
  EXPECT_EQ(std::accumulate(outside.bytes.begin(), outside.bytes.end(), 0), 0);
}

TEST(HairlinePainter, AnEdgeOnASampleBoundaryAtTheRightEndKeepsItsColumn) {
  // A chart's frame as a viewer tile at 160 dpi paints it (the page moved
  // 1920 pixels left, the tile's area cut at a clip): its right side lies
  // on pixel 680's left boundary, its left side beyond the area is moved
  // onto the clip. Taken as least coordinate plus width, the greatest
  // coordinate rounded below the boundary and the column was lost; the
  // whole page, with other bounds, had it.
  const std::vector<PathPoint> frame = {MoveTo(934.3, 1621.5), LineTo(698.6, 1621.5),
                                        LineTo(698.6, 1835),   LineTo(1170, 1835),
                                        LineTo(1170, 1621.5),  LineTo(934.3, 1621.5),
                                        ClosePath()};
  const double s = 160.0 / 72;
  for (const double shift : {1920.0, 0.0}) {
    const mvk::int_rectangle area{static_cast<int>(1418 - shift > 0 ? 1418 - shift : 0), 120,
                                  static_cast<int>(2650 - shift), 952};
    const PaintedStroke p = PaintStroke(frame, Style(0), {s, 0, 0, -s, -shift, 1984.2 * s}, area);
    const int width = area.x1 - area.x0;
    const int column = static_cast<int>(2600 - shift) - area.x0;
    for (const int y : {400, 600, 800})
      EXPECT_EQ(p.bytes[static_cast<std::size_t>((y - area.y0) * width + column)], 64)
          << "shift " << shift << " row " << y;
  }
}

TEST(StrokePainter, ThickStrokesAreFilledOutlines) {
  // Width 4 narrowed to 3.75 under the identity: y from 8.125 to 11.875,
  // rows 8 to 11 (the edges' sub-rows count whole), 7 and 12 empty.
  const Painted p = Paint({MoveTo(5, 10), LineTo(25, 10)}, Style(4));
  for (int x = 6; x < 24; ++x) {
    for (int y = 8; y < 12; ++y) EXPECT_EQ(p.at(x, y), 255);
    EXPECT_EQ(p.at(x, 7) + p.at(x, 12), 0);
  }
  // Narrower (1 after narrowing, y from 9.5 to 10.5): two partial rows.
  const Painted thin = Paint({MoveTo(5, 10), LineTo(25, 10)}, Style(1.25));
  for (int y : {9, 10}) {
    EXPECT_GT(thin.at(10, y), 64);
    EXPECT_LT(thin.at(10, y), 255);
  }
  EXPECT_EQ(thin.at(10, 8) + thin.at(10, 11), 0);
  EXPECT_EQ(p.at(3, 10) + p.at(26, 10), 0);  // butt caps
  // Round caps reach half the width beyond the ends.
  const Painted round = Paint({MoveTo(5, 10), LineTo(25, 10)}, Style(4, kRoundCap));
  EXPECT_GT(round.at(3, 10), 0);
  EXPECT_GT(round.at(26, 10), 0);
  // A dot with round caps is a disc; with butt caps nothing.
  const Painted dot = Paint({MoveTo(20, 20), LineTo(20, 20)}, Style(6, kRoundCap));
  EXPECT_EQ(dot.at(19, 19), 255);
  EXPECT_EQ(dot.at(20, 20), 255);
  EXPECT_EQ(dot.at(16, 20), 0);
  const Painted none = Paint({MoveTo(20, 20), LineTo(20, 20)}, Style(6, kButtCap));
  EXPECT_EQ(std::accumulate(none.bytes.begin(), none.bytes.end(), 0), 0);
}

TEST(StrokePainter, ZeroLengthButtDashesMarkNothing) {
  // A dash of no length has no area with butt caps, along lines, at the
  // corners of a polyline, along curves (whose offset outline around one
  // point is not exactly flat) and on closed paths alike, whatever the
  // join; with round caps it is a dot.
  const std::vector<PathPoint> polyline = {MoveTo(2, 5),   LineTo(30, 5),  LineTo(36, 20),
                                           LineTo(10, 34), LineTo(4, 12)};
  const std::vector<PathPoint> curve = {MoveTo(2, 30), CurvePoint(10, 2), CurvePoint(24, 38),
                                        CurvePoint(38, 6)};
  const std::vector<PathPoint> closed = {MoveTo(4, 4), LineTo(36, 4), LineTo(36, 36),
                                         CurvePoint(20, 40), CurvePoint(8, 30), CurvePoint(4, 20),
                                         ClosePath()};
  const struct {
    const char* what;
    const std::vector<PathPoint>& path;
    std::vector<double> dashes;
    double phase;
  } cases[] = {
      {"a polyline", polyline, {0, 4}, 0},
      {"a curve", curve, {0, 4}, 0},
      {"a curve, two zero dashes a period", curve, {0, 3, 0, 5}, 1},
      {"a closed path of lines and curves", closed, {0, 6}, 0},
  };
  for (const auto& c : cases) {
    for (std::int32_t join : {kMiterJoin, kRoundJoin, kBevelJoin}) {
      for (double width : {1.5, 3.0, 6.0}) {
        SCOPED_TRACE(testing::Message() << c.what << ", join " << join << ", width " << width);
        const Painted butt = Paint(c.path, Style(width, kButtCap, join, c.dashes, c.phase));
        EXPECT_EQ(std::accumulate(butt.bytes.begin(), butt.bytes.end(), 0), 0);
        const Painted round = Paint(c.path, Style(width, kRoundCap, join, c.dashes, c.phase));
        EXPECT_GT(std::accumulate(round.bytes.begin(), round.bytes.end(), 0), 0);
      }
    }
  }
}

TEST(StrokePainter, DashEndsOnAPixelBoundaryMarkNothingPastIt) {
  // Dashes of 2.4 units at 150 dpi end at multiples of 5 pixels, computed
  // a rounding error off (35.00000000000001): the pixel after each dash is
  // paper, the pixel before it ink.
  const double s = 150.0 / 72;
  const Matrix scale{s, 0, 0, s, 0, 0};
  for (double y : {10.0, 10.3}) {
    SCOPED_TRACE(y);
    const Painted p = Paint({MoveTo(0, y), LineTo(40 / s, y)},
                            Style(4, kButtCap, kMiterJoin, {2.4, 2.4}), scale);
    const int row = static_cast<int>(y * s);
    for (int x = 0; x < 40; ++x) {
      SCOPED_TRACE(x);
      if ((x / 5) % 2)
        EXPECT_EQ(p.at(x, row), 0);
      else
        EXPECT_EQ(p.at(x, row), 255);
    }
  }
}

TEST(StrokePainter, TheRunSaysWhichPainterPaints) {
  const std::vector<PathPoint> line = {MoveTo(0, 0), LineTo(10, 0)};
  const Outline hairline = StrokeOutline(line, Style(0));
  EXPECT_EQ(hairline.result, PathStroker::kThinSolid);
  EXPECT_TRUE(hairline.points.empty());  // painted from the path itself
  const Outline dashed = StrokeOutline(line, Style(0, kButtCap, kMiterJoin, {3, 2}));
  EXPECT_EQ(dashed.result, PathStroker::kThinDashed);
  // The dashes' centre lines: [0, 3], [5, 8] and the zero-length one at 10.
  EXPECT_EQ(dashed.Count(PathPoint::kMove), 3);
  EXPECT_TRUE(dashed.Has(3, 0));
  EXPECT_EQ(StrokeOutline(line, Style(2)).result, PathStroker::kThick);
}

TEST(StrokePainter, DashedHairlinesAreCutFirst) {
  const Painted p = Paint({MoveTo(2, 10.5), LineTo(38, 10.5)}, Style(0, kButtCap, kMiterJoin, {4, 4}));
  // Dashes [2, 6), [10, 14), ...: pixel 4 inside a dash, pixel 8 in a gap.
  EXPECT_EQ(p.at(4, 10), 64);
  EXPECT_EQ(p.at(8, 10), 0);
  EXPECT_EQ(p.at(12, 10), 64);
}

TEST(StrokePainter, LeavesAGPUStrokeToTheTessellatorAndRefusesNonFiniteInput) {
  MorvaneContext& context = GetMorvaneContext();
  mvk::transient_heap heap(16384, 4096);
  TransientPathStack input(TransientAllocator{&heap});
  input.Push(MoveTo(0, 0));
  input.Push(LineTo(10, 10));
  int stand_in = 0;
  auto* gpu = reinterpret_cast<gpu::gpuCompositor*>(&stand_in);
  // On the GPU nothing is stroked here: the bounds widen by the style.
  RasterPainter* onGpu = MakeStrokePainter(context, heap, gpu, {kArea, 0, 40}, input.begin(),
                                           input.end(), Style(2), Matrix{}, nullptr);
  EXPECT_EQ(onGpu->tripleCount(), 0u);
  EXPECT_EQ(onGpu->bounds().x0, 0);
  EXPECT_GE(onGpu->bounds().x1, 12);
  EXPECT_LE(onGpu->bounds().x1, 24);
  const double nan = std::nan("");
  RasterPainter* p = MakeStrokePainter(context, heap, nullptr, {kArea, 0, 40}, input.begin(),
                                       input.end(), Style(2), Matrix{nan, 0, 0, 1, 0, 0}, nullptr);
  EXPECT_TRUE(mvk::rectangle::is_empty(p->bounds()));
  // A point that is not finite: nothing, as for fills.
  input.Push(LineTo(nan, 5));
  input.Push(LineTo(20, 20));
  p = MakeStrokePainter(context, heap, nullptr, {kArea, 0, 40}, input.begin(), input.end(),
                        Style(2, kRoundCap), Matrix{}, nullptr);
  EXPECT_TRUE(mvk::rectangle::is_empty(p->bounds()));
}

TEST(TessPathConversion, ClosepathsAndReopenedSubpaths) {
  mvk::transient_heap heap(16384, 4096);
  auto convert = [&](const std::vector<PathPoint>& path) {
    TransientPathStack input(TransientAllocator{&heap});
    for (const PathPoint& p : path) input.Push(p);
    BTESS::TessPathHandle handle;
    BuildTessPathFromRange(handle, input.begin(), input.end(), false);
    std::vector<std::uint32_t> ops;
    if (handle)
      for (std::uint64_t i = 0; i < handle->count(); ++i) ops.push_back(handle->ops()[i]);
    return ops;
  };
  using O = std::vector<std::uint32_t>;
  // A lineto after a closepath reopens at the subpath's start.
  EXPECT_EQ(convert({MoveTo(0, 0), LineTo(10, 0), LineTo(10, 10), ClosePath(), LineTo(0, 10)}),
            (O{BTESS::kMoveTo, BTESS::kLineTo, BTESS::kLineTo, BTESS::kClosePath, BTESS::kMoveTo,
               BTESS::kLineTo}));
  // Curves keep their three entries.
  EXPECT_EQ(convert({MoveTo(0, 0), CurvePoint(0, 10), CurvePoint(10, 10), CurvePoint(10, 0)}),
            (O{BTESS::kMoveTo, BTESS::kCurveTo, BTESS::kCurveTo, BTESS::kCurveTo}));
  // A path that starts by drawing converts to nothing.
  EXPECT_TRUE(convert({LineTo(0, 0), LineTo(10, 0)}).empty());
}

}  // namespace
}  // namespace morvane::imaging_model::stroker
