#include "platform/ui/camera_preview_view.h"

#include <algorithm>

#include "platform/dispatch/main_loop.h"

namespace platform::ui {

struct CameraPreviewView::Slot {
  std::mutex mutex;
  std::shared_ptr<const platform::Image> newest;
  bool posted = false;
};

CameraPreviewView::CameraPreviewView(const Rect& frame) : View(frame), slot_(std::make_shared<Slot>()) {
  set_content_mode(ContentMode::kScaleAspectFill);
  set_clips_to_bounds(true);
  set_background_color(Color::Black());
  set_is_accessibility_element(true);
}

CameraPreviewView::~CameraPreviewView() {
  if (camera_) camera_->set_frame_handler(nullptr);
}

void CameraPreviewView::set_camera(std::shared_ptr<camera::Camera> camera, camera::Camera::FrameHandler observer) {
  if (camera_) camera_->set_frame_handler(nullptr);
  camera_ = std::move(camera);
  if (!camera_) return;
  const std::weak_ptr<View> weak = shared_from_this();
  camera_->set_frame_handler([slot = slot_, weak, observer](const std::shared_ptr<const platform::Image>& frame) {
    {
      std::lock_guard<std::mutex> lock(slot->mutex);
      slot->newest = frame;
      if (!slot->posted) {
        slot->posted = true;
        dispatch::MainLoop::Main().Post(
            [weak] {
              if (auto view = std::static_pointer_cast<CameraPreviewView>(weak.lock())) view->ShowNewest();
            },
            "camera frame");
      }
    }
    if (observer) observer(frame);
  });
}

void CameraPreviewView::ShowNewest() {
  std::shared_ptr<const platform::Image> frame;
  {
    std::lock_guard<std::mutex> lock(slot_->mutex);
    frame = std::move(slot_->newest);
    slot_->posted = false;
  }
  if (!frame || frame->empty()) return;
  frame_ = Image(std::move(frame));
  if (!preview_hidden_) set_contents(frame_);
}

void CameraPreviewView::set_preview_hidden(bool hidden) {
  preview_hidden_ = hidden;
  set_contents(hidden ? Image() : frame_);
}

Size CameraPreviewView::frame_size() const {
  if (frame_.empty()) return {};
  return {static_cast<double>(frame_.pixels().width()), static_cast<double>(frame_.pixels().height())};
}

Rect CameraPreviewView::RectOfInterest() const {
  const Size f = frame_size();
  const Rect b = bounds();
  if (f.width <= 0 || f.height <= 0 || b.IsEmpty()) return {0, 0, 1, 1};
  // Aspect fill: the frame scaled by the larger ratio, centred.
  const double s = std::max(b.width() / f.width, b.height() / f.height);
  const double w = std::min(1.0, b.width() / (f.width * s)), h = std::min(1.0, b.height() / (f.height * s));
  return {(1 - w) / 2, (1 - h) / 2, w, h};
}

Point CameraPreviewView::CameraPointOfInterest(Point point) const {
  const Rect r = RectOfInterest();
  const Rect b = bounds();
  if (b.IsEmpty()) return {0.5, 0.5};
  return {std::clamp(r.x() + (point.x - b.x()) / b.width() * r.width(), 0.0, 1.0),
          std::clamp(r.y() + (point.y - b.y()) / b.height() * r.height(), 0.0, 1.0)};
}

}  // namespace platform::ui
