// A screen tile (1920 x 1080) of page 1 at the viewer's zoom 2 (320 dpi),
// painted by the tile manager on the engine thread, on the CPU and through
// the GPU context (llvmpipe), beside mutool drawing the same area: a copy
// of the page cropped to the tile (python3-pikepdf) at the same dpi, its
// process included. Wall time of both: the paint runs on the engine
// thread, not the benchmark's.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>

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

void TileCpu(benchmark::State& state) { TileOurs(state, false); }
void TileGpu(benchmark::State& state) { TileOurs(state, true); }

BENCHMARK(TileCpu)->DenseRange(0, 3)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(TileMutool)->DenseRange(0, 3)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(TileGpu)->DenseRange(0, 3)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
