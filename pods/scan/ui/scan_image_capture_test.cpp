// The camera screen on the recording back end, a folder of stills as its
// camera and the manual clock: layout, status texts, review indices, zoom,
// flash, the hint bubble, corners, shots to pages and their faults.
#include "pods/scan/ui/scan_image_capture_view_controller.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <thread>

#include "platform/image/image_encoders.h"
#include "platform/ui/application.h"
#include "platform/ui/recording_back_end.h"
#include "platform/ui/ui_test_support.h"
#include "pods/building-blocks/categories.h"
#include "pods/building-blocks/test_folders.h"
#include "pods/scan/scan_screen_bridges.h"
#include "pods/scan/scan_strings.h"
#include "pods/scan/scan_test_support.h"
#include "pods/scan/ui/scan_quadrilateral.h"
#include "pods/scan/ui/scan_screen_fakes.h"
#include "tests/support/testing.h"

namespace pods {
namespace {

namespace ui = platform::ui;
namespace camera = platform::camera;
using Screen = ZFKSImageCaptureViewControllerImpl;

// Stands in for the session: it records each call for the tests to compare and never closes the
// screen, so a test can go on after an error or a review was reported. Both kinds of picker add to
// the same counter.
class Delegate : public ZFKSImageCaptureViewControllerDelegate {
 public:
  // The answer to whether the screen may rotate; the tablet case of the layout tests sets it.
  bool rotate = false;
  std::vector<std::size_t> reviews;
  int previous_reviews = 0, pickers = 0;
  std::vector<platform::Error> errors;
  void imageCaptureControllerCaptureError(ZFKSImageCaptureViewController&, const platform::Error& e) override {
    errors.push_back(e);
  }
  void imageCaptureControllerReviewFromPageIndex(ZFKSImageCaptureViewController&, std::size_t i) override {
    reviews.push_back(i);
  }
  void imageCaptureControllerReviewFromPreviousPageIndex(ZFKSImageCaptureViewController&) override {
    ++previous_reviews;
  }
  void imageCaptureControllerPresentMultiPicker(ZFKSImageCaptureViewController&) override { ++pickers; }
  void imageCaptureControllerPresentPhotoLibrary(ZFKSImageCaptureViewController&) override { ++pickers; }
  bool imageCaptureControllerShouldRotate(ZFKSImageCaptureViewController&) override { return rotate; }
};

// Writes an image of one flat grey. It has to return void for ASSERT_TRUE, which on failure leaves
// only this function and not the caller. The size_t factor makes the buffer size a size_t product.
void WriteStill(const std::filesystem::path& path, std::uint32_t w, std::uint32_t h, std::uint8_t shade) {
  std::vector<std::uint8_t> rgb(std::size_t{3} * w * h, shade);
  ASSERT_TRUE(platform::WriteFileBytes(path, platform::EncodePng(w, h, platform::PixelLayout::kRgb, rgb.data())));
}

// Holds a document, two stills and a window for one capture screen. A test changes capabilities_
// or configuration_ first, then calls Open, which passes them on, then WaitForFrames if it needs a
// running picture, and then Shoot for each page it wants.
class CaptureScreen : public ::testing::Test {
 protected:
  CaptureScreen() {
    // Landscape in the portrait preview: it shows them whole, fitted.
    WriteStill(stills_.path() / "a.png", 160, 120, 90);
    WriteStill(stills_.path() / "b.png", 160, 120, 180);
    // The same JPEG quality goes to the configuration and to the document. Failures are checked
    // with EXPECT, since the fatal ASSERT macros cannot be used in a constructor.
    configuration_ = ZFKScanConfiguration::defaultConfiguration();
    configuration_.jpegQuality = 0.6;
    document_ = ZFKScanDocument::initWithURL((folder_.path() / "scan").string(), 0.6);
    EXPECT_FALSE(document_->createDocument());
  }
  // The camera is stopped before the screen goes, and Settle lets the work still queued run while
  // the fixture's members exist. The key window belongs to the shared application, so it is
  // cleared even if a test has already dropped its screen; otherwise it would point to this test's
  // window.
  ~CaptureScreen() override {
    if (screen_) {
      if (camera_) camera_->Stop();
      root_->Dismiss(false);
      Settle();
    }
    ui::Application::Shared().set_key_window(nullptr);
  }
  // Opens the screen on a window of size (the main screen turned to match).
  void Open(ui::Size size = {480, 740}, bool with_camera = true) {
    // The main screen is shared by all tests in the process, so each Open sets it anew, to the
    // same size as the window.
    ui::Screen::Main().Configure(size, 1, ui::Orientation::kPortrait);
    back_end_ = std::make_unique<ui::RecordingBackEnd>(size);
    back_end_->window()->set_root_view_controller(root_);
    ui::Application::Shared().set_key_window(back_end_->window());
    // With with_camera false, camera_ is left as it is: normally null, but a test may have put a
    // camera of its own there beforehand.
    if (with_camera) {
      camera_ = camera::Camera::ForStills(camera::StillsInFolder(stills_.path()));
      camera_->set_capabilities(capabilities_);
    }
    // The screen is given the manual clock, so its time moves only when a test moves it.
    screen_ = Screen::constructWithDocument(document_, configuration_, delegate_, camera_, m_.clock);
    root_->Present(screen_, false);
    Settle();
  }
  // Half a second of the manual clock. Open ends with this, so that much time has passed before a
  // test's own steps begin.
  void Settle() { m_.loop.AdvanceBy(0.5); }
  // A failed wait ends only this helper: the test is marked as failed but its next lines still
  // run.
  void Until(const std::function<bool()>& done) { ASSERT_TRUE(scantest::RunMainLoopUntil(m_.loop, done, 0.05)); }
  // Waits for both ends of the path: the camera has delivered a frame and the preview has taken
  // one with a size. Needs a camera, so not for screens opened without one.
  void WaitForFrames() {
    Until([&] { return camera_->frame_count() > 0 && screen_->previewView()->frame_size().width > 0; });
  }
  // A shot, through to its page.
  void Shoot() {
    // Counting from the pages already there lets this be called repeatedly. Waiting for the
    // shutter as well matters, because a press before it is enabled again would be ignored and the
    // next call would wait in vain.
    const std::size_t before = document_->pages().size();
    screen_->doCapture();
    Until([&] { return document_->pages().size() > before && screen_->captureButton()->enabled(); });
  }

