// The review's page carousel flung from its first page to its last: 100
// pages of the carousel's own cells (one 600 x 800 page image shared by
// all), the offset moved a quarter page at a time as a fling moves it, each step laid out (cells made or reused for what comes into
// view) and the visible cells given their peek positions, as the review
// does while its carousel scrolls. Reports the steps and the cells made.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>

#include "platform/ui/ui_test_support.h"
#include "pods/scan/scan_test_support.h"
#include "pods/scan/ui/scan_image_preview_collection_cell.h"
#include "pods/scan/ui/scan_preview_flow_layout.h"

namespace {

namespace ui = platform::ui;

class Pages : public ui::CellListView::DataSource {
 public:
  explicit Pages(ui::Image image) : image_(std::move(image)) {}
  int NumberOfItems(ui::CellListView&, int) override { return 100; }
  std::shared_ptr<ui::ListCell> CellForItem(ui::CellListView& list, const ui::IndexPath& path) override {
    auto cell = std::static_pointer_cast<pods::ZFKSImagePreviewCollectionCell>(list.DequeueReusableCell("page", path));
    cell->set_frame(list.RectForItem(path));
    cell->setImage(image_);
    return cell;
  }

 private:
  ui::Image image_;
};

void BM_CarouselFlungEndToEnd(benchmark::State& state) {
  ui::testing::ManualMainLoop loop;
  const double width = 480, height = 640, page = width - 80;
  auto carousel = std::make_shared<pods::ZFKSPreviewFlowLayout>(ui::Rect(0, 0, width, height));
  auto pages = std::make_shared<Pages>(ui::Image(pods::scantest::PatternImage(600, 800)));
  carousel->RegisterCell("page", [] { return std::make_shared<pods::ZFKSImagePreviewCollectionCell>(); });
  carousel->set_data_source(pages);
  carousel->setSectionInset({0, 40, 0, 40});
  carousel->setItemSize({page, height});
  carousel->ReloadData();
  carousel->LayoutIfNeeded();
  // A quarter page a step: 397 steps over the 99 pages.
  const double step = page / 4;
  const double end = 99 * page;
  long steps = 0;
  for (auto _ : state) {
    for (double x = 0; x <= end; x += step) {
      carousel->SetContentOffset({std::min(x, end), 0});
      carousel->LayoutIfNeeded();
      for (ui::ListCell* listed : carousel->VisibleCells()) {
        auto* cell = static_cast<pods::ZFKSImagePreviewCollectionCell*>(listed);
        cell->setPeekPosition(std::clamp((x + width / 2 - cell->center().x) / page, -1.0, 1.0));
      }
      ++steps;
    }
    carousel->SetContentOffset({0, 0});
    carousel->LayoutIfNeeded();
  }
  state.counters["steps"] = benchmark::Counter(static_cast<double>(steps), benchmark::Counter::kAvgIterations);
  state.counters["cells_made"] = carousel->cells_made();
}
BENCHMARK(BM_CarouselFlungEndToEnd)->Unit(benchmark::kMicrosecond);

}  // namespace
