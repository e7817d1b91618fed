/*
 * Checks the constant painters in two ways: by reading their walkers directly (constant flags,
 * offsets, stored bytes), and by pulling samples or compositing into a group and comparing pixels.
 * The fixture gives each test the context, a transient heap and Uniform, which reduces a pulled
 * area to a single pixel. The GPU side is read from an element that CompositeMask and
 * CompositeColor fill in. The last two tests run the painters through a TransparencyGroup, so
 * their expected numbers include the rounding of the compositing as well as the floor of the
 * quantising.
 */
#include "engine/colour/constant_painters.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "engine/colour/multiply_operation.h"
#include "engine/foundation/base/transient_heap_scope.h"
#include "engine/raster/group_test_support.h"
#include "engine/raster/painter_test_support.h"
#include "engine/raster/pixel_buffer.h"
#include "engine/raster/test_color_spaces.h"

namespace morvane::pdf::render {
namespace constant_painters_test {

using imaging_model::FastPixelBufferRasterPainter;
using imaging_model::PlaneView;
namespace ts = imaging_model::test_support;

// Six pixels wide and three high, with an origin away from (0, 0) and different in x and y, so a
// lookup that forgets to subtract the origin, or swaps the axes, can show up where samples vary.
constexpr mvk::int_rectangle kArea{3, 5, 9, 8};

class ConstantPainters : public ::testing::Test {
 protected:
  // Every pixel of the area as {shape, alpha, colour...}; all pixels must
  // agree, and that one pixel is answered.
  std::vector<int> Uniform(FastPixelBufferRasterPainter& p, int channels) {
    const ts::Pulled pulled = ts::Pull(heap, context, p, kArea, channels);
    // Shape and alpha come before the colour, so with three channels a pixel is 5 samples and the
    // area 5 × 18 = 90.
    const std::size_t per = 2 + static_cast<std::size_t>(channels);
    EXPECT_EQ(pulled.samples.size(), per * 6 * 3);
    std::vector<int> first(pulled.samples.begin(), pulled.samples.begin() + per);
    // i % per picks the sample of the same kind in the first pixel: with per 5, sample 7 (first
    // colour of the second pixel) is held against sample 2.
    for (std::size_t i = 0; i < pulled.samples.size(); ++i)
      EXPECT_EQ(pulled.samples[i], first[i % per]) << "sample " << i;
    return first;
  }

