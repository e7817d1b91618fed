/*
 * Checks the clip operation, which mixes a backdrop and a result by the coverage of a mask. Most
 * tests build an operation painter over local pictures, pull its samples through Pull and compare
 * them with worked values or with a second painter built while a GenericInstancesOnly object is
 * alive. Because the instance is chosen when the painter is built, that object has to exist before
 * the painter does. The tests write either into a scratch raster, which leaves the inputs alone,
 * or into the backdrop's own pixels, where the backdrop has to be remade for each pass.
 */
#include "engine/raster/clip_operation.h"

#include <gtest/gtest.h>

#include <optional>

#include "engine/raster/painter_test_support.h"

namespace morvane::imaging_model {
namespace {

using namespace test_support;

// GoogleTest makes a new fixture, and with it a new heap, for each test.
class ClipOperations : public ::testing::Test {
 protected:
  RasterPainter* Painter(const Picture& p) {
    return PainterOf(heap, context, p.planes[0], p.planes[1], p.planes[2]);
  }
  // A destination row apart from the inputs. shapeKind 0 gives standard pixels without a shape;
  // the cases for shaped destinations pass 2.
  WalkerTriple Scratch(const mvk::int_rectangle& area, std::uint32_t shapeKind = 0) {
    return MakeScratchRaster(heap, context, MakeRasterLayout(3, shapeKind, 3, true, false, false),
                             PaintArea{area, area.x0, area.x1});
  }
  // Clips into a new scratch raster on each call, so two painters built from the same inputs do
  // not disturb each other. The tests that clip in place call the factory themselves.
  OperationRasterPainter* Clip(const mvk::int_rectangle& area, RasterPainter& coverage,
                               RasterPainter& backdrop, RasterPainter& result,
                               std::uint32_t shapeKind = 0) {
    return MakeClipOperationRasterPainter(heap, context, PaintArea{area, area.x0, area.x1},
                                          Scratch(area, shapeKind), coverage, backdrop, result);
  }

