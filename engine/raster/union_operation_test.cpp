/*
 * Pulls pixels through the union painter and compares them with worked values, with UnionOf
 * applied to the source bytes, or with the generic loop's output. The fixture supplies the heap,
 * the context and the scratch rows, and each test makes its own pictures from a fixed seed, so a
 * failure can be repeated. The remaining tests look at the painter itself: its bounds, its flags
 * and its behaviour with a GPU destination.
 */
#include "engine/raster/union_operation.h"

#include <gtest/gtest.h>

#include <optional>
#include <stdexcept>

#include "engine/raster/painter_test_support.h"

namespace morvane::imaging_model {
namespace {

using namespace test_support;

class TextClipUnion : public ::testing::Test {
 protected:
  RasterPainter* Painter(const Picture& p) {
    return PainterOf(heap, context, p.planes[0], p.planes[1], p.planes[2]);
  }
  // A one-byte shape-only scratch row over the area.
  WalkerTriple MaskScratch(const mvk::int_rectangle& area) {
    return MakeScratchRaster(heap, context, MakeRasterLayout(0, 2, 0, false, false, false),
                             PaintArea{area, area.x0, area.x1});
  }

  MorvaneContext& context = GetMorvaneContext();
  mvk::transient_heap heap{16384, 4096};
};

TEST_F(TextClipUnion, UnionValues) {
  // Each row is first, second, expected. For 128 and 128: 127 * 127 = 16129, which over 255 comes
  // to 63, and 255 - 63 = 192. The pairs with 0 and 255 pin the ends: 0 leaves the other value as
  // it is, 255 gives 255.
  const std::uint8_t cases[][3] = {{0, 77, 77},     {255, 3, 255}, {128, 128, 192},
                                   {64, 64, 112},   {1, 1, 2},     {254, 254, 255},
                                   {200, 100, 222}, {77, 0, 77}};
  const mvk::int_rectangle area{0, 0, 1, 1};
  std::mt19937 random(1);
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << int{c[0]} << " " << int{c[1]});
    Picture first(Layout::kMask, area, random), second(Layout::kMask, area, random);
    first.Set({c[0]});
    second.Set({c[1]});
    for (bool generic : {false, true}) {
      // Declared outside the if so that the restriction, once set, lasts through both the making
      // of the painter and the pull, and ends with this pass of the loop.
      std::optional<GenericInstancesOnly> only;
      if (generic) only.emplace();
      OperationRasterPainter* painter = MakeUnionOperationRasterPainter(
          heap, context, nullptr, area, MaskScratch(area), *Painter(first), *Painter(second));
      EXPECT_EQ(painter->producers()[0].instance(), generic ? 0 : 1);
      // Two samples come back for the pixel, shape and then alpha. The mask stores no alpha, and
      // 255 is read in its place.
      EXPECT_EQ(Pull(heap, context, *painter, area, 0).samples,
                (std::vector<std::uint8_t>{c[2], 255}));
    }
  }
}

// The glyph run's coverage switches between none, full and partial: runs of
// none are the mask so far, unwritten; runs of full read 255 in every plane;
// partial runs are computed, by the fast loop into a one-byte mask and by
// the generic one into a picture of every plane.
TEST_F(TextClipUnion, ShortCutsForNoAndFullCoverage) {
  const mvk::int_rectangle area{0, 0, 18, 2};
  std::mt19937 random(2);
  const Picture glyphs(Layout::kMask, area, random);
  ConstantPlanes constant(context, 0, 0, 0, 0);
  for (Layout maskLayout : {Layout::kMask, Layout::kShapeAlphaRGB}) {
    const Picture mask(maskLayout, area, random);
    // The three triples stand for no coverage, full coverage and the random glyph bytes, in that
    // order; the script below refers to them by index.
    ScriptedPainter first({TripleOf(heap, &constant.zero, nullptr, nullptr),
                           TripleOf(heap, &constant.one, nullptr, nullptr),
                           TripleOf(heap, glyphs.planes[0], nullptr, nullptr)},
                          [](std::int32_t y) {
                            // Each pair is the x where a run ends, exclusive, and the index of its
                            // triple. The second run ends at 6 on row 0 and at 7 on row 1, so run
                            // boundaries kept from the previous row would give wrong pixels.
                            return std::vector<std::pair<std::int32_t, std::uint64_t>>{
                                {3, 0}, {6 + y, 1}, {11, 2}, {14, 0}, {18, 2}};
                          });
    RasterPainter* second = Painter(mask);
    const bool oneByte = maskLayout == Layout::kMask;
    const WalkerTriple scratch =
        oneByte ? MaskScratch(area)
                : MakeScratchRaster(heap, context, MakeRasterLayout(3, 2, 3, true, false, false),
                                    PaintArea{area, 0, 18});
    OperationRasterPainter* painter = MakeUnionOperationRasterPainter(
        heap, context, nullptr, area, scratch, first, *second);
    ASSERT_EQ(painter->tripleCount(), 3u);
    // The same plane pointers as the second input's show that the run is passed on and not copied
    // into the scratch row.
    EXPECT_EQ(painter->triples()[0].shape, second->triples()[0].shape);
    EXPECT_EQ(painter->triples()[0].colour, second->triples()[0].colour);
    // Only the partial run reaches the computing loops. The five-plane scratch does not fit the
    // one-byte instance, so it falls to the generic one.
    EXPECT_EQ(painter->producers()[2].instance(), oneByte ? 1 : 0);

    const int channels = oneByte ? 0 : 3;
    const int pixel = 2 + channels;
    const Pulled out = Pull(heap, context, *painter, area, channels);
    // Bytes a pixel in the source picture, which differ from the samples a pixel pulled: a
    // one-byte mask yields two samples, the second being the implied alpha.
    const int maskPixel = oneByte ? 1 : 5;
    for (int y = 0; y < 2; ++y)
      for (int x = 0; x < 18; ++x) {
        SCOPED_TRACE(testing::Message() << x << "," << y);
        const int i = y * 18 + x;
        // Repeats the script's run ends by hand, including the one that moves with y; a change to
        // either must be made in both.
        const std::uint64_t kind = x < 3 ? 0 : x < 6 + y ? 1 : x < 11 ? 2 : x < 14 ? 0 : 2;
        const std::uint8_t coverage = kind == 0 ? 0 : kind == 1 ? 255 : glyphs.bytes[i];
        const std::uint8_t* m = &mask.bytes[i * maskPixel];
        // The mask's samples in the order read: shape, alpha, colour.
        std::vector<std::uint8_t> planes = {m[0], 255};
        if (!oneByte) planes = {m[0], m[1], m[2], m[3], m[4]};
        // Uncovered pixels must equal the mask exactly. Elsewhere UnionOf also covers the full
        // runs, since a coverage of 255 gives 255 whatever the plane holds.
        for (int p = 0; p < pixel; ++p)
          EXPECT_EQ(out.samples[i * pixel + p], kind == 0 ? planes[p] : UnionOf(planes[p], coverage));
      }
  }
}

