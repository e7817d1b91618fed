// CameraPreviewView: a camera's live picture. Frames arrive on the
// camera's threads, which scale them to the pixels the view draws them in
// (a frame that is the same image as the last, a still's, is scaled once a
// size and not shown again);
// the newest is taken at the window's next display frame (a frame coming
// before the last was taken replaces it), so that it is drawn at most once
// a display frame and not at all while no frame comes or the window is
// hidden; it fills the view (aspect fill, clipped)
// or, with the content mode kScaleAspectFit, whole inside it with the
// background as bars where the shapes differ; edges covered by something
// over the view are left out of both. Points of the view convert
// to points of the camera's frame, and the view's bounds to the part of
// the frame they show, so that a still can be cut to what the user saw.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

#include "platform/camera/camera.h"
#include "platform/ui/view.h"

namespace platform::ui {

// The newest frame, from the camera's threads to the main thread: a frame
// given before the last was taken replaces it (frames never queue), and
// the taker is woken once for any number of frames given meanwhile.
class CameraFrameHandoff {
 public:
  struct Frame {
    // As shown: scaled to the pixels it is drawn in where they are fewer.
    std::shared_ptr<const platform::Image> pixels;
    // The camera's size of it.
    Size camera_size;
    // The still it came from (a folder of stills played as the camera).
    std::optional<std::size_t> still{};
  };
  // Any thread. True when no frame was waiting to be taken: the taker is
  // to be woken (it was woken already for one waiting).
  bool Give(Frame frame);
  // The newest frame given since the last take; none when none came.
  std::optional<Frame> Take();
  // The pixels frames are drawn in (zero before the first): the camera's
  // threads scale frames to them.
  void set_drawn_pixels(std::uint32_t width, std::uint32_t height);
  std::pair<std::uint32_t, std::uint32_t> drawn_pixels() const;

 private:
  mutable std::mutex mutex_;
  std::optional<Frame> newest_;
  std::uint32_t drawn_width_ = 0, drawn_height_ = 0;
};

class CameraPreviewView : public View {
 public:
  explicit CameraPreviewView(const Rect& frame = {});
  ~CameraPreviewView() override;
  std::string DebugName() const override { return "CameraPreviewView"; }

  // Shows the camera's frames from now on (null: none); takes the camera's
  // frame handler, passing each frame on to observer (camera threads).
  void set_camera(std::shared_ptr<camera::Camera> camera, camera::Camera::FrameHandler observer = nullptr);
  const std::shared_ptr<camera::Camera>& camera() const { return camera_; }
  // The picture hidden (the view's background shows) or shown again.
  void set_preview_hidden(bool hidden);
  bool preview_hidden() const { return preview_hidden_; }
  // The pixel size of the frame shown (zero before the first).
  Size frame_size() const;
  // The still the frame shown came from (a folder of stills played as the
  // camera; none from a device or before the first frame).
  std::optional<std::size_t> shown_still() const { return frame_.empty() ? std::nullopt : shown_still_; }
  // Called on the main thread each time the view takes a frame to show.
  void set_frame_shown_handler(std::function<void()> handler) { frame_shown_ = std::move(handler); }
  // The edges of the bounds that something over the view covers (a bar
  // the view reaches under): frames are fitted, or filled, into the rest.
  void set_covered_insets(const EdgeInsets& insets);
  const EdgeInsets& covered_insets() const { return covered_; }
  // The bounds less the covered edges: where the frame is seen.
  Rect UncoveredBounds() const;
  Rect ContentsRect() const override;

  // Where a frame of that pixel size is drawn in bounds by mode (aspect
  // fit or fill, centred; the bounds themselves before a frame).
  static Rect FrameRectIn(Size frame, const Rect& bounds, ContentMode mode);
  // The part of such a frame drawn inside the bounds, in fractions of the
  // frame: the whole frame when fitted, its middle when filling.
  static Rect RectOfInterestIn(Size frame, const Rect& bounds, ContentMode mode);
  // Where the frame shown is drawn, in the view's own coordinates: past
  // the uncovered bounds when filling, inside them when fitted.
  Rect FrameRect() const;
  // The part of the frame drawn inside the uncovered bounds, in the view's
  // own coordinates (those bounds when filling, the frame's rectangle when
  // fitted): where a still cut to RectOfInterest lies over the view.
  Rect ShownFrameRect() const;
  // A point of the view as fractions of the frame, (0.5, 0.5) its centre;
  // clamped to the frame (a point on a bar goes to the frame's edge).
  Point CameraPointOfInterest(Point point) const;
  // A point of the frame (fractions) in the view's own coordinates; outside
  // the bounds where the view does not show it.
  Point ViewPointForCameraPoint(Point fractions) const;
  // The part of the frame the uncovered bounds show, in fractions of the
  // frame: the whole frame when fitted.
  Rect RectOfInterest() const;

  void DidMoveToWindow() override;
  void LayoutSubviews() override;

 private:
  // A frame was given: it is taken at the window's next display frame.
  void RequestShow();
  void ShowNewest();
  // Tells the camera's threads the pixels frames are drawn in now.
  void FollowDrawnPixels();

  std::shared_ptr<camera::Camera> camera_;
  std::shared_ptr<CameraFrameHandoff> handoff_;
  // A frame waits for a window to be shown in.
  bool waiting_for_window_ = false;
  bool preview_hidden_ = false;
  EdgeInsets covered_;
  Image frame_;
  Size frame_size_;
  std::optional<std::size_t> shown_still_;
  std::function<void()> frame_shown_;
};

}  // namespace platform::ui
