// The standalone page view: the time to the first complete screen of a
// 1,000-page file at zoom 0.8 (attach, lay out, draw every visible tile),
// the time after a fling to page 500 until its screen is complete, and a
// purge of the image pool among 10,000 tiles.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "engineview/testing/view_documents.h"
#include "engineview/testing/view_scene.h"

namespace {

const std::string& ThousandPages() {
  static const std::string bytes = [] {
    std::vector<mvk::pdf::testing::TestPage> pages;
    for (int i = 0; i < 1000; ++i)
      pages.push_back({"[0 0 612 792]", mvk::pdf::testing::ShapesContent(i), ""});
    return mvk::pdf::testing::BuildPages(pages);
  }();
  return bytes;
}

void BM_FirstCompleteScreen(benchmark::State& state) {
  for (auto _ : state) {
    mvk::gui::testing::ViewScene scene({400, 600}, 2);
    scene.view->setPdfDoc(mvk::pdf::testing::OpenDocument(ThousandPages()));
    scene.Settle();
  }
}
BENCHMARK(BM_FirstCompleteScreen)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_FlingToPage500(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    mvk::gui::testing::ViewScene scene({400, 600}, 2);
    scene.view->setPdfDoc(mvk::pdf::testing::OpenDocument(ThousandPages()));
    scene.Settle();
    const auto& layout = *scene.view->layout();
    const double pitch = (792 * layout.scale() + 8) * scene.view->zoom_scale() / layout.scale();
    const platform::ui::Point target{0, 500 * pitch};
    state.ResumeTiming();
    scene.view->scrollViewWillEndDragging({0, 5000}, target);
    scene.view->SetContentOffset(target);
    scene.view->scrollViewDidEndDecelerating();
    scene.Settle();
  }
}
BENCHMARK(BM_FlingToPage500)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_PurgeAmongTenThousandTiles(benchmark::State& state) {
  std::vector<std::uint8_t> pixels(4 * 16 * 16, 0x80);
  for (auto _ : state) {
    state.PauseTiming();
    mvk::cgimage_pool pool;
    mvk::tile_cache::page_tile_store store(200, pool);
    store.record_geometry(200.0 * 100, 200.0 * 100, 200);
    for (int i = 0; i < 10000; ++i)
      store.tiles().get({0, i % 100, i / 100, 1, 1}, true)->store_bitmap(
          mvk::tile_cache::kComplete,
          mvk::tile_cache::make_tracked_bitmap(pool, {16, 16}, pixels.data(), 64));
    state.ResumeTiming();
    pool.purge_to(pool.bytes_in_use().load() / 2);
    benchmark::DoNotOptimize(store.tiles().size());
  }
}
BENCHMARK(BM_PurgeAmongTenThousandTiles)->Unit(benchmark::kMillisecond);

}  // namespace
