#include "engine/raster/transparency_group.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "engine/foundation/base/transient_heap_scope.h"
#include "engine/raster/group_test_support.h"
#include "engine/raster/painter_test_support.h"
#include "engine/raster/test_color_spaces.h"

namespace morvane::imaging_model {
namespace transparency_group_test {

using namespace test_support;

constexpr mvk::int_rectangle kPage{0, 0, 16, 8};
const std::vector<std::uint8_t> kPageColour = {200, 150, 100};

class Groups : public ::testing::Test {
 protected:
  static PaintArea Area(const mvk::int_rectangle& r) { return {r, r.x0, r.x1}; }

  // The page (opaque kPageColour) and its page group.
  TransparencyGroup& PageGroup() {
    const Raster* page = OpaqueRaster(heap, context, kPage, kPageColour);
    auto* backdrop = heap.create<PlanesBackdrop>(context, heap, rgb, *page);
    return *MakeGroupWithRaster(heap, context, Area(kPage), rgb, *backdrop, false, false, false);
  }
  TransparencyGroup& Child(TransparencyGroup& parent, bool isolated, bool knockout,
                           const mvk::int_rectangle& r = kPage, color::ColorSpaceRef space = nullptr) {
    if (!space) space = rgb;
    const RasterLayout layout = GroupRasterLayout(space->ComponentCount(), true);
    const Raster* raster = MakeRaster(heap, context, heap, r, layout);
    return *parent.MakeChildGroup(Area(r), raster->painterViews(), space, layout, isolated, knockout);
  }
  // Paints a constant colour (unpremultiplied) at the alpha over the
  // rectangle into the group.
  void Paint(TransparencyGroup& group, const mvk::int_rectangle& r, std::uint8_t alpha,
             const std::vector<std::uint8_t>& colour, int mode = 0) {
    ConstantPaint paint(context, alpha, colour);
    group.CompositeElement(Area(kPage), nullptr, CoverageOf(heap, context, kPage, r), nullptr,
                           *paint.Painter(heap, context), MakeBlender(heap, mode));
  }
  std::vector<int> At(TransparencyGroup& g, std::int32_t x, std::int32_t y) {
    return PixelOf(g.views(), x, y, static_cast<int>(g.colorSpace()->ComponentCount()));
  }
  int ShapeAt(TransparencyGroup& g, std::int32_t x, std::int32_t y) {
    return g.views()[0] ? *SampleAt(g.views()[0], x, y) : 255;
  }

