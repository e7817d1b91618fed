// Triangles per second of the tessellator's fill routes: DejaVu Sans glyph
// outlines (tests/fixtures/tessellator/dejavu-glyphs.txt, 8 units to a
// font unit of a 64-unit em), a polygon of 10,000 segments and the star
// {1001/500} (about 500,000 crossings); and GLU's tessellator on the same
// flattened paths when it is installed, the yardstick of the comparison.
#include <benchmark/benchmark.h>

#include <cmath>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "engine/tessellator/coverage_test_support.h"
#include "engine/tessellator/glu_oracle_test_support.h"
#include "engine/tessellator/seidel_route.h"
#include "engine/tessellator/tessellator.h"

namespace {

using BTESS::sPoint;

// Paths are held as parallel arrays, one op for each point, with a cubic taking three kCurveTo
// entries. They are read from the glyph file or generated, then runRoute passes them to fillAll
// over and over with one Tessellator, and the route picks the fill call, the vertex kind and the
// geometry mode. fillAll returns the triangles of a pass, which runRoute adds up for the rate. The
// GLU benchmarks take the same paths but turn them into plain contours first, outside the timed
// loop.
struct BenchPath {
  std::vector<sPoint> points;
  std::vector<std::uint32_t> ops;
};

std::vector<BenchPath> glyphs() {
  // The file is parsed on the first call only. Callers get a copy, made before the timed loop
  // starts; a file that can't be opened gives an empty list.
  static const std::vector<BenchPath> all = [] {
    std::vector<BenchPath> out;
    std::ifstream in(std::string(FOLIVO_SOURCE_DIR) + "/tests/fixtures/tessellator/dejavu-glyphs.txt");
    std::string line;
    while (std::getline(in, line)) {
      std::istringstream s(line);
      std::string op;
      s >> op;
      if (op == "path") {
        // A "path" line starts a new glyph; the lines after it belong to that glyph until the next
        // one.
        out.emplace_back();
        continue;
      }
      double x = 0, y = 0;
      s >> x >> y;
      // Points ahead of the first "path" line have no glyph to go to and are dropped.
      if (out.empty()) continue;
      // Any op other than m, l and c is taken as a close.
      const std::uint32_t code = op == "m"   ? BTESS::kMoveTo
                                 : op == "l" ? BTESS::kLineTo
                                 : op == "c" ? BTESS::kCurveTo
                                             : BTESS::kClosePath;
      // A close is given a point too, (0, 0) when its line has no coordinates, so that points[i]
      // goes with ops[i] throughout.
      out.back().points.push_back({8 * x, 8 * y});
      out.back().ops.push_back(code);
    }
    return out;
  }();
  return all;
}

BenchPath polygonPath(const BTESS::coverage::Contour& c) {
  BenchPath p;
  for (std::size_t i = 0; i < c.size(); ++i) {
    p.points.push_back(c[i]);
    // No kClosePath is added and the first point is not repeated, so the last edge, back to the
    // start, is implied.
    p.ops.push_back(i == 0 ? BTESS::kMoveTo : BTESS::kLineTo);
  }
  return p;
}

// A comb of 10,000 segments: 2,500 teeth.
BenchPath comb() {
  BTESS::coverage::Contour c{{0, 0}, {10000, 0}};
  for (int i = 0; i < 2499; ++i) {
    // Each pass moves 4 units left: i = 0 gives (10000, 100), (9999, 100), (9999, 10), (9997, 10),
    // and the next tooth starts at 9996. The last pass starts at x = 8 and ends at x = 5, still
    // right of the final point at x = 0, so the contour does not cross itself.
    const double x = 10000 - 4.0 * i;
    c.insert(c.end(), {{x, 100}, {x - 1, 100}, {x - 1, 10}, {x - 3, 10}});
  }
  c.push_back({0, 100});
  return polygonPath(c);
}

// The two shapes routes make the same call and differ only in the exact-geometry flag of the
// request. The Seidel route turns to shapes for a path that Seidel does not fill.
enum class Route { kSeidelThenShapes, kShapesExact, kShapesSpread, kBezier };

std::uint64_t fillAll(Tessellator& t, const std::vector<BenchPath>& paths, Route route,
                      bool evenOdd) {
  BTESS::sTessRequest request;
  const bool exact = route != Route::kShapesSpread;
  const std::int32_t kind = route == Route::kBezier ? BTESS::kAntialiasedVertices : BTESS::kPlainVertices;
  // One request serves all paths of the pass. Its vertex kind has to match the layout chosen
  // below, which is why both take the same variable.
  BTESS::initTessRequest(request, nullptr, evenOdd ? 1 : 0, BTESS::kGPUOptions,
                         BTESS::kModeGPU | (exact ? BTESS::kModeExactGeometry : 0u), kind, 0);
  t.chooseLayout(kind);
  for (const BenchPath& p : paths) {
    switch (route) {
      case Route::kSeidelThenShapes: {
        // The mark is taken before the attempt, so that anything Seidel wrote before giving up is
        // taken back and the shapes fill does not add a second set of triangles for the same path.
        const BTESS::sTessOutputMark mark = t.takeOutputMark();
        if (!t.seidel().fill(BTESS::kIdentityMatrix, p.ops.size(), p.points.data(), p.ops.data(),
                             request)) {
          t.restoreOutputMark(mark);
          t.fillByShapes(BTESS::kIdentityMatrix, p.ops.size(), p.points.data(), p.ops.data(),
                         request);
        }
        break;
      }
      case Route::kShapesExact:
      case Route::kShapesSpread:
        t.fillByShapes(BTESS::kIdentityMatrix, p.ops.size(), p.points.data(), p.ops.data(),
                       request);
        break;
      case Route::kBezier:
        t.fillBezier(BTESS::kIdentityMatrix, BTESS::kIdentityMatrix, p.ops.size(),
                     p.points.data(), p.ops.data(), request);
        break;
    }
  }
  // Three indices make a triangle. The count covers all paths of the pass and is read before
  // finish() closes it.
  const std::uint64_t triangles = t.indexCount() / 3;
  t.finish();
  return triangles;
}

void runRoute(benchmark::State& state, const std::vector<BenchPath>& paths, Route route,
              bool evenOdd) {
  // Kept across iterations, so building a Tessellator is not part of the timing.
  Tessellator t;
  std::uint64_t triangles = 0;
  std::uint64_t runs = 0;
  for (auto _ : state) {
    triangles += fillAll(t, paths, route, evenOdd);
    ++runs;
  }
  state.counters["triangles/s"] =
      benchmark::Counter(static_cast<double>(triangles), benchmark::Counter::kIsRate);
  // Triangles of one pass over the paths: what the route makes, not how fast.
  state.counters["triangles"] = runs ? static_cast<double>(triangles / runs) : 0;
}

const std::vector<BenchPath>& combPaths() {
  static const std::vector<BenchPath> p{comb()};
  return p;
}
const std::vector<BenchPath>& starPaths() {
  static const std::vector<BenchPath> p{
      polygonPath(BTESS::coverage::regularPolygon(1001, 1000, 0, 0, 500))};
  return p;
}

void BM_GlyphsSeidelThenShapes(benchmark::State& s) {
  runRoute(s, glyphs(), Route::kSeidelThenShapes, false);
}
void BM_GlyphsShapesSpread(benchmark::State& s) { runRoute(s, glyphs(), Route::kShapesSpread, false); }
void BM_GlyphsBezierRoute(benchmark::State& s) { runRoute(s, glyphs(), Route::kBezier, false); }
void BM_Comb10000Shapes(benchmark::State& s) { runRoute(s, combPaths(), Route::kShapesExact, false); }
void BM_Star1001Shapes(benchmark::State& s) { runRoute(s, starPaths(), Route::kShapesExact, false); }
BENCHMARK(BM_GlyphsSeidelThenShapes);
BENCHMARK(BM_GlyphsShapesSpread);
BENCHMARK(BM_GlyphsBezierRoute);
void BM_Comb10000Bezier(benchmark::State& s) { runRoute(s, combPaths(), Route::kBezier, false); }
// Past the shapes engine's work budget: the route's plain fallback.
void BM_Star1001Bezier(benchmark::State& s) { runRoute(s, starPaths(), Route::kBezier, false); }
BENCHMARK(BM_Comb10000Shapes)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Comb10000Bezier)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Star1001Bezier)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Star1001Shapes)->Unit(benchmark::kMillisecond);

