// CameraPreviewView: a camera's live picture. Frames arrive on the
// camera's threads, which scale them to the pixels the view draws them in;
// the newest is shown on the main loop (one update in flight, older frames
// dropped), filling the view (aspect fill, clipped)
// or, with the content mode kScaleAspectFit, whole inside it with the
// background as bars where the shapes differ; edges covered by something
// over the view are left out of both. Points of the view convert
// to points of the camera's frame, and the view's bounds to the part of
// the frame they show, so that a still can be cut to what the user saw.
#pragma once

#include <memory>
#include <mutex>

#include "platform/camera/camera.h"
#include "platform/ui/view.h"

namespace platform::ui {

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

 private:
  struct Slot;
  void ShowNewest();

  std::shared_ptr<camera::Camera> camera_;
  std::shared_ptr<Slot> slot_;
  bool preview_hidden_ = false;
  EdgeInsets covered_;
  Image frame_;
  Size frame_size_;
};

}  // namespace platform::ui
