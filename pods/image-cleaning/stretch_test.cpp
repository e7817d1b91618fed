/*
 * Checks the percentile searches, the trimmed ranges and the stretches built on them against
 * results that can be worked out by hand. Ramps and hand-filled histograms are used because each
 * bin's count is then known exactly. The range functions are called on bare histograms, while the
 * stretches run on small bitmaps whose samples are read back afterwards. Refused arguments are
 * tried as well, along with planes that must stay unchanged.
 */
#include <gtest/gtest.h>

#include <numeric>

#include "pods/image-cleaning/alab_bitmap.h"
#include "pods/image-cleaning/cleaning_test_support.h"
#include "pods/image-cleaning/histogram_ranges.h"
#include "pods/image-cleaning/plane_bitmap.h"
#include "pods/image-cleaning/status.h"

namespace Brightwash {
namespace {

using Bytes = std::vector<std::uint8_t>;

// The ramp stores each value at its own index, so mData[v] after a stretch is simply the table
// entry for v.
TEST(Stretch, MapsTheRangeOntoTheFullScale) {
  Bytes ramp(256);
  std::iota(ramp.begin(), ramp.end(), 0);
  CYBitmap plane;
  test_support::FillPlane(plane, 16, 16, ramp);
  EXPECT_EQ(plane.Stretch(10, 10), kStatusInvalidArgument);
  EXPECT_EQ(plane.Stretch(20, 10), kStatusInvalidArgument);
  // Both refusals must come before any sample is written.
  EXPECT_EQ(test_support::BytesOf(plane), ramp);
  // The full range has a scale of exactly 1, so the table is the identity. The plane is therefore
  // still the ramp when the next stretch runs.
  ASSERT_EQ(plane.Stretch(0, 255), kStatusOk);
  EXPECT_EQ(test_support::BytesOf(plane), ramp);
  ASSERT_EQ(plane.Stretch(50, 100), kStatusOk);
  EXPECT_EQ(plane.mData[50], 0);
  EXPECT_EQ(plane.mData[51], 5);    // trunc(5.1)
  EXPECT_EQ(plane.mData[99], 249);  // trunc(249.9)
  EXPECT_EQ(plane.mData[100], 255);
}

TEST(Percentiles, FindTwoAndFivePercentFromEachEnd) {
  // One pixel at each value from 0 to 99 makes the percentages plain pixel counts.
  Bytes values(100);
  std::iota(values.begin(), values.end(), 0);
  CYBitmap plane;
  test_support::FillPlane(plane, 10, 10, values);
  std::uint8_t low, high;
  ASSERT_EQ(plane.Percentiles(&low, &high), kStatusOk);
  EXPECT_EQ(low, 1);    // 2 pixels reached at 1
  EXPECT_EQ(high, 95);  // 5 pixels reached at 95
  CYBitmap empty;
  EXPECT_EQ(empty.Percentiles(&low, &high), kStatusNoData);

  // The lightness form leaves 0 and 255 out of its searches.
  CALABBitmap lab;
  ASSERT_EQ(lab.Create(10, 10), kStatusOk);
  // With all pixels at 0 the upper search stops at 1 with nothing counted; with all at 255 the
  // lower one stops at 254 likewise. Both fall back to the full range.
  for (std::uint8_t fill : {std::uint8_t{0}, std::uint8_t{255}}) {
    std::fill(lab.mLPlane, lab.mLPlane + 100, fill);
    ASSERT_EQ(lab.LightnessPercentiles(&low, &high), kStatusOk);
    EXPECT_EQ(low, 0) << int(fill);
    EXPECT_EQ(high, 255) << int(fill);
  }
  std::copy(values.begin(), values.end(), lab.mLPlane);
  ASSERT_EQ(lab.LightnessPercentiles(&low, &high), kStatusOk);
  EXPECT_EQ(low, 1);
  EXPECT_EQ(high, 95);
}

TEST(TrimmedRanges, CutTheEmptierEndFirstUntilTwoPercentAreGone) {
  std::uint8_t low, high;
  // 4 pixels in every bin, 1,024 in all: 20 may go. Ties cut the bottom.
  std::uint64_t even[256];
  std::fill(even, even + 256, 4);
  // Removing five bins takes exactly 20, which is still allowed; the sixth makes 24 and stops the
  // loop with low already moved to 6.
  TrimmedRange(even, 1024, &low, &high);
  EXPECT_EQ(low, 6);
  EXPECT_EQ(high, 255);
  ASSERT_TRUE(BottomFirstTrimmedRange(even, 1024, &low, &high));
  EXPECT_EQ(low, 6);
  EXPECT_EQ(high, 255);
  // Emptier top bins go first; then the bottom.
  std::uint64_t thin_top[256];
  std::fill(thin_top, thin_top + 256, 4);
  thin_top[254] = thin_top[255] = 1;
  // The two thin bins cost 2, then bottom bins of 4 bring the total to 18 after four and 22 after
  // five, past the 20 allowed.
  TrimmedRange(thin_top, 1018, &low, &high);
  EXPECT_EQ(low, 5);
  EXPECT_EQ(high, 253);
  // Bottom-first: the bottom while it is no fuller than the top, else the top.
  std::uint64_t full_bottom[256];
  std::fill(full_bottom, full_bottom + 256, 4);
  full_bottom[0] = full_bottom[1] = 10;
  ASSERT_TRUE(BottomFirstTrimmedRange(full_bottom, 1036, &low, &high));
  EXPECT_EQ(low, 0);
  EXPECT_EQ(high, 249);
  // Empty bins cost nothing: the ends close in on the occupied ones.
  std::uint64_t gaps[256] = {};
  for (int v = 0; v < 5; ++v) gaps[v] = 5;
  for (int v = 250; v < 256; ++v) gaps[v] = 2;
  gaps[128] = 1000 - 25 - 12;
  // The six top bins cost 12 and the empty ones down to 128 nothing. Two bottom bins of 5 then
  // make 22, past the limit of 20, so low stops at 2.
  TrimmedRange(gaps, 1000, &low, &high);
  EXPECT_EQ(low, 2);
  EXPECT_EQ(high, 128);
  // One value only: the ends meet.
  std::uint64_t single[256] = {};
  single[77] = 50;
  EXPECT_FALSE(BottomFirstTrimmedRange(single, 50, &low, &high));
}

TEST(StretchLightness, StretchesLOnlyAndAutoStretchFindsTheRange) {
  CALABBitmap lab;
  ASSERT_EQ(lab.Create(16, 16), kStatusOk);
  for (int i = 0; i < 256; ++i) {
    lab.mLPlane[i] = static_cast<std::uint8_t>(64 + i / 2);  // 64..191
    lab.mAPlane[i] = 100;
    lab.mBPlane[i] = 200;
  }
  EXPECT_EQ(lab.StretchLightness(9, 9), kStatusInvalidArgument);
  ASSERT_EQ(lab.StretchLightness(64, 191), kStatusOk);
  EXPECT_EQ(lab.mLPlane[0], 0);
  EXPECT_EQ(lab.mLPlane[255], 255);
  EXPECT_EQ(lab.mAPlane[7], 100);
  EXPECT_EQ(lab.mBPlane[7], 200);
  // The earlier stretch changed the plane, so the ramp is written again before each automatic one.
  for (int i = 0; i < 256; ++i) lab.mLPlane[i] = static_cast<std::uint8_t>(64 + i / 2);
  // Each value has 2 pixels and 5 may go, so the range found is 67 to 191; 64 lies below it and
  // maps to 0.
  ASSERT_EQ(lab.AutoStretchLightness(true), kStatusOk);
  EXPECT_EQ(lab.mLPlane[0], 0);
  EXPECT_EQ(lab.mLPlane[255], 255);
  for (int i = 0; i < 256; ++i) lab.mLPlane[i] = static_cast<std::uint8_t>(64 + i / 2);
  // The range is now 0 to 191, so 64 becomes trunc(85.4) = 85.
  ASSERT_EQ(lab.AutoStretchLightness(false), kStatusOk);  // from 0: dark stays dark-ish
  EXPECT_GT(lab.mLPlane[0], 64);
}

TEST(ContrastWithMap, BlendsBetweenTheLightnessAndItsStretch) {
  CALABBitmap lab;
  ASSERT_EQ(lab.Create(16, 16), kStatusOk);
  for (int i = 0; i < 256; ++i) lab.mLPlane[i] = static_cast<std::uint8_t>(64 + i / 2);
  CLBitmap map;
  Bytes weights(256);
  // Even pixels get weight 0 and must keep their lightness; odd ones get the full stretch.
  for (int i = 0; i < 256; ++i) weights[i] = i % 2 == 0 ? 0 : 255;
  test_support::FillPlane(map, 16, 16, weights);
  const Bytes before(lab.mLPlane, lab.mLPlane + 256);
  ASSERT_EQ(lab.ContrastWithMap(&map), kStatusOk);
  for (int i = 0; i < 256; i += 2) EXPECT_EQ(lab.mLPlane[i], before[i]) << i;
  // The trimmed range is 67 to 191, so the 64 here stretches to a negative value and is clamped to
  // 0.
  EXPECT_EQ(lab.mLPlane[1], 0);  // stretched in full at map 255
  EXPECT_EQ(lab.mLPlane[255], 255);
  CLBitmap other;
  test_support::FillPlane(other, 8, 8, Bytes(64, 0));
  EXPECT_EQ(lab.ContrastWithMap(&other), kStatusNoData);
  EXPECT_EQ(lab.ContrastWithMap(nullptr), kStatusNoData);
}

}  // namespace
}  // namespace Brightwash
