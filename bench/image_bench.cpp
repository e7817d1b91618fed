// Image painting. Resampling a 512 x 512 RGB image into device rows (the
// pipe chain, the padded source buffer and the sampler's rows, pulled as
// the compositor pulls them) at 0.1x, 0.5x, 1x, 1.04x, 4x and rotated by
// 30 degrees, with the filter and with nearest neighbour, in device
// Mpixel/s. And image-heavy corpus pages drawn at 150 dpi beside mutool and
// pdftoppm drawing the same page (their times include starting the
// process): the ratio of the times is the figure. And a page of forty
// polygon-clipped images sharing one huge one-bit soft mask beside mutool,
// by CPU time.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <zlib.h>

#include "bench/corpus_page_bench.h"
#include "bench/cpu_seconds.h"
#include "engine/codecs/jp2k/jpg2k_stream.h"
#include "engine/colour/unmanaged_color_space.h"
#include "engine/document/document.h"
#include "engine/foundation/base/transient_heap_scope.h"
#include "engine/foundation/data_io/file_data_store.h"
#include "engine/render/document_fonts_installer.h"
#include "engine/render/image/image_pipes.h"
#include "engine/render/image/image_sampling.h"
#include "engine/render/testing/image_info_support.h"
#include "engine/render/testing/page_raster.h"
#include "engine/store/store.h"
#include "tests/support/pdf_writer.h"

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
    // A 300 dpi scan at 150 dpi, and a 144 dpi image at 150 dpi (4 taps).
    {"0.5x", {256, 0, 0, -256, 0, 256}},
    {"1.04x", {533.3, 0, 0, -533.3, 0, 533.3}},
};

// Makes the sampler of an image drawn by ctm into the target and pulls
// every row of its output through the painter; the pixels drawn, or -1
// when no sampler is made.
std::int64_t SampleEveryRow(mvk::transient_heap& heap, const render::ImageSamplingTarget& target,
                            const Matrix& ctm, const render::ImageInfo& info,
                            render::ImagePipe& pipe) {
  render::ImageSamplerHandle* handle = nullptr;
  if (!render::MakeImageSampler(heap, target, ctm, info, pipe, nullptr, false, handle, nullptr))
    return -1;
  render::ImageSamplerRasterPainter* painter =
      render::MakeImageSamplerRasterPainter(heap, *handle, info.identity);
  const mvk::int_rectangle& out = handle->sampler->outputRectangle();
  painter->SetYImpl(out.y0);
  for (std::int32_t y = out.y0; y < out.y1; ++y) {
    if (y != out.y0) painter->IncrementYImpl();
    painter->SetXImpl(out.x0, out.x1);
  }
  benchmark::DoNotOptimize(painter->triples()[0].colour->row);
  return static_cast<std::int64_t>(out.x1 - out.x0) * (out.y1 - out.y0);
}

// range(0): the case; range(1): 1 filtering, 0 nearest neighbour;
// range(2): 1 a gray image (into the same RGB rows), 0 an RGB one.
void BM_ImageSampling(benchmark::State& state) {
  const ImageCase& which = kCases[state.range(0)];
  const bool filtering = state.range(1) != 0;
  const bool gray = state.range(2) != 0;
  MorvaneContext& context = GetMorvaneContext();
  color::DeviceColorSpaceCache& spaces = color::GetDeviceColorSpaceCache(context);
  const color::ColorSpaceRef rgb = color::GetUnmanagedColorSpace(spaces, color::kDeviceRGB);
  const std::size_t components = gray ? 1 : 3;
  std::vector<std::uint8_t> samples(kSide * kSide * components);
  for (std::size_t i = 0; i < samples.size(); ++i)
    samples[i] = static_cast<std::uint8_t>((i * 7 + i / 1536 * 13) & 0xff);
  render::ImageInfo info;
  info.width = info.height = kSide;
  info.bits_per_component = 8;
  info.components = components;
  info.color_space = gray ? color::GetUnmanagedColorSpace(spaces, color::kDeviceGray) : rgb;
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
    const std::int64_t drawn = SampleEveryRow(scope.heap(), target, which.ctm, info, *pipe);
    if (drawn < 0) return state.SkipWithError("no sampler");
    pixels += drawn;
  }
  state.counters["device Mpixel/s"] =
      benchmark::Counter(static_cast<double>(pixels) / 1e6, benchmark::Counter::kIsRate);
  state.SetLabel(std::string(which.name) + (filtering ? " filtering" : " nearest") +
                 (gray ? " gray" : ""));
}
BENCHMARK(BM_ImageSampling)
    ->ArgsProduct({{0, 1, 2, 3, 4, 5}, {1, 0}, {0, 1}})
    ->Unit(benchmark::kMillisecond);