  MorvaneContext& context = GetMorvaneContext();
  mvk::transient_heap heap{65536, 16384};
};

TEST_F(ClipOperations, EdgeCases) {
  // The last two fields are the expected alpha and colour; the fields before them are the inputs.
  struct Case {
    const char* what;
    std::uint8_t coverage;
    std::uint8_t backdropAlpha, backdropColour;
    bool resultHasAlpha;
    std::uint8_t resultAlpha, resultColour;
    std::uint8_t alpha, colour;
  };
  // Half coverage: 255 · 0 + (255 - 0) · 128 = 32640, and divided by 255 that is 128. In the last
  // case the missing alpha counts as 255 over a backdrop alpha of 0, so coverage 64 gives 64.
  const Case cases[] = {
      {"no coverage keeps the backdrop", 0, 70, 60, true, 200, 150, 70, 60},
      {"full coverage takes the result", 255, 70, 60, true, 200, 150, 200, 150},
      {"full coverage of a result without alpha", 255, 70, 60, false, 0, 150, 255, 150},
      {"half coverage mixes", 128, 255, 0, true, 255, 255, 255, 128},
      {"a result without alpha counts as opaque", 64, 0, 0, false, 0, 0, 64, 0},
  };
  const mvk::int_rectangle area{0, 0, 1, 1};
  std::mt19937 random(1);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Picture backdrop(Layout::kStandard, area, random);
    backdrop.Set({c.backdropColour, c.backdropColour, c.backdropColour, c.backdropAlpha});
    Picture result(c.resultHasAlpha ? Layout::kStandard : Layout::kOpaqueBGRX, area,
                                 random);
    // The fourth byte is set for the layout without alpha too. In the third case it is 0 and must
    // not be read, since the expected alpha is 255.
    result.Set({c.resultColour, c.resultColour, c.resultColour, c.resultAlpha});
    Picture coverage(Layout::kMask, area, random);
    coverage.Set({c.coverage});
    // A mask byte, a constant coverage over the row, and as the generic
    // instance.
    ConstantPlanes constant(context, c.coverage, 0, 0, 0);
    // The same coverage value comes once from a mask picture and once from a constant plane, and
    // both must give the same pixel.
    RasterPainter* masks[2] = {Painter(coverage), PainterOf(heap, context, &constant.sample,
                                                            nullptr, nullptr)};
    for (RasterPainter* mask : masks) {
      for (bool generic : {false, true}) {
        std::optional<GenericInstancesOnly> only;
        if (generic) only.emplace();
        OperationRasterPainter* painter = Clip(area, *mask, *Painter(backdrop), *Painter(result));
        // Pull gives five samples a pixel: shape, alpha and three colours. The scratch raster has
        // no shape plane, so its shape reads 255.
        EXPECT_EQ(Pull(heap, context, *painter, area, 3).samples,
                  (std::vector<std::uint8_t>{255, c.alpha, c.colour, c.colour, c.colour}));
      }
    }
  }
}

// The instances the table names for each layout, each writing exactly what
// the generic instance does.
TEST_F(ClipOperations, InstancesMatchTheGenericOne) {
  ConstantPlanes constant(context, 77, 10, 20, 30);
  enum Coverage { kMaskBytes, kConstantCoverage, kShapeAlphaRGBCoverage };
  enum Result { kConstantColour, kResultLayout };
  struct Case {
    Coverage coverage;
    Result result;
    // Left empty for a constant colour: a picture is still made from the default layout, but no
    // painter reads it.
    Layout resultLayout;
    Layout backdrop;
    std::uint32_t destinationShape;
    int instance;
  };
  // Instance 0 is the generic one. The cases expecting it each leave the table in one respect,
  // such as a constant coverage with a result that is not constant, or opaque pixels of four bytes
  // where the table has only those of three.
  const Case cases[] = {
      {kMaskBytes, kConstantColour, {}, Layout::kStandard, 0, 1},
      {kConstantCoverage, kConstantColour, {}, Layout::kStandard, 0, 2},
      {kMaskBytes, kResultLayout, Layout::kRGB, Layout::kStandard, 0, 3},
      {kMaskBytes, kResultLayout, Layout::kPlanarRGB, Layout::kStandard, 0, 4},
      {kMaskBytes, kResultLayout, Layout::kStandard, Layout::kStandard, 0, 5},
      {kMaskBytes, kResultLayout, Layout::kBGRAS, Layout::kBGRAS, 2, 6},
      {kConstantCoverage, kResultLayout, Layout::kStandard, Layout::kStandard, 0, 0},
      {kMaskBytes, kResultLayout, Layout::kOpaqueBGRX, Layout::kStandard, 0, 0},
      {kMaskBytes, kResultLayout, Layout::kStandard, Layout::kAlphaFirst, 0, 0},
      {kShapeAlphaRGBCoverage, kResultLayout, Layout::kStandard, Layout::kStandard, 0, 0},
      {kMaskBytes, kResultLayout, Layout::kShapeAlphaRGB, Layout::kBGRAWithShape, 2, 0},
  };
  const mvk::int_rectangle area{-4, 2, 30, 5};
  std::mt19937 random(2);
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "instance " << c.instance << " coverage " << c.coverage);
    const Picture mask(Layout::kMask, area, random);
    const Picture shaped(Layout::kShapeAlphaRGB, area, random);
    const Picture backdrop(c.backdrop, area, random);
    const Picture result(c.resultLayout, area, random);
    // Builds a complete new painter on each call, so that the second call, made under the
    // restriction below, chooses its instance again.
    auto build = [&] {
      RasterPainter* coverage =
          c.coverage == kMaskBytes         ? Painter(mask)
          : c.coverage == kConstantCoverage ? PainterOf(heap, context, &constant.sample, nullptr,
                                                        nullptr)
                                            : Painter(shaped);
      RasterPainter* source = c.result == kConstantColour
                                  ? PainterOf(heap, context, nullptr, nullptr, &constant.colour)
                                  : Painter(result);
      return Clip(area, *coverage, *Painter(backdrop), *source, c.destinationShape);
    };
    OperationRasterPainter* fast = build();
    EXPECT_EQ(fast->producers()[0].instance(), c.instance);
    // Pulled before the restriction begins, so these samples come from the instance just checked.
    const Pulled expected = Pull(heap, context, *fast, area, 3);
    // Lives until the end of this iteration, so the next case is again free to choose a fast
    // instance.
    GenericInstancesOnly generic;
    EXPECT_EQ(Pull(heap, context, *build(), area, 3).samples, expected.samples);
  }
}

