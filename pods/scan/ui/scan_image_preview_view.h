// The camera screen's preview: the camera's whole live picture, fitted
// (bars where the window's shape differs from the camera's), with a
// transparent overlay above it on which the detected document's
// quadrilateral is filled in a translucent blue.
#pragma once

#include <memory>

#include "platform/ui/camera_preview_view.h"
#include "pods/image-cleaning/cleaning_records.h"

namespace pods {

class ZFKSImagePreviewView : public platform::ui::CameraPreviewView {
 public:
  // 0x0994F4 at opacity 0.55.
  static platform::ui::Color EDGE_FILL_COLOR();
  explicit ZFKSImagePreviewView(const platform::ui::Rect& frame = {});
  std::string DebugName() const override { return "ZFKSImagePreviewView"; }

  // Corners as fractions of the view (null: none shown). A null while
  // nothing is shown asks for no redraw.
  void setEdgeCorners(const Brightwash::CCornersInfo* corners);
  bool showCorners() const { return show_corners_; }
  const Brightwash::CCornersInfo& corners() const { return corners_; }
  // Fractions of the bounds to a point of the view.
  platform::ui::Point makePointFromX(double x, double y) const;
  const std::shared_ptr<platform::ui::View>& overlayLayer() const { return overlay_; }
  // How often the overlay was asked to redraw.
  int overlayRedraws() const { return overlay_redraws_; }
  void LayoutSubviews() override;

 private:
  class Overlay;
  std::shared_ptr<platform::ui::View> overlay_;
  Brightwash::CCornersInfo corners_;
  bool show_corners_ = false;
  int overlay_redraws_ = 0;
};

}  // namespace pods
