// Surfaces and bitmaps: fills, night-mode flips and pixel access.
#include "viewer/core/kn_surface.h"

#include <gtest/gtest.h>

#include <vector>

namespace folivo {
namespace {

// The point must lie within the bitmap, since checkOut's answer is read without a null test. The
// bytes are returned as ints so that a failed comparison prints numbers.
std::vector<int> bytesAt(KNBitmap& bitmap, int x, int y) {
  std::size_t stride = 0;
  const std::uint8_t* p = bitmap.checkOut(x, y, x + 1, y + 1, &stride);
  std::vector<int> out;
  for (std::size_t i = 0; i < bitmap.getBytesPerPixel(); ++i) out.push_back(p[i]);
  return out;
}

// Layout 0x14 shows the two parts adding up: bit 0x4 gives 2 colour bytes and bit 0x10 one more, 3
// in all.
TEST(Surfaces, BytesPerPixelFollowTheLayoutBits) {
  for (auto [layout, bytes] : std::vector<std::pair<int, std::size_t>>{
           {34, 4}, {514, 4}, {17, 4}, {1, 3}, {0, 1}, {4, 2}, {0x14, 3}})
    EXPECT_EQ(bytesPerPixelOf(layout), bytes) << layout;
}

// The colour 0x123456 has three different bytes, so a wrong order cannot pass unnoticed.
TEST(Surfaces, FillStoresTheLayoutsBytes) {
  struct Case {
    int layout;
    std::vector<int> bytes;
  } cases[] = {
      {34, {0x56, 0x34, 0x12, 0xFF}},   // blue, green, red, alpha
      {514, {0x56, 0x34, 0x12, 0xFF}},  // blue, green, red, padding
      {17, {0xFF, 0x12, 0x34, 0x56}},   // alpha, red, green, blue
      {33, {0x12, 0x34, 0x56, 0xFF}},   // red, green, blue, alpha
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.layout);
    KNBitmap bitmap({4, 3}, c.layout, {});
    // Covers columns 1 and 2 of rows 1 and 2: (2, 2) is the last pixel filled, while (3, 1) lies
    // just past the exclusive right edge and stays zero.
    bitmap.fill(1, 1, 3, 3, 0x123456);
    EXPECT_EQ(bytesAt(bitmap, 2, 2), c.bytes);
    EXPECT_EQ(bytesAt(bitmap, 0, 0), (std::vector<int>{0, 0, 0, 0}));
    EXPECT_EQ(bytesAt(bitmap, 3, 1), (std::vector<int>{0, 0, 0, 0}));
  }
}

TEST(Surfaces, EmptyInvertedAndOutsideFillsChangeNothingOutsideTheBitmap) {
  KNBitmap bitmap({4, 3}, 34, {});
  const std::vector<std::uint8_t> zero = bitmap.pixels();
  bitmap.fill(2, 0, 2, 3, 0xFFFFFF);    // xMax = xMin
  bitmap.fill(0, 2, 4, 1, 0xFFFFFF);    // yMax < yMin
  // Clipping raises the minima to 0 but leaves the maxima at -1, so the range is inverted and
  // nothing is written.
  bitmap.fill(-5, -5, -1, -1, 0xFFFFFF);  // outside
  EXPECT_EQ(bitmap.pixels(), zero);
  bitmap.fill(-5, 2, 50, 50, 0xFFFFFF);  // clipped to the last row
  EXPECT_EQ(bytesAt(bitmap, 3, 2), (std::vector<int>{255, 255, 255, 255}));
  EXPECT_EQ(bytesAt(bitmap, 3, 1), (std::vector<int>{0, 0, 0, 0}));
}

// The fourth byte must survive in place, be it alpha or padding, and for layout 17 it is the first
// byte that is kept. Layout 0 is not one the flip knows, so its bytes come back unchanged.
TEST(Surfaces, FlipTurnsColoursIntoInvertedGrey) {
  struct Case {
    int layout;
    std::vector<std::uint8_t> in, out;
  } cases[] = {
      {34, {10, 20, 30, 40}, {235, 235, 235, 40}},
      {514, {255, 255, 255, 7}, {0, 0, 0, 7}},
      {17, {40, 10, 20, 30}, {40, 235, 235, 235}},
      {0, {10, 20, 30, 40}, {10, 20, 30, 40}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.layout);
    std::vector<std::uint8_t> pixels = c.in;
    flipPixelsInGrayScale(c.layout, pixels.data(), 1);
    EXPECT_EQ(pixels, c.out);
  }
}

TEST(Surfaces, CheckOutAnswersOnlyRegionsWithinTheBitmap) {
  KNBitmap empty({0, 0}, 34, {});
  std::size_t stride = 9;
  EXPECT_EQ(empty.checkOut(0, 0, 0, 0, &stride), empty.data());
  KNBitmap bitmap({5, 4}, 34, {});
  // The region touches the right and bottom edges and is still accepted. Its start is 3 rows of 5
  // pixels plus 2, that is 17 pixels or 68 bytes in.
  EXPECT_EQ(bitmap.checkOut(2, 3, 5, 4, &stride), bitmap.data() + 4 * (5 * 3 + 2));
  EXPECT_EQ(stride, 20u);
  EXPECT_EQ(bitmap.checkOut(5, 0, 6, 1, &stride), nullptr);
  // Only yMax is out of range here, 5 against a height of 4.
  EXPECT_EQ(bitmap.checkOut(0, 0, 5, 5, &stride), nullptr);
  EXPECT_EQ(bitmap.checkOut(-1, 0, 1, 1, &stride), nullptr);
  KNBitmap negative({-3, 4}, 34, {});
  EXPECT_EQ(negative.width(), 0);
  EXPECT_TRUE(negative.pixels().empty());
}

TEST(SurfacesDeathTest, AFlipOfAThreeBytePixelSurfaceStopsTheProgram) {
  // Layout 1 has three colour bytes and no fourth, so the assertion fires before any pixel is
  // touched.
  KNBitmap rgb({1, 1}, 1, {});
  std::uint8_t pixel[4] = {};
  EXPECT_DEATH(rgb.flipColorsInGrayScale(pixel, 1), "going to be dead soon");
}

}  // namespace
}  // namespace folivo
