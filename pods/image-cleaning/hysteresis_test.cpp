/*
 * Tests both ways of binarizing with two thresholds: HysteresisFrom, which grows along a list on
 * one thread, and MaskFromLightness, which runs split and growth jobs over an L plane. Small
 * planes with hand-traced masks pin down the strict comparisons, the connectivity, the pass limit
 * and the refusals. The last test compares both forms with connected components computed by an
 * oracle, on a larger photo-like plane.
 */
#include <gtest/gtest.h>

#include <memory>

#include "pods/image-cleaning/alab_bitmap.h"
#include "pods/image-cleaning/cleaning_test_support.h"
#include "pods/image-cleaning/mono_bitmap.h"
#include "pods/image-cleaning/plane_bitmap.h"
#include "pods/image-cleaning/status.h"

namespace Brightwash {
namespace {

using Bytes = std::vector<std::uint8_t>;

TEST(HysteresisFrom, CandidatesJoinOnlyWhenTheyTouchACertainPixel) {
  CYBitmap plane;
  test_support::FillPlane(plane, 6, 1, {170, 199, 255, 199, 255, 250});
  CMonoBitmap mask;
  // 170 is below 180 and certain; both 199s are below 200 and candidates. Column 1 touches the
  // certain pixel and joins. Column 3 has 255 on either side, so it finds no mask or candidate
  // neighbour and is dropped.
  ASSERT_EQ(mask.HysteresisFrom(&plane, 180, 200, false, 5), kStatusOk);
  EXPECT_EQ(test_support::BitsOf(mask), (Bytes{1, 1, 0, 0, 0, 0}));
  // Equal thresholds: a plain threshold.
  ASSERT_EQ(mask.HysteresisFrom(&plane, 199, 199, false, 5), kStatusOk);
  EXPECT_EQ(test_support::BitsOf(mask), (Bytes{1, 0, 0, 0, 0, 0}));
  EXPECT_EQ(mask.HysteresisFrom(&plane, 200, 180, false, 5), kStatusNoData);
  EXPECT_EQ(mask.HysteresisFrom(nullptr, 1, 2, false, 5), kStatusNoData);
}

TEST(HysteresisFrom, DiagonalsNeedEightNeighbours) {
  CYBitmap plane;
  // The candidate 150 touches the certain 10 only at a corner. With four neighbours it sees just
  // the two 255s and leaves the candidates.
  test_support::FillPlane(plane, 2, 2, {10, 255, 255, 150});
  CMonoBitmap mask;
  ASSERT_EQ(mask.HysteresisFrom(&plane, 100, 200, false, 5), kStatusOk);
  EXPECT_EQ(test_support::BitsOf(mask), (Bytes{1, 0, 0, 0}));
  ASSERT_EQ(mask.HysteresisFrom(&plane, 100, 200, true, 5), kStatusOk);
  EXPECT_EQ(test_support::BitsOf(mask), (Bytes{1, 0, 0, 1}));
}

TEST(HysteresisFrom, ThePassLimitBoundsGrowthAgainstTheScanOrder) {
  // A chain of 10 candidates ending at a certain pixel on its right: each
  // pass reaches two more pixels leftwards. Rightwards, one pass suffices.
  Bytes leftwards(11, 150), rightwards(11, 150);
  leftwards[10] = 10;
  rightwards[0] = 10;
  // The list is walked from left to right. In the leftward chain, pass 1 changes nothing until
  // column 9, which joins and pulls in column 8: 3 set. Pass 2 adds columns 7 and 6, so n passes
  // give 1 + 2n, up to 11. Rightwards, each pixel joins in time for the next one in the same pass.
  // Zero passes leave the certain pixel alone.
  const struct {
    std::uint32_t passes;
    int left_set, right_set;
  } chains[] = {{0, 1, 1}, {1, 3, 11}, {2, 5, 11}, {4, 9, 11}, {5, 11, 11}, {50, 11, 11}};
  for (const auto& c : chains) {
    CYBitmap a, b;
    test_support::FillPlane(a, 11, 1, leftwards);
    test_support::FillPlane(b, 11, 1, rightwards);
    CMonoBitmap ma, mb;
    ASSERT_EQ(ma.HysteresisFrom(&a, 100, 200, false, c.passes), kStatusOk);
    ASSERT_EQ(mb.HysteresisFrom(&b, 100, 200, false, c.passes), kStatusOk);
    const Bytes bits_a = test_support::BitsOf(ma), bits_b = test_support::BitsOf(mb);
    EXPECT_EQ(std::count(bits_a.begin(), bits_a.end(), 1), c.left_set) << c.passes << " passes";
    EXPECT_EQ(std::count(bits_b.begin(), bits_b.end(), 1), c.right_set) << c.passes << " passes";
  }
}

TEST(MaskFromLightness, SplitsAndGrowsOnTheLPlane) {
  CALABBitmap lab;
  ASSERT_EQ(lab.Create(6, 1), kStatusOk);
  const Bytes l = {170, 199, 255, 199, 255, 250};
  std::copy(l.begin(), l.end(), lab.mLPlane);
  auto mask = lab.MaskFromLightness(180, 200, false, 5);
  ASSERT_NE(mask, nullptr);
  EXPECT_EQ(test_support::BitsOf(*mask), (Bytes{1, 1, 0, 0, 0, 0}));
  // With equal thresholds the growth job is skipped and the split alone decides, so the isolated
  // 199 in column 3 is now certain and stays in the mask.
  mask = lab.MaskFromLightness(200, 200, false, 5);
  ASSERT_NE(mask, nullptr);
  EXPECT_EQ(test_support::BitsOf(*mask), (Bytes{1, 1, 0, 1, 0, 0}));
  EXPECT_EQ(lab.MaskFromLightness(200, 100, false, 5), nullptr);
  CALABBitmap empty;
  EXPECT_EQ(empty.MaskFromLightness(1, 2, false, 5), nullptr);
}

// With enough passes, hysteresis is the components of the candidate and
// certain pixels that hold a certain pixel. (Once anything is promoted the
// list form runs all its passes: enough, not a great many.)
TEST(HysteresisOracle, EqualsConnectedComponentsHoldingACertainPixel) {
  BRIGHTWASH_ORACLE_OR_SKIP(oracle);
  // 70 × 52 = 3640 pixels cannot exceed the 20000 entries the candidate list is set up for.
  constexpr std::uint32_t kWidth = 70, kHeight = 52;
  const auto plane = test_support::PhotoLikePlane(kWidth, kHeight, 12);
  // The lightness mask grows on two bands with a row of paper between them,
  // so that no component crosses from one band to the other.
  auto banded = plane;
  // This is row 25, the last of the upper 26. 255 is not below the high threshold of 150, so the
  // row holds neither certain nor candidate pixels and nothing can grow through it.
  for (std::uint32_t x = 0; x < kWidth; ++x) banded[(kHeight / 2 - 1) * kWidth + x] = 255;
  const std::string in = oracle.File("in.pgm", test_support::Pgm(kWidth, kHeight, plane));
  const std::string in_banded =
      oracle.File("banded.pgm", test_support::Pgm(kWidth, kHeight, banded));
  // Two connectivities on two images make four commands, all passed to the oracle in one call
  // before any output is read.
  std::string commands;
  for (int connectivity : {4, 8}) {
    const std::string c = std::to_string(connectivity);
    commands += " + hysteresis " + in + " 100 150 " + c + " " + oracle.File("plain" + c + ".pbm");
    commands +=
        " + hysteresis " + in_banded + " 100 150 " + c + " " + oracle.File("banded" + c + ".pbm");
  }
  oracle.Run(commands);
  for (int connectivity : {4, 8}) {
    const std::string c = std::to_string(connectivity);
    CYBitmap y;
    test_support::FillPlane(y, kWidth, kHeight, plane);
    CMonoBitmap mask;
    ASSERT_EQ(mask.HysteresisFrom(&y, 100, 150, connectivity == 8, 400), kStatusOk);
    EXPECT_EQ(test_support::ReadPnm(oracle.File("plain" + c + ".pbm")).pixels,
              test_support::BitsOf(mask))
        << c;
    CALABBitmap lab;
    ASSERT_EQ(lab.Create(kWidth, kHeight), kStatusOk);
    std::copy(banded.begin(), banded.end(), lab.mLPlane);
    auto lightness = lab.MaskFromLightness(100, 150, connectivity == 8, 400);
    ASSERT_NE(lightness, nullptr);
    EXPECT_EQ(test_support::ReadPnm(oracle.File("banded" + c + ".pbm")).pixels,
              test_support::BitsOf(*lightness))
        << c;
  }
}

}  // namespace
}  // namespace Brightwash
