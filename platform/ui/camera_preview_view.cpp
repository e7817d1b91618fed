/*
 * Carries frames from the camera's thread to the view, and the size they are drawn at back again.
 * The handler that set_camera installs scales each new image and puts it in the handoff; a wake
 * goes through RequestShow to the window's display frame, where ShowNewest takes the frame and
 * FollowDrawnPixels stores the size for the next ones. The handoff is the state both sides share,
 * under its mutex; the handler touches no other field of the view. Placement, taps and crops all
 * start from FrameRectIn, so they agree on where the frame lies.
 */
#include "platform/ui/camera_preview_view.h"

#include <algorithm>
#include <cmath>

#include "platform/dispatch/main_loop.h"
#include "platform/image/image.h"
#include "platform/ui/window.h"

namespace platform::ui {

bool CameraFrameHandoff::Give(Frame frame) {
  std::lock_guard<std::mutex> lock(mutex_);
  // Read before the assignment, after which a frame is always waiting.
  const bool woken = newest_.has_value();
  newest_ = std::move(frame);
  return !woken;
}

std::optional<CameraFrameHandoff::Frame> CameraFrameHandoff::Take() {
  std::lock_guard<std::mutex> lock(mutex_);
  std::optional<Frame> frame = std::move(newest_);
  // A moved-from optional still holds a value: without the reset the next Give would find a frame
  // waiting and ask for no wake.
  newest_.reset();
  return frame;
}

void CameraFrameHandoff::set_drawn_pixels(std::uint32_t width, std::uint32_t height) {
  std::lock_guard<std::mutex> lock(mutex_);
  drawn_width_ = width, drawn_height_ = height;
}

std::pair<std::uint32_t, std::uint32_t> CameraFrameHandoff::drawn_pixels() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return {drawn_width_, drawn_height_};
}

CameraPreviewView::CameraPreviewView(const Rect& frame)
    : View(frame), handoff_(std::make_shared<CameraFrameHandoff>()) {
  set_content_mode(ContentMode::kScaleAspectFill);
  set_clips_to_bounds(true);
  set_background_color(Color::Black());
  set_is_accessibility_element(true);
}

CameraPreviewView::~CameraPreviewView() {
  // The camera is shared and may outlive the view; its handler would go on scaling frames and
  // calling the observer.
  if (camera_) camera_->set_frame_handler(nullptr);
}

void CameraPreviewView::set_camera(std::shared_ptr<camera::Camera> camera, camera::Camera::FrameHandler observer) {
  if (camera_) camera_->set_frame_handler(nullptr);
  camera_ = std::move(camera);
  if (!camera_) return;
  // Needs the view to be owned by a shared_ptr already, so set_camera can't be called from a
  // constructor.
  const std::weak_ptr<View> weak = shared_from_this();
  // The last frame given and the size it was scaled to: a camera that
  // hands out the same image again (a still) is scaled once for a size,
  // and given once, since showing it again would show nothing new.
  struct Given {
    std::mutex mutex;
    std::shared_ptr<const platform::Image> source;
    std::uint32_t width = 0, height = 0;
  };
  // The handler runs on the camera's own thread, inside the camera: the
  // still it names then is the frame's.
  camera_->set_frame_handler([handoff = handoff_, weak, observer, given = std::make_shared<Given>(),
                              camera = camera_.get()](const std::shared_ptr<const platform::Image>& frame) {
    if (frame) {
      const auto [width, height] = handoff->drawn_pixels();
      std::unique_lock<std::mutex> lock(given->mutex);
      // Compares image addresses, not pixels. Given keeps a reference to the source, so a new
      // image can't turn up at the same address.
      const bool again = frame == given->source && width == given->width && height == given->height;
      if (!again) {
        std::shared_ptr<const platform::Image> shown = frame;
        // Only shrinks, and only when both sides get smaller: a 400 x 300 image drawn at 40 x 30
        // is scaled, a 15 x 10 one drawn at 45 x 30 passes as it is, and so does any image while
        // the drawn size is still zero.
        if (width > 0 && height > 0 && width < frame->width() && height < frame->height())
          shown = std::make_shared<const platform::Image>(platform::ResizeImage(*frame, width, height));
        given->source = frame;
        given->width = width, given->height = height;
        lock.unlock();
        const Size size{static_cast<double>(frame->width()), static_cast<double>(frame->height())};
        if (handoff->Give({std::move(shown), size, camera->LatestStill()}))
          dispatch::MainLoop::Main().Post(
              [weak] {
                if (auto view = std::static_pointer_cast<CameraPreviewView>(weak.lock())) view->RequestShow();
              },
              "camera frame");
      }
    }
    // The observer gets the camera's own image, unscaled, with repeats and nulls included.
    if (observer) observer(frame);
  });
}

void CameraPreviewView::RequestShow() {
  Window* shown_in = window();
  waiting_for_window_ = !shown_in;
  if (!shown_in) return;
  const std::weak_ptr<View> weak = shared_from_this();
  shown_in->RequestDisplayFrame([weak] {
    if (auto view = std::static_pointer_cast<CameraPreviewView>(weak.lock())) view->ShowNewest();
  });
}

