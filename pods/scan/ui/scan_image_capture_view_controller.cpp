/*
 * Runs the camera screen: it lays out the views, starts and stops the camera, looks for page edges
 * in live frames and turns shots into document pages. Views are touched on the main loop, camera
 * calls that may block go to a session queue, and detection has its own queue; results return by a
 * post to the main loop that holds the screen weakly. A shot goes from takePhoto through
 * finishCapture, which starts the thumbnail flight and saves the page; the shutter returns when
 * the flight lands. The live state is shared by the screen and the detection jobs, through a mutex
 * and atomics.
 */
#include "pods/scan/ui/scan_image_capture_view_controller.h"

#include <algorithm>
#include <cmath>

#include "platform/dispatch/main_loop.h"
#include "platform/image/image_transforms.h"
#include "platform/ui/application.h"
#include "pods/building-blocks/categories.h"
#include "pods/scan/scan_analytics.h"
#include "pods/scan/scan_screen_actions.h"
#include "pods/scan/scan_screen_bridges.h"
#include "pods/scan/scan_strings.h"
#include "pods/scan/ui/scan_quadrilateral.h"
#include "pods/scan/ui/scan_workflow.h"

namespace pods {

namespace ui = platform::ui;
namespace camera = platform::camera;
using platform::dispatch::MainLoop;

namespace {

// This is 2 to the power -23, the step of a float just above 1. Zooms or preview heights that
// differ by no more than this count as equal.
constexpr double kFloatEpsilon = 1.1920928955078125e-7;
constexpr double kShutterSize = 66;
constexpr double kSmallButton = 44;
constexpr double kMargin = 12;

double Now() { return MainLoop::Main().Now(); }

std::shared_ptr<ui::Button> MakeButton(const std::string& title, const std::string& label) {
  auto button = std::make_shared<ui::Button>();
  button->SetTitle(title);
  button->SetTitleColor(ui::Color::White());
  button->set_is_accessibility_element(true);
  button->set_accessibility_label(label);
  return button;
}

// The function-local static is built on first use, so the hook can be set before any screen
// exists. There is one hook for the whole process, and setting it replaces the last one.
std::function<void(const ZFKSPreviewShown&)>& PreviewShownHook() {
  static std::function<void(const ZFKSPreviewShown&)> hook;
  return hook;
}

}  // namespace

// Passing an empty function turns the reports off, since the frame-shown handler tests the hook
// before it calls it.
void SetPreviewShownHook(std::function<void(const ZFKSPreviewShown&)> hook) { PreviewShownHook() = std::move(hook); }

// The screen's root: lays its subviews out by the screen's rule and takes
// the screen's keys.
class ZFKSImageCaptureViewControllerImpl::RootView : public ui::View {
 public:
  explicit RootView(ZFKSImageCaptureViewControllerImpl* owner) : owner_(owner) {}
  std::string DebugName() const override { return "ZFKSImageCaptureView"; }
  void LayoutSubviews() override { owner_->viewDidLayoutSubviews(); }
  // ViewDidAppear makes this view the first responder; without this answer the keys would not
  // reach KeyPressed.
  bool CanBecomeFirstResponder() const override { return true; }
  bool KeyPressed(const std::string& key) override { return owner_->KeyPressed(key); }

