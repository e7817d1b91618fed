// Costs of the blitters' whole-run copies against the generic copy, over a
// page of 1275 x 1650 pixels (a letter page at 150 dpi): the paper laid
// under a page (a constant colour with zero alpha), a solid fill, a BGRA
// picture and an opaque BGRX one copied into the page's BGRA pixels, a
// one-byte mask copied into another and a one-byte alpha plane cleared.
// Reported in Mpixel/s.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <optional>

#include "engine/foundation/base/morvane_context.h"
#include "engine/raster/blitter.h"
#include "engine/raster/fast_pixel_buffer_raster_painter.h"
#include "engine/raster/operation_raster_painter.h"
#include "engine/raster/pixel_producer.h"
#include "engine/raster/raster.h"

namespace {

using namespace morvane::imaging_model;

constexpr mvk::int_rectangle kPage{0, 0, 1275, 1650};

RasterLayout BGRALayout() { return MakeRasterLayout(3, 0, 3, true, false, false); }
RasterLayout MaskLayout() { return MakeRasterLayout(0, 2, 0, false, false, false); }

// Blits the source planes into a raster of the layout, once an iteration;
// with the argument 1 only the generic segment blitter is made.
void BlitIntoPage(benchmark::State& state, const RasterLayout& layout, const PlaneView* shape,
                  const PlaneView* alpha, const PlaneView* colour) {
  morvane::MorvaneContext& context = morvane::GetMorvaneContext();
  mvk::transient_heap heap(1 << 16, 1 << 20);
  const Raster* page = MakeRaster(heap, context, heap, kPage, layout);
  std::optional<GenericInstancesOnly> only;
  if (state.range(0) != 0) only.emplace();
  const PlaneView* views[3] = {shape, alpha, colour};
  for (auto _ : state) {
    mvk::transient_heap::mark mark(heap);
    RasterPainter* painter = MakeFastPixelBufferRasterPainter(heap, context, kPage, views);
    mvk::int_rectangle area = kPage;
    BlitPainterIntoPlanes(heap, context, area, page->painterViews(), nullptr, *painter);
    benchmark::DoNotOptimize(page->data());
  }
  const double pixels =
      static_cast<double>(state.iterations()) * (kPage.x1 - kPage.x0) * (kPage.y1 - kPage.y0);
  state.counters["Mpixel/s"] = benchmark::Counter(pixels / 1e6, benchmark::Counter::kIsRate);
}

// A colour constant over the page: blue, green, red reversed as every
// raster of the engine holds them.
struct Constants {
  PlaneDescriptor bgr{3, 2, -1, 0, 0, 0};
  std::uint8_t white[3] = {255, 255, 255};
  std::uint8_t teal[3] = {40, 160, 150};
  morvane::MorvaneContext& context = morvane::GetMorvaneContext();
  PlaneView whiteColour{&context.origin_rectangle(), &bgr, white, 0};
  PlaneView tealColour{&context.origin_rectangle(), &bgr, teal, 0};
  PlaneView zero{&context.origin_rectangle(), &context.constant_plane_descriptor(), ZeroSample(),
                 0};
  PlaneView one{&context.origin_rectangle(), &context.constant_plane_descriptor(), OneSample(), 0};
};

// The paper under a page: white with zero alpha and shape.
void BM_BlitPaper(benchmark::State& state) {
  Constants c;
  BlitIntoPage(state, BGRALayout(), &c.zero, &c.zero, &c.whiteColour);
}
BENCHMARK(BM_BlitPaper)->ArgName("generic")->Arg(0)->Arg(1);

void BM_BlitOpaqueConstant(benchmark::State& state) {
  Constants c;
  BlitIntoPage(state, BGRALayout(), nullptr, &c.one, &c.tealColour);
}
BENCHMARK(BM_BlitOpaqueConstant)->ArgName("generic")->Arg(0)->Arg(1);

// A picture in the destination's own layout, and one without alpha.
void BlitPicture(benchmark::State& state, bool withAlpha) {
  morvane::MorvaneContext& context = morvane::GetMorvaneContext();
  mvk::transient_heap heap(1 << 16, 1 << 20);
  const Raster* source = MakeRaster(heap, context, heap, kPage, BGRALayout());
  const std::int64_t bytes = source->painterViews()[2]->descriptor->yStep * (kPage.y1 - kPage.y0);
  for (std::int64_t i = 0; i < bytes; ++i) source->data()[i] = static_cast<std::uint8_t>(i * 7);
  const PlaneView* const* v = source->painterViews();
  // Without alpha: the colour plane alone, its fourth byte not read.
  Constants c;
  BlitIntoPage(state, BGRALayout(), nullptr, withAlpha ? v[1] : &c.one, v[2]);
}
void BM_BlitBGRA(benchmark::State& state) { BlitPicture(state, true); }
void BM_BlitBGRX(benchmark::State& state) { BlitPicture(state, false); }
BENCHMARK(BM_BlitBGRA)->ArgName("generic")->Arg(0)->Arg(1);
BENCHMARK(BM_BlitBGRX)->ArgName("generic")->Arg(0)->Arg(1);

void BM_BlitMask(benchmark::State& state) {
  morvane::MorvaneContext& context = morvane::GetMorvaneContext();
  mvk::transient_heap heap(1 << 16, 1 << 20);
  const Raster* mask = MakeRaster(heap, context, heap, kPage, MaskLayout());
  const std::int64_t bytes = mask->painterViews()[0]->descriptor->yStep * (kPage.y1 - kPage.y0);
  for (std::int64_t i = 0; i < bytes; ++i) mask->data()[i] = static_cast<std::uint8_t>(i * 13);
  BlitIntoPage(state, MaskLayout(), mask->painterViews()[0], nullptr, nullptr);
}
BENCHMARK(BM_BlitMask)->ArgName("generic")->Arg(0)->Arg(1);

// A soft mask's alpha plane cleared before its group is drawn.
void BM_BlitAlphaClear(benchmark::State& state) {
  Constants c;
  BlitIntoPage(state, MakeRasterLayout(0, 0, 3, false, false, false), &c.zero, &c.zero, &c.zero);
}
BENCHMARK(BM_BlitAlphaClear)->ArgName("generic")->Arg(0)->Arg(1);

}  // namespace
