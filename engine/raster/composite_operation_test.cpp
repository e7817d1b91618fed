#include "engine/raster/composite_operation.h"

#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <random>

#include "engine/raster/painter_test_support.h"

namespace morvane::imaging_model {
namespace {

using namespace test_support;

class NormalComposite : public ::testing::Test {
 protected:
  WalkerTriple Scratch(const mvk::int_rectangle& area, std::uint32_t shapeKind = 0) {
    return MakeScratchRaster(heap, context, MakeRasterLayout(3, shapeKind, 3, true, false, false),
                             PaintArea{area, area.x0, area.x1});
  }
  OperationRasterPainter* Composite(const mvk::int_rectangle& area, RasterPainter& backdrop,
                                    RasterPainter& source, std::uint32_t shapeKind = 0) {
    return MakeCompositeOperationRasterPainter(heap, context, PaintArea{area, area.x0, area.x1},
                                               Scratch(area, shapeKind), backdrop, source);
  }
  RasterPainter* Painter(const Picture& p) {
    return PainterOf(heap, context, p.planes[0], p.planes[1], p.planes[2]);
  }

  MorvaneContext& context = GetMorvaneContext();
  mvk::transient_heap heap{65536, 16384};
};

// The exact source-over value of premultiplied samples.
double ExactAlpha(int alphaA, int alphaB) { return alphaA + alphaB - alphaA * alphaB / 255.0; }
double ExactColour(int colourA, int alphaB, int colourB) {
  return colourB + colourA * (1 - alphaB / 255.0);
}

TEST_F(NormalComposite, EdgeCases) {
  struct Case {
    const char* what;
    std::uint8_t alphaA, colourA, alphaB, colourB;
    std::uint8_t alpha, colour;
  };
  const Case cases[] = {
      {"transparent source leaves the backdrop", 200, 150, 0, 0, 200, 150},
      {"opaque source replaces it", 100, 50, 255, 77, 255, 77},
      {"half over half", 128, 0, 128, 0, 192, 0},
      {"half over opaque", 255, 200, 128, 64, 255, 164},
      {"faint over faint", 1, 0, 1, 0, 2, 0},
  };
  const mvk::int_rectangle area{0, 0, 1, 1};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Through the standard-pixel instance and through the generic one (a
    // constant source).
    std::mt19937 random(1);
    Picture a(Layout::kStandard, area, random);
    Picture b(Layout::kStandard, area, random);
    a.Set({c.colourA, c.colourA, c.colourA, c.alphaA});
    b.Set({c.colourB, c.colourB, c.colourB, c.alphaB});
    ConstantPlanes constant(context, c.alphaB, c.colourB, c.colourB, c.colourB);
    RasterPainter* sources[2] = {Painter(b),
                                 PainterOf(heap, context, nullptr, &constant.sample, &constant.colour)};
    for (RasterPainter* source : sources) {
      OperationRasterPainter* painter = Composite(area, *Painter(a), *source);
      const std::vector<std::uint8_t> expected = {255, c.alpha, c.colour, c.colour, c.colour};
      EXPECT_EQ(Pull(heap, context, *painter, area, 3).samples, expected);
    }
  }
}

TEST_F(NormalComposite, ShapeIsTheUnionOfShapes) {
  const mvk::int_rectangle area{0, 0, 1, 1};
  std::mt19937 random(2);
  Picture a(Layout::kShapeAlphaRGB, area, random);
  Picture b(Layout::kShapeAlphaRGB, area, random);
  a.Set({100, 255, 0, 0, 0});
  b.Set({50, 0, 0, 0, 0});
  OperationRasterPainter* painter = Composite(area, *Painter(a), *Painter(b), 2);
  // 255 − D(155 · 205) = 255 − 125; the source's zero alpha keeps the colour.
  EXPECT_EQ(Pull(heap, context, *painter, area, 3).samples,
            (std::vector<std::uint8_t>{130, 255, 0, 0, 0}));
}

TEST_F(NormalComposite, RoundedDivisionIsExactToHalfAUnit) {
  for (std::uint32_t t = 0; t <= 65025; ++t)
    ASSERT_EQ(DivideBy255(t), (2 * t + 255) / 510) << t;
}

// Every premultiplied combination: for each source alpha and colour, a row
// per source colour and a column per backdrop value (alpha = colour = k, so
// every backdrop alpha and colour occurs).
TEST_F(NormalComposite, WithinHalfAUnitOfSourceOver) {
  const mvk::int_rectangle columns{0, 0, 256, 1};
  std::mt19937 random(3);
  Picture a(Layout::kStandard, columns, random);
  for (int k = 0; k < 256; ++k)
    for (int i = 0; i < 4; ++i) a.bytes[k * 4 + i] = static_cast<std::uint8_t>(k);
  // One backdrop row read for every row.
  a.descriptors[1].yStep = a.descriptors[2].yStep = 0;
  double worst = 0;
  for (int alphaB = 0; alphaB < 256; ++alphaB) {
    mvk::transient_heap::mark mark(heap);
    const mvk::int_rectangle area{0, 0, 256, alphaB + 1};
    Picture b(Layout::kStandard, area, random);
    for (int colourB = 0; colourB <= alphaB; ++colourB)
      for (int k = 0; k < 256; ++k) {
        std::uint8_t* px = &b.bytes[(colourB * 256 + k) * 4];
        px[0] = px[1] = px[2] = static_cast<std::uint8_t>(colourB);
        px[3] = static_cast<std::uint8_t>(alphaB);
      }
    const WalkerTriple scratch = Scratch(area);
    OperationRasterPainter* painter = MakeCompositeOperationRasterPainter(
        heap, context, PaintArea{area, 0, 256}, scratch, *Painter(a), *Painter(b));
    ASSERT_EQ(painter->producers()[0].instance(), 1);
    const PlaneView* none[3] = {nullptr, nullptr, nullptr};
    BlitWalkerSet* rows = heap.create<BlitWalkerSet>(context, heap, none, nullptr, painter);
    rows->SetRow(0);
    for (int colourB = 0; colourB <= alphaB; ++colourB, rows->IncrementRow()) {
      ASSERT_EQ(painter->SetXImpl(0, 256), 256);
      const std::uint8_t* px = scratch.alpha->At(0) - 3;
      for (int k = 0; k < 256; ++k, px += 4) {
        worst = std::max(worst, std::fabs(px[3] - ExactAlpha(k, alphaB)));
        for (int c = 0; c < 3; ++c)
          worst = std::max(worst, std::fabs(px[c] - ExactColour(k, alphaB, colourB)));
      }
    }
  }
  EXPECT_LE(worst, 0.5);
}

// Each pair of layouts gets the instance the table names, and every
// specialised instance writes exactly what the generic one does.
TEST_F(NormalComposite, InstancesMatchTheGenericOne) {
  struct Case {
    Layout backdrop, source;
    std::uint32_t destinationShape;
    int instance;
  };
  const Case cases[] = {
      {Layout::kStandard, Layout::kStandard, 0, 1},
      {Layout::kStandard, Layout::kAlphaFirst, 0, 2},
      {Layout::kStandard, Layout::kOpaqueBGRX, 0, 3},
      {Layout::kStandard, Layout::kRGB, 0, 0},
      {Layout::kStandard, Layout::kPlanarRGB, 0, 4},
      {Layout::kStandard, Layout::kAlphaMask, 0, 0},
      {Layout::kAlphaFirst, Layout::kStandard, 0, 0},
      {Layout::kOpaqueBGRX, Layout::kStandard, 0, 0},
      {Layout::kBGRAWithShape, Layout::kBGRAWithShape, 0, 1},
      {Layout::kBGRAWithShape, Layout::kShapeAlphaRGB, 0, 0},
      // A destination with a shape plane takes the generic instance.
      {Layout::kStandard, Layout::kStandard, 2, 0},
      {Layout::kShapeAlphaRGB, Layout::kBGRAWithShape, 2, 0},
  };
  const mvk::int_rectangle area{3, 5, 40, 8};
  std::mt19937 random(4);
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << static_cast<int>(c.backdrop) << " under "
                                    << static_cast<int>(c.source));
    const Picture a(c.backdrop, area, random);
    const Picture b(c.source, area, random);
    OperationRasterPainter* fast = Composite(area, *Painter(a), *Painter(b), c.destinationShape);
    EXPECT_EQ(fast->producers()[0].instance(), c.instance);
    const Pulled expected = Pull(heap, context, *fast, area, 3);
    GenericInstancesOnly generic;
    OperationRasterPainter* slow = Composite(area, *Painter(a), *Painter(b), c.destinationShape);
    EXPECT_EQ(slow->producers()[0].instance(), 0);
    EXPECT_EQ(Pull(heap, context, *slow, area, 3).samples, expected.samples);
  }
}

