// Costs of the paint painters and image samplers, in Mpixel/s: the
// Multiply painter (a one-byte coverage times a constant colour into BGRA
// pixels, and a constant alpha times soft-mask values into an alpha row),
// with its specialised loops and with the generic one only, blitted into a
// raster; and each image sampler resampling a planar RGB raster into
// 512 × 256 device pixels: nearest neighbour, and the filtering sampler at
// scales 1 (4 × 4 B-spline), 0.5 (8 × 8), 0.8 with Lanczos-4 (the general
// 10 × 10 convolution) and 0.1 (10 × 10 block average).
#include <benchmark/benchmark.h>

#include <cstdint>
#include <optional>
#include <random>
#include <vector>

#include "engine/colour/constant_painters.h"
#include "engine/colour/image_sampler.h"
#include "engine/colour/multiply_operation.h"
#include "engine/foundation/base/morvane_context.h"
#include "engine/raster/blitter.h"
#include "engine/raster/operation_raster_painter.h"
#include "engine/raster/pixel_buffer.h"
#include "engine/raster/raster.h"

namespace {

using namespace morvane::imaging_model;

constexpr mvk::int_rectangle kArea{0, 0, 512, 256};

void ReportPixels(benchmark::State& state, std::int64_t perIteration) {
  state.counters["Mpixel/s"] = benchmark::Counter(
      static_cast<double>(state.iterations()) * static_cast<double>(perIteration) / 1e6,
      benchmark::Counter::kIsRate);
}

// Random bytes in a raster of the layout over the area.
const Raster* RandomRaster(mvk::transient_heap& heap, const RasterLayout& layout) {
  const Raster* raster = MakeRaster(heap, morvane::GetMorvaneContext(), heap, kArea, layout);
  std::mt19937 random(3);
  for (std::uint64_t i = 0; i < raster->size(); ++i)
    raster->data()[i] = static_cast<std::uint8_t>(random());
  return raster;
}

// Builds the Multiply painter over a scratch row of the layout and blits it
// into a raster of that layout, every iteration.
template <class Sources>
void BlitMultiply(benchmark::State& state, const RasterLayout& layout, Sources sources) {
  morvane::MorvaneContext& context = morvane::GetMorvaneContext();
  mvk::transient_heap heap(1 << 16, 1 << 20);
  const Raster* target = MakeRaster(heap, context, heap, kArea, layout);
  const PaintArea area{kArea, kArea.x0, kArea.x1};
  std::optional<GenericInstancesOnly> only;
  if (state.range(0) != 0) only.emplace();
  for (auto _ : state) {
    mvk::transient_heap::mark mark(heap);
    auto [first, second] = sources(heap);
    RasterPainter* product = MakeMultiplyOperationRasterPainter(
        heap, context, nullptr, kArea, 0, MakeScratchRaster(heap, context, layout, area), *first,
        *second);
    mvk::int_rectangle blit = kArea;
    BlitPainterIntoPlanes(heap, context, blit, target->painterViews(), nullptr, *product);
    benchmark::DoNotOptimize(target->data());
  }
  ReportPixels(state, std::int64_t{kArea.x1 - kArea.x0} * (kArea.y1 - kArea.y0));
}

void BM_MultiplyCoverageByColour(benchmark::State& state) {
  mvk::transient_heap setup(1 << 16, 1 << 20);
  const Raster* coverage = RandomRaster(setup, MakeRasterLayout(0, 2, 0, false, false, false));
  const std::uint8_t rgb[] = {204, 102, 51};
  BlitMultiply(
      state, MakeRasterLayout(3, 0, 3, true, false, false), [&](mvk::transient_heap& heap) {
        morvane::MorvaneContext& context = morvane::GetMorvaneContext();
        const PlaneView* views[3] = {coverage->painterViews()[0], nullptr, nullptr};
        RasterPainter* first = MakeFastPixelBufferRasterPainter(heap, context, kArea, views);
        RasterPainter* second = morvane::pdf::render::MakeConstantColorRasterPainter(
            heap, context, kArea, rgb, rgb + 3);
        return std::pair{first, second};
      });
}
BENCHMARK(BM_MultiplyCoverageByColour)->ArgName("generic")->Arg(0)->Arg(1);

void BM_MultiplyConstantAlphaBySoftMask(benchmark::State& state) {
  mvk::transient_heap setup(1 << 16, 1 << 20);
  const Raster* mask = RandomRaster(setup, MakeRasterLayout(1, 0, 3, false, false, false));
  BlitMultiply(
      state, MakeRasterLayout(1, 0, 3, false, false, false), [&](mvk::transient_heap& heap) {
        morvane::MorvaneContext& context = morvane::GetMorvaneContext();
        RasterPainter* first =
            morvane::pdf::render::MakeConstantAlphaRasterPainter(heap, context, kArea, 0.5);
        RasterPainter* second = morvane::pdf::render::MakeRasterPainter(
            heap, context, *mask->painterViews()[1], kArea, false, nullptr);
        return std::pair{first, second};
      });
}
BENCHMARK(BM_MultiplyConstantAlphaBySoftMask)->ArgName("generic")->Arg(0)->Arg(1);

// A planar RGB source of w × h pixels with a margin of 40 on every side.
struct PlanarSource {
  PlanarSource(std::int32_t w, std::int32_t h)
      : bounds{-40, -40, w + 40, h + 40}, bytes(static_cast<std::size_t>(3) * (w + 80) * (h + 80)) {
    std::mt19937 random(5);
    for (std::uint8_t& b : bytes) b = static_cast<std::uint8_t>(random());
    view.bounds = bounds;
    view.channels = 3;
    view.planar = true;
    view.pixelStride = 1;
    view.rowStride = w + 80;
    view.channelStride = static_cast<std::int64_t>(w + 80) * (h + 80);
    view.base = bytes.data();
  }
  mvk::int_rectangle bounds;
  std::vector<std::uint8_t> bytes;
  SampledRasterView view;
};

// kind < 0: nearest neighbour; else the filtering sampler of that kind and
// sub-kind at scale range(0) / 100 (down: yScale, when above 0).
void SampleImage(benchmark::State& state, int kind, int subKind, double yScale = 0) {
  const double scale = static_cast<double>(state.range(0)) / 100;
  const double down = yScale > 0 ? yScale : scale;
  const auto w = static_cast<std::int32_t>((kArea.x1 - kArea.x0) / scale) + 1;
  const auto h = static_cast<std::int32_t>((kArea.y1 - kArea.y0) / down) + 1;
  PlanarSource source(w, h);
  SamplingRequest request;
  request.context = &morvane::GetMorvaneContext();
  request.map = {scale, 0, 0, down, 0, 0};
  request.domain = {0, 0, w, h};
  request.source = source.view;
  request.output = {kArea, kArea.x0, kArea.x1};
  mvk::transient_heap heap(1 << 16, 1 << 20);
  for (auto _ : state) {
    mvk::transient_heap::mark mark(heap);
    base_image_sampler<PatternTilerImageSamplerTraits>* sampler =
        kind < 0 ? static_cast<base_image_sampler<PatternTilerImageSamplerTraits>*>(
                       heap.create<nn_image_sampler<PatternTilerImageSamplerTraits>>(heap, request,
                                                                                     false))
                 : heap.create<filtering_image_sampler<PatternTilerImageSamplerTraits>>(
                       heap, request, kind, subKind, 0, false);
    for (std::int32_t y = kArea.y0; y < kArea.y1; ++y) {
      sampler->SampleSpan(y, kArea.x0, kArea.x1);
      benchmark::DoNotOptimize(sampler->GetOutputStart());
    }
  }
  ReportPixels(state, std::int64_t{kArea.x1 - kArea.x0} * (kArea.y1 - kArea.y0));
}

void BM_NearestNeighbourSampler(benchmark::State& state) { SampleImage(state, -1, 0); }
BENCHMARK(BM_NearestNeighbourSampler)->ArgName("scale%")->Arg(100)->Arg(50);

void BM_BSplineSampler(benchmark::State& state) { SampleImage(state, 3, 5); }
BENCHMARK(BM_BSplineSampler)->ArgName("scale%")->Arg(100)->Arg(50)->Arg(10)->Arg(208);

void BM_Lanczos4Sampler(benchmark::State& state) { SampleImage(state, 9, 0); }
BENCHMARK(BM_Lanczos4Sampler)->ArgName("scale%")->Arg(100)->Arg(80)->Arg(208);

// The area average of a strong reduction: even (10 % both ways), and 3 %
// across but 50 % down (a long strip drawn into a page's width).
void BM_AreaAverageSampler(benchmark::State& state) {
  SampleImage(state, 3, 5, state.range(1) / 100.0);
}
BENCHMARK(BM_AreaAverageSampler)->ArgNames({"scale%", "down%"})->Args({10, 10})->Args({3, 50});

}  // namespace
