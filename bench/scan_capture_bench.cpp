// The camera screen's costs: live edge detection of one 1280 × 720 or
// 1920 × 1080 frame (the frames a second it keeps up with), and a shot
// from the shutter to the page (the newest frame as a JPEG still,
// decoded, made a page with its corners found and the cleaning asked for,
// written and added).
#include <benchmark/benchmark.h>

#include <cmath>
#include <filesystem>

#include "platform/image/image_transforms.h"
#include "pods/image-cleaning/shims/live_boundary.h"
#include "pods/scan/scan_document.h"

namespace {

// A light page turned a little on a darker table, with lines of "text".
platform::Image PhotoOfAPage(std::uint32_t w, std::uint32_t h) {
  std::vector<std::uint8_t> rgba(std::size_t{4} * w * h);
  const double cx = w / 2.0, cy = h / 2.0, angle = 0.08, half_w = w * 0.22, half_h = h * 0.42;
  for (std::uint32_t y = 0; y < h; ++y)
    for (std::uint32_t x = 0; x < w; ++x) {
      const double u = std::cos(angle) * (x - cx) + std::sin(angle) * (y - cy);
      const double v = -std::sin(angle) * (x - cx) + std::cos(angle) * (y - cy);
      std::uint8_t shade = 90;
      if (std::fabs(u) < half_w && std::fabs(v) < half_h) {
        const bool ink = std::fabs(u) < half_w * 0.85 && static_cast<int>(v + half_h) % 24 < 6 &&
                         static_cast<int>(u + half_w) % 40 < 30;
        shade = ink ? 30 : 235;
      }
      std::uint8_t* p = &rgba[(std::size_t{y} * w + x) * 4];
      p[0] = p[1] = p[2] = shade;
      p[3] = 255;
    }
  return platform::Image(w, h, std::move(rgba));
}

void BM_LiveDetectionFrame(benchmark::State& state) {
  const auto frame = std::make_shared<const platform::Image>(
      PhotoOfAPage(static_cast<std::uint32_t>(state.range(0)), static_cast<std::uint32_t>(state.range(1))));
  const auto clock = std::make_shared<platform::ManualClock>();
  Brightwash::CSnapwashiOSLiveBoundary finder(0.1, clock);
  finder.SetBoundaryConfidenceThreshold(3);
  for (auto _ : state) {
    Brightwash::CSnapwashiOSLiveBoundaryOutput output;
    benchmark::DoNotOptimize(finder.GetLiveCorners({frame}, &output));
    clock->Advance(0.8);
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_LiveDetectionFrame)->Args({1280, 720})->Args({1920, 1080})->Unit(benchmark::kMillisecond);

void BM_ShutterToPage(benchmark::State& state) {
  const platform::Image frame = PhotoOfAPage(1280, 720);
  const auto folder = std::filesystem::temp_directory_path() / "folivo-scan-capture-bench";
  std::filesystem::remove_all(folder);
  auto document = pods::ZFKScanDocument::initWithURL(folder.string(), 0.6);
  if (document->createDocument()) {
    state.SkipWithError("no scan document");
    return;
  }
  for (auto _ : state) {
    const std::vector<std::uint8_t> still = platform::EncodeImageJpeg(frame, 0.6);
    const platform::Image shot = platform::Image::Decode(still.data(), still.size());
    pods::ScanError error;
    auto page = document->createPageWithImage(shot, true, true, &error);
    if (!page) {
      state.SkipWithError("no page");
      break;
    }
    document->addPage(page);
    state.PauseTiming();
    (void)document->deletePage(page);
    state.ResumeTiming();
  }
  std::filesystem::remove_all(folder);
}
BENCHMARK(BM_ShutterToPage)->Unit(benchmark::kMillisecond);

}  // namespace
