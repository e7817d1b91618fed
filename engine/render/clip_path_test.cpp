// Clip paths: which paths are device rectangles, and the chain a run of
// clip paths builds (regions for rectangles, one coverage painter for the
// rest, the product of several coverages in one buffer, culled clips).
#include "engine/render/clip_path.h"

#include <gtest/gtest.h>

#include <cmath>
#include <initializer_list>
#include <vector>

#include "engine/foundation/base/transient_heap_scope.h"
#include "engine/raster/blitter.h"
#include "engine/raster/super_sampling_bezier_raster_painter.h"

namespace morvane::pdf::render {
namespace {

using imaging_model::ScanlineRegion;

// Short names keep the point tables readable. Points given as {0, 0, H} carry no corner: kSquare
// has one, yet scaled by 2 it must give {20, 40, 120, 140}, not a box that reaches back to 0.
constexpr auto M = PathPoint::kMove;
constexpr auto L = PathPoint::kLine;
constexpr auto H = PathPoint::kClose;

// A path's points on a heap.
struct TestPath {
  // Copies the list into a stack on the given heap, so the path and the iterators it hands out are
  // good only as long as that heap.
  TestPath(mvk::transient_heap& heap, std::initializer_list<PathPoint> list)
      : points(TransientAllocator{&heap}) {
    for (const PathPoint& p : list) points.Push(p);
  }
  PathIterator begin() const { return points.begin(); }
  PathIterator end() const { return points.end(); }
  TransientPathStack points;
};

// The rectangle path of re x y w h.
std::initializer_list<PathPoint> kSquare = {
    {10, 20, M}, {60, 20, L}, {60, 70, L}, {10, 70, L}, {0, 0, H}};

// A turn about the origin followed by a move of (100, 100). The move keeps the turned shapes of
// the tests below on the 200 x 200 page: under 30 degrees kSquare spans about x 73.7 to 142 and y
// 122.3 to 190.6.
Matrix Rotation(double degrees) {
  const double r = degrees * M_PI / 180;
  return {std::cos(r), std::sin(r), -std::sin(r), std::cos(r), 100, 100};
}

TEST(IsDeviceRectangle, Cases) {
  mvk::transient_heap_scope scope;
  const struct {
    const char* what;
    std::vector<PathPoint> points;
    // An empty {} is the identity, so those rows expect the path's own coordinates. The flip maps
    // y to 100 - y, which turns 20..70 into 30..80.
    Matrix matrix;
    bool rectangle;
    mvk::int_rectangle rect;
  } cases[] = {
      {"re under a scale", kSquare, {2, 0, 0, 2, 0, 0}, true, {20, 40, 120, 140}},
      {"re flipped", kSquare, {1, 0, 0, -1, 0, 100}, true, {10, 30, 60, 80}},
      {"re with the axes swapped", kSquare, {0, 1, 1, 0, 0, 0}, true, {20, 10, 70, 60}},
      {"re rotated 30 degrees", kSquare, Rotation(30), false, {}},
      {"m l l l, no close", {{10, 20, M}, {60, 20, L}, {60, 70, L}, {10, 70, L}}, {}, true,
       {10, 20, 60, 70}},
      {"closing l back to the start",
       {{10, 20, M}, {60, 20, L}, {60, 70, L}, {10, 70, L}, {10, 20, L}}, {}, true,
       {10, 20, 60, 70}},
      {"closing l and h",
       {{10, 20, M}, {60, 20, L}, {60, 70, L}, {10, 70, L}, {10, 20, L}, {0, 0, H}}, {}, true,
       {10, 20, 60, 70}},
      {"counter-clockwise", {{10, 20, M}, {10, 70, L}, {60, 70, L}, {60, 20, L}}, {}, true,
       {10, 20, 60, 70}},
      {"leading and trailing movetos",
       {{0, 0, M}, {5, 5, M}, {10, 20, M}, {60, 20, L}, {60, 70, L}, {10, 70, L}, {0, 0, H},
        {3, 3, M}},
       {}, true, {10, 20, 60, 70}},
      {"fractions round outwards", {{0.5, 0.5, M}, {1.5, 0.5, L}, {1.5, 2.25, L}, {0.5, 2.25, L}},
       {}, true, {0, 0, 2, 3}},
      {"three points", {{10, 20, M}, {60, 20, L}, {60, 70, L}, {0, 0, H}}, {}, false, {}},
      {"five distinct points",
       {{10, 20, M}, {60, 20, L}, {60, 70, L}, {10, 70, L}, {10, 40, L}}, {}, false, {}},
      {"zero width", {{10, 20, M}, {10, 20, L}, {10, 70, L}, {10, 70, L}}, {}, false, {}},
      {"a slanted side", {{10, 20, M}, {60, 20, L}, {65, 70, L}, {10, 70, L}}, {}, false, {}},
      {"a curve", {{10, 20, M}, {60, 20, PathPoint::kCurve}, {60, 70, L}, {10, 70, L}}, {}, false,
       {}},
      {"a moveto alone", {{10, 20, M}}, {}, false, {}},
      {"device coordinates overflow", kSquare, {1e306, 0, 0, 1e306, 0, 0}, false, {}},
  };
  for (const auto& c : cases) {
    TransientPathStack path(TransientAllocator{&scope.heap()});
    for (const PathPoint& p : c.points) path.Push(p);
    // No row expects this rectangle, so an accepted path whose output was never written fails the
    // comparison below.
    mvk::int_rectangle rect{-1, -1, -1, -1};
    EXPECT_EQ(IsDeviceRectangle(c.matrix, path.begin(), path.end(), rect), c.rectangle) << c.what;
    // The output has a meaning only for an accepted path; rows that expect false leave their rect
    // empty and unchecked.
    if (c.rectangle) {
      EXPECT_EQ(rect, c.rect) << c.what;
    }
  }
}

// The coverage bytes of a painter over the area, row by row.
std::vector<std::uint8_t> Coverage(MorvaneContext& context, mvk::transient_heap& heap,
                                   imaging_model::RasterPainter& painter,
                                   const mvk::int_rectangle& area) {
  imaging_model::Raster* raster =
      imaging_model::MakeRaster(heap, context, heap, area, CoverageLayout());
  // Pixels the painter does not reach must read as 0, not as whatever the heap memory held.
  std::fill_n(raster->data(), raster->size(), std::uint8_t{0});
  // The blit gets a copy of its own, because area is needed unchanged for the pixel loops below.
  mvk::int_rectangle blit = area;
  imaging_model::BlitPainterIntoPlanes(heap, context, blit, raster->painterViews(), nullptr,
                                       painter);
  const imaging_model::PlaneDescriptor& plane = *raster->shape()->descriptor;
  std::vector<std::uint8_t> bytes;
  // Raster offsets count from the area's corner, not from the device origin: with area starting at
  // (70, 120), pixel (72, 121) is at firstOffset + yStep + 2 * xStep. The x1 and y1 sides are
  // exclusive. Calls with the same area give vectors that match index by index.
  for (std::int32_t y = area.y0; y < area.y1; ++y) {
    for (std::int32_t x = area.x0; x < area.x1; ++x)
      bytes.push_back(raster->data()[plane.firstOffset + (y - area.y0) * plane.yStep +
                                     (x - area.x0) * plane.xStep]);
  }
  return bytes;
}

class ClipChainTest : public ::testing::Test {
 protected:
  // Must stay the first member: heap_ and page_region_ are initialised from it in declaration
  // order, and what they refer to lives on its heap.
  mvk::transient_heap_scope scope_;
  MorvaneContext& context_ = GetMorvaneContext();
  mvk::transient_heap& heap_ = scope_.heap();
  const mvk::int_rectangle page_{0, 0, 200, 200};
  ScanlineRegion& page_region_ =
      *imaging_model::MakeScanlineRegion(heap_, context_, heap_, page_);
};

// The doubling matrix turns the squares into {20, 40, 120, 140} and {0, 0, 80, 80}, which meet in
// {20, 40, 80, 80}. The second uses the even-odd rule, which makes no difference for a rectangle.
TEST_F(ClipChainTest, RectanglesNarrowTheRegionAlone) {
  ClipChain chain(context_, heap_, page_region_, page_, {2, 0, 0, 2, 0, 0}, nullptr);
  TestPath square(heap_, kSquare);
  chain.Add(square.begin(), square.end(), 0);
  TestPath other(heap_, {{0, 0, M}, {40, 0, L}, {40, 40, L}, {0, 40, L}});
  chain.Add(other.begin(), other.end(), 1);
  EXPECT_EQ(chain.painter(), nullptr);
  EXPECT_EQ(chain.path_count(), 0);
  EXPECT_TRUE(chain.region().isRectangle());
  EXPECT_EQ(chain.region().bounds(), (mvk::int_rectangle{20, 40, 80, 80}));
  EXPECT_EQ(chain.rect(), (mvk::int_rectangle{20, 40, 80, 80}));
}

TEST_F(ClipChainTest, ARotatedRectangleBecomesACoveragePainter) {
  ClipChain chain(context_, heap_, page_region_, page_, Rotation(30), nullptr);
  TestPath square(heap_, kSquare);
  chain.Add(square.begin(), square.end(), 0);
  ASSERT_NE(chain.painter(), nullptr);
  EXPECT_EQ(chain.path_count(), 1);
  // The region stays the page's; the rectangle is the painter's bounds.
  EXPECT_EQ(&chain.region(), &page_region_);
  EXPECT_EQ(chain.rect(), chain.painter()->bounds());
  // Two empty rectangles could also pass the comparison above, so the bounds must be shown to hold
  // pixels.
  EXPECT_FALSE(mvk::rectangle::is_empty(chain.rect()));
}

// Under the identity this square would be a plain rectangle clip of {10, 20, 60, 70}, well inside
// the page, so only the wanted flag can empty the region.
TEST_F(ClipChainTest, ACulledClipLeavesNothing) {
  ClipChain chain(context_, heap_, page_region_, page_, {}, nullptr);
  TestPath square(heap_, kSquare);
  chain.Add(square.begin(), square.end(), 0, /*wanted=*/false);
  EXPECT_TRUE(chain.region().isEmpty());
  EXPECT_TRUE(mvk::rectangle::is_empty(chain.rect()));
}

TEST_F(ClipChainTest, SeveralPathClipsShareOneBufferOfTheirProduct) {
  // Two triangles and a rectangle under a rotation: the chain's coverage
  // is the product of the three coverages, each made on its own.
  const Matrix matrix = Rotation(10);
  TestPath a(heap_, {{0, 0, M}, {80, 0, L}, {0, 80, L}, {0, 0, H}});
  TestPath b(heap_, {{10, 10, M}, {70, 5, L}, {40, 60, L}, {0, 0, H}});
  TestPath c(heap_, kSquare);
  ClipChain chain(context_, heap_, page_region_, page_, matrix, nullptr);
  chain.Add(a.begin(), a.end(), 0);
  chain.Add(b.begin(), b.end(), 1);
  chain.Add(c.begin(), c.end(), 0);
  // The rectangle counts as well: turned by 10 degrees, its sides are no longer parallel to the
  // axes.
  EXPECT_EQ(chain.path_count(), 3);
  const mvk::int_rectangle area = chain.rect();
  // With an empty area the comparison of the two coverages would pass on two empty vectors.
  ASSERT_FALSE(mvk::rectangle::is_empty(area));
  const std::vector<std::uint8_t> product = Coverage(context_, heap_, *chain.painter(), area);

  // 255 is full coverage, the neutral start of a product.
  std::vector<std::uint8_t> expected(product.size(), 255);
  // Same order as the Add calls, since each product is stored back in a byte and another order
  // could round differently.
  for (TestPath* path : {&a, &b, &c}) {
    // Each painter is built over the whole page, apart from the chain, and read over the chain's
    // area. The last argument picks even-odd for b alone, matching the clip rules given to Add.
    auto* painter = heap_.create<imaging_model::FillPathPainter>(
        context_, heap_, nullptr, imaging_model::PaintArea{page_, page_.x0, page_.x1},
        path->begin(), path->end(), matrix, nullptr, path == &b);
    const std::vector<std::uint8_t> one = Coverage(context_, heap_, *painter, area);
    for (std::size_t i = 0; i < one.size(); ++i)
      expected[i] = imaging_model::ProductOf(expected[i], one[i]);
  }
  EXPECT_EQ(product, expected);
  // Equal buffers prove little if they are all zero or have no soft edges, so the product must
  // contain both partly and fully covered pixels.
  int partial = 0, full = 0;
  for (std::uint8_t v : product) {
    partial += v > 0 && v < 255;
    full += v == 255;
  }
  EXPECT_GT(partial, 0);
  EXPECT_GT(full, 0);
}

}  // namespace
}  // namespace morvane::pdf::render
