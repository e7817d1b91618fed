// The camera screen of a scan: the live preview above a capture bar (the
// shutter, the photo-library button, the thumbnail stack of the latest
// pages), the flash and auto-crop buttons, a status line saying why the
// camera cannot be used, and the hint bubble of live edge detection. Every
// shot becomes a page of the scan document; the thumbnail stack hands over
// to the review.
//
// Threads: the main thread runs the screen; the camera hands frames over
// on its own threads, where at most one frame at a time, and at most ten a
// second, is passed to the edge-detection queue; the session queue starts and stops the camera and
// takes the stills; pages are made on the global queue.
#pragma once

#include <atomic>
#include <cstddef>
#include <functional>
#include <limits>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "platform/camera/camera.h"
#include "platform/dispatch/dispatch_queue.h"
#include "platform/dispatch/notification_center.h"
#include "platform/dispatch/timer.h"
#include "platform/ui/button.h"
#include "platform/ui/gesture_recognizer.h"
#include "platform/ui/label.h"
#include "platform/ui/view_controller.h"
#include "pods/image-cleaning/shims/live_boundary.h"
#include "pods/scan/scan_configuration.h"
#include "pods/scan/scan_document.h"
#include "pods/scan/scan_screens.h"
#include "pods/scan/ui/scan_appearance.h"
#include "pods/scan/ui/scan_image_preview_view.h"
#include "pods/scan/ui/scan_thumbnail_stack.h"

namespace pods {

// The domain of a capture that gave no picture.
inline constexpr const char kScanCameraErrorDomain[] = "ZFKSImageCaptureErrorDomain";

// Which camera frames the page's outline is looked for in: at most
// kPerSecond a second whatever the camera's rate (the drawn outline changes
// at most every 0.75 s and the hint every second, so more would only take a
// core), each frame of a slower camera. A frame up to half an interval
// early still counts as on time, so that a camera near the rate is not
// halved by its frames' jitter; over any stretch the count stays within
// one or two of the rate.
class LiveDetectionPacer {
 public:
  static constexpr double kPerSecond = 10;
  // Whether a frame coming at now (seconds, never decreasing) is examined.
  bool Take(double now);