void CameraPreviewView::DidMoveToWindow() {
  View::DidMoveToWindow();
  if (waiting_for_window_ && window()) RequestShow();
}

void CameraPreviewView::ShowNewest() {
  // Taken in a window this left: it waits for the next.
  if (!window()) {
    // The frame stays in the handoff, so Give asks for no wake for later ones; this flag is what
    // lets DidMoveToWindow bring it up.
    waiting_for_window_ = true;
    return;
  }
  std::optional<CameraFrameHandoff::Frame> frame = handoff_->Take();
  if (!frame || !frame->pixels || frame->pixels->empty()) return;
  // Kept even while the preview is hidden, so that showing it again starts from the latest frame.
  frame_ = Image(std::move(frame->pixels));
  frame_size_ = frame->camera_size;
  shown_still_ = frame->still;
  if (!preview_hidden_) set_contents(frame_);
  FollowDrawnPixels();
}

void CameraPreviewView::FollowDrawnPixels() {
  // The next frames come at the size they are drawn at, in the window's
  // pixels (a still's again, scaled anew, once the size changes).
  if (!window() || frame_.empty()) return;
  const double scale = window()->scale();
  const Rect drawn = FrameRect();
  // Rounded up so that part of a pixel counts as a whole one (22.5 at scale 1 gives 23); the clamp
  // keeps the value in the range the unsigned type can hold.
  handoff_->set_drawn_pixels(static_cast<std::uint32_t>(std::clamp(std::ceil(drawn.width() * scale), 0.0, 65536.0)),
                             static_cast<std::uint32_t>(std::clamp(std::ceil(drawn.height() * scale), 0.0, 65536.0)));
  if (frame_shown_) frame_shown_();
}

void CameraPreviewView::LayoutSubviews() {
  View::LayoutSubviews();
  FollowDrawnPixels();
}

void CameraPreviewView::set_preview_hidden(bool hidden) {
  preview_hidden_ = hidden;
  set_contents(hidden ? Image() : frame_);
}

Size CameraPreviewView::frame_size() const { return frame_.empty() ? Size{} : frame_size_; }

Rect CameraPreviewView::FrameRectIn(Size frame, const Rect& bounds, ContentMode mode) {
  // Written as a negation so that a NaN side counts as no frame too.
  if (!(frame.width > 0) || !(frame.height > 0) || bounds.IsEmpty()) return bounds;
  const double sx = bounds.width() / frame.width, sy = bounds.height() / frame.height;
  // The smaller scale fits, the larger fills. For 640 x 480 in 480 x 640 they are 0.75 and 1.333:
  // fitted, the frame is 480 x 360 at y 140; filling, 853.3 x 640 at x -186.7.
  const double s = mode == ContentMode::kScaleAspectFit ? std::min(sx, sy) : std::max(sx, sy);
  const double w = frame.width * s, h = frame.height * s;
  return {bounds.MidX() - w / 2, bounds.MidY() - h / 2, w, h};
}

void CameraPreviewView::set_covered_insets(const EdgeInsets& insets) {
  if (insets == covered_) return;
  covered_ = insets;
  SetNeedsDisplay();
  FollowDrawnPixels();
}

Rect CameraPreviewView::UncoveredBounds() const {
  const Rect b = bounds(), inner = b.Inset(covered_);
  // Insets that leave no area are ignored altogether.
  return inner.width() > 0 && inner.height() > 0 ? inner : b;
}

Rect CameraPreviewView::ContentsRect() const {
  if (contents().empty()) return View::ContentsRect();
  // The camera's frame's shape, which a frame scaled to the view's pixels
  // has but for rounding.
  return FrameRectIn(frame_.empty() ? contents().size() : frame_size_, UncoveredBounds(), content_mode());
}

Rect CameraPreviewView::FrameRect() const { return FrameRectIn(frame_size(), UncoveredBounds(), content_mode()); }

Rect CameraPreviewView::ShownFrameRect() const { return FrameRect().Intersection(UncoveredBounds()); }

Rect CameraPreviewView::RectOfInterestIn(Size frame, const Rect& bounds, ContentMode mode) {
  // For that 640 x 480 frame filling 480 x 640, 186.7 of the 853.3 drawn lies left of the bounds,
  // so x is 0.21875 and the width 480 / 853.3 = 0.5625.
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
  // With a frame drawn from y 3.75 and 22.5 high, a tap at y 0 gives -0.17, clamped to 0.
  return {std::clamp((point.x - f.x()) / f.width(), 0.0, 1.0), std::clamp((point.y - f.y()) / f.height(), 0.0, 1.0)};
}

Point CameraPreviewView::ViewPointForCameraPoint(Point fractions) const {
  const Rect f = FrameRect();
  // The reverse mapping, without a clamp: in that same frame, 30 wide from x 0, (1, 1) gives (30,
  // 26.25).
  return {f.x() + fractions.x * f.width(), f.y() + fractions.y * f.height()};
}

}  // namespace platform::ui
