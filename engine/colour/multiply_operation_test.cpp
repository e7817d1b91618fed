/*
 * Checks the Multiply painter on small pictures by pulling its pixels and comparing the bytes, and
 * by looking at which producer or loop was chosen. The fixture makes sources, scratch rows and
 * painters on one heap. The tests go from single products to agreement between the special loops
 * and the generic one, then to the shortcuts for full and empty runs, and last to bounds,
 * attachment and the GPU node. Pulled samples hold shape, alpha and then the colours of each
 * pixel.
 */
#include "engine/colour/multiply_operation.h"

#include <gtest/gtest.h>

#include <optional>
#include <random>
#include <stdexcept>
#include <vector>

#include "engine/colour/constant_painters.h"
#include "engine/raster/painter_test_support.h"

namespace morvane::imaging_model {
namespace multiply_operation_test {

using namespace test_support;

using Runs = std::vector<std::pair<std::int32_t, std::uint64_t>>;

// Shared setup: a test makes its sources with Painter or a library factory, a destination row with
// Scratch, and joins them with Multiply. What these helpers make on the heap belongs to it, so
// tests delete nothing and painters must not outlive the fixture.
class MultiplyPainter : public ::testing::Test {
 protected:
  RasterPainter* Painter(const Picture& p) {
    return PainterOf(heap, context, p.planes[0], p.planes[1], p.planes[2]);
  }
  // The kinds select the layout of the row. The tests use n 0 with kinds 2, 0 for a one-byte shape
  // row, n 1 with kinds 0, 3 for a one-byte alpha row, and n 3 with kinds 0, 3 and colour for
  // standard pixels.
  WalkerTriple Scratch(const mvk::int_rectangle& area, std::uint64_t n, std::uint32_t shapeKind,
                       std::uint32_t alphaKind, bool colour) {
    return MakeScratchRaster(heap, context,
                             MakeRasterLayout(n, shapeKind, alphaKind, colour, false, false),
                             PaintArea{area, area.x0, area.x1});
  }
  // The null compositor is what gives the painter its producers; the empty rectangle and the zero
  // option have no effect.
  OperationRasterPainter* Multiply(const WalkerTriple& scratch, RasterPainter& first,
                                   RasterPainter& second) {
    return MakeMultiplyOperationRasterPainter(heap, context, nullptr, {}, 0, scratch, first,
                                              second);
  }

  MorvaneContext& context = GetMorvaneContext();
  mvk::transient_heap heap{16384, 4096};
};

// D(a × b), rounded to nearest: 255 × v gives v, 0 × v gives 0.
TEST_F(MultiplyPainter, ProductOfTwoBytes) {
  // Each row is coverage, constant, expected product. 127 × 128 = 16256, and 16256 / 255 = 63.75,
  // so rounding gives 64 where truncation would give 63; 254 × 254 / 255 = 253.004 gives 253.
  const std::uint8_t cases[][3] = {{255, 255, 255}, {128, 128, 64}, {1, 255, 1},   {255, 1, 1},
                                   {0, 200, 0},     {200, 0, 0},    {127, 128, 64}, {254, 254, 253},
                                   {100, 51, 20}};
  const mvk::int_rectangle area{0, 0, 1, 1};
  std::mt19937 random(1);
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << int{c[0]} << " x " << int{c[1]});
    Picture coverage(Layout::kMask, area, random);
    coverage.Set({c[0]});
    ConstantPlanes constant(context, c[1], 0, 0, 0);
    // The second pass repeats the product with the generic loop forced. The guard is emplaced
    // before the painter is made and lives to the end of the pass, so it covers both the choice of
    // the loop and the pull.
    for (bool generic : {false, true}) {
      std::optional<GenericInstancesOnly> only;
      if (generic) only.emplace();
      OperationRasterPainter* painter =
          Multiply(Scratch(area, 0, 2, 0, false), *Painter(coverage),
                   *PainterOf(heap, context, &constant.sample, nullptr, nullptr));
      // The one-byte coverage times one constant byte.
      EXPECT_EQ(painter->producers()[0].instance(), generic ? 0 : 1);
      // The scratch row has no alpha plane, so the alpha sample reads 255 whatever the product is.
      EXPECT_EQ(Pull(heap, context, *painter, area, 0).samples,
                (std::vector<std::uint8_t>{c[2], 255}));
    }
  }
}

