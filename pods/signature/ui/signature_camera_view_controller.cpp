// The photo route's camera screen.
#include "pods/signature/ui/signature_camera_view_controller.h"

#include <algorithm>

#include "platform/image/image_transforms.h"
#include "pods/signature/ui/signature_panel.h"

namespace pods {

namespace ui = platform::ui;

namespace {

// Lays the camera screen out whenever its size changes.
class CameraRootView : public ui::View {
 public:
  // Set by ViewDidLoad once the subviews exist; until then it is empty and a layout pass does
  // nothing.
  std::function<void()> layout;
  void LayoutSubviews() override {
    if (layout) layout();
  }
};

constexpr double kCameraBarHeight = 64;

}  // namespace

SSPSignatureCameraViewController::SSPSignatureCameraViewController(std::shared_ptr<platform::camera::Camera> camera)
    : camera_(std::move(camera)) {
  modal_presentation_style = ui::PresentationStyle::kFullScreen;
}

SSPSignatureCameraViewController::~SSPSignatureCameraViewController() {
  // Stops a camera that is still held when the controller goes without ViewDidDisappear. After a
  // normal disappearance this is a second Stop.
  if (camera_) camera_->Stop();
}

void SSPSignatureCameraViewController::LoadView() { set_view(std::make_shared<CameraRootView>()); }

void SSPSignatureCameraViewController::ViewDidLoad() {
  auto* root = static_cast<CameraRootView*>(view());
  root->set_background_color(ui::Color::Black());
  preview_ = std::make_shared<ui::CameraPreviewView>();
  preview_->set_accessibility_label(SSPLocalized("Camera"));
  root->AddSubview(preview_);
  auto button = [](const std::string& title) {
    auto b = std::make_shared<ui::Button>(ui::Rect(0, 0, 140, 44));
    b->SetTitle(SSPLocalized(title));
    b->SetTitleColor(ui::Color::White());
    b->set_accessibility_label(SSPLocalized(title));
    return b;
  };
  cancel_ = button("Cancel");
  shutter_ = button("Take Picture");
  root->AddSubview(cancel_);
  root->AddSubview(shutter_);
  // The button actions and the layout closure hold the controller weakly. The controller owns the
  // buttons and the root view, so a strong pointer in any of these closures would form a cycle and
  // the destructor would never stop the camera.
  std::weak_ptr<SSPSignatureCameraViewController> weak =
      std::static_pointer_cast<SSPSignatureCameraViewController>(shared_from_this());
  shutter_->AddAction(ui::ControlEvent::kTouchUpInside, [weak](ui::Control&) {
    if (auto self = weak.lock()) self->takePicture();
  });
  cancel_->AddAction(ui::ControlEvent::kTouchUpInside, [weak](ui::Control&) {
    if (auto self = weak.lock()) self->cancel();
  });
  ui::View* raw = root;
  root->layout = [weak, raw] {
    auto self = weak.lock();
    if (!self) return;
    const ui::Size size = raw->bounds().size;
    // The bar takes at most the whole height, so the preview's height cannot go negative. In a
    // window 480 high the preview gets 416 points and the buttons start at 426, 10 below the bar's
    // top.
    const double bar = std::min(kCameraBarHeight, size.height);
    self->preview_->set_frame(ui::Rect(0, 0, size.width, size.height - bar));
    self->cancel_->set_frame(ui::Rect(16, size.height - bar + 10, 140, 44));
    self->shutter_->set_frame(ui::Rect(std::max(0.0, size.width - 156), size.height - bar + 10, 140, 44));
  };
  if (camera_) preview_->set_camera(camera_);
}

void SSPSignatureCameraViewController::ViewWillAppear(bool) {
  if (camera_) camera_->Start();
}

void SSPSignatureCameraViewController::ViewDidDisappear(bool) {
  if (camera_) camera_->Stop();
}

void SSPSignatureCameraViewController::takePicture() {
  std::shared_ptr<const platform::Image> frame = camera_ ? camera_->LatestFrame() : nullptr;
  // No camera, no frame yet or an empty frame leaves the screen open, so the user can press again.
  if (!frame || frame->empty()) return;
  // As the user held the camera: upright.
  Finish(platform::OrientationUpImage(*frame));
}

void SSPSignatureCameraViewController::cancel() { Finish(std::nullopt); }

void SSPSignatureCameraViewController::Finish(std::optional<platform::Image> photo) {
  // The first result wins: a Cancel after Take Picture, or a second press while the owner is still
  // dismissing the screen, reports nothing more. didFinish therefore runs at most once for each
  // controller.
  if (finished_) return;
  finished_ = true;
  if (didFinish) didFinish(std::move(photo));
}

}  // namespace pods
