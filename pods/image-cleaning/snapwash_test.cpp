#include "pods/image-cleaning/snapwash.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "pods/image-cleaning/cleaning_test_support.h"
#include "pods/image-cleaning/memory.h"

namespace Brightwash {
namespace {

// Records every progress report.
class Recorder : public ICallbacks, public BrightwashPerfLogger {
 public:
  std::int32_t OnProgress(const ProgressReport& report) override {
    reports.push_back({report.status, report.percent});
    return 0;
  }
  void Log(const PerfLogEntry& entry) override { logged.push_back(entry.percent); }
  std::vector<std::pair<int, int>> reports;
  std::vector<int> logged;
};

// Every detected corner within 1.5 % of the diagonal of the true one (quad:
// (x, y) pixels clockwise from the top-left).
void ExpectCornersNear(const CCornersInfo& corners, const double quad[4][2], std::uint32_t w,
                       std::uint32_t h) {
  const double found[4][2] = {{corners.mLeftTopX, corners.mLeftTopY},
                              {corners.mRightTopX, corners.mRightTopY},
                              {corners.mRightBottomX, corners.mRightBottomY},
                              {corners.mLeftBottomX, corners.mLeftBottomY}};
  for (int i = 0; i < 4; ++i) {
    const double dx = found[i][0] * (w - 1) - quad[i][0], dy = found[i][1] * (h - 1) - quad[i][1];
    EXPECT_LT(std::hypot(dx, dy), 0.015 * std::hypot(w, h)) << "corner " << i;
  }
}

TEST(SnapwashDetectionTest, TheDetectionFactorAimsAt76800Pixels) {
  struct Case {
    std::uint64_t pixels;
    std::uint32_t factor;
  };
  const Case cases[] = {{3264 * 2448, 10},  {16 * 16, 1},        {320 * 240, 1},
                        {640 * 480, 2},     {0, 1},              {std::uint64_t{1} << 40, 255},
                        {4000 * 3000, 12}};
  for (const Case& c : cases) EXPECT_EQ(DetectionFactor(c.pixels), c.factor) << c.pixels;
  // The analysis image of a 3264 × 2448 photo: 327 × 245 averaged blocks,
  // padded to multiples of 8.
  CRGBABitmap photo, small;
  ASSERT_EQ(photo.Create(3264, 2448), 0);
  std::memset(photo.mData, 100, photo.mDataSize);
  ASSERT_EQ(small.DownsampleFrom(&photo, DetectionFactor(3264 * 2448)), 0);
  EXPECT_EQ(small.mWidth, 328u);
  EXPECT_EQ(small.mHeight, 248u);
}

TEST(SnapwashDetectionTest, AUniformImageGivesTheFullPageFromSubstitutes) {
  std::vector<std::uint8_t> grey(320 * 240 * 3, 128);
  CSnapwash snapwash(test_support::RgbBuffer(320, 240, grey), 0, nullptr);
  CCornersInfo corners;
  ASSERT_EQ(snapwash.GetCorners(&corners), 0);
  EXPECT_EQ(snapwash.mState, kSnapwashCornersFound);
  const double expected[8] = {0, 0, 1, 0, 0, 1, 1, 1};
  const double got[8] = {corners.mLeftTopX,    corners.mLeftTopY,    corners.mRightTopX,
                         corners.mRightTopY,   corners.mLeftBottomX, corners.mLeftBottomY,
                         corners.mRightBottomX, corners.mRightBottomY};
  for (int i = 0; i < 8; ++i) EXPECT_EQ(got[i], expected[i]) << i;
  const _QuadInfo& q = corners.mQuadInfo;
  for (const _LineInfo* line : {&q.mTopLine, &q.mBottomLine, &q.mLeftLine, &q.mRightLine})
    EXPECT_EQ(line->isDummy, 1);
}

TEST(SnapwashDetectionTest, FindsASheetOnATableAndReportsProgressInOrder) {
  const std::uint32_t w = 640, h = 480;
  const double quad[4][2] = {{120, 70}, {530, 95}, {500, 420}, {95, 390}};  // tl, tr, br, bl
  std::vector<std::uint8_t> rgb = test_support::SheetPhoto(w, h, quad, 11);
  Recorder recorder;
  CSnapwash snapwash(test_support::RgbBuffer(w, h, rgb), 0, &recorder);
  snapwash.SetPerfLogger(&recorder);
  CCornersInfo corners;
  ASSERT_EQ(snapwash.GetCorners(&corners), 0);
  ExpectCornersNear(corners, quad, w, h);
  const std::vector<std::pair<int, int>> expected = {
      {0, 10}, {0, 10}, {0, 20}, {0, 30}, {0, 35}, {0, 40}, {0, 50},
      {0, 60}, {0, 70}, {0, 80}, {0, 90}, {0, 95}, {2, 100}};
  EXPECT_EQ(recorder.reports, expected);
  EXPECT_EQ(recorder.logged.size(), expected.size() - 1);  // the logger came after construction
  EXPECT_TRUE(snapwash.DetectCameraScan());

  // A photo of one row cannot be analysed: reported as a failure.
  std::vector<std::uint8_t> row(50 * 3, 90);
  Recorder failing;
  CSnapwash thin(test_support::RgbBuffer(50, 1, row), 0, &failing);
  EXPECT_EQ(thin.GetCorners(&corners), 3);
  ASSERT_FALSE(failing.reports.empty());
  EXPECT_EQ(failing.reports.back(), std::make_pair(1, 100));
  EXPECT_FALSE(thin.DetectCameraScan());
}

TEST(SnapwashDetectionTest, FindsASheetTiltedNearTheTopOfTheFrame) {
  // Its top side runs within a few rows of the image's own top row.
  const std::uint32_t w = 320, h = 240;
  const double quad[4][2] = {{116, 20}, {279, 6}, {297, 219}, {134, 229}};
  std::vector<std::uint8_t> rgb = test_support::SheetPhoto(w, h, quad, 28);
  CSnapwash snapwash(test_support::RgbBuffer(w, h, rgb), 0, nullptr);
  CCornersInfo corners;
  ASSERT_EQ(snapwash.GetCorners(&corners), 0);
  ExpectCornersNear(corners, quad, w, h);
}

TEST(SnapwashDetectionTest, CameraScanVerdictIsTheMeanOfPresentStrengths) {
  struct Case {
    double s[4];
    bool camera;
  };
  const Case cases[] = {{{0.9, 0, 0.7, 0}, true},
                        {{0.5, 0.6, 0.7, 0}, false},  // mean exactly 0.6
                        {{0, 0, 0, 0}, false},
                        {{0.61, 1e-11, 0, 0}, true}};
  for (const Case& c : cases) EXPECT_EQ(CameraScanFromStrengths(c.s), c.camera);
  std::vector<std::uint8_t> grey(320 * 240 * 3, 128);
  CSnapwash flat(test_support::RgbBuffer(320, 240, grey), 0, nullptr);
  EXPECT_FALSE(flat.DetectCameraScan());
}

TEST(SnapwashDetectionTest, AdoptedBytesAreFreedOnceWhateverHappens) {
  // Mode 1 hands the bytes over: adopted by the photo, or freed by the
  // object when the import refuses them (format 0 cannot be adopted).
  for (std::int32_t format : {kCameraImageRGBA, kCameraImageRGB}) {
    CameraImageBuffer buffer;
    buffer.mWidth = 16;
    buffer.mHeight = 16;
    buffer.mImageLen = 16 * 16 * 4;
    buffer.mImageDataBuffer = static_cast<std::uint8_t*>(MemAlloc(buffer.mImageLen));
    std::memset(buffer.mImageDataBuffer, 200, buffer.mImageLen);
    buffer.mFormat = format;
    buffer.mBufferMode = 1;
    CSnapwash snapwash(buffer, 1, nullptr);
    CCornersInfo corners;
    snapwash.GetCorners(&corners);
    // Level 0 releases the photo (and so the adopted bytes) once cleaned;
    // a second detection must not import the freed bytes again.
    const std::int32_t cleaned = snapwash.CropAndCleanCustom(&corners, 0);
    EXPECT_EQ(cleaned, format == kCameraImageRGBA ? 0 : 4);
    EXPECT_NE(snapwash.GetCorners(&corners), 0);
  }  // LeakSanitizer checks the rest.
}

}  // namespace
}  // namespace Brightwash