 private:
  // A plain back pointer: the screen holds this view, so a shared pointer here would form a cycle
  // that keeps both alive.
  ZFKSImageCaptureViewControllerImpl* owner_;
};

// Hands the screen out in a shared pointer, which shared_from_this needs later on. A null clock is
// replaced by the steady clock. The document and the camera may be null: the methods that use them
// test first, and without a document a shot is shown but not saved.
std::shared_ptr<ZFKSImageCaptureViewControllerImpl> ZFKSImageCaptureViewControllerImpl::constructWithDocument(
    std::shared_ptr<ZFKScanDocument> document, const ZFKScanConfiguration& configuration,
    std::weak_ptr<ZFKSImageCaptureViewControllerDelegate> delegate, std::shared_ptr<camera::Camera> camera,
    std::shared_ptr<platform::MonotonicClock> clock) {
  std::shared_ptr<ZFKSImageCaptureViewControllerImpl> screen(new ZFKSImageCaptureViewControllerImpl());
  screen->delegate_ = std::move(delegate);
  screen->document_ = std::move(document);
  screen->configuration_ = configuration;
  screen->camera_ = std::move(camera);
  screen->clock_ = clock ? std::move(clock) : platform::SteadyClock();
  return screen;
}

// The order matters. Frames must lose the way to the detection queue before that queue is
// destroyed, and both queues must drain while the members their jobs use still exist, as the start
// and stop jobs hold a plain pointer to this screen.
ZFKSImageCaptureViewControllerImpl::~ZFKSImageCaptureViewControllerImpl() {
  {
    // A frame handler may be inside examineFrame now, with its own share of the live state. Taking
    // the mutex waits for it, and later calls find a null queue and return.
    std::lock_guard<std::mutex> lock(live_->mutex);
    live_->queue = nullptr;
  }
  if (camera_) {
    camera_->set_notice_handler(nullptr);
    camera_->set_frame_handler(nullptr);
  }
  // The queues finish what they hold (a camera stop among it) first.
  session_queue_.reset();
  // Jobs still running here keep the live state through their own shared pointer, and their posts
  // to the main loop find the weak screen gone.
  edge_detection_queue_.reset();
  // This comes after the queues because a start that was still queued may have run while the
  // session queue drained.
  if (camera_) camera_->Stop();
}

// ---- Loading and layout

void ZFKSImageCaptureViewControllerImpl::LoadView() {
  auto root = std::make_shared<RootView>(this);
  root->set_background_color(ui::Color::Black());
  preview_ = std::make_shared<ZFKSImagePreviewView>();
  preview_->set_accessibility_label(ZFKScanStrings::STR_CAMERA_PREVIEW_ACCESSIBILITY());
  capture_bar_ = std::make_shared<ui::View>();
  capture_bar_->set_background_color(ui::Color::Gray(0.1));
  capture_button_ = MakeButton("", ZFKScanStrings::STR_CAPTURE_ACCESSIBILITY());
  capture_button_->set_background_color(ui::Color::White());
  capture_button_->set_corner_radius(kShutterSize / 2);
  capture_button_->set_border_width(4);
  capture_button_->set_border_color(ui::Color::Gray(0.6));
  library_button_ = MakeButton(ZFKScanStrings::STR_ADD_OPTION_PHOTO_LIBRARY(), ZFKScanStrings::STR_ADD_OPTION_PHOTO_LIBRARY());
  flash_button_ = MakeButton("", ZFKScanStrings::STR_FLASH_ACCESSIBILITY());
  auto_crop_button_ = MakeButton("", ZFKScanStrings::STR_AUTO_CROP_ACCESSIBILITY());
  cancel_button_ = MakeButton(ZFKScanStrings::STR_CANCEL_BUTTON_TITLE(), ZFKScanStrings::STR_CANCEL_SCAN_ACCESSIBILITY());
  // The buttons over the preview: their white titles stay legible over a
  // white page.
  for (const auto& over_preview : {cancel_button_, flash_button_, auto_crop_button_}) {
    over_preview->set_background_color(ui::Color::Gray(0.1, 0.6));
    over_preview->set_corner_radius(kSmallButton / 2);
  }
  thumbnail_stack_ = ZFKScanThumbnailStack::Create(ui::Rect(0, 0, 60, 60));
  thumbnail_stack_->set_is_accessibility_element(true);
  thumbnail_stack_->set_accessibility_label(ZFKScanStrings::STR_REVIEW_PAGES_ACCESSIBILITY());
  // A tap on it opens the review: read as the button it is, so the Tab
  // path and a screen reader press it.
  thumbnail_stack_->set_accessibility_traits(ui::View::kAccessibilityTraitButton);
  status_text_ = std::make_shared<ui::Label>();
  status_text_->set_text_color(ui::Color::White());
  status_text_->set_alignment(ui::TextAlignment::kCenter);
  status_text_->set_number_of_lines(0);
  // The hidden flag is more than looks: enableCapture reads a hidden status as "nothing stands in
  // the way of a shot".
  status_text_->set_hidden(true);
  status_text_->set_is_accessibility_element(true);
  hint_container_ = std::make_shared<ui::View>();
  hint_container_->set_background_color(ui::Color::Gray(0.1, 0.8));
  hint_label_ = std::make_shared<ui::Label>();
  hint_label_->set_text_color(ui::Color::White());
  hint_label_->set_alignment(ui::TextAlignment::kCenter);
  hint_label_->set_is_accessibility_element(true);
  hint_container_->AddSubview(hint_label_);
  // The hint and the status are children of the preview, so their frames are set in its
  // coordinates and they fade with its alpha.
  preview_->AddSubview(hint_container_);
  preview_->AddSubview(status_text_);
  root->AddSubview(preview_);
  root->AddSubview(capture_bar_);
  capture_bar_->AddSubview(capture_button_);
  capture_bar_->AddSubview(library_button_);
  capture_bar_->AddSubview(thumbnail_stack_);
  // These three belong to the root and are added after the preview, so they draw over it and do
  // not fade when a shot blanks the preview.
  root->AddSubview(cancel_button_);
  root->AddSubview(flash_button_);
  root->AddSubview(auto_crop_button_);
  set_view(root);
}

// Works in two passes. The first places bar and preview with the stored heights; the second, taken
// only when the delegate says the interface does not rotate, makes the preview 4:3 in height to
// width and gives the bar what is left. The remaining frames follow from these two, so they come
// last.
void ZFKSImageCaptureViewControllerImpl::viewDidLayoutSubviews() {
  ui::View* root = view();
  const ui::Rect b = root->bounds();
  const auto apply = [&] {
    const double bar = bottom_bar_height_;
    capture_bar_->set_frame(ui::Rect(0, b.height() - bar, b.width(), bar));
    preview_->set_frame(ui::Rect(0, 0, b.width(), std::max(0.0, b.height() - bar - preview_bottom_bar_constraint_)));
  };
  apply();
  auto delegate = delegate_.lock();
  if (delegate && !delegate->imageCaptureControllerShouldRotate(*this)) {
    const double w = preview_->bounds().width(), h = preview_->bounds().height();
    // Rounded to whole points, so that after the second pass the height matches the target within
    // the epsilon and the next layout leaves the stored values alone.
    const double target = std::round(w * static_cast<double>(4.0f / 3.0f));
    if (std::fabs(h - target) > kFloatEpsilon) {
      const double d = b.height() - target;
      const double bar = std::max(d, bottomBarMinHeight());
      bottom_bar_height_ = bar;
      // Bar plus constraint is again d, so the preview gets exactly the target height. With a 600
      // by 880 view the target is 800 and d is 80; were the minimum bar 120, the constraint would
      // be -40 and the preview 880 - 120 + 40 = 800, reaching 40 points under the bar.
      preview_bottom_bar_constraint_ = d - bar;
      apply();
    }
  }
  // A preview kept 3:4 may reach under the bar: the frame is fitted above
  // it, so that a still is seen whole whatever its shape and the window's.
  preview_->set_covered_insets({0, 0, std::max(0.0, preview_->frame().MaxY() - capture_bar_->frame().y()), 0});
  // The bar's controls and the buttons over the preview.
  const ui::Rect bar = capture_bar_->bounds();
  capture_button_->set_frame(
      ui::Rect(bar.MidX() - kShutterSize / 2, bar.MidY() - kShutterSize / 2, kShutterSize, kShutterSize));
  library_button_->set_frame(ui::Rect(kMargin, bar.MidY() - kSmallButton / 2, 110, kSmallButton));
  thumbnail_stack_->set_frame(ui::Rect(bar.width() - kMargin - 60, bar.MidY() - 30, 60, 60));
  const ui::Rect p = preview_->frame();
  cancel_button_->set_frame(ui::Rect(p.x() + kMargin, p.y() + kMargin, 80, kSmallButton));
  auto_crop_button_->set_frame(ui::Rect(p.MaxX() - kMargin - 130, p.y() + kMargin, 130, kSmallButton));
  // Counted back from the right edge: the auto-crop button starts at MaxX - 142 and this one ends
  // at MaxX - 150, which leaves a gap of 8.
  flash_button_->set_frame(ui::Rect(p.MaxX() - kMargin - 130 - 8 - 110, p.y() + kMargin, 110, kSmallButton));
  status_text_->set_frame(ui::Rect(24, p.height() / 2 - 40, std::max(0.0, p.width() - 48), 80));
  // Keeps at least 20 points on each side: a preview 320 wide gives a bubble 280 wide that starts
  // at 20, while from 340 up it stays at 300.
  const double hint_width = std::min(300.0, p.width() - 40);
  hint_container_->set_frame(ui::Rect(p.width() / 2 - hint_width / 2, kMargin + kSmallButton + 12, hint_width, 36));
  hint_label_->set_frame(hint_container_->bounds().Inset(10, 4));
}

void ZFKSImageCaptureViewControllerImpl::ViewDidLoad() {
  // Named for the window it shows in.
  set_title(ZFKScanStrings::STR_ADD_OPTION_CAMERA());
  // This works because the factory already holds the screen in a shared pointer; in the
  // constructor shared_from_this would throw.
  const auto self = std::static_pointer_cast<ZFKSImageCaptureViewControllerImpl>(ViewController::shared_from_this());
  auto& center = platform::dispatch::NotificationCenter::Default();
  // Delivery is asked for on the main queue, since the handler writes the stored orientation and
  // turns views.
  observations_.push_back(center.AddObserver<ZFKSImageCaptureViewControllerImpl>(
      self, ui::kDeviceOrientationDidChangeNotification, nullptr, &platform::dispatch::MainQueue(),
      [](ZFKSImageCaptureViewControllerImpl& screen, const platform::dispatch::Notification&) {
        screen.device_orientation_ = ui::OrientationNumber(ui::Screen::Main().orientation());
        auto delegate = screen.delegate_.lock();
        // A tablet turns its interface, which needs nothing here.
        if (delegate && !delegate->imageCaptureControllerShouldRotate(screen)) screen.updateButtonRotation(true);
      }));
  live_->configured = configuration_.showLiveEdgeDetection();
  if (live_->configured) {
    edge_detection_queue_ = std::make_unique<platform::dispatch::DispatchQueue>("EDGE_DETECTION_QUEUE");
    auto boundary = std::make_shared<Brightwash::CSnapwashiOSLiveBoundary>(configuration_.liveCornerTolerance, clock_);
    boundary->SetBoundaryConfidenceThreshold(configuration_.liveConfidenceThreshold);
    // The three fields are published together under the mutex that examineFrame takes, so a frame
    // sees the detector with its queue and clock or none of them. The detector itself is built
    // before the lock.
    std::lock_guard<std::mutex> lock(live_->mutex);
    live_->boundary = std::move(boundary);
    live_->clock = clock_;
    // A borrowed pointer: the screen's unique pointer owns the queue, and the destructor clears
    // this one before it destroys the queue.
    live_->queue = edge_detection_queue_.get();
  }
  flash_button_->set_hidden(true);
  hint_container_->set_hidden(true);
  display_auto_crop_status_toast_ = false;
  // Flash modes are 0 for off, 1 for on and 2 for auto. The icon name and the title set next must
  // agree with this number, because changeFlash is what updates them afterwards.
  capture_flash_mode_ = 2;
  flash_image_name_ = flashImageName(capture_flash_mode_);
  flash_button_->SetTitle(ZFKScanStrings::STR_FLASH_MODE_AUTO());
  // Must come before setAutoCropButtonImage, which takes its title and selected state from this
  // flag.
  live_->user_enable_live = get_scanAutoCrop();
  setAutoCropButtonImage();
  auto_crop_button_->set_hidden(!configuration_.showLiveEdgeDetection());
  library_button_->set_hidden(!photo_library_available_);

  capture_button_->AddAction<ZFKSImageCaptureViewControllerImpl>(
      ui::ControlEvent::kTouchUpInside, self, [](ZFKSImageCaptureViewControllerImpl& s, ui::Control&) { s.doCapture(); });
  flash_button_->AddAction<ZFKSImageCaptureViewControllerImpl>(
      ui::ControlEvent::kTouchUpInside, self, [](ZFKSImageCaptureViewControllerImpl& s, ui::Control&) { s.changeFlash(); });
  library_button_->AddAction<ZFKSImageCaptureViewControllerImpl>(
      ui::ControlEvent::kTouchUpInside, self,
      [](ZFKSImageCaptureViewControllerImpl& s, ui::Control&) { s.showPhotoLibrary(); });
  auto_crop_button_->AddAction<ZFKSImageCaptureViewControllerImpl>(
      ui::ControlEvent::kTouchUpInside, self,
      [](ZFKSImageCaptureViewControllerImpl& s, ui::Control&) { s.changeAutoCropStatus(); });
  cancel_button_->AddAction<ZFKSImageCaptureViewControllerImpl>(
      ui::ControlEvent::kTouchUpInside, self,
      [](ZFKSImageCaptureViewControllerImpl& s, ui::Control&) { s.cancelCapture(); });

  auto tap = std::make_shared<ui::TapGestureRecognizer>();
  tap->AddTarget<ZFKSImageCaptureViewControllerImpl>(
      self, [](ZFKSImageCaptureViewControllerImpl& s, ui::GestureRecognizer& r) {
        if (r.state() == ui::GestureState::kEnded) s.tapToFocus(r.LocationIn(s.preview_.get()));
      });
  preview_->AddGestureRecognizer(tap);
  auto pinch = std::make_shared<ui::PinchGestureRecognizer>();
  // As the recognizer's delegate the screen gets ShouldBegin, where the zoom at the start of the
  // pinch is recorded. Without it each pinch would be scaled from an outdated zoom.
  pinch->set_delegate(self);
  pinch->AddTarget<ZFKSImageCaptureViewControllerImpl>(
      self, [](ZFKSImageCaptureViewControllerImpl& s, ui::GestureRecognizer& r) {
        // The end of a pinch is ignored, so the zoom stays where the last change put it.
        if (r.state() == ui::GestureState::kBegan || r.state() == ui::GestureState::kChanged)
          s.handlePinchGesture(static_cast<ui::PinchGestureRecognizer&>(r).scale());
      });
  preview_->AddGestureRecognizer(pinch);
  auto delegate = delegate_.lock();
  // Brings the buttons to the current orientation at once; later turns are animated by the
  // observer above.
  if (delegate && !delegate->imageCaptureControllerShouldRotate(*this)) updateButtonRotation(false);
  auto thumbnail_tap = std::make_shared<ui::TapGestureRecognizer>();
  thumbnail_tap->AddTarget<ZFKSImageCaptureViewControllerImpl>(
      self, [](ZFKSImageCaptureViewControllerImpl& s, ui::GestureRecognizer& r) {
        if (r.state() == ui::GestureState::kEnded) s.tapThumbnail();
      });
  thumbnail_stack_->AddGestureRecognizer(thumbnail_tap);
}

// May be called before the view is loaded: the value is kept and ViewDidLoad applies it to the
// button.
void ZFKSImageCaptureViewControllerImpl::setPhotoLibraryAvailable(bool available) {
  photo_library_available_ = available;
  if (library_button_) library_button_->set_hidden(!available);
}

// ---- The camera's set-up and life

void ZFKSImageCaptureViewControllerImpl::initializeCamera() {
  // On later appearances the camera is already installed, so only the fade-in is repeated, undoing
  // the zero alpha that ViewDidDisappear left. ViewDidAppear restarts the session.
  if (initialized_) {
    ui::View::Animate(previewViewFadeInTime(), [this] { preview_->set_alpha(1); });
    return;
  }
  // Set before the camera is looked for, so a screen without one is not set up again when it
  // reappears.
  initialized_ = true;
  if (!hasCamera()) {
    auto_crop_button_->set_hidden(true);
    updateStatus(ZFKScanStrings::STR_NO_CAMERA());
    // Leaving here keeps the session queue null, which turns startSession, stopSession and
    // takePhoto into no-ops.
    return;
  }
  effective_zoom_scale_ = begin_zoom_scale_ = 1;
  camera_->SetZoom(1);
  session_queue_ = std::make_unique<platform::dispatch::DispatchQueue>("session queue");
  // Results 3 and 0 are only stored. A message appears for 1 and 2 alone.
  setSetupResult(3);
  // The desktop asks no one: a node the user may not open is told by the
  // camera when it starts.
  setSetupResult(0);
  installCamera();
}

// Joins the camera, the preview and the screen. The notice handler goes in before the session
// starts, so that an early failure to open the camera is not missed.
void ZFKSImageCaptureViewControllerImpl::installCamera() {
  const std::weak_ptr<ViewController> weak = ViewController::shared_from_this();
  camera_->set_notice_handler([weak](camera::CameraNotice notice, const std::string&) {
    // Handling a notice changes views, so it hops to the main loop whatever thread the camera
    // calls on. The weak pointer is locked only there, since the screen may go away while the post
    // waits.
    MainLoop::Main().Post(
        [weak, notice] {
          if (auto screen = std::static_pointer_cast<ZFKSImageCaptureViewControllerImpl>(weak.lock()))
            screen->handleNotice(notice);
        },
        "camera notice");
  });
  // Left empty when live detection is not configured, so the preview then gets no frame observer.
  // Otherwise the observer carries its own share of the live state and reaches detection without
  // touching the screen.
  camera::Camera::FrameHandler observer;
  if (configuration_.showLiveEdgeDetection())
    observer = [live = live_, weak](const std::shared_ptr<const platform::Image>& frame) {
      examineFrame(live, weak, frame);
    };
  preview_->set_frame_shown_handler([this] {
    // Looked up again for each report, so a hook set or cleared while the screen is up takes
    // effect at once.
    const auto& hook = PreviewShownHook();
    if (!hook || !camera_) return;
    hook({preview_->shown_still(), camera_->still_count(), preview_->frame_size(),
          preview_->ConvertRectTo(preview_->ShownFrameRect(), nullptr)});
  });
  preview_->set_alpha(0);
  preview_->set_camera(camera_, std::move(observer));
  ui::View::Animate(previewViewFadeInTime(), [this] { preview_->set_alpha(1); });
  // startSession returns early while this is false, so it has to be set first.
  session_ready_ = true;
  startSession();
  flash_button_->set_hidden(!camera_->capabilities().flash);
}

// Runs on the main loop. Notices that report a failure put up a status, which also disables the
// shutter; started and stopped only change which controls are visible.
void ZFKSImageCaptureViewControllerImpl::handleNotice(camera::CameraNotice notice) {
  switch (notice) {
    case camera::CameraNotice::kStarted:
      if (configuration_.showLiveEdgeDetection()) auto_crop_button_->set_hidden(false);
      break;
    case camera::CameraNotice::kStopped:
      // An ordinary stop, such as leaving the screen, shows no message, so the shutter is not
      // blocked when the session starts again.
      hint_container_->set_hidden(true);
      auto_crop_button_->set_hidden(true);
      break;
    case camera::CameraNotice::kNoCamera:
      hint_container_->set_hidden(true);
      auto_crop_button_->set_hidden(true);
      updateStatus(ZFKScanStrings::STR_NO_CAMERA());
      break;
    case camera::CameraNotice::kUnreadableStills:
      hint_container_->set_hidden(true);
      auto_crop_button_->set_hidden(true);
      updateStatus(ZFKScanStrings::STR_CAMERA_IMAGES_UNREADABLE());
      break;
    case camera::CameraNotice::kNotAuthorized:
      setSetupResult(1);
      break;
    case camera::CameraNotice::kInUse:
      hint_container_->set_hidden(true);
      auto_crop_button_->set_hidden(true);
      updateStatus(ZFKScanStrings::STR_CAMERA_IN_USE());
      preview_->set_preview_hidden(true);
      break;
    case camera::CameraNotice::kRuntimeError:
      updateStatus(ZFKScanStrings::STR_UNEXPECTED_CAMERA_ERROR());
      preview_->set_preview_hidden(true);
      break;
  }
  // A camera that is not there cannot be started again by this screen.
  if (notice != camera::CameraNotice::kStarted && notice != camera::CameraNotice::kStopped)
    session_running_ = camera_ && camera_->running();
}

// Results 1 and 2 show a message, and through updateStatus they disable the shutter as well. Other
// values are only recorded.
void ZFKSImageCaptureViewControllerImpl::setSetupResult(long result) {
  setup_result_ = result;
  if (result == 2) updateStatus(ZFKScanStrings::STR_ERROR_INITIALIZING_CAMERA());
  if (result == 1) updateStatus(ZFKScanStrings::STR_CAMERA_NOT_AUTHORIZED());
}

// May be called more than once: on the first appearance both installCamera and ViewDidAppear call
// it. The job that finds the flag already set leaves, so the camera gets one Start.
void ZFKSImageCaptureViewControllerImpl::startSession() {
  if (!session_ready_ || !session_queue_) return;
  auto camera = camera_;
  // Capturing this directly is possible because the destructor drains the queue before the members
  // go. The flag is swapped inside the job, not here, so quick starts and stops take effect in the
  // order in which they were asked for.
  session_queue_->Async(
      [this, camera] {
        if (session_running_.exchange(true)) return;
        camera->Start();
      },
      "start the camera");
}

void ZFKSImageCaptureViewControllerImpl::stopSession() {
  if (!session_ready_ || !session_queue_) return;
  auto camera = camera_;
  session_queue_->Async(
      [this, camera] {
        // A stop without a running session does nothing, so it can follow a failure that has
        // already cleared the flag.
        if (!session_running_.exchange(false)) return;
        camera->Stop();
      },
      "stop the camera");
}

// ---- Appearance

void ZFKSImageCaptureViewControllerImpl::ViewWillAppear(bool) {
  // The flag is set when the multi-picker hands over to the review. An appearance in between is
  // treated as passing, so the camera is not set up or faded in for it.
  if (!will_dismiss_following_image_picker_) initializeCamera();
  startLiveEdgeDetection();
}

void ZFKSImageCaptureViewControllerImpl::ViewDidAppear(bool) {
  view()->BecomeFirstResponder();
  if (will_dismiss_following_image_picker_) return;
  ui::Application::Shared().status_bar_hidden = true;
  startSession();
  thumbnail_stack_->syncToDocument(document_);
  // The point is given as fractions of the frame, so this is its centre. It does nothing on a
  // camera without a focus point.
  performAutoFocus({0.5, 0.5});
  addAutoFocusAnimation();
}

void ZFKSImageCaptureViewControllerImpl::ViewWillDisappear(bool) {
  if (will_dismiss_following_image_picker_) return;
  ui::Application::Shared().status_bar_hidden = false;
  stopSession();
}

void ZFKSImageCaptureViewControllerImpl::ViewDidDisappear(bool) {
  // Zero alpha lets the next initializeCamera fade the preview in.
  if (!will_dismiss_following_image_picker_) preview_->set_alpha(0);
  // Cleared last, because the line above and ViewWillDisappear still read it. It thus covers one
  // passing appearance and no more.
  will_dismiss_following_image_picker_ = false;
}

// ---- Status and hand-offs

void ZFKSImageCaptureViewControllerImpl::updateStatus(const std::optional<std::string>& text) {
  // A message and a usable shutter exclude each other: text shows the label and disables the
  // button, no text hides the label and enables it.
  capture_button_->set_enabled(!text.has_value());
  // A shutter that cannot be used looks it.
  capture_button_->set_alpha(text ? 0.4 : 1);
  status_text_->set_hidden(!text.has_value());
  status_text_->set_text(text.value_or(""));
  status_text_->set_accessibility_label(text.value_or(""));
}

void ZFKSImageCaptureViewControllerImpl::reportError(const platform::Error& error) {
  if (auto delegate = delegate_.lock()) delegate->imageCaptureControllerCaptureError(*this, error);
}

// Ends a capture, whether it worked or not. The shutter stays disabled if a status went up
// meanwhile, for instance because the camera was lost during the shot. Live detection then warms
// up afresh.
void ZFKSImageCaptureViewControllerImpl::enableCapture() {
  capture_button_->set_enabled(status_text_->hidden());
  startLiveEdgeDetection();
}

void ZFKSImageCaptureViewControllerImpl::disableCapture() { capture_button_->set_enabled(false); }

void ZFKSImageCaptureViewControllerImpl::doCapture() { takePhoto(); }

void ZFKSImageCaptureViewControllerImpl::showPhotoLibrary() {
  auto delegate = delegate_.lock();
  if (!delegate) return;
  if (configuration_.multiSelection)
    delegate->imageCaptureControllerPresentMultiPicker(*this);
  else
    delegate->imageCaptureControllerPresentPhotoLibrary(*this);
}

// Cancelling travels as an error through the same delegate call as real failures, so the receiver
// tells them apart by the error.
void ZFKSImageCaptureViewControllerImpl::cancelCapture() { reportError(ErrorForUserCancelled()); }

void ZFKSImageCaptureViewControllerImpl::tapThumbnail() { reviewDocument(); }

void ZFKSImageCaptureViewControllerImpl::reviewDocument() {
  // While a still is being taken its page is not in the document yet, so a review now would miss
  // it.
  if (capture_in_progress_ || !document_ || document_->pages().empty()) return;
  auto delegate = delegate_.lock();
  // Taken and reset together, so that the next review counts only pages added after this one.
  const long count = num_photos_captured_;
  num_photos_captured_ = 0;
  if (!delegate) return;
  // New pages stand at the end of the document. With 5 pages of which 2 are new, the review opens
  // at index 5 - 2 = 3. With none new it opens where the previous one was.
  if (count != 0)
    delegate->imageCaptureControllerReviewFromPageIndex(*this, document_->pages().size() - static_cast<std::size_t>(count));
  else
    delegate->imageCaptureControllerReviewFromPreviousPageIndex(*this);
}

// The index is that of the first page the picker added: 7 pages and index 4 mean 3 new ones. They
// are added to shots not yet reviewed, so with 2 of those the count is 5 and the review opens at
// index 2.
void ZFKSImageCaptureViewControllerImpl::photoLibraryReviewFromPageIndex(ZFKSPhotoLibraryViewController& picker,
                                                                         std::size_t index) {
  auto controller = picker.viewController();
  // Dismisses only if the picker is not already on its way out and something is still presented.
  if (!controller->is_being_dismissed() && presented_view_controller()) Dismiss(true);
  num_photos_captured_ += static_cast<long>(document_->pages().size() - index);
  reviewDocument();
}

void ZFKSImageCaptureViewControllerImpl::photoLibraryError(ZFKSPhotoLibraryViewController& picker,
                                                           const platform::Error& error) {
  if (!picker.viewController()->is_being_dismissed() && presented_view_controller()) Dismiss(true);
  // Cancelling the picker just returns to the camera; passing it on would look like cancelling the
  // whole scan.
  if (!IsUserCancelled(error)) reportError(error);
}

void ZFKSImageCaptureViewControllerImpl::multiPickerReviewFromPageIndex(ZFKSMultiPickerViewController&,
                                                                        std::size_t index) {
  num_photos_captured_ += static_cast<long>(document_->pages().size() - index);
  // Set before the review is requested, so that appearance callbacks caused by the hand-off
  // already find it.
  will_dismiss_following_image_picker_ = trait_collection().idiom != ui::Idiom::kPad;
  reviewDocument();
}

void ZFKSImageCaptureViewControllerImpl::multiPickerError(ZFKSMultiPickerViewController& picker,
                                                          const platform::Error& error) {
  if (!picker.viewController()->is_being_dismissed() && presented_view_controller()) Dismiss(true);
  if (!IsUserCancelled(error)) reportError(error);
}

// ---- Orientation

long ZFKSImageCaptureViewControllerImpl::uiOrientationFromDeviceOrientation() {
  // The device is held as it last said it was turned: a desktop's screen
  // never turns in the hand, so without a turn it is upright.
  const long device = device_orientation_;
  // Values outside 1 to 4 do not replace the last usable one: after 3 and then 5 the result is
  // still 3. If no usable value has been seen, the raw one is returned, and both callers turn it
  // into an upright default.
  if (device >= 1 && device <= 4) most_recent_non_flat_orientation_ = device;
  if (most_recent_non_flat_orientation_ >= 1 && most_recent_non_flat_orientation_ <= 4)
    return most_recent_non_flat_orientation_;
  return device;
}

// An interface that rotates is described by the screen's orientation, one that does not by how the
// device is held. The result lies in 1 to 4, with 1 for anything else.
long ZFKSImageCaptureViewControllerImpl::videoOrientationForCapture() {
  auto delegate = delegate_.lock();
  const long status_bar = ui::OrientationNumber(ui::Screen::Main().orientation());
  const long orientation =
      delegate && delegate->imageCaptureControllerShouldRotate(*this) ? status_bar : uiOrientationFromDeviceOrientation();
  return orientation >= 1 && orientation <= 4 ? orientation : 1;
}

double ZFKSImageCaptureViewControllerImpl::buttonRotationDegrees(long orientation) {
  switch (orientation) {
    case 2: return 180;
    case 3: return 90;
    case 4: return -90;
    default: return 0;
  }
}

// Turns the controls in place while the interface stays put. Orientation 3, for example, gives 90
// degrees, or pi/2 radians.
void ZFKSImageCaptureViewControllerImpl::updateButtonRotation(bool animated) {
  const double radians = buttonRotationDegrees(uiOrientationFromDeviceOrientation()) * M_PI / 180;
  const auto turn = [this, radians] {
    const auto t = ui::AffineTransform::Rotation(radians);
    // The casts give the list one element type, which the compiler could not deduce from mixed
    // pointer types.
    for (ui::View* v : {static_cast<ui::View*>(library_button_.get()), static_cast<ui::View*>(thumbnail_stack_.get()),
                        static_cast<ui::View*>(flash_button_.get()), hint_container_.get(),
                        static_cast<ui::View*>(auto_crop_button_.get())})
      v->set_transform(t);
  };
  if (animated)
    ui::View::Animate(0.25, turn);
  else
    turn();
}

// ---- Focus, zoom and flash

bool ZFKSImageCaptureViewControllerImpl::ShouldBegin(ui::GestureRecognizer& recognizer) {
  // A pinch reports its scale relative to where it began, so the current zoom is kept as its base:
  // starting at 2, a scale of 1.5 means 3.
  if (dynamic_cast<ui::PinchGestureRecognizer*>(&recognizer)) begin_zoom_scale_ = effective_zoom_scale_;
  return true;
}

bool ZFKSImageCaptureViewControllerImpl::isZoomed() const {
  return std::fabs(effective_zoom_scale_ - 1) > kFloatEpsilon;
}

// The zoom is held between 1 and the lower of kMaxZoom and the camera's own maximum. From a base
// of 2, a scale of 0.25 gives 0.5, which is raised to 1.
void ZFKSImageCaptureViewControllerImpl::handlePinchGesture(double scale) {
  effective_zoom_scale_ = std::max(1.0, begin_zoom_scale_ * scale);
  const double limit = std::min(kMaxZoom, camera_ ? camera_->capabilities().max_zoom : 1.0);
  // The inner max keeps the upper limit at 1 or above, even if a camera reports a smaller maximum.
  effective_zoom_scale_ = std::min(effective_zoom_scale_, std::max(1.0, limit));
  if (camera_) camera_->SetZoom(effective_zoom_scale_);
}

// Moves the base to the current zoom, so steps multiply: two steps of 1.25 from 1 give 1.5625. A
// step of 0.8 undoes one of 1.25.
void ZFKSImageCaptureViewControllerImpl::zoomBy(double factor) {
  begin_zoom_scale_ = effective_zoom_scale_;
  handlePinchGesture(factor);
}

void ZFKSImageCaptureViewControllerImpl::advanceImageSource() {
  if (camera_) camera_->Advance();
}

void ZFKSImageCaptureViewControllerImpl::performAutoFocus(ui::Point point) {
  if (camera_ && camera_->capabilities().focus_point) camera_->SetFocusPoint(point.x, point.y);
}

void ZFKSImageCaptureViewControllerImpl::removeFocusSquares() {
  if (auto_focus_square_) auto_focus_square_->RemoveFromSuperview();
  if (small_focus_square_) small_focus_square_->RemoveFromSuperview();
  auto_focus_square_.reset();
  small_focus_square_.reset();
}

void ZFKSImageCaptureViewControllerImpl::tapToFocus(ui::Point location) {
  if (camera_ && camera_->capabilities().focus_point) {
    manual_focus_ = true;
    performAutoFocus(preview_->CameraPointOfInterest(location));
  }
  addTapFocusAnimation(location);
}

void ZFKSImageCaptureViewControllerImpl::addTapFocusAnimation(ui::Point location) {
  if (!camera_ || !camera_->capabilities().focus_point) return;
  removeFocusSquares();
  // The tap is in the preview's coordinates, but the square is added to the root view, so the
  // point is converted. Subtracting 40 centres the 80-point square on it.
  const ui::Point l = preview_->ConvertPointTo(location, view());
  small_focus_square_ = std::make_shared<ZFKSAutoFocusSquare>(ui::Rect(l.x - 40, l.y - 40, 80, 80));
  small_focus_square_->setSmall_square(true);
  view()->AddSubview(small_focus_square_);
  small_focus_square_->SetNeedsDisplay();
  small_focus_square_->set_alpha(0.5);
  // The square lies over the spot that was tapped and would take the next tap there, so it has a
  // recognizer of its own that hands the tap on in preview coordinates.
  auto tap = std::make_shared<ui::TapGestureRecognizer>();
  const auto self = std::static_pointer_cast<ZFKSImageCaptureViewControllerImpl>(ViewController::shared_from_this());
  tap->AddTarget<ZFKSImageCaptureViewControllerImpl>(
      self, [](ZFKSImageCaptureViewControllerImpl& s, ui::GestureRecognizer& r) {
        if (r.state() == ui::GestureState::kEnded) s.tapToFocus(r.LocationIn(s.preview_.get()));
      });
  small_focus_square_->AddGestureRecognizer(tap);
}

void ZFKSImageCaptureViewControllerImpl::addAutoFocusAnimation() {
  if (!camera_ || !camera_->capabilities().focus_point) return;
  animation_in_progress_ = true;
  // Any earlier square goes first, so at most one focus mark is on screen.
  removeFocusSquares();
  const double w = preview_->frame().width(), h = preview_->frame().height();
  auto square = std::make_shared<ZFKSAutoFocusSquare>(ui::Rect(w * 0.5 - 60, h * 0.5 - 60, 120, 120));
  auto_focus_square_ = square;
  square->setSmall_square(false);
  view()->AddSubview(square);
  square->SetNeedsDisplay();
  const std::weak_ptr<ViewController> weak = ViewController::shared_from_this();
  // The square holds its animation: the completion holds it weakly.
  const std::weak_ptr<ZFKSAutoFocusSquare> weak_square = square;
  ui::View::Animate(
      1.5, [&square] { square->set_alpha(0); },
      [weak, weak_square](bool) {
        const auto square = weak_square.lock();
        if (square) square->RemoveFromSuperview();
        if (auto screen = std::static_pointer_cast<ZFKSImageCaptureViewControllerImpl>(weak.lock())) {
          screen->animation_in_progress_ = false;
          // A later tap or appearance may have put another square in place during the 1.5 seconds;
          // the member is cleared only if it still holds the one that has just faded.
          if (square && screen->auto_focus_square_ == square) screen->auto_focus_square_.reset();
        }
      });
}

std::string ZFKSImageCaptureViewControllerImpl::flashImageName(long mode) {
  switch (mode) {
    case 1: return "R7_Scan_FlashOn.png";
    case 2: return "R7_Scan_FlashAuto.png";
    default: return "R7_Scan_FlashOff.png";
  }
}

void ZFKSImageCaptureViewControllerImpl::changeFlash() {
  if (!camera_) return;
  // Steps through the three modes in a ring: from auto (2) to off (0), on (1) and auto again. The
  // camera learns of the choice when takePhoto passes it on.
  capture_flash_mode_ = (capture_flash_mode_ + 1) % 3;
  flash_image_name_ = flashImageName(capture_flash_mode_);
  const std::string title = capture_flash_mode_ == 1   ? ZFKScanStrings::STR_FLASH_MODE_ON()
                            : capture_flash_mode_ == 2 ? ZFKScanStrings::STR_FLASH_MODE_AUTO()
                                                       : ZFKScanStrings::STR_FLASH_MODE_OFF();
  flash_button_->SetTitle(title);
}

// ---- Keys

bool ZFKSImageCaptureViewControllerImpl::KeyPressed(const std::string& key) {
  // Returns false for keys it does not use, so the caller can offer them elsewhere. Space is
  // subject to the same checks as the button, since both end in takePhoto.
  if (key == " ") {
    doCapture();
  } else if (key == "n" || key == "N") {
    advanceImageSource();
  } else if (key == "f" || key == "F") {
    // The hidden button stands for a camera without flash, so the key has no effect there either.
    if (!flash_button_->hidden()) changeFlash();
  } else if (key == "+" || key == "=") {
    zoomBy(1.25);
  } else if (key == "-") {
    zoomBy(0.8);
  } else if (key == "Escape") {
    cancelCapture();
  } else {
    return false;
  }
  return true;
}

// ---- Live edge detection

bool ZFKSImageCaptureViewControllerImpl::showLiveResults() const { return live_->showLiveResults(); }

void ZFKSImageCaptureViewControllerImpl::setAutoCropButtonImage() {
  const bool on = live_->user_enable_live.load();
  auto_crop_image_name_ = on ? "R7_AutoCrop.png" : "R7_ManualCropNo.png";
  auto_crop_button_->SetTitle(on ? ZFKScanStrings::STR_AUTO_CROP_ON() : ZFKScanStrings::STR_AUTO_CROP_OFF());
  auto_crop_button_->set_selected(on);
}

void ZFKSImageCaptureViewControllerImpl::startLiveEdgeDetection() {
  if (!live_->user_enable_live.load() || !configuration_.showLiveEdgeDetection()) return;
  // Drops the result of earlier frames. Until a frame examined after the warm-up finds a page,
  // shouldAutoCrop does not count on corners.
  live_->warmed_up = false;
  live_->show_corners = false;
  // Only the latest warm-up may end it.
  if (warm_up_timer_) warm_up_timer_->Invalidate();
  const auto self = std::static_pointer_cast<ZFKSImageCaptureViewControllerImpl>(ViewController::shared_from_this());
  warm_up_timer_ = platform::dispatch::Timer::Schedule<ZFKSImageCaptureViewControllerImpl>(
      liveEdgeDetectionStartDelay(), false, self,
      [](ZFKSImageCaptureViewControllerImpl& s, platform::dispatch::Timer&) { s.startLiveEdgeDetectionTimer(); },
      "live edge detection warm-up");
}

// Ends the warm-up. The toast flag is only a request: the next displayed live result turns it into
// a message.
void ZFKSImageCaptureViewControllerImpl::startLiveEdgeDetectionTimer() {
  if (!live_->user_enable_live.load()) return;
  live_->warmed_up = true;
  display_looking_for_document_toast_ = true;
}

void ZFKSImageCaptureViewControllerImpl::changeAutoCropStatus() {
  if (live_->user_enable_live.load()) {
    live_->user_enable_live = false;
    set_scanAutoCrop(false);
    // Without this a shot taken right after switching off could still be cropped by the last
    // corners found.
    live_->show_corners = false;
    if (warm_up_timer_) warm_up_timer_->Invalidate();
  } else {
    // Must be set before startLiveEdgeDetection, which returns at once while the flag is off.
    live_->user_enable_live = true;
    set_scanAutoCrop(true);
    startLiveEdgeDetection();
  }
  // Frames are still examined when the user has switched cropping off, so the next result reaches
  // setToastAndHint and shows the new state in either case.
  display_auto_crop_status_toast_ = true;
  setAutoCropButtonImage();
}

// Lets through about kPerSecond frames a second. With an interval of 1 and the next turn due at
// 10, a frame at 10.2 moves it to 11 and keeps the beat. After a gap, a frame at 13 moves it to
// max(10, 12.5) + 1 = 13.5, so missed turns are not made up in a burst.
bool LiveDetectionPacer::Take(double now) {
  constexpr double kInterval = 1 / kPerSecond;
  if (now < next_) return false;
  next_ = std::max(next_, now - kInterval / 2) + kInterval;
  return true;
}

void ZFKSImageCaptureViewControllerImpl::examineFrame(const std::shared_ptr<LiveState>& live,
                                                      const std::weak_ptr<ViewController>& weak,
                                                      const std::shared_ptr<const platform::Image>& frame) {
  if (!frame || frame->empty()) return;
  // Held until the job is queued, so the destructor cannot clear and destroy the queue between the
  // check and the call.
  std::lock_guard<std::mutex> lock(live->mutex);
  // A frame dropped while one is examined does not use up a turn.
  if (!live->queue || !live->boundary || live->busy.load() || !live->pacer.Take(live->clock->Now())) return;
  // Set under the lock and cleared by the job, so one frame at a time is in work and newer ones
  // are dropped instead of piling up.
  live->busy = true;
  ++live->taken;
  live->queue->Async(
      [live, weak, frame] {
        Brightwash::CSnapwashiOSLiveBoundaryOutput output;
        // Runs without the mutex, so new frames are turned away quickly meanwhile. The busy flag
        // is what keeps a second job from using the detector at the same time.
        const bool found = live->boundary->GetLiveCorners({frame}, &output);
        live->show_corners = found && live->showLiveResults();
        // The display step and the next frame may pass each other.
        MainLoop::Main().Post(
            [weak, output] {
              if (auto s = std::static_pointer_cast<ZFKSImageCaptureViewControllerImpl>(weak.lock()))
                s->displayLiveResult(output);
            },
            "live edges");
        ++live->examined;
        // Cleared last, after the detector is done with and the count raised, because from here on
        // another frame may be taken.
        live->busy = false;
      },
      "live edge detection");
}

// Clockwise quarter turns for each orientation; 3 needs none.
int ZFKSImageCaptureViewControllerImpl::turnsForPreviewOrientation(long orientation) {
  switch (orientation) {
    case 1: return 1;
    case 2: return 3;
    case 4: return 2;
    default: return 0;
  }
}

void ZFKSImageCaptureViewControllerImpl::rotateCornersForOrientation(Brightwash::CCornersInfo& corners,
                                                                     long orientation) {
  for (int i = turnsForPreviewOrientation(orientation); i > 0; --i) rotateCornersOneQuarterTurnCW(corners);
}

void ZFKSImageCaptureViewControllerImpl::displayLiveResult(const Brightwash::CSnapwashiOSLiveBoundaryOutput& output) {
  // Live results may have been switched off, or a warm-up begun, since this one was posted. Old
  // corners are removed, but a pending toast still gets its chance.
  if (!showLiveResults()) {
    preview_->setEdgeCorners(nullptr);
    setToastAndHint(std::nullopt);
    return;
  }
  if (live_->show_corners.load()) {
    Brightwash::CCornersInfo corners = output.mCornersInfo;
    // The desktop's cameras give upright frames, as a sensor turned to the
    // preview (landscape right) would: no turn.
    rotateCornersForOrientation(corners, 3);
    // The corners go where the preview draws the frame, as fractions of
    // the preview.
    const ui::Rect b = preview_->bounds();
    // The pairs point into the local copy, so writing through them changes the corners handed to
    // the preview. Each point goes from frame fractions to view points and back to fractions of
    // the preview: 90 points from the left edge of a 300-point preview become 0.3. An empty
    // preview leaves the value as it is, which avoids a division by zero.
    for (auto [x, y] : {std::pair{&corners.mLeftTopX, &corners.mLeftTopY}, {&corners.mRightTopX, &corners.mRightTopY},
                        {&corners.mLeftBottomX, &corners.mLeftBottomY},
                        {&corners.mRightBottomX, &corners.mRightBottomY}}) {
      const ui::Point at = preview_->ViewPointForCameraPoint({*x, *y});
      *x = b.width() > 0 ? (at.x - b.x()) / b.width() : *x;
      *y = b.height() > 0 ? (at.y - b.y()) / b.height() : *y;
    }
    preview_->setEdgeCorners(&corners);
  } else {
    preview_->setEdgeCorners(nullptr);
  }
  setToastAndHint(setHintString(output.mLiveBoundaryHint));
}

std::optional<std::string> ZFKSImageCaptureViewControllerImpl::setHintString(std::int64_t hint) {
  switch (hint) {
    case 2: return ZFKScanStrings::STR_LIVE_HINT_MOVE_CLOSER();
    case 3: return ZFKScanStrings::STR_LIVE_HINT_HOLD_STRAIGHT();
    case 4: return ZFKScanStrings::STR_LIVE_HINT_READY_TO_CAPTURE();
    default: return std::nullopt;
  }
}

// Picks one message by rank: the detector's hint, then the looking-for-document toast, then the
// auto-crop state. With none of these a visible bubble keeps its text and, as its timer is not
// reset, goes on fading.
void ZFKSImageCaptureViewControllerImpl::setToastAndHint(const std::optional<std::string>& text) {
  std::optional<std::string> message;
  if (text) {
    resetToastTimer();
    message = text;
  } else if (display_looking_for_document_toast_) {
    message = ZFKScanStrings::STR_LIVE_HINT_LOOKING_FOR_DOCUMENT();
    resetToastTimer();
  } else if (display_auto_crop_status_toast_) {
    message = live_->user_enable_live.load() ? ZFKScanStrings::STR_AUTO_CROP_ON() : ZFKScanStrings::STR_AUTO_CROP_OFF();
    resetToastTimer();
  } else if (!hint_container_->hidden() && !hint_label_->text().empty()) {
    message = hint_label_->text();
  }
  setToastWithMessage(message, toastAlphaAtTime(Now() - display_auto_crop_status_start_time_));
  // Both requests lapse after one pass, even if a hint of higher rank took their place.
  display_auto_crop_status_toast_ = false;
  display_looking_for_document_toast_ = false;
}

void ZFKSImageCaptureViewControllerImpl::resetToastTimer() {
  // The old timer has to go, or it would hide the new message when the earlier one's time ran out.
  if (auto_crop_status_toast_timer_) auto_crop_status_toast_timer_->Invalidate();
  auto_crop_status_toast_timer_.reset();
  display_auto_crop_status_start_time_ = Now();
  const auto self = std::static_pointer_cast<ZFKSImageCaptureViewControllerImpl>(ViewController::shared_from_this());
  auto_crop_status_toast_timer_ = platform::dispatch::Timer::Schedule<ZFKSImageCaptureViewControllerImpl>(
      cropToastFadeInTime() + cropToastVisibleTime() + cropToastFadeOutTime(), false, self,
      [](ZFKSImageCaptureViewControllerImpl& s, platform::dispatch::Timer&) { s.toastEnd(); }, "hint bubble");
}

void ZFKSImageCaptureViewControllerImpl::toastEnd() { hint_container_->set_hidden(true); }

// Takes the seconds since the bubble was last reset. With fades of 0.5, a visible time of 2 and a
// maximum of 0.8, t = 2.5 gives 0.8, t = 2.75 gives 0.8 / 0.5 * 0.25 = 0.4, and t = 3 gives 0.
double ZFKSImageCaptureViewControllerImpl::toastAlphaAtTime(double t) {
  const double e = t - cropToastFadeInTime() - cropToastVisibleTime();
  if (e > cropToastFadeOutTime()) return 0;
  return toastMaxAlpha() / cropToastFadeInTime() * (cropToastFadeOutTime() - e);
}

void ZFKSImageCaptureViewControllerImpl::setToastWithMessage(const std::optional<std::string>& message, double alpha) {
  if (message) {
    // Half the height gives round ends. It is taken anew for each message because layout may have
    // changed the bubble.
    hint_container_->set_corner_radius(hint_container_->bounds().height() / 2);
    hint_container_->set_hidden(false);
    hint_label_->set_text(*message);
    hint_label_->set_accessibility_label(*message);
    hint_container_->set_alpha(alpha);
    preview_->BringSubviewToFront(hint_container_.get());
  } else {
    hint_container_->set_hidden(true);
    hint_container_->SetNeedsDisplay();
  }
}

// ---- Shots

bool ZFKSImageCaptureViewControllerImpl::shouldAutoCrop() const {
  // Where live detection is shown, a shot is cropped only if corners are found at that moment, so
  // the user gets what the preview promised. Where it is not shown, the configuration alone
  // decides.
  return configuration_.autoEdgeDetection() && (live_->show_corners.load() || !configuration_.showLiveEdgeDetection());
}

// Keeps the work for the flying thumbnail small: 4000 by 3000 becomes 320 by 240. The lower bound
// of 1 stops a very narrow image from rounding to a zero side.
platform::Image ZFKSImageCaptureViewControllerImpl::scaleForCaptureAnimation(const platform::Image& image) {
  if (image.empty()) return image;
  const platform::FittedSize fit = platform::AspectFitSize(image.width(), image.height(), 320, 320);
  const auto w = static_cast<std::uint32_t>(std::max(1.0, std::round(fit.width)));
  const auto h = static_cast<std::uint32_t>(std::max(1.0, std::round(fit.height)));
  return platform::ResizeImage(image, w, h);
}

int ZFKSImageCaptureViewControllerImpl::quarterTurnsForCapture(ui::ImageOrientation tag, bool status_bar_portrait) {
  if (!status_bar_portrait) return 0;
  return tag == ui::ImageOrientation::kUp ? 1 : tag == ui::ImageOrientation::kDown ? 3 : 0;
}

// The rectangle is in fractions of the image. On 400 by 300, (0.25, 0, 0.5, 1) cuts 200 by 300
// pixels starting at x = 100.
platform::Image ZFKSImageCaptureViewControllerImpl::cutToRectOfInterest(const platform::Image& image,
                                                                        const ui::Rect& r) {
  if (image.empty()) return image;
  const double W = image.width(), H = image.height();
  // The origin stops at the last pixel, so at least one column and row remain, and the upper
  // limits of the size clamps below cannot fall under 1.
  const auto x0 = static_cast<std::uint32_t>(std::clamp(std::round(r.x() * W), 0.0, W - 1));
  const auto y0 = static_cast<std::uint32_t>(std::clamp(std::round(r.y() * H), 0.0, H - 1));
  const auto w = static_cast<std::uint32_t>(std::clamp(std::round(r.width() * W), 1.0, W - x0));
  const auto h = static_cast<std::uint32_t>(std::clamp(std::round(r.height() * H), 1.0, H - y0));
  if (x0 == 0 && y0 == 0 && w == image.width() && h == image.height()) return image;
  // The size_t factor makes the whole product size_t, so a large image does not overflow 32 bits.
  std::vector<std::uint8_t> rgba(std::size_t{4} * w * h);
  for (std::uint32_t y = 0; y < h; ++y)
    std::copy_n(image.rgba().begin() + static_cast<std::ptrdiff_t>((std::size_t{y0 + y} * image.width() + x0) * 4),
                std::size_t{4} * w, rgba.begin() + static_cast<std::ptrdiff_t>(std::size_t{4} * w * y));
  platform::Image cut(w, h, std::move(rgba));
  // The new image is built from pixels alone, so the EXIF data has to be carried over.
  cut.set_exif(image.exif());
  return cut;
}

void ZFKSImageCaptureViewControllerImpl::takePhoto() {
  // The shutter's enabled state also serves as the lock against a second shot: it is switched off
  // next and returns when this shot has landed or failed.
  if (!camera_ || !capture_button_->enabled() || !session_queue_) return;
  disableCapture();
  preview_->set_alpha(0);
  ui::View::Animate(0.25, [this] { preview_->set_alpha(1); });
  camera_->SetFlashMode(static_cast<camera::FlashMode>(capture_flash_mode_));
  capture_in_progress_ = true;
  // Views are read here, on the main loop; the job gets plain values. It also fixes the cut to
  // what the preview showed when the shutter was pressed.
  const ui::Rect interest = preview_->RectOfInterest();
  const double quality = document_ ? document_->jpegQuality() : 0.6;
  auto camera = camera_;
  const std::weak_ptr<ViewController> weak = ViewController::shared_from_this();
  // Uses the same queue as start and stop, so the still waits for a start asked for earlier and
  // comes before a later stop.
  session_queue_->Async(
      [weak, camera, interest, quality] {
        std::optional<platform::Image> image;
        const std::vector<std::uint8_t> jpeg = camera->CaptureStill(quality > 0 ? quality : 0.6);
        // No data and data that cannot be decoded both leave the image unset, and finishCapture
        // reports either as a camera error.
        if (!jpeg.empty()) {
          try {
            image = cutToRectOfInterest(platform::Image::Decode(jpeg.data(), jpeg.size()), interest);
          } catch (const platform::ImageError&) {
          }
        }
        MainLoop::Main().Post(
            [weak, image = std::move(image)]() mutable {
              if (auto screen = std::static_pointer_cast<ZFKSImageCaptureViewControllerImpl>(weak.lock()))
                screen->finishCapture(std::move(image));
            },
            "still taken");
      },
      "take a still");
}

void ZFKSImageCaptureViewControllerImpl::finishCapture(std::optional<platform::Image> image) {
  // Cleared before the failure check, so that a failed shot does not block the review.
  capture_in_progress_ = false;
  if (!image || image->empty()) {
    reportError(platform::Error(kScanCameraErrorDomain, 1,
                                {{kScanErrorFailureReasonKey, ZFKScanStrings::STR_UNEXPECTED_CAMERA_ERROR()}}));
    // No animation will end this capture: the shutter comes back here.
    enableCapture();
    return;
  }
  const bool auto_crop = shouldAutoCrop();
  ZFKScanAnalytics::shared().trackCaptureCamera(videoOrientationForCapture(), capture_flash_mode_, isZoomed(),
                                                image->width(), image->height(), auto_crop, live_->user_enable_live.load());
  // The shot lies over the preview where the preview drew that part of the
  // frame: its animation starts there.
  const ui::Rect over = preview_->ShownFrameRect();
  // If the preview reports no drawn frame, the animation starts from its whole area. Either way
  // the rectangle is in the superview's coordinates, where the image view is added.
  const ui::Rect p = over.IsEmpty() ? preview_->frame() : preview_->ConvertRectTo(over, preview_->superview());
  auto image_view = std::make_shared<ui::ImageView>(p);
  image_view->set_content_mode(ui::ContentMode::kScaleAspectFit);
  preview_->superview()->AddSubview(image_view);
  ui::Image final_image, shown;
  if (auto_crop) {
    // Detection and cleaning run on the reduced copy because they serve only the animation;
    // saveToDocument below receives the full image.
    const auto small = std::make_shared<const platform::Image>(scaleForCaptureAnimation(*image));
    const Brightwash::CCornersInfo c = ZFKSEdgeDetectionBR::autoEdgeDetection(small);
    const std::optional<platform::Image> cleaned = ZFKSImageCleaningBR::autoCleanImage(small, 0, c);
    // If cleaning yields nothing, the uncleaned small image flies instead.
    final_image = cleaned ? ui::Image(*cleaned) : ui::Image(small);
    const double P = p.width(), Q = p.height();
    // The shot is the preview's own upright frame, as a portrait photo
    // tagged right is: no turn unless that changes.
    Brightwash::CCornersInfo turned = c;
    const int n = quarterTurnsForCapture(ui::ImageOrientation::kRight,
                                         ui::Screen::Main().orientation() == ui::Orientation::kPortrait);
    for (int i = 0; i < n; ++i) rotateCornersOneQuarterTurnCW(turned);
    // The corners are fractions, scaled by the size of the rectangle and moved by its origin: in
    // one at (0, 100) of 300 by 400, a corner of (0.1, 0.2) lands at (30, 180).
    ZFKSQuadrilateral::transformToFitQuad(*image_view, {p.x() + P * turned.mLeftTopX, p.y() + Q * turned.mLeftTopY},
                                          {p.x() + P * turned.mRightTopX, p.y() + Q * turned.mRightTopY},
                                          {p.x() + P * turned.mLeftBottomX, p.y() + Q * turned.mLeftBottomY},
                                          {p.x() + P * turned.mRightBottomX, p.y() + Q * turned.mRightBottomY});
    shown = n == 0 ? final_image
                   : ui::Image(platform::RotateImageQuarterTurnsCW(final_image.pixels(), n));
  } else {
    final_image = ui::Image(*image);
    shown = final_image;
  }
  image_view->set_image(shown);
  const std::weak_ptr<ViewController> weak = ViewController::shared_from_this();
  thumbnail_stack_->addThumbnailFromUIImageView(image_view, final_image, [weak] {
    auto screen = std::static_pointer_cast<ZFKSImageCaptureViewControllerImpl>(weak.lock());
    if (!screen) return;
    // A page that failed meanwhile: the landed thumbnail stands for none.
    if (screen->stack_out_of_sync_) {
      // saveToDocument sets this flag when no page came of the shot. The stack is matched again
      // here because the thumbnail that has just landed was not there at the first sync.
      screen->stack_out_of_sync_ = false;
      screen->thumbnail_stack_->syncToDocument(screen->document_);
    }
    screen->enableCapture();
    // A point chosen by tapping holds for one shot. Afterwards the focus returns to the centre,
    // and the new animation removes the small square.
    if (screen->small_focus_square_) {
      screen->performAutoFocus({0.5, 0.5});
      screen->addAutoFocusAnimation();
      screen->small_focus_square_.reset();
    }
  });
  saveToDocument(*image);
}

void ZFKSImageCaptureViewControllerImpl::saveToDocument(const platform::Image& image) {
  if (!document_) return;
  ZFKScanConfiguration configuration = configuration_;
  // Changes a copy, so the crop decision of this shot stays with its page and the screen's own
  // configuration is untouched.
  configuration.setAutoEdgeDetection(shouldAutoCrop());
  const std::weak_ptr<ViewController> weak = ViewController::shared_from_this();
  auto document = document_;
  ZFKSAddPhotosAsPages(document, configuration, {image},
                       [weak, document](std::size_t first, std::size_t added, const ScanError& error) {
                         auto screen = std::static_pointer_cast<ZFKSImageCaptureViewControllerImpl>(weak.lock());
                         // The document is held by the callback and keeps its pages even if the
                         // screen has gone; only the screen's bookkeeping is skipped.
                         if (!screen) return;
                         if (added == 0) {
                           if (error) screen->reportError(*error);
                           // The flown thumbnail stands for no page: the stack
                           // follows the document now and once it has landed.
                           screen->stack_out_of_sync_ = true;
                           screen->thumbnail_stack_->syncToDocument(screen->document_);
                           return;
                         }
                         // Counts the pages for the next review, which opens at the first one not
                         // yet reviewed.
                         screen->num_photos_captured_ += static_cast<long>(added);
                         const auto pages = document->pages();
                         // Pages may have been removed by now, so the index is checked again. The
                         // fetched image is ignored; the request is made only for the work it sets
                         // off.
                         if (first < pages.size())
                           document->fetchFinalizedImageWithResolution(
                               1, pages[first], [](const ScanImage&, const ScanError&, bool) {});
                       });
}

}  // namespace pods
