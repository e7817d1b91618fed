// Costs of compositing one 1000×1000 element into an RGB transparency
// group (non-isolated, over an opaque page, no shape plane): Normal opaque and at alpha
// 0.5, Multiply, SoftLight and Luminosity, and Normal into a knockout group.
// The element is premultiplied BGRA pixels (opaque ones for the first);
// each iteration is the whole chain, blend painter to blit. Mpixel/s.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>

#include "engine/foundation/base/morvane_context.h"
#include "engine/foundation/base/transient_heap_scope.h"
#include "engine/raster/blender.h"
#include "engine/raster/fast_pixel_buffer_raster_painter.h"
#include "engine/raster/group_test_support.h"
#include "engine/raster/test_color_spaces.h"
#include "engine/raster/transparency_group.h"

namespace {

using namespace morvane::imaging_model;

constexpr mvk::int_rectangle kArea{0, 0, 1000, 1000};

enum Case : int { kOpaque, kHalf, kMultiply, kSoftLight, kLuminosity, kKnockout };

void BM_CompositeElementIntoGroup(benchmark::State& state) {
  morvane::MorvaneContext& context = morvane::GetMorvaneContext();
  mvk::transient_heap_scope scope;
  mvk::transient_heap& heap = scope.heap();
  const auto which = static_cast<Case>(state.range(0));
  std::mt19937 random(1);
  const PaintArea area{kArea, kArea.x0, kArea.x1};
  morvane::color::ColorSpaceRef rgb = test_support::TestSpace(3);

  const Raster* page = test_support::OpaqueRaster(heap, context, kArea, {230, 220, 210});
  auto* backdrop = heap.create<test_support::PlanesBackdrop>(context, heap, rgb, *page);
  TransparencyGroup* group =
      MakeGroupWithRaster(heap, context, area, rgb, *backdrop, false, which == kKnockout, false);

  // The element: opaque pixels (with the constant-one alpha plane, so the
  // Normal composite is skipped) or pixels at alpha 128.
  const bool opaque = which == kOpaque;
  const Raster* element = MakeRaster(heap, context, heap, kArea,
                                     MakeRasterLayout(3, 0, opaque ? 1 : 3, true, false, false));
  const std::int64_t bytes = element->colour()->descriptor->yStep * (kArea.y1 - kArea.y0);
  for (std::int64_t i = 0; i < bytes; ++i)
    element->data()[i] = static_cast<std::uint8_t>(opaque ? random() : i % 4 == 3 ? 128 : random() % 129);
  const PlaneView* views[3] = {nullptr, element->alpha(), element->colour()};
  RasterPainter* painter = MakeFastPixelBufferRasterPainter(heap, context, kArea, views);

  const int modes[] = {kNormalBlend, kNormalBlend, kMultiplyBlend, kSoftLightBlend,
                       kLuminosityBlend, kNormalBlend};
  for (auto _ : state) {
    mvk::transient_heap::mark mark(heap);
    group->CompositeElement(area, nullptr, nullptr, nullptr, *painter,
                            MakeBlender(heap, modes[which]));
    benchmark::DoNotOptimize(group->views()[2]->data);
  }
  const double pixels =
      static_cast<double>(state.iterations()) * (kArea.x1 - kArea.x0) * (kArea.y1 - kArea.y0);
  state.counters["Mpixel/s"] = benchmark::Counter(pixels / 1e6, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_CompositeElementIntoGroup)
    ->ArgName("case")
    ->Arg(kOpaque)
    ->Arg(kHalf)
    ->Arg(kMultiply)
    ->Arg(kSoftLight)
    ->Arg(kLuminosity)
    ->Arg(kKnockout)
    ->Unit(benchmark::kMillisecond);

}  // namespace