// Every instance computes what the generic one does, over random pictures
// of the layouts it is for.
TEST_F(MultiplyPainter, InstancesAgreeWithTheGenericLoop) {
  // The area starts away from the origin, at 2, 1, and is 21 pixels wide, so an offset counted
  // from 0 instead of from the area's corner would show up in the samples.
  const mvk::int_rectangle area{2, 1, 23, 4};
  // A fixed seed gives the same pictures on every run, so a mismatch can be reproduced.
  std::mt19937 random(7);
  const Picture coverage(Layout::kMask, area, random);
  const Picture otherCoverage(Layout::kMask, area, random);
  const Picture maskValues(Layout::kAlphaMask, area, random);
  const Picture standard(Layout::kStandard, area, random);
  const Picture shapeAlphaRGB(Layout::kShapeAlphaRGB, area, random);
  const Picture planar(Layout::kPlanarRGB, area, random);
  const std::uint8_t rgb[] = {30, 140, 250};
  RasterPainter* colour = pdf::render::MakeConstantColorRasterPainter(heap, context, area, rgb, rgb + 3);
  RasterPainter* alpha = pdf::render::MakeConstantAlphaRasterPainter(heap, context, area, 0.3);
  ConstantPlanes constant(context, 99, 0, 0, 0);
  RasterPainter* constantShape = PainterOf(heap, context, &constant.sample, nullptr, nullptr);
  // Only the alpha plane is handed over, so the soft mask has mask values but no shape plane of
  // its own.
  RasterPainter* softMask = pdf::render::MakeRasterPainter(heap, context, *maskValues.planes[1],
                                                           area, false, nullptr);
  // Each case gives the two sources, the layout of the scratch row and the loop expected for that
  // combination. Sources and layout must change together with the number, since all three walkers
  // decide the loop.
  const struct {
    RasterPainter* first;
    RasterPainter* second;
    int n, shapeKind, alphaKind;
    bool colour;
    int instance;
  } cases[] = {
      {Painter(coverage), constantShape, 0, 2, 0, false, 1},
      {alpha, softMask, 1, 0, 3, false, 2},
      {softMask, alpha, 1, 0, 3, false, 3},
      {Painter(coverage), Painter(standard), 3, 0, 3, true, 4},
      {Painter(coverage), colour, 3, 0, 3, true, 5},
      {Painter(coverage), Painter(otherCoverage), 0, 2, 0, false, 6},
      // Layouts without a loop of their own.
      {Painter(shapeAlphaRGB), Painter(standard), 3, 3, 4, true, 0},
      {Painter(coverage), Painter(planar), 3, 2, 3, true, 0},
      {Painter(standard), Painter(shapeAlphaRGB), 3, 2, 3, true, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "instance " << c.instance);
    std::vector<std::uint8_t> results[2];
    for (bool generic : {false, true}) {
      std::optional<GenericInstancesOnly> only;
      if (generic) only.emplace();
      OperationRasterPainter* painter =
          Multiply(Scratch(area, static_cast<std::uint64_t>(c.n), c.shapeKind, c.alphaKind, c.colour),
                   *c.first, *c.second);
      // The producer may be a multiplexed one wrapping the loops, so FirstTerminal goes down to a
      // terminal before the number is read.
      EXPECT_EQ(FirstTerminal(painter->producers()[0]).instance(), generic ? 0 : c.instance);
      // The bool is the index: 0 holds the bytes of the special loop, 1 those of the generic one.
      results[generic] = Pull(heap, context, *painter, area, c.n).samples;
    }
    EXPECT_EQ(results[0], results[1]);
  }
}

// Scaling by the first source's opacity: a constant alpha of 0.5 (byte 127)
// times mask values scales each value, in either order; the shape stays
// full. A coverage scales the alpha and the premultiplied colour alike.
TEST_F(MultiplyPainter, ConstantAlphaTimesSoftMask) {
  const mvk::int_rectangle area{0, 0, 4, 1};
  std::mt19937 random(3);
  Picture mask(Layout::kAlphaMask, area, random);
  mask.Set({0, 255, 128, 200});
  RasterPainter* alpha = pdf::render::MakeConstantAlphaRasterPainter(heap, context, area, 0.5);
  RasterPainter* soft =
      pdf::render::MakeRasterPainter(heap, context, *mask.planes[1], area, false, nullptr);
  // Pairs of shape and alpha. With the alpha byte 127 the mask values give 0, 127, 127 × 128 / 255
  // = 63.7 → 64 and 127 × 200 / 255 = 99.6 → 100.
  const std::vector<std::uint8_t> expected = {255, 0, 255, 127, 255, 64, 255, 100};
  EXPECT_EQ(Pull(heap, context, *Multiply(Scratch(area, 1, 0, 3, false), *alpha, *soft), area, 0)
                .samples,
            expected);
  EXPECT_EQ(Pull(heap, context, *Multiply(Scratch(area, 1, 0, 3, false), *soft, *alpha), area, 0)
                .samples,
            expected);

  // The colour bytes are 255, 51, 0. Coverage 128 makes the green 128 × 51 / 255 = 25.6 → 26, and
  // coverage 51 makes it 10.2 → 10. The shape sample stays 255 because this scratch row keeps no
  // shape; the coverage ends up in the alpha.
  Picture coverage(Layout::kMask, area, random);
  coverage.Set({255, 0, 128, 51});
  const double red[] = {1.0, 0.2, 0.0};
  RasterPainter* colour = pdf::render::MakeSolidColorRasterPainter(heap, context, area, red, red + 3);
  EXPECT_EQ(Pull(heap, context, *Multiply(Scratch(area, 3, 0, 3, true), *Painter(coverage), *colour),
                 area, 3)
                .samples,
            (std::vector<std::uint8_t>{255, 255, 255, 51, 0,   255, 0,  0, 0, 0,
                                       255, 128, 128, 26, 0,   255, 51, 51, 10, 0}));
}