  MorvaneContext& context = GetMorvaneContext();
  // Must stay above heap: members are initialised in order of declaration, and heap is a reference
  // taken from this scope. What a test creates there is never deleted by hand.
  mvk::transient_heap_scope scope;
  mvk::transient_heap& heap = scope.heap();
};

TEST_F(ConstantPainters, OpaqueAndClearAreTheSharedConstants) {
  FastPixelBufferRasterPainter* opaque = MakeOpaqueRasterPainter(heap, context, kArea);
  // Uniform cannot tell the constant plane from a buffer filled with 255, so the walkers are asked
  // for their own flags as well.
  EXPECT_TRUE(opaque->shapeWalker()->IsConstantOne());
  EXPECT_TRUE(opaque->alphaWalker()->IsConstantOne());
  EXPECT_EQ(opaque->colourWalker(), nullptr);
  EXPECT_TRUE(opaque->shapeIsOne() && opaque->alphaIsOne());
  EXPECT_EQ(Uniform(*opaque, 0), (std::vector<int>{255, 255}));

  FastPixelBufferRasterPainter* clear = MakeClearRasterPainter(heap, context, kArea);
  for (auto* w : {clear->shapeWalker(), clear->alphaWalker(), clear->colourWalker()})
    EXPECT_TRUE(w->IsConstantZero());
  EXPECT_EQ(Uniform(*clear, 3), (std::vector<int>{0, 0, 0, 0, 0}));
  // On the GPU path it has no opacity and no colour to give: it marks
  // nothing and is skipped.
  gpu::gpuElementAttributes element;
  clear->CompositeMask(element);
  EXPECT_EQ(element.opacity, 0);
  // Opacity 0 comes back as a plain value, but asking for a colour throws, so a caller has to be
  // ready for the exception and not for a black element.
  EXPECT_THROW(clear->CompositeColor(element), gpu::GLES2NonMarkingObjectException);
}

TEST_F(ConstantPainters, ConstantAlphaIsTheFloorOfAlphaTimes255) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // The rows sit on the edges of the rule: 0.999 × 255 = 254.745 gives 254, 0.5 × 255 = 127.5
  // gives 127, 1e-9 gives 0, while 2.0, −0.5 and NaN are settled by the clamp. Only the rows whose
  // byte is 255 expect a constant-one alpha.
  const struct {
    double alpha;
    int byte;
    bool opaque;
  } cases[] = {{1.0, 255, true}, {0.999, 254, false}, {0.5, 127, false},
               {0.0, 0, false},  {1e-9, 0, false},    {2.0, 255, true},
               {-0.5, 0, false}, {nan, 0, false},     {0.2, 51, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.alpha);
    FastPixelBufferRasterPainter* p = MakeConstantAlphaRasterPainter(heap, context, kArea, c.alpha);
    EXPECT_EQ(p->alphaWalker()->IsConstantOne(), c.opaque);
    EXPECT_TRUE(p->shapeWalker()->IsConstantOne());
    EXPECT_EQ(p->colourWalker(), nullptr);
    EXPECT_EQ(Uniform(*p, 0), (std::vector<int>{255, c.byte}));
    // One byte, repeated: nothing along x or y.
    EXPECT_TRUE(p->alphaWalker()->IsConstant());
    // A new element for each row, so an opacity left from the row before cannot satisfy the check.
    gpu::gpuElementAttributes element;
    p->CompositeMask(element);
    EXPECT_EQ(element.opacity, c.byte);
  }
}

TEST_F(ConstantPainters, ColourPixels) {
  const struct {
    std::vector<std::uint8_t> colour;
    // Bytes a pixel takes in storage; it differs from the number of components only for three,
    // which are padded to four.
    std::int64_t pixelBytes;
  } cases[] = {{{77}, 1}, {{10, 20, 30}, 4}, {{1, 2, 3, 4}, 4}, {{9, 8, 7, 6, 5}, 5}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.colour.size());
    FastPixelBufferRasterPainter* p = MakeConstantColorRasterPainter(
        heap, context, kArea, c.colour.data(), c.colour.data() + c.colour.size());
    const imaging_model::PlaneCursor& w = *p->colourWalker();
    EXPECT_EQ(w.descriptor->channelCount, static_cast<std::int64_t>(c.colour.size()));
    EXPECT_TRUE(w.IsConstant());
    // Stored last component first, at the end of the pixel's bytes used.
    EXPECT_EQ(w.descriptor->firstOffset + 1, static_cast<std::int64_t>(c.colour.size()));
    // Start offset and step together undo the reversal: for {10, 20, 30} the walk starts at offset
    // 2 and steps back through the stored 30, 20, 10.
    EXPECT_EQ(w.descriptor->channelStep, -1);
    for (std::size_t i = 0; i < c.colour.size(); ++i)
      EXPECT_EQ(w.data[c.colour.size() - 1 - i], c.colour[i]);
    // Four components also fill four bytes but leave none spare, so the count is tested too before
    // byte 3 is taken for the padding.
    if (c.pixelBytes == 4 && c.colour.size() == 3) {
      EXPECT_EQ(w.data[3], 0);
    }
    std::vector<int> expected = {255, 255};
    expected.insert(expected.end(), c.colour.begin(), c.colour.end());
    EXPECT_EQ(Uniform(*p, static_cast<int>(c.colour.size())), expected);
  }
  // The RGB pixel is the compositor's constant-colour layout, so the GPU
  // path takes it as the element's colour, red first.
  const std::uint8_t rgb[] = {10, 20, 30};
  gpu::gpuElementAttributes element;
  MakeConstantColorRasterPainter(heap, context, kArea, rgb, rgb + 3)->CompositeColor(element);
  EXPECT_TRUE(element.hasColor);
  EXPECT_EQ(std::vector<int>(element.color, element.color + 3), (std::vector<int>{10, 20, 30}));
  // No components: nothing to colour, full coverage.
  EXPECT_EQ(MakeConstantColorRasterPainter(heap, context, kArea, rgb, rgb)->colourWalker(),
            nullptr);
}

