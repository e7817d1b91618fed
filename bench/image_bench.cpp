// Image painting. Resampling a 512 x 512 RGB image into device rows (the
// pipe chain, the padded source buffer and the sampler's rows, pulled as
// the compositor pulls them) at 0.1x, 1x, 4x and rotated by 30 degrees,
// with the filter and with nearest neighbour, in device Mpixel/s. And
// image-heavy corpus pages drawn at 150 dpi beside mutool and pdftoppm
// drawing the same page (their times include starting the process): the
// ratio of the times is the figure.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/codecs/jp2k/jpg2k_stream.h"
#include "engine/colour/unmanaged_color_space.h"
#include "engine/document/document.h"
#include "engine/foundation/base/transient_heap_scope.h"
#include "engine/foundation/data_io/file_data_store.h"
#include "engine/render/document_fonts_installer.h"
#include "engine/render/image/image_sampling.h"
#include "engine/render/testing/page_raster.h"
#include "engine/store/store.h"

namespace {

using namespace morvane;
using namespace morvane::pdf;

constexpr int kSide = 512;

struct ImageCase {
  const char* name;
  Matrix ctm;  // the image's unit square to device space
};

const double kCos30 = std::cos(M_PI / 6), kSin30 = std::sin(M_PI / 6);
const ImageCase kCases[] = {
    {"0.1x", {51.2, 0, 0, -51.2, 0, 51.2}},
    {"1x", {512, 0, 0, -512, 0, 512}},
    {"4x", {2048, 0, 0, -2048, 0, 2048}},
    {"rotated 30", {512 * kCos30, 512 * kSin30, 512 * kSin30, -512 * kCos30, 256, 512}},
};

// range(0): the case; range(1): 1 filtering, 0 nearest neighbour.
void BM_ImageSampling(benchmark::State& state) {
  const ImageCase& which = kCases[state.range(0)];
  const bool filtering = state.range(1) != 0;
  MorvaneContext& context = GetMorvaneContext();
  const color::ColorSpaceRef rgb =
      color::GetUnmanagedColorSpace(color::GetDeviceColorSpaceCache(context), color::kDeviceRGB);
  std::vector<std::uint8_t> samples(kSide * kSide * 3);
  for (std::size_t i = 0; i < samples.size(); ++i)
    samples[i] = static_cast<std::uint8_t>((i * 7 + i / 1536 * 13) & 0xff);
  render::ImageInfo info;
  info.width = info.height = kSide;
  info.bits_per_component = 8;
  info.components = 3;
  info.color_space = rgb;
  const Rectangle box = TransformRectBounds({0, 0, 1, 1}, which.ctm);
  const mvk::int_rectangle device{0, 0, static_cast<std::int32_t>(std::ceil(box.x + box.width)),
                                  static_cast<std::int32_t>(std::ceil(box.y + box.height))};
  std::int64_t pixels = 0;
  for (auto _ : state) {
    mvk::transient_heap_scope scope;
    render::ImageSamplingTarget target;
    target.context = &context;
    target.area = {device, device.x0, device.x1};
    target.space = rgb.get();
    target.filtering = filtering;
    render::BufferImagePipe* pipe =
        render::MakeBufferImagePipe(scope.heap(), info, samples.data(), kSide);
    render::ImageSamplerHandle* handle = nullptr;
    if (!render::MakeImageSampler(scope.heap(), target, which.ctm, info, *pipe, nullptr, false,
                                  handle, nullptr))
      return state.SkipWithError("no sampler");
    render::ImageSamplerRasterPainter* painter =
        render::MakeImageSamplerRasterPainter(scope.heap(), *handle, info.identity);
    const mvk::int_rectangle& out = handle->sampler->outputRectangle();
    painter->SetYImpl(out.y0);
    for (std::int32_t y = out.y0; y < out.y1; ++y) {
      if (y != out.y0) painter->IncrementYImpl();
      painter->SetXImpl(out.x0, out.x1);
    }
    benchmark::DoNotOptimize(painter->triples()[0].colour->row);
    pixels += static_cast<std::int64_t>(out.x1 - out.x0) * (out.y1 - out.y0);
  }
  state.counters["device Mpixel/s"] =
      benchmark::Counter(static_cast<double>(pixels) / 1e6, benchmark::Counter::kIsRate);
  state.SetLabel(std::string(which.name) + (filtering ? " filtering" : " nearest"));
}
BENCHMARK(BM_ImageSampling)->ArgsProduct({{0, 1, 2, 3}, {1, 0}})->Unit(benchmark::kMillisecond);

// Image-heavy pages: a CMYK and a gray Indexed photograph, a JPEG page and
// a large JPEG 2000 image.
const char* const kImagePages[] = {
    "pypdf/023-cmyk-image/cmyk-image.pdf",
    "pypdf/019-grayscale-image/grayscale-image.pdf",
    "pypdf/003-pdflatex-image/pdflatex-image.pdf",
    "pdfjs/test/pdfs/issue5567.pdf",
};

std::filesystem::path ImageCorpusFile(const char* name) {
  return std::filesystem::path(FOLIVO_SOURCE_DIR) / "../shared/corpus" / name;
}

void BM_ImagePageOurs(benchmark::State& state) {
  const std::filesystem::path file = ImageCorpusFile(kImagePages[state.range(0)]);
  if (!std::filesystem::exists(file)) return state.SkipWithError("no corpus");
  render::RegisterJpxDecodeFilter();
  render::InstallDocumentFonts();
  mvk::transient_heap_scope scope;
  mvk::pdf::document doc(mvk::make_engine_unique<store::Store>(
      mvk::make_shared_file_data_store(file.string().c_str())));
  if (!doc.store().Open()) return state.SkipWithError("does not open");
  const store::Dictionary page = doc.store().GetPageDictionary(0);
  for (auto _ : state) benchmark::DoNotOptimize(render::testing::DrawPage(page, doc.caches(), 150));
  state.SetLabel(kImagePages[state.range(0)]);
}
BENCHMARK(BM_ImagePageOurs)->DenseRange(0, 3)->Unit(benchmark::kMillisecond);

// A peer drawing page 1 at 150 dpi, its process included.
void ImagePeerPage(benchmark::State& state, const std::string& command) {
  const std::filesystem::path file = ImageCorpusFile(kImagePages[state.range(0)]);
  const std::string program = command.substr(0, command.find(' '));
  if (!std::filesystem::exists(file) ||
      std::system(("command -v " + program + " >/dev/null 2>&1").c_str()) != 0)
    return state.SkipWithError("no corpus or no peer");
  const std::string run = command + " '" + file.string() + "' >/dev/null 2>&1";
  for (auto _ : state) benchmark::DoNotOptimize(std::system(run.c_str()));
  state.SetLabel(kImagePages[state.range(0)]);
}
void BM_ImagePageMutool(benchmark::State& state) {
  ImagePeerPage(state, "mutool draw -q -r 150 -o /dev/null");
}
BENCHMARK(BM_ImagePageMutool)->DenseRange(0, 3)->Unit(benchmark::kMillisecond)->UseRealTime();
void BM_ImagePagePdftoppm(benchmark::State& state) {
  ImagePeerPage(state, "pdftoppm -r 150 -f 1 -l 1 -ppm");
}
BENCHMARK(BM_ImagePagePdftoppm)->DenseRange(0, 3)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