// The set-up of many small images, as a page of glyph-like stencils or
// small gray images has them: range(0) 0, 1,000 one-bit 7 x 10 images
// with Decode [1 0] drawn at 2.3x; 1, 1,000 gray 30 x 40 images drawn at
// 0.8x into RGB. Each made (pipes, buffer, sampler) and every row pulled.
void BM_SmallImages(benchmark::State& state) {
  const bool stencil = state.range(0) == 0;
  MorvaneContext& context = GetMorvaneContext();
  color::DeviceColorSpaceCache& spaces = color::GetDeviceColorSpaceCache(context);
  const color::ColorSpaceRef gray = color::GetUnmanagedColorSpace(spaces, color::kDeviceGray);
  const color::ColorSpaceRef rgb = color::GetUnmanagedColorSpace(spaces, color::kDeviceRGB);
  const std::int32_t w = stencil ? 7 : 30, h = stencil ? 10 : 40;
  render::ImageInfo info = render::testing::TestImageInfo(w, h, stencil ? 1 : 8, 1);
  info.color_space = gray;
  const double inverted[] = {1, 0};
  if (stencil) {
    info.decode = inverted;
    info.inverted = true;
  }
  std::vector<std::uint8_t> samples(info.RowBytes() * h);
  for (std::size_t i = 0; i < samples.size(); ++i)
    samples[i] = static_cast<std::uint8_t>(i * 2654435761u >> 13);
  const double scale = stencil ? 2.3 : 0.8;
  const Matrix ctm{w * scale, 0, 0, -h * scale, 0.3, h * scale + 0.6};
  const mvk::int_rectangle device{0, 0, static_cast<std::int32_t>(w * scale) + 2,
                                  static_cast<std::int32_t>(h * scale) + 2};
  for (auto _ : state) {
    for (int image = 0; image < 1000; ++image) {
      mvk::transient_heap_scope scope;
      render::ImageSamplingTarget target;
      target.context = &context;
      target.area = {device, device.x0, device.x1};
      target.space = stencil ? gray.get() : rgb.get();
      render::BufferImagePipe* pipe =
          render::MakeBufferImagePipe(scope.heap(), info, samples.data(), h);
      if (SampleEveryRow(scope.heap(), target, ctm, info, *pipe) < 0)
        return state.SkipWithError("no sampler");
    }
  }
  state.SetLabel(stencil ? "1-bit 7 x 10" : "gray 30 x 40");
}
BENCHMARK(BM_SmallImages)->DenseRange(0, 1)->Unit(benchmark::kMillisecond);

// The reducing end of a pipe chain over a 4,096 x 512 image, every row
// pulled: range(0) 0, a 1-bit mask widened then halved both ways; 1, RGB
// rows reduced by 4 both ways. In source Mpixel/s.
void BM_ReducingPipes(benchmark::State& state) {
  constexpr std::int32_t kWidth = 4096, kHeight = 512;
  const bool mask = state.range(0) == 0;
  const std::uint64_t p = mask ? 1 : 3;
  const render::ImageInfo info = render::testing::TestImageInfo(kWidth, kHeight, mask ? 1 : 8, p);
  std::vector<std::uint8_t> samples(mask ? kWidth / 8 * kHeight : p * kWidth * kHeight);
  for (std::size_t i = 0; i < samples.size(); ++i)
    samples[i] = static_cast<std::uint8_t>(i * 2654435761u >> 11);
  const std::int32_t shift = mask ? 1 : 2;
  for (auto _ : state) {
    mvk::transient_heap_scope scope;
    render::ImagePipe* pipe =
        render::MakeBufferImagePipe(scope.heap(), info, samples.data(), kHeight);
    if (mask) pipe = render::MakeDecoderImagePipe(scope.heap(), info, 1, *pipe);
    pipe = render::MakeHorizThumbnailImagePipe(scope.heap(), p, *pipe, shift);
    pipe = render::MakeVertThumbnailImagePipe(scope.heap(), p, *pipe, shift);
    for (std::int32_t y = 0; y < kHeight >> shift; ++y) benchmark::DoNotOptimize(pipe->NextRow());
  }
  state.counters["source Mpixel/s"] =
      benchmark::Counter(static_cast<double>(state.iterations()) * kWidth * kHeight / 1e6,
                         benchmark::Counter::kIsRate);
}
BENCHMARK(BM_ReducingPipes)->DenseRange(0, 1)->Unit(benchmark::kMillisecond);

// Interleaved rows split into the source buffer's planes, as the buffer
// is filled: range(0) channels (3 RGB, 4 CMYK), 4,096-pixel rows, in
// Mpixel/s.
void BM_SplitIntoPlanes(benchmark::State& state) {
  constexpr std::int64_t kWidth = 4096, kRows = 64;
  const std::int64_t channels = state.range(0);
  std::vector<std::uint8_t> rows(static_cast<std::size_t>(kWidth * channels * kRows));
  for (std::size_t i = 0; i < rows.size(); ++i)
    rows[i] = static_cast<std::uint8_t>(i * 2654435761u >> 11);
  std::vector<std::uint8_t> planes(static_cast<std::size_t>(kWidth * channels));
  for (auto _ : state) {
    for (std::int64_t y = 0; y < kRows; ++y)
      render::image_sampling_detail::SplitIntoPlanes(rows.data() + y * kWidth * channels, kWidth,
                                                     channels, planes.data(), kWidth);
    benchmark::DoNotOptimize(planes.data());
  }
  state.counters["Mpixel/s"] = benchmark::Counter(
      static_cast<double>(state.iterations()) * kWidth * kRows / 1e6, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_SplitIntoPlanes)->DenseRange(3, 4);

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
  render::RegisterJpxDecodeFilter();
  render::InstallDocumentFonts();
  folivo::bench::DrawCorpusPageOurs(state, ImageCorpusFile(kImagePages[state.range(0)]),
                                    kImagePages[state.range(0)]);
}
BENCHMARK(BM_ImagePageOurs)->DenseRange(0, 3)->Unit(benchmark::kMillisecond);

