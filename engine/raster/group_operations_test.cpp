#include "engine/raster/group_operations.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <random>
#include <vector>

#include "engine/foundation/base/transient_heap_scope.h"
#include "engine/raster/painter_test_support.h"

namespace morvane::imaging_model {
namespace group_operations_test {

using namespace test_support;

class GroupOperations : public ::testing::Test {
 protected:
  WalkerTriple Scratch(const mvk::int_rectangle& area, int n = 3, std::uint32_t shapeKind = 0) {
    return MakeScratchRaster(heap, context, MakeRasterLayout(n, shapeKind, 3, true, false, false),
                             PaintArea{area, area.x0, area.x1});
  }
  RasterPainter* Painter(const Picture& p) {
    return PainterOf(heap, context, p.planes[0], p.planes[1], p.planes[2]);
  }
  using Maker = OperationRasterPainter* (*)(mvk::transient_heap&, MorvaneContext&, const PaintArea&,
                                            const WalkerTriple&, RasterPainter&, RasterPainter&);
  // One pixel of a two-source operation over standard pixels: alpha and
  // colour (all three channels the same).
  std::pair<int, int> One(Maker make, int alphaA, int colourA, int alphaB, int colourB) {
    const mvk::int_rectangle area{0, 0, 1, 1};
    std::mt19937 random(1);
    Picture a(Layout::kStandard, area, random), b(Layout::kStandard, area, random);
    a.Set({std::uint8_t(colourA), std::uint8_t(colourA), std::uint8_t(colourA), std::uint8_t(alphaA)});
    b.Set({std::uint8_t(colourB), std::uint8_t(colourB), std::uint8_t(colourB), std::uint8_t(alphaB)});
    RasterPainter* p = make(heap, context, PaintArea{area, 0, 1}, Scratch(area), *Painter(a), *Painter(b));
    const std::vector<std::uint8_t> s = Pull(heap, context, *p, area, 3).samples;
    return {s[1], s[2]};
  }