// A clip's coverage clipped again, into a row of alpha bytes: the loop
// computes what the generic instance does.
TEST_F(ClipOperations, CoverageIntoAlphaBytesMatchesTheGenericOne) {
  // 41 pixels a row, so a loop widened to 8 or 16 pixels also has to handle a remainder.
  const mvk::int_rectangle area{-4, 2, 37, 5};
  std::mt19937 random(7);
  const Picture mask(Layout::kMask, area, random);
  const Picture coverage(Layout::kAlphaMask, area, random);
  ConstantPlanes constant(context, 0, 0, 0, 0);
  std::vector<std::uint8_t> results[2];
  for (bool generic : {false, true}) {
    std::optional<GenericInstancesOnly> only;
    if (generic) only.emplace();
    // The destination is a row of alpha only and the result is opaque, so each byte is a (255 - m)
    // + 255 m, divided by 255. With a = 100 and m = 128 that is 45340 / 255, rounded to 178.
    OperationRasterPainter* p = MakeClipOperationRasterPainter(
        heap, context, PaintArea{area, area.x0, area.x1},
        MakeScratchRaster(heap, context, MakeRasterLayout(1, 0, 3, false, false, false),
                          PaintArea{area, area.x0, area.x1}),
        *Painter(mask), *Painter(coverage),
        *PainterOf(heap, context, &constant.one, &constant.one, nullptr));
    // Without this check a fast build that fell back to the generic instance would still pass the
    // comparison.
    EXPECT_EQ(p->producers()[0].instance(), generic ? 0 : 7);
    results[generic] = Pull(heap, context, *p, area, 1).samples;
  }
  EXPECT_EQ(results[0], results[1]);
}

// Clipped in place into the backdrop's own pixels (as elements go into a
// group): the fast loop leaves the pixels and reads the samples the
// generic one does.
TEST_F(ClipOperations, InPlaceOverTheBackdropMatchesTheGenericOne) {
  ConstantPlanes constant(context, 0, 10, 20, 30);
  const mvk::int_rectangle area{-4, 2, 37, 5};
  std::mt19937 random(5);
  const Picture mask(Layout::kMask, area, random);
  std::vector<std::uint8_t> samples[2], pixels[2];
  for (bool generic : {false, true}) {
    std::optional<GenericInstancesOnly> only;
    if (generic) only.emplace();
    // The clip overwrites the backdrop, so each pass starts from a new one, and the fixed seed
    // makes the two identical.
    std::mt19937 fill(6);
    Picture backdrop(Layout::kStandard, area, fill);
    RasterPainter* under = Painter(backdrop);
    // The backdrop's own triple is also the destination, so each pixel is read before its mixed
    // value replaces it.
    OperationRasterPainter* p = MakeClipOperationRasterPainter(
        heap, context, PaintArea{area, area.x0, area.x1}, under->triples()[0], *Painter(mask),
        *under, *PainterOf(heap, context, nullptr, nullptr, &constant.colour));
    EXPECT_EQ(p->producers()[0].instance(), generic ? 0 : 1);
    // Pulling is what makes the painter compute, so it has to come before the pixels are copied
    // out.
    samples[generic] = Pull(heap, context, *p, area, 3).samples;
    pixels[generic] = backdrop.bytes;
  }
  EXPECT_EQ(samples[0], samples[1]);
  EXPECT_EQ(pixels[0], pixels[1]);
}