 private:
  double next_ = -std::numeric_limits<double>::infinity();
};

// What the camera screen's preview shows as it takes a frame: the still
// the frame came from (a folder of stills played as the camera) of how
// many, the frame's size, and where it is drawn in its window's points.
struct ZFKSPreviewShown {
  std::optional<std::size_t> still;
  std::size_t stills = 0;
  platform::ui::Size frame;
  platform::ui::Rect drawn;
  bool operator==(const ZFKSPreviewShown&) const = default;
};
// The hook the tests' report lines are told through (folivo-view sets it
// with FOLIVO_VIEW_REPORTS); unset, nothing is told. Main thread.
void SetPreviewShownHook(std::function<void(const ZFKSPreviewShown&)> hook);

class ZFKSImageCaptureViewControllerImpl : public platform::ui::ViewController,
                                           public ZFKSImageCaptureViewController,
                                           public platform::ui::GestureRecognizer::Delegate {
 public:
  // ---- Constants
  static double bottomBarMinHeight() { return 100; }
  static double previewViewFadeInTime() { return 0.5; }
  static double cropToastFadeInTime() { return 0.25; }
  static double cropToastVisibleTime() { return 1; }
  static double cropToastFadeOutTime() { return 0.5; }
  static double toastMaxAlpha() { return static_cast<double>(0.8f); }
  static double liveEdgeDetectionStartDelay() { return 1; }
  // The largest zoom, whatever the camera offers.
  static constexpr double kMaxZoom = 5;

  // camera: null when there is none. clock: the live finder's (its update
  // intervals), the steady clock unless a test gives its own.
  static std::shared_ptr<ZFKSImageCaptureViewControllerImpl> constructWithDocument(
      std::shared_ptr<ZFKScanDocument> document, const ZFKScanConfiguration& configuration,
      std::weak_ptr<ZFKSImageCaptureViewControllerDelegate> delegate, std::shared_ptr<platform::camera::Camera> camera,
      std::shared_ptr<platform::MonotonicClock> clock = platform::SteadyClock());
  ~ZFKSImageCaptureViewControllerImpl() override;

  // ---- ZFKSImageCaptureViewController
  std::shared_ptr<platform::ui::ViewController> viewController() override { return ViewController::shared_from_this(); }
  void setDocument(std::shared_ptr<ZFKScanDocument> document) override { document_ = std::move(document); }
  void photoLibraryReviewFromPageIndex(ZFKSPhotoLibraryViewController& picker, std::size_t index) override;
  void photoLibraryError(ZFKSPhotoLibraryViewController& picker, const platform::Error& error) override;
  void multiPickerReviewFromPageIndex(ZFKSMultiPickerViewController& picker, std::size_t index) override;
  void multiPickerError(ZFKSMultiPickerViewController& picker, const platform::Error& error) override;

  // ---- View controller
  void LoadView() override;
  void ViewDidLoad() override;
  void ViewWillAppear(bool animated) override;
  void ViewDidAppear(bool animated) override;
  void ViewWillDisappear(bool animated) override;
  void ViewDidDisappear(bool animated) override;
  void viewDidLayoutSubviews();
  bool ShouldBegin(platform::ui::GestureRecognizer& recognizer) override;

  // ---- Outlets
  const std::shared_ptr<ZFKSImagePreviewView>& previewView() const { return preview_; }
  const std::shared_ptr<platform::ui::Button>& captureButton() const { return capture_button_; }
  const std::shared_ptr<platform::ui::Button>& flashButton() const { return flash_button_; }
  const std::shared_ptr<platform::ui::Button>& libraryButton() const { return library_button_; }
  const std::shared_ptr<platform::ui::Button>& autoCropButton() const { return auto_crop_button_; }
  const std::shared_ptr<platform::ui::Button>& cancelButton() const { return cancel_button_; }
  const std::shared_ptr<platform::ui::Label>& statusText() const { return status_text_; }
  const std::shared_ptr<ZFKScanThumbnailStack>& thumbnailStack() const { return thumbnail_stack_; }
  const std::shared_ptr<platform::ui::View>& captureBar() const { return capture_bar_; }
  const std::shared_ptr<platform::ui::View>& hintContainer() const { return hint_container_; }
  const std::shared_ptr<platform::ui::Label>& hintContentLabel() const { return hint_label_; }
  double bottomBarHeight() const { return bottom_bar_height_; }
  double previewBottomBarConstraint() const { return preview_bottom_bar_constraint_; }

  // ---- State
  const std::shared_ptr<ZFKScanDocument>& document() const { return document_; }
  const ZFKScanConfiguration& configuration() const { return configuration_; }
  bool initialized() const { return initialized_; }
  long setupResult() const { return setup_result_; }
  bool sessionReady() const { return session_ready_; }
  bool isSessionRunning() const { return session_running_.load(); }
  long numPhotosCaptured() const { return num_photos_captured_; }
  bool captureInProgress() const { return capture_in_progress_; }
  bool willDismissFollowingImagePicker() const { return will_dismiss_following_image_picker_; }
  // Whether the photo-library button is offered (false: no picker here).
  void setPhotoLibraryAvailable(bool available);

  // ---- Actions
  void doCapture();
  void showPhotoLibrary();
  void cancelCapture();
  void tapThumbnail();
  void changeFlash();
  void changeAutoCropStatus();
  void tapToFocus(platform::ui::Point location_in_preview);
  // The pinch's scale since it began.
  void handlePinchGesture(double scale);
  // Zooms by a factor from the current zoom (keys + and -).
  void zoomBy(double factor);
  // The still source's next image (key N).
  void advanceImageSource();

  // ---- Operations shared with the screen's other parts
  void updateStatus(const std::optional<std::string>& text);
  void reportError(const platform::Error& error);
  void startSession();
  void stopSession();
  void enableCapture();
  void disableCapture();
  void reviewDocument();
  bool hasCamera() const { return camera_ != nullptr; }
  // What the screen shows for a notice of its camera.
  void handleNotice(platform::camera::CameraNotice notice);
  // Device orientation numbers: 1 portrait, 2 upside down, 3 landscape
  // right, 4 landscape left.
  long uiOrientationFromDeviceOrientation();
  long videoOrientationForCapture();

  // ---- Focus, zoom and flash
  bool manualFocus() const { return manual_focus_; }
  bool animationInProgress() const { return animation_in_progress_; }
  const std::shared_ptr<ZFKSAutoFocusSquare>& autoFocusSquare() const { return auto_focus_square_; }
  const std::shared_ptr<ZFKSAutoFocusSquare>& smallFocusSquare() const { return small_focus_square_; }
  double effectiveZoomScale() const { return effective_zoom_scale_; }
  double beginZoomScale() const { return begin_zoom_scale_; }
  long captureFlashMode() const { return capture_flash_mode_; }
  // The flash button's image for the mode.
  static std::string flashImageName(long mode);
  const std::string& flashButtonImageName() const { return flash_image_name_; }
  bool isZoomed() const;
  void performAutoFocus(platform::ui::Point point_of_interest);
  void addAutoFocusAnimation();
  void addTapFocusAnimation(platform::ui::Point location_in_preview);
  void updateButtonRotation(bool animated);
  // The icons' angle (degrees) for a device orientation number.
  static double buttonRotationDegrees(long orientation);

  // ---- Live edge detection
  bool showLiveResults() const;
  bool showCorners() const { return live_->show_corners.load(); }
  bool userEnableLive() const { return live_->user_enable_live.load(); }
  bool liveWarmedUp() const { return live_->warmed_up.load(); }
  bool displayAutoCropStatusToast() const { return display_auto_crop_status_toast_; }
  bool displayLookingForDocumentToast() const { return display_looking_for_document_toast_; }
  const std::string& autoCropButtonImageName() const { return auto_crop_image_name_; }
  void startLiveEdgeDetection();
  void startLiveEdgeDetectionTimer();
  // The turns a frame's corners take into the preview's frame, by the
  // preview's video orientation (1 portrait: 1, 2: 3, 3: 0, 4: 2).
  static int turnsForPreviewOrientation(long orientation);
  static void rotateCornersForOrientation(Brightwash::CCornersInfo& corners, long orientation);
  static std::optional<std::string> setHintString(std::int64_t hint);
  void setToastAndHint(const std::optional<std::string>& text);
  void setToastWithMessage(const std::optional<std::string>& message, double alpha);
  static double toastAlphaAtTime(double seconds);
  void resetToastTimer();
  void toastEnd();
  // The display step of one examined frame (main thread).
  void displayLiveResult(const Brightwash::CSnapwashiOSLiveBoundaryOutput& output);
  // Frames examined so far (tests wait on it), and those handed to the
  // detection queue.
  std::uint64_t framesExamined() const { return live_->examined.load(); }
  std::uint64_t framesTaken() const { return live_->taken.load(); }

  // ---- Shots
  bool shouldAutoCrop() const;
  // The image drawn to fit a 320 × 320 box.
  static platform::Image scaleForCaptureAnimation(const platform::Image& image);
  // The quarter turns that lay a shot over the preview: with the status
  // bar upright, 1 for a photo tagged up, 3 for down; otherwise none.
  static int quarterTurnsForCapture(platform::ui::ImageOrientation tag, bool status_bar_portrait);
  // The still cut to what the preview showed (fractions of the frame; the
  // fitted preview shows the whole frame, which is then kept whole).
  static platform::Image cutToRectOfInterest(const platform::Image& image, const platform::ui::Rect& fractions);

 private:
  ZFKSImageCaptureViewControllerImpl() = default;
  class RootView;
  void initializeCamera();
  void installCamera();
  void setSetupResult(long result);
  void setAutoCropButtonImage();
  void takePhoto();
  void finishCapture(std::optional<platform::Image> image);
  void saveToDocument(const platform::Image& image);
  bool KeyPressed(const std::string& key);
  void removeFocusSquares();

  std::weak_ptr<ZFKSImageCaptureViewControllerDelegate> delegate_;
  std::shared_ptr<ZFKScanDocument> document_;
  ZFKScanConfiguration configuration_;
  std::shared_ptr<platform::camera::Camera> camera_;
  std::shared_ptr<platform::MonotonicClock> clock_;

  std::shared_ptr<ZFKSImagePreviewView> preview_;
  std::shared_ptr<platform::ui::Button> capture_button_, flash_button_, library_button_, auto_crop_button_,
      cancel_button_;
  std::shared_ptr<platform::ui::Label> status_text_, hint_label_;
  std::shared_ptr<ZFKScanThumbnailStack> thumbnail_stack_;
  std::shared_ptr<platform::ui::View> capture_bar_, hint_container_;
  double bottom_bar_height_ = 100;
  double preview_bottom_bar_constraint_ = 0;
  bool photo_library_available_ = true;

  bool initialized_ = false;
  long setup_result_ = 0;
  bool session_ready_ = false;
  std::atomic<bool> session_running_{false};
  long num_photos_captured_ = 0;
  bool capture_in_progress_ = false;
  // A page failed while its thumbnail was flying into the stack.
  bool stack_out_of_sync_ = false;
  bool will_dismiss_following_image_picker_ = false;
  long most_recent_non_flat_orientation_ = 0;
  // The orientation the last device turn reported (portrait until one).
  long device_orientation_ = 1;
  std::unique_ptr<platform::dispatch::DispatchQueue> session_queue_;
  std::vector<platform::dispatch::Observation> observations_;

  bool manual_focus_ = false;
  bool animation_in_progress_ = false;
  std::shared_ptr<ZFKSAutoFocusSquare> auto_focus_square_, small_focus_square_;
  double effective_zoom_scale_ = 1;
  double begin_zoom_scale_ = 1;
  long capture_flash_mode_ = 2;
  std::string flash_image_name_;

  // What the camera's and the detection queue's threads share with the
  // screen: they never hold the screen itself, which must end on the main
  // thread.
  struct LiveState {
    std::mutex mutex;
    // Where frames are examined; null once the screen is ending.
    platform::dispatch::DispatchQueue* queue = nullptr;
    std::shared_ptr<Brightwash::CSnapwashiOSLiveBoundary> boundary;
    // The screen's clock, which paces the frames taken.
    std::shared_ptr<platform::MonotonicClock> clock;
    LiveDetectionPacer pacer;
    bool configured = false;
    // A frame is being examined.
    std::atomic<bool> busy{false};
    std::atomic<std::uint64_t> taken{0};
    // Written on the detection queue; read there, on the main thread and
    // where pages are made.
    std::atomic<bool> show_corners{false};
    std::atomic<bool> user_enable_live{false};
    // The warm-up's gate: results show once it has run its second.
    std::atomic<bool> warmed_up{false};
    std::atomic<std::uint64_t> examined{0};
    bool showLiveResults() const { return configured && user_enable_live.load() && warmed_up.load(); }
  };
  // One frame to the detection queue unless one is there already or the
  // pacer declines it (camera threads).
  static void examineFrame(const std::shared_ptr<LiveState>& live, const std::weak_ptr<ViewController>& screen,
                           const std::shared_ptr<const platform::Image>& frame);
  std::unique_ptr<platform::dispatch::DispatchQueue> edge_detection_queue_;
  std::shared_ptr<LiveState> live_ = std::make_shared<LiveState>();
  bool display_auto_crop_status_toast_ = false;
  bool display_looking_for_document_toast_ = false;
  std::shared_ptr<platform::dispatch::Timer> auto_crop_status_toast_timer_;
  std::shared_ptr<platform::dispatch::Timer> warm_up_timer_;
  double display_auto_crop_status_start_time_ = 0;
  std::string auto_crop_image_name_;
};

}  // namespace pods