  // Members are destroyed in reverse order, so the screen and the camera go before the back end,
  // the loop and the folders they use.
  testing::TestFolders folders_;
  ui::testing::ManualMainLoop m_;
  // Puts scripted edge detection in place of the real one for as long as the fixture lives.
  scantest::ScopedScriptedBridge bridge_;
  folivo::testing::TemporaryDirectory folder_, stills_;
  ZFKScanConfiguration configuration_;
  camera::CameraCapabilities capabilities_{true, true, 5};
  std::shared_ptr<ZFKScanDocument> document_;
  std::shared_ptr<Delegate> delegate_ = std::make_shared<Delegate>();
  std::unique_ptr<ui::RecordingBackEnd> back_end_;
  std::shared_ptr<ui::ViewController> root_ = std::make_shared<ui::ViewController>();
  std::shared_ptr<camera::Camera> camera_;
  std::shared_ptr<Screen> screen_;
};

// ---- Layout

struct LayoutCase {
  // One window size with the heights expected for it. A negative constraint means that the preview
  // reaches below the top of the bar, and covered is that same overlap as a positive number.
  ui::Size size;
  bool rotate;
  double bar, constraint, preview_height;
  double covered = 0;  // of the preview, by the bar
};

class CaptureLayout : public CaptureScreen, public ::testing::WithParamInterface<LayoutCase> {};

// No camera is needed, as the layout depends on the window and the delegate's answer alone. The
// bar must always end at the window's lower edge, whatever the preview does.
TEST_P(CaptureLayout, ThePreviewKeepsThreeToFourAboveABarOfAtLeastAHundred) {
  const LayoutCase& c = GetParam();
  delegate_->rotate = c.rotate;
  Open(c.size, false);
  EXPECT_EQ(screen_->bottomBarHeight(), c.bar);
  EXPECT_EQ(screen_->previewBottomBarConstraint(), c.constraint);
  EXPECT_EQ(screen_->previewView()->frame().height(), c.preview_height);
  EXPECT_EQ(screen_->captureBar()->frame().height(), c.bar);
  EXPECT_EQ(screen_->captureBar()->frame().MaxY(), c.size.height);
  EXPECT_EQ(screen_->previewView()->covered_insets().bottom, c.covered);
}

// The preview is 4/3 of the width high, rounded, and the bar takes the rest but at least 100. At
// 375 wide that is 500, leaving 167. At 320 it is 427, but only 380 remain above a bar of 100, so
// 47 are covered. At 760 it is 1013 against 460, so 553 are covered. With rotation allowed, the
// preview is simply 768 less the bar, 668.
INSTANTIATE_TEST_SUITE_P(Screens, CaptureLayout,
                         ::testing::Values(LayoutCase{{375, 667}, false, 167, 0, 500},
                                           LayoutCase{{320, 480}, false, 100, -47, 427, 47},
                                           LayoutCase{{480, 740}, false, 100, 0, 640},
                                           // A wide window: the frame fitted in the 460 above the bar.
                                           LayoutCase{{760, 560}, false, 100, -553, 1013, 553},
                                           // A tablet keeps the bar it has.
                                           LayoutCase{{1024, 768}, true, 100, 0, 668}));

// ---- Status

TEST_F(CaptureScreen, WithoutACameraTheStatusSaysSoAndTheShutterIsOff) {
  Open({480, 740}, false);
  EXPECT_FALSE(screen_->statusText()->hidden());
  EXPECT_EQ(screen_->statusText()->text(), ZFKScanStrings::STR_NO_CAMERA());
  EXPECT_FALSE(screen_->captureButton()->enabled());
  EXPECT_FALSE(screen_->sessionReady());
  EXPECT_TRUE(screen_->flashButton()->hidden());
  // A direct call gets past the disabled button. Without a camera it must do nothing at all, not
  // even report an error.
  screen_->doCapture();
  Settle();
  EXPECT_TRUE(delegate_->errors.empty());
}

TEST_F(CaptureScreen, AMissingDeviceShowsTheNoCameraStatus) {
  ui::Screen::Main().Configure({480, 740}, 1, ui::Orientation::kPortrait);
  back_end_ = std::make_unique<ui::RecordingBackEnd>(ui::Size{480, 740});
  back_end_->window()->set_root_view_controller(root_);
  // The path names no device, so opening it fails. The screen is set up by hand here, and the
  // status is waited for instead of being expected right after presenting.
  camera_ = camera::Camera::ForDevice("/dev/video9-not-there");
  screen_ = Screen::constructWithDocument(document_, configuration_, delegate_, camera_, m_.clock);
  root_->Present(screen_, false);
  Until([&] { return !screen_->statusText()->hidden(); });
  EXPECT_EQ(screen_->statusText()->text(), ZFKScanStrings::STR_NO_CAMERA());
  EXPECT_FALSE(screen_->captureButton()->enabled());
}

// A folder of stills none of which is an image: the status says the
// images cannot be read, not that there is no camera.
TEST_F(CaptureScreen, UnreadableStillsSayTheImagesCannotBeRead) {
  ui::Screen::Main().Configure({480, 740}, 1, ui::Orientation::kPortrait);
  back_end_ = std::make_unique<ui::RecordingBackEnd>(ui::Size{480, 740});
  back_end_->window()->set_root_view_controller(root_);
  folivo::testing::TemporaryDirectory broken;
  // The name makes the file count as a still, while its four bytes cannot be decoded as one.
  ASSERT_TRUE(platform::WriteFileBytes(broken.path() / "page.jpg", {'n', 'o', 'p', 'e'}));
  camera_ = camera::Camera::ForStills(camera::StillsInFolder(broken.path()));
  screen_ = Screen::constructWithDocument(document_, configuration_, delegate_, camera_, m_.clock);
  root_->Present(screen_, false);
  Until([&] { return !screen_->statusText()->hidden(); });
  EXPECT_EQ(screen_->statusText()->text(), ZFKScanStrings::STR_CAMERA_IMAGES_UNREADABLE());
  // Compared with the literal text too, since the check above would pass whatever the string
  // function returned.
  EXPECT_EQ(screen_->statusText()->text(), "The images given as the camera cannot be read.");
  EXPECT_FALSE(screen_->captureButton()->enabled());
}

// The text is a pointer to the string function, so it is called when the test runs and not while
// the table is being built.
struct NoticeCase {
  camera::CameraNotice notice;
  std::string (*text)();
  bool preview_hidden;
};

class CaptureNotices : public CaptureScreen, public ::testing::WithParamInterface<NoticeCase> {};

// The notice is handed straight to the screen, so problems that need real hardware can be tested
// with a camera of stills. All of them disable the shutter, but they differ in whether the preview
// is hidden.
TEST_P(CaptureNotices, EachCameraProblemHasItsStatus) {
  Open();
  screen_->handleNotice(GetParam().notice);
  EXPECT_EQ(screen_->statusText()->text(), GetParam().text());
  EXPECT_FALSE(screen_->statusText()->hidden());
  EXPECT_FALSE(screen_->captureButton()->enabled());
  EXPECT_EQ(screen_->previewView()->preview_hidden(), GetParam().preview_hidden);
}

// Only the camera being in use and a runtime error hide the preview.
INSTANTIATE_TEST_SUITE_P(
    Notices, CaptureNotices,
    ::testing::Values(NoticeCase{camera::CameraNotice::kNoCamera, &ZFKScanStrings::STR_NO_CAMERA, false},
                      NoticeCase{camera::CameraNotice::kUnreadableStills,
                                 &ZFKScanStrings::STR_CAMERA_IMAGES_UNREADABLE, false},
                      NoticeCase{camera::CameraNotice::kNotAuthorized, &ZFKScanStrings::STR_CAMERA_NOT_AUTHORIZED, false},
                      NoticeCase{camera::CameraNotice::kInUse, &ZFKScanStrings::STR_CAMERA_IN_USE, true},
                      NoticeCase{camera::CameraNotice::kRuntimeError, &ZFKScanStrings::STR_UNEXPECTED_CAMERA_ERROR, true}));

TEST_F(CaptureScreen, TheCameraStartsWithTheScreenAndItsControlsAreNamed) {
  Open();
  WaitForFrames();
  EXPECT_TRUE(screen_->statusText()->hidden());
  EXPECT_TRUE(screen_->captureButton()->enabled());
  EXPECT_TRUE(screen_->sessionReady());
  EXPECT_FALSE(screen_->flashButton()->hidden());
  // This button may appear later than the first frame, so it is waited for and not just checked.
  Until([&] { return !screen_->autoCropButton()->hidden(); });
  // The controls have different types, and the casts let one list hold them. A screen reader needs
  // both properties: the flag to find a control and the label to name it.
  for (ui::View* v : {static_cast<ui::View*>(screen_->captureButton().get()),
                      static_cast<ui::View*>(screen_->flashButton().get()),
                      static_cast<ui::View*>(screen_->autoCropButton().get()),
                      static_cast<ui::View*>(screen_->cancelButton().get()),
                      static_cast<ui::View*>(screen_->thumbnailStack().get()),
                      static_cast<ui::View*>(screen_->previewView().get())}) {
    EXPECT_TRUE(v->is_accessibility_element()) << v->DebugName();
    EXPECT_FALSE(v->accessibility_label().empty()) << v->DebugName();
  }
}

TEST_F(CaptureScreen, TheButtonsOverThePreviewStayLegibleOverAWhitePage) {
  Open({480, 740}, false);
  for (const auto& button : {screen_->cancelButton(), screen_->flashButton(), screen_->autoCropButton()}) {
    // White titles over what the preview shows: under them a dark backing
    // that hides at least half of a white page.
    const ui::Color& backing = button->background_color();
    // A channel c with opacity a over white shows as c × a + (1 − a). Black at 0.5 gives 0.5,
    // which passes; black at 0.4 would give 0.6 and fail. Only the red channel is worked out.
    EXPECT_GE(backing.alpha, 0.5) << button->DebugName();
    const double over_white = backing.red * backing.alpha + (1 - backing.alpha);
    EXPECT_LT(over_white, 0.6) << button->DebugName();
  }
}

TEST_F(CaptureScreen, CancelReportsTheUserCancelledError) {
  Open({480, 740}, false);
  // The tap goes through the window, so the centre of the button is first converted to window
  // coordinates. This also shows that nothing on top of the button takes the tap.
  back_end_->Tap(screen_->cancelButton()->ConvertRectTo(screen_->cancelButton()->bounds(), nullptr).Center());
  ASSERT_EQ(delegate_->errors.size(), 1u);
  EXPECT_TRUE(IsUserCancelled(delegate_->errors[0]));
  // The Escape key takes the same way out. The screen is still there for it because the test's
  // delegate does not dismiss it.
  EXPECT_TRUE(back_end_->Key("Escape"));
  EXPECT_EQ(delegate_->errors.size(), 2u);
}

// ---- Shots and the review

TEST_F(CaptureScreen, ShotsBecomePagesAndTheReviewOpensAtTheFirstNewOne) {
  // Two pages already there.
  bool added = false;
  // The pages are added asynchronously, and the callback is the only sign that both are there.
  // Opening the screen earlier would make it count them as its own.
  ZFKSAddPhotosAsPages(document_, configuration_, {scantest::PatternImage(60, 80), scantest::PatternImage(60, 80)},
                       [&](std::size_t, std::size_t, const ScanError&) { added = true; });
  Until([&] { return added; });
  Open();
  WaitForFrames();
  for (int i = 0; i < 3; ++i) Shoot();
  EXPECT_EQ(document_->pages().size(), 5u);
  EXPECT_EQ(screen_->numPhotosCaptured(), 3);
  // The badge shows all pages of the document, 2 + 3, while numPhotosCaptured counts only those
  // shot on this screen.
  EXPECT_EQ(screen_->thumbnailStack()->badge()->badgeNumber(), 5);
  screen_->tapThumbnail();
  // Pages 0 and 1 were there before, so the first new one has index 2. With no further shot in
  // between, the second tap asks for the previous page instead and adds no index.
  EXPECT_EQ(delegate_->reviews, (std::vector<std::size_t>{2}));
  screen_->tapThumbnail();
  EXPECT_EQ(delegate_->previous_reviews, 1);
  // Each page holds what the preview showed: a 160 × 120 still fitted
  // across the 480 × 640 preview, whole.
  const auto preview = screen_->previewView();
  // The still is scaled by 480 / 160 = 3 to 480 × 360, which leaves (640 − 360) / 2 = 140 above
  // and below. The page itself keeps the still's own 160 × 120 pixels.
  EXPECT_EQ(preview->ShownFrameRect(), (ui::Rect{0, 140, 480, 360}));
  const auto size = document_->pages().back()->size();
  ASSERT_TRUE(size);
  EXPECT_EQ(size->width.get(), 160);
  EXPECT_EQ(size->height.get(), 120);
}

TEST_F(CaptureScreen, APressWhileAShotIsUnderWayTakesNothing) {
  Open();
  WaitForFrames();
  // Three presses without a turn of the loop between them, so the first shot cannot have finished.
  // The space key also works the shutter and counts as handled even when no picture is taken.
  screen_->doCapture();
  screen_->doCapture();
  EXPECT_TRUE(back_end_->Key(" "));
  Until([&] { return document_->pages().size() == 1 && screen_->captureButton()->enabled(); });
  // Gives a second page the time to turn up, if one had been started, before the count is checked
  // again.
  Settle();
  EXPECT_EQ(document_->pages().size(), 1u);
}

TEST_F(CaptureScreen, AShotWithoutAPictureIsReportedAndTheShutterComesBack) {
  Open();
  WaitForFrames();
  // Stopped: there is nothing to take.
  screen_->stopSession();
  // The wait makes sure the camera has really stopped; a shot before that could still find a
  // picture.
  Until([&] { return !camera_->running(); });
  screen_->doCapture();
  Until([&] { return !delegate_->errors.empty(); });
  EXPECT_EQ(delegate_->errors[0].domain(), kScanCameraErrorDomain);
  EXPECT_TRUE(screen_->captureButton()->enabled());
  EXPECT_FALSE(screen_->captureInProgress());
  EXPECT_TRUE(document_->pages().empty());
}

TEST_F(CaptureScreen, AFailedPageIsReportedAndTheStackShowsOnlyRealPages) {
  Open();
  WaitForFrames();
  // The document's folder is gone: no page can be written.
  std::filesystem::remove_all(folder_.path() / "scan");
  // A plain file now has the folder's name, so the folder cannot simply be created again when the
  // page is written.
  platform::WriteFileBytes(folder_.path() / "scan", {1});
  screen_->doCapture();
  Until([&] { return !delegate_->errors.empty() && screen_->captureButton()->enabled(); });
  Settle();
  EXPECT_EQ(document_->pages().size(), 0u);
  // The count of shots must not keep the failed one, or the stack would promise a page that does
  // not exist.
  EXPECT_EQ(screen_->numPhotosCaptured(), 0);
  EXPECT_EQ(screen_->thumbnailStack()->badge()->badgeNumber(), 0);
}

// ---- Zoom and flash

struct ZoomCase {
  // The limit is what the camera reports, the scales are applied one pinch after the other, and
  // zoom is the value expected at the end.
  double camera_limit;
  std::vector<double> pinches;  // each pinch's scale
  double zoom;
};

class CaptureZoom : public CaptureScreen, public ::testing::WithParamInterface<ZoomCase> {};

TEST_P(CaptureZoom, PinchesZoomWithinOneAndTheLimit) {
  capabilities_.max_zoom = GetParam().camera_limit;
  Open();
  ui::PinchGestureRecognizer pinch;
  for (double scale : GetParam().pinches) {
    // Tells the screen that a new pinch begins, so that it can remember the current zoom. A
    // pinch's scale is relative to its own start and is multiplied by that remembered value.
    screen_->ShouldBegin(pinch);
    screen_->handlePinchGesture(scale);
  }
  EXPECT_DOUBLE_EQ(screen_->effectiveZoomScale(), GetParam().zoom);
  EXPECT_DOUBLE_EQ(camera_->zoom(), GetParam().zoom);
  EXPECT_EQ(screen_->isZoomed(), GetParam().zoom != 1);
}

// A camera that could do 16 still stops at 5, which is the screen's own limit; one that can do
// only 2 stops at 2. Below 1 nothing shrinks. Two pinches multiply: 2 × 1.5 = 3 and 3 × 0.5 = 1.5.
INSTANTIATE_TEST_SUITE_P(Pinches, CaptureZoom,
                         ::testing::Values(ZoomCase{5, {0.5}, 1}, ZoomCase{16, {10}, 5}, ZoomCase{2, {10}, 2},
                                           // The second pinch starts where the first ended.
                                           ZoomCase{5, {2, 1.5}, 3}, ZoomCase{5, {3, 0.5}, 1.5}));

// The screen starts on automatic, mode 2, so the first press gives off (0), then on (1), automatic
// (2) and off again. The image has to change along with the mode each time.
TEST_F(CaptureScreen, TheFlashCyclesOnAutomaticOff) {
  Open();
  EXPECT_EQ(screen_->captureFlashMode(), 2);
  const std::vector<std::pair<long, std::string>> expected = {
      {0, "R7_Scan_FlashOff.png"}, {1, "R7_Scan_FlashOn.png"}, {2, "R7_Scan_FlashAuto.png"}, {0, "R7_Scan_FlashOff.png"}};
  for (const auto& [mode, image] : expected) {
    screen_->changeFlash();
    EXPECT_EQ(screen_->captureFlashMode(), mode);
    EXPECT_EQ(screen_->flashButtonImageName(), image);
  }
  EXPECT_EQ(screen_->flashButton()->current_title(), ZFKScanStrings::STR_FLASH_MODE_OFF());
}

// The small square is 80 wide and centred on the tap, so (100, 100) puts its corner at (60, 60).
// The automatic one is 120 wide and centred in the 480 × 640 preview: 240 − 60 = 180 and 320 − 60
// = 260. Showing it removes the square of the last tap.
TEST_F(CaptureScreen, FocusSquaresFollowTapsAndOnlyOneIsShown) {
  Open();
  screen_->tapToFocus({100, 100});
  ASSERT_TRUE(screen_->smallFocusSquare());
  EXPECT_TRUE(screen_->manualFocus());
  EXPECT_EQ(screen_->smallFocusSquare()->frame(), ui::Rect(60, 60, 80, 80));
  screen_->tapToFocus({200, 300});
  EXPECT_EQ(screen_->smallFocusSquare()->frame(), ui::Rect(160, 260, 80, 80));
  EXPECT_FALSE(screen_->autoFocusSquare());
  screen_->addAutoFocusAnimation();
  EXPECT_FALSE(screen_->smallFocusSquare());
  ASSERT_TRUE(screen_->autoFocusSquare());
  EXPECT_EQ(screen_->autoFocusSquare()->frame(), ui::Rect(180, 260, 120, 120));
  m_.loop.AdvanceBy(1.6);
  EXPECT_FALSE(screen_->animationInProgress());
}

TEST_F(CaptureScreen, NoFocusSquaresOnACameraWithoutAFocusPoint) {
  // Has to be set before Open, which is where the camera receives its capabilities.
  capabilities_.focus_point = false;
  Open();
  screen_->tapToFocus({100, 100});
  EXPECT_FALSE(screen_->smallFocusSquare());
  EXPECT_FALSE(screen_->manualFocus());
}

struct TurnCase {
  ui::Orientation orientation;
  double degrees;
};

class CaptureTurns : public CaptureScreen, public ::testing::WithParamInterface<TurnCase> {};

TEST_P(CaptureTurns, TheIconsTurnWithTheDeviceOverAQuarterSecond) {
  Open();
  // Orientation notices are switched on for the shared device, so the call at the end of the test
  // must match this one.
  ui::Device::Current().BeginGeneratingOrientationNotifications();
  const ui::Orientation o = GetParam().orientation;
  const bool landscape = o == ui::Orientation::kLandscapeLeft || o == ui::Orientation::kLandscapeRight;
  // For the two landscape cases the screen's sides are swapped as well, as they would be on a
  // turned device.
  ui::Screen::Main().Configure(landscape ? ui::Size{740, 480} : ui::Size{480, 740}, 1, o);
  // Runs what is due without moving the clock. The transform therefore already reads as the final
  // angle while the animation has only begun.
  m_.loop.RunUntilIdle();
  const double radians = GetParam().degrees * M_PI / 180;
  const ui::AffineTransform expected = ui::AffineTransform::Rotation(radians);
  EXPECT_NEAR(screen_->flashButton()->transform().a, expected.a, 1e-12);
  EXPECT_NEAR(screen_->flashButton()->transform().b, expected.b, 1e-12);
  EXPECT_NEAR(screen_->autoCropButton()->transform().b, expected.b, 1e-12);
  // The shutter button is left out of the turning.
  EXPECT_TRUE(screen_->captureButton()->transform().IsIdentity());
  // Portrait is the orientation the screen opened in, so there is no turn to animate. For the
  // others 0.3 s is just past the quarter second.
  if (GetParam().degrees != 0) {
    EXPECT_TRUE(screen_->flashButton()->IsAnimating());
    m_.loop.AdvanceBy(0.3);
    EXPECT_FALSE(screen_->flashButton()->IsAnimating());
  }
  ui::Device::Current().EndGeneratingOrientationNotifications();
  // The main screen outlives the test, so it is put back upright for whatever runs next.
  ui::Screen::Main().Configure({480, 740}, 1, ui::Orientation::kPortrait);
}

INSTANTIATE_TEST_SUITE_P(Orientations, CaptureTurns,
                         ::testing::Values(TurnCase{ui::Orientation::kPortraitUpsideDown, 180},
                                           TurnCase{ui::Orientation::kLandscapeRight, 90},
                                           TurnCase{ui::Orientation::kLandscapeLeft, -90},
                                           TurnCase{ui::Orientation::kPortrait, 0}));

// These are static functions, so no screen is needed. Numbers outside the three turned
// orientations, such as 5, give no rotation.
TEST(CaptureRotation, TheAngleTableAndTheCaptureTurns) {
  EXPECT_EQ(Screen::buttonRotationDegrees(2), 180);
  EXPECT_EQ(Screen::buttonRotationDegrees(3), 90);
  EXPECT_EQ(Screen::buttonRotationDegrees(4), -90);
  EXPECT_EQ(Screen::buttonRotationDegrees(1), 0);
  EXPECT_EQ(Screen::buttonRotationDegrees(5), 0);
  EXPECT_EQ(Screen::quarterTurnsForCapture(ui::ImageOrientation::kUp, true), 1);
  EXPECT_EQ(Screen::quarterTurnsForCapture(ui::ImageOrientation::kDown, true), 3);
  EXPECT_EQ(Screen::quarterTurnsForCapture(ui::ImageOrientation::kRight, true), 0);
  EXPECT_EQ(Screen::quarterTurnsForCapture(ui::ImageOrientation::kUp, false), 0);
}

// ---- Live detection: the bubble, the warm-up and the corners

TEST(CaptureToast, TheBubblesAlphaOverTime) {
  EXPECT_NEAR(Screen::toastAlphaAtTime(0), 5.6, 1e-6);
  EXPECT_NEAR(Screen::toastAlphaAtTime(1.25), 1.6, 1e-6);
  EXPECT_NEAR(Screen::toastAlphaAtTime(1.5), 0.8, 1e-6);
  EXPECT_EQ(Screen::toastAlphaAtTime(1.75), 0);
  EXPECT_EQ(Screen::toastAlphaAtTime(2), 0);
}

TEST(CaptureCorners, TheTurnTablesAndTheQuarterTurn) {
  EXPECT_EQ(Screen::turnsForPreviewOrientation(1), 1);
  EXPECT_EQ(Screen::turnsForPreviewOrientation(2), 3);
  EXPECT_EQ(Screen::turnsForPreviewOrientation(3), 0);
  EXPECT_EQ(Screen::turnsForPreviewOrientation(4), 2);
  Brightwash::CCornersInfo c;
  c.mLeftTopX = 0.1, c.mLeftTopY = 0.2, c.mRightTopX = 0.9, c.mRightTopY = 0.2;
  c.mLeftBottomX = 0.1, c.mLeftBottomY = 0.8, c.mRightBottomX = 0.9, c.mRightBottomY = 0.8;
  Brightwash::CCornersInfo portrait = c;
  // Orientation 1 means one clockwise quarter turn, which takes (x, y) to (1 − y, x) and also
  // renames the corners. The old left bottom (0.1, 0.8) lands on (0.2, 0.1) and becomes the left
  // top; the old left top (0.1, 0.2) lands on (0.8, 0.1) and becomes the right top.
  Screen::rotateCornersForOrientation(portrait, 1);
  EXPECT_NEAR(portrait.mLeftTopX, 0.2, 1e-12);
  EXPECT_NEAR(portrait.mLeftTopY, 0.1, 1e-12);
  EXPECT_NEAR(portrait.mRightTopX, 0.8, 1e-12);
  EXPECT_NEAR(portrait.mRightTopY, 0.1, 1e-12);
  EXPECT_NEAR(portrait.mLeftBottomX, 0.2, 1e-12);
  EXPECT_NEAR(portrait.mLeftBottomY, 0.9, 1e-12);
  EXPECT_NEAR(portrait.mRightBottomX, 0.8, 1e-12);
  EXPECT_NEAR(portrait.mRightBottomY, 0.9, 1e-12);
  Brightwash::CCornersInfo four = c;
  // Four quarter turns must bring each corner back to its own name as well as to its place.
  for (int i = 0; i < 4; ++i) rotateCornersOneQuarterTurnCW(four);
  EXPECT_NEAR(four.mLeftTopX, c.mLeftTopX, 1e-12);
  EXPECT_NEAR(four.mRightBottomY, c.mRightBottomY, 1e-12);
  EXPECT_NEAR(four.mLeftBottomX, c.mLeftBottomX, 1e-12);
}

// One result of the live detection, with the whole frame as its outline. The tests below pass hint
// 1 for looking for a document, 2 for moving closer and 4 for ready, and 0 for a frame that brings
// no new text.
Brightwash::CSnapwashiOSLiveBoundaryOutput Output(std::int64_t hint) {
  Brightwash::CSnapwashiOSLiveBoundaryOutput out;
  out.mCornersInfo = UnitSquareCorners();
  out.mLiveBoundaryHint = hint;
  return out;
}

TEST_F(CaptureScreen, TheWarmUpKeepsResultsHiddenForASecondAndThePreferenceIsTheUsersChoice) {
  // The preference outlasts a single screen, so each of these tests sets it and does not rely on
  // what the one before left.
  set_scanAutoCrop(true);
  Open({480, 740}, false);
  // Opening started a warm-up.
  EXPECT_FALSE(screen_->showLiveResults());
  EXPECT_TRUE(get_scanAutoCrop());
  m_.loop.AdvanceBy(0.6);
  // A restart 0.6 s in: the first warm-up's end must not end this one.
  screen_->startLiveEdgeDetection();
  // Half a second after the restart results are still hidden; the next 0.6 s bring it to 1.1 s,
  // past the full second.
  m_.loop.AdvanceBy(0.5);
  EXPECT_FALSE(screen_->showLiveResults());
  m_.loop.AdvanceBy(0.6);
  EXPECT_TRUE(screen_->showLiveResults());
  EXPECT_TRUE(screen_->displayLookingForDocumentToast());
  screen_->displayLiveResult(Output(1));
  EXPECT_EQ(screen_->hintContentLabel()->text(), ZFKScanStrings::STR_LIVE_HINT_LOOKING_FOR_DOCUMENT());
  EXPECT_FALSE(screen_->hintContainer()->hidden());
  // Leaving within a warm-up leaves the choice as it was.
  screen_->startLiveEdgeDetection();
  root_->Dismiss(false);
  // Dropping the screen here makes the fixture skip its own dismissal. Settle then runs what is
  // due after the screen has been left, which must not change the preference.
  screen_.reset();
  Settle();
  EXPECT_TRUE(get_scanAutoCrop());
}

TEST_F(CaptureScreen, TurningAutoCropOffHidesTheOutlineAndSaysSo) {
  set_scanAutoCrop(true);
  Open({480, 740}, false);
  // Goes past the warm-up of one second; before that the results would not be shown.
  m_.loop.AdvanceBy(1.1);
  screen_->displayLiveResult(Output(4));
  EXPECT_EQ(screen_->hintContentLabel()->text(), ZFKScanStrings::STR_LIVE_HINT_READY_TO_CAPTURE());
  EXPECT_EQ(screen_->autoCropButtonImageName(), "R7_AutoCrop.png");
  screen_->changeAutoCropStatus();
  EXPECT_FALSE(get_scanAutoCrop());
  EXPECT_EQ(screen_->autoCropButtonImageName(), "R7_ManualCropNo.png");
  EXPECT_FALSE(screen_->showCorners());
  // The next frame: no outline, the switch's state in the bubble.
  screen_->displayLiveResult(Output(4));
  // The result passed in carries corners, so the outline stays away because of the switch and not
  // for lack of one.
  EXPECT_FALSE(screen_->previewView()->showCorners());
  // Hidden: the bubble only says what it said.
  screen_->changeAutoCropStatus();
  EXPECT_TRUE(get_scanAutoCrop());
  // Turning auto-crop on starts a new warm-up. After 0.1 s results are still hidden, and one more
  // second brings them back.
  m_.loop.AdvanceBy(0.1);
  screen_->displayLiveResult(Output(0));
  EXPECT_FALSE(screen_->showLiveResults());
  m_.loop.AdvanceBy(1);
  EXPECT_TRUE(screen_->showLiveResults());
}

// The search for the page starting again (after a shot, or auto-crop
// turned on) takes the edges it drew off the preview at once: a shot until
// they are found again keeps the whole frame, and none may show over it.
TEST_F(CaptureScreen, TheEdgesDrawnGoWhenTheSearchStartsAgain) {
  set_scanAutoCrop(true);
  Open({480, 740}, false);
  m_.loop.AdvanceBy(1.1);
  auto& preview = *screen_->previewView();
  const Brightwash::CCornersInfo c = UnitSquareCorners();
  // Draws the edges directly on the preview, without waiting for a detection result.
  preview.setEdgeCorners(&c);
  ASSERT_TRUE(preview.showCorners());
  screen_->startLiveEdgeDetection();
  EXPECT_FALSE(screen_->showCorners());
  EXPECT_FALSE(preview.showCorners());
  // The preference is still on, but without corners there is nothing to crop to.
  EXPECT_FALSE(screen_->shouldAutoCrop());
}

TEST_F(CaptureScreen, TheBubbleFadesAndTheTimerHidesIt) {
  set_scanAutoCrop(true);
  Open({480, 740}, false);
  m_.loop.AdvanceBy(1.1);
  // The bubble's time starts here. Its computed alpha of 5.6 reaches the view as 1.
  screen_->displayLiveResult(Output(2));
  EXPECT_EQ(screen_->hintContentLabel()->text(), ZFKScanStrings::STR_LIVE_HINT_MOVE_CLOSER());
  EXPECT_EQ(screen_->hintContainer()->alpha(), 1);
  m_.loop.AdvanceBy(1.5);
  // Hint 0 does not restart the bubble; it only brings its alpha up to date, 5.6 − 3.2 × 1.5 =
  // 0.8. After another 0.3 s, at 1.8 s in all, the bubble is gone although no further frame has
  // arrived.
  screen_->displayLiveResult(Output(0));
  EXPECT_NEAR(screen_->hintContainer()->alpha(), 0.8, 1e-6);
  m_.loop.AdvanceBy(0.3);
  EXPECT_TRUE(screen_->hintContainer()->hidden());
}

TEST_F(CaptureScreen, WithoutLiveDetectionNoOutputButtonOrBubble) {
  // Must come before Open, because the screen is built with the configuration it is given there.
  configuration_.setShowLiveEdgeDetection(false);
  Open();
  WaitForFrames();
  m_.loop.AdvanceBy(2);
  EXPECT_TRUE(screen_->autoCropButton()->hidden());
  EXPECT_EQ(screen_->framesExamined(), 0u);
  EXPECT_TRUE(screen_->hintContainer()->hidden());
  // Every shot is then cropped automatically.
  EXPECT_TRUE(screen_->shouldAutoCrop());
}

// A camera of the test's own: the frames it gives, on the test's thread.
class GivenFrames final : public camera::Camera {
 public:
  void set_frame_handler(FrameHandler handler) override { handler_ = std::move(handler); }
  // Calls the handler directly on the caller's thread. The screen has to be open by then, as the
  // handler is only there once it has been set.
  void Give(const std::shared_ptr<const platform::Image>& frame) { handler_(frame); }