// Standard and shaped results clipped in place into the backdrop's own
// pixels by mask bytes (an element going into a group): the whole-run
// loops leave the pixels the generic instance leaves.
TEST_F(ClipOperations, InPlaceResultsMatchTheGenericOne) {
  const mvk::int_rectangle area{-4, 2, 37, 5};
  // Standard pixels go through the four-byte mix and shaped ones through the five-byte mix, which
  // covers the shape byte that follows the pixel.
  const struct {
    Layout layout;
    std::uint32_t destinationShape;
    int instance;
  } cases[] = {{Layout::kStandard, 0, 5}, {Layout::kBGRAS, 2, 6}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.instance);
    std::mt19937 random(8);
    // The mask and the result are only read, so both passes share them; only the backdrop is
    // remade.
    const Picture mask(Layout::kMask, area, random);
    const Picture result(c.layout, area, random);
    std::vector<std::uint8_t> pixels[2];
    for (bool generic : {false, true}) {
      std::optional<GenericInstancesOnly> only;
      if (generic) only.emplace();
      std::mt19937 fill(9);
      Picture backdrop(c.layout, area, fill);
      RasterPainter* under = Painter(backdrop);
      OperationRasterPainter* p = MakeClipOperationRasterPainter(
          heap, context, PaintArea{area, area.x0, area.x1}, under->triples()[0], *Painter(mask),
          *under, *Painter(result));
      EXPECT_EQ(p->producers()[0].instance(), generic ? 0 : c.instance);
      // The samples are dropped: the call is needed for the pixels it leaves in the backdrop.
      Pull(heap, context, *p, area, 3);
      pixels[generic] = backdrop.bytes;
    }
    EXPECT_EQ(pixels[0], pixels[1]);
  }
}

// A coverage painter that switches within the row between the constant-zero
// plane, the constant-one plane and a mask: its zero runs are the backdrop's
// own planes, its full runs the result's, and only the mask runs are
// computed into the scratch row.
TEST_F(ClipOperations, CoverageSwitchesBetweenZeroOneAndMask) {
  const mvk::int_rectangle area{0, 0, 20, 3};
  std::mt19937 random(3);
  const Picture mask(Layout::kMask, area, random);
  const Picture backdrop(Layout::kStandard, area, random);
  const Picture result(Layout::kStandard, area, random);
  ConstantPlanes constant(context, 0, 0, 0, 0);
  ScriptedPainter coverage({TripleOf(heap, &constant.zero, nullptr, nullptr),
                            TripleOf(heap, &constant.one, nullptr, nullptr),
                            TripleOf(heap, mask.planes[0], nullptr, nullptr)},
                           [](std::int32_t y) {
                             // Each pair is a run's exclusive end and its triple: 0 zero, 1 one, 2
                             // mask. In row 2 the mask covers 4 to 9 and the constant one 9 to 12.
                             // The first mask run grows with y, so a run end kept from the row
                             // before would show.
                             return std::vector<std::pair<std::int32_t, std::uint64_t>>{
                                 {4, 0}, {7 + y, 2}, {12, 1}, {15, 0}, {20, 2}};
                           });
  RasterPainter* b = Painter(backdrop);
  RasterPainter* c = Painter(result);
  OperationRasterPainter* painter = Clip(area, coverage, *b, *c);
  // The backdrop's and the result's triples are entries as they are.
  ASSERT_EQ(painter->tripleCount(), 3u);
  EXPECT_EQ(painter->triples()[0].colour, b->triples()[0].colour);
  EXPECT_EQ(painter->triples()[1].colour, c->triples()[0].colour);
  // Only the mask entry computes; standard backdrop and result under a mask are instance 5.
  EXPECT_EQ(painter->producers()[2].instance(), 5);

  const Pulled out = Pull(heap, context, *painter, area, 3);
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 20; ++x) {
      SCOPED_TRACE(testing::Message() << x << "," << y);
      const int i = y * 20 + x;
      const std::uint64_t kind = x < 4 ? 0 : x < 7 + y ? 2 : x < 12 ? 1 : x < 15 ? 0 : 2;
      EXPECT_EQ(out.kinds[i], kind);
      // The coverages 0 and 255 stand for the passed-through runs. Mix then returns exactly the
      // backdrop's or the result's byte, so one formula checks all three kinds.
      const std::int32_t m = kind == 0 ? 0 : kind == 1 ? 255 : mask.bytes[i];
      const std::uint8_t* pb = &backdrop.bytes[i * 4];
      const std::uint8_t* pc = &result.bytes[i * 4];
      EXPECT_EQ(out.samples[i * 5 + 1], ClipOperation::Mix(pb[3], pc[3], m));
      // Samples hold red first while the pixel's bytes hold blue first, hence the index 2 - k.
      for (int k = 0; k < 3; ++k)
        EXPECT_EQ(out.samples[i * 5 + 2 + k], ClipOperation::Mix(pb[2 - k], pc[2 - k], m));
    }
}

