/*
 * Checks the colour-converting painter against pictures of random pixels, converting each pixel
 * separately with ConvertTestColour and comparing it with what Pull reads through the painter. The
 * tests cover when a wrapper is made at all, the layout and values of the converted row, and a
 * source that switches between two triples.
 */
#include "engine/raster/converted_raster_painter.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "engine/foundation/base/transient_heap_scope.h"
#include "engine/raster/painter_test_support.h"
#include "engine/raster/test_color_spaces.h"

namespace morvane::imaging_model {
namespace converted_raster_painter_test {

using namespace test_support;

class ConvertedPainters : public ::testing::Test {
 protected:
  // The planes go in as shape, alpha and colour.
  RasterPainter* Painter(const Picture& p) {
    return PainterOf(heap, context, p.planes[0], p.planes[1], p.planes[2]);
  }

  MorvaneContext& context = GetMorvaneContext();
  // Declared before heap, which is a reference obtained from it; members are initialised in this
  // order.
  mvk::transient_heap_scope scope;
  mvk::transient_heap& heap = scope.heap();
};

TEST_F(ConvertedPainters, OnlyWhereTheSpacesDifferAndThereIsColour) {
  const mvk::int_rectangle area{0, 0, 4, 1};
  const PaintArea paint{area, 0, 4};
  std::mt19937 random(5);
  Picture p(Layout::kStandard, area, random), mask(Layout::kAlphaMask, area, random);
  // Two separate three-component spaces: the last expectation needs them to compare unequal.
  color::ColorSpaceRef rgb = TestSpace(3), otherRgb = TestSpace(3), gray = TestSpace(1);
  RasterPainter* painter = Painter(p);
  EXPECT_EQ(AdaptPainterColorSpace(heap, context, *painter, paint, *rgb, *rgb), painter);
  RasterPainter* alphaOnly = Painter(mask);
  // The spaces differ here, so only the missing colour can make the painter come back unwrapped.
  EXPECT_EQ(AdaptPainterColorSpace(heap, context, *alphaOnly, paint, *rgb, *gray), alphaOnly);
  EXPECT_NE(AdaptPainterColorSpace(heap, context, *painter, paint, *rgb, *otherRgb), painter);
}

TEST_F(ConvertedPainters, ConvertedRowsInTheDestinationLayout) {
  const mvk::int_rectangle area{0, 0, 6, 2};
  const PaintArea paint{area, 0, 6};
  std::mt19937 random(6);
  Picture p(Layout::kStandard, area, random);
  color::ColorSpaceRef rgb = TestSpace(3), gray = TestSpace(1), cmyk = TestSpace(4), rgb2 = TestSpace(3);
  struct Target {
    color::ColorSpaceRef space;
    std::int64_t xStep, firstOffset;
  };
  // Four components fill a four-byte pixel from offset 3 down; three leave its last byte free and
  // start at offset 2.
  for (const Target& t : {Target{gray, 1, 0}, Target{cmyk, 4, 3}, Target{rgb2, 4, 2}}) {
    const int n = static_cast<int>(t.space->ComponentCount());
    SCOPED_TRACE(n);
    auto* converted = MakeConvertedRasterPainter(heap, context, paint, *Painter(p), *rgb, *t.space);
    EXPECT_EQ(converted->buffer().descriptor().xStep, t.xStep);
    EXPECT_EQ(converted->buffer().descriptor().firstOffset, t.firstOffset);
    const Pulled pulled = Pull(heap, context, *converted, area, n);
    // Six columns by two rows; the second row shows that the one-row buffer is converted afresh.
    for (std::size_t px = 0; px < 12; ++px) {
      const std::uint8_t* bgra = &p.bytes[px * 4];
      // The picture stores blue, green, red, alpha, while the conversion takes red first.
      const std::uint8_t rgbIn[3] = {bgra[2], bgra[1], bgra[0]};
      std::uint8_t expected[4];
      ConvertTestColour(3, n, rgbIn, expected);
      // Each pixel gives 2 + n samples, alpha at 1 and colour from 2: with n = 4, pixel 7 has its
      // alpha at 43 and its colour at 44 to 47.
      EXPECT_EQ(pulled.samples[px * (2 + n) + 1], bgra[3]);
      for (int c = 0; c < n; ++c) EXPECT_EQ(pulled.samples[px * (2 + n) + 2 + c], expected[c]);
    }
  }
}

// A source of two triples: two converters, the segment kind followed.
TEST_F(ConvertedPainters, FollowTheSourcesTriples) {
  const mvk::int_rectangle area{0, 0, 8, 1};
  std::mt19937 random(8);
  Picture first(Layout::kStandard, area, random), second(Layout::kStandard, area, random);
  // Columns 0 to 2 use triple 1 and columns 3 to 7 triple 0. Starting with triple 1 exposes a
  // painter that sticks to the first converter.
  ScriptedPainter* scripted = heap.create<ScriptedPainter>(
      std::vector<WalkerTriple>{TripleOf(heap, nullptr, first.planes[1], first.planes[2]),
                                TripleOf(heap, nullptr, second.planes[1], second.planes[2])},
      [](std::int32_t) { return std::vector<std::pair<std::int32_t, std::uint64_t>>{{3, 1}, {8, 0}}; });
  color::ColorSpaceRef rgb = TestSpace(3), gray = TestSpace(1);
  auto* converted = MakeConvertedRasterPainter(heap, context, PaintArea{area, 0, 8}, *scripted, *rgb, *gray);
  ASSERT_EQ(converted->tripleCount(), 2u);
  // Both triples share the one converted cursor, though their sources differ.
  EXPECT_EQ(converted->triples()[0].colour, converted->triples()[1].colour);
  const Pulled pulled = Pull(heap, context, *converted, area, 1);
  for (std::size_t x = 0; x < 8; ++x) {
    const Picture& from = x < 3 ? second : first;
    EXPECT_EQ(pulled.kinds[x], x < 3 ? 1u : 0u);
    const std::uint8_t rgbIn[3] = {from.bytes[x * 4 + 2], from.bytes[x * 4 + 1], from.bytes[x * 4]};
    std::uint8_t g;
    ConvertTestColour(3, 1, rgbIn, &g);
    EXPECT_EQ(pulled.samples[x * 3 + 2], g);
  }
}

}  // namespace converted_raster_painter_test
}  // namespace morvane::imaging_model
