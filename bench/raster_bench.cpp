// Costs of the scan converter and of building tessellator paths: 16x fills
// of glyph-like outlines at text sizes, a 4x fill of a large polygon on a
// page-sized clip, and normalising a long path.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "engine/foundation/base/morvane_context.h"
#include "engine/raster/super_sampling_bezier_raster_painter.h"
#include "engine/tessellator/round_arc_factors.h"
#include "engine/tessellator/tess_path.h"

namespace {

using morvane::PathPoint;
using morvane::imaging_model::PaintArea;

// An outline like a bold "O" with a bar through it, in a unit em square:
// two circles of four cubics each and a rectangle, as a glyph's outline.
std::vector<PathPoint> GlyphOutline(double size) {
  std::vector<PathPoint> points;
  // Mirrored in y, a circle runs the other way round.
  auto circle = [&](double cx, double cy, double r, bool reverse) {
    const double k = BTESS::kRoundArcFactors[0] * r;
    const double s = reverse ? -1 : 1;
    points.push_back({cx + r, cy, PathPoint::kMove});
    const double q[4][6] = {{r, k, k, r, 0, r}, {-k, r, -r, k, -r, 0},
                            {-r, -k, -k, -r, 0, -r}, {k, -r, r, -k, r, 0}};
    for (const auto& c : q)
      for (int i = 0; i < 6; i += 2)
        points.push_back({cx + c[i], cy + s * c[i + 1], PathPoint::kCurve});
    points.push_back({cx + r, cy, PathPoint::kClose});
  };
  circle(0.5 * size, 0.5 * size, 0.45 * size, false);
  circle(0.5 * size, 0.5 * size, 0.3 * size, true);
  const double bar[4][2] = {{0.1, 0.45}, {0.9, 0.45}, {0.9, 0.55}, {0.1, 0.55}};
  for (int i = 0; i < 4; ++i)
    points.push_back({bar[i][0] * size, bar[i][1] * size, i ? PathPoint::kLine : PathPoint::kMove});
  points.push_back({bar[0][0] * size, bar[0][1] * size, PathPoint::kClose});
  return points;
}

template <class Painter>
std::int64_t PullAll(Painter& painter, const mvk::int_rectangle& clip) {
  std::int64_t pixels = 0;
  for (int y = clip.y0; y < clip.y1; ++y) {
    painter.SetYImpl(y);
    for (int x = clip.x0; x < clip.x1;) {
      const int end = painter.SetXImpl(x, clip.x1);
      pixels += end - x;
      x = end;
    }
  }
  return pixels;
}

void BM_GlyphFill16x(benchmark::State& state) {
  const double size = static_cast<double>(state.range(0));
  const std::vector<PathPoint> outline = GlyphOutline(size);
  mvk::transient_heap heap(16384, 4096);
  morvane::TransientPathStack path(morvane::TransientAllocator{&heap});
  for (const PathPoint& p : outline) path.Push(p);
  const int extent = static_cast<int>(size) + 2;
  const mvk::int_rectangle clip{0, 0, extent, extent};
  morvane::MorvaneContext& context = morvane::GetMorvaneContext();
  std::int64_t pixels = 0;
  for (auto _ : state) {
    mvk::transient_heap::mark mark(heap);
    auto* painter = heap.create<morvane::imaging_model::GlyphPathPainter>(
        context, heap, nullptr, PaintArea{clip, clip.x0, clip.x1}, path.begin(), path.end(),
        morvane::Matrix{1, 0, 0, 1, 0.3, 0.6}, nullptr, false);
    pixels += PullAll(*painter, clip);
  }
  state.counters["glyphs/s"] = benchmark::Counter(static_cast<double>(state.iterations()),
                                                  benchmark::Counter::kIsRate);
  state.counters["pixels/s"] =
      benchmark::Counter(static_cast<double>(pixels), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_GlyphFill16x)->Arg(12)->Arg(48);

// Glyph bitmaps as the bitmap caches make them: the painter's rows filled
// whole (FillCoverageRow), at a text size and at the sizes of large glyphs,
// which are rendered afresh for every text object.
void BM_GlyphBitmapRows16x(benchmark::State& state) {
  const double size = static_cast<double>(state.range(0));
  const std::vector<PathPoint> outline = GlyphOutline(size);
  mvk::transient_heap heap(16384, 4096);
  morvane::TransientPathStack path(morvane::TransientAllocator{&heap});
  for (const PathPoint& p : outline) path.Push(p);
  const int extent = static_cast<int>(size) + 2;
  const mvk::int_rectangle clip{0, 0, extent, extent};
  morvane::MorvaneContext& context = morvane::GetMorvaneContext();
  std::vector<std::uint8_t> bitmap(static_cast<std::size_t>(extent) * extent);
  std::vector<std::int32_t> scratch(2 * (static_cast<std::size_t>(extent) + 1));
  for (auto _ : state) {
    mvk::transient_heap::mark mark(heap);
    auto* painter = heap.create<morvane::imaging_model::GlyphPathPainter>(
        context, heap, nullptr, PaintArea{clip, clip.x0, clip.x1}, path.begin(), path.end(),
        morvane::Matrix{1, 0, 0, 1, 0.3, 0.6}, nullptr, false);
    for (int y = 0; y < extent; ++y)
      painter->FillCoverageRow(y, 0, extent, bitmap.data() + static_cast<std::size_t>(y) * extent,
                               scratch.data());
    benchmark::DoNotOptimize(bitmap.data());
  }
  state.counters["glyphs/s"] = benchmark::Counter(static_cast<double>(state.iterations()),
                                                  benchmark::Counter::kIsRate);
}
BENCHMARK(BM_GlyphBitmapRows16x)->Arg(16)->Arg(40)->Arg(120);

// One non-zero fill of path over clip, pulled over the rows and columns of
// pulled: the pixels it gave.
std::int64_t PullFill(mvk::transient_heap& heap, const morvane::TransientPathStack& path,
                      const mvk::int_rectangle& clip, const mvk::int_rectangle& pulled) {
  mvk::transient_heap::mark mark(heap);
  auto* painter = heap.create<morvane::imaging_model::FillPathPainter>(
      morvane::GetMorvaneContext(), heap, nullptr, PaintArea{clip, clip.x0, clip.x1},
      path.begin(), path.end(), morvane::Matrix{}, nullptr, false);
  return PullAll(*painter, pulled);
}

// A star polygon of 10,000 edges over a 2000 x 2000 clip.
void BM_PolygonFill4x(benchmark::State& state) {
  const int edges = 10000;
  mvk::transient_heap heap(16384, 4096);
  morvane::TransientPathStack path(morvane::TransientAllocator{&heap});
  for (int i = 0; i < edges; ++i) {
    const double a = 2 * M_PI * i / edges;
    const double r = (i & 1) ? 990 : 700;
    path.Push(PathPoint{1000 + r * std::cos(a), 1000 + r * std::sin(a),
                        i ? PathPoint::kLine : PathPoint::kMove});
  }
  path.Push(PathPoint{1990, 1000, PathPoint::kClose});
  const mvk::int_rectangle clip{0, 0, 2000, 2000};
  std::int64_t pixels = 0;
  for (auto _ : state) pixels += PullFill(heap, path, clip, clip);
  state.counters["pixels/s"] =
      benchmark::Counter(static_cast<double>(pixels), benchmark::Counter::kIsRate);
  state.counters["edges/s"] = benchmark::Counter(
      static_cast<double>(state.iterations()) * edges, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_PolygonFill4x)->Unit(benchmark::kMillisecond);

// Rectangles at fractional positions over a page-sized clip, as clips of
// images and page backgrounds are: rows where every edge stands still.
// Argument 1 pulls only 20 rows near the bottom, as a glyph under a
// page-high clip does.
void BM_RectangleFill4x(benchmark::State& state) {
  mvk::transient_heap heap(16384, 4096);
  morvane::TransientPathStack path(morvane::TransientAllocator{&heap});
  const double box[4] = {30.3, 20.6, 1170.8, 1630.2};
  path.Push(PathPoint{box[0], box[1], PathPoint::kMove});
  path.Push(PathPoint{box[2], box[1], PathPoint::kLine});
  path.Push(PathPoint{box[2], box[3], PathPoint::kLine});
  path.Push(PathPoint{box[0], box[3], PathPoint::kLine});
  path.Push(PathPoint{box[0], box[1], PathPoint::kClose});
  const mvk::int_rectangle clip{0, 0, 1240, 1754};
  const mvk::int_rectangle pulled = state.range(0) ? mvk::int_rectangle{0, 1600, 1240, 1620} : clip;
  std::int64_t pixels = 0;
  for (auto _ : state) pixels += PullFill(heap, path, clip, pulled);
  state.counters["pixels/s"] =
      benchmark::Counter(static_cast<double>(pixels), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_RectangleFill4x)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

void BM_BuildTessPath(benchmark::State& state) {
  const int count = 10000;
  std::vector<BTESS::sPoint> points;
  std::vector<std::uint32_t> ops;
  for (int i = 0; i < count; ++i) {
    points.push_back({std::cos(i * 0.01) * 100, std::sin(i * 0.013) * 100});
    ops.push_back(i == 0 ? BTESS::kMoveTo : (i % 7 == 3 ? BTESS::kCurveTo : BTESS::kLineTo));
    if (ops.back() == BTESS::kCurveTo) {
      for (int k = 0; k < 2 && i + 1 < count; ++k, ++i) {
        points.push_back({points.back().x + 1, points.back().y + 2});
        ops.push_back(BTESS::kCurveTo);
      }
    }
  }
  for (auto _ : state) {
    BTESS::TessPathHandle path;
    BTESS::buildTessPath(path, points.size(), points.data(), ops.data(), 0, nullptr, 0);
    benchmark::DoNotOptimize(path.get());
  }
  state.counters["ops/s"] = benchmark::Counter(
      static_cast<double>(state.iterations()) * points.size(), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_BuildTessPath);

}  // namespace