  MorvaneContext& context = GetMorvaneContext();
  mvk::transient_heap_scope scope;
  mvk::transient_heap& heap = scope.heap();
};

TEST_F(GroupOperations, Table) {
  struct Case {
    const char* what;
    Maker make;
    int alphaA, colourA, alphaB, colourB;
    int alpha, colour;
  };
  const Case cases[] = {
      // The group's alpha over a transparent parent backdrop; the colour
      // is always the backdrop's (the colour the chain started from).
      {"nonisolated over nothing", &MakeNonisolatedBackdropOperationRasterPainter, 0, 90, 100, 40, 100, 90},
      {"nonisolated unites alphas", &MakeNonisolatedBackdropOperationRasterPainter, 128, 90, 128, 40, 192, 90},
      {"remove: backdrop alpha 0", &MakeRemoveBackdropOperationRasterPainter, 0, 100, 128, 100, 128, 50},
      {"remove: opaque result kept", &MakeRemoveBackdropOperationRasterPainter, 200, 100, 255, 77, 255, 77},
      {"remove: never wraps below 0", &MakeRemoveBackdropOperationRasterPainter, 0, 255, 64, 10, 64, 0},
      {"restore: opaque result exact", &MakeRestoreBackdropOperationRasterPainter, 255, 99, 255, 37, 255, 37},
      {"restore: nothing gives the backdrop", &MakeRestoreBackdropOperationRasterPainter, 255, 99, 0, 0, 0, 99},
      {"ETG: opaque element", &MakeETGCompositeOperationRasterPainter, 100, 50, 255, 20, 255, 20},
      {"ETG: over nothing", &MakeETGCompositeOperationRasterPainter, 0, 0, 77, 30, 77, 30},
      {"ETG: colour is the element's", &MakeETGCompositeOperationRasterPainter, 200, 180, 100, 60, 222, 60},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(One(c.make, c.alphaA, c.colourA, c.alphaB, c.colourB), std::make_pair(c.alpha, c.colour));
  }
}

// Removing a backdrop and restoring it gives the colour back within 1,
// wherever the removal did not clamp.
TEST_F(GroupOperations, RemoveThenRestoreGivesTheColourBack) {
  const mvk::int_rectangle area{0, 0, 64, 64};
  const PaintArea paint{area, 0, 64};
  std::mt19937 random(7);
  Picture backdrop(Layout::kStandard, area, random), result(Layout::kStandard, area, random);
  // The results contain the backdrop: c = own + backdrop × (1 − own alpha).
  for (std::size_t p = 0; p < result.bytes.size(); p += 4) {
    const int own = result.bytes[p + 3];
    for (int c = 0; c < 3; ++c) {
      const int mixed = result.bytes[p + c] + ProductOf(backdrop.bytes[p + c], 255 - own);
      result.bytes[p + c] = static_cast<std::uint8_t>(std::min(mixed, 255));
    }
    backdrop.bytes[p + 3] = 0;  // an initial backdrop: colour only
  }
  RasterPainter* removed = MakeRemoveBackdropOperationRasterPainter(
      heap, context, paint, Scratch(area), *Painter(backdrop), *Painter(result));
  RasterPainter* restored = MakeRestoreBackdropOperationRasterPainter(
      heap, context, paint, Scratch(area), *Painter(backdrop), *removed);
  const std::vector<std::uint8_t> got = Pull(heap, context, *restored, area, 3).samples;
  const std::vector<std::uint8_t> own = Pull(heap, context, *removed, area, 3).samples;
  int compared = 0;
  for (std::size_t p = 0, q = 0; p < result.bytes.size(); p += 4, q += 5) {
    EXPECT_EQ(got[q + 1], result.bytes[p + 3]);
    for (int c = 0; c < 3; ++c) {
      // The removal clamps at 0 and at the alpha.
      if (own[q + 2 + (2 - c)] == 0 || own[q + 2 + (2 - c)] == own[q + 1]) continue;
      ++compared;
      ASSERT_NEAR(got[q + 2 + (2 - c)], result.bytes[p + c], 1) << "pixel " << p / 4;
    }
  }
  EXPECT_GT(compared, 64 * 64);
}

TEST_F(GroupOperations, MaskMixesBetweenItsTwoPainters) {
  const mvk::int_rectangle area{0, 0, 3, 1};
  std::mt19937 random(2);
  Picture mask(Layout::kAlphaMask, area, random), b(Layout::kStandard, area, random),
      c(Layout::kStandard, area, random);
  mask.Set({0, 255, 100});
  b.Set({10, 20, 30, 200, 10, 20, 30, 200, 10, 20, 30, 200});
  c.Set({90, 80, 70, 100, 90, 80, 70, 100, 90, 80, 70, 100});
  // The mask's one plane also handed over as its shape (a soft mask's
  // shape is not read into a destination without one): the same loop.
  for (bool withShape : {false, true}) {
    for (bool generic : {false, true}) {
      std::optional<GenericInstancesOnly> only;
      if (generic) only.emplace();
      RasterPainter* maskPainter =
          withShape ? PainterOf(heap, context, mask.planes[1], mask.planes[1], nullptr)
                    : Painter(mask);
      OperationRasterPainter* p =
          MakeMaskOperationRasterPainter(heap, context, PaintArea{area, 0, 3}, Scratch(area),
                                         *maskPainter, *Painter(b), *Painter(c));
      EXPECT_EQ(FirstTerminal(p->producers()[0]).instance(), generic ? 0 : 1);
      const std::vector<std::uint8_t> s = Pull(heap, context, *p, area, 3).samples;
      // Mask 0: B; 255: C; 100: the rounded mix.
      const std::vector<std::uint8_t> expected = {
          255, 200, 30, 20, 10, 255, 100, 70, 80, 90, 255,
          std::uint8_t(DivideBy255(200 * 155 + 100 * 100)),
          std::uint8_t(DivideBy255(30 * 155 + 70 * 100)),
          std::uint8_t(DivideBy255(20 * 155 + 80 * 100)),
          std::uint8_t(DivideBy255(10 * 155 + 90 * 100))};
      EXPECT_EQ(s, expected);
    }
  }
  // A mask constant along the row takes the second instance.
  ConstantPlanes constant(context, 50, 0, 0, 0);
  OperationRasterPainter* p = MakeMaskOperationRasterPainter(
      heap, context, PaintArea{area, 0, 3}, Scratch(area),
      *PainterOf(heap, context, nullptr, &constant.sample, nullptr), *Painter(b), *Painter(c));
  EXPECT_EQ(FirstTerminal(p->producers()[0]).instance(), 2);
}

// Every specialised instance computes what the generic one does.
TEST_F(GroupOperations, SpecialisedInstancesAsGeneric) {
  // A width that no vector width divides, so that whole-run loops finish
  // with a remainder.
  const mvk::int_rectangle area{0, 0, 43, 3};
  const PaintArea paint{area, 0, 43};
  std::mt19937 random(3);
  Picture a(Layout::kStandard, area, random), b(Layout::kStandard, area, random);
  ConstantPlanes colourOnly(context, 0, 40, 50, 60);
  const Maker makers[] = {&MakeNonisolatedBackdropOperationRasterPainter,
                          &MakeRemoveBackdropOperationRasterPainter,
                          &MakeRestoreBackdropOperationRasterPainter,
                          &MakeETGCompositeOperationRasterPainter};
  // A colour-only backdrop in the standard pixel (a's colour, alpha zero),
  // and one of a colour constant along the row.
  for (Maker make : makers) {
    for (int backdrop = 0; backdrop < 3; ++backdrop) {
      auto source = [&]() -> RasterPainter* {
        if (backdrop == 0) return Painter(a);
        return PainterOf(heap, context, nullptr, &colourOnly.zero,
                         backdrop == 1 ? a.planes[2] : &colourOnly.colour);
      };
      std::vector<std::uint8_t> results[2];
      int instances[2];
      for (int generic = 0; generic < 2; ++generic) {
        std::optional<GenericInstancesOnly> only;
        if (generic) only.emplace();
        OperationRasterPainter* p = make(heap, context, paint, Scratch(area), *source(), *Painter(b));
        instances[generic] = FirstTerminal(p->producers()[0]).instance();
        results[generic] = Pull(heap, context, *p, area, 3).samples;
      }
      // ETG has no loop of its own for a colour-only backdrop.
      if (backdrop == 0 || make != &MakeETGCompositeOperationRasterPainter) {
        EXPECT_GT(instances[0], 0);
      }
      EXPECT_EQ(instances[1], 0);
      EXPECT_EQ(results[0], results[1]);
    }
  }
}

// The loops for an opaque constant colour under a constant opacity (a
// mask byte for the row, or one a pixel), into standard pixels and into a
// group's shaped pixels, and a shaped group taken back into standard
// pixels, each as the generic instance computes.
TEST_F(GroupOperations, ConstantColourAndShapedInstancesAsGeneric) {
  const mvk::int_rectangle area{-2, 0, 41, 3};
  const PaintArea paint{area, area.x0, area.x1};
  std::mt19937 random(5);
  const Picture standard(Layout::kStandard, area, random);
  const Picture shaped(Layout::kBGRAS, area, random);
  const Picture maskBytes(Layout::kAlphaMask, area, random);
  ConstantPlanes constant(context, 77, 40, 50, 60);
  auto painter = [&](const Picture& p) { return Painter(p); };
  auto mask = [&](bool perPixel) {
    return perPixel ? PainterOf(heap, context, &constant.one, maskBytes.planes[1], nullptr)
                    : PainterOf(heap, context, &constant.one, &constant.sample, nullptr);
  };
  auto colour = [&] { return PainterOf(heap, context, &constant.one, &constant.one, &constant.colour); };
  auto nothing = [&] {
    return PainterOf(heap, context, &constant.zero, &constant.zero, standard.planes[2]);
  };
  const struct {
    const char* what;
    std::function<OperationRasterPainter*()> make;
    int n;
    int instance;
  } cases[] = {
      {"mask bytes into shaped pixels",
       [&] { return MakeMaskOperationRasterPainter(heap, context, paint, Scratch(area, 3, 2),
                                                   *mask(true), *nothing(), *colour()); },
       3, 3},
      {"a mask byte for the row into shaped pixels",
       [&] { return MakeMaskOperationRasterPainter(heap, context, paint, Scratch(area, 3, 2),
                                                   *mask(false), *nothing(), *colour()); },
       3, 4},
      {"mask bytes into standard pixels",
       [&] { return MakeMaskOperationRasterPainter(heap, context, paint, Scratch(area),
                                                   *mask(true), *painter(standard), *colour()); },
       3, 5},
      {"a mask byte for the row into standard pixels",
       [&] { return MakeMaskOperationRasterPainter(heap, context, paint, Scratch(area),
                                                   *mask(false), *painter(standard), *colour()); },
       3, 6},
      {"a shaped group taken back",
       [&] { return MakeETGCompositeOperationRasterPainter(heap, context, paint, Scratch(area),
                                                           *painter(standard), *painter(shaped)); },
       3, 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<std::uint8_t> results[2];
    for (bool generic : {false, true}) {
      std::optional<GenericInstancesOnly> only;
      if (generic) only.emplace();
      OperationRasterPainter* p = c.make();
      EXPECT_EQ(FirstTerminal(p->producers()[0]).instance(), generic ? 0 : c.instance);
      results[generic] = Pull(heap, context, *p, area, c.n).samples;
    }
    EXPECT_EQ(results[0], results[1]);
  }
}

TEST_F(GroupOperations, ResultPainterSplitsRunsAtTheRectangle) {
  std::mt19937 random(4);
  const mvk::int_rectangle all{0, 0, 10, 3}, inner{3, 1, 7, 2};
  Picture outer(Layout::kStandard, all, random), in(Layout::kStandard, all, random);
  // The outer painter has two triples, so its kinds are offset by the
  // inner one's one triple.
  ScriptedPainter* scripted = heap.create<ScriptedPainter>(
      std::vector<WalkerTriple>{TripleOf(heap, nullptr, outer.planes[1], outer.planes[2]),
                                TripleOf(heap, nullptr, outer.planes[1], outer.planes[2])},
      [](std::int32_t) { return std::vector<std::pair<std::int32_t, std::uint64_t>>{{5, 0}, {10, 1}}; });
  auto* p = MakeTransparencyResultRasterPainter(heap, context, PaintArea{all, 0, 10}, *scripted,
                                                *Painter(in), inner);
  EXPECT_EQ(p->tripleCount(), 3u);
  const Pulled pulled = Pull(heap, context, *p, all, 3);
  for (std::int32_t y = 0; y < 3; ++y)
    for (std::int32_t x = 0; x < 10; ++x) {
      const std::size_t i = static_cast<std::size_t>(y * 10 + x);
      const bool inside = y == 1 && x >= 3 && x < 7;
      EXPECT_EQ(pulled.kinds[i], inside ? 0u : x < 5 ? 1u : 2u) << x << "," << y;
      const Picture& from = inside ? in : outer;
      EXPECT_EQ(pulled.samples[i * 5 + 1], from.bytes[i * 4 + 3]);
      EXPECT_EQ(pulled.samples[i * 5 + 2], from.bytes[i * 4 + 2]);
    }
  // Runs: a run from the left of the rectangle on its rows stops at x0, one
  // inside at x1; above and below only the outer painter's limits count.
  p->SetYImpl(1);
  EXPECT_EQ(p->SetXImpl(0, 10), 3);
  EXPECT_EQ(p->SetXImpl(3, 10), 7);
  EXPECT_EQ(p->SetXImpl(7, 10), 10);
  p->SetYImpl(0);
  EXPECT_EQ(p->SetXImpl(0, 10), 5);
}

}  // namespace group_operations_test
}  // namespace morvane::imaging_model
