// The viewer's page layout over a long document: laying out 10,000 pages
// of mixed sizes (the prefix sums of their tops and the fit), then queries
// of the page at a vertical offset of the column (a bisection over the
// tops) and of the page origin, at the fit zoom.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "viewer/core/kn_doc_view_navigation_state.h"

namespace {

int benchMapAnchor;

folivo::KNPagesData MixedPages(int count) {
  folivo::KNPagesData data;
  data.sizes = std::make_shared<std::vector<nq::RealSize>>();
  data.geometries = std::make_shared<std::vector<nq::PageGeometry>>();
  for (int i = 0; i < count; ++i) {
    // Letter, A4, landscape and a tall strip, in turn.
    static const nq::RealSize kinds[] = {{612, 792}, {595, 842}, {792, 612}, {300, 1400}};
    const nq::RealSize size = kinds[i % 4];
    data.sizes->push_back(size);
    data.geometries->push_back({0, 0, size.width, size.height, 0});
    data.pages.push_back({reinterpret_cast<morvane::pdf::document::PageMap*>(&benchMapAnchor), i});
  }
  return data;
}

void BM_LayOutTenThousandPages(benchmark::State& state) {
  const folivo::KNPagesData pages = MixedPages(10000);
  for (auto _ : state) {
    folivo::KNDocViewNavigationState layout(nullptr, {1536, 2048});
    layout.setPagesData(pages);
    layout.setViewModeValue(folivo::PDFViewMode::Continuous);
    layout.applyDefaultFit();
    benchmark::DoNotOptimize(layout.getLayoutSize());
  }
}
BENCHMARK(BM_LayOutTenThousandPages)->Unit(benchmark::kMillisecond);

void BM_PageAtOffset(benchmark::State& state) {
  folivo::KNDocViewNavigationState layout(nullptr, {1536, 2048});
  layout.setPagesData(MixedPages(10000));
  layout.setViewModeValue(folivo::PDFViewMode::Continuous);
  layout.applyDefaultFit();
  const std::int32_t height = layout.getLayoutSize().height;
  std::int32_t y = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(layout.getPageIDAtOffset(y, folivo::PDFViewMode::Invalid, -1));
    y = (y + 7919) % height;
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_PageAtOffset);

}  // namespace