TEST_F(ClipOperations, PassingAPlainPainterThroughAddsOneEntry) {
  const mvk::int_rectangle area{0, 0, 4, 1};
  std::mt19937 random(4);
  const Picture picture(Layout::kStandard, area, random);
  RasterPainter* plain = Painter(picture);
  // The scratch triple is where computed runs would go; it is not itself counted as an entry.
  XWalkerCluster cluster(context, heap, Scratch(area), 1);
  PixelProducer* producer = MakePixelProducer(context, PaintArea{area, 0, 4}, *plain, cluster);
  ASSERT_EQ(cluster.size(), 1u);
  EXPECT_EQ(cluster.entry(0).alpha, plain->triples()[0].alpha);
  EXPECT_EQ(cluster.entry(0).colour, plain->triples()[0].colour);
  // The plain painter has one triple, so the whole stretch from 1 to 3 is one run, and the end
  // returned is the limit.
  EXPECT_EQ(producer->Produce(1, 3), 3);
  EXPECT_EQ(producer->outputWalkerIndex, 0);

  // A painter asked for runs gets a copy producer per triple.
  ConstantPlanes constant(context, 0, 0, 0, 0);
  ScriptedPainter switching({TripleOf(heap, &constant.zero, nullptr, nullptr),
                             TripleOf(heap, &constant.one, nullptr, nullptr)},
                            [](std::int32_t) {
                              return std::vector<std::pair<std::int32_t, std::uint64_t>>{{2, 1},
                                                                                         {4, 0}};
                            });
  // Uses the same cluster, so the new triples are added after the plain painter's entry: triple 0
  // becomes entry 1 and triple 1 becomes entry 2.
  PixelProducer* multiplexed = MakePixelProducer(context, PaintArea{area, 0, 4}, switching, cluster);
  EXPECT_EQ(cluster.size(), 3u);
  // The script is looked up by row, so the painter has to be placed on one before runs are asked
  // for.
  switching.SetYImpl(0);
  // Stops at 2, where the script changes triple, although 4 was allowed. The run is of triple 1,
  // hence entry 2; the next call resumes at 2 and gets triple 0, entry 1.
  EXPECT_EQ(multiplexed->Produce(0, 4), 2);
  EXPECT_EQ(multiplexed->outputWalkerIndex, 2);
  EXPECT_EQ(multiplexed->Produce(2, 4), 4);
  EXPECT_EQ(multiplexed->outputWalkerIndex, 1);
}

}  // namespace
}  // namespace morvane::imaging_model
