// Ink extraction from a 12-megapixel photo of a signature (4000 × 3000:
// blue strokes on shaded, slightly noisy paper). The photo route as the
// panel runs it (shrunk to fit 2500 × 2500 inside the extraction, then the
// ink and the box), and the extraction's own passes over the whole photo
// without shrinking. Figures are megapixels of the photo a second.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include "platform/image/image.h"
#include "pods/signature/fix_signature.h"

namespace {

constexpr std::uint32_t kWidth = 4000;
constexpr std::uint32_t kHeight = 3000;

const platform::Image& Photo() {
  static const platform::Image photo = [] {
    std::vector<std::uint8_t> rgba(std::size_t{4} * kWidth * kHeight);
    std::mt19937 random(7);
    std::normal_distribution<double> noise(0, 3);
    for (std::uint32_t y = 0; y < kHeight; ++y)
      for (std::uint32_t x = 0; x < kWidth; ++x) {
        const double paper = 240 - 30.0 * y / kHeight;
        // A looping stroke about the middle, 25 pixels wide.
        const double t = (x - 600.0) / 2800;
        const double curve = 1500 + 400 * std::sin(t * 12) * std::cos(t * 3);
        const bool ink = x > 600 && x < 3400 && std::abs(y - curve) < 12.5;
        std::uint8_t* p = &rgba[(std::size_t{y} * kWidth + x) * 4];
        const double n = noise(random);
        p[0] = static_cast<std::uint8_t>(std::clamp((ink ? 30 : paper) + n, 0.0, 255.0));
        p[1] = static_cast<std::uint8_t>(std::clamp((ink ? 50 : paper) + n, 0.0, 255.0));
        p[2] = static_cast<std::uint8_t>(std::clamp((ink ? 170 : paper - 5) + n, 0.0, 255.0));
        p[3] = 255;
      }
    return platform::Image(kWidth, kHeight, std::move(rgba));
  }();
  return photo;
}

void BM_PhotoRoute(benchmark::State& state) {
  const platform::Image& photo = Photo();
  for (auto _ : state) {
    pods::FixSignatureBridge::Box box;
    benchmark::DoNotOptimize(pods::FixSignatureBridge::detectSignatureOnImage(photo, &box));
  }
  state.counters["Mpixel/s"] =
      benchmark::Counter(double(kWidth) * kHeight / 1e6 * state.iterations(), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_PhotoRoute)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_WholePhotoPasses(benchmark::State& state) {
  const platform::Image& photo = Photo();
  for (auto _ : state) {
    pods::FixSignature fix(1, kWidth, kHeight, 8, std::int64_t{4} * kWidth, photo.rgba().data());
    benchmark::DoNotOptimize(fix.processToRGBA(false));
    std::int64_t t, b, l, r;
    benchmark::DoNotOptimize(fix.findSignatureBox(t, b, l, r));
  }
  state.counters["Mpixel/s"] =
      benchmark::Counter(double(kWidth) * kHeight / 1e6 * state.iterations(), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_WholePhotoPasses)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
