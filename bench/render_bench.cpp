// Costs of the renderer's fill painter: many small paths (as a map or a
// chart has them) and one large curved path, each made through
// MakeFillPathRasterPainter and pulled run by run over its bounds; and the
// same small paths composited through the render consumer on a page.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/foundation/base/transient_heap_scope.h"
#include "engine/render/fill_path_painter.h"
#include "engine/render/testing/page_raster.h"

namespace {

using morvane::PathPoint;

std::int64_t PullRuns(morvane::imaging_model::RasterPainter& painter,
                      const mvk::int_rectangle& r) {
  std::int64_t runs = 0;
  for (int y = r.y0; y < r.y1; ++y) {
    painter.SetYImpl(y);
    for (int x = r.x0; x < r.x1; ++runs) x = painter.SetXImpl(x, r.x1);
  }
  return runs;
}

// Small triangles and squares on a grid, 7 pixels apart.
std::vector<std::vector<PathPoint>> SmallPaths(int count) {
  std::vector<std::vector<PathPoint>> paths;
  for (int i = 0; i < count; ++i) {
    const double x = 3.3 + 7 * (i % 140), y = 2.7 + 7 * (i / 140);
    if (i % 2)
      paths.push_back({{x, y, PathPoint::kMove}, {x + 5.2, y + 0.4, PathPoint::kLine},
                       {x + 2.1, y + 4.9, PathPoint::kLine}, {x, y, PathPoint::kClose}});
    else
      paths.push_back({{x, y, PathPoint::kMove}, {x + 4.5, y, PathPoint::kLine},
                       {x + 4.5, y + 4.5, PathPoint::kLine}, {x, y + 4.5, PathPoint::kLine},
                       {x, y, PathPoint::kClose}});
  }
  return paths;
}

// A flower of 24 cubic petals about the centre, radius r.
std::vector<PathPoint> Flower(double cx, double cy, double r) {
  std::vector<PathPoint> points = {{cx + r, cy, PathPoint::kMove}};
  const int petals = 24;
  for (int i = 0; i < petals; ++i) {
    const double a0 = 2 * M_PI * i / petals, a1 = 2 * M_PI * (i + 1) / petals;
    const double am = (a0 + a1) / 2;
    points.push_back({cx + 1.3 * r * std::cos(am - 0.1), cy + 1.3 * r * std::sin(am - 0.1),
                      PathPoint::kCurve});
    points.push_back({cx + 0.4 * r * std::cos(am + 0.1), cy + 0.4 * r * std::sin(am + 0.1),
                      PathPoint::kCurve});
    points.push_back({cx + r * std::cos(a1), cy + r * std::sin(a1), PathPoint::kCurve});
  }
  points.push_back({cx + r, cy, PathPoint::kClose});
  return points;
}

void BM_FillPainterManySmallPaths(benchmark::State& state) {
  mvk::transient_heap_scope scope;
  mvk::transient_heap& heap = scope.heap();
  const auto paths = SmallPaths(static_cast<int>(state.range(0)));
  const mvk::int_rectangle area{0, 0, 1000, 1000};
  for (auto _ : state) {
    std::int64_t runs = 0;
    for (const auto& path : paths) {
      const mvk::transient_heap::mark mark(heap);
      morvane::TransientPathStack stack(morvane::TransientAllocator{&heap});
      for (const PathPoint& p : path) stack.Push(p);
      auto* painter = morvane::pdf::render::MakeFillPathRasterPainter(
          heap, morvane::GetMorvaneContext(), nullptr, area, stack.begin(), stack.end(), {},
          nullptr, false);
      runs += PullRuns(*painter, painter->bounds());
    }
    benchmark::DoNotOptimize(runs);
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_FillPainterManySmallPaths)->Arg(1000)->Arg(10000);

void BM_FillPainterLargeCurvedPath(benchmark::State& state) {
  mvk::transient_heap_scope scope;
  mvk::transient_heap& heap = scope.heap();
  const double r = static_cast<double>(state.range(0));
  const auto flower = Flower(1.4 * r, 1.4 * r, r);
  const int side = static_cast<int>(2.8 * r);
  const mvk::int_rectangle area{0, 0, side, side};
  for (auto _ : state) {
    const mvk::transient_heap::mark mark(heap);
    morvane::TransientPathStack stack(morvane::TransientAllocator{&heap});
    for (const PathPoint& p : flower) stack.Push(p);
    auto* painter = morvane::pdf::render::MakeFillPathRasterPainter(
        heap, morvane::GetMorvaneContext(), nullptr, area, stack.begin(), stack.end(), {},
        nullptr, false);
    benchmark::DoNotOptimize(PullRuns(*painter, painter->bounds()));
  }
  state.SetItemsProcessed(state.iterations() * side * side);
  state.SetLabel("pixels of the area");
}
BENCHMARK(BM_FillPainterLargeCurvedPath)->Arg(100)->Arg(400);

// The small paths as a page's content, drawn at 150 dpi through the
// consumer into an RGB page group over white.
void BM_RenderConsumerSmallFills(benchmark::State& state) {
  std::string content;
  for (const auto& path : SmallPaths(static_cast<int>(state.range(0)))) {
    content += std::to_string((path.size() % 3) * 0.4) + " 0.3 0.6 rg ";
    for (const PathPoint& p : path)
      content += p.kind == PathPoint::kClose
                     ? std::string("h f ")
                     : std::to_string(p.x * 0.5) + " " + std::to_string(p.y * 0.5) +
                           (p.kind == PathPoint::kMove ? " m " : " l ");
  }
  morvane::pdf::content::testing::TestDocument document(
      morvane::pdf::render::testing::OnePage(content, "<< >>", {}, "[0 0 500 500]"));
  for (auto _ : state)
    benchmark::DoNotOptimize(morvane::pdf::render::testing::DrawPage(document, 3, 150).width);
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_RenderConsumerSmallFills)->Arg(0)->Arg(2000)->Unit(benchmark::kMillisecond);

// Small fills, each under its own even-odd clip as large as the page (an
// anti-aliased frame, so the clip is a coverage and its level a group of
// its own): a group that copied its backdrop over its whole area cost a
// page-sized copy per fill; now it copies the fill's area.
void BM_RenderConsumerFillsInPageSizedClips(benchmark::State& state) {
  std::string content;
  for (int i = 0; i < state.range(0); ++i) {
    const double x = 20 + 9 * (i % 50), y = 20 + 9 * (i / 50);
    content += "q 0.3 0.3 m 499.7 0.3 l 499.7 499.7 l 0.3 499.7 l h 5.5 5.5 m 494.5 5.5 l "
               "494.5 494.5 l 5.5 494.5 l h W* n 0.2 0.4 0.6 rg " +
               std::to_string(x) + " " + std::to_string(y) + " 6 6 re f Q ";
  }
  morvane::pdf::content::testing::TestDocument document(
      morvane::pdf::render::testing::OnePage(content, "<< >>", {}, "[0 0 500 500]"));
  for (auto _ : state)
    benchmark::DoNotOptimize(morvane::pdf::render::testing::DrawPage(document, 3, 150).width);
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_RenderConsumerFillsInPageSizedClips)->Arg(200)->Unit(benchmark::kMillisecond);

// A luminosity soft mask set again and again whose group paints one small
// square of the page: outside what its group painted the mask is filled
// with its backdrop's value instead of copying and converting the page.
void BM_RenderConsumerSmallSoftMasks(benchmark::State& state) {
  std::string content;
  for (int i = 0; i < state.range(0); ++i)
    content += "q /M gs 0.2 0.4 0.6 rg " + std::to_string(20 + 9 * (i % 50)) + " " +
               std::to_string(20 + 9 * (i / 50)) + " 6 6 re f Q ";
  const std::string mask = "1 g 100 100 50 50 re f";
  morvane::pdf::content::testing::TestDocument document(morvane::pdf::render::testing::OnePage(
      content,
      "<< /ExtGState << /M << /SMask << /S /Luminosity /BC [0.5] /G 6 0 R >> >> >> >>",
      {{6, "<< /Type /XObject /Subtype /Form /BBox [0 0 500 500] /Group << /S /Transparency "
           "/CS /DeviceGray >> /Length " +
               std::to_string(mask.size()) + " >>\nstream\n" + mask + "\nendstream"}},
      "[0 0 500 500]"));
  for (auto _ : state)
    benchmark::DoNotOptimize(morvane::pdf::render::testing::DrawPage(document, 3, 150).width);
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_RenderConsumerSmallSoftMasks)->Arg(50)->Unit(benchmark::kMillisecond);

}  // namespace
