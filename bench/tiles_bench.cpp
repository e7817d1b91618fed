// A screen tile (1920 x 1080) of page 1 at the viewer's zoom 2 (320 dpi),
// painted by the tile manager on the engine thread, on the CPU and through
// the GPU context (llvmpipe), beside mutool drawing the same area: a copy
// of the page cropped to the tile (python3-pikepdf) at the same dpi, its
// process included. Wall time of both: the paint runs on the engine
// thread, not the benchmark's.
//
// Then the same over the corpus in CPU time: for each file a copy of page
// 1 cropped to the tile, opened, laid out and its tile painted here (the
// whole process's CPU time over those steps: the paint is the engine
// thread's), against `mutool draw -r 320` of the copy to PPM (its process,
// so its start-up and opening too). Printed: the sums, the ratio (the goal:
// 1.0 or less) and the ten worst files; on the CPU and through the GPU
// context. FOLIVO_TILES_BENCH_EVERY=N takes every Nth file.
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "tools/viewer_tiles.h"

namespace {

const std::filesystem::path kCorpus = std::filesystem::path(FOLIVO_SOURCE_DIR) / "../shared/corpus";
const char* const kFiles[] = {
    "pypdf/002-trivial-libre-office-writer/002-trivial-libre-office-writer.pdf",
    "pypdf/009-pdflatex-geotopo/GeoTopo-komprimiert.pdf",
    "pypdf/024-annotations/annotated_pdf.pdf",
    "pdfjs/test/pdfs/tracemonkey_annotation_on_page_8.pdf",
};

void TileOurs(benchmark::State& state, bool gpu) {
  const std::filesystem::path file = kCorpus / kFiles[state.range(0)];
  if (!std::filesystem::exists(file)) return state.SkipWithError("no corpus");
  folivo::cli::ViewerTilesOptions options;
  options.gpu = gpu;
  folivo::cli::ViewerTiles tiles(options);
  if (tiles.open(file.string()) != folivo::cli::ViewerTiles::Opened::kOk)
    return state.SkipWithError("does not open");
  if (gpu && !tiles.gpuNote().empty()) return state.SkipWithError(tiles.gpuNote().c_str());
  tiles.layOut(0, 2.0);
  const folivo::KNTileKey key = tiles.tileKeys().front();
  for (auto _ : state) {
    state.PauseTiming();
    tiles.clearCaches();
    state.ResumeTiming();
    benchmark::DoNotOptimize(tiles.paintTile(key));
  }
  state.SetLabel(file.filename().string());
}

// The page cropped to the tile's area: 1920 x 1080 pixels at 320 dpi from
// the top left of the crop box.
void TileMutool(benchmark::State& state) {
  const std::filesystem::path file = kCorpus / kFiles[state.range(0)];
  if (!std::filesystem::exists(file) || std::system("command -v mutool >/dev/null 2>&1") != 0)
    return state.SkipWithError("no corpus or no mutool");
  const std::string cropped = "/tmp/folivo-tiles-bench-" + std::to_string(state.range(0)) + ".pdf";
  const std::string crop =
      "/usr/bin/python3 -c \"import pikepdf,sys; p=pikepdf.open(sys.argv[1]); q=p.pages[0]; "
      "b=[float(v) for v in (q.obj.get('/CropBox') or q.mediabox)]; w=1920*72/320; h=1080*72/320; "
      "q.obj.CropBox=[b[0], max(b[1], b[3]-h), min(b[2], b[0]+w), b[3]]; "
      "del p.pages[1:]; p.save(sys.argv[2])\" '" +
      file.string() + "' " + cropped + " >/dev/null 2>&1";
  if (std::system(crop.c_str()) != 0) return state.SkipWithError("pikepdf cannot crop it");
  const std::string run = "mutool draw -q -r 320 -o /dev/null " + cropped + " 1 >/dev/null 2>&1";
  for (auto _ : state) benchmark::DoNotOptimize(std::system(run.c_str()));
  state.SetLabel(file.filename().string());
}

double ProcessCpuSeconds() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + 1e-9 * static_cast<double>(t.tv_nsec);
}

// `mutool draw -q -r 320 -o OUT FILE 1` under a 60 s CPU bound: its CPU
// seconds, negative when it fails.
double MutoolSeconds(const std::string& file, const std::string& out) {
  const pid_t child = fork();
  if (child < 0) return -1;
  if (child == 0) {
    const rlimit cpu{60, 65};
    setrlimit(RLIMIT_CPU, &cpu);
    std::freopen("/dev/null", "w", stderr);
    std::freopen("/dev/null", "w", stdout);
    execlp("mutool", "mutool", "draw", "-q", "-r", "320", "-o", out.c_str(), file.c_str(), "1",
           static_cast<char*>(nullptr));
    _exit(127);
  }
  int status = 0;
  rusage usage{};
  if (wait4(child, &status, 0, &usage) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
    return -1;
  return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
         1e-6 * static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec);
}

