// The panel on the recording back end: pen and finger strokes through the
// canvas to Done's result, the canvas's image sizes, the render view, the
// pseudo popover's frames, the selection rectangle's corner flips, the ink
// picker and the photo's placement, move and pinch.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "platform/image/image_encoders.h"
#include "platform/ui/alert_controller.h"
#include "platform/ui/application.h"
#include "platform/ui/recording_back_end.h"
#include "platform/ui/ui_test_support.h"
#include "platform/ui/window.h"
#include "pods/building-blocks/test_folders.h"
#include "pods/signature/signature_drawing.h"
#include "pods/signature/ui/scribble_view.h"
#include "pods/signature/ui/signature_camera_view_controller.h"
#include "pods/signature/ui/signature_crop_view_controller.h"
#include "pods/signature/ui/signature_handwriting_view_controller.h"
#include "pods/signature/ui/signature_panel.h"
#include "pods/signature/ui/signature_select_view.h"

namespace pods {
namespace {

namespace ui = platform::ui;

// Records what the panel reports. Results are stored by value, so a test can look at them after
// the call has returned. The panel holds its delegate weakly, so the fixture's shared_ptr is what
// keeps this object alive.
struct Results : SSPHandwritingViewControllerDelegate {
  std::vector<SSPSignatureResultData> results;
  int cancelled = 0;
  void signatureControllerDidCompleteWithResult(SSPSignatureHandwritingViewController&,
                                                const SSPSignatureResultData& result) override {
    results.push_back(result);
  }
  void signatureControllerWasCancelled(SSPSignatureHandwritingViewController&) override { ++cancelled; }
};

// Members are destroyed in reverse order of declaration: the panel goes before the back end that
// shows it, and both go before the manual main loop and the test folders. Keep that order when
// adding members that use the loop or the window.
class SignaturePanelTest : public ::testing::Test {
 protected:
  // The screen is configured before the back end and the panel are made, and the panel's options
  // are set before it becomes the root controller. The half second of manual time then lets layout
  // and any 0.4 s transition finish, so tests start from a settled screen.
  void Open(bool initials = false) {
    ui::Screen::Main().Configure({800, 480}, 1, ui::Orientation::kLandscapeLeft);
    back_end = std::make_unique<ui::RecordingBackEnd>(ui::Size{800, 480});
    panel = std::make_shared<SSPSignatureHandwritingViewController>();
    panel->initialsView = initials;
    panel->delegate = results;
    back_end->window()->set_root_view_controller(panel);
    m.loop.AdvanceBy(0.5);
  }
  // The back end takes its pointer positions in window coordinates, so points chosen on the canvas
  // are converted first. This keeps the tests independent of where the layout puts the canvas.
  ui::Point Canvas(double x, double y) {
    return panel->signatureView()->ConvertPointTo({x, y}, nullptr);
  }
  ui::Point Center(ui::View* v) { return v->ConvertPointTo({v->bounds().size.width / 2, v->bounds().size.height / 2}, nullptr); }

