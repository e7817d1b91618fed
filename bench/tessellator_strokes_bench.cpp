// Outline entries and triangles per second of the tessellator's strokes:
// DejaVu Sans glyph outlines (tests/fixtures/tessellator/dejavu-glyphs.txt)
// stroked at 1 and 3 device pixels, a 10,000-segment polyline with miter
// joins, the same cut into 10,000 dashes, a thick curve with round joins,
// and the same polyline as a hairline. The outline benchmarks run the
// stroke driver alone; the tessellate ones the whole facade (outline and
// fill, or the hairline stroker) into a store that keeps what it is given.
#include <benchmark/benchmark.h>

#include <cmath>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "engine/tessellator/capture_store_test_support.h"
#include "engine/tessellator/stroke_driver.h"
#include "engine/tessellator/stroke_style.h"
#include "engine/tessellator/tessellator.h"

namespace {

using BTESS::sPoint;

// The input paths are built once and shared by two runners. runOutline sets up a stroke job in
// each iteration, sizes a CPathBuilder from it and counts the outline entries that strokeToPath
// leaves there. runTessellate sends the same paths through Tessellator into a CaptureStore and
// counts the triangles found in it after finish(). Widths, caps, joins and dashes are passed
// directly to the first and through a style handle to the second, so paired benchmarks must be
// kept at the same values by hand.
struct StrokeBenchPath {
  std::vector<sPoint> points;
  std::vector<std::uint32_t> ops;
  void add(double x, double y, std::uint32_t op) {
    points.push_back({x, y});
    ops.push_back(op);
  }
};

// All glyphs as one path, side by side, 8 units to a font unit.
const StrokeBenchPath& glyphRun() {
  static const StrokeBenchPath run = [] {
    StrokeBenchPath out;
    std::ifstream in(std::string(FOLIVO_SOURCE_DIR) + "/tests/fixtures/tessellator/dejavu-glyphs.txt");
    std::string line;
    // Starts one step back, so the first "path" line brings it to 0.
    double shift = -600;
    while (std::getline(in, line)) {
      std::istringstream s(line);
      std::string op;
      s >> op;
      if (op == "path") {
        // A 64-unit em is 512 units wide at this scale, so a step of 600 leaves 88 between
        // neighbouring ems.
        shift += 600;
        continue;
      }
      double x = 0, y = 0;
      s >> x >> y;
      const std::uint32_t code = op == "m"   ? BTESS::kMoveTo
                                 : op == "l" ? BTESS::kLineTo
                                 : op == "c" ? BTESS::kCurveTo
                                             : BTESS::kClosePath;
      // A close is stored with a point as well, (shift, 0) if its line has no coordinates, which
      // keeps points and ops the same length.
      out.add(8 * x + shift, 8 * y, code);
    }
    return out;
  }();
  return run;
}

const StrokeBenchPath& polyline() {
  static const StrokeBenchPath p = [] {
    StrokeBenchPath out;
    out.add(0, 0, BTESS::kMoveTo);
    // Each segment is hypot(6, 20), about 20.88 units long, and neighbours meet at about 33
    // degrees, so every inner vertex is a sharp corner for the join code.
    for (int i = 1; i <= 10000; ++i) out.add(i * 6.0, (i & 1) ? 20.0 : 0.0, BTESS::kLineTo);
    return out;
  }();
  return p;
}

const StrokeBenchPath& thickCurve() {
  static const StrokeBenchPath p = [] {
    StrokeBenchPath out;
    out.add(0, 0, BTESS::kMoveTo);
    for (int i = 0; i < 50; ++i) {
      const double x = i * 40;
      // The curve leaves along (10, 80) and arrives along (10, 80), so each piece runs smoothly
      // into the next. It swings only about 23 units to either side, less than the stroke width of
      // 30 used with it.
      out.add(x + 10, 80, BTESS::kCurveTo);
      out.add(x + 30, -80, BTESS::kCurveTo);
      out.add(x + 40, 0, BTESS::kCurveTo);
    }
    return out;
  }();
  return p;
}

// The polyline's length over 10,000 dashes.
std::vector<double> tenThousandDashes() {
  double length = 0;
  const auto& p = polyline().points;
  for (std::size_t i = 1; i < p.size(); ++i) length += std::hypot(p[i].x - p[i - 1].x, p[i].y - p[i - 1].y);
  // The total is about 208,806, so the period is about 20.88: 12.53 on and 8.35 off. That is also
  // the length of one segment, so apart from rounding each dash starts at a vertex and ends before
  // the next corner.
  const double period = length / 10000;
  return {period * 0.6, period * 0.4};
}

BTESS::StrokeStyleHandle makeStyle(double width, std::int32_t cap, std::int32_t join,
                                   const std::vector<double>& dashes = {}) {
  BTESS::StrokeStyleHandle h;
  // With no dashes the pointer is null and the count 0. The one cap value is given for both cap
  // arguments.
  BTESS::makeStrokeStyle(h, dashes.size(), dashes.empty() ? nullptr : dashes.data(), cap, cap,
                         join, 0, width, 0, 10, 0.75);
  return h;
}

void runOutline(benchmark::State& state, const StrokeBenchPath& path, double width,
                std::int32_t cap, std::int32_t join, const std::vector<double>& dashes = {}) {
  std::uint64_t entries = 0;
  for (auto _ : state) {
    // Job and builder are made anew in each iteration, so their set-up is part of the measured
    // cost. The job comes first because the builder's size hint is worked out from it.
    BTESS::sStrokeJob job;
    BTESS::sStrokeJob::init(job, path.ops.size(), path.points.data(), path.ops.data(), cap, join,
                            dashes.size(), dashes.empty() ? nullptr : dashes.data(), width, 10, 0,
                            BTESS::makeTypedMatrix(4, 0, 0, 4, 0, 0), 0, nullptr, cap);
    BTESS::CPathBuilder builder(BTESS::strokeSizeHint(job));
    BTESS::strokeToPath(builder, job);
    entries += builder.resultCount();
    benchmark::DoNotOptimize(builder.points());
  }
  // A rate in spite of its name: the entries of all iterations divided by the elapsed time.
  state.counters["outline_entries"] = benchmark::Counter(static_cast<double>(entries), benchmark::Counter::kIsRate);
}

void runTessellate(benchmark::State& state, const StrokeBenchPath& path,
                   const BTESS::sStrokeStyle& style, std::uint32_t flags = 0) {
  // Tessellator and store outlive the loop, so only the first iteration meets them new.
  Tessellator context;
  BTESS::CaptureStore store;
  std::uint64_t triangles = 0;
  for (auto _ : state) {
    // Emptied before each pass, so that the index count read below belongs to this pass alone.
    store.vertices.clear();
    store.indices.clear();
    context.attachSink(&store);
    BTESS::sTessRequest request;
    // The flags go into the request here and into the item below; both must carry the same value.
    BTESS::initTessRequest(request, nullptr, 0, BTESS::kGPUOptions,
                           BTESS::kModeGPU | BTESS::kModeExactGeometry, BTESS::kPlainVertices,
                           flags);
    GPUQueueTessellateItem item;
    item.flags = flags;
    // The item holds only a pointer, so the caller's style handle has to stay alive until the run
    // is over, as the local handles in the benchmarks below do.
    item.style = &style;
    context.tessellate(request, item, path.ops.size(), path.points.data(), path.ops.data(), &style);
    context.finish();
    // Read after finish(), once the pass has been closed and its output is in the store.
    triangles += store.indices.size() / 3;
  }
  // Triangles per second, unlike the counter of the same name in the fill benchmark, which is the
  // count of one pass.
  state.counters["triangles"] = benchmark::Counter(static_cast<double>(triangles), benchmark::Counter::kIsRate);
}

void BM_OutlineGlyphs1px(benchmark::State& s) { runOutline(s, glyphRun(), 1, 0, 0); }
void BM_OutlineGlyphs3px(benchmark::State& s) { runOutline(s, glyphRun(), 3, 0, 0); }
void BM_OutlinePolylineMiter(benchmark::State& s) { runOutline(s, polyline(), 3, 0, 0); }
void BM_OutlinePolyline10000Dashes(benchmark::State& s) {
  // The dash list is computed before the call, outside the timing, and the temporary lives until
  // runOutline returns.
  runOutline(s, polyline(), 3, 0, 0, tenThousandDashes());
}
void BM_OutlineThickCurveRound(benchmark::State& s) { runOutline(s, thickCurve(), 30, 1, 1); }

void BM_TessellateGlyphs1px(benchmark::State& s) {
  const auto style = makeStyle(1, 0, 0);
  runTessellate(s, glyphRun(), *style);
}
void BM_TessellateGlyphs3px(benchmark::State& s) {
  const auto style = makeStyle(3, 0, 0);
  runTessellate(s, glyphRun(), *style);
}
void BM_TessellatePolylineMiter(benchmark::State& s) {
  const auto style = makeStyle(3, 0, 0);
  runTessellate(s, polyline(), *style);
}
void BM_TessellatePolyline10000Dashes(benchmark::State& s) {
  const auto style = makeStyle(3, 0, 0, tenThousandDashes());
  runTessellate(s, polyline(), *style);
}
void BM_TessellateThickCurveRound(benchmark::State& s) {
  const auto style = makeStyle(30, 1, 1);
  runTessellate(s, thickCurve(), *style);
}
void BM_TessellateHairlinePolyline(benchmark::State& s) {
  const auto style = makeStyle(0.2, 0, 0);
  // The narrow width alone is not relied on to pick the hairline stroker: kItemThinStroke asks for
  // it.
  runTessellate(s, polyline(), *style, BTESS::kItemThinStroke);
}
void BM_TessellateHairlineGlyphs(benchmark::State& s) {
  const auto style = makeStyle(0.2, 0, 0);
  runTessellate(s, glyphRun(), *style, BTESS::kItemThinStroke);
}

BENCHMARK(BM_OutlineGlyphs1px)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_OutlineGlyphs3px)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_OutlinePolylineMiter)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_OutlinePolyline10000Dashes)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_OutlineThickCurveRound)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_TessellateGlyphs1px)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_TessellateGlyphs3px)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_TessellatePolylineMiter)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_TessellatePolyline10000Dashes)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_TessellateThickCurveRound)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_TessellateHairlinePolyline)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_TessellateHairlineGlyphs)->Unit(benchmark::kMicrosecond);

}  // namespace
