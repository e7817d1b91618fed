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

Rect CameraPreviewView::FrameRectIn(Size frame, const Rect& bounds, ContentMode mode) {
  if (!(frame.width > 0) || !(frame.height > 0) || bounds.IsEmpty()) return bounds;
  const double sx = bounds.width() / frame.width, sy = bounds.height() / frame.height;
  const double s = mode == ContentMode::kScaleAspectFit ? std::min(sx, sy) : std::max(sx, sy);
  const double w = frame.width * s, h = frame.height * s;
  return {bounds.MidX() - w / 2, bounds.MidY() - h / 2, w, h};
}

void CameraPreviewView::set_covered_insets(const EdgeInsets& insets) {
  if (insets == covered_) return;
  covered_ = insets;
  SetNeedsDisplay();
}

Rect CameraPreviewView::UncoveredBounds() const {
  const Rect b = bounds(), inner = b.Inset(covered_);
  return inner.width() > 0 && inner.height() > 0 ? inner : b;
}

Rect CameraPreviewView::ContentsRect() const {
  if (contents().empty()) return View::ContentsRect();
  const Size image = contents().size();
  return FrameRectIn(image, UncoveredBounds(), content_mode());
}

Rect CameraPreviewView::FrameRect() const { return FrameRectIn(frame_size(), UncoveredBounds(), content_mode()); }

Rect CameraPreviewView::ShownFrameRect() const { return FrameRect().Intersection(UncoveredBounds()); }

Rect CameraPreviewView::RectOfInterestIn(Size frame, const Rect& bounds, ContentMode mode) {
  const Rect f = FrameRectIn(frame, bounds, mode), shown = f.Intersection(bounds);
  if (f.IsEmpty() || shown.IsEmpty()) return {0, 0, 1, 1};
  return {(shown.x() - f.x()) / f.width(), (shown.y() - f.y()) / f.height(), shown.width() / f.width(),
          shown.height() / f.height()};
}

Rect CameraPreviewView::RectOfInterest() const {
  return RectOfInterestIn(frame_size(), UncoveredBounds(), content_mode());
}

Point CameraPreviewView::CameraPointOfInterest(Point point) const {
  const Rect f = FrameRect();
  if (f.IsEmpty()) return {0.5, 0.5};
  return {std::clamp((point.x - f.x()) / f.width(), 0.0, 1.0), std::clamp((point.y - f.y()) / f.height(), 0.0, 1.0)};
}

Point CameraPreviewView::ViewPointForCameraPoint(Point fractions) const {
  const Rect f = FrameRect();
  return {f.x() + fractions.x * f.width(), f.y() + fractions.y * f.height()};
}

}  // namespace platform::ui
