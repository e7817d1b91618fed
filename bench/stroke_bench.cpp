// Costs of stroking: a thick curved path with round joins, a polyline of
// 10,000 segments with miter joins, a polyline dashed into 10,000 dashes
// (each stroked into its outline), and a hairline polyline painted by the
// hairline painter over a page-sized clip.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "engine/foundation/base/morvane_context.h"
#include "engine/raster/stroke_painter.h"
#include "engine/raster/thin_stroke_bezier_sampler.h"

namespace {

using morvane::PathPoint;
using morvane::imaging_model::stroker::LineStyle;

// Path points are made once per benchmark, before its timed loop. The outline benchmarks hand them
// to StrokeOutlines, which puts them on a transient heap and then, in each iteration, runs a
// PathStroker over them and adds up the outline points it made. The hairline benchmark makes no
// outline: each iteration builds a painter and pulls the page from it row by row. Both loops take
// a heap mark per iteration after the input path has been pushed, so the input lies below the mark
// and the iteration's own data above it.
const mvk::int_rectangle kPageClip{0, 0, 1000, 1000};

// A spiral of 400 cubics round the page's centre.
std::vector<PathPoint> Spiral() {
  std::vector<PathPoint> points = {{500, 500, PathPoint::kMove}};
  double x = 500, y = 500;
  for (int i = 1; i <= 400; ++i) {
    // At i = 400 the radius is 440 and the angle 80 radians, nearly 13 turns, so the end points
    // stay between 60 and 940, inside kPageClip.
    const double a = i * 0.2, r = i * 1.1;
    const double nx = 500 + r * std::cos(a), ny = 500 + r * std::sin(a);
    // The control points start from one third and two thirds of the chord and are pushed off it by
    // up to 20 units, so that the pieces bend. Three kCurve points in a row make one cubic, the
    // third being its end.
    points.push_back({x + (nx - x) / 3 - 20 * std::sin(a), y + (ny - y) / 3 + 20 * std::cos(a),
                      PathPoint::kCurve});
    points.push_back({x + 2 * (nx - x) / 3 + 20 * std::sin(a), y + 2 * (ny - y) / 3,
                      PathPoint::kCurve});
    points.push_back({nx, ny, PathPoint::kCurve});
    x = nx;
    y = ny;
  }
  return points;
}

// A zigzag polyline of the given number of segments across the page.
std::vector<PathPoint> Zigzag(int segments) {
  std::vector<PathPoint> points;
  for (int i = 0; i <= segments; ++i) {
    // x wraps at 980 and y after 97 steps, which keeps the points within 10 to 990 and 10 to 975;
    // a wrap gives a long segment back across the page. i = 1 gives (17.3, 25).
    const double x = 10 + std::fmod(i * 7.3, 980.0), y = 10 + (i % 97) * 10 + (i & 1) * 5;
    points.push_back({x, y, i ? PathPoint::kLine : PathPoint::kMove});
  }
  return points;
}

LineStyle MakeStyle(double width, std::int32_t join, std::vector<double> dashes = {}) {
  LineStyle s;
  s.lineWidth = width;
  s.lineJoin = join;
  s.lineCap = morvane::imaging_model::stroker::kRoundCap;
  s.dashes = std::move(dashes);
  return s;
}

// Strokes the path into its outline once per iteration.
void StrokeOutlines(benchmark::State& state, const std::vector<PathPoint>& points,
                    const LineStyle& style) {
  using namespace morvane::imaging_model::stroker;
  mvk::transient_heap heap(1 << 20, 1 << 16);
  morvane::TransientPathStack path(morvane::TransientAllocator{&heap});
  for (const PathPoint& p : points) path.Push(p);
  // Flips y about the page: y becomes 1000 - y, so 300 lands on 700.
  const morvane::Matrix ctm{1, 0, 0, -1, 0, 1000};
  std::uint64_t outlinePoints = 0;
  for (auto _ : state) {
    // Declared first in the body and so destroyed last, after the outline and the stroker that use
    // the heap.
    mvk::transient_heap::mark mark(heap);
    morvane::TransientPathStack outline(morvane::TransientAllocator{&heap});
    const StrokeParams params(style, ctm, kPageClip);
    PathStroker stroker(heap, params, path.begin(), path.end(), outline);
    benchmark::DoNotOptimize(stroker.Run());
    outlinePoints += outline.size();
  }
  // One stroke here is the whole path, however many segments or dashes it has.
  state.counters["strokes/s"] =
      benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
  state.counters["outline points/s"] =
      benchmark::Counter(static_cast<double>(outlinePoints), benchmark::Counter::kIsRate);
}

void BM_ThickCurvesRoundJoins(benchmark::State& state) {
  StrokeOutlines(state, Spiral(), MakeStyle(12, morvane::imaging_model::stroker::kRoundJoin));
}
BENCHMARK(BM_ThickCurvesRoundJoins)->Unit(benchmark::kMillisecond);

void BM_PolylineMiterJoins(benchmark::State& state) {
  StrokeOutlines(state, Zigzag(10000), MakeStyle(3, morvane::imaging_model::stroker::kMiterJoin));
}
BENCHMARK(BM_PolylineMiterJoins)->Unit(benchmark::kMillisecond);

// 100 segments of about 100 units, in dashes of period 1: 10,000 dashes.
void BM_DashedPolyline(benchmark::State& state) {
  std::vector<PathPoint> points;
  // x swings between 100 and 200 while y climbs by 5, so a segment is hypot(100, 5), about 100.12
  // units long.
  for (int i = 0; i <= 100; ++i)
    points.push_back({100 + (i % 2) * 100.0, 10 + i * 5.0, i ? PathPoint::kLine : PathPoint::kMove});
  StrokeOutlines(state, points,
                 MakeStyle(2, morvane::imaging_model::stroker::kBevelJoin, {0.5, 0.5}));
}
BENCHMARK(BM_DashedPolyline)->Unit(benchmark::kMillisecond);

// The hairline painter over the page: set-up and every row pulled.
void BM_HairlinePolyline(benchmark::State& state) {
  const std::vector<PathPoint> points = Zigzag(10000);
  mvk::transient_heap heap(1 << 20, 1 << 16);
  morvane::TransientPathStack path(morvane::TransientAllocator{&heap});
  for (const PathPoint& p : points) path.Push(p);
  morvane::MorvaneContext& context = morvane::GetMorvaneContext();
  std::int64_t pixels = 0;
  for (auto _ : state) {
    mvk::transient_heap::mark mark(heap);
    morvane::imaging_model::RasterPainter* painter =
        morvane::imaging_model::stroker::MakeStrokePainter(
            context, heap, nullptr, {kPageClip, 0, 1000}, path.begin(), path.end(), MakeStyle(0, 0),
            morvane::Matrix{}, nullptr);
    for (int y = 0; y < 1000; ++y) {
      painter->SetYImpl(y);
      // SetXImpl returns where the run that starts at x ends, and the next call starts there. The
      // loop moves on only if that end is greater than x; a row returned as one run takes a single
      // call.
      for (int x = 0; x < 1000;) {
        const int end = painter->SetXImpl(x, 1000);
        pixels += end - x;
        x = end;
      }
    }
  }
  state.counters["strokes/s"] =
      benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
  // The 10000 repeats the segment count given to Zigzag above; the two have to change together.
  state.counters["segments/s"] = benchmark::Counter(
      static_cast<double>(state.iterations()) * 10000, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_HairlinePolyline)->Unit(benchmark::kMillisecond);

}  // namespace
