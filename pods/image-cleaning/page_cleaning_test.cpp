#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "pods/image-cleaning/cleaning_test_support.h"
#include "pods/image-cleaning/memory.h"
#include "pods/image-cleaning/snapwash.h"

namespace Brightwash {
namespace {

CCornersInfo FullPage() {
  CCornersInfo c;
  c.mRightTopX = c.mRightBottomX = 1;
  c.mLeftBottomY = c.mRightBottomY = 1;
  return c;
}

// A photo of a tilted sheet with text on a table, 480 × 360.
struct SheetScene {
  static constexpr std::uint32_t kWidth = 480, kHeight = 360;
  static constexpr const double (&kQuad)[4][2] = test_support::kSmallSheetQuad;
  std::vector<std::uint8_t> rgb = test_support::SheetPhoto(kWidth, kHeight, kQuad, 5);
  CCornersInfo Corners() const {
    CCornersInfo c;
    c.mLeftTopX = kQuad[0][0] / kWidth;
    c.mLeftTopY = kQuad[0][1] / kHeight;
    c.mRightTopX = kQuad[1][0] / kWidth;
    c.mRightTopY = kQuad[1][1] / kHeight;
    c.mRightBottomX = kQuad[2][0] / kWidth;
    c.mRightBottomY = kQuad[2][1] / kHeight;
    c.mLeftBottomX = kQuad[3][0] / kWidth;
    c.mLeftBottomY = kQuad[3][1] / kHeight;
    return c;
  }
};

TEST(PageCleaningTest, WhiteningRaisesPaperByTheLevelsRamp) {
  // Pixels (L, a, b) outside an empty ink mask, at each whitening level.
  CALABBitmap page;
  ASSERT_EQ(page.Create(4, 1), 0);
  const std::uint8_t l[4] = {220, 250, 240, 100};
  const std::uint8_t b[4] = {128, 128, 150, 128};
  CMonoBitmap ink;
  ASSERT_EQ(ink.Create(4, 1), 0);
  ink.Clear();
  for (int level = 1; level <= 5; ++level) {
    SCOPED_TRACE(level);
    for (int i = 0; i < 4; ++i) {
      page.mData[i] = 255;
      page.mLPlane[i] = l[i];
      page.mAPlane[i] = 128;
      page.mBPlane[i] = b[i];
    }
    WhitenJobArgs args{&ink, level};
    BitmapJobRequest request{&page, kALabWhiten, &args, 1};
    std::int32_t status = -1;
    ASSERT_TRUE(page.RunThreaded(request, &status));
    EXPECT_EQ(page.mLPlane[1], 255);  // white paper becomes white
    EXPECT_EQ(page.mData[1], 0);
    EXPECT_EQ(page.mLPlane[2], 255);  // pale yellow: white, its colour kept
    EXPECT_EQ(page.mBPlane[2], 150);
    EXPECT_EQ(page.mLPlane[3], 100);  // ink-dark pixels stay
    if (level == 1) {
      EXPECT_EQ(page.mLPlane[0], 230);  // t[220] at level 1
    }
  }
  // Pixels in the ink mask are left alone; a mask of another size is refused.
  ink.SetBit(0, 1, true);
  page.mLPlane[1] = 250;
  WhitenJobArgs args{&ink, 1};
  std::int32_t status = -1;
  page.RunThreaded({&page, kALabWhiten, &args, 1}, &status);
  EXPECT_EQ(page.mLPlane[1], 250);
  CMonoBitmap wrong;
  ASSERT_EQ(wrong.Create(3, 1), 0);
  WhitenJobArgs mismatched{&wrong, 1};
  EXPECT_FALSE(page.RunThreaded({&page, kALabWhiten, &mismatched, 1}, &status));
  EXPECT_EQ(status, 3);
}

TEST(PageCleaningTest, LevelZeroOnlyConvertsAndTheOutputHasTheFormatsSize) {
  const std::uint32_t w = 1000, h = 800;
  std::vector<std::uint8_t> rgb = test_support::SeededBytes(9).Take(std::size_t{3} * w * h);
  CSnapwash snapwash(test_support::RgbBuffer(w, h, rgb), 0, nullptr);
  CCornersInfo corners = FullPage();
  ASSERT_EQ(snapwash.CropAndCleanCustom(&corners, 0), 0);
  EXPECT_EQ(snapwash.mState, kSnapwashCleaned);
  CameraImageBuffer out;
  ASSERT_TRUE(snapwash.GetOutput(&out, 0, kCameraImageRGB));
  EXPECT_EQ(out.mImageLen, 2400000u);
  // The photo through the Lab round trip, and nothing else.
  CRGBABitmap photo, expected;
  CALABBitmap lab;
  test_support::FillRgba(photo, w, h, rgb);
  ASSERT_EQ(lab.FromRGBA(&photo), 0);
  ASSERT_EQ(expected.FromALAB(&lab), 0);
  EXPECT_EQ(std::vector<std::uint8_t>(out.mImageDataBuffer, out.mImageDataBuffer + out.mImageLen),
            test_support::RgbOf(expected));
  // Copy mode 1 reports the size but hands out no bytes; the old ones are freed.
  EXPECT_FALSE(snapwash.GetOutput(&out, 1, kCameraImageRGBA));
  EXPECT_EQ(out.mImageDataBuffer, nullptr);
  EXPECT_EQ(out.mImageLen, std::uint64_t{4} * w * h);
  // Before any cleaning there is nothing to hand out.
  CSnapwash fresh(test_support::RgbBuffer(w, h, rgb), 0, nullptr);
  EXPECT_FALSE(fresh.GetOutput(&out, 0, kCameraImageRGBA));
}

TEST(PageCleaningTest, MasksNeedAPageOf100PixelsASideAndLevelsStopAt6) {
  std::vector<std::uint8_t> rgb(std::size_t{3} * 99 * 500, 200);
  CSnapwash narrow(test_support::RgbBuffer(99, 500, rgb), 0, nullptr);
  CCornersInfo corners = FullPage();
  EXPECT_EQ(narrow.CropAndCleanCustom(&corners, 2), 3);
  EXPECT_EQ(narrow.CropAndCleanCustom(&corners, 7), 3);
  EXPECT_EQ(narrow.CropAndCleanCustom(&corners, 1), 0);  // no masks at level 1
}

TEST(PageCleaningTest, ACleanedSheetHasWhitePaperAndDarkInk) {
  SheetScene scene;
  for (std::uint8_t level : {2, 6}) {
    SCOPED_TRACE(static_cast<int>(level));
    CSnapwash snapwash(test_support::RgbBuffer(scene.kWidth, scene.kHeight, scene.rgb), 0,
                       nullptr);
    CCornersInfo corners = scene.Corners();
    ASSERT_EQ(snapwash.CropAndCleanCustom(&corners, level), 0);
    const CALABBitmap& page = snapwash.mPageLab;
    ASSERT_GT(page.mWidth, 300u);
    ASSERT_GT(page.mHeight, 220u);
    // Judged by the page's own lightness: paper is what is light, an ink
    // core a dark pixel whose four neighbours are dark too (the warp blends
    // the strokes' edges).
    const std::uint32_t w = page.mWidth;
    auto l = [&](std::uint32_t r, std::uint32_t c) { return page.mLPlane[std::size_t{r} * w + c]; };
    std::size_t paper = 0, white = 0, cores = 0, dark = 0;
    for (std::uint32_t r = 1; r + 1 < page.mHeight; ++r)
      for (std::uint32_t c = 1; c + 1 < w; ++c) {
        if (l(r, c) > 160) {
          ++paper;
          if (l(r, c) >= 240) ++white;
        } else if (l(r - 1, c) <= 160 && l(r + 1, c) <= 160 && l(r, c - 1) <= 160 &&
                   l(r, c + 1) <= 160) {
          ++cores;
          if (l(r, c) <= 110) ++dark;
        }
      }
    EXPECT_GE(white, paper * 95 / 100);
    EXPECT_GT(cores, page.PlaneSize() / 500);
    EXPECT_GE(dark, cores * 95 / 100);
  }
}

TEST(PageCleaningTest, AFailedAllocationInTheCleaningIsNeverReportedAsSuccess) {
  // The text mask's build ends its component scan early, by design, when a
  // local binarization cannot get memory; every other step must report.
  // So each run starts from the text mask of a run without failures.
  SheetScene scene;
  CMonoBitmap text_mask;
  struct Run {
    std::int32_t status = -1;
    std::uint64_t crop_end = 0, clean_end = 0;
  };
  auto clean = [&] {
    Run run;
    CSnapwash snapwash(test_support::RgbBuffer(scene.kWidth, scene.kHeight, scene.rgb), 0,
                       nullptr);
    CCornersInfo corners = scene.Corners();
    snapwash.ApplyCorners(&corners);
    if (text_mask.IsValid()) {
      EXPECT_EQ(snapwash.mTextMask.CopyFrom(&text_mask), 0);
    }
    run.crop_end = testing::AllocationCalls();
    run.status = snapwash.CleanAtLevel(2);
    run.clean_end = testing::AllocationCalls();
    if (!text_mask.IsValid()) {
      EXPECT_EQ(text_mask.CopyFrom(&snapwash.mTextMask), 0);
    }
    return run;
  };
  testing::FailAllocationAt(0);
  ASSERT_EQ(clean().status, 0);
  testing::FailAllocationAt(0);
  const Run whole = clean();
  ASSERT_EQ(whole.status, 0);
  ASSERT_GT(whole.clean_end - whole.crop_end, 20u);
  for (std::uint64_t k = whole.crop_end + 1; k <= whole.clean_end; ++k) {
    testing::FailAllocationAt(k);
    const std::int32_t status = clean().status;
    EXPECT_TRUE(status == 2 || status == 3 || status == 4)
        << "allocation " << k - whole.crop_end << " of the cleaning's "
        << whole.clean_end - whole.crop_end << ": " << status;
  }
  testing::FailAllocationAt(0);
}

}  // namespace
}  // namespace Brightwash