#ifdef FOLIVO_HAVE_GLU
// The same paths as the routes consume them (cubics flattened at 1).
std::vector<BTESS::coverage::Region> flattened(const std::vector<BenchPath>& paths) {
  std::vector<BTESS::coverage::Region> out;
  for (const BenchPath& p : paths) {
    BTESS::coverage::Region r;
    sPoint current{0, 0};
    // The step is left to the cases, since a cubic uses up three entries and the others one.
    for (std::size_t i = 0; i < p.ops.size();) {
      switch (p.ops[i]) {
        case BTESS::kMoveTo:
          current = p.points[i];
          r.contours.push_back({current});
          ++i;
          break;
        case BTESS::kLineTo:
          current = p.points[i];
          // A line with no move before it starts a contour of its own.
          if (r.contours.empty()) r.contours.push_back({});
          r.contours.back().push_back(current);
          ++i;
          break;
        case BTESS::kCurveTo:
          // The callback receives the contour through its void pointer and appends to it. A curve
          // needs an open contour and two more entries after this one, because back() and points[i
          // + 2] are used unchecked.
          BTESS::flattenCubic(
              [](void* d, double x, double y) {
                static_cast<BTESS::coverage::Contour*>(d)->push_back({x, y});
              },
              &r.contours.back(), 0, current, p.points[i], p.points[i + 1], p.points[i + 2], 1.0);
          current = p.points[i + 2];
          i += 3;
          break;
        default:
          // A close adds nothing: contours are closed by implication, and the point stored with a
          // close is only a filler that must not become a vertex.
          ++i;
          break;
      }
    }
    out.push_back(r);
  }
  return out;
}

void runGlu(benchmark::State& state, const std::vector<BenchPath>& paths) {
  // Flattening happens before the loop, so the GLU figures leave it out, whereas the other routes
  // are handed the curves themselves.
  const auto regions = flattened(paths);
  std::uint64_t triangles = 0;
  for (auto _ : state) {
    for (const auto& r : regions) {
      // A new run for each region, so its index count is that region's alone and its set-up is
      // timed.
      BTESS::glu_oracle::GluRun run;
      BTESS::glu_oracle::tessellate(r, run);
      triangles += run.mesh.indices.size() / 3;
    }
  }
  state.counters["triangles/s"] =
      benchmark::Counter(static_cast<double>(triangles), benchmark::Counter::kIsRate);
}

void BM_GlyphsGlu(benchmark::State& s) { runGlu(s, glyphs()); }
void BM_Comb10000Glu(benchmark::State& s) { runGlu(s, combPaths()); }
void BM_Star1001Glu(benchmark::State& s) { runGlu(s, starPaths()); }
BENCHMARK(BM_GlyphsGlu);
BENCHMARK(BM_Comb10000Glu)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Star1001Glu)->Unit(benchmark::kMillisecond);
#endif

}  // namespace
