// Raster destinations: every pixel layout code's channel format, the
// planes it gives, the formats refused, the gray tone and ordered dither,
// the bounded copy.
#include "docapi/empdf/raster_destination.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "engine/foundation/base/transient_heap_scope.h"

namespace empdf {
namespace {

TEST(RasterDestination, ChannelFormatOfEveryLayout) {
  const struct {
    std::int32_t layout;
    const char* format;
  } rows[] = {{0, "L"},        {1, "RGB"},      {2, "BGR"},      {0x10, "AL"},
              {0x11, "ARGB"},  {0x12, "ABGR"},  {0x20, "LA"},    {0x21, "RGBA"},
              {0x22, "BGRA"},  {0x101, "XRGB"}, {0x102, "XBGR"}, {0x201, "RGBX"},
              {0x202, "BGRX"}, {3, "N"},        {0x23, "N"},     {-1, "N"}};
  for (const auto& row : rows) EXPECT_STREQ(channelFormat(row.layout), row.format) << row.layout;
}

TEST(RasterDestination, PlanesOfTheAcceptedFormats) {
  const struct {
    std::int32_t layout;
    int colours, colourOffset, step, pixelBytes;
    bool alphaInPixels;
    int alphaOffset;
    bool rgb;
  } rows[] = {
      {0x21, 3, 0, 1, 4, true, 3, true},    // RGBA
      {0x22, 3, 2, -1, 4, true, 3, true},   // BGRA
      {0x11, 3, 1, 1, 4, true, 0, true},    // ARGB
      {0x12, 3, 3, -1, 4, true, 0, true},   // ABGR
      {0x201, 3, 0, 1, 4, true, 3, true},   // RGBX: alpha in the padding
      {0x202, 3, 2, -1, 4, true, 3, true},  // BGRX
      {0x101, 3, 1, 1, 4, true, 0, true},   // XRGB
      {0x102, 3, 3, -1, 4, true, 0, true},  // XBGR
      {1, 3, 0, 1, 3, false, 0, true},      // RGB: an alpha plane of its own
      {2, 3, 2, -1, 3, false, 0, true},     // BGR
      {0, 1, 0, 1, 1, false, 0, false},     // L
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.layout);
    mvk::transient_heap_scope scope;
    std::vector<std::uint8_t> pixels(7 * 5 * 4 * 2, 0xAB);
    RasterDestinationCPU* d =
        makeRasterDestinationCPU(scope.heap(), row.layout, pixels.data(), 7 * 8, {0, 0, 7, 5});
    EXPECT_EQ(d->colourPlane().channels, row.colours);
    EXPECT_EQ(d->colourPlane().firstOffset, row.colourOffset);
    EXPECT_EQ(d->colourPlane().channelStep, row.step);
    EXPECT_EQ(d->colourPlane().pixelBytes, row.pixelBytes);
    EXPECT_EQ(d->GetRowBytes(), 7 * 8);
    EXPECT_EQ(d->coloursAreRGB(), row.rgb);
    EXPECT_EQ(d->GetPixels(), pixels.data());
    EXPECT_FALSE(d->IsAccelerated());
    ASSERT_TRUE(d->hasAlphaPlane());
    const PlaneLayoutRecord record = d->GetPlaneLayout();
    EXPECT_EQ(record.reversed, row.step == -1);
    EXPECT_EQ(record.separateAlpha, row.alphaInPixels ? 0 : 1);
    const morvane::imaging_model::PlaneView* alpha = d->GetPlaneViews()[1];
    ASSERT_NE(alpha, nullptr);
    EXPECT_EQ(d->GetPlaneViews()[0], nullptr);
    if (row.alphaInPixels) {
      EXPECT_EQ(d->alphaPlane().firstOffset, row.alphaOffset);
      EXPECT_EQ(alpha->data, pixels.data());
      EXPECT_EQ(alpha->descriptor->xStep, row.pixelBytes);
    } else {
      // width x height zeroed bytes, rows as wide as the raster.
      EXPECT_NE(alpha->data, pixels.data());
      EXPECT_EQ(alpha->descriptor->yStep, 7);
      for (int i = 0; i < 35; ++i) EXPECT_EQ(d->alphaBuffer()[i], 0);
    }
  }
}

TEST(RasterDestination, RefusedFormats) {
  const struct {
    std::int32_t layout;
    const char* message;
  } rows[] = {{0x20, "Unsupported monocrhome channel format."},
              {0x10, "Unsupported monocrhome channel format."},
              {3, "Unrecognized channel in channel format."},
              {0x4242, "Unrecognized channel in channel format."}};
  for (const auto& row : rows) {
    mvk::transient_heap_scope scope;
    std::uint8_t pixels[16] = {};
    try {
      makeRasterDestinationCPU(scope.heap(), row.layout, pixels, 4, {0, 0, 1, 1});
      ADD_FAILURE() << row.layout << " accepted";
    } catch (const std::invalid_argument& e) {
      EXPECT_STREQ(e.what(), row.message) << row.layout;
    }
  }
}

TEST(RasterDestination, AcceleratedDestinationHasNoPixels) {
  mvk::transient_heap_scope scope;
  RasterDestinationAccelerated* d =
      makeRasterDestinationAccelerated(scope.heap(), 0x202, nullptr, 64, {0, 0, 16, 16});
  EXPECT_TRUE(d->IsAccelerated());
  EXPECT_EQ(d->GetPixels(), nullptr);
  // On the GPU only a real alpha byte counts: BGRX has none.
  EXPECT_EQ(d->GetPlaneLayout().separateAlpha, 1);
  EXPECT_EQ(d->GetPlaneViews()[2]->noData, 1);
}

// A w x h gray rectangle of one value.
std::vector<std::uint8_t> Gray(int w, int h, std::uint8_t v) {
  return std::vector<std::uint8_t>(static_cast<std::size_t>(w) * h, v);
}

TEST(RasterDestination, ToneAndDither) {
  // Two levels on 128 at the device origin: 128 + 71 and 128 + 14 stay
  // below 255, 128 + 241 does not.
  std::vector<std::uint8_t> g = Gray(6, 6, 128);
  applyToneAndDither(g.data(), 0, 0, 6, 6, 6, nullptr, 1);
  EXPECT_EQ(g[0], 0);
  EXPECT_EQ(g[6 + 1], 0);
  EXPECT_EQ(g[6 + 2], 255);
  // The pattern is anchored to the device: a rectangle starting at x = 7
  // uses column 1 first (row 0: 184, so 128 becomes 255).
  g = Gray(3, 1, 128);
  applyToneAndDither(g.data(), 7, 0, 3, 1, 3, nullptr, 1);
  EXPECT_EQ(g[0], 255);
  EXPECT_EQ(g[1], 0);  // column 2: 99
  // Four levels: 0 stays 0 (the largest threshold is 80), 255 stays 255.
  g = Gray(4, 4, 0);
  applyToneAndDither(g.data(), 0, 0, 4, 4, 4, nullptr, 2);
  for (std::uint8_t v : g) EXPECT_EQ(v, 0);
  g = Gray(4, 4, 255);
  applyToneAndDither(g.data(), 0, 0, 4, 4, 4, nullptr, 2);
  for (std::uint8_t v : g) EXPECT_EQ(v, 255);
  // Eight levels: 100 + D3 gives 109 (100 + 12 at column 2) or 73.
  g = Gray(3, 1, 100);
  applyToneAndDither(g.data(), 0, 0, 3, 1, 3, nullptr, 3);
  EXPECT_EQ(g[0], 73);   // 108
  EXPECT_EQ(g[1], 109);  // 124
  EXPECT_EQ(g[2], 109);  // 112
  // Mode 0: the table alone; without a table nothing changes.
  std::uint8_t invert[256];
  for (int i = 0; i < 256; ++i) invert[i] = static_cast<std::uint8_t>(255 - i);
  g = Gray(2, 2, 10);
  applyToneAndDither(g.data(), 0, 0, 2, 2, 2, invert, 0);
  EXPECT_EQ(g[3], 245);
  g = Gray(2, 2, 10);
  applyToneAndDither(g.data(), 0, 0, 2, 2, 2, nullptr, 0);
  applyToneAndDither(g.data(), 0, 0, 2, 2, 2, nullptr, 7);
  EXPECT_EQ(g[3], 10);
  // A stride wider than the rectangle leaves the bytes between rows.
  g = Gray(4, 2, 10);
  applyToneAndDither(g.data(), 0, 0, 2, 2, 4, invert, 0);
  EXPECT_EQ(g[1], 245);
  EXPECT_EQ(g[2], 10);
  EXPECT_EQ(g[5], 245);
}

TEST(RasterDestination, SafeMemcpy) {
  char destination[3] = {'a', 'b', 'c'};
  EXPECT_EQ(safeMemcpy(destination, 3, "wxyz", 4), -2);
  EXPECT_EQ(std::string(destination, 3), "abc");
  EXPECT_EQ(safeMemcpy(nullptr, 3, "x", 1), -1);
  EXPECT_EQ(safeMemcpy(destination, 3, nullptr, 1), -1);
  EXPECT_EQ(safeMemcpy(destination, 3, "xyz", 3), 0);
  EXPECT_EQ(std::string(destination, 3), "xyz");
}

}  // namespace
}  // namespace empdf