// The whole-run loop over standard pixels takes transparent and opaque
// source pixels as whole words: every kind of pixel, the malformed ones
// (colour above alpha, colour under a zero alpha) too, gives what the
// generic instance computes.
TEST_F(NormalComposite, StandardPixelsOfEveryKindAsTheGenericOne) {
  const mvk::int_rectangle area{0, 0, 41, 6};
  std::mt19937 random(11);
  Picture a(Layout::kStandard, area, random), b(Layout::kStandard, area, random);
  auto byte = [&] { return static_cast<std::uint8_t>(random()); };
  for (std::size_t i = 0; i < a.bytes.size(); i += 4) {
    std::uint8_t* backdrop = &a.bytes[i];
    std::uint8_t* source = &b.bytes[i];
    // Backdrops with any bytes at all.
    if (random() % 3 == 0)
      for (int k = 0; k < 4; ++k) backdrop[k] = byte();
    switch (random() % 5) {
      case 0: std::fill(source, source + 4, std::uint8_t{0}); break;
      case 1: for (int k = 0; k < 3; ++k) source[k] = byte(); source[3] = 255; break;
      case 2: for (int k = 0; k < 3; ++k) source[k] = byte(); source[3] = 0; break;
      case 3: for (int k = 0; k < 4; ++k) source[k] = byte(); break;
      default: break;  // premultiplied
    }
  }
  std::vector<std::uint8_t> results[2];
  for (bool generic : {false, true}) {
    std::optional<GenericInstancesOnly> only;
    if (generic) only.emplace();
    OperationRasterPainter* p = Composite(area, *Painter(a), *Painter(b));
    EXPECT_EQ(p->producers()[0].instance(), generic ? 0 : 1);
    results[generic] = Pull(heap, context, *p, area, 3).samples;
  }
  EXPECT_EQ(results[0], results[1]);
}