// On random one-byte masks the fast producer writes exactly the generic
// one's bytes.
TEST_F(TextClipUnion, FastProducerMatchesTheGenericOne) {
  // The rows are 77 pixels wide and start at a negative x, so the origin is not zero and the width
  // is not a multiple of 2, 4, 8 or 16.
  const mvk::int_rectangle area{-7, 2, 70, 6};
  std::mt19937 random(5);
  const Picture first(Layout::kMask, area, random), second(Layout::kMask, area, random);
  std::vector<std::uint8_t> samples[2];
  for (bool generic : {false, true}) {
    std::optional<GenericInstancesOnly> only;
    if (generic) only.emplace();
    OperationRasterPainter* painter = MakeUnionOperationRasterPainter(
        heap, context, nullptr, area, MaskScratch(area), *Painter(first), *Painter(second));
    EXPECT_EQ(painter->producers()[0].instance(), generic ? 0 : 1);
    // The flag is the index: 0 holds the fast loop's samples, 1 the generic loop's.
    samples[generic] = Pull(heap, context, *painter, area, 0).samples;
  }
  EXPECT_EQ(samples[0], samples[1]);
}

TEST_F(TextClipUnion, BoundsAreTheUnionOfTheInputs) {
  std::mt19937 random(3);
  const mvk::int_rectangle area{0, 0, 8, 8};
  const Picture mask(Layout::kMask, area, random);
  struct Case {
    mvk::int_rectangle first, second, bounds;
  };
  // The last two cases have one input of zero width. Plain minimums and maximums would let it
  // stretch the result: the second case would start at 0, 0 instead of 2, 2.
  const Case cases[] = {
      {{0, 0, 4, 4}, {2, 2, 8, 6}, {0, 0, 8, 6}},
      {{0, 0, 0, 4}, {2, 2, 8, 6}, {2, 2, 8, 6}},
      {{1, 1, 3, 3}, {5, 5, 5, 9}, {1, 1, 3, 3}},
  };
  for (const Case& c : cases) {
    RasterPainter* first = Painter(mask);
    RasterPainter* second = Painter(mask);
    // Each painter is given back its own triple with new bounds, so the bounds are all that varies
    // between the cases.
    WalkerTriple t1 = first->triples()[0], t2 = second->triples()[0];
    first->SetPlanes(1, &t1, c.first, first->flags());
    second->SetPlanes(1, &t2, c.second, second->flags());
    OperationRasterPainter* painter = MakeUnionOperationRasterPainter(
        heap, context, nullptr, area, MaskScratch(area), *first, *second);
    EXPECT_EQ(painter->bounds(), c.bounds);
    EXPECT_EQ(painter->flags(), 0u);
  }
}

TEST_F(TextClipUnion, AGPUDestinationMakesNoEntries) {
  std::mt19937 random(4);
  const mvk::int_rectangle area{0, 0, 8, 1};
  const Picture mask(Layout::kMask, area, random);
  // The factory only compares this pointer with null, so any non-null address selects the GPU
  // path. It does not point to a compositor and must not be dereferenced.
  auto* gpu = reinterpret_cast<gpu::gpuCompositor*>(&random);
  OperationRasterPainter* painter = MakeUnionOperationRasterPainter(
      heap, context, gpu, area, MaskScratch(area), *Painter(mask), *Painter(mask));
  EXPECT_EQ(painter->tripleCount(), 0u);
  EXPECT_TRUE(painter->producers().producers.empty());
  // Having no producers, the painter must refuse a request for a run by throwing.
  EXPECT_THROW(painter->SetXImpl(0, 8), std::logic_error);
}

}  // namespace
}  // namespace morvane::imaging_model
