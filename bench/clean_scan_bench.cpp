// A 12-megapixel photo of a page through the whole scan cleaning: JPEG
// decoding, corner detection, then crop-and-clean at levels 2 and 6 with the
// stages timed from the performance logger's reports (warp, Lab, masks,
// background, whitening, contrast) and the page's output. Each stage's
// figure is Mpixel/s of the photo (decode, detection, warp) or of the page.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <map>
#include <memory>
#include <random>
#include <vector>

#include "platform/image/image.h"
#include "platform/image/image_encoders.h"
#include "pods/image-cleaning/memory.h"
#include "pods/image-cleaning/shims/still_image_shim.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr std::uint32_t kWidth = 4000;
constexpr std::uint32_t kHeight = 3000;

// A tilted white page with lines of text on a darker table, lit unevenly,
// with sensor noise; as a JPEG, as a camera writes it.
const std::vector<std::uint8_t>& PhotoJpeg() {
  static const std::vector<std::uint8_t> jpeg = [] {
    std::vector<std::uint8_t> rgb(std::size_t{3} * kWidth * kHeight);
    std::mt19937 random(1);
    const double quad[4][2] = {{520, 300}, {3520, 380}, {3440, 2760}, {430, 2680}};
    auto inside = [&](double x, double y) {
      for (int i = 0; i < 4; ++i) {
        const double* a = quad[i];
        const double* b = quad[(i + 1) % 4];
        if ((b[0] - a[0]) * (y - a[1]) - (b[1] - a[1]) * (x - a[0]) < 0) return false;
      }
      return true;
    };
    for (std::uint32_t y = 0; y < kHeight; ++y)
      for (std::uint32_t x = 0; x < kWidth; ++x) {
        const bool page = inside(x, y);
        const bool ink = page && (y / 40) % 2 == 0 && (x / 12) % 5 != 0 && x > 700 && x < 3200 &&
                         y > 500 && y < 2500;
        const double light = 0.8 + 0.2 * std::sin(x * 0.0007) * std::cos(y * 0.0005);
        double base[3] = {90, 70, 50};
        if (page) base[0] = base[1] = base[2] = 235;
        if (ink) base[0] = base[1] = base[2] = 40;
        for (int c = 0; c < 3; ++c)
          rgb[(std::size_t{y} * kWidth + x) * 3 + c] = static_cast<std::uint8_t>(
              std::clamp(base[c] * light + int(random() % 9) - 4, 0.0, 255.0));
      }
    return platform::EncodeJpeg(kWidth, kHeight, platform::PixelLayout::kRgb, rgb.data(), 90);
  }();
  return jpeg;
}

// The time of each progress report.
class StageClock : public Brightwash::BrightwashPerfLogger {
 public:
  void Log(const Brightwash::PerfLogEntry& entry) override { at[entry.percent] = Clock::now(); }
  std::map<int, Clock::time_point> at;
};

double Seconds(Clock::time_point a, Clock::time_point b) {
  return std::chrono::duration<double>(b - a).count();
}

void BM_CleanScan(benchmark::State& state) {
  const auto level = static_cast<std::uint8_t>(state.range(0));
  const std::vector<std::uint8_t>& jpeg = PhotoJpeg();
  std::map<std::string, double> seconds;
  double page_pixels = 0;
  for (auto _ : state) {
    const auto t0 = Clock::now();
    auto image = std::make_shared<const platform::Image>(
        platform::Image::Decode(jpeg.data(), jpeg.size()));
    const auto t1 = Clock::now();
    auto shim = Brightwash::CSnapwashIOSShim::initWithUIImage(image);
    Brightwash::CCornersInfo corners;
    shim->GetCorners(&corners);
    const auto t2 = Clock::now();
    StageClock stages;
    shim->SetPerfLogger(&stages);
    const auto t3 = Clock::now();
    Brightwash::CameraImageBuffer page;
    if (shim->CropAndCleanCustom(&corners, level, &page) != 0) {
      state.SkipWithError("no cleaned page");
      break;
    }
    const auto t4 = Clock::now();
    Brightwash::MemFree(page.mImageDataBuffer);
    page_pixels = double(page.mWidth) * page.mHeight;
    auto& at = stages.at;
    seconds["decode"] += Seconds(t0, t1);
    seconds["detection"] += Seconds(t1, t2);
    seconds["warp"] += Seconds(t3, at[20]);
    seconds["Lab"] += Seconds(at[20], at[25]);
    seconds["masks"] += Seconds(at[25], at[45]);
    seconds["background"] += Seconds(at[45], at[55]);
    seconds["whitening"] += Seconds(at[55], at[80]);
    seconds["contrast"] += Seconds(at[80], at[90]);
    seconds["output"] += Seconds(at[100], t4);
  }
  const double photo_pixels = double(kWidth) * kHeight;
  for (const auto& [stage, s] : seconds) {
    const bool whole_photo = stage == "decode" || stage == "detection" || stage == "warp";
    const double pixels = (whole_photo ? photo_pixels : page_pixels) * state.iterations();
    state.counters[stage + "_Mpx/s"] = s > 0 ? pixels / s / 1e6 : 0;
  }
}
BENCHMARK(BM_CleanScan)->Arg(2)->Arg(6)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
