// The fill painter's runs and coverage bytes as the compositor reads them.
#include "engine/render/fill_path_painter.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/gpu/gpu_element.h"
#include "engine/gpu/gpu_test_support.h"
#include "tests/support/gpu_leak_check.h"

namespace morvane::pdf::render {
namespace {

using imaging_model::FillPathPainter;

std::vector<PathPoint> Box(double x0, double y0, double x1, double y1) {
  return {{x0, y0, PathPoint::kMove}, {x1, y0, PathPoint::kLine}, {x1, y1, PathPoint::kLine},
          {x0, y1, PathPoint::kLine}, {x0, y0, PathPoint::kClose}};
}

std::vector<PathPoint> Join(std::vector<PathPoint> a, const std::vector<PathPoint>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

struct Fill {
  mvk::transient_heap heap{16384, 4096};
  TransientPathStack path{TransientAllocator{&heap}};
  FillPathPainter* painter = nullptr;

  Fill(const std::vector<PathPoint>& points, const mvk::int_rectangle& area, bool even_odd = false,
       const Matrix& ctm = {}) {
    for (const PathPoint& p : points) path.Push(p);
    painter = MakeFillPathRasterPainter(heap, GetMorvaneContext(), nullptr, area, path.begin(),
                                        path.end(), ctm, nullptr, even_odd);
  }

  // The runs of row y over [x0, x1) as "start-end:value", partial pixels
  // one by one with their coverage byte, full runs 255, empty runs 0.
  std::string Row(std::int32_t y, std::int32_t x0, std::int32_t x1) {
    std::string out;
    painter->SetYImpl(y);
    for (std::int32_t x = x0; x < x1;) {
      const std::int32_t end = painter->SetXImpl(x, x1);
      if (end <= x) return out + "stuck";
      if (painter->segmentKind == imaging_model::kPartialCoverage) {
        const imaging_model::PixelBuffer* row = painter->coverageBuffer();
        for (; x < end; ++x)
          out += std::to_string(x) + ":" +
                 std::to_string(row->data()[x - row->bounds().x0]) + " ";
      } else {
        out += std::to_string(x) + "-" + std::to_string(end) + ":" +
               (painter->segmentKind == imaging_model::kFullCoverage ? "255 " : "0 ");
        x = end;
      }
    }
    return out;
  }

  // The coverage byte of one pixel.
  int At(std::int32_t x, std::int32_t y) {
    painter->SetYImpl(y);
    painter->SetXImpl(x, x + 1);
    switch (painter->segmentKind) {
      case imaging_model::kFullCoverage: return 255;
      case imaging_model::kPartialCoverage: {
        const imaging_model::PixelBuffer* row = painter->coverageBuffer();
        return row->data()[x - row->bounds().x0];
      }
      default: return 0;
    }
  }
};

constexpr mvk::int_rectangle kArea{0, 0, 32, 32};

TEST(FillPathPainter, Runs) {
  const struct {
    const char* what;
    std::vector<PathPoint> path;
    bool even_odd;
    std::int32_t row;
    const char* runs;
  } cases[] = {
      // A device-aligned square is one full run per row and nothing beyond
      // it: an edge lying on a pixel boundary marks no pixel on its outer
      // side, right or bottom as well as left or top.
      {"aligned", Box(10, 10, 20, 20), false, 15, "0-10:0 10-20:255 20-32:0 "},
      {"aligned, row above", Box(10, 10, 20, 20), false, 9, "0-32:0 "},
      {"aligned, last row", Box(10, 10, 20, 20), false, 19, "0-10:0 10-20:255 20-32:0 "},
      {"aligned, row below", Box(10, 10, 20, 20), false, 20, "0-32:0 "},
      // Half a pixel: two sample columns of four.
      {"edge at 10.5", Box(10.5, 10, 20, 20), false, 15, "0-10:0 10:128 11-20:255 20-32:0 "},
      // Two overlapping squares drawn the same way round: the overlap is
      // wound twice. By even-odd it is empty, with clean sides at 6 and 12.
      {"non-zero overlap", Join(Box(2, 2, 12, 12), Box(6, 6, 16, 16)), false, 8,
       "0-2:0 2-16:255 16-32:0 "},
      {"even-odd overlap", Join(Box(2, 2, 12, 12), Box(6, 6, 16, 16)), true, 8,
       "0-2:0 2-6:255 6-12:0 12-16:255 16-32:0 "},
  };
  for (const auto& c : cases) {
    Fill fill(c.path, kArea, c.even_odd);
    EXPECT_EQ(fill.Row(c.row, 0, 32), c.runs) << c.what;
  }
}

TEST(FillPathPainter, OneSubRowCountsSixteenPerSample) {
  // A sliver inside sample row 40 (pixel row 10) covers one sub-row: each
  // covered sample of pixel 0 adds 16.
  const struct {
    double x0, x1;
    int coverage;
  } cases[] = {{0.05, 0.2, 16}, {0.3, 0.6, 32}, {0.3, 0.85, 48}, {0.05, 0.99, 64}};
  for (const auto& c : cases) {
    Fill fill(Box(c.x0, 10.05, c.x1, 10.2), kArea);
    EXPECT_EQ(fill.At(0, 10), c.coverage) << c.x0 << " to " << c.x1;
    EXPECT_EQ(fill.At(0, 11), 0);
  }
}

TEST(FillPathPainter, MarksNothingOutsideTheArea) {
  Fill none({}, kArea);
  EXPECT_EQ(none.painter->bounds(), (mvk::int_rectangle{}));
  // Every plane still has a walker a painter over this one can read.
  for (std::uint64_t i = 0; i < none.painter->tripleCount(); ++i)
    EXPECT_NE(none.painter->triples()[i].shape->descriptor, nullptr) << i;
  EXPECT_EQ(none.Row(5, 0, 32), "0-32:0 ");
  Fill outside(Box(40, 40, 50, 50), kArea);
  EXPECT_EQ(outside.painter->bounds(), (mvk::int_rectangle{}));
  Fill empty_area(Box(1, 1, 5, 5), {3, 3, 3, 9});
  EXPECT_EQ(empty_area.painter->bounds(), (mvk::int_rectangle{}));
  // Bounds: the path's pixels within the area.
  Fill cut(Box(-5, 2.5, 10.2, 40), kArea);
  EXPECT_EQ(cut.painter->bounds(), (mvk::int_rectangle{0, 2, 11, 32}));
  // The CTM applies: a unit square scaled by 4 and moved.
  Fill scaled(Box(0, 0, 1, 1), kArea, false, {4, 0, 0, 4, 8, 8});
  EXPECT_EQ(scaled.Row(9, 0, 32), "0-8:0 8-12:255 12-32:0 ");
}

TEST(FillPathPainter, ASubRowOfMoreThan1024Crossings) {
  // 600 slivers side by side: every sub-row of the row holds 1,200
  // crossings, past the capacity the painter starts its lists with.
  std::vector<PathPoint> comb;
  for (int i = 0; i < 600; ++i) comb = Join(std::move(comb), Box(2 * i + 0.3, 1, 2 * i + 0.6, 3));
  Fill fill(comb, {0, 0, 1200, 4});
  const int first = fill.At(0, 2);
  EXPECT_GT(first, 0);
  EXPECT_LT(first, 255);
  fill.painter->SetYImpl(2);
  for (std::int32_t x = 0; x < 1200;) {
    const std::int32_t end = fill.painter->SetXImpl(x, 1200);
    ASSERT_GT(end, x);
    for (; x < end; ++x) {
      const int expected = x % 2 ? 0 : first;
      const int got = fill.painter->segmentKind == imaging_model::kPartialCoverage
                          ? fill.painter->coverageBuffer()->data()[x]
                          : fill.painter->segmentKind == imaging_model::kFullCoverage ? 255 : 0;
      ASSERT_EQ(got, expected) << "pixel " << x;
    }
  }
}

using FillPathGpuTest = gpu::GpuPageTest;

// With a GPU context the painter has no rows: its CompositeClip queues the
// path with the context's compositor, which draws it where the CPU would.
TEST_F(FillPathGpuTest, APathQueuesWithTheContextsCompositor) {
  if (IsSkipped()) return;
  mvk::transient_heap heap(4096, 1024);
  TransientPathStack path(TransientAllocator{&heap});
  for (const PathPoint& p : std::vector<PathPoint>{{4, 4, PathPoint::kMove},
                                                   {20, 4, PathPoint::kLine},
                                                   {20, 12, PathPoint::kLine},
                                                   {4, 12, PathPoint::kLine},
                                                   {4, 4, PathPoint::kClose}})
    path.Push(p);
  BeginPage();
  const Matrix ctm{2, 0, 0, 2, 0, 0};  // (8, 8) to (40, 24) in device space
  imaging_model::FillPathPainter* painter = MakeFillPathRasterPainter(
      heap, GetMorvaneContext(), &Context(), {0, 0, kWidth, kHeight}, path.begin(), path.end(),
      ctm, nullptr, false);
  EXPECT_EQ(painter->tripleCount(), 0u);
  EXPECT_EQ(painter->bounds(), (mvk::int_rectangle{7, 7, 41, 25}));
  gpu::gpuElementAttributes element = gpu::Colored(0, 0, 255);
  painter->CompositeClip(element);
  EXPECT_TRUE(element.isAxisAlignedRect);
  EXPECT_EQ(Compositor().ElementsQueued(), 1u);
  const std::vector<std::uint8_t> pixels = EndPage();
  EXPECT_EQ(gpu::PixelOf(pixels, kWidth, 20, 16), (std::vector<std::uint8_t>{0, 0, 255, 255}));
  EXPECT_EQ(gpu::PixelOf(pixels, kWidth, 5, 16), (std::vector<std::uint8_t>{255, 255, 255, 255}));
  EXPECT_EQ(gpu::PixelOf(pixels, kWidth, 40, 16), (std::vector<std::uint8_t>{255, 255, 255, 255}));
}

}  // namespace
}  // namespace morvane::pdf::render