TEST_F(ConstantPainters, SolidColourQuantisesEachComponent) {
  // In order: 127.5 falls to 127, 1.0 gives 255, 254.745 falls to 254, −0.25 and 1.5 are clamped
  // to 0 and 255, and 0.2 gives 51.
  const double components[] = {0.5, 1.0, 0.999, -0.25, 1.5, 0.2};
  FastPixelBufferRasterPainter* p =
      MakeSolidColorRasterPainter(heap, context, kArea, components, components + 6);
  EXPECT_EQ(Uniform(*p, 6), (std::vector<int>{255, 255, 127, 255, 254, 0, 255, 51}));
}

TEST_F(ConstantPainters, SoftMaskValuesScaleOpacityAndShapeOnlyWhenAlphaIsShape) {
  imaging_model::PlaneLayout layout;
  layout.channelCount = 1;
  layout.singleChannel = 1;
  auto* mask = heap.create<imaging_model::PixelBuffer>(context, heap, kArea, layout, true);
  const PlaneView values = mask->view();
  // The values run from 5 at (3, 5) to 207 at (8, 7), so none overflows a byte, and since a step
  // in x adds more than the three rows can, no two pixels share a value.
  for (std::int32_t y = kArea.y0; y < kArea.y1; ++y)
    for (std::int32_t x = kArea.x0; x < kArea.x1; ++x)
      *ts::SampleAt(&values, x, y) = static_cast<std::uint8_t>(40 * (x - kArea.x0) + y);
  for (bool ais : {false, true}) {
    SCOPED_TRACE(ais);
    FastPixelBufferRasterPainter* p = MakeRasterPainter(heap, context, values, kArea, ais, nullptr);
    EXPECT_EQ(p->colourWalker(), nullptr);
    // Without colour channels a pixel is two samples, shape then opacity, hence the step of 2
    // below; the loops must visit pixels in the order they were pulled, row by row.
    const ts::Pulled pulled = ts::Pull(heap, context, *p, kArea, 0);
    std::size_t i = 0;
    for (std::int32_t y = kArea.y0; y < kArea.y1; ++y)
      for (std::int32_t x = kArea.x0; x < kArea.x1; ++x, i += 2) {
        const int v = 40 * (x - kArea.x0) + y;
        EXPECT_EQ(pulled.samples[i], ais ? v : 255);
        EXPECT_EQ(pulled.samples[i + 1], v);
      }
  }
  // Merely a non-null address with no compositor behind it: the refusal has to come before
  // anything is read through it.
  auto* gpuTarget = reinterpret_cast<gpu::gpuCompositor*>(&heap);
  try {
    MakeRasterPainter(heap, context, values, kArea, false, gpuTarget);
    ADD_FAILURE() << "a GPU destination must be refused";
  } catch (const gpu::GLES2UnimplementedException& e) {
    EXPECT_STREQ(e.what(), "MakeRasterPainter - Soft Mask");
  }
}