 private:
  FrameHandler handler_;
};

// Two seconds of frames on the screen's clock, each given once the one
// before is examined (so that no frame is dropped for a busy queue): a
// camera faster than the pacer has about LiveDetectionPacer::kPerSecond of
// them examined a second, one slower or near the rate every frame.
TEST_F(CaptureScreen, TheOutlineIsLookedForAtMostTenTimesASecondWhateverTheCamerasRate) {
  auto camera = std::make_shared<GivenFrames>();
  // Open is told to make no camera and so passes this one on. The local pointer keeps the derived
  // type, which is needed for Give.
  camera_ = camera;
  Open({480, 740}, false);
  const auto frame =
      std::make_shared<const platform::Image>(160, 120, std::vector<std::uint8_t>(std::size_t{4} * 160 * 120, 200));
  // The bounds are for the frames taken during two seconds.
  struct Case {
    int frames_per_second;
    std::uint64_t least, most;
  };
  const double rate = LiveDetectionPacer::kPerSecond;
  // Waits on the test's thread: the main loop's turns would move the clock.
  const auto examined = [&] {
    // Gives up after about a minute of real time, so a stuck queue fails the test and does not
    // hang it.
    for (int i = 0; i < 60000 && screen_->framesExamined() != screen_->framesTaken(); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return screen_->framesExamined() == screen_->framesTaken();
  };
  // At 60 and 30 frames a second about 20 of the 120 or 60 are taken, with one either way for
  // where the intervals fall. At 10 and 5 all 20 and all 10 are taken, so the pacer must not drop
  // frames that arrive at its own rate.
  for (const Case& c : {Case{60, 19, 21}, Case{30, 19, 21}, Case{10, 20, 20}, Case{5, 10, 10}}) {
    SCOPED_TRACE(c.frames_per_second);
    // Without the pause the first frame could come too soon after the last one of the run before
    // and be passed over.
    m_.clock->Advance(1);  // a pause between the runs
    const std::uint64_t before = screen_->framesTaken();
    for (int i = 0; i < 2 * c.frames_per_second; ++i) {
      camera->Give(frame);
      ASSERT_TRUE(examined());
      m_.clock->Advance(1.0 / c.frames_per_second);
    }
    const std::uint64_t taken = screen_->framesTaken() - before;
    EXPECT_GE(taken, c.least);
    EXPECT_LE(taken, c.most);
    // Ties the upper bound to the pacer's constant too, so the table and the constant cannot drift
    // apart unnoticed.
    EXPECT_LE(taken, static_cast<std::uint64_t>(2 * rate + 1));
  }
}

TEST_F(CaptureScreen, ANullCornerSetWhileNoneIsShownAsksForNoRedraw) {
  Open({480, 740}, false);
  auto& preview = *screen_->previewView();
  const int before = preview.overlayRedraws();
  preview.setEdgeCorners(nullptr);
  // Clearing what is not shown costs nothing. Showing the corners and then hiding them costs one
  // redraw each, hence the two counted at the end.
  EXPECT_EQ(preview.overlayRedraws(), before);
  const Brightwash::CCornersInfo c = UnitSquareCorners();
  preview.setEdgeCorners(&c);
  EXPECT_TRUE(preview.showCorners());
  preview.setEdgeCorners(nullptr);
  EXPECT_FALSE(preview.showCorners());
  EXPECT_EQ(preview.overlayRedraws(), before + 2);
  // Corners are fractions of the preview: 0.5 × 480 = 240 and 0.25 × 640 = 160.
  EXPECT_EQ(preview.makePointFromX(0.5, 0.25), (ui::Point{240, 160}));
}

// ---- The edge-detection bridge and the point conversions

struct ValidityCase {
  // The order is left top, right top, left bottom, right bottom, each as x and y.
  double ltx, lty, rtx, rty, lbx, lby, rbx, rby;
  bool valid;
};

class CornerValidity : public ::testing::TestWithParam<ValidityCase> {};

TEST_P(CornerValidity, CornersInASaneOrder) {
  const ValidityCase& v = GetParam();
  Brightwash::CCornersInfo c;
  c.mLeftTopX = v.ltx, c.mLeftTopY = v.lty, c.mRightTopX = v.rtx, c.mRightTopY = v.rty;
  c.mLeftBottomX = v.lbx, c.mLeftBottomY = v.lby, c.mRightBottomX = v.rbx, c.mRightBottomY = v.rby;
  EXPECT_EQ(ZFKSEdgeDetectionBR::validCornersInfo(c), v.valid);
  // This function wants the points in order round the page, so right bottom comes before left
  // bottom, unlike in the struct above. Invalid corners must give a size of 0 × 0.
  const auto size = ZFKSEdgeDetectionBR::getFinalWidthAndHeight(
      {v.ltx, v.lty, v.rtx, v.rty, v.rbx, v.rby, v.lbx, v.lby}, 400, 300);
  if (!v.valid) {
    EXPECT_EQ(size, (std::array<std::int32_t, 2>{0, 0}));
  }
}

// Each refused row breaks one rule: left must lie left of right, and each side must have some
// height. Any comparison with NaN is false, so that row checks that the test for sane corners does
// not let it through.
INSTANTIATE_TEST_SUITE_P(
    Corners, CornerValidity,
    ::testing::Values(ValidityCase{0.1, 0.1, 0.9, 0.1, 0.1, 0.9, 0.9, 0.9, true},
                      ValidityCase{0.9, 0.1, 0.1, 0.1, 0.9, 0.9, 0.1, 0.9, false},   // left and right swapped
                      ValidityCase{0.1, 0.5, 0.9, 0.1, 0.1, 0.5, 0.9, 0.9, false},   // a left side of one y
                      ValidityCase{0.1, 0.1, 0.9, 0.5, 0.1, 0.9, 0.9, 0.5, false},   // a right side of one y
                      ValidityCase{0, 0, 0, 0, 0, 0, 0, 0, false},                   // zeroed
                      ValidityCase{NAN, 0.1, 0.9, 0.1, 0.1, 0.9, 0.9, 0.9, false}));  // not a number

TEST(EdgeDetectionBridge, NothingSaneFoundIsTheWholeImage) {
  scantest::ScopedScriptedBridge bridge;
  Brightwash::CCornersInfo crossed;
  // The left top lies to the right of the right top, so the set is refused. What the image shows
  // does not matter, since the scripted bridge returns these corners for it.
  crossed.mLeftTopX = 0.9, crossed.mRightTopX = 0.1, crossed.mLeftBottomY = 0.9, crossed.mRightBottomY = 0.9;
  bridge->corners = crossed;
  const auto image = std::make_shared<const platform::Image>(scantest::PatternImage(8, 8));
  const auto points = ZFKSEdgeDetectionBR::getAutoCropPoints(image);
  // The answer goes clockwise from the left top, in fractions of the image, so these four points
  // mean no crop at all.
  EXPECT_EQ(points[0], (std::array<double, 2>{0, 0}));
  EXPECT_EQ(points[1], (std::array<double, 2>{1, 0}));
  EXPECT_EQ(points[2], (std::array<double, 2>{1, 1}));
  EXPECT_EQ(points[3], (std::array<double, 2>{0, 1}));
}

TEST(PointConversion, AspectFittedImagePointsToViewsAndBack) {
  ui::testing::ManualMainLoop m;
  auto container = std::make_shared<ui::View>(ui::Rect(0, 0, 320, 480));
  auto image_view = std::make_shared<ui::ImageView>(ui::Rect(0, 100, 320, 320),
                                                    ui::Image(scantest::PatternImage(400, 300)));
  container->AddSubview(image_view);
  // 400 × 300 in a square of 320 is scaled by 0.8 to 320 × 240, leaving 40 above and below. The
  // rectangle is in the container's coordinates, so its top is 100 + 40 = 140.
  EXPECT_EQ(ZFKSConvertPointsAcrossView::imageRectInView(*image_view), ui::Rect(0, 140, 320, 240));
  const auto inside = ZFKSConvertPointsAcrossView::convertPointsFromImageView({{200, 150}}, image_view.get(), *image_view);
  // The image's middle (200, 150) scales to (160, 120), and the 40 above it gives y = 160 in the
  // image view. Seen from the container, the view's offset of 100 is added, giving 260.
  EXPECT_EQ(inside[0], (ui::Point{160, 160}));
  const auto back = ZFKSConvertPointsAcrossView::convertPointsToImageView(inside, image_view.get(), *image_view);
  EXPECT_NEAR(back[0].x, 200, 1e-9);
  EXPECT_NEAR(back[0].y, 150, 1e-9);
  const auto in_container = ZFKSConvertPointsAcrossView::convertPointsFromImageView({{200, 150}}, container.get(), *image_view);
  EXPECT_EQ(in_container[0], (ui::Point{160, 260}));
}

TEST(Quadrilateral, AViewFittedToAQuadHasItsCornersThere) {
  ui::testing::ManualMainLoop m;
  auto parent = std::make_shared<ui::View>(ui::Rect(0, 0, 400, 400));
  auto v = std::make_shared<ui::View>(ui::Rect(0, 0, 50, 50));
  parent->AddSubview(v);
  const ui::Point tl{40, 30}, tr{300, 60}, bl{20, 350}, br{330, 300};
  // The corners are passed row by row, left bottom before right bottom, not round the shape.
  ZFKSQuadrilateral::transformToFitQuad(*v, tl, tr, bl, br);
  // The frame of a warped view is the box around its four corners: x from 20 to 330 and y from 30
  // to 350.
  EXPECT_EQ(v->frame(), ui::Rect(20, 30, 310, 320));
  // A bounds point goes about the centre through the warp to the parent.
  const auto to_parent = [&](ui::Point q) {
    // The transform works about the view's centre, so the centre of the bounds is taken off first
    // and the centre in the parent is added afterwards.
    return v->projective_transform().Apply(q - ui::Point{v->bounds().MidX(), v->bounds().MidY()}) + v->center();
  };
  const ui::Rect b = v->bounds();
  for (const auto& [from, to] : {std::pair{ui::Point{b.MinX(), b.MinY()}, tl}, {ui::Point{b.MaxX(), b.MinY()}, tr},
                                 {ui::Point{b.MinX(), b.MaxY()}, bl}, {ui::Point{b.MaxX(), b.MaxY()}, br}}) {
    EXPECT_NEAR(to_parent(from).x, to.x, 1e-9);
    EXPECT_NEAR(to_parent(from).y, to.y, 1e-9);
  }
  // Left and right top are swapped here on purpose: the box depends only on the smallest and
  // largest coordinates, not on which corner has them.
  EXPECT_EQ(ZFKSQuadrilateral::boundingBoxForQuad(tr, tl, bl, br), ui::Rect(20, 30, 310, 320));
}

// ---- The cleaning bridge's sizes

TEST(CleaningBridge, SizesAreCheckedAndCappedAtThePrintLimit) {
  // 24 bytes, exactly what 3 × 2 pixels of four bytes need. A size of 3 × 3 would need 36 and is
  // refused, as are a zero and a negative side.
  const std::vector<std::uint8_t> pixels(4 * 6, 200);
  EXPECT_TRUE(ZFKSImageCleaningBR::convertBitmapRGBAToUIImage(pixels.data(), pixels.size(), 3, 2));
  EXPECT_FALSE(ZFKSImageCleaningBR::convertBitmapRGBAToUIImage(pixels.data(), pixels.size(), 0, 2));
  EXPECT_FALSE(ZFKSImageCleaningBR::convertBitmapRGBAToUIImage(pixels.data(), pixels.size(), 3, -1));
  // More pixels than bytes given.
  EXPECT_FALSE(ZFKSImageCleaningBR::convertBitmapRGBAToUIImage(pixels.data(), pixels.size(), 3, 3));
  // 65536 × 65536 × 4 overflows 32 bits; past the print limit either way.
  EXPECT_FALSE(ZFKSImageCleaningBR::convertBitmapRGBAToUIImage(pixels.data(), pixels.size(), 65536, 65536));
  EXPECT_FALSE(ZFKSImageCleaningBR::convertBitmapRGBAToUIImage(pixels.data(), pixels.size(), 3501, 3500));
  const auto image = ZFKSImageCleaningBR::convertBitmapRGBAToUIImage(pixels.data(), pixels.size(), 3, 2);
  // The bytes come back as they went in, including an alpha of 200, so the round trip changes
  // neither colour nor transparency.
  EXPECT_EQ(ZFKSImageCleaningBR::getRawRGBABytesFromUIImage(*image), pixels);
}

}  // namespace
}  // namespace pods
