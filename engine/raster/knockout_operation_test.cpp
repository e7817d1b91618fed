#include "engine/raster/knockout_operation.h"

#include <gtest/gtest.h>

#include <optional>

#include "engine/raster/painter_test_support.h"

namespace morvane::imaging_model {
namespace {

using namespace test_support;

class KnockoutComposite : public ::testing::Test {
 protected:
  MorvaneContext& context = GetMorvaneContext();
  mvk::transient_heap heap{16384, 4096};
};

// Every plane of every source, in the forward S, A, R, G, B layout, so the
// destination (a scratch row with a shape plane) reads them all.
TEST_F(KnockoutComposite, EdgeCases) {
  struct Pixel {
    std::uint8_t shape, alpha, colour;
  };
  struct Case {
    const char* what;
    Pixel a, b, c;
    Pixel result;
  };
  const Case cases[] = {
      {"full element shape takes the element", {90, 30, 20}, {0, 0, 77}, {255, 200, 100},
       {255, 200, 100}},
      {"no element shape and an unchanged backdrop keep the content", {60, 100, 90},
       {0, 0, 40}, {0, 50, 40}, {60, 150, 90}},
      {"a negative colour difference is clamped", {0, 0, 0}, {0, 0, 10}, {0, 0, 0},
       {0, 0, 0}},
      {"half the element's shape", {0, 0, 200}, {0, 0, 0}, {128, 0, 50}, {128, 0, 150}},
      {"a full content shape stays full", {255, 0, 0}, {0, 0, 0}, {3, 0, 0}, {255, 0, 0}},
      // 255 · 200 + 155 · 250 passes 255 · 255: saturated, never wrapped to
      // a nearly transparent byte.
      {"the alpha saturates", {0, 250, 0}, {0, 0, 0}, {100, 200, 0}, {100, 255, 0}},
      {"the alpha sum up to 255", {0, 55, 0}, {0, 0, 0}, {0, 200, 0}, {0, 255, 0}},
  };
  const mvk::int_rectangle area{0, 0, 1, 1};
  std::mt19937 random(1);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Picture pictures[3] = {Picture(Layout::kShapeAlphaRGB, area, random),
                           Picture(Layout::kShapeAlphaRGB, area, random),
                           Picture(Layout::kShapeAlphaRGB, area, random)};
    const Pixel* pixels[3] = {&c.a, &c.b, &c.c};
    RasterPainter* painters[3];
    for (int i = 0; i < 3; ++i) {
      const Pixel& p = *pixels[i];
      pictures[i].Set({p.shape, p.alpha, p.colour, p.colour, p.colour});
      painters[i] = PainterOf(heap, context, pictures[i].planes[0], pictures[i].planes[1],
                              pictures[i].planes[2]);
    }
    const WalkerTriple scratch = MakeScratchRaster(
        heap, context, MakeRasterLayout(3, 2, 3, true, false, false), PaintArea{area, 0, 1});
    OperationRasterPainter* painter = MakeKOCompositeOperationRasterPainter(
        heap, context, PaintArea{area, 0, 1}, scratch, *painters[0], *painters[1], *painters[2]);
    EXPECT_EQ(painter->flags(), std::uint32_t{kNotSteppedByRow});
    const Pixel& r = c.result;
    EXPECT_EQ(Pull(heap, context, *painter, area, 3).samples,
              (std::vector<std::uint8_t>{r.shape, r.alpha, r.colour, r.colour, r.colour}));
  }
}

// Sources of two triples each, switching within the row: the producers
// multiplex over the initial backdrop and over the element, and every run
// ends at the first run end of any source.
TEST_F(KnockoutComposite, MultiplexesOverTwoLevels) {
  const mvk::int_rectangle area{0, 0, 16, 2};
  std::mt19937 random(2);
  const Picture content(Layout::kStandard, area, random);
  const Picture backdrop(Layout::kStandard, area, random);
  const Picture element(Layout::kBGRAWithShape, area, random);
  ConstantPlanes constant(context, 90, 1, 2, 3);
  ScriptedPainter b({TripleOf(heap, nullptr, backdrop.planes[1], backdrop.planes[2]),
                     TripleOf(heap, nullptr, &constant.one, &constant.colour)},
                    [](std::int32_t) {
                      return std::vector<std::pair<std::int32_t, std::uint64_t>>{{5, 0}, {16, 1}};
                    });
  ScriptedPainter c({TripleOf(heap, element.planes[0], element.planes[1], element.planes[2]),
                     TripleOf(heap, &constant.zero, &constant.zero, &constant.colour)},
                    [](std::int32_t y) {
                      return std::vector<std::pair<std::int32_t, std::uint64_t>>{{3 + y, 1},
                                                                                 {16, 0}};
                    });
  RasterPainter* a = PainterOf(heap, context, nullptr, content.planes[1], content.planes[2]);
  const WalkerTriple scratch = MakeScratchRaster(
      heap, context, MakeRasterLayout(3, 0, 3, true, false, false), PaintArea{area, 0, 16});
  OperationRasterPainter* painter =
      MakeKOCompositeOperationRasterPainter(heap, context, PaintArea{area, 0, 16}, scratch, *a, b, c);
  EXPECT_EQ(painter->tripleCount(), 4u);
  const Pulled out = Pull(heap, context, *painter, area, 3);
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 16; ++x) {
      SCOPED_TRACE(testing::Message() << x << "," << y);
      const int i = y * 16 + x;
      const bool elementRaster = x >= 3 + y;
      const std::uint8_t* pa = &content.bytes[i * 4];
      const std::uint8_t* pc = &element.bytes[i * 4];
      const std::uint32_t shapeC = elementRaster ? element.bytes[16 * 2 * 4 + i] : 0;
      const std::uint32_t alphaC = elementRaster ? pc[3] : 0;
      const std::uint32_t alpha = DivideBy255(255 * alphaC + (255 - shapeC) * pa[3]);
      EXPECT_EQ(out.samples[i * 5 + 1], std::min<std::uint32_t>(alpha, 255));
      for (int k = 0; k < 3; ++k) {
        const int colourC = elementRaster ? pc[2 - k] : constant.samples[3 - k];
        const int colourB = x < 5 ? backdrop.bytes[i * 4 + 2 - k] : constant.samples[3 - k];
        EXPECT_EQ(out.samples[i * 5 + 2 + k],
                  KOCompositeOperation::SignedDivideBy255(
                      255 * colourC + (255 - static_cast<int>(shapeC)) * (pa[2 - k] - colourB)));
      }
    }
  // Runs end at 3 + y (C), 5 (B) and the row's end: the painter was asked
  // for each, no more.
  EXPECT_EQ(out.kinds.size(), 32u);
}

