// Block downsampling and nearest-neighbour enlarging of the bitmap kinds.
#include <gtest/gtest.h>

#include "pods/image-cleaning/alab_bitmap.h"
#include "pods/image-cleaning/cleaning_test_support.h"
#include "pods/image-cleaning/pipeline_wrappers.h"
#include "pods/image-cleaning/plane_bitmap.h"
#include "pods/image-cleaning/rgba_bitmap.h"
#include "pods/image-cleaning/status.h"

namespace Brightwash {
namespace {

using test_support::SeededBytes;

TEST(DownsampleFrom, SizesRoundUpToEightOrTheSourceIsCopied) {
  const struct {
    std::uint32_t width, height, factor, out_width, out_height;
  } cases[] = {
      {1000, 800, 3, 336, 272},  // 334 × 267 blocks
      {400, 300, 4, 400, 300},   // 104 × 80: not both above 103, a copy
      {900, 900, 1, 900, 900},
      {3264, 2448, 10, 328, 248},
  };
  for (const auto& c : cases) {
    CRGBABitmap photo, small;
    ASSERT_EQ(photo.Create(c.width, c.height), kStatusOk);
    std::fill(photo.mData, photo.mData + photo.mDataSize, 100);
    ASSERT_EQ(small.DownsampleFrom(&photo, c.factor), kStatusOk);
    EXPECT_EQ(small.mWidth, c.out_width) << c.width << " by " << c.factor;
    EXPECT_EQ(small.mHeight, c.out_height);
    // The Lab reduction must choose the same sizes as the RGBA one, copies included. Only sizes
    // are compared, so the planes need no particular content.
    CALABBitmap lab, small_lab;
    ASSERT_EQ(lab.Create(c.width, c.height), kStatusOk);
    ASSERT_EQ(small_lab.DownsampleFrom(&lab, c.factor), kStatusOk);
    EXPECT_EQ(small_lab.mWidth, c.out_width);
    EXPECT_EQ(small_lab.mHeight, c.out_height);
  }
  CRGBABitmap photo, out, empty;
  ASSERT_EQ(photo.Create(8, 8), kStatusOk);
  EXPECT_EQ(out.DownsampleFrom(&photo, 0), kStatusInvalidArgument);
  EXPECT_EQ(out.DownsampleFrom(&empty, 2), kStatusNoData);
  EXPECT_EQ(out.DownsampleFrom(nullptr, 2), kStatusNoData);
  CALABBitmap lab, empty_lab;
  EXPECT_EQ(lab.DownsampleFrom(&empty_lab, 3), kStatusNoData);
  // The factor is checked before the source, so 0 is reported as a bad argument even when the
  // source is empty.
  EXPECT_EQ(lab.DownsampleFrom(&empty_lab, 0), kStatusInvalidArgument);
}

TEST(DownsampleFrom, CutBlocksAreStillDividedByTheirFullArea) {
  // 320 by 3: 107 blocks, the last one two columns wide; 112 columns.
  CRGBABitmap photo, small;
  ASSERT_EQ(photo.Create(320, 320), kStatusOk);
  std::fill(photo.mData, photo.mData + photo.mDataSize, 90);
  ASSERT_EQ(small.DownsampleFrom(&photo, 3), kStatusOk);
  ASSERT_EQ(small.mWidth, 112u);
  std::uint8_t r, g, b;
  small.GetRGB(0, 0, &r, &g, &b);
  EXPECT_EQ(r, 90);
  // Row 0, column 106 is the last block: it holds source columns 318 and 319 over three rows, so 6
  // of its 9 pixels exist and the result is 540 / 9 = 60.
  small.GetRGB(0, 106, &r, &g, &b);
  EXPECT_EQ(r, 90 * 6 / 9);
  // The corner block is cut both ways and holds 2 × 2 pixels: 360 / 9 = 40.
  small.GetRGB(106, 106, &r, &g, &b);
  EXPECT_EQ(r, 90 * 4 / 9);
  small.GetRGB(0, 107, &r, &g, &b);  // past the blocks: black
  EXPECT_EQ(r, 0);
  // Alpha of the same pixel: the filling is black but opaque.
  EXPECT_EQ(small.mData[4 * 107 + 3], 255);
}

TEST(ResizeTo, EnlargesByNearestNeighbour) {
  CLBitmap plane;
  test_support::FillPlane(plane, 2, 2, {1, 2, 3, 4});
  EXPECT_EQ(plane.ResizeTo(0, 5, 4), kStatusInvalidArgument);
  // Factor 1 succeeds without resizing, so the plane is still 2 × 2 afterwards.
  EXPECT_EQ(plane.ResizeTo(1, 5, 4), kStatusOk);
  EXPECT_EQ(plane.mWidth, 2u);
  // The failed call must leave the plane as it was, because the next call enlarges the same four
  // pixels.
  EXPECT_EQ(plane.ResizeTo(2, 5, 4), kStatusFailed);  // needs 3 × 2 pixels
  ASSERT_EQ(plane.ResizeTo(3, 5, 4), kStatusOk);
  // Each target pixel (x, y) takes source pixel (x / 3, y / 3). Columns 3 and 4 therefore repeat
  // the second source column, and only the last of the four rows comes from the second source row.
  EXPECT_EQ(
      test_support::BytesOf(plane),
      (std::vector<std::uint8_t>{1, 1, 1, 2, 2, 1, 1, 1, 2, 2, 1, 1, 1, 2, 2, 3, 3, 3, 4, 4}));

  CALABBitmap lab;
  ASSERT_EQ(lab.Create(2, 1), kStatusOk);
  lab.mLPlane[0] = 10;
  lab.mLPlane[1] = 20;
  lab.mAPlane[0] = lab.mAPlane[1] = 128;
  lab.mBPlane[0] = 1;
  lab.mBPlane[1] = 2;
  ASSERT_EQ(lab.ResizeTo(2, 4, 2), kStatusOk);
  ASSERT_EQ(lab.mWidth, 4u);
  EXPECT_EQ(std::vector<std::uint8_t>(lab.mLPlane, lab.mLPlane + 8),
            (std::vector<std::uint8_t>{10, 10, 20, 20, 10, 10, 20, 20}));
  EXPECT_EQ(lab.mBPlane[7], 2);
  EXPECT_EQ(lab.mData[3], 0);  // A
}

TEST(RunBoxDownscaleLab, ReducesTheThreeColourPlanes) {
  // 800 × 600 by 8 gives 104 × 80: copied, not scaled.
  CALABBitmap lab, out;
  ASSERT_EQ(lab.Create(800, 600), kStatusOk);
  std::fill(lab.mData, lab.mData + lab.mDataSize, 7);
  ASSERT_EQ(RunBoxDownscaleLab(&lab, 8, &out), kStatusOk);
  EXPECT_EQ(out.mWidth, 800u);
  // 900 / 8 gives 113 blocks and 880 / 8 gives 110, rounded up to 120 × 112. Both sides reach 104,
  // so this time the planes are really scaled, and out must give up its earlier 800 × 600 size.
  ASSERT_EQ(lab.Create(900, 880), kStatusOk);
  for (std::size_t i = 0; i < lab.PlaneSize(); ++i) {
    // The first plane gets a value that must not come through: it is expected to be 0 in the
    // result.
    lab.mData[i] = 99;
    // i % 900 is the column, so block 5 holds 5 × 2 = 10 throughout and its average is exact. The
    // largest value is 112 × 2 = 224, which still fits a byte.
    lab.mLPlane[i] = static_cast<std::uint8_t>(i % 900 / 8 * 2);  // constant on 8-column blocks
    lab.mAPlane[i] = 128;
    lab.mBPlane[i] = 40;
  }
  ASSERT_EQ(RunBoxDownscaleLab(&lab, 8, &out), kStatusOk);
  EXPECT_EQ(out.mWidth, 120u);
  EXPECT_EQ(out.mHeight, 112u);
  EXPECT_EQ(out.mData[0], 0);
  EXPECT_EQ(out.mLPlane[5], 10);
  EXPECT_EQ(out.mAPlane[5], 128);
  EXPECT_EQ(out.mBPlane[5], 40);
  EXPECT_EQ(RunBoxDownscaleLab(&lab, 0, &out), kStatusInvalidArgument);
}

TEST(DownsampleFromOracle, RgbaBlocksEqualFlooredBlockSums) {
  BRIGHTWASH_ORACLE_OR_SKIP(oracle);
  // Neither side divides by 3: 331 leaves a last block one column wide and 322 one that is one row
  // high, so cut blocks are compared too.
  constexpr std::uint32_t kWidth = 331, kHeight = 322;
  SeededBytes random(8);
  const auto rgb = random.Take(3 * kWidth * kHeight);
  CRGBABitmap photo, small;
  test_support::FillRgba(photo, kWidth, kHeight, rgb);
  ASSERT_EQ(small.DownsampleFrom(&photo, 3), kStatusOk);
  // The first File call writes the input picture; the second, given no bytes, only names the path
  // for the script to write to.
  oracle.Run("box-down-cut " + oracle.File("in.ppm", test_support::Ppm(kWidth, kHeight, rgb)) +
             " 3 " + oracle.File("out.ppm"));
  const auto expected = test_support::ReadPnm(oracle.File("out.ppm"));
  // The script's picture has the bare 111 blocks a row, while small is padded to 112.
  ASSERT_EQ(expected.width, 111u);
  for (std::uint32_t y = 0; y < expected.height; ++y)
    for (std::uint32_t x = 0; x < expected.width; ++x)
      for (int c = 0; c < 3; ++c)
        ASSERT_EQ(small.mData[4 * (y * small.mWidth + x) + c],
                  expected.pixels[3 * (y * expected.width + x) + c])
            << x << "," << y;
}

}  // namespace
}  // namespace Brightwash
