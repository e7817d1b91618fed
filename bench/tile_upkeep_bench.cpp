// Keeping the tile caches, in CPU time of the whole process (the main loop
// and the engine thread): a reader's scroll through the first 100 pages of
// a corpus document, continuous at the fit zoom on a 1920 x 1080 screen,
// one screen a step, with pre-caching and thumbnails, beside `mutool draw`
// of the same 100 pages at the fit's dpi (its process; ratio = ours over
// mutool's, the target at most 1.3); and the refresh of a small edited
// region across two tiles beside painting those two tiles again.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <string>

#include "tools/viewer_tiles.h"

namespace {

const std::filesystem::path kCorpus = std::filesystem::path(FOLIVO_SOURCE_DIR) / "../shared/corpus";
const std::filesystem::path kFile = kCorpus / "pypdf/009-pdflatex-geotopo/GeoTopo-komprimiert.pdf";
constexpr int kPages = 100;

double ChildrenCpuSeconds() {
  rusage usage{};
  getrusage(RUSAGE_CHILDREN, &usage);
  return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
         1e-6 * static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec);
}

double ProcessCpuSeconds() { return static_cast<double>(std::clock()) / CLOCKS_PER_SEC; }

void ScrollHundredPages(benchmark::State& state) {
  if (!std::filesystem::exists(kFile)) return state.SkipWithError("no corpus");
  double ours = 0, dpi = 0;
  folivo::cli::ScrollRun run;
  for (auto _ : state) {
    folivo::cli::ViewerTilesOptions options;
    options.preCache = true;
    folivo::cli::ViewerTiles tiles(options);
    if (tiles.open(kFile.string()) != folivo::cli::ViewerTiles::Opened::kOk)
      return state.SkipWithError("does not open");
    const double start = ProcessCpuSeconds();
    run = tiles.scroll(0, kPages);
    ours += ProcessCpuSeconds() - start;
    dpi = tiles.dpi();
  }
  const double per_run = ours / static_cast<double>(state.iterations());
  state.counters["cpu_s"] = per_run;
  state.counters["steps"] = run.steps;
  state.counters["painted"] = static_cast<double>(run.painted);
  state.counters["precached"] = static_cast<double>(run.preCached);
  state.counters["shown"] = static_cast<double>(run.preCachedShown);
  state.counters["evicted"] = static_cast<double>(run.evicted);
  state.counters["evicted_unseen"] = static_cast<double>(run.evictedUnseen);
  state.counters["thumbnails"] = static_cast<double>(run.thumbnails);
  if (std::system("command -v mutool >/dev/null 2>&1") != 0) return;
  const double before = ChildrenCpuSeconds();
  const std::string draw = "mutool draw -q -r " + std::to_string(dpi) + " -o /dev/null '" + kFile.string() +
                           "' 1-" + std::to_string(kPages) + " >/dev/null 2>&1";
  if (std::system(draw.c_str()) != 0) return;
  const double mutool = ChildrenCpuSeconds() - before;
  state.counters["mutool_cpu_s"] = mutool;
  if (mutool > 0) state.counters["ratio"] = per_run / mutool;
}
BENCHMARK(ScrollHundredPages)->Unit(benchmark::kMillisecond)->Iterations(2);

// Page 1 at zoom 1: 1322 x 1870 pixels, two rows of 1920 x 1080 tiles; the
// region, 100 x 40 points, lies across the rows' boundary.
const folivo::KNDocRect kRegion{100, 300, 200, 340};

void UpdateSmallRegion(benchmark::State& state) {
  if (!std::filesystem::exists(kFile)) return state.SkipWithError("no corpus");
  folivo::cli::ViewerTiles tiles({});
  if (tiles.open(kFile.string()) != folivo::cli::ViewerTiles::Opened::kOk)
    return state.SkipWithError("does not open");
  tiles.layOut(0, 1.0);
  const std::vector<folivo::KNTileKey> keys = tiles.tileKeys();
  if (keys.size() != 2) return state.SkipWithError("not two tiles");
  folivo::KNDocRect region = kRegion;
  region.page = keys[0].mPageID;
  double used = 0;
  for (auto _ : state) {
    state.PauseTiming();
    for (const folivo::KNTileKey& key : keys) tiles.paintTile(key);
    state.ResumeTiming();
    const double start = ProcessCpuSeconds();
    tiles.updateTiles({region});
    used += ProcessCpuSeconds() - start;
  }
  state.counters["cpu_ms"] = 1e3 * used / static_cast<double>(state.iterations());
}
BENCHMARK(UpdateSmallRegion)->Unit(benchmark::kMillisecond);

void RepaintTheTwoTiles(benchmark::State& state) {
  if (!std::filesystem::exists(kFile)) return state.SkipWithError("no corpus");
  folivo::cli::ViewerTiles tiles({});
  if (tiles.open(kFile.string()) != folivo::cli::ViewerTiles::Opened::kOk)
    return state.SkipWithError("does not open");
  tiles.layOut(0, 1.0);
  const std::vector<folivo::KNTileKey> keys = tiles.tileKeys();
  double used = 0;
  for (auto _ : state) {
    state.PauseTiming();
    tiles.clearCaches();
    state.ResumeTiming();
    const double start = ProcessCpuSeconds();
    for (const folivo::KNTileKey& key : keys) benchmark::DoNotOptimize(tiles.paintTile(key));
    used += ProcessCpuSeconds() - start;
  }
  state.counters["cpu_ms"] = 1e3 * used / static_cast<double>(state.iterations());
}
BENCHMARK(RepaintTheTwoTiles)->Unit(benchmark::kMillisecond);

}  // namespace