  MorvaneContext& context = GetMorvaneContext();
  mvk::transient_heap_scope scope;
  mvk::transient_heap& heap = scope.heap();
  color::ColorSpaceRef rgb = TestSpace(3), gray = TestSpace(1);
};

TEST_F(Groups, Initialisation) {
  // An isolated group over the isolated backdrop starts with nothing.
  IsolatedBackdrop* nothing = IsolatedBackdrop::Create(heap, context, rgb);
  TransparencyGroup& isolated = *MakeGroupWithRaster(heap, context, Area(kPage), rgb, *nothing,
                                                     true, false, true);
  EXPECT_EQ(At(isolated, 3, 3), (std::vector<int>{0, 0, 0, 0}));
  EXPECT_EQ(ShapeAt(isolated, 3, 3), 0);
  // The page group is a copy of the page.
  TransparencyGroup& page = PageGroup();
  EXPECT_EQ(At(page, 5, 5), (std::vector<int>{255, 200, 150, 100}));
  // A nested group, isolated or not, starts with its parent's colour and
  // no alpha or shape of its own: its colour always holds the backdrop's.
  Paint(page, {0, 0, 8, 8}, 255, {10, 20, 30});
  for (bool iso : {false, true}) {
    TransparencyGroup& child = Child(page, iso, false);
    EXPECT_EQ(At(child, 2, 2), (std::vector<int>{0, 10, 20, 30}));
    EXPECT_EQ(At(child, 12, 2), (std::vector<int>{0, 200, 150, 100}));
    EXPECT_EQ(ShapeAt(child, 2, 2), 0);
  }
  // A child of a knockout group starts from the knockout group's initial
  // backdrop, not from what was painted in it.
  TransparencyGroup& knockout = Child(page, false, true);
  Paint(knockout, {0, 0, 16, 8}, 255, {0, 255, 0});
  EXPECT_EQ(At(knockout, 12, 2), (std::vector<int>{255, 0, 255, 0}));
  TransparencyGroup& inKnockout = Child(knockout, false, false);
  EXPECT_EQ(At(inKnockout, 12, 2), (std::vector<int>{0, 200, 150, 100}));
  EXPECT_EQ(At(inKnockout, 2, 2), (std::vector<int>{0, 10, 20, 30}));
  // A nested group must lie inside its parent.
  EXPECT_THROW(Child(page, false, false, {8, 0, 20, 8}), std::invalid_argument);
}

// The PDF result of one element of colour s at opacity a over the page
// colour p, blended by Normal or Multiply against the page, or against
// nothing when an isolated group lies between.
std::vector<int> Expected(int mode, bool againstPage, double a, const std::vector<std::uint8_t>& s) {
  std::vector<int> out = {255};
  for (std::size_t i = 0; i < 3; ++i) {
    const double p = kPageColour[i] / 255.0, c = s[i] / 255.0;
    const double blend = mode == kMultiplyBlend && againstPage ? p * c : c;
    out.push_back(static_cast<int>(std::lround(255 * (p * (1 - a) + a * blend))));
  }
  return out;
}

void ExpectNear(const std::vector<int>& got, const std::vector<int>& expected, int tolerance) {
  ASSERT_EQ(got.size(), expected.size());
  for (std::size_t i = 0; i < got.size(); ++i)
    EXPECT_NEAR(got[i], expected[i], tolerance) << "component " << i;
}

// Three groups nested in the page group, each isolated, knockout or
// neither, one element in the deepest, Normal or Multiply: composited back
// up, the page shows the PDF result.
TEST_F(Groups, NestedThreeDeep) {
  const std::vector<std::uint8_t> colour = {20, 60, 230};
  const mvk::int_rectangle inside{2, 2, 10, 6};
  const char* chains[] = {"nnn", "inn", "nin", "nni", "knn", "nkn", "nnk", "iki", "kkk"};
  for (int mode : {kNormalBlend, kMultiplyBlend}) {
    for (const char* chain : chains) {
      SCOPED_TRACE(std::string(chain) + (mode ? " multiply" : " normal"));
      mvk::transient_heap::mark mark(heap);
      TransparencyGroup& page = PageGroup();
      TransparencyGroup* groups[4] = {&page};
      for (int i = 0; i < 3; ++i) groups[i + 1] = &Child(*groups[i], chain[i] == 'i', chain[i] == 'k');
      Paint(*groups[3], inside, 153, colour, mode);
      for (int i = 3; i > 0; --i)
        groups[i - 1]->CompositeGroup(Area(kPage), nullptr, nullptr, nullptr, *groups[i], nullptr);
      const bool againstPage = std::string(chain).find('i') == std::string::npos;
      ExpectNear(At(page, 4, 4), Expected(mode, againstPage, 0.6, colour), 2);
      EXPECT_EQ(At(page, 12, 4), (std::vector<int>{255, 200, 150, 100}));
    }
  }
}

// In a knockout group the second element replaces the first where they
// overlap, composited over the group's initial backdrop (and blended
// against it); elsewhere both stay.
TEST_F(Groups, KnockoutElementsStartFromTheInitialBackdrop) {
  const std::vector<std::uint8_t> blue = {0, 0, 255}, red = {255, 0, 0};
  const mvk::int_rectangle first{0, 0, 10, 8}, second{6, 0, 16, 8};
  for (int mode : {kNormalBlend, kMultiplyBlend}) {
    for (bool knockout : {false, true}) {
      SCOPED_TRACE(::testing::Message() << "knockout " << knockout << " mode " << mode);
      mvk::transient_heap::mark mark(heap);
      TransparencyGroup& page = PageGroup();
      TransparencyGroup& g = Child(page, false, knockout);
      Paint(g, first, 153, blue);
      Paint(g, second, 128, red, mode);
      page.CompositeGroup(Area(kPage), nullptr, nullptr, nullptr, g, nullptr);
      ExpectNear(At(page, 2, 2), Expected(kNormalBlend, true, 0.6, blue), 2);
      ExpectNear(At(page, 12, 2), Expected(mode, true, 128 / 255.0, red), 2);
      const std::vector<int> overlap = At(page, 8, 2);
      if (knockout) {
        ExpectNear(overlap, Expected(mode, true, 128 / 255.0, red), 2);
      } else {
        // Red over the blue that is over the page.
        const std::vector<int> under = Expected(kNormalBlend, true, 0.6, blue);
        for (int i = 0; i < 3; ++i) {
          const double b = under[i + 1] / 255.0, s = red[i] / 255.0, a = 128 / 255.0;
          const double blend = mode == kMultiplyBlend ? b * s : s;
          EXPECT_NEAR(overlap[i + 1], 255 * (b * (1 - a) + a * blend), 2) << i;
        }
      }
    }
  }
}

// A group made deferred takes its parent's backdrop only where it is first
// read or painted: two patches and a group nested between them copy their
// bounding rectangle and no more, and what it composites back is byte for
// byte what a group initialised whole gives.
TEST_F(Groups, DeferredGroupsCopyTheBackdropOnlyWhereUsed) {
  const std::vector<std::uint8_t> blue = {0, 0, 255}, red = {255, 0, 0};
  const mvk::int_rectangle first{2, 2, 5, 4}, inner{3, 1, 7, 3}, second{9, 5, 12, 7},
      third{14, 2, 16, 3};
  constexpr std::uint8_t kUntouched = 77;
  const auto paintIn = [&](TransparencyGroup& g, const mvk::int_rectangle& r, std::uint8_t alpha,
                           const std::vector<std::uint8_t>& colour, int mode) {
    ConstantPaint paint(context, alpha, colour);
    g.CompositeElement(Area(r), nullptr, CoverageOf(heap, context, r, r), nullptr,
                       *paint.Painter(heap, context), MakeBlender(heap, mode));
  };
  const auto child = [&](TransparencyGroup& parent, bool deferred, char kind) -> TransparencyGroup& {
    if (!deferred) return Child(parent, kind == 'i', kind == 'k');
    const RasterLayout layout = GroupRasterLayout(3, true);
    const Raster* raster = MakeRaster(heap, context, heap, kPage, layout);
    for (int p = 0; p < 3; ++p)
      for (std::int32_t y = 0; y < kPage.y1; ++y)
        for (std::int32_t x = 0; x < kPage.x1; ++x)
          for (int i = 0; i < (p == 2 ? 3 : 1); ++i)
            *SampleAt(raster->painterViews()[p], x, y, i) = kUntouched;
    return *dynamic_cast<SimpleTransparencyGroup&>(parent).MakeDeferredChildGroup(
        Area(kPage), raster->painterViews(), rgb, layout, kind == 'i', kind == 'k');
  };
  for (const char* kinds : {"nn", "in", "kn", "nk", "ik", "kk"}) {
    for (int mode : {kNormalBlend, kMultiplyBlend}) {
      SCOPED_TRACE(::testing::Message() << kinds << " mode " << mode);
      const auto run = [&](bool deferred) {
        TransparencyGroup& page = PageGroup();
        Paint(page, {0, 0, 8, 8}, 255, {10, 20, 30});
        TransparencyGroup& g = child(page, deferred, kinds[0]);
        paintIn(g, first, 153, blue, mode);
        TransparencyGroup& h = child(g, deferred, kinds[1]);
        paintIn(h, inner, 200, red, mode);
        g.CompositeGroup(Area(inner), nullptr, nullptr, nullptr, h, nullptr);
        paintIn(g, second, 128, red, mode);
        paintIn(g, third, 100, blue, mode);
        if (deferred) {
          // Each row was copied over the hull of what used it: rows 1 to 3
          // and 5 and 6 only, row 2 across the gap to the third patch.
          for (const auto& [x, y] : {std::pair{14, 0}, {0, 7}, {1, 4}, {13, 6}, {11, 1}, {7, 1},
                                     {2, 6}, {8, 5}, {1, 2}, {14, 3}})
            EXPECT_EQ(At(g, x, y), (std::vector<int>(4, kUntouched))) << x << "," << y;
          EXPECT_EQ(At(g, 12, 2), (std::vector<int>{0, 200, 150, 100}));
          EXPECT_EQ(At(g, 7, 2), (std::vector<int>{0, 10, 20, 30}));
        }
        page.CompositeGroup(Area(kPage), nullptr, nullptr, nullptr, g, nullptr);
        std::vector<std::vector<int>> pixels;
        for (std::int32_t y = 0; y < kPage.y1; ++y)
          for (std::int32_t x = 0; x < kPage.x1; ++x) pixels.push_back(At(page, x, y));
        return pixels;
      };
      mvk::transient_heap::mark mark(heap);
      EXPECT_EQ(run(true), run(false));
    }
  }
}

// Row extents: what an area adds to each row is handed out as rectangles,
// rows of the same lack joined; parts are bands of rows, joined where a band
// goes on at the same columns.
TEST(RowExtents, AddsWhatRowsLackAndCoversThemInBands) {
  mvk::transient_heap_scope scope;
  RowExtents rows(scope.heap(), {0, 0, 100, 64});
  std::vector<mvk::int_rectangle> copied;
  const auto add = [&](const mvk::int_rectangle& area) {
    copied.clear();
    rows.Add(area, [&](const mvk::int_rectangle& r) { copied.push_back(r); });
    return copied;
  };
  using Rects = std::vector<mvk::int_rectangle>;
  EXPECT_EQ(add({10, 4, 20, 8}), (Rects{{10, 4, 20, 8}}));
  // Wider, over more rows: the columns either side in the old rows, the
  // whole width in the new; cut to the bounds.
  EXPECT_EQ(add({5, 2, 25, 10}),
            (Rects{{5, 2, 25, 4}, {5, 4, 10, 8}, {20, 4, 25, 8}, {5, 8, 25, 10}}));
  EXPECT_TRUE(add({6, 3, 24, 9}).empty());
  // Apart from a row's span: the gap too, a row keeps one span.
  EXPECT_EQ(add({40, 9, 50, 11}), (Rects{{25, 9, 50, 10}, {40, 10, 50, 11}}));
  EXPECT_EQ(add({90, 60, 120, 70}), (Rects{{90, 60, 100, 64}}));
  EXPECT_TRUE(rows.Contains({5, 2, 25, 9}));
  EXPECT_TRUE(rows.Contains({5, 9, 50, 10}));
  EXPECT_FALSE(rows.Contains({5, 10, 25, 11}));
  EXPECT_FALSE(rows.Contains({0, 0, 1, 1}));
  EXPECT_EQ(rows.hull(), (mvk::int_rectangle{5, 2, 100, 64}));
  // A failed copy leaves its rows as they were.
  EXPECT_THROW(rows.Add({0, 20, 10, 22}, [](const mvk::int_rectangle&) { throw 1; }), int);
  EXPECT_EQ(add({0, 20, 10, 22}), (Rects{{0, 20, 10, 22}}));

  mvk::transient_vector<mvk::int_rectangle> parts(&scope.heap());
  rows.Parts({0, 0, 100, 64}, 4, parts);
  EXPECT_EQ(Rects(parts.begin(), parts.end()),
            (Rects{{5, 2, 25, 6}, {5, 6, 50, 10}, {40, 10, 50, 11}, {0, 20, 10, 22},
                   {90, 60, 100, 64}}));
  parts.clear();
  rows.Parts({0, 3, 30, 21}, 16, parts);
  EXPECT_EQ(Rects(parts.begin(), parts.end()), (Rects{{5, 3, 30, 10}, {0, 20, 10, 21}}));
  // Whole rows are one part.
  RowExtents whole(scope.heap(), {0, 0, 100, 64});
  whole.Add({0, 0, 100, 64});
  parts.clear();
  whole.Parts({0, 0, 100, 64}, 4, parts);
  EXPECT_EQ(Rects(parts.begin(), parts.end()), (Rects{{0, 0, 100, 64}}));
}

// A group painted along a diagonal, as a watermark's glyphs in a knockout
// group in a clip's group: deferred, painted band by band and composited
// back by the parts of what it painted, it leaves the page byte for byte as
// groups initialised and composited back whole, and it never touched its
// raster away from the diagonal.
TEST_F(Groups, DiagonalBandsCompositeBackAsWholeGroups) {
  constexpr mvk::int_rectangle kWide{0, 0, 96, 80};
  constexpr std::uint8_t kUntouched = 77;
  // A band around the line y = x * 0.8 + 4, partial at its edges; a wider
  // one for the clip.
  const auto band = [&](std::int32_t halfWidth) {
    const Raster* r = MakeRaster(heap, context, heap, kWide, MakeRasterLayout(1, 2, 0, false, false, false));
    for (std::int32_t y = 0; y < kWide.y1; ++y)
      for (std::int32_t x = 0; x < kWide.x1; ++x) {
        const std::int32_t d = std::abs(y * 5 - x * 4 - 20) / 5;
        *SampleAt(r->shape(), x, y) = d < halfWidth ? 255 : d < halfWidth + 3 ? (x * 37 + y * 11) % 256 : 0;
      }
    const PlaneView* views[3] = {r->shape(), nullptr, nullptr};
    return MakeFastPixelBufferRasterPainter(heap, context, kWide, views);
  };
  // The band's hull per 16 rows, as text painting hands glyph bands over.
  const auto bands = [&](std::int32_t halfWidth) {
    mvk::transient_vector<mvk::int_rectangle> out(&heap);
    for (std::int32_t y0 = 0; y0 < kWide.y1; y0 += 16) {
      mvk::int_rectangle b{};
      for (std::int32_t y = y0; y < y0 + 16; ++y)
        for (std::int32_t x = 0; x < kWide.x1; ++x)
          if (std::abs(y * 5 - x * 4 - 20) / 5 < halfWidth + 3) b = mvk::rectangle::unite(b, {x, y, x + 1, y + 1});
      out.push_back(b);
    }
    return out;
  };
  const auto group = [&](TransparencyGroup& parent, bool deferred, bool knockout) -> TransparencyGroup& {
    const RasterLayout layout = GroupRasterLayout(3, true);
    const Raster* raster = MakeRaster(heap, context, heap, kWide, layout);
    for (int p = 0; p < 3; ++p)
      for (std::int32_t y = 0; y < kWide.y1; ++y)
        for (std::int32_t x = 0; x < kWide.x1; ++x)
          for (int i = 0; i < (p == 2 ? 3 : 1); ++i)
            *SampleAt(raster->painterViews()[p], x, y, i) = kUntouched;
    auto& simple = dynamic_cast<SimpleTransparencyGroup&>(parent);
    return deferred ? *simple.MakeDeferredChildGroup(Area(kWide), raster->painterViews(), rgb,
                                                     layout, false, knockout)
                    : *simple.MakeChildGroup(Area(kWide), raster->painterViews(), rgb, layout,
                                             false, knockout);
  };
  for (const bool knockout : {true, false}) {
    for (int mode : {kNormalBlend, kMultiplyBlend}) {
      SCOPED_TRACE(::testing::Message() << "knockout " << knockout << " mode " << mode);
      const auto run = [&](bool deferred) {
        const Raster* paper = OpaqueRaster(heap, context, kWide, kPageColour);
        auto* backdrop = heap.create<PlanesBackdrop>(context, heap, rgb, *paper);
        TransparencyGroup& page = *MakeGroupWithRaster(heap, context, Area(kWide), rgb, *backdrop,
                                                       false, false, false);
        {
          ConstantPaint paint(context, 255, {10, 20, 30});
          page.CompositeElement(Area({0, 30, 96, 50}), nullptr, nullptr, nullptr,
                                *paint.Painter(heap, context), nullptr);
        }
        TransparencyGroup& clip = group(page, deferred, false);
        TransparencyGroup& text = group(clip, deferred, knockout);
        ConstantPaint paint(context, 64, {0, 0, 255});
        mvk::transient_vector<mvk::int_rectangle> whole(&heap);
        whole.push_back(kWide);
        text.CompositeElementParts(deferred ? bands(6) : whole, nullptr, band(6), nullptr,
                                   *paint.Painter(heap, context), MakeBlender(heap, mode));
        mvk::transient_vector<mvk::int_rectangle> parts(&heap);
        if (deferred) text.PaintedParts(kWide, parts);
        clip.CompositeGroupParts(deferred ? parts : whole, nullptr, nullptr, nullptr, text, nullptr);
        if (deferred) {
          EXPECT_GT(parts.size(), 3u);
          for (TransparencyGroup* g : {&text, &clip})
            for (const auto& [x, y] : {std::pair{90, 2}, {2, 70}, {60, 10}})
              EXPECT_EQ(At(*g, x, y), (std::vector<int>(4, kUntouched))) << x << "," << y;
          parts.clear();
          clip.PaintedParts(kWide, parts);
        }
        page.CompositeGroupParts(deferred ? parts : whole, nullptr, band(12), nullptr, clip,
                                 nullptr);
        std::vector<std::vector<int>> pixels;
        for (std::int32_t y = 0; y < kWide.y1; ++y)
          for (std::int32_t x = 0; x < kWide.x1; ++x) pixels.push_back(At(page, x, y));
        return pixels;
      };
      mvk::transient_heap::mark mark(heap);
      EXPECT_EQ(run(true), run(false));
    }
  }
}

TEST_F(Groups, ContentPainterOutsideTheGroupShowsItsBackdrop) {
  TransparencyGroup& page = PageGroup();
  Paint(page, kPage, 255, {1, 2, 3});
  TransparencyGroup& child = Child(page, false, false, {4, 2, 12, 6});
  Paint(child, {4, 2, 12, 6}, 255, {90, 80, 70});
  const Pulled pulled = Pull(heap, context, *child.MakeContentPainter(Area(kPage), *rgb), kPage, 3);
  for (std::int32_t y = 0; y < 8; ++y)
    for (std::int32_t x = 0; x < 16; ++x) {
      const bool inside = x >= 4 && x < 12 && y >= 2 && y < 6;
      const std::size_t i = static_cast<std::size_t>(y * 16 + x) * 5;
      const std::vector<int> got = {pulled.samples[i + 1], pulled.samples[i + 2],
                                    pulled.samples[i + 3], pulled.samples[i + 4]};
      EXPECT_EQ(got, inside ? (std::vector<int>{255, 90, 80, 70}) : (std::vector<int>{255, 1, 2, 3}))
          << x << "," << y;
    }
  // Inside the group's bounds, only the group's planes.
  const mvk::int_rectangle in{5, 3, 9, 5};
  EXPECT_EQ(child.MakeContentPainter(Area(in), *rgb)->flags() & kPlainRasterSource,
            kPlainRasterSource);
}

// A non-isolated group blends against a partly transparent backdrop as
// the PDF formulas say: the backdrop's own colour and alpha, not the paper
// under the isolated page group (the non-isolated backdrop's colour is the
// colour the chain started from; the group planes' colour there would take
// the paper out twice).
TEST_F(Groups, NonIsolatedOverAPartlyTransparentBackdrop) {
  const std::vector<std::uint8_t> white = {255, 255, 255}, under = {51, 153, 204}, source = {204, 102, 51};
  for (int mode : {kMultiplyBlend, kScreenBlend, kDifferenceBlend}) {
    SCOPED_TRACE(mode);
    mvk::transient_heap::mark mark(heap);
    const Raster* paperRaster = OpaqueRaster(heap, context, kPage, white);
    auto* paperBackdrop = heap.create<PlanesBackdrop>(context, heap, rgb, *paperRaster);
    TransparencyGroup& paper =
        *MakeGroupWithRaster(heap, context, Area(kPage), rgb, *paperBackdrop, false, false, false);
    TransparencyGroup& page = Child(paper, true, false);
    Paint(page, kPage, 128, under);
    TransparencyGroup& g = Child(page, false, false);
    Paint(g, kPage, 153, source, mode);
    page.CompositeGroup(Area(kPage), nullptr, nullptr, nullptr, g, nullptr);
    paper.CompositeGroup(Area(kPage), nullptr, nullptr, nullptr, page, nullptr);
    const double ab = 128 / 255.0, as = 0.6;
    std::vector<int> expected = {255};
    for (int i = 0; i < 3; ++i) {
      const double cb = under[i] / 255.0, cs = source[i] / 255.0;
      const double blend = mode == kMultiplyBlend ? cb * cs
                           : mode == kScreenBlend ? cb + cs - cb * cs
                                                  : std::abs(cb - cs);
      const double term = as * ((1 - ab) * cs + ab * blend) + (1 - as) * ab * cb;
      const double alpha = as + ab - as * ab;
      expected.push_back(static_cast<int>(std::lround(255 * (term + (1 - alpha)))));
    }
    ExpectNear(At(paper, 5, 5), expected, 2);
  }
}

// A group's result without its initial backdrop is what was painted in it
// alone; without its backdrop, for a non-isolated group over an opaque
// page, everything under it too.
TEST_F(Groups, ResultsWithoutBackdrops) {
  TransparencyGroup& page = PageGroup();
  TransparencyGroup& g = Child(page, false, false);
  Paint(g, {0, 0, 8, 8}, 153, {255, 0, 100});
  const Pulled own = Pull(heap, context, *g.MakeResultWithoutInitialBackdropPainter(Area(kPage)), kPage, 3);
  const Pulled all = Pull(heap, context, *g.MakeResultWithoutBackdropPainter(Area(kPage)), kPage, 3);
  // Pixel (2, 2) and (12, 2): shape, alpha, red, green, blue.
  const std::size_t inside = (2 * 16 + 2) * 5, outside = (2 * 16 + 12) * 5;
  EXPECT_EQ(own.samples[inside + 1], 153);
  EXPECT_NEAR(own.samples[inside + 2], 153, 1);
  EXPECT_NEAR(own.samples[inside + 3], 0, 1);
  EXPECT_NEAR(own.samples[inside + 4], 60, 1);
  EXPECT_EQ(own.samples[outside + 1], 0);
  EXPECT_EQ(own.samples[outside + 2], 0);
  EXPECT_EQ(all.samples[inside + 1], 255);
  EXPECT_NEAR(all.samples[inside + 2], DivideBy255(255 * 153 + 200 * 102), 1);
  EXPECT_EQ(all.samples[outside + 1], 255);
  EXPECT_EQ(all.samples[outside + 2], 200);
}

// Compositing a nested group changes nothing outside its bounds, even over
// a partly transparent group.
TEST_F(Groups, NestedGroupLeavesOutsideItsBoundsAlone) {
  IsolatedBackdrop* nothing = IsolatedBackdrop::Create(heap, context, rgb);
  TransparencyGroup& page = *MakeGroupWithRaster(heap, context, Area(kPage), rgb, *nothing, true,
                                                 false, true);
  Paint(page, kPage, 100, {10, 200, 30});
  const std::vector<int> before = At(page, 1, 1);
  TransparencyGroup& child = Child(page, false, false, {4, 2, 12, 6});
  Paint(child, {4, 2, 12, 6}, 255, {90, 80, 70}, kMultiplyBlend);
  page.CompositeGroup(Area(kPage), nullptr, nullptr, nullptr, child, nullptr);
  EXPECT_EQ(At(page, 1, 1), before);
  EXPECT_EQ(At(page, 5, 3)[0], 255);
}

// A nested group's result through a mask and a coverage: where the mask
// is 0 or the coverage 0 the group keeps what it had, at mask 128 half.
TEST_F(Groups, NestedGroupThroughMaskAndCoverage) {
  for (bool knockout : {false, true}) {
    SCOPED_TRACE(knockout);
    mvk::transient_heap::mark mark(heap);
    TransparencyGroup& page = PageGroup();
    TransparencyGroup& parent = Child(page, false, knockout);
    TransparencyGroup& child = Child(parent, false, false);
    Paint(child, kPage, 255, {0, 0, 0});
    const Raster* maskRaster = MakeRaster(heap, context, heap, kPage, MakeRasterLayout(1, 0, 3, false, false, false));
    for (std::int32_t y = 0; y < 8; ++y)
      for (std::int32_t x = 0; x < 16; ++x) *SampleAt(maskRaster->alpha(), x, y) = x < 8 ? 0 : 128;
    const PlaneView* maskViews[3] = {nullptr, maskRaster->alpha(), nullptr};
    parent.CompositeGroup(Area(kPage), nullptr, CoverageOf(heap, context, kPage, {0, 0, 16, 4}),
                          MakeFastPixelBufferRasterPainter(heap, context, kPage, maskViews), child,
                          nullptr);
    page.CompositeGroup(Area(kPage), nullptr, nullptr, nullptr, parent, nullptr);
    EXPECT_EQ(At(page, 2, 2), (std::vector<int>{255, 200, 150, 100}));
    ExpectNear(At(page, 12, 2), {255, 100, 75, 50}, 1);
    EXPECT_EQ(At(page, 12, 6), (std::vector<int>{255, 200, 150, 100}));
  }
}

// Groups of alpha only (soft masks of the alpha kind): no colour to
// convert or blend, the alphas composite as ever.
TEST_F(Groups, AlphaOnlyGroups) {
  IsolatedBackdrop* nothing = IsolatedBackdrop::Create(heap, context, gray);
  const RasterLayout layout = MakeRasterLayout(1, 0, 3, false, false, false);
  const Raster* raster = MakeRaster(heap, context, heap, kPage, layout);
  TransparencyGroup& mask = *MakeSimpleTransparencyGroup(heap, context, Area(kPage),
                                                         raster->painterViews(), gray, layout,
                                                         *nothing, true, false);
  const Raster* childRaster = MakeRaster(heap, context, heap, kPage, layout);
  TransparencyGroup& child =
      *mask.MakeChildGroup(Area(kPage), childRaster->painterViews(), rgb, layout, false, false);
  Paint(mask, {0, 0, 8, 8}, 128, {0});
  for (int mode : {kMultiplyBlend, kLuminosityBlend}) Paint(child, {4, 0, 12, 8}, 128, {0}, mode);
  mask.CompositeGroup(Area(kPage), nullptr, nullptr, nullptr, child, MakeBlender(heap, kScreenBlend));
  auto alphaAt = [&](std::int32_t x) { return int{*SampleAt(mask.views()[1], x, 2)}; };
  EXPECT_EQ(alphaAt(2), 128);
  EXPECT_NEAR(alphaAt(6), 255 - 127 * 127 * 127 / (255 * 255), 2);
  EXPECT_NEAR(alphaAt(10), 255 - 127 * 127 / 255, 1);
  EXPECT_EQ(alphaAt(14), 0);
}

// A rectangular region only narrows the paint area.
TEST_F(Groups, RectangularRegionIsAReducedArea) {
  const mvk::int_rectangle r{3, 1, 11, 7};
  std::vector<int> pictures[2];
  for (int way = 0; way < 2; ++way) {
    mvk::transient_heap::mark mark(heap);
    TransparencyGroup& page = PageGroup();
    ConstantPaint paint(context, 100, {9, 99, 199});
    ScanlineRegion* region = way == 0 ? MakeScanlineRegion(heap, context, heap, r) : nullptr;
    page.CompositeElement(way == 0 ? Area(kPage) : Area(r), region,
                          CoverageOf(heap, context, kPage, {0, 0, 14, 8}), nullptr,
                          *paint.Painter(heap, context), MakeBlender(heap, kScreenBlend));
    for (std::int32_t y = 0; y < 8; ++y)
      for (std::int32_t x = 0; x < 16; ++x)
        for (int v : At(page, x, y)) pictures[way].push_back(v);
  }
  EXPECT_EQ(pictures[0], pictures[1]);
}

// The element's opacity (soft mask and constant alpha) through the alpha
// painter: 0 keeps the group as it was.
TEST_F(Groups, AlphaPainterMasksTheElement) {
  TransparencyGroup& page = PageGroup();
  ConstantPaint paint(context, 255, {0, 0, 0});
  ConstantPaint none(context, 0, {0, 0, 0}), half(context, 128, {0, 0, 0});
  const PlaneView* noneViews[3] = {nullptr, &none.alpha, nullptr};
  const PlaneView* halfViews[3] = {nullptr, &half.alpha, nullptr};
  page.CompositeElement(Area({0, 0, 8, 8}), nullptr, nullptr,
                        MakeFastPixelBufferRasterPainter(heap, context, kPage, noneViews),
                        *paint.Painter(heap, context), nullptr);
  EXPECT_EQ(At(page, 4, 4), (std::vector<int>{255, 200, 150, 100}));
  page.CompositeElement(Area({8, 0, 16, 8}), nullptr, nullptr,
                        MakeFastPixelBufferRasterPainter(heap, context, kPage, halfViews),
                        *paint.Painter(heap, context), nullptr);
  ExpectNear(At(page, 12, 4), {255, 100, 75, 50}, 1);
}

// A nested group of another colour space is converted on the way in.
TEST_F(Groups, NestedGroupOfAnotherSpace) {
  TransparencyGroup& page = PageGroup();
  TransparencyGroup& child = Child(page, true, false, kPage, gray);
  // The child starts with the page colour converted to gray.
  std::uint8_t g;
  ConvertTestColour(3, 1, kPageColour.data(), &g);
  EXPECT_EQ(At(child, 1, 1), (std::vector<int>{0, g}));
  Paint(child, {0, 0, 8, 8}, 255, {60});
  page.CompositeGroup(Area(kPage), nullptr, nullptr, nullptr, child, nullptr);
  ExpectNear(At(page, 2, 2), {255, 60, 60, 60}, 1);
  // Where the child left nothing, the page shows through unchanged.
  ExpectNear(At(page, 12, 2), {255, 200, 150, 100}, 1);
}

}  // namespace transparency_group_test
}  // namespace morvane::imaging_model