// Planes a painter leaves out read as 255 (shape, alpha) or 0 (colour), on
// the specialised and the generic path alike: an opaque source replaces the
// backdrop, a source of alpha alone darkens it, an opaque backdrop stays
// opaque.
TEST_F(NormalComposite, AbsentPlanesReadAsOpaqueAndBlack) {
  const mvk::int_rectangle area{0, 0, 1, 1};
  std::mt19937 random(5);
  Picture standard(Layout::kStandard, area, random);
  standard.Set({40, 50, 60, 100});
  Picture bgrx(Layout::kOpaqueBGRX, area, random);
  bgrx.Set({7, 8, 9, 0});
  Picture rgb(Layout::kRGB, area, random);
  rgb.Set({9, 8, 7});
  Picture alphaOnly(Layout::kAlphaMask, area, random);
  alphaOnly.Set({51});
  struct Case {
    const Picture *backdrop, *source;
    int instance;
    std::vector<std::uint8_t> samples;
  };
  const Case cases[] = {
      {&standard, &bgrx, 3, {255, 255, 9, 8, 7}},
      {&standard, &rgb, 0, {255, 255, 9, 8, 7}},
      // Colour D(204 · c_a), alpha 255 − D(204 · 155).
      {&standard, &alphaOnly, 0, {255, 131, 48, 40, 32}},
      {&rgb, &standard, 0, {255, 255, 65, 55, 44}},
  };
  for (const Case& c : cases) {
    OperationRasterPainter* painter = Composite(area, *Painter(*c.backdrop), *Painter(*c.source));
    EXPECT_EQ(painter->producers()[0].instance(), c.instance);
    EXPECT_EQ(Pull(heap, context, *painter, area, 3).samples, c.samples);
  }
}

