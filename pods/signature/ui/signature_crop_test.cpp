// The signature crop screen on the recording back end: the proposed
// selection, Done's transparent result, quarter turns, a new selection
// clamped into the photo, a tap and a cancelled gesture clearing it.
#include <gtest/gtest.h>

#include "platform/ui/application.h"
#include "platform/ui/recording_back_end.h"
#include "platform/ui/ui_test_support.h"
#include "platform/ui/window.h"
#include "pods/building-blocks/test_folders.h"
#include "pods/signature/ui/signature_crop_view_controller.h"

namespace pods {
namespace {

namespace ui = platform::ui;

// White opaque paper, with a dark blue block when ink is asked for. At 800 × 400 the block covers
// x 200 to 600 and y 133 to 193, which is 24000 pixels. The rows run to h / 3 + 60, so an inked
// photo has to be at least 90 high.
platform::Image Paper(std::uint32_t w, std::uint32_t h, bool with_ink) {
  std::vector<std::uint8_t> rgba(std::size_t{4} * w * h, 255);
  if (with_ink)
    for (std::uint32_t y = h / 3; y < h / 3 + 60; ++y)
      for (std::uint32_t x = w / 4; x < 3 * w / 4; ++x) {
        std::uint8_t* p = &rgba[(std::size_t{y} * w + x) * 4];
        p[0] = p[1] = 20, p[2] = 160;
      }
  return platform::Image(w, h, std::move(rgba));
}

class SignatureCropTest : public ::testing::Test {
 protected:
  // The photo and the callback are set before Present, since the screen reads capturedImage as it
  // appears. The clock then moves on half a second for work that waits on the loop.
  void Open(platform::Image photo) {
    ui::Screen::Main().Configure({800, 480}, 1, ui::Orientation::kLandscapeLeft);
    back_end = std::make_unique<ui::RecordingBackEnd>(ui::Size{800, 480});
    back_end->window()->set_root_view_controller(root);
    crop = std::make_shared<SSPCropSignatureViewController>();
    crop->capturedImage = std::move(photo);
    crop->didCreateSignature = [this](const platform::Image& image) { results.push_back(image); };
    root->Present(crop, false);
    m.loop.AdvanceBy(0.5);
  }
  // Turns a point of the image area into the coordinates the back end's touches are given in.
  ui::Point InArea(double x, double y) { return crop->imageAreaView()->ConvertPointTo({x, y}, nullptr); }

  pods::testing::TestFolders folders;
  ui::testing::ManualMainLoop m;
  std::unique_ptr<ui::RecordingBackEnd> back_end;
  std::shared_ptr<ui::ViewController> root = std::make_shared<ui::ViewController>();
  std::shared_ptr<SSPCropSignatureViewController> crop;
  std::vector<platform::Image> results;
};

TEST_F(SignatureCropTest, AnAllWhitePhotoProposesItAllAndGivesNoInk) {
  Open(Paper(600, 300, false));
  SSPSignatureImageView* area = crop->imageAreaView();
  ASSERT_TRUE(area->selectView());
  EXPECT_EQ(area->selectView()->frame(), area->getImageFrame());
  EXPECT_TRUE(crop->doneButton()->enabled());
  crop->doneButtonTapped();
  ASSERT_EQ(results.size(), 1u);
  // Byte 3 of each pixel is its alpha, so zero throughout means a fully transparent result.
  for (std::size_t i = 3; i < results[0].rgba().size(); i += 4) ASSERT_EQ(results[0].rgba()[i], 0);
}

TEST_F(SignatureCropTest, TheSignaturesBoxIsProposedAndDoneGivesItsInk) {
  Open(Paper(800, 400, true));
  SSPSignatureImageView* area = crop->imageAreaView();
  ASSERT_TRUE(area->selectView());
  // Compared in photo pixels, so the expected numbers are those of Paper's block: left edge 200,
  // bottom edge 193. The 25 pixels of slack allow for a margin around the ink.
  const ui::Rect r = area->convertRectToImage(area->selectView()->frame());
  EXPECT_NEAR(r.origin.x, 200, 25);
  EXPECT_NEAR(r.origin.y + r.size.height, 193, 25);
  crop->doneButtonTapped();
  ASSERT_EQ(results.size(), 1u);
  int ink = 0;
  for (std::size_t i = 3; i < results[0].rgba().size(); i += 4) ink += results[0].rgba()[i] > 128;
  // Asks for 15000 of the block's 24000 pixels to be mostly opaque, which leaves room for soft or
  // trimmed edges.
  EXPECT_GT(ink, 300 * 50);
}

TEST_F(SignatureCropTest, FourQuarterTurnsComeBack) {
  Open(Paper(800, 400, true));
  SSPSignatureImageView* area = crop->imageAreaView();
  const ui::Rect before = area->convertRectToImage(area->selectView()->frame());
  const std::vector<std::uint8_t> pixels = area->image().rgba();
  area->rotate();
  EXPECT_EQ(area->image().width(), 400u);
  for (int i = 0; i < 3; ++i) area->rotate();
  // Exact equality holds because a turn only moves pixels and never resamples them. The selection
  // passes through floating point conversions, so it gets a small tolerance.
  EXPECT_EQ(area->image().rgba(), pixels);
  const ui::Rect after = area->convertRectToImage(area->selectView()->frame());
  EXPECT_NEAR(after.origin.x, before.origin.x, 1e-6);
  EXPECT_NEAR(after.size.height, before.size.height, 1e-6);
}

TEST_F(SignatureCropTest, NewSelectionsAreClampedAndTapsClearThem) {
  Open(Paper(800, 400, false));
  SSPSignatureImageView* area = crop->imageAreaView();
  const ui::Rect image = area->getImageFrame();
  area->clearSelection();
  EXPECT_FALSE(crop->doneButton()->enabled());
  // The press is 2 points inside the photo's corner, so a 30 point square about it would stick out
  // by 13 and has to be moved in. The drag then goes down and to the right.
  back_end->Drag(InArea(image.origin.x + 2, image.origin.y + 2), InArea(image.origin.x + 120, image.origin.y + 90), 0.3);
  ASSERT_TRUE(area->selectView());
  EXPECT_GE(area->selectView()->frame().origin.x, image.origin.x);
  EXPECT_GE(area->selectView()->frame().size.width, 100);
  EXPECT_TRUE(crop->doneButton()->enabled());
  // The press replaces the old selection with a small new one, and the release without a move
  // removes that too.
  back_end->Tap(InArea(image.origin.x + 300, image.origin.y + 200));
  EXPECT_FALSE(area->selectView());
  EXPECT_FALSE(crop->doneButton()->enabled());
  // The press alone already makes a selection, so this shows that the cancel takes it away.
  back_end->TouchDown(1, InArea(image.origin.x + 50, image.origin.y + 50));
  back_end->TouchCancel(1);
  EXPECT_FALSE(area->selectView());
}

}  // namespace
}  // namespace pods
