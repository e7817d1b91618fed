// End to end against Debian's renderers: one-page PDFs of a few paths
// (a five-point star under both fill rules, a circle of four cubics, a
// rotated rectangle), opaque and at half opacity, with and without a clip
// of two rectangles, drawn by mutool and pdftoppm at 72 dpi; the same paths
// painted here as the page pipeline does: coverage by the scan converter,
// the Normal composite over the page (skipped when opaque), the clip
// operation by the coverage, and a blit through the scanline clip region
// into a BGRA raster over white.
//
// The tools anti-alias their own way, so edges are not compared: pixels
// more than one pixel inside what a tool drew must be within 2 levels of
// it, and pixels more than one pixel outside must be untouched white. A
// wrong fill rule, curve or clip fails either test.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "engine/raster/blitter.h"
#include "engine/raster/clip_operation.h"
#include "engine/raster/composite_operation.h"
#include "engine/raster/painter_test_support.h"
#include "engine/raster/peer_page_support.h"
#include "engine/raster/raster.h"
#include "engine/raster/scanline_region.h"
#include "engine/raster/super_sampling_bezier_raster_painter.h"
#include "tests/support/testing.h"

namespace morvane::imaging_model {
namespace {

using namespace test_support;

constexpr int kPage = 100;
// The fill colour, DeviceRGB 0.2 0.4 0.8.
constexpr std::uint8_t kRGB[3] = {51, 102, 204};
// The clip: two rectangles {x, y, width, height} in page space.
constexpr int kClip[2][4] = {{8, 12, 45, 80}, {60, 25, 30, 40}};

struct Figure {
  const char* name;
  std::vector<PathPoint> points;
  bool evenOdd;
};

// Coordinates are rounded to thousandths so the PDF states them exactly.
double Rounded(double v) { return std::round(v * 1000) / 1000; }

std::vector<PathPoint> Star() {
  std::vector<PathPoint> points;
  const double pi = std::acos(-1.0);
  for (int i = 0; i < 5; ++i) {
    const double angle = pi / 2 + (i * 2 % 5) * 2 * pi / 5;
    points.push_back({Rounded(50 + 44 * std::cos(angle)), Rounded(50 + 44 * std::sin(angle)),
                      i ? PathPoint::kLine : PathPoint::kMove});
  }
  points.push_back({0, 0, PathPoint::kClose});
  return points;
}

std::vector<PathPoint> Circle() {
  const double r = 36, k = Rounded(0.5522847498 * r), c = 50;
  std::vector<PathPoint> points = {{c + r, c, PathPoint::kMove}};
  const double quarters[4][6] = {{r, k, k, r, 0, r},
                                 {-k, r, -r, k, -r, 0},
                                 {-r, -k, -k, -r, 0, -r},
                                 {k, -r, r, -k, r, 0}};
  for (const auto& q : quarters)
    for (int i = 0; i < 6; i += 2)
      points.push_back({c + q[i], c + q[i + 1], PathPoint::kCurve});
  points.push_back({0, 0, PathPoint::kClose});
  return points;
}

std::vector<PathPoint> RotatedRectangle() {
  const double angle = std::acos(-1.0) / 6, cs = std::cos(angle), sn = std::sin(angle);
  const double corners[4][2] = {{-38, -14}, {38, -14}, {38, 14}, {-38, 14}};
  std::vector<PathPoint> points;
  for (int i = 0; i < 4; ++i) {
    const double x = corners[i][0], y = corners[i][1];
    points.push_back({Rounded(50 + x * cs - y * sn), Rounded(50 + x * sn + y * cs),
                      i ? PathPoint::kLine : PathPoint::kMove});
  }
  points.push_back({0, 0, PathPoint::kClose});
  return points;
}

// A one-page PDF of the figure in the fill colour.
std::string PagePdf(const Figure& figure, bool halfOpacity, bool clip) {
  std::string content = "q\n";
  if (clip) {
    for (const auto& r : kClip)
      content += std::to_string(r[0]) + " " + std::to_string(r[1]) + " " + std::to_string(r[2]) +
                 " " + std::to_string(r[3]) + " re\n";
    content += "W n\n";
  }
  content += "0.2 0.4 0.8 rg\n";
  if (halfOpacity) content += "/Half gs\n";
  content += PathOperators(figure.points) + (figure.evenOdd ? "f*\n" : "f\n") + "Q\n";
  return OnePagePdf(content, kPage, "<< /ExtGState << /Half << /ca 0.5 >> >> >>");
}

// The page drawn here: RGB bytes, top row first.
std::vector<std::uint8_t> DrawHere(const Figure& figure, bool halfOpacity, bool clip) {
  MorvaneContext& context = GetMorvaneContext();
  mvk::transient_heap heap(65536, 16384);
  const mvk::int_rectangle page{0, 0, kPage, kPage};
  const PaintArea area{page, page.x0, page.x1};
  const RasterLayout layout = MakeRasterLayout(3, 0, 3, true, false, false);
  const Raster* raster = MakeRaster(heap, context, heap, page, layout);
  const std::int64_t rowBytes = raster->painterViews()[1]->descriptor->yStep;
  std::memset(raster->data(), 255, static_cast<std::size_t>(rowBytes * kPage));

  // The device clip, narrowed by the clip rectangles (flipped to device
  // rows) when there are any: not a rectangle, so walked run by run.
  ScanlineRegion* region = MakeScanlineRegion(heap, context, heap, page);
  if (clip) {
    ScanlineRegion* rectangles[2];
    for (int i = 0; i < 2; ++i) {
      const int* r = kClip[i];
      rectangles[i] = MakeScanlineRegion(heap, context, heap,
                                         {r[0], kPage - r[1] - r[3], r[0] + r[2], kPage - r[1]});
    }
    ScanlineRegion* both =
        CombineScanlineRegions(heap, context, heap, kRegionUnion, *rectangles[0], *rectangles[1]);
    region = CombineScanlineRegions(heap, context, heap, kRegionIntersection, *region, *both);
    EXPECT_FALSE(region->isRectangle());
  }

  TransientPathStack path(TransientAllocator{&heap});
  for (const PathPoint& p : figure.points) path.Push(p);
  RasterPainter* coverage = heap.create<FillPathPainter>(
      context, heap, nullptr, area, path.begin(), path.end(), Matrix{1, 0, 0, -1, 0, kPage},
      nullptr, figure.evenOdd);

  // The element: a constant colour, premultiplied by the opacity.
  const std::uint8_t alpha = halfOpacity ? 128 : 255;
  auto premultiplied = [&](int c) { return static_cast<std::uint8_t>(DivideBy255(kRGB[c] * alpha)); };
  ConstantPlanes constant(context, alpha, premultiplied(2), premultiplied(1), premultiplied(0));
  RasterPainter* element =
      PainterOf(heap, context, nullptr, halfOpacity ? &constant.sample : &constant.one,
                &constant.colour);
  RasterPainter* backdrop = MakeFastPixelBufferRasterPainter(heap, context, page, raster->painterViews());
  RasterPainter* result = element;
  if (!element->alphaIsOne())
    result = MakeCompositeOperationRasterPainter(heap, context, area,
                                                 MakeScratchRaster(heap, context, layout, area),
                                                 *backdrop, *element);
  RasterPainter* clipped = MakeClipOperationRasterPainter(
      heap, context, area, MakeScratchRaster(heap, context, layout, area), *coverage, *backdrop,
      *result);
  mvk::int_rectangle blitArea = page;
  BlitPainterIntoPlanes(heap, context, blitArea, raster->painterViews(), region, *clipped);

  std::vector<std::uint8_t> rgb;
  for (int y = 0; y < kPage; ++y)
    for (int x = 0; x < kPage; ++x) {
      const std::uint8_t* px = raster->data() + y * rowBytes + x * 4;
      EXPECT_EQ(px[3], 255);
      rgb.insert(rgb.end(), {px[2], px[1], px[0]});
    }
  return rgb;
}

struct Mismatches {
  int inside = 0, outside = 0, compared = 0;
};

// Pixels well inside what the tool drew against its own, pixels well
// outside against white.
Mismatches Compare(const std::vector<std::uint8_t>& ours, const std::vector<std::uint8_t>& tool) {
  auto drawn = [&](int x, int y) {
    const std::uint8_t* p = &tool[(y * kPage + x) * 3];
    return p[0] != 255 || p[1] != 255 || p[2] != 255;
  };
  // Whether every (all) or any pixel within distance d of (x, y) is drawn.
  auto around = [&](int x, int y, int d, bool all) {
    for (int j = y - d; j <= y + d; ++j)
      for (int i = x - d; i <= x + d; ++i) {
        if (i < 0 || j < 0 || i >= kPage || j >= kPage) continue;
        if (drawn(i, j) != all) return !all;
      }
    return all;
  };
  Mismatches m;
  for (int y = 0; y < kPage; ++y)
    for (int x = 0; x < kPage; ++x) {
      const std::uint8_t* a = &ours[(y * kPage + x) * 3];
      const std::uint8_t* b = &tool[(y * kPage + x) * 3];
      if (around(x, y, 2, true)) {
        ++m.compared;
        for (int c = 0; c < 3; ++c)
          if (std::abs(a[c] - b[c]) > 2) {
            ++m.inside;
            break;
          }
      } else if (!around(x, y, 1, false)) {
        if (a[0] != 255 || a[1] != 255 || a[2] != 255) ++m.outside;
      }
    }
  return m;
}

std::vector<Figure> Figures() {
  return {{"star, nonzero", Star(), false},
          {"star, even-odd", Star(), true},
          {"circle", Circle(), false},
          {"rotated rectangle", RotatedRectangle(), false}};
}

class CompositingPeers : public ::testing::TestWithParam<PeerRenderer> {};

TEST_P(CompositingPeers, FiguresMatchInsideAndOutside) {
  const PeerRenderer& peer = GetParam();
  FOLIVO_PROGRAM_OR_SKIP(peer.program);
  for (const Figure& figure : Figures())
    for (bool half : {false, true})
      for (bool clip : {false, true}) {
        SCOPED_TRACE(testing::Message() << figure.name << (half ? ", half opacity" : ", opaque")
                                        << (clip ? ", clipped" : ""));
        const std::vector<std::uint8_t> tool =
            DrawWithPeer(peer, PagePdf(figure, half, clip), false, kPage * kPage * 3);
        if (tool.size() != std::size_t{kPage * kPage * 3}) return;
        const Mismatches m = Compare(DrawHere(figure, half, clip), tool);
        EXPECT_GT(m.compared, 400);
        EXPECT_EQ(m.inside, 0);
        EXPECT_EQ(m.outside, 0);
      }
}

// The comparison is sharp enough to see a wrong fill rule, a missing clip or
// a wrong opacity.
TEST_P(CompositingPeers, WrongRenderingsFail) {
  const PeerRenderer& peer = GetParam();
  FOLIVO_PROGRAM_OR_SKIP(peer.program);
  const std::vector<Figure> figures = Figures();
  const Figure& nonzero = figures[0];
  const Figure& evenOdd = figures[1];
  const std::vector<std::uint8_t> tool =
      DrawWithPeer(peer, PagePdf(nonzero, false, true), false, kPage * kPage * 3);
  if (tool.size() != std::size_t{kPage * kPage * 3}) return;
  EXPECT_GT(Compare(DrawHere(evenOdd, false, true), tool).inside, 20);
  EXPECT_GT(Compare(DrawHere(nonzero, false, false), tool).outside, 20);
  EXPECT_GT(Compare(DrawHere(nonzero, true, true), tool).inside, 20);
}

INSTANTIATE_TEST_SUITE_P(Tools, CompositingPeers, ::testing::ValuesIn(kPeerRenderers),
                         [](const ::testing::TestParamInfo<PeerRenderer>& info) {
                           return std::string(info.param.program);
                         });

}  // namespace
}  // namespace morvane::imaging_model