// The first source switches between full, none and partial runs: full runs
// are the second source's own triple, none runs present the constant-zero
// plane without asking the second source, partial runs are computed
// through a multiplexed producer when the second source has runs of its
// own, directly when it is a plain raster source.
TEST_F(MultiplyPainter, ShortcutsAndProducerChoice) {
  const mvk::int_rectangle area{0, 0, 20, 2};
  std::mt19937 random(5);
  const Picture coverage(Layout::kMask, area, random);
  const Picture standard(Layout::kStandard, area, random);
  const Picture other(Layout::kStandard, area, random);
  ConstantPlanes constant(context, 0, 0, 0, 0);
  // Runs are pairs of end x and triple index. Row y is full up to 4, none up to 9 + y, partial up
  // to 15 and full up to 20, so the edge between none and partial moves from 9 to 10 on the second
  // row.
  auto firstSource = [&] {
    return heap.create<ScriptedPainter>(
        std::vector<WalkerTriple>{TripleOf(heap, &constant.one, nullptr, nullptr),
         TripleOf(heap, &constant.zero, nullptr, nullptr),
         TripleOf(heap, coverage.planes[0], nullptr, nullptr)},
        ScriptedPainter::Script([](std::int32_t y) { return Runs{{4, 0}, {9 + y, 1}, {15, 2}, {20, 0}}; }));
  };
  const WalkerTriple standardTriple =
      TripleOf(heap, standard.planes[0], standard.planes[1], standard.planes[2]);
  const WalkerTriple otherTriple = TripleOf(heap, other.planes[0], other.planes[1], other.planes[2]);
  for (bool plain : {true, false}) {
    SCOPED_TRACE(plain);
    ScriptedPainter* first = firstSource();
    // The change of triple at 12 falls inside the first source's partial run on both rows, which
    // forces that run to be computed in two pieces.
    ScriptedPainter scripted({standardTriple, otherTriple},
                             [](std::int32_t) { return Runs{{12, 0}, {20, 1}}; });
    RasterPainter* second = plain ? Painter(standard) : &scripted;
    OperationRasterPainter* painter =
        Multiply(Scratch(area, 3, 0, 3, true), *first, *second);
    const ProducerSet& producers = painter->producers();
    // One producer for each triple of the first source, in the order of its list.
    ASSERT_EQ(producers.producers.size(), 3u);
    // Full: the second painter passed through; none: a copy of the zero
    // plane; partial: computed.
    EXPECT_EQ(dynamic_cast<const CopyPixelProducer*>(&producers[1]) != nullptr, true);
    EXPECT_EQ(dynamic_cast<const MultiplexedPixelProducerImpl*>(&producers[2]) != nullptr, !plain);
    // A multiplexed producer has no loop itself and reports -1; the loops sit in its own set, one
    // for each triple of the second source.
    EXPECT_EQ(producers[2].instance(), plain ? 4 : -1);
    if (!plain) {
      auto& multiplexed = dynamic_cast<const MultiplexedPixelProducerImpl&>(producers[2]);
      EXPECT_EQ(multiplexed.set().producers.size(), 2u);
      EXPECT_EQ(multiplexed.set()[0].instance(), 4);
    }

    const Pulled pulled = Pull(heap, context, *painter, area, 3);
    for (std::int32_t y = 0; y < 2; ++y)
      for (std::int32_t x = 0; x < 20; ++x) {
        SCOPED_TRACE(testing::Message() << x << ", " << y);
        const std::size_t at = static_cast<std::size_t>((y * 20 + x) * 5);
        // Source pixels are four bytes with the colours reversed and the alpha last, while pulled
        // ones are five samples with the colours in order; hence px[3] for the alpha and px[2 - c]
        // for colour c.
        const std::uint8_t* px = &(plain || x < 12 ? standard : other).bytes[(y * 20 + x) * 4];
        // The factor expected at x: 255 in the full runs, 0 in the run of none, the coverage byte
        // between. As 255 × v gives v and 0 × v gives 0, one formula checks both shortcuts and the
        // computed pixels. At x 9 row 0 already uses coverage, while row 1 still expects 0.
        const std::uint8_t m = x < 4 || x >= 15 ? 255 : x < 9 + y ? 0 : coverage.bytes[y * 20 + x];
        EXPECT_EQ(pulled.samples[at + 1], ProductOf(m, px[3]));
        for (int c = 0; c < 3; ++c) EXPECT_EQ(pulled.samples[at + 2 + c], ProductOf(m, px[2 - c]));
      }
    if (!plain) {
      // Asked only inside the partial runs (each crosses 12 once) and the
      // full runs of the first source: never inside its runs of none.
      EXPECT_EQ(scripted.asked_runs, 2 * (1 + 2 + 1));
    }
  }
}