// A paint made of these painters, composited: red at constant alpha 0.5 over
// an opaque grey page gives the Normal mix of the two.
TEST_F(ConstantPainters, CompositeColourAtConstantAlphaIntoAGroup) {
  const mvk::int_rectangle page{0, 0, 4, 2};
  const imaging_model::PaintArea area{page, page.x0, page.x1};
  color::ColorSpaceRef rgb = ts::TestSpace(3);
  const imaging_model::Raster* raster = ts::OpaqueRaster(heap, context, page, {100, 100, 100});
  auto* backdrop = heap.create<ts::PlanesBackdrop>(context, heap, rgb, *raster);
  imaging_model::TransparencyGroup& group =
      *imaging_model::MakeGroupWithRaster(heap, context, area, rgb, *backdrop, false, false, false);
  // Red climbs to 100 + 155 × 127/255 = 177.2 and blue falls to 100 − 49 × 127/255 = 75.6, so the
  // expected pixel shows rounding to the nearest byte.
  const double red[] = {1.0, 0.0, 0.2};
  group.CompositeElement(area, nullptr, MakeOpaqueRasterPainter(heap, context, page),
                         MakeConstantAlphaRasterPainter(heap, context, page, 0.5),
                         *MakeSolidColorRasterPainter(heap, context, page, red, red + 3), nullptr);
  // 127/255 of (255, 0, 51) over 128/255 of (100, 100, 100).
  EXPECT_EQ(ts::PixelOf(group.views(), 1, 1, 3), (std::vector<int>{255, 177, 50, 76}));
  // The clear painter as paint leaves the page as it was.
  group.CompositeElement(area, nullptr, MakeOpaqueRasterPainter(heap, context, page), nullptr,
                         *MakeClearRasterPainter(heap, context, page), nullptr);
  // The second composite goes onto the result of the first, so the mixed colour, not the grey
  // page, is what must survive.
  EXPECT_EQ(ts::PixelOf(group.views(), 2, 0, 3), (std::vector<int>{255, 177, 50, 76}));
}

// The alpha of a paint under a soft mask: the constant alpha times the mask
// values (Multiply into a row of one alpha byte), both kept.
TEST_F(ConstantPainters, ConstantAlphaTimesSoftMaskIntoAGroup) {
  const mvk::int_rectangle page{0, 0, 3, 1};
  const imaging_model::PaintArea area{page, page.x0, page.x1};
  color::ColorSpaceRef rgb = ts::TestSpace(3);
  // With white painted over black, each colour byte equals the alpha that was applied, so the
  // product can be read straight off the page.
  const imaging_model::Raster* raster = ts::OpaqueRaster(heap, context, page, {0, 0, 0});
  auto* backdrop = heap.create<ts::PlanesBackdrop>(context, heap, rgb, *raster);
  imaging_model::TransparencyGroup& group =
      *imaging_model::MakeGroupWithRaster(heap, context, area, rgb, *backdrop, false, false, false);
  imaging_model::PlaneLayout layout;
  layout.channelCount = 1;
  layout.singleChannel = 1;
  auto* mask = heap.create<imaging_model::PixelBuffer>(context, heap, page, layout, true);
  mask->data()[0] = 255;
  mask->data()[1] = 128;
  mask->data()[2] = 0;
  const PlaneView values = mask->view();
  // The constant alpha is floored to 127 before it is multiplied; 127 × 128 / 255 = 63.7 then ends
  // up as 64, rounded.
  imaging_model::RasterPainter* alpha = imaging_model::MakeMultiplyOperationRasterPainter(
      heap, context, nullptr, page, 0,
      imaging_model::MakeScratchRaster(
          heap, context, imaging_model::MakeRasterLayout(1, 0, 3, false, false, false), area),
      *MakeConstantAlphaRasterPainter(heap, context, page, 0.5),
      *MakeRasterPainter(heap, context, values, page, false, nullptr));
  const double white[] = {1.0, 1.0, 1.0};
  group.CompositeElement(area, nullptr, MakeOpaqueRasterPainter(heap, context, page), alpha,
                         *MakeSolidColorRasterPainter(heap, context, page, white, white + 3),
                         nullptr);
  // White over black at 127/255 × the mask: 127, 64, 0.
  EXPECT_EQ(ts::PixelOf(group.views(), 0, 0, 3), (std::vector<int>{255, 127, 127, 127}));
  EXPECT_EQ(ts::PixelOf(group.views(), 1, 0, 3), (std::vector<int>{255, 64, 64, 64}));
  EXPECT_EQ(ts::PixelOf(group.views(), 2, 0, 3), (std::vector<int>{255, 0, 0, 0}));
}

}  // namespace constant_painters_test
}  // namespace morvane::pdf::render
