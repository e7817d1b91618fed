/*
 * Checks that RGB-to-gray buffer converters give the same grays whichever way a row's layout is
 * walked, and pins the weights behind them. The tests fill the bytes of a Row, have the fixture
 * build a converter over the cursors of two rows, run ConvertSpan and look at the destination's
 * bytes. Dynamic casts tell which instance the factory chose, so a layout that slips onto another
 * path fails even where its grays are right. The converters live on the thread's transient heap
 * and are used while the fixture's scope is open.
 */
#include "engine/colour/buffer_converters.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

#include "engine/colour/unmanaged_color_space.h"
#include "engine/foundation/base/transient_heap_scope.h"

namespace morvane::color {
namespace {

using imaging_model::PlaneCursor;
using imaging_model::PlaneDescriptor;

// One row of a plane of the given layout, origin x 0.
struct Row {
  // The cursor points into this same object, so a Row has to stay where it was built: a copy's
  // cursor would still address the first one's origin, descriptor and bytes. Growing data
  // afterwards could move the bytes away from the cursor too.
  Row(PlaneDescriptor d, std::size_t bytes) : descriptor(d), data(bytes) {
    cursor.origin = &origin;
    cursor.descriptor = &descriptor;
    cursor.data = data.data();
    cursor.SetRow(0);
  }
  PlaneDescriptor descriptor;
  mvk::int_rectangle origin{0, 0, 1 << 20, 1};
  std::vector<std::uint8_t> data;
  PlaneCursor cursor;
};

class BufferConverters : public ::testing::Test {
 protected:
  template <class ST>
  imaging_model::BufferConverter<ST>* Gray(Row& source, Row& destination, bool linear) {
    DeviceColorSpaceCache& cache = GetDeviceColorSpaceCache(GetMorvaneContext());
    auto rgb = GetUnmanagedColorSpace(cache, kDeviceRGB);
    auto gray = GetUnmanagedColorSpace(cache, kDeviceGray);
    ColorConverter<ST>* c;
    // Chosen at compile time because c's type follows ST, so each instantiation holds just the
    // factory for its own signal.
    if constexpr (kIsByteSignal<ST>)
      c = rgb->MakeByteConverter(*gray, 1, 1, linear);
    else
      c = rgb->MakeDoubleConverter(*gray, 1, 1, linear);
    return c->MakeBufferConverter(&source.cursor, &destination.cursor);
  }
  // Lives as long as the test's fixture, so the raw pointers Gray returns need no delete and must
  // not be kept beyond the test.
  mvk::transient_heap_scope scope_;
};

// Red is at byte 2 of a pixel and the step of -1 leads to green at 1 and blue at 0; the next pixel
// is 4 bytes on, and byte 3 takes no part.
const PlaneDescriptor kBgrx{3, 2, -1, 4, 0, 1};
// The gray of pixel x goes to byte x + 1, so n pixels need n + 1 bytes.
const PlaneDescriptor kGrayAtOne{1, 1, 0, 1, 0, 1};

using FastInstance = imaging_model::BufferConverterImpl<
    imaging_model::ByteSignal,
    imaging_model::component_walkers::const_SpecializedRasterXWalker<unsigned char, 2, -1, 3, 4>,
    imaging_model::component_walkers::SpecializedRasterXWalker<unsigned char, 1, 0, 1, 1>,
    color_detail::DeviceGrayFromDeviceRGBOperation<imaging_model::ByteSignal>>;

TEST_F(BufferConverters, FastLayoutGivesTheTableGrays) {
  Row source(kBgrx, 4 * 4), destination(kGrayAtOne, 5);
  // Red, blue, white and a dark gray, in blue-green-red order with a filler 9. Red gives (19584 +
  // 127) >> 8 = 76, one short of the 19712 that would make 77; blue gives (7181 + 127) >> 8 = 28.
  const std::uint8_t pixels[] = {0, 0, 255, 9, 255, 0, 0, 9, 255, 255, 255, 9, 7, 7, 7, 9};
  std::copy(std::begin(pixels), std::end(pixels), source.data.begin());
  auto* span = Gray<imaging_model::ByteSignal>(source, destination, false);
  EXPECT_NE(dynamic_cast<FastInstance*>(span), nullptr);
  span->ConvertSpan(0, 4);
  EXPECT_EQ(destination.data, (std::vector<std::uint8_t>{0, 76, 28, 255, 7}));
  // A value none of the four grays has, so that a write by the empty span would show.
  std::fill(destination.data.begin(), destination.data.end(), 99);
  span->ConvertSpan(2, 2);  // empty span
  EXPECT_EQ(destination.data, std::vector<std::uint8_t>(5, 99));
}

using FastPlaneInstance = imaging_model::BufferConverterImpl<
    imaging_model::ByteSignal,
    imaging_model::component_walkers::const_SpecializedRasterXWalker<unsigned char, 2, -1, 3, 4>,
    imaging_model::component_walkers::SpecializedRasterXWalker<unsigned char, 0, 0, 1, 1>,
    color_detail::DeviceGrayFromDeviceRGBOperation<imaging_model::ByteSignal>>;

TEST_F(BufferConverters, GenericLayoutsGiveTheFastGrays) {
  std::mt19937 random(1234);
  std::vector<std::uint8_t> rgb(3 * 500);
  for (auto& v : rgb) v = static_cast<std::uint8_t>(random());
  // The fast layout and two others: interleaved RGB and planar-ish RGB at
  // step 2.
  Row fast(kBgrx, 4 * 500), fast_out(kGrayAtOne, 501);
  Row packed({3, 0, 1, 3, 0, 1}, 3 * 500), packed_out({1, 0, 0, 2, 0, 1}, 1000);
  // Component i of pixel x is at 7x + 1 + 2i, the formula the fill loop below uses.
  Row wide({3, 1, 2, 7, 0, 1}, 7 * 500 + 8), wide_out({-1, 0, 0, 1, 0, 1}, 500);
  // A plane of its own (a luminosity mask's): the second fast instance.
  Row plane_out({1, 0, -1, 1, 0, 1}, 500);
  for (int x = 0; x < 500; ++x) {
    for (int i = 0; i < 3; ++i) {
      fast.data[4 * x + 2 - i] = rgb[3 * x + i];
      packed.data[3 * x + i] = rgb[3 * x + i];
      wide.data[7 * x + 1 + 2 * i] = rgb[3 * x + i];
    }
  }
  Gray<imaging_model::ByteSignal>(fast, fast_out, false)->ConvertSpan(0, 500);
  auto* generic = Gray<imaging_model::ByteSignal>(packed, packed_out, false);
  EXPECT_EQ(dynamic_cast<FastInstance*>(generic), nullptr);
  generic->ConvertSpan(0, 500);
  Gray<imaging_model::ByteSignal>(wide, wide_out, false)->ConvertSpan(0, 500);
  // Same source as the first conversion; the destination's first offset of 0 instead of 1 is what
  // selects the other instance.
  auto* plane = Gray<imaging_model::ByteSignal>(fast, plane_out, false);
  EXPECT_NE(dynamic_cast<FastPlaneInstance*>(plane), nullptr);
  plane->ConvertSpan(0, 500);
  for (int x = 0; x < 500; ++x) {
    ASSERT_EQ(packed_out.data[2 * x], fast_out.data[x + 1]) << x;
    ASSERT_EQ(wide_out.data[x], fast_out.data[x + 1]) << x;
    ASSERT_EQ(plane_out.data[x], fast_out.data[x + 1]) << x;
  }
}

TEST_F(BufferConverters, FastSpansMatchThePerPixelWalkersFromAnyStart) {
  // The fast instances read their layout once per span; the generic
  // walkers over the same rows read it for each component.
  using GenericSource =
      imaging_model::component_walkers::const_GenericRasterXWalker<imaging_model::ByteSignal>;
  using GenericDestination =
      imaging_model::component_walkers::GenericRasterXWalker<imaging_model::ByteSignal>;
  using Generic = imaging_model::BufferConverterImpl<
      imaging_model::ByteSignal, GenericSource, GenericDestination,
      color_detail::DeviceGrayFromDeviceRGBOperation<imaging_model::ByteSignal>>;
  std::mt19937 random(77);
  for (const PlaneDescriptor& gray : {kGrayAtOne, PlaneDescriptor{1, 0, -1, 1, 0, 1}}) {
    for (int x0 = 0; x0 < 4; ++x0) {
      for (int n : {0, 1, 2, 3, 5, 17, 63}) {
        // 70 pixels are enough for the furthest span, which ends at 3 + 63 = 66.
        Row source(kBgrx, 4 * 70), fast(gray, 71), slow(gray, 71);
        for (auto& v : source.data) v = static_cast<std::uint8_t>(random());
        for (auto& v : fast.data) v = static_cast<std::uint8_t>(random());
        // Both rows start from the same random bytes, so comparing them whole also catches a write
        // outside the span. The sizes are equal, so the assignment keeps the buffer that slow's
        // cursor points at.
        slow.data = fast.data;
        auto* span = Gray<imaging_model::ByteSignal>(source, fast, false);
        // Without this the comparison could pit the generic walkers against themselves and still
        // pass.
        ASSERT_TRUE(dynamic_cast<FastInstance*>(span) || dynamic_cast<FastPlaneInstance*>(span));
        span->ConvertSpan(x0, x0 + n);
        Generic(GenericSource{&source.cursor}, GenericDestination{&slow.cursor})
            .ConvertSpan(x0, x0 + n);
        EXPECT_EQ(fast.data, slow.data) << x0 << " " << n;
      }
    }
  }
}

TEST_F(BufferConverters, SpanWeightsDifferFromConvert) {
  Row white(kBgrx, 4), out(kGrayAtOne, 2);
  std::fill(white.data.begin(), white.data.end(), 255);
  // The weighted sum for white is about 254.999996, and the expected 254 shows that it is cut off,
  // not rounded.
  Gray<imaging_model::ByteSignal>(white, out, true)->ConvertSpan(0, 1);
  EXPECT_EQ(out.data[1], 254);  // linear flag

  // Doubles laid out as bytes: components 8 apart, pixels 24 apart, hence the memcpy in and out.
  Row dwhite({3, 0, 8, 24, 0, 1}, 24), dout({1, 0, 0, 8, 0, 1}, 8);
  const double ones[3] = {1, 1, 1};
  std::memcpy(dwhite.data.data(), ones, 24);
  Gray<imaging_model::DoubleSignal>(dwhite, dout, false)->ConvertSpan(0, 1);
  double gray;
  std::memcpy(&gray, dout.data.data(), 8);
  EXPECT_EQ(gray, 0.9999999850988388);
  EXPECT_EQ(static_cast<double>(color_detail::kBlueWeightF), 0.10999999940395355);
}

TEST_F(BufferConverters, GrayWeightTables) {
  const auto& t = color_detail::BuildGrayWeightTables();
  // Entries are the weights scaled by 256 and rounded: 0.3 × 256 = 76.8 gives 77, 0.59 × 256 =
  // 151.04 gives 151, 0.11 × 256 = 28.16 gives 28, together 256.
  EXPECT_EQ(t.red[1], 77u);
  EXPECT_EQ(t.green[1], 151u);
  EXPECT_EQ(t.blue[1], 28u);
  EXPECT_EQ(t.red[255], 19584u);
  EXPECT_EQ(t.green[255], 38515u);
  EXPECT_EQ(t.blue[255], 7181u);
  // Rounding each column by itself need not keep this sum, so every index is checked.
  for (std::uint32_t i = 0; i < 256; ++i) EXPECT_EQ(t.red[i] + t.green[i] + t.blue[i], 256 * i);
}

TEST_F(BufferConverters, SlowConverterWalksAnyConverter) {
  DeviceColorSpaceCache& cache = GetDeviceColorSpaceCache(GetMorvaneContext());
  auto cmyk = GetUnmanagedColorSpace(cache, kDeviceCMYK);
  auto rgb = GetUnmanagedColorSpace(cache, kDeviceRGB);
  // Four ink bytes in, three colour bytes out, for two pixels: no ink, which is white, and full
  // cyan.
  Row source({4, 0, 1, 4, 0, 1}, 8), destination({3, 0, 1, 3, 0, 1}, 6);
  const std::uint8_t inks[] = {0, 0, 0, 0, 255, 0, 0, 0};
  std::copy(std::begin(inks), std::end(inks), source.data.begin());
  cmyk->MakeByteConverter(*rgb, 1, 1, false)
      ->MakeBufferConverter(&source.cursor, &destination.cursor)
      ->ConvertSpan(0, 2);
  EXPECT_EQ(destination.data, (std::vector<std::uint8_t>{255, 255, 255, 0, 174, 239}));
}

}  // namespace
}  // namespace morvane::color
