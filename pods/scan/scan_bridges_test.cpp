// The shim's bridge: a failure writes its line to the standard output
// unless a window turned the lines off, and still answers the whole image.
#include "pods/scan/scan_bridges.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace pods {
namespace {

// No image: the shim cannot be made.
std::shared_ptr<const platform::Image> NoPixels() { return nullptr; }

class ScanBridgeFailureLines : public ::testing::Test {
 protected:
  void TearDown() override { SetScanBridgeFailuresPrinted(true); }
};

TEST_F(ScanBridgeFailureLines, PrintedUnlessTurnedOff) {
  struct Case {
    bool printed;
    std::string corners_line, clean_line;
  };
  for (const Case& c : {Case{true, "error in GetCorners\n", "error in CropAndCleanAuto\n"}, Case{false, "", ""}}) {
    SCOPED_TRACE(c.printed);
    SetScanBridgeFailuresPrinted(c.printed);
    ScanImageBridge bridge;
    ::testing::internal::CaptureStdout();
    const Brightwash::CCornersInfo corners = bridge.autoEdgeDetection(NoPixels());
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), c.corners_line);
    const Brightwash::CCornersInfo whole = UnitSquareCorners();
    EXPECT_EQ(corners.mRightBottomX, whole.mRightBottomX);
    EXPECT_EQ(corners.mRightBottomY, whole.mRightBottomY);
    EXPECT_EQ(corners.mLeftTopX, whole.mLeftTopX);

    ::testing::internal::CaptureStdout();
    const platform::Image cleaned = bridge.autoCleanImage(NoPixels(), 1, whole);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), c.clean_line);
    EXPECT_EQ(cleaned.width(), 0u);
  }
}

}  // namespace
}  // namespace pods