  pods::testing::TestFolders folders;
  ui::testing::ManualMainLoop m;
  std::unique_ptr<ui::RecordingBackEnd> back_end;
  std::shared_ptr<SSPSignatureHandwritingViewController> panel;
  std::shared_ptr<Results> results = std::make_shared<Results>();
};

TEST_F(SignaturePanelTest, PenAndFingerStrokesBecomeTheResult) {
  Open();
  EXPECT_EQ(panel->topBarTitle()->text(), "Create Signature");
  EXPECT_FALSE(panel->doneButton()->enabled());
  // The two strokes use different touch types, and both must end up in the same drawing, in the
  // order they were drawn.
  back_end->set_touch_type(2);
  back_end->Drag(Canvas(100, 40), Canvas(300, 100), 0.3, 12);
  EXPECT_TRUE(panel->doneButton()->enabled());
  EXPECT_TRUE(panel->clearButtonMainView()->enabled());
  back_end->set_touch_type(0);
  back_end->Drag(Canvas(150, 90), Canvas(250, 50), 0.2, 8);
  SignatureDrawing drawing = panel->signatureView()->strokes().Drawing();
  ASSERT_EQ(drawing.strokes.size(), 2u);
  EXPECT_DOUBLE_EQ(drawing.pen_width_ratio, ZFScribbleStrokes::kPenWidthRatio);
  // The points carry times as well as places: the drag took 0.3 s, so the last point must be later
  // than the first.
  EXPECT_GT(drawing.strokes[0].back().t, drawing.strokes[0].front().t);
  back_end->Tap(Center(panel->doneButton()));
  ASSERT_EQ(results->results.size(), 1u);
  const SSPSignatureResultData& result = results->results[0];
  ASSERT_TRUE(result.vectorData && result.pdfStreamData && result.image);
  // A line ending in the PDF operator l is a line-to, so the stream holds at least one drawn
  // segment and not only its set-up.
  EXPECT_NE(result.pdfStreamData->dataText().find(" l\n"), std::string::npos);
  // Box (95, 35, 210, 70), grown downwards to put the canvas's line
  // (64 % of its height, below the ink) at 64 % of the image.
  const double line = 0.64 * drawing.height;
  // The strokes span x 100 to 300 and y 40 to 100, and 5 points on each side make the box. Its own
  // 64 % mark lies at 35 + 44.8 = 79.8. The canvas's line must lie lower than that, otherwise the
  // box would have to grow upwards and the height expected below would not hold.
  ASSERT_GT(line, 35 + 0.64 * 70);
  const auto& pixels = result.image->pixels();
  EXPECT_EQ(pixels.width(), 210u);
  // The line lies (line - 35) below the image's top and must be 64 % of the height, which gives
  // the height by division. A canvas 200 high would have its line at 128 and an image about 145
  // high. The slack of 1.5 covers rounding to whole pixels.
  EXPECT_NEAR(pixels.height(), (line - 35) / 0.64, 1.5);
  // The ink's lowest row (y 100 + pen) lies above the line at 64 %.
  int lowest = -1;
  // The scan runs from the top row down, so the last row with a non-zero alpha byte is the one
  // that remains in lowest.
  for (std::uint32_t y = 0; y < pixels.height(); ++y)
    for (std::uint32_t x = 0; x < pixels.width(); ++x)
      if (pixels.rgba()[(y * pixels.width() + x) * 4 + 3] > 0) lowest = static_cast<int>(y);
  EXPECT_LT(lowest, 0.64 * pixels.height());
  // Handing over the result disables Done, so a second tap cannot deliver the same drawing again.
  EXPECT_FALSE(panel->doneButton()->enabled());
}

TEST_F(SignaturePanelTest, InitialsClearCancelAndTheSignerField) {
  Open(true);
  EXPECT_EQ(panel->topBarTitle()->text(), "Create Initials");
  EXPECT_TRUE(panel->signHereMarker()->hidden());
  // Initials get a canvas only slightly wider than high, and without the marker. The ratio is
  // compared with a tolerance because the layout decides the actual size.
  const ui::Size canvas = panel->signatureView()->bounds().size;
  EXPECT_NEAR(canvas.width / canvas.height, 1.1667, 0.01);
  back_end->Drag(Canvas(20, 20), Canvas(60, 60), 0.2);
  // Only the bottom bar's clear button is tapped, yet the main view's clear button and Done must
  // be disabled too: they all follow whether the canvas has ink.
  back_end->Tap(Center(panel->clearButtonBottomBar()));
  EXPECT_FALSE(panel->signatureView()->hasInk());
  EXPECT_FALSE(panel->clearButtonMainView()->enabled());
  EXPECT_FALSE(panel->doneButton()->enabled());
  back_end->Tap(Center(panel->cancelButton()));
  // Cancel reports to the delegate exactly once. The panel is still the window's root at this
  // point, since closing it is left to the delegate.
  EXPECT_EQ(results->cancelled, 1);
}

TEST_F(SignaturePanelTest, ASignerFieldLeftEmptyStopsDone) {
  // The stage is set by hand because Open has no parameter for the signer field, and the option is
  // set before the panel enters the window.
  ui::Screen::Main().Configure({800, 480}, 1, ui::Orientation::kLandscapeLeft);
  back_end = std::make_unique<ui::RecordingBackEnd>(ui::Size{800, 480});
  panel = std::make_shared<SSPSignatureHandwritingViewController>();
  panel->enableSignerIdentifierField = true;
  panel->delegate = results;
  back_end->window()->set_root_view_controller(panel);
  m.loop.AdvanceBy(0.5);
  back_end->Drag(Canvas(20, 20), Canvas(60, 60), 0.2);
  // There is ink, so the empty name alone holds the result back. The half second afterwards would
  // let a late delivery show up. Done stays enabled, so the user can fill in the name and try
  // again.
  panel->doneButtonWasTapped();
  m.loop.AdvanceBy(0.5);
  EXPECT_TRUE(results->results.empty());
  EXPECT_TRUE(panel->doneButton()->enabled());
}

TEST_F(SignaturePanelTest, SaveSwitchPresetsAndLabels) {
  Open();
  // The switch is changed after the view has loaded, so this checks the live controls and not the
  // values kept for loading. Hiding the label leaves its text in place.
  panel->setShowSaveSignatureSwitch(true);
  EXPECT_TRUE(panel->showSaveSignatureSwitch());
  panel->setShowSaveSignatureSwitch(false);
  EXPECT_TRUE(panel->saveSignatureLabel()->hidden());
  EXPECT_EQ(panel->saveSignatureLabel()->text(), "Save to Device");
  // userSignedIn is a plain field, and setting it changes nothing on the screen. The label follows
  // only when updateSaveSignatureLabel is called.
  panel->userSignedIn = true;
  panel->updateSaveSignatureLabel();
  EXPECT_EQ(panel->saveSignatureLabel()->text(), "Save to Online Profile");
}

TEST(ScribbleViewTest, ImageSizesAspectAndPenColour) {
  // At scale 3 the first frame would be 3000 × 600 and the second 1200 × 900. Both are brought
  // down to 500 high with their shape kept: 2500 wide, and 666 for 666.67, cut and not rounded.
  // The third, 300 × 150, is under the limit and stays as it is.
  struct Case {
    ui::Size frame;
    double w, h;
  } cases[] = {{{1000, 200}, 2500, 500}, {{400, 300}, 666, 500}, {{100, 50}, 300, 150}};
  for (const Case& c : cases) {
    const ui::Size s = ZFScribbleView::ImageSizeFor(c.frame, 3);
    EXPECT_EQ(s.width, c.w);
    EXPECT_EQ(s.height, c.h);
  }
  // A canvas without height has no ratio to compute. The answer is 1, so later arithmetic stays
  // finite.
  EXPECT_EQ(ZFScribbleView::CustomAspectRatio({300, 0}), 1);
  int rgb[3];
  // Components are cut to whole numbers: 0.5 × 255 = 127.5 gives 127, and 0.25 × 255 = 63.75 gives
  // 63. Rounding would give 128 and 64.
  ZFScribbleView::PenColorComponents(ui::Color::Rgb(0.5, 0.25, 1), rgb);
  EXPECT_EQ(rgb[0], 127);
  EXPECT_EQ(rgb[1], 63);
  EXPECT_EQ(rgb[2], 255);
}

TEST(ScribbleViewTest, RenderViewAspectAndReadyBlocks) {
  SignatureDrawing drawing;
  drawing.width = 300;
  drawing.height = 100;
  drawing.strokes = {{{10, 10, 0}, {290, 90, 5}}};
  auto view = std::make_shared<ZFRenderScribbleView>(WriteSignatureVectorData(drawing, "#ff0000"));
  EXPECT_DOUBLE_EQ(view->aspectRatio(), 3);
  // The height follows from the aspect ratio: 150 / 3 = 50.
  view->setFrameForWidth(150);
  EXPECT_EQ(view->frame().size.height, 50);
  int ran = 0;
  // The view already has its data, so the block must run during this call. The count also shows
  // that it ran only once.
  view->addReadyBlock([&] { ++ran; });
  EXPECT_EQ(ran, 1);
  // A height of zero would make the ratio 5 / 0. The view reports 0 instead, and sizing by height
  // then leaves the earlier 150 × 50 frame alone.
  auto flat = RecordFromJson<ZFSignatureVectorData>(R"({"render":{"dimension":{"width":5,"height":0}}})");
  view->setSignatureVectorData(flat);
  EXPECT_EQ(view->aspectRatio(), 0);
  view->setFrameForHeight(40);
  EXPECT_EQ(view->frame().size.height, 50);  // unchanged, never infinite
  // The drawing's pixels: red ink where the stroke runs, clear elsewhere.
  platform::Image image = RenderSignatureDrawing(drawing, 300, 100, ui::Color::Rgb(1, 0, 0));
  ASSERT_EQ(image.width(), 300u);
  // Pixel (150, 50) is the middle of the stroke from (10, 10) to (290, 90). Pixel (20, 90) is far
  // from it, since the stroke is only about 13 down at x 20. The offset of 3 picks the alpha byte.
  EXPECT_GT(image.rgba()[(50 * 300 + 150) * 4 + 3], 128);
  EXPECT_EQ(image.rgba()[(90 * 300 + 20) * 4 + 3], 0);
}

TEST(PseudoPopoverTest, Frames) {
  auto f = SSPPseudoPopoverController::FramesFor({100, 300, 40, 40}, {200, 120}, 320, false);
  EXPECT_EQ(f.arrow, ui::Rect(106, 290, 28, 10));
  EXPECT_EQ(f.box, ui::Rect(60, 170, 200, 120));
  EXPECT_EQ(SSPPseudoPopoverController::FramesFor({100, 300, 40, 40}, {200, 120}, 320, true).box.origin.x, 90);
  auto content = std::make_shared<ui::ViewController>();
  // The content's view gets its size before the popover is presented, because
  // presentPopoverFromRect measures the view's bounds and not the preferred size.
  content->view()->set_frame({0, 0, 200, 120});
  auto popover = SSPPseudoPopoverController::initWithContentViewController(content, {0, 0, 320, 480});
  EXPECT_FALSE(popover->isPopoverVisible());
  // The popover keeps a plain pointer to this local parent, so the parent has to outlive the
  // presentation. The dismissal below clears the pointer.
  ui::View parent({0, 0, 320, 480});
  popover->presentPopoverFromRect({100, 300, 40, 40}, parent, false);
  EXPECT_TRUE(popover->isPopoverVisible());
  popover->setPopoverContentSize({200, 160});
  // The box's bottom edge was 170 + 120 = 290 and stays there, so the new top is 290 - 160 = 130.
  EXPECT_EQ(popover->fakePopover()->frame(), ui::Rect(60, 130, 200, 160));
  popover->dismissPopover();
  EXPECT_FALSE(popover->isPopoverVisible());
  EXPECT_EQ(SSPSignatureHandwritingPresentation::curtainViewColor(), ui::Color::Rgb(0, 0, 0, 0.25));
}

// Presented animated, the dimmed layer fades in over 0.4 s; with a frame
// the box takes it and no arrow shows; it can be presented again.
TEST(PseudoPopoverTest, FadeAndAGivenFrame) {
  ui::testing::ManualMainLoop m;
  auto content = std::make_shared<ui::ViewController>();
  // The preferred size and the view's own size differ on purpose, so the frames show which of the
  // two each way of presenting reads.
  content->set_preferred_content_size({150, 90});
  content->view()->set_frame({0, 0, 200, 120});
  auto popover = SSPPseudoPopoverController::initWithContentViewController(content, {0, 0, 320, 480});
  EXPECT_EQ(popover->alpha(), 0);
  auto parent = std::make_shared<ui::View>(ui::Rect{0, 0, 320, 480});
  popover->presentPopoverFromRect({100, 300, 40, 40}, *parent, false, true);
  // Halfway through the 0.4 s fade. alpha() holds the target value from the start of an animation,
  // so the value in between is read from presentation_alpha().
  m.loop.AdvanceBy(0.2);
  EXPECT_GT(popover->presentation_alpha(), 0.0);
  EXPECT_LT(popover->presentation_alpha(), 1.0);
  m.loop.AdvanceBy(0.3);
  EXPECT_EQ(popover->presentation_alpha(), 1.0);
  popover->dismissPopover();
  // The same popover is presented again, this time without animation, so its alpha is full at
  // once. The arrow of the first presentation must be gone, and the content must have changed from
  // 200 × 120 to its preferred 150 × 90.
  popover->presentPopoverWithFrame({20, 40, 150, 90}, *parent);
  EXPECT_TRUE(popover->isPopoverVisible());
  EXPECT_EQ(popover->fakePopover()->frame(), ui::Rect(20, 40, 150, 90));
  EXPECT_EQ(content->view()->frame(), ui::Rect(0, 0, 150, 90));
  EXPECT_FALSE(popover->arrowView());
  EXPECT_EQ(popover->alpha(), 1);
  popover->dismissPopover();
  EXPECT_FALSE(popover->isPopoverVisible());
}

// Stands in for the screen that owns the selection, with a drag area that covers the whole 400 ×
// 300 parent.
struct Area : SSPSignatureSelectViewDelegate {
  ui::Rect area{0, 0, 400, 300};
  ui::Rect selectViewGetDragArea(SSPSignatureSelectView&) override { return area; }
};

// Dragging a corner keeps the opposite corner fixed. When the finger passes that corner on an
// axis, the mode changes to the corner now under the finger, and the side starts again at the
// least size of 30, however far the finger went. In the first case the fixed corner is (200, 180):
// x 250 lies beyond 200, so the frame runs from 200 to 230, while y 150 gives an ordinary height
// of 30.
TEST(SignatureSelectViewTest, CornerFlips) {
  struct Case {
    int mode;
    ui::Point finger;
    int new_mode;
    ui::Rect frame;
  } cases[] = {
      // From (100, 100, 100, 80); the finger goes past the opposite edges.
      {SSPSignatureSelectView::kTopLeft, {250, 150}, SSPSignatureSelectView::kTopRight, {200, 150, 30, 30}},
      {SSPSignatureSelectView::kTopLeft, {250, 250}, SSPSignatureSelectView::kBottomRight, {200, 180, 30, 30}},
      {SSPSignatureSelectView::kTopLeft, {150, 250}, SSPSignatureSelectView::kBottomLeft, {150, 180, 50, 30}},
      {SSPSignatureSelectView::kBottomRight, {50, 50}, SSPSignatureSelectView::kTopLeft, {70, 70, 30, 30}},
      {SSPSignatureSelectView::kTopRight, {50, 150}, SSPSignatureSelectView::kTopLeft, {70, 150, 30, 30}},
      {SSPSignatureSelectView::kBottomLeft, {150, 150}, SSPSignatureSelectView::kBottomLeft, {150, 100, 50, 50}},
  };
  auto area = std::make_shared<Area>();
  for (const Case& c : cases) {
    ui::View parent({0, 0, 400, 300});
    // Each case starts with a new view, because dragToPoint changes both the frame and the mode.
    auto select = std::make_shared<SSPSignatureSelectView>(ui::Rect(100, 100, 100, 80));
    parent.AddSubview(select);
    select->delegate = area;
    select->dragMode = c.mode;
    select->dragToPoint(c.finger);
    EXPECT_EQ(select->dragMode, c.new_mode) << c.mode << " to " << c.finger.x << "," << c.finger.y;
    EXPECT_EQ(select->frame(), c.frame) << c.mode << " to " << c.finger.x << "," << c.finger.y;
  }
}

TEST(SignatureSelectViewTest, FittingMovingAndCatchingCorners) {
  // The width is cut to the area's 400 and the left edge moved to 0, while y and height already
  // fit and stay.
  EXPECT_EQ(SSPSignatureSelectView::adjustFrame({-20, 10, 500, 100}, {0, 0, 400, 300}), ui::Rect(0, 10, 400, 100));
  auto area = std::make_shared<Area>();
  ui::View parent({0, 0, 400, 300});
  auto select = std::make_shared<SSPSignatureSelectView>(ui::Rect(100, 100, 100, 80));
  parent.AddSubview(select);
  select->delegate = area;
  select->dragMode = SSPSignatureSelectView::kMove;
  // A move is measured from the last drag location: from (150, 150) to (450, 170) is 300 across
  // and 20 down. The finger's x lies outside the 400 wide area, so the horizontal part is dropped
  // and the frame goes from y 100 to 120.
  select->lastDragLocation = {150, 150};
  select->dragToPoint({450, 170});  // outside horizontally: moves only down
  EXPECT_EQ(select->frame(), ui::Rect(100, 120, 100, 80));
  // 8 points out of a corner, inside the area: caught; outside the area: not.
  EXPECT_TRUE(select->PointInside(select->ConvertPointFrom({92, 112}, &parent)));
  // With the selection in the area's own corner, the same 8 points outwards lie beyond the drag
  // area, so the enlarged corner must not catch the touch there.
  select->set_frame({0, 0, 100, 80});
  EXPECT_FALSE(select->PointInside(select->ConvertPointFrom({-8, -8}, &parent)));
}

TEST(ColorPickerTest, RingAndChoice) {
  auto picker = std::make_shared<SSPColorPickerController>();
  // This colour matches none of the picker's buttons, so no button is ringed until the first
  // choice.
  picker->initialColor = ui::Color::Rgb(0.1, 0.2, 0.3);
  std::vector<ui::Color> chosen;
  picker->completion = [&](const ui::Color& c) { chosen.push_back(c); };
  // Asking for the view loads it, which creates the buttons and the ring used below.
  picker->view();
  EXPECT_TRUE(picker->inkCircleOutline()->hidden());
  picker->choseColor(*picker->colorButtons()[1]);
  // Choosing the colour that is already chosen still calls the completion, so a caller may be told
  // the same colour twice.
  picker->choseColor(*picker->colorButtons()[1]);
  ASSERT_EQ(chosen.size(), 2u);
  EXPECT_NEAR(chosen[0].blue, 192 / 255.0, 1e-6);
  EXPECT_EQ(picker->inkCircleOutline()->frame(), picker->colorButtons()[1]->frame());
}

TEST(SignaturePhotoTest, FittingScale) {
  using H = SSPSignatureHandwritingViewController;
  // 1000 × 300 into 500 × 200, marker hidden, 80 points under the line.
  ui::Rect f = H::PlacedPhotoFrame({1000, 300}, {0, 0, 500, 200}, 0, 120, 200);
  EXPECT_EQ(f.size, (ui::Size{500, 150}));
  EXPECT_DOUBLE_EQ(120 - f.origin.y, 96);
  // With the marker's right edge at 60, the photo is centred in the remaining 440 points: 60 + 120
  // = 180.
  f = H::PlacedPhotoFrame({200, 60}, {0, 0, 500, 200}, 60, 120, 200);
  EXPECT_DOUBLE_EQ(f.origin.x, 60 + (440 - 200) / 2.0);
  // A photo that already fits keeps its size and is not enlarged.
  f = H::PlacedPhotoFrame({100, 40}, {0, 0, 500, 200}, 0, 120, 200);
  EXPECT_EQ(f.size, (ui::Size{100, 40}));
  // The frame is only shifted and not shrunk: x -30 becomes 0, and in the next check a bottom at
  // 230 is brought up to 200, which puts the top at 160.
  EXPECT_EQ(H::adaptFrame({-30, 10, 100, 40}, {0, 0, 500, 200}), ui::Rect(0, 10, 100, 40));
  EXPECT_EQ(H::adaptFrame({10, 190, 100, 40}, {0, 0, 500, 200}), ui::Rect(10, 160, 100, 40));
}

TEST_F(SignaturePanelTest, PhotoSignatureMovesPinchesAndRecolours) {
  Open();
  std::vector<std::uint8_t> rgba(4 * 200 * 60, 0);
  // The fourth byte of each pixel is its alpha. The rest stay zero, which makes the whole photo
  // solid black.
  for (std::size_t i = 0; i < rgba.size(); i += 4) rgba[i + 3] = 255;  // opaque black ink
  panel->setSignatureImage(platform::Image(200, 60, rgba));
  // The photo takes the canvas's place, so one is shown while the other is hidden, and Done is
  // enabled without a stroke.
  EXPECT_FALSE(panel->cameraImageView()->hidden());
  EXPECT_TRUE(panel->signatureView()->hidden());
  EXPECT_TRUE(panel->doneButton()->enabled());
  const ui::Rect start = panel->cameraImageView()->frame();
  // The anchor and the starting frame are fixed here, and each factor that follows is applied to
  // that start and not to the previous step. That is why 0.0001 right after 100 still ends at the
  // lower limit.
  panel->beginScaleSignatureImage(start.origin);
  panel->scaleSignatureImage(100);  // stops where it just fits
  const ui::Rect container = panel->signatureContainerView()->bounds();
  EXPECT_LE(panel->cameraImageView()->frame().size.width, container.size.width + 1e-9);
  panel->scaleSignatureImage(0.0001);  // never below 10 points high
  // 60 × 0.0001 would leave almost no height. The limit of 10 keeps the shape, about 33 × 10, and
  // leaves a height that can be divided by.
  EXPECT_NEAR(panel->cameraImageView()->frame().size.height, 10, 1e-9);
  panel->endScaleSignatureImage();
  // A move far past the left edge stops at it, because the frame is kept inside the container.
  panel->moveSignatureImage({-5000, 0});
  EXPECT_EQ(panel->cameraImageView()->frame().origin.x, 0);
  panel->changeInkColor(ui::Color::Rgb(0, 0, 192 / 255.0));
  // Byte 2 of the first pixel is its blue component: 192 / 255 must come back as 192 in the
  // recoloured photo.
  EXPECT_EQ(panel->cameraImageView()->image().pixels().rgba()[2], 192);
  panel->doneButtonWasTapped();
  ASSERT_EQ(results->results.size(), 1u);
  // A photo has no strokes, so the result carries an image but no vector data.
  EXPECT_FALSE(results->results[0].vectorData);
  ASSERT_TRUE(results->results[0].image);
  // The result has the photo's own 200 pixels in width, although the pinch left it only about 33
  // points wide on the screen.
  EXPECT_EQ(results->results[0].image->pixels().width(), 200u);
  panel->clearSignature();
  EXPECT_TRUE(panel->cameraImageView()->hidden());
  EXPECT_FALSE(panel->clearButtonBottomBar()->enabled());
}

// The tablet sheet's place by the size classes of its container.
TEST(SignatureSheetTest, PlacementBySizeClasses) {
  using ui::SizeClass;
  // For 1004 points: 128 for the bars and margins and 972 / 2.5 = 388.8 for the canvas make 516.8.
  // For 500 points it is 128 + 187.2 = 315.2. The table centres these heights, for example (768 -
  // 516.8) / 2 = 125.6 from the top. With unspecified size classes both values must stay unset and
  // not become zero.
  const double rr_height = SSPSignatureHandwritingViewController::SheetHeightForWidth(1004);
  const double cr_height = SSPSignatureHandwritingViewController::SheetHeightForWidth(500);
  EXPECT_DOUBLE_EQ(rr_height, 96 + 32 + (1004 - 32) / 2.5);
  const struct {
    SizeClass horizontal, vertical;
    ui::Size container;
    std::optional<ui::Rect> frame;
    std::optional<double> radius;
  } cases[] = {
      {SizeClass::kRegular, SizeClass::kRegular, {1024, 768}, ui::Rect(10, (768 - rr_height) / 2, 1004, rr_height), 10},
      {SizeClass::kRegular, SizeClass::kCompact, {820, 420}, ui::Rect(0, 0, 820, 420), 0},
      {SizeClass::kCompact, SizeClass::kCompact, {400, 300}, ui::Rect(0, 0, 400, 300), 0},
      {SizeClass::kCompact, SizeClass::kRegular, {500, 800}, ui::Rect(0, (800 - cr_height) / 2, 500, cr_height), 10},
      // A sheet taller than its container is cut to it.
      {SizeClass::kRegular, SizeClass::kRegular, {1024, 300}, ui::Rect(10, 0, 1004, 300), 10},
      {SizeClass::kUnspecified, SizeClass::kRegular, {500, 800}, std::nullopt, std::nullopt},
  };
  for (const auto& c : cases) {
    ui::TraitCollection traits;
    traits.horizontal = c.horizontal;
    traits.vertical = c.vertical;
    const auto placement = SSPSignatureHandwritingViewController::PlacementInContainer(traits, c.container);
    EXPECT_EQ(placement.frame, c.frame) << c.container.width << " × " << c.container.height;
    EXPECT_EQ(placement.corner_radius, c.radius) << c.container.width << " × " << c.container.height;
  }
}

// The tablet idiom: the panel presented over the window as a sheet, the
// curtain fading in over 0.4 s to black at 25 %, the sheet placed again
// when the window becomes narrow (with the short save label), the ink
// picker as a popover, and the curtain gone with the dismissal.
TEST_F(SignaturePanelTest, TheTabletSheetOverItsCurtain) {
  // The panel reads this setting when it is made, so it has to be set before the constructor runs.
  kSignatureTabletIdiom.set(true);
  ui::Screen::Main().Configure({1024, 768}, 1, ui::Orientation::kLandscapeLeft);
  back_end = std::make_unique<ui::RecordingBackEnd>(ui::Size{1024, 768});
  auto behind = std::make_shared<ui::ViewController>();
  back_end->window()->set_root_view_controller(behind);
  m.loop.AdvanceBy(0.1);
  panel = std::make_shared<SSPSignatureHandwritingViewController>();
  panel->delegate = results;
  ASSERT_TRUE(panel->tabletIdiom());
  EXPECT_EQ(panel->modal_presentation_style, ui::PresentationStyle::kOverFullScreen);
  // Presented over another controller, and not set as the window's root, because the curtain's
  // fade belongs to the presentation.
  behind->Present(panel, true);
  m.loop.AdvanceBy(0.2);
  auto* presentation = panel->presentationController();
  ASSERT_TRUE(presentation);
  const std::shared_ptr<ui::View> curtain = presentation->curtainView();
  // The curtain goes into the panel's own view, which covers the window, and not into the view
  // behind. Being the first subview puts it under the sheet.
  ASSERT_EQ(curtain->superview(), panel->view());
  EXPECT_EQ(panel->view()->subviews().front(), curtain);  // under the sheet
  EXPECT_GT(curtain->presentation_alpha(), 0.0);
  EXPECT_LT(curtain->presentation_alpha(), 1.0);
  m.loop.AdvanceBy(0.3);
  EXPECT_EQ(curtain->presentation_alpha(), 1.0);
  EXPECT_EQ(curtain->background_color(), ui::Color::Rgb(0, 0, 0, 0.25));
  EXPECT_EQ(curtain->frame(), ui::Rect(0, 0, 1024, 768));
  // The sheet is 10 points in from each side, so its width is 1004 and the height is worked out
  // for that and not for the window's 1024.
  const double height = SSPSignatureHandwritingViewController::SheetHeightForWidth(1004);
  EXPECT_EQ(panel->sheetView()->frame(), ui::Rect(10, (768 - height) / 2, 1004, height));
  EXPECT_EQ(panel->sheetView()->corner_radius(), 10);
  EXPECT_EQ(panel->saveSignatureLabel()->text(), "Save to Device");
  // The panel's controls sit on the sheet.
  EXPECT_GE(Center(panel->doneButton()).y, (768 - height) / 2);

  // The ink picker shows as a popover and goes with the chosen colour.
  back_end->Tap(Center(panel->changeInkButton()));
  m.loop.AdvanceBy(0.5);
  ASSERT_EQ(panel->presented_view_controller(), panel->colorPicker());
  EXPECT_EQ(panel->colorPicker()->modal_presentation_style, ui::PresentationStyle::kPopover);
  // Choosing a colour changes the ink and also closes the picker, so no dismissal of its own is
  // needed here.
  panel->changeInkColor(ui::Color::Rgb(0, 0, 1));
  m.loop.AdvanceBy(0.5);
  EXPECT_EQ(panel->presented_view_controller(), nullptr);
  // Closing the picker is a dismissal as well, but not the sheet's. The curtain must remain for as
  // long as the panel is shown.
  EXPECT_EQ(curtain->superview(), panel->view());  // the picker leaves the curtain

  // Narrow and tall: compact width, regular height.
  back_end->window()->Resize({500, 800});
  m.loop.AdvanceBy(0.1);
  // The resize changes the size classes, and both the sheet's frame and the label's wording must
  // follow without a new presentation. At 500 × 800 the sheet is 315.2 high and starts 242.4 from
  // the top.
  EXPECT_EQ(panel->trait_collection().horizontal, ui::SizeClass::kCompact);
  const double narrow = SSPSignatureHandwritingViewController::SheetHeightForWidth(500);
  EXPECT_EQ(panel->sheetView()->frame(), ui::Rect(0, (800 - narrow) / 2, 500, narrow));
  EXPECT_EQ(panel->saveSignatureLabel()->text(), "Save");
  panel->userSignedIn = true;
  panel->updateSaveSignatureLabel();
  EXPECT_EQ(panel->saveSignatureLabel()->text(), "Save to Profile");

  panel->Dismiss(true);
  // Halfway through the dismissal the curtain is fading but still attached. It is removed only
  // when the dismissal has ended, together with the presentation controller that owns it.
  m.loop.AdvanceBy(0.2);
  EXPECT_LT(curtain->presentation_alpha(), 1.0);
  m.loop.AdvanceBy(0.5);
  EXPECT_EQ(curtain->superview(), nullptr);
  EXPECT_EQ(panel->presentationController(), nullptr);
  kSignatureTabletIdiom.set(false);
}

// The phone idiom (the desktop's): the panel is the whole window, with the
// long save label in every size.
TEST_F(SignaturePanelTest, ThePhonePanelFillsTheWindow) {
  ui::Screen::Main().Configure({500, 800}, 1, ui::Orientation::kPortrait);
  back_end = std::make_unique<ui::RecordingBackEnd>(ui::Size{500, 800});
  panel = std::make_shared<SSPSignatureHandwritingViewController>();
  EXPECT_FALSE(panel->tabletIdiom());
  EXPECT_EQ(panel->modal_presentation_style, ui::PresentationStyle::kFullScreen);
  back_end->window()->set_root_view_controller(panel);
  m.loop.AdvanceBy(0.5);
  // Without a sheet, sheetView() falls back to the screen's own view, so code that lays out the
  // controls works for both idioms.
  EXPECT_EQ(panel->sheetView(), panel->view());
  EXPECT_EQ(panel->view()->frame(), ui::Rect(0, 0, 500, 800));
  // The window is as narrow as the one that gives the tablet sheet its short label, but the phone
  // panel keeps the long words.
  EXPECT_EQ(panel->saveSignatureLabel()->text(), "Save to Device");
}

// The desktop's panel in a narrow window and a wide one: every control of
// the bottom bar lies whole in the window, over no other and under the
// canvas, each title and the words "Save to Device" as wide as Pango
// draws them, the words just left of their switch and on its row. Wide,
// the bar is one row as it always was; narrow, it takes a second.
TEST_F(SignaturePanelTest, TheBottomBarKeepsEveryControlWholeInANarrowWindow) {
  const struct {
    double width, height;
    bool two_rows;
  } cases[] = {{360, 600, true}, {400, 600, true}, {1100, 800, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.width);
    ui::Screen::Main().Configure({c.width, c.height}, 1, ui::Orientation::kPortrait);
    back_end = std::make_unique<ui::RecordingBackEnd>(ui::Size{c.width, c.height});
    panel = std::make_shared<SSPSignatureHandwritingViewController>();
    // The switch is asked for before the view exists, so the wish has to be kept and applied when
    // the controls are made.
    panel->setShowSaveSignatureSwitch(true);
    back_end->window()->set_root_view_controller(panel);
    m.loop.AdvanceBy(0.5);
    const auto on_screen = [](const ui::View* v) { return v->ConvertRectTo(v->bounds(), nullptr); };
    std::vector<std::pair<std::string, ui::Rect>> shown;
    // The order matters: these four take places 0 to 3 in shown, the label comes at 4 and the
    // switch at 5, and the checks after the loop read them by those numbers.
    for (ui::Button* button : {panel->clearButtonBottomBar(), panel->changeInkButton(), panel->photoButton(),
                               panel->cameraButton()}) {
      ASSERT_FALSE(button->hidden());
      // The title must fit the button's width as measured with its own font, so no title is cut
      // short.
      EXPECT_LE(button->font().Width(button->current_title()), button->bounds().width()) << button->current_title();
      shown.push_back({button->current_title(), on_screen(button)});
    }
    const ui::Label* label = panel->saveSignatureLabel();
    ASSERT_EQ(label->text(), "Save to Device");
    EXPECT_LE(label->font().Width(label->text()), label->bounds().width());
    shown.push_back({label->text(), on_screen(label)});
    shown.push_back({"switch", on_screen(panel->saveSignatureSwitch())});
    const ui::Rect canvas = on_screen(panel->signatureContainerView());
    for (std::size_t i = 0; i < shown.size(); ++i) {
      const ui::Rect& f = shown[i].second;
      EXPECT_TRUE(f.MinX() >= 0 && f.MinY() >= 0 && f.MaxX() <= c.width && f.MaxY() <= c.height) << shown[i].first;
      EXPECT_FALSE(f.Intersects(canvas)) << shown[i].first << " over the canvas";
      // Starting at i + 1 compares each pair once and keeps a control from being compared with
      // itself.
      for (std::size_t j = i + 1; j < shown.size(); ++j)
        EXPECT_FALSE(f.Intersects(shown[j].second)) << shown[i].first << " over " << shown[j].first;
    }
    const ui::Rect words = shown[4].second, toggle = shown[5].second;
    EXPECT_NEAR(words.MidY(), toggle.MidY(), 1);
    EXPECT_TRUE(toggle.MinX() - words.MaxX() >= 8 && toggle.MinX() - words.MaxX() <= 16);
    // The label's top lies under the clear button's bottom exactly when the bar has taken its
    // second row.
    EXPECT_EQ(words.MinY() > shown[0].second.MaxY(), c.two_rows);
    // Wide, the label stands where it always stood.
    if (!c.two_rows) {
      // For 1100 × 800 this is (860, 758, 170, 36): 6 points of space above and below in a bar 48
      // high.
      EXPECT_EQ(words, ui::Rect(c.width - 240, c.height - 48 + 6, 170, 36));
    }
  }
}

// The photo route's camera: without one an alert says so; with one (a
// GStreamer source playing a still, the camera's stand-in) its live
// picture shows, Take Picture brings the frame upright to the crop screen,
// and Cancel brings nothing.
TEST_F(SignaturePanelTest, TheCameraTakesThePhotoWhereThereIsOne) {
  Open();
  ASSERT_FALSE(panel->cameraButton()->hidden());
  // No openCamera function has been set yet, so the tap must lead to an alert and not to an empty
  // camera screen.
  back_end->Tap(Center(panel->cameraButton()));
  m.loop.AdvanceBy(0.5);
  auto* alert = dynamic_cast<ui::AlertController*>(panel->presented_view_controller());
  ASSERT_TRUE(alert);
  EXPECT_EQ(alert->title(), "No Camera is Available");
  // The packed FF2175C8, unpacked in single precision.
  const ui::Color tint = alert->view()->tint_color();
  EXPECT_NEAR(tint.red * 255, 33, 1e-4);
  EXPECT_NEAR(tint.green * 255, 117, 1e-4);
  EXPECT_NEAR(tint.blue * 255, 200, 1e-4);
  EXPECT_EQ(tint.alpha, 1);
  // The alert has to be gone before the camera button is tapped again, because the panel presents
  // one screen at a time.
  ASSERT_TRUE(alert->TriggerAction("OK"));
  m.loop.AdvanceBy(0.5);
  EXPECT_EQ(panel->presented_view_controller(), nullptr);

  // A signature-like stroke on paper, 240 × 100.
  const std::filesystem::path stills = std::filesystem::path(folders.root()) / "stills";
  std::filesystem::create_directories(stills);
  std::vector<std::uint8_t> rgb(std::size_t{3} * 240 * 100, 235);
  // Only the first byte of each pixel, its red, is lowered, which is enough to set the band apart
  // from the paper. The checks below look at sizes and not at colours.
  for (int x = 40; x < 200; ++x)
    for (int y = 48; y < 54; ++y) rgb[(std::size_t{static_cast<unsigned>(y)} * 240 + x) * 3] = 20;
  const auto png = platform::EncodePng(240, 100, platform::PixelLayout::kRgb, rgb.data());
  // The temporary stream is closed at the end of this statement, so the file is complete before a
  // camera opens the folder.
  std::ofstream(stills / "signature.png", std::ios::binary).write(reinterpret_cast<const char*>(png.data()),
                                                                    static_cast<std::streamsize>(png.size()));
  // A second reference to the camera, so the test can still ask whether it is running after the
  // camera screen has gone.
  std::shared_ptr<platform::camera::Camera> opened;
  panel->openCamera = [&] {
    opened = platform::camera::Camera::ForStills(platform::camera::StillsInFolder(stills));
    return opened;
  };
  // The camera delivers its frames in real time from its own threads, while the user interface
  // runs on manual time. Each round therefore moves the loop on by 0.05 s and sleeps 2 ms for the
  // camera. After 4000 rounds, about 8 s of sleeping, it gives up and returns whether the
  // condition holds.
  const auto until = [&](const std::function<bool()>& done) {
    for (int i = 0; i < 4000 && !done(); ++i) {
      m.loop.AdvanceBy(0.05);
      if (!done()) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return done();
  };
  // Cancel is tried first, because it leaves the panel with nothing presented, so the second round
  // can open a new camera from the same button. Taking a picture ends in the crop screen.
  for (const bool take : {false, true}) {
    back_end->Tap(Center(panel->cameraButton()));
    m.loop.AdvanceBy(0.5);
    auto* camera = dynamic_cast<SSPSignatureCameraViewController*>(panel->presented_view_controller());
    ASSERT_TRUE(camera) << take;
    // The frame size is zero until the first picture has arrived. Tapping Take Picture earlier
    // would leave nothing to capture.
    ASSERT_TRUE(until([&] { return camera->previewView()->frame_size().width > 0; })) << "no frame shown";
    EXPECT_EQ(camera->previewView()->frame_size(), ui::Size(240, 100));
    back_end->Tap(Center(take ? camera->takePictureButton() : camera->cancelButton()));
    m.loop.AdvanceBy(1);
    if (!take) {
      EXPECT_EQ(panel->presented_view_controller(), nullptr);
      // Leaving the camera screen must stop the camera, whether by Cancel or by taking a picture,
      // which is checked at the end of the other round.
      EXPECT_FALSE(opened->running());
      continue;
    }
    auto* crop = dynamic_cast<SSPCropSignatureViewController*>(panel->presented_view_controller());
    ASSERT_TRUE(crop);
    // The crop screen gets the whole frame at the source's size, not the size the preview had on
    // the screen.
    EXPECT_EQ(crop->capturedImage.width(), 240u);
    EXPECT_EQ(crop->capturedImage.height(), 100u);
    EXPECT_FALSE(opened->running());
  }
}

// A path's own image: stroked with its width or filled without one, its
// bounds grown by (width + 1) / 2, wherever the path lies.
TEST(ScribblePathTest, ImagesOfStrokedAndFilledPaths) {
  // The path lies far from the origin, so the small image also shows that the drawing is moved to
  // the image's own corner.
  SSPScribblePath stroked;
  stroked.path.MoveTo({100, 200});
  stroked.path.LineTo({140, 200});
  stroked.lineWidth = 3;
  const auto line = drawScribblePathImage(stroked, ui::Color::Black(), 2);
  ASSERT_TRUE(line);
  // 40 × 1 (the height raised to 1), grown by 2 each side, at scale 2.
  EXPECT_EQ(line->width(), 88u);
  EXPECT_EQ(line->height(), 10u);
  EXPECT_GT(line->rgba()[(5 * 88 + 44) * 4 + 3], 200);  // the line's middle
  EXPECT_EQ(line->rgba()[3], 0);                         // a corner stays clear

  SSPScribblePath filled;
  filled.path = ui::Path::Rectangle({300, 300, 10, 6});
  const auto box = drawScribblePathImage(filled, ui::Color::Black(), 1);
  ASSERT_TRUE(box);
  // Without a line width the bounds grow by (0 + 1) / 2 = 0.5 on each side, so 10 × 6 becomes 11 ×
  // 7. The pixel checked below is the middle one, at (5, 3), and is fully opaque.
  EXPECT_EQ(box->width(), 11u);
  EXPECT_EQ(box->height(), 7u);
  EXPECT_EQ(box->rgba()[(3 * 11 + 5) * 4 + 3], 255);

  // An empty path has nothing to draw. At a scale of a million, the 44 × 5 box would need an image
  // 44 million pixels wide. Both give no image, so callers must check the result before using it.
  EXPECT_FALSE(drawScribblePathImage(SSPScribblePath{}, ui::Color::Black(), 1));
  EXPECT_FALSE(drawScribblePathImage(stroked, ui::Color::Black(), 1e6));
}

// The signer field: text 10 points in; while it is edited its background is
// opaque and a touch anywhere (here on the canvas) ends the editing.
TEST_F(SignaturePanelTest, TheSignerFieldsInsetAndATouchOutsideEndsEditing) {
  ui::Screen::Main().Configure({800, 480}, 1, ui::Orientation::kLandscapeLeft);
  back_end = std::make_unique<ui::RecordingBackEnd>(ui::Size{800, 480});
  panel = std::make_shared<SSPSignatureHandwritingViewController>();
  panel->enableSignerIdentifierField = true;
  back_end->window()->set_root_view_controller(panel);
  m.loop.AdvanceBy(0.5);
  ui::TextField* field = panel->signerIdentifierField();
  EXPECT_EQ(field->TextRectForBounds(ui::Rect(0, 0, 100, 30)), ui::Rect(10, 0, 80, 30));
  EXPECT_EQ(field->background_color().alpha, 0.6);
  back_end->Tap(Center(field));
  m.loop.AdvanceBy(0.5);
  ASSERT_TRUE(field->IsFirstResponder());
  EXPECT_EQ(field->background_color().alpha, 1);
  // The recogniser is attached to the panel's view only while the field is being edited. Before
  // and after, touches reach the controls without it.
  EXPECT_EQ(panel->view()->gesture_recognizers().size(), 1u);
  // The tap does two things: it ends the editing, and it leaves a dot on the canvas, which is why
  // Done is enabled at the end of the test.
  back_end->Tap(Canvas(300, 150));
  m.loop.AdvanceBy(0.5);
  EXPECT_FALSE(field->IsFirstResponder());
  EXPECT_EQ(field->background_color().alpha, 0.6);
  EXPECT_TRUE(panel->view()->gesture_recognizers().empty());
  EXPECT_TRUE(panel->doneButton()->enabled());  // the canvas had the touch too
}

// Shown in place inside another screen: the dimming layer as large as the
// screen, the panel centred with rounded corners as a child, and taken away
// at once with its completion.
TEST_F(SignaturePanelTest, ShownInPlaceAndTakenAway) {
  ui::Screen::Main().Configure({1024, 768}, 1, ui::Orientation::kLandscapeLeft);
  back_end = std::make_unique<ui::RecordingBackEnd>(ui::Size{1024, 768});
  auto host = std::make_shared<ui::ViewController>();
  back_end->window()->set_root_view_controller(host);
  m.loop.AdvanceBy(0.1);
  panel = std::make_shared<SSPSignatureHandwritingViewController>();
  // The caller decides the size. Showing the panel in place keeps the 800 × 420 and only sets the
  // position: (1024 - 800) / 2 = 112 and (768 - 420) / 2 = 174.
  panel->view()->set_frame({0, 0, 800, 420});
  panel->presentAsPopoverOnViewController(*host);
  m.loop.AdvanceBy(0.1);
  EXPECT_TRUE(panel->isShowingAsPopover());
  ASSERT_TRUE(panel->popoverDisabledOverlay());
  EXPECT_EQ(panel->popoverDisabledOverlay()->frame(), ui::Rect(0, 0, 1024, 768));
  EXPECT_EQ(panel->popoverDisabledOverlay()->background_color(), ui::Color::Rgb(0, 0, 0, 0.2));
  EXPECT_EQ(panel->view()->frame(), ui::Rect(112, 174, 800, 420));
  EXPECT_EQ(panel->view()->corner_radius(), 10);
  EXPECT_EQ(panel->parent(), host.get());
  EXPECT_EQ(panel->view()->superview(), host->view());
  // The controls must belong to the host's window, otherwise they would get no touches there.
  EXPECT_EQ(panel->doneButton()->window(), back_end->window().get());
  bool done = false;
  // Although animation is asked for, a panel shown in place goes at once. The loop is not advanced
  // before the checks, so the completion must have run inside this call.
  panel->dismissViewControllerAnimated(true, [&] { done = true; });
  EXPECT_TRUE(done);
  EXPECT_FALSE(panel->isShowingAsPopover());
  EXPECT_EQ(panel->parent(), nullptr);
  EXPECT_EQ(panel->view()->superview(), nullptr);
  EXPECT_TRUE(host->children().empty());
  // Zero subviews means that the dimming layer was removed as well as the panel. A layer left
  // behind would keep covering the host.
  EXPECT_EQ(host->view()->subviews().size(), 0u);
}

}  // namespace
}  // namespace pods

namespace pods {
namespace {

// The orientation answers on a desktop: the window's shape decides, the
// screen's orientation only without a window; the phone panel and its
// photo workflow lie on their side, the sheet takes any orientation.
TEST_F(SignaturePanelTest, OrientationAnswersByTheWindowsShape) {
  // The last two windows mark the border: a square one counts as landscape, and one that is a
  // single point taller than wide is upright.
  struct Case {
    ui::Size window;
    bool landscape;
  } cases[] = {{{800, 480}, true}, {{480, 800}, false}, {{500, 500}, true}, {{1024, 1025}, false}};
  for (const Case& c : cases) {
    // The screen is landscape in each case, so an answer of portrait can only come from the
    // window's shape.
    ui::Screen::Main().Configure({1920, 1080}, 1, ui::Orientation::kLandscapeLeft);
    ui::RecordingBackEnd shaped(c.window);
    auto view = std::make_shared<ui::View>();
    shaped.window()->AddSubview(view);
    EXPECT_EQ(isLandscape(view.get()), c.landscape) << c.window.width << "x" << c.window.height;
    EXPECT_EQ(InterfaceOrientationOf(view.get()),
              c.landscape ? ui::Orientation::kLandscapeLeft : ui::Orientation::kPortrait);
  }
  // With no key window, and with the view below in no window either, the screen's orientation is
  // the only source left.
  ui::Application::Shared().set_key_window(nullptr);
  struct ScreenCase {
    ui::Orientation screen;
    bool landscape;
    ui::Orientation preferred;
  } screens[] = {
      {ui::Orientation::kLandscapeLeft, true, ui::Orientation::kLandscapeLeft},
      {ui::Orientation::kLandscapeRight, true, ui::Orientation::kLandscapeRight},
      {ui::Orientation::kPortrait, false, ui::Orientation::kLandscapeLeft},
      {ui::Orientation::kPortraitUpsideDown, false, ui::Orientation::kLandscapeLeft},
  };
  // The preferred orientation for the phone panel is landscape even when the screen is upright.
  // Only a screen turned landscape right changes it from left to right.
  auto phone = std::make_shared<SSPSignatureHandwritingViewController>();
  for (const ScreenCase& c : screens) {
    ui::Screen::Main().Configure({800, 480}, 1, c.screen);
    ui::View loose;
    EXPECT_EQ(isLandscape(&loose), c.landscape) << ui::OrientationNumber(c.screen);
    EXPECT_EQ(phone->preferredInterfaceOrientationForPresentation(), c.preferred) << ui::OrientationNumber(c.screen);
  }
  EXPECT_EQ(phone->supportedInterfaceOrientations(), SSPInterfaceOrientationMask::kLandscape);
  EXPECT_EQ(SSPLandscapeOnlyViewController::supportedInterfaceOrientations(), SSPInterfaceOrientationMask::kLandscape);
  EXPECT_EQ(SSPSignatureFromCameraNavigationController::supportedInterfaceOrientations(),
            SSPInterfaceOrientationMask::kLandscape);
  // The phone panel was made before this change. A panel takes the idiom when it is made, so a new
  // one is needed here, while the navigation controller's static answer changes with the setting
  // itself.
  kSignatureTabletIdiom.set(true);
  auto sheet = std::make_shared<SSPSignatureHandwritingViewController>();
  EXPECT_EQ(sheet->supportedInterfaceOrientations(), SSPInterfaceOrientationMask::kAll);
  EXPECT_EQ(SSPSignatureFromCameraNavigationController::supportedInterfaceOrientations(),
            SSPInterfaceOrientationMask::kAll);
  // Bits 1 to 4 give 2 + 4 + 8 + 16 = 30. Bit 0 stays clear, because the orientation numbers start
  // at 1.
  EXPECT_EQ(SSPInterfaceOrientationMask::kAll, 0x1Eu);
}

// The landscape container: the turned window's shape scaled into the width
// of a tall window, the whole of a wide one; only the full-screen and
// form-sheet styles are adapted into it.
TEST(SignatureLandscapeOnlyTest, FramesAndAdaptedStyles) {
  // The square takes the whole container like a wide one, and a container without width gives an
  // empty frame.
  struct FrameCase {
    ui::Size bounds;
    ui::Rect frame;
  } frames[] = {
      {{800, 480}, {0, 0, 800, 480}},
      {{480, 800}, {0, 256, 480, 288}},
      {{600, 600}, {0, 0, 600, 600}},
      {{0, 800}, {}},
  };
  for (const FrameCase& c : frames)
    EXPECT_EQ(SSPLandscapeOnlyViewController::LandscapeFrame(c.bounds), c.frame) << c.bounds.width;

  struct StyleCase {
    ui::PresentationStyle style;
    bool adapted;
  } styles[] = {
      {ui::PresentationStyle::kFullScreen, true},     {ui::PresentationStyle::kFormSheet, true},
      {ui::PresentationStyle::kPageSheet, false},     {ui::PresentationStyle::kPopover, false},
      {ui::PresentationStyle::kOverFullScreen, false},
  };
  for (const StyleCase& c : styles) {
    auto picker = std::make_shared<ui::ViewController>();
    auto adapted = SSPSignatureHandwritingViewController::viewControllerForAdaptivePresentationStyle(c.style, picker);
    EXPECT_EQ(adapted != nullptr, c.adapted) << static_cast<int>(c.style);
    // For styles that are not adapted the answer is null, and the caller then presents the screen
    // itself.
    if (!adapted) continue;
    ASSERT_TRUE(dynamic_cast<SSPLandscapeOnlyViewController*>(adapted.get()));
    ASSERT_EQ(adapted->children().size(), 1u);
    // The screen must be the container's child and its view must lie in the container's view. With
    // only one of the two, it would be shown without belonging to the container, or the other way
    // round.
    EXPECT_EQ(adapted->children()[0], picker);
    EXPECT_EQ(picker->view()->superview(), adapted->view());
  }

  ui::testing::ManualMainLoop m;
  ui::Screen::Main().Configure({480, 800}, 1, ui::Orientation::kPortrait);
  ui::RecordingBackEnd tall(ui::Size{480, 800});
  auto picker = std::make_shared<ui::ViewController>();
  tall.window()->set_root_view_controller(SSPLandscapeOnlyViewController::wrapping(picker));
  m.loop.AdvanceBy(0.1);
  EXPECT_EQ(picker->view()->frame(), ui::Rect(0, 256, 480, 288));
  // The frame is not fixed when the screen is wrapped. When the window becomes wider than high,
  // the next layout gives the content the whole of it.
  tall.window()->Resize({900, 500});
  m.loop.AdvanceBy(0.1);
  EXPECT_EQ(picker->view()->frame(), ui::Rect(0, 0, 900, 500));
}

// The phone panel in a window taller than wide: the camera comes in its
// landscape container; in a wide window as it is (see above).
TEST_F(SignaturePanelTest, TheCameraLiesOnItsSideInATallWindow) {
  ui::Screen::Main().Configure({480, 800}, 1, ui::Orientation::kPortrait);
  back_end = std::make_unique<ui::RecordingBackEnd>(ui::Size{480, 800});
  panel = std::make_shared<SSPSignatureHandwritingViewController>();
  panel->delegate = results;
  back_end->window()->set_root_view_controller(panel);
  m.loop.AdvanceBy(0.5);
  const std::filesystem::path stills = std::filesystem::path(folders.root()) / "stills";
  std::filesystem::create_directories(stills);
  std::vector<std::uint8_t> rgb(std::size_t{3} * 64 * 32, 235);
  const auto png = platform::EncodePng(64, 32, platform::PixelLayout::kRgb, rgb.data());
  std::ofstream(stills / "paper.png", std::ios::binary).write(reinterpret_cast<const char*>(png.data()),
                                                                static_cast<std::streamsize>(png.size()));
  panel->openCamera = [&] { return platform::camera::Camera::ForStills(platform::camera::StillsInFolder(stills)); };
  panel->cameraButtonTapped();
  m.loop.AdvanceBy(0.5);
  // In a tall window the presented controller is the container, so the camera screen has to be
  // looked for among its children.
  auto* container = dynamic_cast<SSPLandscapeOnlyViewController*>(panel->presented_view_controller());
  ASSERT_TRUE(container);
  ASSERT_EQ(container->children().size(), 1u);
  auto* camera = dynamic_cast<SSPSignatureCameraViewController*>(container->children()[0].get());
  ASSERT_TRUE(camera);
  EXPECT_EQ(camera->view()->frame(), ui::Rect(0, 256, 480, 288));
  // Cancel is sent from the child, yet the whole container has to go. If only the camera screen
  // left, an empty black container would stay over the panel.
  camera->cancelButton()->SendActions(ui::ControlEvent::kTouchUpInside);
  m.loop.AdvanceBy(1);
  EXPECT_EQ(panel->presented_view_controller(), nullptr);
}

// The panel's texts come from its bundle in the resources folder; a
// translation there is used, a missing bundle or text gives the key.
TEST(SignatureResourcesTest, TextsFromThePanelsBundle) {
  const auto& found = SSPResources::bundle();
  ASSERT_TRUE(found) << "the resources folder has no SSPSignaturePanel_Resources.bundle";
  // The same address on a second call shows that the bundle was looked up once and not copied.
  EXPECT_EQ(&SSPResources::bundle(), &found);
  EXPECT_TRUE(found->folder().ends_with("SSPSignaturePanel_Resources.bundle")) << found->folder();
  for (const char* key : {"Create Signature", "Create Initials", "Save to Device", "No Camera is Available"})
    EXPECT_EQ(SSPLocalized(key), key);

  pods::testing::TestFolders folders;
  const std::filesystem::path bundle = std::filesystem::path(folders.root()) / "Panel.bundle";
  std::filesystem::create_directories(bundle / "strings");
  std::ofstream(bundle / "strings" / "default.json") << R"({"Create Signature": "Create Signature"})";
  std::ofstream(bundle / "strings" / "fr.json") << R"({"Create Signature": "Créer une signature"})";
  const char* language = getenv("LANGUAGE");
  // The old value is copied into a string because the pointer from getenv may no longer be valid
  // after setenv.
  const std::string saved = language ? language : "";
  // The language is set before the bundle is made, because a bundle reads its tables once and
  // would not notice a later change.
  setenv("LANGUAGE", "fr", 1);
  const std::optional<platform::files::ResourceBundle> french{platform::files::ResourceBundle(bundle.string())};
  EXPECT_EQ(SSPResources::stringForKey(french, "Create Signature"), "Créer une signature");
  // Neither table has this text, so the French bundle also falls back to the key.
  EXPECT_EQ(SSPResources::stringForKey(french, "Save to Device"), "Save to Device");
  EXPECT_EQ(SSPResources::stringForKey(std::nullopt, "Save to Device"), "Save to Device");
  // A variable that was not set is removed again and not set to an empty string, which leaves the
  // environment as the test found it.
  if (language)
    setenv("LANGUAGE", saved.c_str(), 1);
  else
    unsetenv("LANGUAGE");
}

}  // namespace
}  // namespace pods

namespace pods {
namespace {

// Shown as a form sheet (the document window's), the panel is as wide as
// its bottom bar needs, centred; in a window narrower than that its bar
// takes a second row, no control lying over another.
TEST(SignatureFormSheet, TheBottomBarsControlsNeverOverlap) {
  // The first window has room for the sheet at the width its bar wants. In the second the sheet is
  // held to a narrower width, and the bar has to wrap.
  for (const double width : {1100.0, 560.0}) {
    SCOPED_TRACE(width);
    ui::testing::ManualMainLoop m;
    ui::Screen::Main().Configure({width, 800}, 1, ui::Orientation::kLandscapeLeft);
    ui::RecordingBackEnd back_end(ui::Size{width, 800});
    auto root = std::make_shared<ui::ViewController>();
    back_end.window()->set_root_view_controller(root);
    auto panel = std::make_shared<SSPSignatureHandwritingViewController>();
    panel->setShowSaveSignatureSwitch(true);
    panel->modal_presentation_style = ui::PresentationStyle::kFormSheet;
    root->Present(panel, false);
    m.loop.AdvanceBy(0.5);
    const ui::Rect sheet = panel->view()->frame();
    EXPECT_NEAR(sheet.MidX(), width / 2, 0.5);
    EXPECT_NEAR(sheet.MidY(), 400, 0.5);
    if (width > 1000) {
      EXPECT_GT(sheet.width(), 540);
    }
    std::vector<std::pair<std::string, ui::Rect>> shown;
    // The list names its element type because buttons, a label and a switch have no common type
    // for the compiler to deduce.
    for (ui::View* v : std::initializer_list<ui::View*>{panel->clearButtonBottomBar(), panel->changeInkButton(),
                                                        panel->photoButton(), panel->cameraButton(),
                                                        panel->saveSignatureLabel(), panel->saveSignatureSwitch()})
      if (v && !v->hidden() && v->bounds().width() > 0) shown.push_back({v->DebugName(), v->ConvertRectTo(v->bounds(), nullptr)});
    // Hidden and empty controls are left out above. At least five must remain, otherwise the
    // comparison of pairs would say little.
    ASSERT_GE(shown.size(), 5u);
    for (std::size_t i = 0; i < shown.size(); ++i) {
      // Both ends are measured against the sheet and not the window, since a control could lie in
      // the window and still stick out of the sheet. Half a point allows for rounding.
      EXPECT_GE(shown[i].second.MinX(), sheet.MinX() - 0.5) << i;
      EXPECT_LE(shown[i].second.MaxX(), sheet.MaxX() + 0.5) << i;
      for (std::size_t j = i + 1; j < shown.size(); ++j)
        EXPECT_FALSE(shown[i].second.Intersects(shown[j].second)) << i << " over " << j;
    }
  }
}

}  // namespace
}  // namespace pods
