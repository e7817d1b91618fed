#include "engine/raster/scanline_region.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <set>
#include <utility>
#include <vector>

#include "engine/raster/raster_painter.h"

namespace morvane::imaging_model {
namespace {

class ScanlineRegions : public ::testing::Test {
 protected:
  ScanlineRegion* Rect(const mvk::int_rectangle& r) {
    return MakeScanlineRegion(heap, context, heap, r);
  }
  ScanlineRegion* Combine(int operation, ScanlineRegion* r1, ScanlineRegion* r2) {
    return CombineScanlineRegions(heap, context, heap, operation, *r1, *r2);
  }
  static std::vector<std::int32_t> Transitions(const ScanlineRegion& r) {
    std::vector<std::int32_t> out;
    for (auto it = r.transitions().begin(); !(it == r.transitions().end()); ++it)
      out.push_back(*it);
    return out;
  }

  MorvaneContext& context = GetMorvaneContext();
  mvk::transient_heap heap{16384, 4096};
};

using PixelSet = std::set<std::pair<int, int>>;  // (x, y)

// The pixels of a region inside the window, read by walking its rows with
// ClipRun from left to right, as a blitter does.
PixelSet Walk(ScanlineRegion& region, const mvk::int_rectangle& window) {
  PixelSet pixels;
  for (int y = window.y0; y < window.y1; ++y) {
    region.SetRow(y);
    for (int x = window.x0; x < window.x1;) {
      const int end = region.ClipRun(x, window.x1);
      EXPECT_GT(end, x);
      EXPECT_LE(end, window.x1);
      if (region.inside())
        for (int i = x; i < end; ++i) pixels.insert({i, y});
      x = end;
    }
  }
  return pixels;
}

PixelSet PixelsOf(const mvk::int_rectangle& r) {
  PixelSet pixels;
  for (int y = r.y0; y < r.y1; ++y)
    for (int x = r.x0; x < r.x1; ++x) pixels.insert({x, y});
  return pixels;
}

TEST_F(ScanlineRegions, RectanglesKeepTwoTransitions) {
  struct Case {
    mvk::int_rectangle rect, stored;
    std::vector<std::int32_t> transitions;
  };
  const Case cases[] = {
      {{10, 20, 30, 25}, {10, 20, 30, 25}, {10, 30}},
      // Empty boxes have no rows: y1 = y0, x1 kept.
      {{10, 20, 10, 25}, {10, 20, 10, 20}, {}},
      {{10, 20, 30, 20}, {10, 20, 30, 20}, {}},
      {{30, 20, 10, 25}, {30, 20, 10, 20}, {}},
  };
  for (const Case& c : cases) {
    ScanlineRegion* r = Rect(c.rect);
    EXPECT_EQ(r->bounds(), c.stored);
    EXPECT_TRUE(r->isRectangle());
    EXPECT_EQ(Transitions(*r), c.transitions);
    EXPECT_EQ(r->transitionBlockCapacity(), 3u);
    EXPECT_LE(r->transitions().chunk_count(), 1u);
    EXPECT_TRUE(r->rowStarts().empty());
  }
}

TEST_F(ScanlineRegions, TransitionBlocksGrowOnlyWhenFull) {
  ScanlineRegion::TransitionStack stack(TransientAllocator{&heap}, 3, 3);
  for (int i = 0; i < 3; ++i) stack.Push(i);
  EXPECT_EQ(stack.chunk_count(), 1u);
  stack.Push(3);
  EXPECT_EQ(stack.chunk_count(), 2u);
  // Positions cross blocks forwards and backwards.
  auto it = stack.begin() + 3;
  EXPECT_EQ(*it, 3);
  EXPECT_EQ(*(it + -2), 1);
}

TEST_F(ScanlineRegions, CombinationsOfRectangles) {
  ScanlineRegion* a = Rect({0, 0, 4, 3});
  ScanlineRegion* b = Rect({6, 0, 9, 3});

  // A rectangle intersected with itself stays one.
  ScanlineRegion* same = Combine(kRegionIntersection, a, a);
  EXPECT_TRUE(same->isRectangle());
  EXPECT_EQ(Transitions(*same), (std::vector<std::int32_t>{0, 4}));
  EXPECT_EQ(same->transitionBlockCapacity(), 3u);

  // Disjoint on the same rows: four transitions a row.
  ScanlineRegion* both = Combine(kRegionUnion, a, b);
  EXPECT_FALSE(both->isRectangle());
  EXPECT_EQ(both->bounds(), (mvk::int_rectangle{0, 0, 9, 3}));
  EXPECT_EQ(both->transitionBlockCapacity(), 16u);
  EXPECT_EQ(Transitions(*both), (std::vector<std::int32_t>{0, 4, 6, 9, 0, 4, 6, 9, 0, 4, 6, 9}));
  const auto& starts = both->rowStarts();
  EXPECT_EQ(std::vector<std::int64_t>(starts.begin(), starts.end()),
            (std::vector<std::int64_t>{0, 4, 8, 12}));

  // Disjoint intersection: an empty box, no rows.
  ScanlineRegion* none = Combine(kRegionIntersection, a, b);
  EXPECT_TRUE(none->isEmpty());
  EXPECT_TRUE(Transitions(*none).empty());
  EXPECT_TRUE(Walk(*none, {-2, -2, 12, 6}).empty());

  // A union with an empty region is the other one.
  ScanlineRegion* withEmpty = Combine(kRegionUnion, Rect({5, 5, 5, 9}), b);
  EXPECT_EQ(withEmpty->bounds(), b->bounds());
  EXPECT_EQ(Walk(*withEmpty, {-2, -2, 12, 6}), PixelsOf(b->bounds()));
}

TEST_F(ScanlineRegions, ClipRunAnswersRunsAndRescansWhenXGoesBack) {
  ScanlineRegion* region = Combine(kRegionUnion, Rect({2, 0, 5, 2}), Rect({8, 0, 10, 2}));
  ScanlineRegion* rect = Rect({2, 0, 5, 2});
  struct Step {
    std::int32_t x, end;
    std::int32_t run;
    bool inside;
  };
  // One row of each, asked in this order.
  const std::vector<Step> regionSteps = {
      {0, 20, 2, false}, {2, 20, 5, true},  {3, 4, 4, true},    {5, 20, 8, false},
      {8, 20, 10, true}, {10, 20, 20, false},
      // Back to the left: the row is scanned again from its start.
      {3, 20, 5, true},  {1, 20, 2, false},
      // At or past the box's right edge: outside, the end unchanged.
      {10, 30, 30, false}, {12, 13, 13, false},
  };
  const std::vector<Step> rectSteps = {
      {0, 20, 2, false}, {2, 20, 5, true}, {4, 20, 5, true}, {5, 20, 20, false},
      {1, 3, 2, false},  {3, 4, 4, true},  {7, 9, 9, false},
  };
  for (auto [r, steps] : {std::pair{region, regionSteps}, std::pair{rect, rectSteps}}) {
    r->SetRow(1);
    for (const Step& s : steps) {
      SCOPED_TRACE(testing::Message() << "x " << s.x << " end " << s.end);
      EXPECT_EQ(r->ClipRun(s.x, s.end), s.run);
      EXPECT_EQ(r->inside(), s.inside);
    }
    // A row outside the box is outside all along.
    r->SetRow(2);
    EXPECT_FALSE(r->rowInside());
    EXPECT_EQ(r->ClipRun(3, 20), 20);
    EXPECT_FALSE(r->inside());
  }
}

TEST_F(ScanlineRegions, BlitRowsPutTheRegionOnTheRow) {
  ScanlineRegion* region = Rect({0, 3, 4, 5});
  BlitWalkerSet set(heap);
  set.clip = region;
  set.SetRow(2);
  EXPECT_FALSE(region->rowInside());
  set.IncrementRow();
  EXPECT_TRUE(region->rowInside());
  EXPECT_EQ(region->ClipRun(1, 9), 4);
  set.IncrementRow();
  EXPECT_TRUE(region->rowInside());
  // The new row starts afresh even though x goes back.
  EXPECT_EQ(region->ClipRun(0, 9), 4);
  EXPECT_TRUE(region->inside());
  set.IncrementRow();
  EXPECT_FALSE(region->rowInside());
}

// Regions built from random rectangles by random unions and intersections,
// against the same operations on pixel sets.
TEST_F(ScanlineRegions, CombinationsMatchPixelSets) {
  std::mt19937 random(20240611);
  std::uniform_int_distribution<int> coordinate(-4, 40);
  const mvk::int_rectangle window{-6, -6, 64, 64};
  for (int trial = 0; trial < 60; ++trial) {
    mvk::transient_heap::mark mark(heap);
    auto randomRect = [&] {
      const int x0 = coordinate(random), y0 = coordinate(random);
      // Sometimes empty or inverted.
      return mvk::int_rectangle{x0, y0, x0 + coordinate(random) / 2 - 2,
                                y0 + coordinate(random) / 2 - 2};
    };
    mvk::int_rectangle first = randomRect();
    ScanlineRegion* region = Rect(first);
    PixelSet expected = PixelsOf(first);
    for (int step = 0; step < 6; ++step) {
      const mvk::int_rectangle r = randomRect();
      ScanlineRegion* other = Rect(r);
      PixelSet otherPixels = PixelsOf(r);
      // Now and then the other operand is itself a combination.
      if (step % 3 == 2) {
        const mvk::int_rectangle r2 = randomRect();
        other = Combine(kRegionUnion, other, Rect(r2));
        otherPixels.merge(PixelsOf(r2));
      }
      const int operation = random() % 3 == 0 ? kRegionIntersection : kRegionUnion;
      region = Combine(operation, region, other);
      PixelSet combined;
      if (operation == kRegionIntersection) {
        std::set_intersection(expected.begin(), expected.end(), otherPixels.begin(),
                              otherPixels.end(), std::inserter(combined, combined.end()));
      } else {
        std::set_union(expected.begin(), expected.end(), otherPixels.begin(), otherPixels.end(),
                       std::inserter(combined, combined.end()));
      }
      expected = std::move(combined);
      ASSERT_EQ(Walk(*region, window), expected) << "trial " << trial << " step " << step;
      // Every pixel lies in the bounds.
      for (const auto& [x, y] : expected) {
        ASSERT_TRUE(region->bounds().x0 <= x && x < region->bounds().x1);
        ASSERT_TRUE(region->bounds().y0 <= y && y < region->bounds().y1);
      }
    }
  }
}

// Stripes hold more transitions a row than a combination's block takes (four
// a row), so the rows run across blocks.
TEST_F(ScanlineRegions, RowsRunAcrossTransitionBlocks) {
  ScanlineRegion* stripes = Rect({0, 0, 2, 5});
  PixelSet expected = PixelsOf({0, 0, 2, 5});
  for (int k = 1; k < 4; ++k) {
    const mvk::int_rectangle stripe{6 * k, 0, 6 * k + 2, 5};
    stripes = Combine(kRegionUnion, stripes, Rect(stripe));
    expected.merge(PixelsOf(stripe));
  }
  EXPECT_EQ(stripes->transitions().size(), 40u);
  EXPECT_EQ(stripes->transitionBlockCapacity(), 24u);
  EXPECT_EQ(stripes->transitions().chunk_count(), 2u);
  EXPECT_EQ(Walk(*stripes, {-1, -1, 30, 7}), expected);
  // Rows walked in another order, and asked for single pixels.
  for (int y : {4, 0, 3}) {
    stripes->SetRow(y);
    for (int x = 25; x >= 0; x -= 5) {
      stripes->ClipRun(x, x + 1);
      EXPECT_EQ(stripes->inside(), expected.count({x, y}) == 1) << x << "," << y;
    }
  }
}

}  // namespace
}  // namespace morvane::imaging_model
