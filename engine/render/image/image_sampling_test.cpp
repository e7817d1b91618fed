#include "engine/render/image/image_sampling.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "engine/colour/image_filter_bank.h"
#include "engine/colour/unmanaged_color_space.h"
#include "engine/foundation/base/exceptions.h"
#include "engine/foundation/base/transient_heap_scope.h"
#include "engine/foundation/data_io/data_store_stream.h"
#include "engine/foundation/data_io/owned_memory_data_store.h"
#include "engine/render/testing/image_info_support.h"

namespace morvane::pdf::render {
namespace {

using Bytes = std::vector<std::uint8_t>;
using imaging_model::FilterDescription;
using imaging_model::FilterKernel;
using testing::TestImageInfo;

color::ColorSpaceRef DeviceSpace(color::ColorFamily family) {
  return color::GetUnmanagedColorSpace(color::GetDeviceColorSpaceCache(GetMorvaneContext()),
                                       family);
}

ImageInfo GrayImage(std::int32_t width, std::int32_t height, std::int64_t bpc = 8) {
  ImageInfo info = TestImageInfo(width, height, bpc, 1);
  info.color_space = DeviceSpace(color::kDeviceGray);
  info.color_space_kind = pdfcolor::kOrdinarySpace;
  return info;
}

ImageSamplingTarget Target(const mvk::int_rectangle& area, const color::ColorSpace& space) {
  ImageSamplingTarget target;
  target.context = &GetMorvaneContext();
  target.area = {area, area.x0, area.x1};
  target.space = &space;
  return target;
}

// Pulls every row of the area through a painter whose samples come from
// walker (colour or shape), one span per row.
Bytes PullRows(imaging_model::RasterPainter& painter, const imaging_model::PlaneCursor& walker,
               const mvk::int_rectangle& area, std::int64_t channel = 0) {
  Bytes out;
  painter.SetYImpl(area.y0);
  for (std::int32_t y = area.y0; y < area.y1; ++y) {
    if (y != area.y0) painter.IncrementYImpl();
    painter.SetXImpl(area.x0, area.x1);
    for (std::int32_t x = area.x0; x < area.x1; ++x)
      out.push_back(walker.At(x)[channel * walker.descriptor->channelStep]);
  }
  return out;
}

// The phase counts of the filters' kernel scales, and for every even count
// from 2 to 32 each phase index reading its own phase's weights: they sum
// to 2,048 and are the kernel at that phase's offsets (a table re-ordered
// around its middle hands some negative phases another phase's row).
TEST(ImageSamplingTest, PhaseTablesReadTheirOwnPhase) {
  for (const auto& [k, phases] : {std::pair{1.0, 32}, {0.3, 10}, {0.28, 10}, {0.05, 2}}) {
    FilterDescription f;
    f.step = k;
    EXPECT_EQ(imaging_model::FilterPhaseCount(f), phases) << k;
  }
  mvk::transient_heap_scope scope;
  for (std::int32_t P = 2; P <= 32; P += 2) {
    // A tent of kernel scale P / 32 (P phases) over the window its radius
    // 32 / P spans.
    FilterDescription f;
    f.kernel = FilterKernel::kTent;
    f.support = 1;
    f.step = P / 32.0;
    f.radius = 1 / f.step;
    f.firstTap = static_cast<std::int32_t>(std::floor(0.5 - f.radius));
    f.lastTap = static_cast<std::int32_t>(std::floor(f.radius + 0.5)) - 1;
    f.taps = f.lastTap - f.firstTap + 1;
    const std::int32_t taps = f.taps;
    f.reach = {-f.lastTap, -f.lastTap, 1 - f.firstTap, 1 - f.firstTap};
    if (taps % 2 == 0) {
      f.reach.x0 = f.reach.y0 = -f.lastTap - 1;
      f.shiftOnNegativePhase = true;
    }
    ASSERT_EQ(imaging_model::FilterPhaseCount(f), P);
    const imaging_model::FilterWeightTable table(scope.heap(), f);
    ASSERT_EQ(table.phases(), P);
    for (std::int32_t phase = -P / 2; phase <= P / 2; ++phase) {
      SCOPED_TRACE(::testing::Message() << "P " << P << " phase " << phase);
      const std::int16_t* w = table.Row(phase);
      const std::int32_t first = f.reach.x0 + (f.shiftOnNegativePhase && phase < 0 ? 1 : 0);
      // Tap j's centre lies at first + j + b from the sample, b = phase / P:
      // its weight is the kernel there, the row normalised to 2,048.
      const double b = static_cast<double>(phase) / P;
      std::vector<double> kernel(taps);
      double total = 0;
      for (std::int32_t j = 0; j < taps; ++j)
        total += kernel[j] = imaging_model::FilterKernelValue(f, f.step * (first + j + b));
      double sum = 0;
      for (std::int32_t j = 0; j < taps; ++j) {
        sum += w[j];
        EXPECT_NEAR(w[j], 2048 * kernel[j] / total, 0.5 + 1e-9) << "tap " << j;
      }
      EXPECT_NEAR(sum, 2048, taps / 2.0 + 1);
    }
  }
}

// A 1 x 1 image enlarged to 100 x 100 pixels gives every pixel its sample.
TEST(ImageSamplingTest, OnePixelUpscaled) {
  mvk::transient_heap_scope scope;
  const color::ColorSpaceRef gray = DeviceSpace(color::kDeviceGray);
  const ImageInfo info = GrayImage(1, 1);
  const std::uint8_t sample = 0x9C;
  BufferImagePipe* pipe = MakeBufferImagePipe(scope.heap(), info, &sample, 1);
  const mvk::int_rectangle area{0, 0, 100, 100};
  ImageSamplerHandle* handle = nullptr;
  imaging_model::RasterPainter* edge = nullptr;
  ASSERT_TRUE(MakeImageSampler(scope.heap(), Target(area, *gray), {100, 0, 0, 100, 0, 0}, info,
                               *pipe, nullptr, false, handle, &edge));
  EXPECT_TRUE(handle->filtering);
  EXPECT_EQ(edge->bounds(), area);
  ImageSamplerRasterPainter* painter =
      MakeImageSamplerRasterPainter(scope.heap(), *handle, info.identity);
  const Bytes rows = PullRows(*painter, *painter->triples()[0].colour, area);
  for (std::size_t i = 0; i < rows.size(); ++i) ASSERT_NEAR(rows[i], 0x9C, 1) << i;
}

// At one device pixel per sample the filter reproduces the samples, the
// last column repeating the last sample (never a sample past the row).
TEST(ImageSamplingTest, IdentityAndLastColumn) {
  const color::ColorSpaceRef rgb = DeviceSpace(color::kDeviceRGB);
  ImageInfo info = TestImageInfo(4, 2, 8, 3);
  info.color_space = rgb;
  const Bytes samples{0,   10,  20,  40,  50,  60,  80, 90, 100, 120, 130, 140,
                      200, 210, 220, 240, 250, 255, 1,  2,  3,   4,   5,   6};
  // The image's unit square is 4 x 2 pixels at (0, 0); filtered and
  // nearest neighbour alike, and the columns past the image repeat the
  // last one.
  for (const bool filtering : {true, false}) {
    SCOPED_TRACE(filtering ? "filtering" : "nearest neighbour");
    mvk::transient_heap_scope scope;
    BufferImagePipe* pipe = MakeBufferImagePipe(scope.heap(), info, samples.data(), 2);
    ImageSamplingTarget target = Target({0, 0, 6, 2}, *rgb);
    target.filtering = filtering;
    ImageSamplerHandle* handle = nullptr;
    ASSERT_TRUE(MakeImageSampler(scope.heap(), target, {4, 0, 0, -2, 0, 2}, info, *pipe, nullptr,
                                 false, handle, nullptr));
    EXPECT_EQ(handle->filtering, filtering);
    EXPECT_EQ(handle->samples, (mvk::int_rectangle{0, 0, 4, 2}));
    EXPECT_EQ(handle->sampler->outputRectangle(), (mvk::int_rectangle{0, 0, 4, 2}));
    ImageSamplerRasterPainter* painter =
        MakeImageSamplerRasterPainter(scope.heap(), *handle, info.identity);
    for (std::int64_t c = 0; c < 3; ++c) {
      const Bytes got = PullRows(*painter, *painter->triples()[0].colour, {0, 0, 6, 2}, c);
      // Device row 0 is the image's top row (sample row 0).
      for (std::int32_t y = 0; y < 2; ++y)
        for (std::int32_t x = 0; x < 6; ++x)
          EXPECT_EQ(got[y * 6 + x], samples[(y * 4 + std::min(x, 3)) * 3 + c])
              << x << "," << y << " c" << c;
    }
  }
}

// A gray image into an RGB buffer fills and pads one plane, which the
// sampler convolves for all three: every channel equals what the same
// image given as RGB pixels of three equal samples gives (split into three
// planes), enlarged, reduced, mirrored and rotated, and nearest neighbour.
TEST(ImageSamplingTest, GrayIntoColourIsSampledInOnePlane) {
  const color::ColorSpaceRef rgb = DeviceSpace(color::kDeviceRGB);
  constexpr std::int32_t kW = 41, kH = 29;
  std::mt19937 random(7);
  Bytes grays(kW * kH), triples;
  for (std::uint8_t& g : grays) {
    g = static_cast<std::uint8_t>(random());
    triples.insert(triples.end(), 3, g);
  }
  const ImageInfo gray = GrayImage(kW, kH);
  ImageInfo colour = TestImageInfo(kW, kH, 8, 3);
  colour.color_space = rgb;
  const double c = std::cos(0.5), s = std::sin(0.5);
  const Matrix ctms[] = {{95, 0, 0, -70, 3, 72},
                         {25, 0, 0, -18, 1, 19},
                         {-60, 0, 0, 45, 62, 0},
                         {40 * c, 40 * s, -30 * s, 30 * c, 30, 2}};
  const mvk::int_rectangle area{0, 0, 100, 75};
  for (const Matrix& ctm : ctms)
    for (const bool filtering : {true, false}) {
      SCOPED_TRACE(::testing::Message() << ctm.a << " " << ctm.b << (filtering ? "" : " nearest"));
      mvk::transient_heap_scope scope;
      ImageSamplingTarget target = Target(area, *rgb);
      target.filtering = filtering;
      ImageSamplerHandle* one = nullptr;
      ImageSamplerHandle* three = nullptr;
      ASSERT_TRUE(MakeImageSampler(scope.heap(), target, ctm, gray,
                                   *MakeBufferImagePipe(scope.heap(), gray, grays.data(), kH),
                                   nullptr, false, one, nullptr));
      ASSERT_TRUE(MakeImageSampler(scope.heap(), target, ctm, colour,
                                   *MakeBufferImagePipe(scope.heap(), colour, triples.data(), kH),
                                   nullptr, false, three, nullptr));
      EXPECT_EQ(one->single_plane, filtering);
      EXPECT_FALSE(three->single_plane);
      ImageSamplerRasterPainter* a = MakeImageSamplerRasterPainter(scope.heap(), *one, {});
      ImageSamplerRasterPainter* b = MakeImageSamplerRasterPainter(scope.heap(), *three, {});
      for (std::int64_t channel = 0; channel < 3; ++channel)
        EXPECT_EQ(PullRows(*a, *a->triples()[0].colour, area, channel),
                  PullRows(*b, *b->triples()[0].colour, area, channel))
            << channel;
    }
}

// An image whose data end early paints the rows it has, zeros below.
TEST(ImageSamplingTest, TruncatedImagePaintsItsRows) {
  mvk::transient_heap_scope scope;
  const color::ColorSpaceRef gray = DeviceSpace(color::kDeviceGray);
  const ImageInfo info = GrayImage(4, 4);
  const std::string data = "\xF0\xF0\xF0\xF0\xE0\xE0";  // 1.5 rows
  StreamImagePipe* pipe = MakeStreamImagePipe(
      scope.heap(), nullptr, info,
      mvk::make_data_store_stream(
          std::make_shared<mvk::owned_memory_data_store>(data.data(), data.size())));
  const mvk::int_rectangle area{0, 0, 4, 4};
  ImageSamplerHandle* handle = nullptr;
  ASSERT_TRUE(MakeImageSampler(scope.heap(), Target(area, *gray), {4, 0, 0, -4, 0, 4}, info, *pipe,
                               nullptr, false, handle, nullptr));
  EXPECT_EQ(handle->rows_read, 2);
  ImageSamplerRasterPainter* painter =
      MakeImageSamplerRasterPainter(scope.heap(), *handle, info.identity);
  const Bytes got = PullRows(*painter, *painter->triples()[0].colour, area);
  EXPECT_EQ(got, (Bytes{0xF0, 0xF0, 0xF0, 0xF0, 0xE0, 0xE0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
}

// A 2,000,000,000 x 2,000,000,000 image with 10 bytes of data shown at
// 100 x 100 pixels: refused as unsupported before any buffer is made.
TEST(ImageSamplingTest, HugeImageIsRefusedBeforeAllocating) {
  mvk::transient_heap_scope scope;
  const color::ColorSpaceRef gray = DeviceSpace(color::kDeviceGray);
  const ImageInfo info = GrayImage(2000000000, 2000000000);
  const std::string data(10, '\x7F');
  StreamImagePipe* pipe = MakeStreamImagePipe(
      scope.heap(), nullptr, info,
      mvk::make_data_store_stream(
          std::make_shared<mvk::owned_memory_data_store>(data.data(), data.size())));
  ImageSamplerHandle* handle = nullptr;
  EXPECT_THROW(
      MakeImageSampler(scope.heap(), Target({0, 0, 200, 200}, *gray), {100, 0, 0, 100, 50, 50},
                       info, *pipe, nullptr, false, handle, nullptr),
      mvk::unimplemented);
}

// Stencil masks sample their coverage; an image outside the area or one
// that paints nothing gives no sampler; a singular matrix none either.
TEST(ImageSamplingTest, MasksAndNothingToPaint) {
  mvk::transient_heap_scope scope;
  const color::ColorSpaceRef gray = DeviceSpace(color::kDeviceGray);
  ImageInfo mask = TestImageInfo(8, 1, 1, 1);
  mask.image_mask = true;
  mask.inverted = true;  // coverage where samples are 0
  const double decode[2] = {1, 0};
  mask.decode = decode;
  const std::uint8_t bits = 0x0F;
  BufferImagePipe* pipe = MakeBufferImagePipe(scope.heap(), mask, &bits, 1);
  ImageSamplerHandle* handle = nullptr;
  const mvk::int_rectangle area{0, 0, 8, 1};
  ASSERT_TRUE(MakeImageSampler(scope.heap(), Target(area, *gray), {8, 0, 0, 1, 0, 0}, mask, *pipe,
                               nullptr, false, handle, nullptr));
  ImageSamplerMaskRasterPainter* painter = MakeImageSamplerMaskRasterPainter(scope.heap(), *handle);
  EXPECT_EQ(painter->triples()[0].shape, painter->triples()[0].alpha);
  EXPECT_EQ(PullRows(*painter, *painter->triples()[0].shape, area),
            (Bytes{255, 255, 255, 255, 0, 0, 0, 0}));

  const ImageInfo image = GrayImage(2, 2);
  const Bytes samples(4, 1);
  const struct {
    const char* name;
    Matrix ctm;
    bool paints_nothing;
  } none[] = {
      {"outside", {10, 0, 0, 10, 500, 500}, false},
      {"singular", {0, 0, 0, 0, 1, 1}, false},
      {"paints nothing", {10, 0, 0, 10, 0, 0}, true},
  };
  for (const auto& c : none) {
    SCOPED_TRACE(c.name);
    ImageInfo info = image;
    info.paints_nothing = c.paints_nothing;
    BufferImagePipe* source = MakeBufferImagePipe(scope.heap(), info, samples.data(), 2);
    EXPECT_FALSE(MakeImageSampler(scope.heap(), Target({0, 0, 50, 50}, *gray), c.ctm, info, *source,
                                  nullptr, false, handle, nullptr));
  }
}

// Rows of 1 to 6 channels, widths around the wide loops' blocks (16 and
// 32 pixels) and odd start addresses, split against the pixel loop; the
// bytes between and after the planes stay as they were.
TEST(ImageSamplingTest, SplitIntoPlanesMatchesThePixelLoop) {
  std::mt19937 random(53);
  for (std::int64_t channels = 1; channels <= 6; ++channels)
    for (std::int64_t width : {0, 1, 15, 16, 17, 31, 32, 33, 47, 63, 64, 65, 100, 333}) {
      SCOPED_TRACE(::testing::Message() << channels << " channels, width " << width);
      const std::int64_t skew = width % 7;
      Bytes row(static_cast<std::size_t>(width * channels + skew));
      for (std::uint8_t& b : row) b = static_cast<std::uint8_t>(random());
      const std::int64_t step = width + 5;
      Bytes expected(static_cast<std::size_t>(step * channels + 3), 0xA5);
      for (std::int64_t x = 0; x < width; ++x)
        for (std::int64_t c = 0; c < channels; ++c)
          expected[static_cast<std::size_t>(c * step + x + 1)] =
              row[static_cast<std::size_t>(skew + x * channels + c)];
      Bytes out(expected.size(), 0xA5);
      image_sampling_detail::SplitIntoPlanes(row.data() + skew, width, channels, out.data() + 1,
                                             step);
      EXPECT_EQ(out, expected);
    }
}

}  // namespace
}  // namespace morvane::pdf::render
