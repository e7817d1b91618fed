/*
 * Checks the cleaning helpers against values worked out by hand: the level table, the status
 * mapping, the import of a photo, byte statistics, the size classes and the corner geometry. Where
 * a call is meant to fail without writing, the output is filled with marker values beforehand and
 * compared afterwards. Two tests touch state shared by the whole process: the import test changes
 * the pixel limit and puts it back, and the size test holds the parameter lock while it rewrites
 * and reads the block.
 */
#include "pods/image-cleaning/cleaning_support.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "pods/image-cleaning/library_params.h"
#include "pods/image-cleaning/memory.h"
#include "pods/image-cleaning/rgba_bitmap.h"
#include "pods/image-cleaning/status.h"

namespace Brightwash {
namespace {

TEST(GetCleaningSettings, SevenLevels) {
  const int expected[7][4] = {{0, 0, 0, 0}, {1, 0, 0, 0}, {1, 4, 1, 1}, {1, 4, 2, 2},
                              {1, 4, 3, 3}, {1, 4, 4, 4}, {1, 5, 5, 5}};
  for (std::uint8_t level = 0; level < 7; ++level) {
    CSnapwashSettings s;
    ASSERT_TRUE(GetCleaningSettings(level, &s));
    EXPECT_EQ(s.enabled, expected[level][0]);
    EXPECT_EQ(s.backgroundLevel, expected[level][1]);
    EXPECT_EQ(s.whiteningLevel, expected[level][2]);
    EXPECT_EQ(s.level4, expected[level][3]);
  }
  // Four distinct markers; level 7 is the first one refused and must leave them in place.
  CSnapwashSettings kept{1, 2, 3, 4};
  EXPECT_FALSE(GetCleaningSettings(7, &kept));
  EXPECT_EQ(kept.whiteningLevel, 3);
}

TEST(ToPublicStatus, MapsInternalCodes) {
  const std::pair<std::int32_t, std::int32_t> cases[] = {{0, 0}, {1, 2}, {2, 4}, {3, 3},
                                                         {4, 3}, {5, 3}, {-1, 3}};
  for (auto [in, out] : cases) EXPECT_EQ(ToPublicStatus(in), out) << in;
}

// One bitmap serves all the cases, so each import that succeeds also replaces the pixels of an
// earlier one.
TEST(ImportCameraImageBuffer, ChecksTheBufferAndAdoptsOrCopies) {
  std::vector<std::uint8_t> rgb(120, 50);  // 10 × 4, format 0: 120 bytes
  CameraImageBuffer buffer;
  buffer.mWidth = 10;
  buffer.mHeight = 4;
  buffer.mImageDataBuffer = rgb.data();
  buffer.mImageLen = 120;
  buffer.mFormat = kCameraImageRGB;
  CRGBABitmap bitmap;
  EXPECT_EQ(ImportCameraImageBuffer(buffer, 1, &bitmap), kStatusFailed);  // adopting needs RGBA
  EXPECT_EQ(ImportCameraImageBuffer(buffer, 0, &bitmap), kStatusOk);
  EXPECT_EQ(bitmap.mWidth, 10u);
  // The fourth byte of the first pixel is alpha, which an RGB source lacks; the import fills it in
  // as opaque.
  EXPECT_EQ(bitmap.mData[3], 255);
  // One byte short of 10 × 4 × 3.
  buffer.mImageLen = 119;
  EXPECT_EQ(ImportCameraImageBuffer(buffer, 0, &bitmap), kStatusFailed);

  // Each row breaks one rule: a length one byte below 100 × 100 × 4, a zero width, a zero length,
  // an unknown format, and a byte count too large for 64 bits.
  const struct {
    std::uint32_t width, height;
    std::uint64_t length;
    std::int32_t format;
  } refused[] = {
      {100, 100, 39999, kCameraImageRGBA},
      {0, 4, 160, kCameraImageRGBA},
      {10, 4, 0, kCameraImageRGBA},
      {10, 4, 160, 3},
      // Sizes whose byte count overflows 64 bits are refused, not wrapped.
      {UINT32_MAX, UINT32_MAX, UINT64_MAX, kCameraImageRGBA},
  };
  // Some rows claim far more than these 160 bytes, so the refusal has to come before any pixel is
  // read.
  std::vector<std::uint8_t> bytes(160);
  for (const auto& c : refused) {
    CameraImageBuffer b;
    b.mWidth = c.width;
    b.mHeight = c.height;
    b.mImageLen = c.length;
    b.mFormat = c.format;
    b.mImageDataBuffer = bytes.data();
    EXPECT_EQ(ImportCameraImageBuffer(b, 0, &bitmap), kStatusFailed) << c.width << " " << c.length;
  }
  CameraImageBuffer none = buffer;
  none.mImageDataBuffer = nullptr;
  EXPECT_EQ(ImportCameraImageBuffer(none, 0, &bitmap), kStatusFailed);

  // Adopting an RGBA buffer: the bitmap frees it.
  auto* owned = static_cast<std::uint8_t*>(MemAlloc(160));
  CameraImageBuffer rgba = buffer;
  rgba.mFormat = kCameraImageRGBA;
  rgba.mImageLen = 160;
  rgba.mImageDataBuffer = owned;
  EXPECT_EQ(ImportCameraImageBuffer(rgba, 1, &bitmap), kStatusOk);
  // The same pointer shows that the bytes were adopted and not copied.
  EXPECT_EQ(bitmap.mData, owned);
  // A size the limits refuse leaves the bytes with the caller.
  const std::uint64_t limit = GetPixelLimit();
  // The 10 × 4 photo has 40 pixels, well over this limit.
  SetPixelLimit(10);
  std::vector<std::uint8_t> kept(160);
  // These bytes belong to the vector, which frees them itself, so a bitmap that kept the pointer
  // after failing would free them a second time.
  rgba.mImageDataBuffer = kept.data();
  EXPECT_EQ(ImportCameraImageBuffer(rgba, 1, &bitmap), kStatusNoMemory);
  // The limit is shared, so the saved value goes back for later tests.
  SetPixelLimit(limit);
}

// Mean and deviation of 0 and 255 are both 127.5, and 127 shows truncation instead of rounding.
// Dividing by count − 1 would give a deviation of about 180.
TEST(ByteMeanAndDeviation, PopulationFormAsBytes) {
  const std::uint8_t pair[2] = {0, 255};
  std::uint8_t mean = 1, deviation = 1;
  ByteMeanAndDeviation(pair, 2, &mean, &deviation);
  EXPECT_EQ(mean, 127);
  EXPECT_EQ(deviation, 127);
  const std::uint8_t flat[3] = {9, 9, 9};
  ByteMeanAndDeviation(flat, 3, &mean, &deviation);
  EXPECT_EQ(mean, 9);
  EXPECT_EQ(deviation, 0);
  // The marker 42 must survive both a null pointer and a zero count.
  mean = deviation = 42;
  ByteMeanAndDeviation(nullptr, 3, &mean, &deviation);
  ByteMeanAndDeviation(flat, 0, &mean, &deviation);
  EXPECT_EQ(mean, 42);
  EXPECT_EQ(deviation, 42);
}

TEST(ApplySizeParams, ThreeClassesAndScaledSizes) {
  // Held to the end of the test, because p refers to the shared block and is read after each
  // rewrite.
  std::unique_lock<std::mutex> lock = LockLibraryParams();
  LibraryParams& p = GetLibraryParams();
  // Sizes 289 and 290 sit on either side of the first class boundary, and 501 is just past the
  // second. For 501, t is 1.67, so the speck side is 8.35 cut to 8, the speck pixels 55.778 cut to
  // 55 and the text side 250.5 cut to 250.
  const struct {
    std::uint32_t size, iterations;
    double std_factor;
    std::uint32_t speck, speck_pixels, text, text_area;
  } cases[] = {
      {289, 1, -0.5, 4, 18, 144, 18560},
      {290, 5, 0.0, 4, 18, 145, 18688},
      {300, 5, 0.0, 5, 20, 150, 20000},  // the defaults
      {501, 8, 0.0, 8, 55, 250, 55778},
  };
  for (const auto& c : cases) {
    ApplySizeParams(c.size);
    EXPECT_EQ(p.binarization.iterations, c.iterations) << c.size;
    EXPECT_EQ(p.stdFactor, c.std_factor) << c.size;
    EXPECT_EQ(p.invertedStdFactor, -0.7);
    EXPECT_EQ(p.minSpeckHeight, c.speck) << c.size;
    EXPECT_EQ(p.minSpeckWidth, c.speck);
    EXPECT_EQ(p.minSpeckPixels, c.speck_pixels) << c.size;
    EXPECT_EQ(p.maxTextHeight, c.text) << c.size;
    EXPECT_EQ(p.maxTextWidth, c.text);
    EXPECT_EQ(p.maxTextArea, c.text_area) << c.size;
  }
  // A newly built block, independent of p, which still holds the values for size 501.
  const LibraryParams defaults;
  EXPECT_EQ(defaults.binarization.lowThreshold, 152);
  EXPECT_EQ(defaults.binarization.highThreshold2, 160);
}

_LineInfo Line(double a, double b, double c, double theta = 0) {
  _LineInfo line;
  line.a = a;
  line.b = b;
  line.c = c;
  line.theta = theta;
  return line;
}

// Horizontal lines are (0, 1, y) with theta 90 and vertical ones (1, 0, x) with theta 0. Lines at
// 0, 639 and 479 lie on the first and last pixels, so no corner is moved and the normalised values
// are exactly 0 and 1.
TEST(CornersFromLines, BordersGiveTheFullPage) {
  CCornersInfo corners;
  ASSERT_TRUE(CornersFromLines(&corners, Line(0, 1, 0, 90), Line(0, 1, 479, 90), Line(1, 0, 0, 0),
                               Line(1, 0, 639, 0), 640, 480));
  EXPECT_EQ(corners.mLeftTopX, 0);
  EXPECT_EQ(corners.mLeftTopY, 0);
  EXPECT_EQ(corners.mRightTopX, 1);
  EXPECT_EQ(corners.mRightTopY, 0);
  EXPECT_EQ(corners.mLeftBottomX, 0);
  EXPECT_EQ(corners.mLeftBottomY, 1);
  EXPECT_EQ(corners.mRightBottomX, 1);
  EXPECT_EQ(corners.mRightBottomY, 1);
  EXPECT_EQ(corners.mQuadInfo.mTopLineLength, 1);
  EXPECT_EQ(corners.mQuadInfo.mLeftLineLength, 1);
  EXPECT_EQ(corners.mQuadInfo.mTopRightAngle, 0);  // |90 − (90 − 0)|
  EXPECT_EQ(corners.mQuadInfo.mTopLine.c, 0);
  EXPECT_EQ(corners.mQuadInfo.mRightLine.c, 639);
  // A top line 10 pixels down: the top corners move 2 more inwards.
  ASSERT_TRUE(CornersFromLines(&corners, Line(0, 1, 10), Line(0, 1, 479), Line(1, 0, 0),
                               Line(1, 0, 639), 640, 480));
  // 10 pixels plus the shift of 2, divided by the last row, 479.
  EXPECT_DOUBLE_EQ(corners.mLeftTopY, 12.0 / 479);
  EXPECT_DOUBLE_EQ(corners.mRightTopY, 12.0 / 479);
  // The left line is still at x = 0, so only y moved: the border rule applies to each coordinate
  // separately.
  EXPECT_EQ(corners.mLeftTopX, 0);
  // Parallel neighbours, or a tiny image: nothing written.
  CCornersInfo untouched;
  untouched.mLeftTopX = 0.5;
  // The left line runs parallel to the top one, so their determinant is 0.
  EXPECT_FALSE(CornersFromLines(&untouched, Line(0, 1, 0), Line(0, 1, 479), Line(0, 1, 5),
                                Line(1, 0, 639), 640, 480));
  // A width of 1 is refused before the lines are looked at.
  EXPECT_FALSE(CornersFromLines(&untouched, Line(0, 1, 0), Line(0, 1, 0), Line(1, 0, 0),
                                Line(1, 0, 0), 1, 480));
  EXPECT_EQ(untouched.mLeftTopX, 0.5);
}

TEST(FillQuadMeasures, LengthsFromCornersAndAnglesFromLines) {
  CCornersInfo c;
  c.mLeftTopX = 0.1;
  c.mLeftTopY = 0.1;
  c.mRightTopX = 0.9;
  c.mRightTopY = 0.1;
  c.mLeftBottomX = 0.1;
  c.mLeftBottomY = 0.7;
  c.mRightBottomX = 0.9;
  c.mRightBottomY = 0.7;
  // The lines go in as top, bottom, left, right, not in order round the page.
  FillQuadMeasures(&c, Line(0, 1, 0, 92), Line(0, 1, 0, 88), Line(1, 0, 0, 1), Line(1, 0, 0, -3));
  EXPECT_DOUBLE_EQ(c.mQuadInfo.mTopLineLength, 0.8);
  EXPECT_DOUBLE_EQ(c.mQuadInfo.mRightLineLength, 0.6);
  EXPECT_DOUBLE_EQ(c.mQuadInfo.mTopRightAngle, 5);       // |90 − (92 − (−3))|
  EXPECT_DOUBLE_EQ(c.mQuadInfo.mBottomRightAngle, 181);  // |90 − (−3 − 88)|
  EXPECT_DOUBLE_EQ(c.mQuadInfo.mBottomLeftAngle, 3);     // |90 − (88 − 1)|
  EXPECT_DOUBLE_EQ(c.mQuadInfo.mTopLeftAngle, 181);      // |90 − (1 − 92)|
  EXPECT_EQ(c.mQuadInfo.mLeftLine.theta, 1);
}

}  // namespace
}  // namespace Brightwash
