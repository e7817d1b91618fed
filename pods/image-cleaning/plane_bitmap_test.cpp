/*
 * Checks region copying and the mask cache of CYBitmap on planes small enough to work out by hand.
 */
#include "pods/image-cleaning/plane_bitmap.h"

#include <gtest/gtest.h>

#include "pods/image-cleaning/cleaning_test_support.h"
#include "pods/image-cleaning/mono_bitmap.h"
#include "pods/image-cleaning/status.h"

namespace Brightwash {
namespace {

TEST(CYBitmap, CopyRegionClampsItsBounds) {
  std::vector<std::uint8_t> bytes(20);
  for (int i = 0; i < 20; ++i) bytes[i] = static_cast<std::uint8_t>(i);
  CYBitmap source;
  test_support::FillPlane(source, 5, 4, bytes);
  CYBitmap region;
  // Each byte is 5 × row + column. Rows 2 to 9 clamp to 2 to 3 and columns -3 to 1 to 0 to 1,
  // which leaves 10, 11, 15 and 16.
  ASSERT_EQ(region.CopyRegion(&source, 2, 9, -3, 1), kStatusOk);
  EXPECT_EQ(region.mWidth, 2u);
  EXPECT_EQ(region.mHeight, 2u);
  EXPECT_EQ(test_support::BytesOf(region), (std::vector<std::uint8_t>{10, 11, 15, 16}));
  EXPECT_EQ(region.CopyRegion(nullptr, 0, 1, 0, 1), kStatusNoData);
}

TEST(CYBitmap, TheMonoCacheIsTheEdgeHysteresis) {
  // 150 touches 130 (certain below 140): both set; a lone 150 is not.
  CYBitmap plane;
  test_support::FillPlane(plane, 5, 1, {130, 150, 200, 150, 200});
  CMonoBitmap* mask = plane.GetMonoBitmap();
  ASSERT_NE(mask, nullptr);
  EXPECT_EQ(test_support::BitsOf(*mask), (std::vector<std::uint8_t>{1, 1, 0, 0, 0}));
  EXPECT_EQ(plane.GetMonoBitmap(), mask);
  // Stretching from 0 to 255 maps each byte to itself, so the cache goes even though no pixel
  // value differs.
  EXPECT_EQ(plane.Stretch(0, 255), kStatusOk);  // a change drops the cache
  EXPECT_EQ(plane.mMonoBitmap, nullptr);
}

}  // namespace
}  // namespace Brightwash
