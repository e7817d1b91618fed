/*
 * Checks the median filters on images small enough to work out by hand, then compares per-channel
 * results on a larger image with those of an oracle. The hand-made cases filter one bitmap into
 * another and read a pixel whose window covers the whole image, so the expected median follows
 * from sorting the input. The oracle case has a fixed order: the input file is written, one run
 * handles all window sizes, and only then are the results read. Tests share no state, as each
 * builds its own bitmaps.
 */
#include <gtest/gtest.h>

#include "pods/image-cleaning/alab_bitmap.h"
#include "pods/image-cleaning/cleaning_test_support.h"
#include "pods/image-cleaning/median_window.h"
#include "pods/image-cleaning/rgba_bitmap.h"
#include "pods/image-cleaning/status.h"

namespace Brightwash {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Equal channels make the per-channel filter act as a median of plain numbers.
Bytes Grey(const Bytes& values) {
  Bytes rgb;
  for (std::uint8_t v : values) rgb.insert(rgb.end(), {v, v, v});
  return rgb;
}

TEST(MedianFilters, TheMedianOf64ValuesIsThe33rdSmallest) {
  Bytes values(64);
  // Holds 63 down to 0, each once, so the 33rd smallest is 32; taking the lower middle value would
  // give 31.
  for (int i = 0; i < 64; ++i) values[i] = static_cast<std::uint8_t>(63 - i);
  CRGBABitmap photo, median;
  test_support::FillRgba(photo, 8, 8, Grey(values));
  ASSERT_EQ(median.MedianFilterFrom(&photo, 8), kStatusOk);
  std::uint8_t r, g, b;
  median.GetRGB(4, 4, &r, &g, &b);  // the window is the whole image
  EXPECT_EQ(r, 32);
  EXPECT_EQ(median.mData[3], 255);
}

// Around 0 a window of 5 would span -2 to 2 and is moved to 0 to 4, keeping its size. Around 9 it
// would span 7 to 11 and is cut to 7 to 9, leaving three positions.
TEST(MedianFilters, WindowsShiftInsideAtTheTopAndLeftAndAreCutAtTheBottomAndRight) {
  std::uint32_t first, last;
  MedianWindowSpan(0, 5, 10, &first, &last);
  EXPECT_EQ(first, 0u);
  EXPECT_EQ(last, 4u);
  MedianWindowSpan(9, 5, 10, &first, &last);
  EXPECT_EQ(first, 7u);
  EXPECT_EQ(last, 9u);
  // Unshifted this would be -1 to 6, so it also moves by one and stays 8 long.
  MedianWindowSpan(3, 8, 10, &first, &last);  // even: 4 before, 3 after
  EXPECT_EQ(first, 0u);
  EXPECT_EQ(last, 7u);
}

TEST(MedianFilters, RefuseSmallSourcesAndZeroWindows) {
  CRGBABitmap photo, out, invalid;
  ASSERT_EQ(photo.Create(5, 9), kStatusOk);
  // The height of 9 would do; the width of 5 alone is enough for a refusal.
  EXPECT_EQ(out.MedianFilterFrom(&photo, 6), kStatusNoData);
  EXPECT_EQ(out.MedianFilterFrom(&photo, 0), kStatusInvalidArgument);
  EXPECT_EQ(out.MedianFilterFrom(&invalid, 3), kStatusNoData);
  EXPECT_EQ(out.ColourMedianFrom(nullptr, 3, 1), kStatusNoData);
  // Size and window are fine here, so only the test for source and output being the same can
  // refuse.
  EXPECT_EQ(photo.MedianFilterFrom(&photo, 3), kStatusInvalidArgument);
  CALABBitmap lab, lab_out;
  ASSERT_EQ(lab.Create(5, 9), kStatusOk);
  EXPECT_EQ(lab_out.MedianLightnessFrom(&lab, 6, 0), kStatusNoData);
}

// Sorted, the nine lumas are 10, 20, 30, 40, 76, 76, 200, 210, 220, and the fifth is 76. Two
// pixels share it, so the output colour shows which one was remembered.
TEST(MedianFilters, ColourMediansKeepARememberedPixelsColour) {
  // Red and this green have the same luma, 76, the median of the window:
  // mode 0 keeps the first pixel that brought 76 in (red, column 0), mode 1
  // the last one added (green, column 2).
  const Bytes rgb = {255, 0,  0,  10,  10,  10,  20,  20,  20,   //
                     30,  30, 30, 200, 200, 200, 210, 210, 210,  //
                     40,  40, 40, 220, 220, 220, 0,   130, 0};
  CRGBABitmap photo, out;
  test_support::FillRgba(photo, 3, 3, rgb);
  for (auto [mode, expected] : {std::pair{0, Bytes{255, 0, 0}}, std::pair{1, Bytes{0, 130, 0}}}) {
    ASSERT_EQ(out.ColourMedianFrom(&photo, 3, mode), kStatusOk);
    std::uint8_t r, g, b;
    out.GetRGB(1, 1, &r, &g, &b);
    EXPECT_EQ((Bytes{r, g, b}), expected) << mode;
  }
  // The same on lightness planes.
  CALABBitmap lab, median;
  ASSERT_EQ(lab.Create(3, 3), kStatusOk);
  const Bytes l = {76, 10, 20, 30, 200, 210, 40, 220, 76};
  for (int i = 0; i < 9; ++i) {
    lab.mLPlane[i] = l[i];
    // The two planes carry the pixel's index, so the output names the pixel it was copied from: 0
    // for the first 76, 8 for the last.
    lab.mAPlane[i] = static_cast<std::uint8_t>(i);
    lab.mBPlane[i] = static_cast<std::uint8_t>(100 + i);
  }
  for (auto [mode, index] : {std::pair{0, 0}, std::pair{1, 8}}) {
    ASSERT_EQ(median.MedianLightnessFrom(&lab, 3, mode), kStatusOk);
    // Both modes give 76 here; only the other two planes tell them apart.
    EXPECT_EQ(median.mLPlane[4], 76);
    EXPECT_EQ(median.mAPlane[4], index) << mode;
    EXPECT_EQ(median.mBPlane[4], 100 + index);
    EXPECT_EQ(median.mData[4], 0);
  }
}

TEST(MedianFiltersOracle, OddWindowsEqualOpenCvInsideAndEvenOnesTheLibrarysWindow) {
  BRIGHTWASH_ORACLE_OR_SKIP(oracle);
  // Both sides exceed the largest window, 15, and they differ, so swapped rows and columns would
  // show.
  constexpr std::uint32_t kWidth = 41, kHeight = 33;
  Bytes rgb(3 * kWidth * kHeight);
  // Each channel gets its own plane, since three equal ones would let swapped channels pass.
  for (int c = 0; c < 3; ++c) {
    const auto plane = test_support::PhotoLikePlane(kWidth, kHeight, 50 + c);
    for (std::uint32_t i = 0; i < kWidth * kHeight; ++i) rgb[3 * i + c] = plane[i];
  }
  CRGBABitmap photo;
  test_support::FillRgba(photo, kWidth, kHeight, rgb);
  const std::string in = oracle.File("in.ppm", test_support::Ppm(kWidth, kHeight, rgb));
  const std::uint32_t windows[] = {3, 5, 7, 8, 15};
  std::string commands;
  // The commands are strung together, each result named after its window, such as 3.ppm.
  for (std::uint32_t w : windows)
    commands +=
        " + median " + in + " " + std::to_string(w) + " " + oracle.File(std::to_string(w) + ".ppm");
  oracle.Run(commands);
  for (std::uint32_t w : windows) {
    CRGBABitmap median;
    ASSERT_EQ(median.MedianFilterFrom(&photo, w), kStatusOk);
    const auto ours = test_support::RgbOf(median);
    const auto expected = test_support::ReadPnm(oracle.File(std::to_string(w) + ".ppm")).pixels;
    // OpenCV centres its windows and repeats the edge: equal inside only.
    const std::uint32_t margin = w % 2 == 1 ? w / 2 : 0;
    // Counts pixels, not channels: a window of 15 has a margin of 7 and compares 27 × 19 = 513,
    // while 8 has none and compares all 41 × 33 = 1353.
    std::size_t compared = 0;
    for (std::uint32_t y = margin; y < kHeight - margin; ++y)
      for (std::uint32_t x = margin; x < kWidth - margin; ++x, ++compared)
        for (int c = 0; c < 3; ++c) {
          const std::size_t i = 3 * (y * kWidth + x) + c;
          ASSERT_EQ(ours[i], expected[i]) << "w " << w << " at " << x << "," << y;
        }
    // Without this, a margin that emptied the loops would pass unnoticed.
    EXPECT_GT(compared, 0u);
  }
}

}  // namespace
}  // namespace Brightwash