void BM_ImagePageMutool(benchmark::State& state) {
  folivo::bench::DrawCorpusPagePeer(state, ImageCorpusFile(kImagePages[state.range(0)]),
                                    folivo::bench::kMutoolDraw150, kImagePages[state.range(0)]);
}
BENCHMARK(BM_ImagePageMutool)->DenseRange(0, 3)->Unit(benchmark::kMillisecond)->UseRealTime();
void BM_ImagePagePdftoppm(benchmark::State& state) {
  folivo::bench::DrawCorpusPagePeer(state, ImageCorpusFile(kImagePages[state.range(0)]),
                                    folivo::bench::kPdftoppm150, kImagePages[state.range(0)]);
}
BENCHMARK(BM_ImagePagePdftoppm)->DenseRange(0, 3)->Unit(benchmark::kMillisecond)->UseRealTime();

// One page of forty images, each clipped by a polygon (q m l l l h W* n cm
// Do Q), all one 64 x 64 RGB image whose soft mask has 34,862 x 4,332
// one-bit samples (opaque on the left three fifths, a diagonal cut out),
// Flate-compressed. Written once into the temporary folder; empty when it
// cannot be.
std::string FortyClippedImagesPdf() {
  static const std::string path = [] {
    constexpr int kWidth = 34862, kHeight = 4332, kRowBytes = (kWidth + 7) / 8;
    std::string mask(static_cast<std::size_t>(kRowBytes) * kHeight, '\0');
    for (int y = 0; y < kHeight; ++y) {
      char* row = mask.data() + static_cast<std::size_t>(y) * kRowBytes;
      std::fill(row, row + kRowBytes * 3 / 5, '\xff');
      std::fill_n(row + static_cast<std::size_t>(y) * kRowBytes / kHeight, 8, '\0');
    }
    std::string image;
    for (int i = 0; i < 64 * 64; ++i) image += "\xc8\x28\x28";
    auto deflate = [](const std::string& data) {
      uLongf size = compressBound(data.size());
      std::string out(size, '\0');
      if (compress2(reinterpret_cast<Bytef*>(out.data()), &size,
                    reinterpret_cast<const Bytef*>(data.data()), data.size(), 6) != Z_OK)
        return std::string();
      out.resize(size);
      return out;
    };
    std::string content;
    char item[200];
    for (int i = 0; i < 40; ++i) {
      const int x = 20 + i % 5 * 110, y = 20 + i / 5 * 95;
      std::snprintf(item, sizeof item,
                    "q %d %d m %d %d l %d %d l %d %d l h W* n 100 0 0 80 %d %d cm /I Do Q ", x, y,
                    x + 100, y + 5, x + 95, y + 80, x + 3, y + 75, x, y);
      content += item;
    }
    const std::string packed_image = deflate(image), packed_mask = deflate(mask);
    auto stream = [](const std::string& dictionary, const std::string& data) {
      return "<< " + dictionary + " /Length " + std::to_string(data.size()) + " >>\nstream\n" +
             data + "\nendstream";
    };
    const std::vector<std::string> objects = {
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /XObject << /I 5 0 "
        "R >> >> /Contents 4 0 R >>",
        stream("", content),
        stream("/Type /XObject /Subtype /Image /Width 64 /Height 64 /ColorSpace /DeviceRGB "
               "/BitsPerComponent 8 /SMask 6 0 R /Filter /FlateDecode",
               packed_image),
        stream("/Type /XObject /Subtype /Image /Width 34862 /Height 4332 /ColorSpace /DeviceGray "
               "/BitsPerComponent 1 /Filter /FlateDecode",
               packed_mask)};
    const std::string pdf = folivo::testing::WritePdf(objects);
    const std::filesystem::path file =
        std::filesystem::temp_directory_path() / "folivo-bench-forty-clipped-images.pdf";
    std::ofstream out(file, std::ios::binary);
    out << pdf;
    return packed_mask.empty() || !out.flush() ? std::string() : file.string();
  }();
  return path;
}

// Each iteration runs `folivo render` of the page at 150 dpi, then mutool
// drawing it, each a process of its own as a user runs them; cpu_ratio is
// ours over mutool's (the goal: 2 or less).
void BM_FortyClippedImagesBesideMutool(benchmark::State& state) {
  const std::string file = FortyClippedImagesPdf();
  if (file.empty()) return state.SkipWithError("cannot write the page");
  folivo::bench::RenderPageBesideMutool(state, FOLIVO_BINARY, file, false);
}
BENCHMARK(BM_FortyClippedImagesBesideMutool)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