struct CorpusTile {
  std::string file;
  double ours = 0;
  double mutool = 0;
};

void TileCorpus(benchmark::State& state, bool gpu) {
  if (!std::filesystem::is_directory(kCorpus) || std::system("command -v mutool >/dev/null 2>&1") != 0)
    return state.SkipWithError("no corpus or no mutool");
  std::vector<std::filesystem::path> files;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(
           kCorpus, std::filesystem::directory_options::follow_directory_symlink))
    if (entry.is_regular_file() && entry.path().extension() == ".pdf") files.push_back(entry.path());
  std::sort(files.begin(), files.end());
  const char* every = std::getenv("FOLIVO_TILES_BENCH_EVERY");
  const std::size_t step = every ? std::max(1L, std::atol(every)) : 1;
  const std::string cropped = "/tmp/folivo-tiles-bench-corpus.pdf";
  const std::string out = "/tmp/folivo-tiles-bench-corpus.ppm";
  std::vector<CorpusTile> results;
  for (auto _ : state) {
    results.clear();
    for (std::size_t i = 0; i < files.size(); i += step) {
      const std::string crop =
          "/usr/bin/python3 -c \"import pikepdf,sys; p=pikepdf.open(sys.argv[1]); q=p.pages[0]; "
          "b=[float(v) for v in (q.obj.get('/CropBox') or q.mediabox)]; w=1920*72/320; h=1080*72/320; "
          "x0,y0,x1,y1=min(b[0],b[2]),min(b[1],b[3]),max(b[0],b[2]),max(b[1],b[3]); "
          "q.obj.CropBox=[x0, max(y0, y1-h), min(x1, x0+w), y1]; "
          "del p.pages[1:]; p.save(sys.argv[2])\" '" +
          files[i].string() + "' " + cropped + " >/dev/null 2>&1";
      if (std::system(crop.c_str()) != 0) continue;
      const double mutool = MutoolSeconds(cropped, out);
      if (mutool < 0) continue;
      folivo::cli::ViewerTilesOptions options;
      options.gpu = gpu;
      folivo::cli::ViewerTiles tiles(options);
      const double start = ProcessCpuSeconds();
      if (tiles.open(cropped) != folivo::cli::ViewerTiles::Opened::kOk) continue;
      tiles.layOut(0, 2.0);
      const std::vector<folivo::KNTileKey> keys = tiles.tileKeys();
      if (keys.empty() || !tiles.paintTile(keys.front())) continue;
      results.push_back({std::filesystem::relative(files[i], kCorpus).string(), ProcessCpuSeconds() - start, mutool});
    }
  }
  double ours = 0, peer = 0;
  for (const CorpusTile& r : results) {
    ours += r.ours;
    peer += r.mutool;
  }
  const char* name = gpu ? "tiles-bench (GPU context)" : "tiles-bench (CPU)";
  std::printf("%s: %zu files, one 1920 x 1080 tile of page 1 at 320 dpi: folivo %.2f CPU s, mutool %.2f CPU s\n",
              name, results.size(), ours, peer);
  if (peer > 0) std::printf("%s: folivo / mutool CPU time: %.2f (goal: 1.00 or less)\n", name, ours / peer);
  const auto share = [](const CorpusTile& r) { return r.ours / std::max(r.mutool, 0.001); };
  std::sort(results.begin(), results.end(),
            [&share](const CorpusTile& a, const CorpusTile& b) { return share(a) > share(b); });
  for (std::size_t i = 0; i < results.size() && i < 10; ++i)
    std::printf("%s:   %6.2f x  (%.3f s vs %.3f s)  %s\n", name, share(results[i]), results[i].ours,
                results[i].mutool, results[i].file.c_str());
  if (peer > 0) state.counters["ratio"] = ours / peer;
  state.counters["files"] = static_cast<double>(results.size());
}

void TileCpu(benchmark::State& state) { TileOurs(state, false); }
void TileGpu(benchmark::State& state) { TileOurs(state, true); }

BENCHMARK(TileCpu)->DenseRange(0, 3)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(TileMutool)->DenseRange(0, 3)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(TileGpu)->DenseRange(0, 3)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(TileCorpus, cpu, false)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();
BENCHMARK_CAPTURE(TileCorpus, gpu, true)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

}  // namespace
