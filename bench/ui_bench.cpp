// The view toolkit: a layout pass and a snapshot (drawn by the engine) of
// a window of 1,000 views, and a fling through a table of 10,000 rows
// until it comes to rest (cells made, reused and laid out on the way), and
// a 10,000-row list of file names laid out and recorded screen by screen.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "platform/dispatch/main_loop.h"
#include "platform/ui/recording_back_end.h"
#include "platform/ui/table_view.h"

namespace {

using platform::ManualClock;
namespace ui = platform::ui;
namespace dispatch = platform::dispatch;

class Tile : public ui::View {
 public:
  using View::View;
  void LayoutSubviews() override {
    if (!subviews().empty()) subviews().front()->set_frame(bounds().Inset(4, 4));
  }
};

// A 40 x 25 grid of tiles, each with a rounded, bordered inner view.
std::shared_ptr<ui::Window> ThousandViews() {
  auto window = std::make_shared<ui::Window>(ui::Size{1000, 750});
  for (int i = 0; i < 500; ++i) {
    auto tile = std::make_shared<Tile>(ui::Rect((i % 25) * 40, (i / 25) * 37.5, 40, 37.5));
    tile->set_background_color(ui::Color::Gray(0.9));
    auto inner = std::make_shared<ui::View>();
    inner->set_background_color(ui::Color::Rgb((i % 7) / 7.0, 0.4, 0.8, 0.8));
    inner->set_corner_radius(6);
    inner->set_border_width(1);
    tile->AddSubview(inner);
    window->AddSubview(tile);
  }
  return window;
}

void BM_LayoutThousandViews(benchmark::State& state) {
  auto clock = std::make_shared<ManualClock>();
  dispatch::MainLoop loop(dispatch::MakeManualDriver(clock));
  dispatch::MainLoop::ScopedMain main(loop);
  auto window = ThousandViews();
  for (auto _ : state) {
    for (const auto& tile : window->subviews()) tile->SetNeedsLayout();
    window->LayoutIfNeeded();
  }
  state.SetItemsProcessed(state.iterations() * 1000);
}
BENCHMARK(BM_LayoutThousandViews);

void BM_LayoutAndSnapshotThousandViews(benchmark::State& state) {
  auto clock = std::make_shared<ManualClock>();
  dispatch::MainLoop loop(dispatch::MakeManualDriver(clock));
  dispatch::MainLoop::ScopedMain main(loop);
  auto window = ThousandViews();
  for (auto _ : state) {
    for (const auto& tile : window->subviews()) tile->SetNeedsLayout();
    benchmark::DoNotOptimize(window->Snapshot());
  }
  state.SetItemsProcessed(state.iterations() * 1000);
}
BENCHMARK(BM_LayoutAndSnapshotThousandViews)->Unit(benchmark::kMillisecond);

class Rows : public ui::CellListView::DataSource {
 public:
  int NumberOfItems(ui::CellListView&, int) override { return 10000; }
  std::shared_ptr<ui::ListCell> CellForItem(ui::CellListView& list, const ui::IndexPath& path) override {
    auto cell = std::static_pointer_cast<ui::TableViewCell>(list.DequeueReusableCell("row", path));
    cell->text_label().set_text("Row " + std::to_string(path.item));
    return cell;
  }
};

void BM_FlingTenThousandRowTable(benchmark::State& state) {
  auto clock = std::make_shared<ManualClock>();
  dispatch::MainLoop loop(dispatch::MakeManualDriver(clock));
  dispatch::MainLoop::ScopedMain main(loop);
  ui::RecordingBackEnd screen({320, 568});
  auto table = std::make_shared<ui::TableView>(ui::Rect(0, 0, 320, 568));
  auto rows = std::make_shared<Rows>();
  table->RegisterCell("row", [] { return std::make_shared<ui::TableViewCell>(); });
  table->set_data_source(rows);
  screen.window()->AddSubview(table);
  loop.RunUntilIdle();
  double scrolled = 0;
  for (auto _ : state) {
    table->SetContentOffset({0, 0});
    // 10,000 points a second: some 5,000 points, 110 rows, to rest.
    screen.Drag({160, 520}, {160, 20}, 0.05, 5);
    screen.Wait(10);
    scrolled += table->content_offset().y;
  }
  state.counters["points"] = benchmark::Counter(scrolled, benchmark::Counter::kAvgIterations);
  state.counters["cells made"] = table->cells_made();
}
BENCHMARK(BM_FlingTenThousandRowTable)->Unit(benchmark::kMillisecond);

// Rows of file names in several scripts, every one of the 10,000 laid out
// once a pass: the list scrolled a screen at a time from top to bottom,
// each screen's cells given their text, laid out and drawn into a
// recording (the text measured and shaped as a snapshot would).
class NamedRows : public ui::CellListView::DataSource {
 public:
  int NumberOfItems(ui::CellListView&, int) override { return 10000; }
  std::shared_ptr<ui::ListCell> CellForItem(ui::CellListView& list, const ui::IndexPath& path) override {
    static const char* const kNames[] = {"Quarterly report", "Глава", "第一章 概述", "فصل", "Résumé ✓"};
    auto cell = std::static_pointer_cast<ui::TableViewCell>(list.DequeueReusableCell("row", path));
    cell->text_label().set_text(std::string(kNames[path.item % 5]) + " " + std::to_string(path.item) + ".pdf");
    return cell;
  }
};

void BM_LayOutTenThousandRowList(benchmark::State& state) {
  auto clock = std::make_shared<ManualClock>();
  dispatch::MainLoop loop(dispatch::MakeManualDriver(clock));
  dispatch::MainLoop::ScopedMain main(loop);
  ui::RecordingBackEnd screen({320, 568});
  auto table = std::make_shared<ui::TableView>(ui::Rect(0, 0, 320, 568));
  auto rows = std::make_shared<NamedRows>();
  table->RegisterCell("row", [] { return std::make_shared<ui::TableViewCell>(); });
  table->set_data_source(rows);
  screen.window()->AddSubview(table);
  loop.RunUntilIdle();
  for (auto _ : state) {
    const double end = table->content_size().height;
    for (double y = 0; y < end; y += 568) {
      table->SetContentOffset({0, y});
      table->LayoutIfNeeded();
      benchmark::DoNotOptimize(screen.window()->Record());
    }
  }
  state.SetItemsProcessed(state.iterations() * 10000);
}
BENCHMARK(BM_LayOutTenThousandRowList)->Unit(benchmark::kMillisecond);

}  // namespace