// A source of two triples that switch within the row: a constant colour at
// half alpha, a transparent run and a raster. The backdrop's producer is
// multiplexed over the source's triples; transparent runs present the
// backdrop's own planes without writing the scratch row.
TEST_F(NormalComposite, MultiplexesOverTheSourcesTriples) {
  const mvk::int_rectangle area{0, 0, 24, 3};
  std::mt19937 random(6);
  const Picture a(Layout::kStandard, area, random);
  const Picture raster(Layout::kStandard, area, random);
  ConstantPlanes constant(context, 128, 10, 64, 120);
  std::vector<WalkerTriple> triples = {
      TripleOf(heap, nullptr, &constant.sample, &constant.colour),
      TripleOf(heap, nullptr, &constant.zero, &constant.colour),
      TripleOf(heap, nullptr, raster.planes[1], raster.planes[2])};
  ScriptedPainter source(triples, [](std::int32_t y) {
    return std::vector<std::pair<std::int32_t, std::uint64_t>>{
        {5 + y, 0}, {9, 1}, {17, 2}, {20, 0}, {24, 1}};
  });
  RasterPainter* backdrop = Painter(a);
  const WalkerTriple scratch = Scratch(area);
  OperationRasterPainter* painter = MakeCompositeOperationRasterPainter(
      heap, context, PaintArea{area, area.x0, area.x1}, scratch, *backdrop, source);

  auto* multiplexed = dynamic_cast<const MultiplexedPixelProducerImpl*>(&painter->producers()[0]);
  ASSERT_NE(multiplexed, nullptr);
  ASSERT_EQ(multiplexed->set().producers.size(), 3u);
  EXPECT_EQ(multiplexed->set()[0].instance(), 0);
  EXPECT_EQ(multiplexed->set()[1].instance(), -1);
  EXPECT_EQ(multiplexed->set()[2].instance(), 1);
  EXPECT_EQ(painter->tripleCount(), 3u);
  const std::uint64_t backdropEntry = 1;
  EXPECT_EQ(painter->triples()[backdropEntry].colour, backdrop->triples()[0].colour);

  const Pulled out = Pull(heap, context, *painter, area, 3);
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 24; ++x) {
      SCOPED_TRACE(testing::Message() << x << "," << y);
      const int i = y * 24 + x;
      const std::uint64_t kind = x < 5 + y ? 0 : x < 9 ? 1 : x < 17 ? 2 : x < 20 ? 0 : 1;
      const std::uint8_t* pa = &a.bytes[i * 4];
      const std::uint8_t* pb = &raster.bytes[i * 4];
      const std::uint8_t sb[4] = {10, 64, 120, 128};
      const std::uint8_t* s = kind == 2 ? pb : sb;
      const std::uint8_t* got = &out.samples[i * 5];
      if (kind == 1) {
        EXPECT_EQ(out.kinds[i], backdropEntry);
        EXPECT_EQ(got[1], pa[3]);
        for (int c = 0; c < 3; ++c) EXPECT_EQ(got[2 + c], pa[2 - c]);
        continue;
      }
      EXPECT_EQ(got[1], UnionOf(pa[3], s[3]));
      // Constant colour bytes are listed B, G, R like the raster's.
      const int colourOffset[3] = {2, 1, 0};
      for (int c = 0; c < 3; ++c) {
        const int k = colourOffset[c];
        EXPECT_EQ(got[2 + c], DivideBy255(255u * (kind == 2 ? s[k] : sb[2 - c]) +
                                          (255u - s[3]) * pa[k]));
      }
    }
  EXPECT_LE(source.asked_runs, 3 * 5 + 3);
}

}  // namespace
}  // namespace morvane::imaging_model
