// Costs of text painting: a page of cached glyphs drawn through the render
// consumer (glyphs painted per second), and missing glyph bitmaps
// rasterised serially against on the worker pool.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/colour/unmanaged_color_space.h"
#include "engine/content/page_display_list.h"
#include "engine/fonts/bitmap_cache.h"
#include "engine/fonts/helvetica_pdf_font.h"
#include "engine/foundation/base/transient_heap_scope.h"
#include "engine/render/testing/page_raster.h"
#include "engine/raster/transparency_group.h"
#include "engine/render/text_raster_painter.h"

namespace {

using namespace morvane;
using namespace morvane::pdf;

const std::shared_ptr<const text::PDFFont>& Helvetica() {
  static const std::shared_ptr<const text::PDFFont> font =
      std::make_shared<text::HelveticaPDFFont>(GetMorvaneContext());
  return font;
}

class HelveticaConsumer : public render::testing::ProgressConsumer {
 public:
  using ProgressConsumer::ProgressConsumer;
  void SetFont(std::string_view, double size) override { state().SetFont(Helvetica(), size); }
};

// 60 lines of 80 characters of 10-point text on a letter page.
constexpr int kLines = 60, kColumns = 80;

std::string TextPage() {
  std::string content = "BT /F 10 Tf 12 TL 20 760 Td ";
  for (int line = 0; line < kLines; ++line) {
    std::string text;
    for (int i = 0; i < kColumns; ++i) text += static_cast<char>('a' + (line * 7 + i * 3) % 26);
    content += "(" + text + ") ' ";
  }
  return content + "ET";
}

// The display list of a letter page of that content played into an RGB page
// group at the resolution, glyph bitmaps cached by a first play: only the
// text is timed, not making and reading back a page of pixels.
void PlayCachedPage(benchmark::State& state, const std::string& content,
                    const std::string& resources, double dpi) {
  content::testing::TestDocument document(
      render::testing::OnePage(content, resources, {}, "[0 0 612 792]"));
  mvk::transient_heap_scope scope;
  mvk::transient_heap& heap = scope.heap();
  MorvaneContext& context = GetMorvaneContext();
  const double s = dpi / 72;
  const mvk::int_rectangle rect{0, 0, static_cast<std::int32_t>(612 * s),
                                static_cast<std::int32_t>(792 * s)};
  const color::ColorSpaceRef rgb = color::GetUnmanagedColorSpace(
      color::GetDeviceColorSpaceCache(context), color::kDeviceRGB);
  auto* backdrop = imaging_model::IsolatedBackdrop::Create(heap, context, rgb);
  imaging_model::TransparencyGroup* group = imaging_model::MakeGroupWithRaster(
      heap, context, {rect, rect.x0, rect.x1}, rgb, *backdrop, true, false, false);
  const store::Dictionary page = document.Dict(3);
  auto list = document::MakePageDisplayList(page, &document.caches());
  const Matrix base{s, 0, 0, -s, 0, 792 * s};
  const auto play = [&] {
    const mvk::transient_heap::mark mark(heap);
    render::RenderConsumerSetup* setup = render::RenderConsumerSetup::Create(
        heap, context, *group, nullptr, base, &document.caches(), 0);
    HelveticaConsumer consumer(*setup, nullptr, &list->content_record(), nullptr);
    consumer.PlayDisplayList(*list);
  };
  play();  // fills the caches
  for (auto _ : state) play();
}

void BM_CachedTextPage(benchmark::State& state) {
  PlayCachedPage(state, TextPage(), "<< >>", static_cast<double>(state.range(0)));
  state.SetItemsProcessed(state.iterations() * kLines * kColumns);
}
BENCHMARK(BM_CachedTextPage)->Arg(72)->Arg(150)->Unit(benchmark::kMillisecond);

// A watermark: one line of large glyphs turned 50 degrees at opacity 0.25,
// whose text object is a knockout group over most of the page; at 150 dpi.
void BM_LargeTranslucentText(benchmark::State& state) {
  PlayCachedPage(state, "q /G gs BT /F 160 Tf 0.64 0.77 -0.77 0.64 200 40 Tm (WATERMARK) Tj ET Q",
                 "<< /ExtGState << /G << /ca 0.25 >> >> >>", 150);
}
BENCHMARK(BM_LargeTranslucentText)->Unit(benchmark::kMillisecond);

// range(1) glyphs at 40 pixels per em, each run into a fresh cache; the
// CPU time is the whole process's, the pool's workers included (below
// kParallelGlyphMinimum glyphs the pool is not used).
void BM_UncachedGlyphs(benchmark::State& state) {
  const bool parallel = state.range(0) != 0;
  const fonts::Font& program = *Helvetica()->GetFontProgram();
  std::vector<imaging_model::GlyphRequestKey> keys;
  for (std::int64_t glyph = 1; glyph <= state.range(1); ++glyph)
    keys.push_back(fonts::MakeGlyphRequestKey(static_cast<std::uint64_t>(glyph), 0, nullptr));
  mvk::transient_heap_scope scope;
  for (auto _ : state) {
    state.PauseTiming();
    // A matrix just off the shared one keeps every run uncached.
    static double nudge = 0;
    nudge += 1e-9;
    std::shared_ptr<fonts::BitmapCache> cache =
        fonts::GetBitmapCache(program, {40 + nudge, 0, 0, -40, 0, 0});
    state.ResumeTiming();
    benchmark::DoNotOptimize(
        render::CacheAllGlyphs(*cache, program, keys.data(), keys.size(), parallel));
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(keys.size()));
}
BENCHMARK(BM_UncachedGlyphs)
    ->ArgsProduct({{0, 1}, {16, 64, 200}})
    ->MeasureProcessCPUTime()
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace
