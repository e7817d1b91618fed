// Ten 12-megapixel photos of a page through a scan document: each made a
// page (stored at 3500 pixels a side, corners detected), brought to its ui
// rendition through the page pipeline (rotated, cropped, cleaned at level 2),
// then all ten written as a PDF from their print images. Reports the photos
// a second and the process's peak resident memory.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <random>
#include <vector>

#include "platform/dispatch/main_loop.h"
#include "platform/image/image.h"
#include "pods/scan/scan_document.h"
#include "pods/scan/scan_pdf_pages.h"

namespace {

constexpr std::uint32_t kPhotoWidth = 4000, kPhotoHeight = 3000;
constexpr int kPhotos = 10;

// A page leaning on a table, lines of dark marks on it, a little noise.
platform::Image Photo(unsigned seed) {
  std::vector<std::uint8_t> rgba(std::size_t{4} * kPhotoWidth * kPhotoHeight);
  std::minstd_rand noise(seed);
  const double tilt = 0.02 + 0.01 * seed;
  for (std::uint32_t y = 0; y < kPhotoHeight; ++y)
    for (std::uint32_t x = 0; x < kPhotoWidth; ++x) {
      // Page coordinates: turned by tilt about the photo's centre.
      const double dx = x - kPhotoWidth / 2.0, dy = y - kPhotoHeight / 2.0;
      const double u = dx * std::cos(tilt) + dy * std::sin(tilt), v = -dx * std::sin(tilt) + dy * std::cos(tilt);
      const bool on_page = std::fabs(u) < 1500 && std::fabs(v) < 1200;
      const bool mark = on_page && std::fabs(u) < 1300 && std::fabs(v) < 1000 &&
                        static_cast<int>(v + 2000) % 60 < 22 && static_cast<int>(u + 2000) % 90 < 70;
      const int grey = mark ? 35 : on_page ? 232 : 85;
      std::uint8_t* p = rgba.data() + std::size_t{4} * (std::size_t{y} * kPhotoWidth + x);
      for (int c = 0; c < 3; ++c) p[c] = static_cast<std::uint8_t>(std::clamp(grey + int(noise() % 7) - 3 - (on_page ? 0 : 10 * c), 0, 255));
      p[3] = 255;
    }
  return platform::Image(kPhotoWidth, kPhotoHeight, std::move(rgba));
}

void BM_TenPhotosToUiAndPdf(benchmark::State& state) {
  static const std::vector<platform::Image> photos = [] {
    std::vector<platform::Image> made;
    for (int i = 0; i < kPhotos; ++i) made.push_back(Photo(static_cast<unsigned>(i)));
    return made;
  }();
  platform::dispatch::MainLoop loop;
  platform::dispatch::MainLoop::ScopedMain main(loop);
  const std::filesystem::path folder = std::filesystem::temp_directory_path() / "folivo-scan-bench";
  for (auto _ : state) {
    std::filesystem::remove_all(folder);
    auto document = pods::ZFKScanDocument::initWithURL((folder / "scan").string(), 0.6000000238418579);
    if (document->createDocument()) state.SkipWithError("no scan folder");
    for (const platform::Image& photo : photos) {
      pods::ScanError error;
      auto page = document->createPageWithImage(photo, true, true, &error);
      if (!page) {
        state.SkipWithError("no page");
        break;
      }
      document->addPage(page);
      if (!document->fetchFinalizedImageWithResolution(pods::kZFKScanResolutionUI, page, &error))
        state.SkipWithError("no ui rendition");
    }
    if (pods::WriteScanDocumentPDF(*document, (folder / "scan.pdf").string(), 1, document->jpegQuality()))
      state.SkipWithError("no PDF");
    benchmark::DoNotOptimize(std::filesystem::file_size(folder / "scan.pdf"));
    bool done = false;
    document->shutdownDocumentWithCompletion([&] {
      done = true;
      loop.Quit();
    });
    while (!done) loop.Run();
  }
  std::filesystem::remove_all(folder);
  state.counters["photos/s"] = benchmark::Counter(kPhotos, benchmark::Counter::kIsIterationInvariantRate);
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  state.counters["peak_MB"] = static_cast<double>(usage.ru_maxrss) / 1024.0;
}
BENCHMARK(BM_TenPhotosToUiAndPdf)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();

}  // namespace
