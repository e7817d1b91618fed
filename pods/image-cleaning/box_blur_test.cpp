/*
 * Checks BoxBlurFrom on tiny rows whose means can be worked out by hand, then against an external
 * oracle on a photo-like plane. The second test is skipped when no oracle is available.
 */
#include <gtest/gtest.h>

#include "pods/image-cleaning/cleaning_test_support.h"
#include "pods/image-cleaning/plane_bitmap.h"
#include "pods/image-cleaning/status.h"

namespace Brightwash {
namespace {

using Bytes = std::vector<std::uint8_t>;

TEST(BoxBlur, EdgesRepeatAndEvenBoxesGrowByOne) {
  CLBitmap source, blurred;
  // With a box of 3 the row extends to 0, 0, 30, 60, 60, so the means are 30/3 = 10, 90/3 = 30 and
  // 150/3 = 50. A box of 2 is raised to 3 and gives the same.
  test_support::FillPlane(source, 3, 1, {0, 30, 60});
  for (std::uint32_t k : {2u, 3u}) {
    ASSERT_EQ(blurred.BoxBlurFrom(&source, k), kStatusOk);
    EXPECT_EQ(test_support::BytesOf(blurred), (Bytes{10, 30, 50})) << k;
  }
  ASSERT_EQ(blurred.BoxBlurFrom(&source, 0), kStatusOk);  // a 1 × 1 box
  EXPECT_EQ(test_support::BytesOf(blurred), (Bytes{0, 30, 60}));
  // Means round to nearest: (0 + 0 + 1) / 3 rounds to 0, (1 + 1 + 0) to 1.
  test_support::FillPlane(source, 3, 1, {0, 1, 1});
  ASSERT_EQ(blurred.BoxBlurFrom(&source, 3), kStatusOk);
  EXPECT_EQ(test_support::BytesOf(blurred), (Bytes{0, 1, 1}));
  // A box far larger than the image: R + 1 copies of a pixel's own edge,
  // R of the other, just below and above half way.
  test_support::FillPlane(source, 2, 1, {0, 255});
  // This box is above 2^27, so the sums run in 128 bits.
  ASSERT_EQ(blurred.BoxBlurFrom(&source, 4000000001u), kStatusOk);
  EXPECT_EQ(test_support::BytesOf(blurred), (Bytes{127, 128}));
  CLBitmap invalid;
  EXPECT_EQ(blurred.BoxBlurFrom(&invalid, 3), kStatusNoData);
  // The refused call above returned before Create, so blurred is still valid here and the status
  // comes from the check for blurring in place.
  EXPECT_EQ(blurred.BoxBlurFrom(&blurred, 3), kStatusInvalidArgument);
}

TEST(BoxBlurOracle, WithinOneOfOpenCv) {
  BRIGHTWASH_ORACLE_OR_SKIP(oracle);
  constexpr std::uint32_t kWidth = 90, kHeight = 70;
  const auto plane = test_support::PhotoLikePlane(kWidth, kHeight, 9);
  CLBitmap source;
  test_support::FillPlane(source, kWidth, kHeight, plane);
  const std::string in = oracle.File("in.pgm", test_support::Pgm(kWidth, kHeight, plane));
  // The box of 101 is larger than both sides of the plane.
  const std::uint32_t boxes[] = {3, 4, 16, 64, 101};
  std::string commands;
  for (std::uint32_t k : boxes)
    commands += " + box-blur " + in + " " + std::to_string(k) + " " +
                oracle.File(std::to_string(k) + ".pgm");
  // The commands for all boxes go to the oracle in one run, and each result is found again by the
  // box size in its file name.
  oracle.Run(commands);
  for (std::uint32_t k : boxes) {
    CLBitmap blurred;
    ASSERT_EQ(blurred.BoxBlurFrom(&source, k), kStatusOk);
    const auto expected = test_support::ReadPnm(oracle.File(std::to_string(k) + ".pgm")).pixels;
    int worst = 0;
    for (std::size_t i = 0; i < expected.size(); ++i)
      worst = std::max(worst, std::abs(int(expected[i]) - int(blurred.mData[i])));
    EXPECT_LE(worst, 1) << k;
  }
}

}  // namespace
}  // namespace Brightwash