// A source with a single triple whose one run reaches far beyond any test area, and which reports
// the GPU element kind it is given. It lets the test see how Multiply combines the kinds of its
// sources.
class KindPainter : public ScriptedPainter {
 public:
  KindPainter(const WalkerTriple& t, int kind)
      : ScriptedPainter({t}, [](std::int32_t) { return Runs{{1 << 30, 0}}; }), kind_(kind) {}
  int GetGPUElementKind() override { return kind_; }
  bool HasPathGeometry() override { return kind_ == kGPUPath; }

 private:
  int kind_;
};

TEST_F(MultiplyPainter, KindFlagsBoundsAttachAndGPU) {
  ConstantPlanes constant(context, 50, 0, 0, 0);
  const WalkerTriple t = TripleOf(heap, &constant.sample, nullptr, nullptr);
  KindPainter path(t, kGPUPath), plain(t, kGPUNone);
  path.SetPlanes(1, path.triples(), {0, 0, 10, 10}, 0);
  plain.SetPlanes(1, plain.triples(), {5, -3, 30, 6}, 0);
  const mvk::int_rectangle area{0, 0, 8, 8};
  // Both orders are tried because a path on either side must make the product a path. The bounds
  // are the overlap of 0, 0, 10, 10 and 5, -3, 30, 6, and they reach x 10 although the scratch
  // area ends at 8: the destination does not cut them.
  for (auto [first, second] : {std::pair<RasterPainter*, RasterPainter*>{&path, &plain},
                               std::pair<RasterPainter*, RasterPainter*>{&plain, &path}}) {
    OperationRasterPainter* m = Multiply(Scratch(area, 0, 2, 0, false), *first, *second);
    EXPECT_EQ(m->GetGPUElementKind(), kGPUPath);
    EXPECT_TRUE(m->HasPathGeometry());
    EXPECT_EQ(m->bounds(), (mvk::int_rectangle{5, 0, 10, 6}));
  }
  OperationRasterPainter* none = Multiply(Scratch(area, 0, 2, 0, false), plain, plain);
  EXPECT_EQ(none->GetGPUElementKind(), kGPUNone);

  // Attaching twice attaches each source once; detaching sources never
  // attached does nothing.
  OperationRasterPainter* m = Multiply(Scratch(area, 0, 2, 0, false), path, plain);
  m->DetachFromBlitWalkerSet(*heap.create<BlitWalkerSet>(heap));
  EXPECT_EQ(path.walkerSet, nullptr);
  BlitWalkerSet& set = *heap.create<BlitWalkerSet>(heap);
  m->AttachToBlitWalkerSet(set);
  m->AttachToBlitWalkerSet(set);
  EXPECT_EQ(path.walkerSet, &set);
  EXPECT_EQ(plain.walkerSet, &set);
  EXPECT_EQ(set.painters.size(), 2u);
  // A single detach must undo both attach calls, as the second one added nothing.
  m->DetachFromBlitWalkerSet(set);
  EXPECT_EQ(path.walkerSet, nullptr);
  EXPECT_EQ(plain.walkerSet, nullptr);

  // With a GPU destination it is only a node: no producers, no runs.
  OperationRasterPainter* node = MakeMultiplyOperationRasterPainter(
      heap, context, reinterpret_cast<gpu::gpuCompositor*>(&heap), area, 0,
      Scratch(area, 0, 2, 0, false), path, plain);
  // The heap's address serves as the compositor because the factory only compares that pointer
  // with null.
  EXPECT_EQ(node->tripleCount(), 0u);
  EXPECT_THROW(node->SetXImpl(0, 8), std::logic_error);
  gpu::gpuElementAttributes element;
  // There is no expectation on the element: the call passes if it returns without throwing, unlike
  // SetXImpl on the same node.
  node->CompositeMask(element);
}

}  // namespace multiply_operation_test
}  // namespace morvane::imaging_model