// Into a group's shaped pixels, over an initial backdrop of standard or of
// shaped pixels, from a shaped element or an opaque constant colour: the
// loops compute what the generic instance does (over a width no vector
// width divides); other layouts take the generic one.
TEST_F(KnockoutComposite, InstancesMatchTheGenericOne) {
  const mvk::int_rectangle area{-3, 1, 40, 4};
  std::mt19937 random(3);
  const Picture content(Layout::kBGRAS, area, random);
  const Picture element(Layout::kBGRAS, area, random);
  const Picture standard(Layout::kStandard, area, random);
  const Picture shaped(Layout::kBGRAS, area, random);
  const Picture forward(Layout::kShapeAlphaRGB, area, random);
  // An element of opaque colour constant along the row, as a fill is.
  ConstantPlanes constant(context, 0, 10, 20, 30);
  const struct {
    const Picture* content;
    const Picture* backdrop;
    bool constantElement;
    int instance;
  } cases[] = {{&content, &standard, false, 1}, {&content, &shaped, false, 2},
               {&content, &standard, true, 3},  {&content, &shaped, true, 4},
               {&forward, &standard, false, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "instance " << c.instance);
    std::vector<std::uint8_t> results[2];
    for (bool generic : {false, true}) {
      std::optional<GenericInstancesOnly> only;
      if (generic) only.emplace();
      auto painter = [&](const Picture& p) {
        return PainterOf(heap, context, p.planes[0], p.planes[1], p.planes[2]);
      };
      const WalkerTriple scratch =
          MakeScratchRaster(heap, context, MakeRasterLayout(3, 2, 3, true, false, false),
                            PaintArea{area, area.x0, area.x1});
      OperationRasterPainter* p = MakeKOCompositeOperationRasterPainter(
          heap, context, PaintArea{area, area.x0, area.x1}, scratch, *painter(*c.content),
          *painter(*c.backdrop),
          c.constantElement ? *PainterOf(heap, context, &constant.one, &constant.one, &constant.colour)
                            : *painter(element));
      EXPECT_EQ(FirstTerminal(p->producers()[0]).instance(), generic ? 0 : c.instance);
      results[generic] = Pull(heap, context, *p, area, 3).samples;
    }
    EXPECT_EQ(results[0], results[1]);
  }
}

}  // namespace
}  // namespace morvane::imaging_model
