// Throughput of the image-cleaning library on a 4000 × 3000 photo of a
// page: Mpixel/s of each kernel and filter, on one thread and on all of
// them (/threads:0). Filters that run on one thread only have one figure.
// make bench then prints OpenCV's figures for the nearest operations
// (scripts/bench-image-cleaning-cv2.py).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include "pods/image-cleaning/alab_bitmap.h"
#include "pods/image-cleaning/library_params.h"
#include "pods/image-cleaning/mono_bitmap.h"
#include "pods/image-cleaning/parallel_tasks.h"
#include "pods/image-cleaning/pipeline_tables.h"
#include "pods/image-cleaning/pipeline_wrappers.h"
#include "pods/image-cleaning/pipelines.h"
#include "pods/image-cleaning/plane_bitmap.h"
#include "pods/image-cleaning/rgba_bitmap.h"

namespace {

using namespace Brightwash;

constexpr std::uint32_t kWidth = 4000;
constexpr std::uint32_t kHeight = 3000;
// The cast comes before the multiplication, so the product, 12,000,000, is a double like the pixel
// count Report takes.
constexpr double kPixels = double(kWidth) * kHeight;

// A white page with lines of text on a darker table, lit unevenly, with
// sensor noise.
const CRGBABitmap& Photo() {
  // The photo is painted on the first call and kept until the process ends. Every later caller
  // gets the same pixels, so a benchmark must not write to them.
  static CRGBABitmap photo;
  static bool made = [] {
    photo.Create(kWidth, kHeight);
    // The fixed seed gives the same noise in every run, which keeps figures comparable from one
    // run to the next.
    std::mt19937 random(1);
    for (std::uint32_t y = 0; y < kHeight; ++y) {
      for (std::uint32_t x = 0; x < kWidth; ++x) {
        const bool page = x > 400 && x < 3600 && y > 250 && y < 2750;
        // Text lines are 40 rows high with 40 rows between them, and each 60 columns begin with a
        // 12-column gap. The last term keeps 4 residues of 11, which breaks the words into
        // strokes. At x = 501, y = 320: 320 / 40 = 8 is even, 501 / 12 = 41 leaves 1 modulo 5, and
        // 3507 + 960 = 4467 leaves 1 modulo 11, so the pixel is ink.
        const bool ink =
            page && (y / 40) % 2 == 0 && (x / 12) % 5 != 0 && ((x * 7 + y * 3) % 11 < 4);
        // Over this image both the sine and the cosine stay positive, so the factor runs from 0.75
        // at the left edge up to about 1 near x = 2244 in the top row.
        const double light = 0.75 + 0.25 * std::sin(x * 0.0007) * std::cos(y * 0.0005);
        double base[3] = {90, 70, 50};
        if (page) base[0] = base[1] = base[2] = 235;
        if (ink) base[0] = base[1] = base[2] = 40;
        std::uint8_t* p = photo.mData + 4 * (std::size_t{y} * kWidth + x);
        // Each channel draws its own noise from -4 to 4, so paper at full light lands between 231
        // and 239. The remainder is cast to int before 4 is subtracted, since in unsigned
        // arithmetic a draw of 0 to 3 would wrap round to a huge number.
        for (int c = 0; c < 3; ++c)
          p[c] = static_cast<std::uint8_t>(
              std::clamp(base[c] * light + int(random() % 9) - 4, 0.0, 255.0));
        p[3] = 255;
      }
    }
    return true;
  }();
  (void)made;
  return photo;
}

const CALABBitmap& Lab() {
  static CALABBitmap lab;
  // The conversion is the initialiser of a static, so it runs once, after lab itself has been
  // constructed.
  static bool made = lab.FromRGBA(&Photo()) == 0;
  (void)made;
  return lab;
}

// Callers share one bitmap belonging to the photo. Whoever wants to change it takes a copy first,
// as BM_TextMask does.
CYBitmap& Luma() { return *const_cast<CRGBABitmap&>(Photo()).GetYBitmap(); }

// Threads of a run: 1, or 0 for every processor.
std::uint32_t Threads(const benchmark::State& state) {
  // Reads the benchmark's first argument, so only benchmarks registered with Arg may call this.
  const auto n = static_cast<std::uint32_t>(state.range(0));
  // This setting outlasts the call and applies beyond this benchmark. Kernels that take no thread
  // count depend on it alone, while the RunThreaded jobs also get the returned number.
  SetParallelHelperLimit(n == 1 ? 0 : SIZE_MAX);
  return n == 1 ? 1 : OnlineProcessorCount();
}

// Call it after the timed loop, when the iteration count is final. The library divides the total
// by the elapsed time: 10 iterations of 12 Mpixel in 0.5 s give 240 Mpixel/s.
void Report(benchmark::State& state, double pixels = kPixels) {
  state.counters["Mpixel/s"] =
      benchmark::Counter(pixels * double(state.iterations()) / 1e6, benchmark::Counter::kIsRate);
  // Lifts the limit set by Threads, so that a later benchmark that never calls Threads does not
  // inherit a one-thread run.
  SetParallelHelperLimit(SIZE_MAX);
}

void BM_RgbToLab(benchmark::State& state) {
  const std::uint32_t threads = Threads(state);
  // Four bytes for each pixel, allocated before the loop to keep the allocation out of the figure.
  std::vector<std::uint8_t> words(4 * std::size_t{kWidth} * kHeight);
  CALABBitmap runner;
  for (auto _ : state) {
    RgbToLabJobArgs args{Photo().mData, words.data(), kWidth};
    std::int32_t status;
    runner.RunThreaded(
        BitmapJobRequest{const_cast<CRGBABitmap*>(&Photo()), kALabRgbToLab, &args, threads},
        &status);
  }
  Report(state);
}
BENCHMARK(BM_RgbToLab)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_LabToRgb(benchmark::State& state) {
  const std::uint32_t threads = Threads(state);
  std::vector<std::uint8_t> words(4 * std::size_t{kWidth} * kHeight);
  // Packs the three planes into four-byte words, leaving byte 0 of each at zero. Pixel 2, for
  // example, fills bytes 9, 10 and 11.
  for (std::size_t i = 0; i < Lab().PlaneSize(); ++i) {
    words[4 * i + 1] = Lab().mLPlane[i];
    words[4 * i + 2] = Lab().mAPlane[i];
    words[4 * i + 3] = Lab().mBPlane[i];
  }
  CRGBABitmap out;
  out.Create(kWidth, kHeight);
  for (auto _ : state) {
    LabToRgbJobArgs args{words.data(), out.mData, kWidth};
    std::int32_t status;
    out.RunThreaded(BitmapJobRequest{&out, kRgbaLabToRgb, &args, threads}, &status);
  }
  Report(state);
}
BENCHMARK(BM_LabToRgb)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_FromALAB(benchmark::State& state) {
  CRGBABitmap out;
  for (auto _ : state) out.FromALAB(&Lab());
  Report(state);
}
BENCHMARK(BM_FromALAB)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_MedianFilter8(benchmark::State& state) {
  CRGBABitmap out;
  for (auto _ : state) out.MedianFilterFrom(&Photo(), 8);
  Report(state);
}
// One pass over the photo is the whole measurement; without the fixed count the library would
// choose how often to repeat it.
BENCHMARK(BM_MedianFilter8)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

void BM_MedianLightness15(benchmark::State& state) {
  const std::uint32_t threads = Threads(state);
  CALABBitmap out;
  out.Create(kWidth, kHeight);
  for (auto _ : state) {
    MedianLightnessJobArgs args{&Lab(), 15, 0};
    std::int32_t status;
    out.RunThreaded(BitmapJobRequest{&out, kALabMedianLightness, &args, threads}, &status);
  }
  Report(state);
}
BENCHMARK(BM_MedianLightness15)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_EdgeMap(benchmark::State& state) {
  CYBitmap edges;
  for (auto _ : state) Photo().EdgeMap(&edges);
  Report(state);
}
BENCHMARK(BM_EdgeMap)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_BoxBlur65(benchmark::State& state) {
  CLBitmap blurred;
  for (auto _ : state) blurred.BoxBlurFrom(&Luma(), 64);
  Report(state);
}
BENCHMARK(BM_BoxBlur65)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_DownsampleRgba10(benchmark::State& state) {
  CRGBABitmap small;
  // The rate counts the 12 Mpixel read from the photo, not the pixels of the reduced image.
  for (auto _ : state) small.DownsampleFrom(&Photo(), 10);
  Report(state);
}
BENCHMARK(BM_DownsampleRgba10)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_Hysteresis(benchmark::State& state) {
  CMonoBitmap mask;
  for (auto _ : state) mask.HysteresisFrom(&Luma(), 100, 160, false, 5);
  Report(state);
}
BENCHMARK(BM_Hysteresis)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_MaskFromLightness(benchmark::State& state) {
  const std::uint32_t threads = Threads(state);
  CALABBitmap& lab = const_cast<CALABBitmap&>(Lab());
  CMonoBitmap mask, candidates;
  mask.Create(kWidth, kHeight);
  candidates.Create(kWidth, kHeight);
  for (auto _ : state) {
    // Both masks are emptied in each iteration, within the timing, so that no pass starts from the
    // marks of the one before.
    mask.Clear();
    candidates.Clear();
    HysteresisJobArgs args;
    args.plane = lab.mLPlane;
    args.result = &mask;
    args.candidates = &candidates;
    args.low = 120;
    args.high = 180;
    args.maxPasses = 3;
    std::int32_t status;
    lab.RunThreaded(BitmapJobRequest{&lab, kALabSplitLightness, &args, threads}, &status);
    // Runs second because it works on the same args, with the result and candidates the split has
    // just been given. It gets at most two threads: with 8 processors the split asks for 8 and
    // this step for 2.
    lab.RunThreaded(BitmapJobRequest{&lab, kALabGrowLightness, &args, std::min(threads, 2u)},
                    &status);
  }
  Report(state);
}
BENCHMARK(BM_MaskFromLightness)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_TextMask(benchmark::State& state) {
  CYBitmap stretched;
  // Stretch changes the bitmap in place, so it works on a copy; otherwise every later user of Luma
  // would see the stretched values.
  stretched.CopyFrom(&Luma());
  stretched.Stretch(40, 235);
  MaskParams params;
  params.binarizeComponents = 1;
  CMonoBitmap mask;
  for (auto _ : state) stretched.BuildTextMask(&mask, params);
  Report(state);
}
BENCHMARK(BM_TextMask)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

// --- The kernels.

void BM_KernelPerspectiveWarp(benchmark::State& state) {
  // Called for its effect on the helper limit. The count it returns is dropped because the kernel
  // has no parameter for it.
  Threads(state);
  CRGBABitmap out;
  out.Create(kWidth, kHeight);
  const double h[8] = {0.9, 0.05, 100, -0.04, 0.92, 150, 0.00001, 0.00002};
  for (auto _ : state) RunPerspectiveWarp(&Photo(), &out, h);
  Report(state);
}
BENCHMARK(BM_KernelPerspectiveWarp)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_KernelInvertedSobel(benchmark::State& state) {
  Threads(state);
  CYBitmap out;
  for (auto _ : state) RunInvertedSobel(&Luma(), &out);
  Report(state);
}
BENCHMARK(BM_KernelInvertedSobel)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_KernelBoxDownscale4(benchmark::State& state) {
  Threads(state);
  CALABBitmap out;
  for (auto _ : state) RunBoxDownscaleLab(&Lab(), 4, &out);
  Report(state, 3 * kPixels);  // three planes
}
BENCHMARK(BM_KernelBoxDownscale4)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_KernelNearestUpscale4(benchmark::State& state) {
  Threads(state);
  CALABBitmap small, out;
  // The reduction is done once, before the loop, so only the enlargement is timed. Both sides
  // divide by 4 exactly, so 1000 x 750 goes back to 4000 x 3000.
  RunBoxDownscaleLab(&Lab(), 4, &small);
  for (auto _ : state) RunNearestUpscaleLab(&small, 4, kWidth, kHeight, &out);
  Report(state, 3 * kPixels);
}
BENCHMARK(BM_KernelNearestUpscale4)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_KernelRGBAToY(benchmark::State& state) {
  Threads(state);
  CYBitmap y;
  y.Create(kWidth, kHeight);
  for (auto _ : state)
    RunRGBAToY(&Photo(), YRIntArray.data(), YGIntArray.data(), YBIntArray.data(), &y);
  Report(state);
}
BENCHMARK(BM_KernelRGBAToY)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_KernelHistogram(benchmark::State& state) {
  std::uint64_t histogram[256];
  const std::uint8_t* bytes = Luma().mData;
  for (auto _ : state) RunHistogram(&bytes, std::uint64_t{kWidth} * kHeight, histogram);
  Report(state);
}
BENCHMARK(BM_KernelHistogram)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_KernelCleanL(benchmark::State& state) {
  Threads(state);
  CLBitmap upper, confidence;
  // Both inputs are copies of the luma plane: they have the right size and varied values, but are
  // not real estimates made from the page.
  upper.CopyFrom(&Luma());
  confidence.CopyFrom(&Luma());
  std::vector<std::uint8_t> out(std::size_t{kWidth} * kHeight);
  for (auto _ : state)
    RunCleanL(Lab().mLPlane, &upper, &confidence, LutLnUBtoLdiff(), LutLdiffnCCtoDiffAdjusted(),
              out.data());
  Report(state);
}
BENCHMARK(BM_KernelCleanL)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_KernelLUT(benchmark::State& state) {
  Threads(state);
  std::uint8_t table[256];
  // An inverting table, 10 becoming 245. It has an entry for each of the 256 byte values, so no
  // lightness can index past its end.
  for (int i = 0; i < 256; ++i) table[i] = static_cast<std::uint8_t>(255 - i);
  CALABBitmap out;
  for (auto _ : state) RunLToNewL(&Lab(), table, &out);
  Report(state);
}
BENCHMARK(BM_KernelLUT)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_KernelInvertedDifference(benchmark::State& state) {
  Threads(state);
  CALABBitmap b;
  for (auto _ : state) {
    state.PauseTiming();
    // The kernel is handed b as its writable operand, so b is refilled before each run to give
    // every iteration the same input. The pause keeps the cost of copying three planes out of the
    // rate.
    b.CopyFrom(&Lab());
    state.ResumeTiming();
    RunInvertedDifference(&Lab(), &b);
  }
  Report(state, 3 * kPixels);
}
BENCHMARK(BM_KernelInvertedDifference)
    ->Arg(1)
    ->Arg(0)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

void BM_KernelMonoDilate2(benchmark::State& state) {
  Threads(state);
  CMonoBitmap mask, out;
  // The mask is made once outside the timing and serves as the input of every iteration; the
  // result goes to a separate bitmap.
  mask.ThresholdFrom(&Luma(), 100);
  for (auto _ : state) RunMonoDilate(&mask, 2, &out);
  Report(state);
}
BENCHMARK(BM_KernelMonoDilate2)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
