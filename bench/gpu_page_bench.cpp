// Page 1 of a fixed sample of corpus files (every 25th of pdf.js's test
// files) painted at 150 dpi through the document API, on the GPU path
// (Mesa's llvmpipe: slow, the figure is informative) against the CPU path.
// Each iteration paints every file both ways and counts process CPU time
// and wall time of each path; the counters give both and their ratio, for
// a first paint (the document's GPU caches emptied before it) and for a
// second one with warm glyph and tile caches, and the image tiles placed
// and found in the cache per page.
#include <benchmark/benchmark.h>

#include <time.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "docapi/empdf/pdf_document.h"
#include "docapi/empdf/pdf_renderer.h"
#include "docapi/host/gles_surface.h"
#include "docapi/host/host.h"
#include "engine/gpu/image_tile_cache.h"
#include "engine/gpu/texture_atlas.h"
#include "engine/render/image/pdf_image_cache.h"

namespace {

namespace fs = std::filesystem;

double ProcessSeconds() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

struct SamplePage {
  std::unique_ptr<nqhost::HostClient> client;
  nqhost::DocumentPointer document;
  nqhost::RendererPointer renderer;
  nqdoc::PageInfo info;
  std::int32_t width = 0, height = 0;
};

std::vector<SamplePage> OpenSample() {
  std::vector<SamplePage> pages;
  const fs::path folder = fs::path(FOLIVO_SOURCE_DIR) / "../shared/corpus/pdfjs/test/pdfs";
  if (!fs::exists(folder)) return pages;
  std::vector<fs::path> files;
  for (const auto& entry : fs::directory_iterator(folder))
    if (entry.path().extension() == ".pdf") files.push_back(entry.path());
  std::sort(files.begin(), files.end());
  for (std::size_t i = 0; i < files.size(); i += 25) {
    SamplePage page;
    page.client = std::make_unique<nqhost::HostClient>();
    page.document = nqhost::openDocument(*page.client, files[i].string());
    if (!page.document || page.client->loadingState() != nqdoc::kLoadingStateLoaded) continue;
    page.renderer.reset(page.document->createRenderer(page.client.get()));
    double w = 0, h = 0;
    if (!page.renderer || !nqhost::pageFrame(*page.renderer, 0, 150, w, h, page.info) ||
        w * h > 4e7)
      continue;
    page.width = static_cast<std::int32_t>(w);
    page.height = static_cast<std::int32_t>(h);
    pages.push_back(std::move(page));
  }
  return pages;
}

void Paint(SamplePage& page, bool gpu) {
  std::unique_ptr<nqdoc::Surface> surface = nqhost::makePageSurface(
      static_cast<std::uint32_t>(page.width), static_cast<std::uint32_t>(page.height), gpu,
      nullptr);
  page.renderer->paintWithMatrix(surface.get(), nqdoc::makeDevicePoint(0, 0),
                                 nqdoc::makeDevicePoint(page.width, page.height),
                                 page.document->getPageIDForIndex(0), page.info,
                                 nqdoc::Matrix{150.0 / 72, 0, 0, 150.0 / 72, 0, 0}, 3);
  std::size_t stride = 0;
  std::uint8_t* pixels = surface->checkOut(0, 0, page.width, page.height, &stride);
  benchmark::DoNotOptimize(pixels);
  surface->checkIn(pixels);
}

gpu::ImageTileSetCache& TilesOf(SamplePage& page) {
  return morvane::pdf::render::GetPDFImageCache(
             (*page.document->getEngineDocument())->caches())
      .gpu_tiles();
}

// range(0): 0 a first GPU paint (caches emptied), 1 a second (warm).
void BM_Page150GpuAgainstCpu(benchmark::State& state) {
  setenv("LIBGL_ALWAYS_SOFTWARE", "true", 0);
  setenv("GALLIUM_DRIVER", "llvmpipe", 0);
  std::string why;
  if (!nqhost::GlesDevice::shared(&why)) return state.SkipWithError(("no GPU: " + why).c_str());
  std::vector<SamplePage> pages = OpenSample();
  if (pages.empty()) return state.SkipWithError("no corpus");
  const bool warm = state.range(0) != 0;
  // Parsed, fonts loaded, caches filled once outside the timing.
  for (SamplePage& page : pages) {
    Paint(page, false);
    Paint(page, true);
  }
  double cpuSeconds = 0, cpuWall = 0, gpuSeconds = 0, gpuWall = 0;
  std::uint64_t placed = 0, hits = 0, painted = 0;
  for (auto _ : state) {
    for (SamplePage& page : pages) {
      auto wall = std::chrono::steady_clock::now();
      double cpu = ProcessSeconds();
      Paint(page, false);
      cpuSeconds += ProcessSeconds() - cpu;
      cpuWall += std::chrono::duration<double>(std::chrono::steady_clock::now() - wall).count();
      if (!warm) gpu::RequestGpuCachePurge();
      gpu::ImageTileSetCache& tiles = TilesOf(page);
      const std::uint64_t placedBefore = tiles.Placed(), hitsBefore = tiles.Hits();
      wall = std::chrono::steady_clock::now();
      cpu = ProcessSeconds();
      Paint(page, true);
      gpuSeconds += ProcessSeconds() - cpu;
      gpuWall += std::chrono::duration<double>(std::chrono::steady_clock::now() - wall).count();
      // A purge empties the cache, counters included.
      placed += tiles.Placed() - std::min(placedBefore, tiles.Placed());
      hits += tiles.Hits() - std::min(hitsBefore, tiles.Hits());
      ++painted;
    }
  }
  const double n = static_cast<double>(std::max<std::uint64_t>(painted, 1));
  state.counters["files"] = static_cast<double>(pages.size());
  state.counters["cpu_path_cpu_ms"] = 1000 * cpuSeconds / n;
  state.counters["cpu_path_wall_ms"] = 1000 * cpuWall / n;
  state.counters["gpu_path_cpu_ms"] = 1000 * gpuSeconds / n;
  state.counters["gpu_path_wall_ms"] = 1000 * gpuWall / n;
  state.counters["gpu_over_cpu_cpu"] = cpuSeconds > 0 ? gpuSeconds / cpuSeconds : 0;
  state.counters["gpu_over_cpu_wall"] = cpuWall > 0 ? gpuWall / cpuWall : 0;
  state.counters["tiles_placed_per_page"] = static_cast<double>(placed) / n;
  state.counters["tile_hits_per_page"] = static_cast<double>(hits) / n;
}
BENCHMARK(BM_Page150GpuAgainstCpu)->Arg(0)->Arg(1)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
