#include "pods/image-cleaning/shims/still_image_shim.h"

#include <gtest/gtest.h>

#include <cstring>
#include <thread>

#include "pods/image-cleaning/cleaning_test_support.h"
#include "pods/image-cleaning/memory.h"

namespace Brightwash {
namespace {

// The test sheet photo as a platform image.
std::shared_ptr<const platform::Image> SheetImage(std::uint32_t w, std::uint32_t h,
                                                  const double quad[4][2], std::uint32_t seed) {
  const std::vector<std::uint8_t> rgb = test_support::SheetPhoto(w, h, quad, seed);
  std::vector<std::uint8_t> rgba;
  rgba.reserve(std::size_t{4} * w * h);
  for (std::size_t i = 0; i < rgb.size(); i += 3)
    rgba.insert(rgba.end(), {rgb[i], rgb[i + 1], rgb[i + 2], 255});
  return std::make_shared<const platform::Image>(w, h, std::move(rgba));
}

constexpr double kQuad[4][2] = {{150, 90}, {640, 120}, {610, 520}, {120, 490}};

TEST(StillImageShimTest, NoImageNoShim) {
  EXPECT_EQ(CSnapwashIOSShim::initWithUIImage(nullptr), nullptr);
}

TEST(StillImageShimTest, DetectsTwiceOnOneDownsampledCopyAndCleansToTheEstimatedSize) {
  auto image = SheetImage(800, 600, kQuad, 21);
  auto shim = CSnapwashIOSShim::initWithUIImage(image);
  ASSERT_NE(shim, nullptr);
  CCornersInfo first, second;
  ASSERT_EQ(shim->GetCorners(&first), 0);
  ASSERT_EQ(shim->GetCorners(&second), 0);
  EXPECT_EQ(first.mLeftTopX, second.mLeftTopX);
  EXPECT_EQ(first.mRightBottomY, second.mRightBottomY);
  EXPECT_NEAR(first.mLeftTopX * 799, 150, 12);
  EXPECT_NEAR(first.mRightBottomY * 599, 520, 12);

  CCornersInfo corners = first;
  std::uint8_t level = 0;
  CameraImageBuffer out;
  ASSERT_EQ(shim->CropAndCleanAuto(&corners, &level, &out), 0);
  EXPECT_EQ(level, 2);
  // The page's size is what the size estimate of the ordered corners says.
  const double fractions[8] = {corners.mLeftTopX,     corners.mLeftTopY,
                               corners.mRightTopX,    corners.mRightTopY,
                               corners.mRightBottomX, corners.mRightBottomY,
                               corners.mLeftBottomX,  corners.mLeftBottomY};
  const auto size = CSnapwashIOSShim::GetFinalWidthAndHeight(fractions, 800, 600);
  EXPECT_EQ(static_cast<std::int32_t>(out.mWidth), size[0]);
  EXPECT_EQ(static_cast<std::int32_t>(out.mHeight), size[1]);
  EXPECT_EQ(out.mImageLen, std::uint64_t{4} * out.mWidth * out.mHeight);
  EXPECT_EQ(out.mFormat, kCameraImageRGBA);
  MemFree(out.mImageDataBuffer);

  // Callbacks set on the shim hear the crop-and-clean to its end; the task
  // then cleans up, so nothing is left to hand out or reset.
  struct Progress : ICallbacks {
    std::int32_t OnProgress(const ProgressReport& report) override {
      last = {report.status, report.percent};
      return 0;
    }
    std::pair<int, int> last{-1, -1};
  } progress;
  ASSERT_EQ(shim->SetCallbacks(&progress), 0);
  CCornersInfo again = first;
  CameraImageBuffer page;
  ASSERT_EQ(shim->CropAndCleanCustom(&again, 1, &page), 0);
  MemFree(page.mImageDataBuffer);
  page.mImageDataBuffer = nullptr;  // GetOutput frees what a buffer of mode 0 holds
  EXPECT_EQ(progress.last, std::make_pair(2, 100));
  EXPECT_FALSE(shim->GetOutput(&page, 0, kCameraImageRGBA));
  EXPECT_EQ(shim->Reset(), 0);
  EXPECT_FALSE(shim->GetOutput(&page, 0, kCameraImageRGBA));

  CameraImageBuffer none;
  EXPECT_EQ(shim->CropAndCleanCustom(&corners, 7, &none), 4);
  EXPECT_FALSE(shim->GetOutput(&none, 0, kCameraImageRGBA));  // cleaned up after each task
}

TEST(StillImageShimTest, OnlyCameraPhotosAreTestedForAPage) {
  // A sheet filling most of the photo: its sides run nearly across it.
  const double filling[4][2] = {{30, 20}, {770, 30}, {760, 580}, {25, 570}};
  auto shim = CSnapwashIOSShim::initWithUIImage(SheetImage(800, 600, filling, 4));
  EXPECT_FALSE(shim->DetectCameraScan(nullptr));
  platform::ExifDictionary plain = {{"PixelXDimension", {}}, {"PixelYDimension", {}}};
  EXPECT_FALSE(shim->DetectCameraScan(&plain));
  platform::ExifDictionary camera = plain;
  camera["FocalLength"] = {};
  EXPECT_TRUE(shim->DetectCameraScan(&camera));
  // A small sheet's sides cover too little of the photo to count.
  auto small = CSnapwashIOSShim::initWithUIImage(SheetImage(800, 600, kQuad, 4));
  EXPECT_FALSE(small->DetectCameraScan(&camera));
}

TEST(StillImageShimTest, FinalSizesTakeCornersClockwiseFromTheTopLeft) {
  // Fractions in the order TL, TR, BR, BL (x, y), unlike CCornersInfo's
  // TL, TR, BL, BR.
  struct Case {
    const char* name;
    double corners[8];
    double width, height, area;
    std::int32_t w, h;
  };
  const Case cases[] = {
      {"full page 1000 x 800", {0, 0, 1, 0, 1, 1, 0, 1}, 1000, 800, 0, 1000, 800},
      {"full page 4000 x 3000", {0, 0, 1, 0, 1, 1, 0, 1}, 4000, 3000, 0, 2592, 1944},
      {"given in CCornersInfo's order (crossed)", {0, 0, 1, 0, 0, 1, 1, 1}, 1000, 800, 0, 0, 0},
      {"a quarter, area 10,000", {0, 0, 0.5, 0, 0.5, 0.5, 0, 0.5}, 1000, 800, 10000, 104, 88},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto size = CSnapwashIOSShim::GetFinalWidthAndHeight(c.corners, c.width, c.height,
                                                               c.area);
    EXPECT_EQ(size[0], c.w);
    EXPECT_EQ(size[1], c.h);
    EXPECT_EQ(size[0] % 8, 0);
    EXPECT_EQ(size[1] % 8, 0);
  }
}

// Cleans a photo through its own shim: the page's bytes.
std::vector<std::uint8_t> CleanAlone(std::shared_ptr<const platform::Image> image,
                                     std::uint8_t level) {
  auto shim = CSnapwashIOSShim::initWithUIImage(std::move(image));
  CCornersInfo corners;
  EXPECT_EQ(shim->GetCorners(&corners), 0);
  CameraImageBuffer out;
  EXPECT_EQ(shim->CropAndCleanCustom(&corners, level, &out), 0);
  std::vector<std::uint8_t> bytes(out.mImageDataBuffer, out.mImageDataBuffer + out.mImageLen);
  MemFree(out.mImageDataBuffer);
  return bytes;
}

TEST(StillImageShimTest, TwoShimsAtOnceGiveWhatEachGivesAlone) {
  // Different sizes put the shared parameter block in different size classes.
  auto small = SheetImage(480, 360, test_support::kSmallSheetQuad, 8);
  auto large = SheetImage(800, 600, kQuad, 9);
  const std::vector<std::uint8_t> small_alone = CleanAlone(small, 3);
  const std::vector<std::uint8_t> large_alone = CleanAlone(large, 3);
  for (int round = 0; round < 2; ++round) {
    std::vector<std::uint8_t> small_together, large_together;
    std::thread a([&] { small_together = CleanAlone(small, 3); });
    std::thread b([&] { large_together = CleanAlone(large, 3); });
    a.join();
    b.join();
    EXPECT_EQ(small_together, small_alone);
    EXPECT_EQ(large_together, large_alone);
  }
}

}  // namespace
}  // namespace Brightwash
