// Costs of the compositing core on the device's BGRA pixels, with the
// specialised producers and blitters and with the generic ones only: a
// constant colour clipped through a one-byte coverage mask, a BGRA source
// at half opacity composited over the page, and an element's result taken
// into its group, each blitted into a BGRA raster. Reported in Mpixel/s.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <random>
#include <vector>

#include "engine/foundation/base/morvane_context.h"
#include "engine/raster/blitter.h"
#include "engine/raster/clip_operation.h"
#include "engine/raster/composite_operation.h"
#include "engine/raster/fast_pixel_buffer_raster_painter.h"
#include "engine/raster/group_operations.h"
#include "engine/raster/operation_raster_painter.h"
#include "engine/raster/pixel_producer.h"
#include "engine/raster/raster.h"
#include "engine/raster/test_color_spaces.h"
#include "engine/raster/transparency_group.h"

namespace {

using namespace morvane::imaging_model;

constexpr mvk::int_rectangle kArea{0, 0, 1024, 256};

// A raster of the layout over the area, every byte from fill.
template <class Fill>
const Raster* FilledRaster(mvk::transient_heap& heap, const RasterLayout& layout, Fill fill) {
  morvane::MorvaneContext& context = morvane::GetMorvaneContext();
  const Raster* raster = MakeRaster(heap, context, heap, kArea, layout);
  const PlaneView* const* views = raster->painterViews();
  const PlaneView* any = views[2] ? views[2] : views[1] ? views[1] : views[0];
  const std::int64_t bytes = any->descriptor->yStep * (kArea.y1 - kArea.y0);
  for (std::int64_t i = 0; i < bytes; ++i) raster->data()[i] = fill(i);
  return raster;
}

RasterLayout BGRALayout() { return MakeRasterLayout(3, 0, 3, true, false, false); }

RasterPainter* PainterOver(mvk::transient_heap& heap, const PlaneView* shape,
                           const PlaneView* alpha, const PlaneView* colour) {
  const PlaneView* views[3] = {shape, alpha, colour};
  return MakeFastPixelBufferRasterPainter(heap, morvane::GetMorvaneContext(), kArea, views);
}

// Each iteration builds the chain over a white page (backdrop: the page's
// own planes) and blits it into the page; with generic set, only generic
// producers and segment blitters are made.
template <class MakeChain>
void BlitIntoPage(benchmark::State& state, mvk::transient_heap& heap, MakeChain chain) {
  morvane::MorvaneContext& context = morvane::GetMorvaneContext();
  const Raster* page =
      FilledRaster(heap, BGRALayout(), [](std::int64_t) { return static_cast<std::uint8_t>(255); });
  const PaintArea area{kArea, kArea.x0, kArea.x1};
  std::optional<GenericInstancesOnly> only;
  if (state.range(0) != 0) only.emplace();
  for (auto _ : state) {
    mvk::transient_heap::mark mark(heap);
    RasterPainter* backdrop =
        PainterOver(heap, nullptr, page->painterViews()[1], page->painterViews()[2]);
    RasterPainter* painter =
        chain(context, area, MakeScratchRaster(heap, context, BGRALayout(), area), *backdrop);
    mvk::int_rectangle blitArea = kArea;
    BlitPainterIntoPlanes(heap, context, blitArea, page->painterViews(), nullptr, *painter);
    benchmark::DoNotOptimize(page->data());
  }
  const double pixels =
      static_cast<double>(state.iterations()) * (kArea.x1 - kArea.x0) * (kArea.y1 - kArea.y0);
  state.counters["Mpixel/s"] = benchmark::Counter(pixels / 1e6, benchmark::Counter::kIsRate);
}

// An opaque constant colour through a one-byte coverage mask.
void BM_ConstantColourThroughMask(benchmark::State& state) {
  mvk::transient_heap heap(1 << 16, 1 << 20);
  std::mt19937 random(1);
  const Raster* mask =
      FilledRaster(heap, MakeRasterLayout(0, 2, 0, false, false, false),
                   [&](std::int64_t) { return static_cast<std::uint8_t>(random()); });
  const PlaneDescriptor bgr{3, 2, -1, 0, 0, 0};
  std::uint8_t colour[3] = {204, 102, 51};
  const PlaneView constantColour{&morvane::GetMorvaneContext().origin_rectangle(), &bgr, colour, 0};
  BlitIntoPage(state, heap,
               [&](morvane::MorvaneContext& context, const PaintArea& area,
                   const WalkerTriple& scratch, RasterPainter& backdrop) {
                 RasterPainter* coverage =
                     PainterOver(heap, mask->painterViews()[0], nullptr, nullptr);
                 RasterPainter* element = PainterOver(heap, nullptr, nullptr, &constantColour);
                 return MakeClipOperationRasterPainter(heap, context, area, scratch, *coverage,
                                                       backdrop, *element);
               });
}
BENCHMARK(BM_ConstantColourThroughMask)->ArgName("generic")->Arg(0)->Arg(1);

// The pixels of source composited over the page (normal blend).
void SourceOverPage(benchmark::State& state, mvk::transient_heap& heap, const Raster& source) {
  BlitIntoPage(state, heap,
               [&](morvane::MorvaneContext& context, const PaintArea& area,
                   const WalkerTriple& scratch, RasterPainter& backdrop) {
                 RasterPainter* element = PainterOver(heap, nullptr, source.painterViews()[1],
                                                      source.painterViews()[2]);
                 return MakeCompositeOperationRasterPainter(heap, context, area, scratch, backdrop,
                                                            *element);
               });
}

// Premultiplied BGRA pixels at alpha 128 composited over the page.
void BM_HalfOpacitySourceOver(benchmark::State& state) {
  mvk::transient_heap heap(1 << 16, 1 << 20);
  std::mt19937 random(2);
  const Raster* source = FilledRaster(heap, BGRALayout(), [&](std::int64_t i) {
    return static_cast<std::uint8_t>(i % 4 == 3 ? 128 : random() % 129);
  });
  SourceOverPage(state, heap, *source);
}
BENCHMARK(BM_HalfOpacitySourceOver)->ArgName("generic")->Arg(0)->Arg(1);

// A source that is mostly transparent, with opaque and translucent pixels
// here and there (a pattern cell of thin lines over the page): 90 %
// transparent, 5 % opaque, 5 % at alpha 100.
void BM_SparseSourceOver(benchmark::State& state) {
  mvk::transient_heap heap(1 << 16, 1 << 20);
  std::mt19937 random(4);
  std::vector<std::uint8_t> kinds(static_cast<std::size_t>(kArea.x1 * kArea.y1));
  for (std::uint8_t& k : kinds) {
    const unsigned r = random() % 20;
    k = static_cast<std::uint8_t>(r < 18 ? 0 : r == 18 ? 255 : 100);
  }
  const Raster* source = FilledRaster(heap, BGRALayout(), [&](std::int64_t i) {
    const std::uint8_t alpha = kinds[static_cast<std::size_t>(i / 4)];
    return static_cast<std::uint8_t>(i % 4 == 3 ? alpha : random() % (alpha + 1u));
  });
  SourceOverPage(state, heap, *source);
}
BENCHMARK(BM_SparseSourceOver)->ArgName("generic")->Arg(0)->Arg(1);

// Premultiplied BGRA pixels mixed into the page through an alpha mask of a
// byte a pixel (a soft mask's opacity).
void BM_AlphaMaskBetweenPixels(benchmark::State& state) {
  mvk::transient_heap heap(1 << 16, 1 << 20);
  std::mt19937 random(5);
  const Raster* source = FilledRaster(heap, BGRALayout(), [&](std::int64_t i) {
    return static_cast<std::uint8_t>(i % 4 == 3 ? 255 : random());
  });
  const Raster* mask =
      FilledRaster(heap, MakeRasterLayout(0, 0, 3, false, false, false),
                   [&](std::int64_t) { return static_cast<std::uint8_t>(random()); });
  BlitIntoPage(state, heap,
               [&](morvane::MorvaneContext& context, const PaintArea& area,
                   const WalkerTriple& scratch, RasterPainter& backdrop) {
                 RasterPainter* opacity = PainterOver(heap, nullptr, mask->painterViews()[1], nullptr);
                 RasterPainter* element = PainterOver(heap, nullptr, source->painterViews()[1],
                                                      source->painterViews()[2]);
                 return MakeMaskOperationRasterPainter(heap, context, area, scratch, *opacity,
                                                       backdrop, *element);
               });
}
BENCHMARK(BM_AlphaMaskBetweenPixels)->ArgName("generic")->Arg(0)->Arg(1);

// A nested group's result taken back into its parent: the union of the
// two alphas, the element's colour (standard pixels on both sides).
void BM_ElementIntoGroup(benchmark::State& state) {
  mvk::transient_heap heap(1 << 16, 1 << 20);
  std::mt19937 random(3);
  const Raster* source = FilledRaster(heap, BGRALayout(), [&](std::int64_t i) {
    return static_cast<std::uint8_t>(i % 4 == 3 ? 200 : random() % 201);
  });
  BlitIntoPage(state, heap,
               [&](morvane::MorvaneContext& context, const PaintArea& area,
                   const WalkerTriple& scratch, RasterPainter& backdrop) {
                 RasterPainter* element = PainterOver(heap, nullptr, source->painterViews()[1],
                                                      source->painterViews()[2]);
                 return MakeETGCompositeOperationRasterPainter(heap, context, area, scratch,
                                                               backdrop, *element);
               });
}
BENCHMARK(BM_ElementIntoGroup)->ArgName("generic")->Arg(0)->Arg(1);

// A diagonal watermark: a translucent band of coverage from corner to
// corner of a 1600 x 2000 page, painted into a knockout group nested in a
// clip's group, both made deferred, composited back into the clip's group
// and through a wider band into the page. With bands 0 each group sets up
// and takes back its bounding box, as one part; with bands 1, the 16-row
// bands of the diagonal and the parts of what each group painted.
void BM_DiagonalTextGroup(benchmark::State& state) {
  morvane::MorvaneContext& context = morvane::GetMorvaneContext();
  mvk::transient_heap heap(1 << 16, 1 << 20);
  constexpr mvk::int_rectangle kPage{0, 0, 1600, 2000};
  const PaintArea page{kPage, kPage.x0, kPage.x1};
  const auto distance = [](std::int32_t x, std::int32_t y) { return std::abs(y * 4 - x * 5) / 6; };
  const auto band = [&](std::int32_t half) {
    const Raster* r = MakeRaster(heap, context, heap, kPage, MakeRasterLayout(1, 2, 0, false, false, false));
    const PlaneView* shape = r->painterViews()[0];
    for (std::int32_t y = 0; y < kPage.y1; ++y)
      for (std::int32_t x = 0; x < kPage.x1; ++x)
        shape->data[shape->descriptor->firstOffset + x * shape->descriptor->xStep +
                    y * shape->descriptor->yStep] = distance(x, y) < half ? 255 : 0;
    return r;
  };
  const Raster* text = band(120);
  const Raster* clip = band(200);
  const morvane::color::ColorSpaceRef rgb = test_support::TestSpace(3);
  const bool parts = state.range(0) != 0;
  std::uint8_t samples[4] = {64, 0, 0, 64};
  PlaneDescriptor alpha{-1, 0, 0, 0, 0, 1}, colour{3, 0, 1, 0, 0, 0};
  const PlaneView alphaView{&context.origin_rectangle(), &alpha, &samples[0], 0};
  const PlaneView colourView{&context.origin_rectangle(), &colour, &samples[1], 0};
  for (auto _ : state) {
    mvk::transient_heap::mark mark(heap);
    TransparencyGroup& pageGroup = *MakeGroupWithRaster(
        heap, context, page, rgb, *IsolatedBackdrop::Create(heap, context, rgb), true, false, false);
    const auto nested = [&](TransparencyGroup& parent, bool knockout) -> TransparencyGroup& {
      const RasterLayout layout = GroupRasterLayout(3, true);
      const Raster* raster = MakeRaster(heap, context, heap, kPage, layout);
      return *dynamic_cast<SimpleTransparencyGroup&>(parent).MakeDeferredChildGroup(
          page, raster->painterViews(), rgb, layout, false, knockout);
    };
    TransparencyGroup& clipGroup = nested(pageGroup, false);
    TransparencyGroup& textGroup = nested(clipGroup, true);
    mvk::transient_vector<mvk::int_rectangle> bands(&heap);
    if (parts) {
      for (std::int32_t y0 = 0; y0 < kPage.y1; y0 += 16) {
        const std::int32_t y1 = std::min(kPage.y1, y0 + 16);
        // Columns within 120 of the line in rows y0 .. y1.
        const std::int32_t x0 = std::max(0, (y0 * 4 - 120 * 6) / 5 - 1);
        const std::int32_t x1 = std::min(kPage.x1, (y1 * 4 + 120 * 6) / 5 + 2);
        bands.push_back({x0, y0, x1, y1});
      }
    } else {
      bands.push_back(kPage);
    }
    const PlaneView* paint[3] = {nullptr, &alphaView, &colourView};
    textGroup.CompositeElementParts(
        bands, nullptr, PainterOver(heap, text->painterViews()[0], nullptr, nullptr), nullptr,
        *MakeFastPixelBufferRasterPainter(heap, context, {}, paint), nullptr);
    mvk::transient_vector<mvk::int_rectangle> back(&heap);
    textGroup.PaintedParts(kPage, back);
    clipGroup.CompositeGroupParts(back, nullptr, nullptr, nullptr, textGroup, nullptr);
    back.clear();
    clipGroup.PaintedParts(kPage, back);
    pageGroup.CompositeGroupParts(back, nullptr,
                                  PainterOver(heap, clip->painterViews()[0], nullptr, nullptr),
                                  nullptr, clipGroup, nullptr);
    benchmark::DoNotOptimize(pageGroup.views()[2]->data);
  }
}
BENCHMARK(BM_DiagonalTextGroup)->ArgName("bands")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace
