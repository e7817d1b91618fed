/*
 * Lays a transparent child view over the camera preview and fills the detected quadrilateral on
 * it. setEdgeCorners stores the corners and marks the child for redraw; the child's Draw reads
 * them back through its owner and scales them to the bounds of that moment, so stored fractions
 * stay valid after a resize.
 */
#include "pods/scan/ui/scan_image_preview_view.h"

#include "platform/ui/path.h"

namespace pods {

namespace ui = platform::ui;

class ZFKSImagePreviewView::Overlay : public ui::View {
 public:
  explicit Overlay(ZFKSImagePreviewView* owner) : owner_(owner) { set_user_interaction_enabled(false); }
  std::string DebugName() const override { return "ZFKSImagePreviewOverlay"; }
  void Draw(ui::DrawContext& context, const ui::Rect&) override {
    if (!owner_->show_corners_) return;
    const auto& c = owner_->corners_;
    ui::Path path;
    path.MoveTo(owner_->makePointFromX(c.mLeftTopX, c.mLeftTopY));
    path.LineTo(owner_->makePointFromX(c.mRightTopX, c.mRightTopY));
    path.LineTo(owner_->makePointFromX(c.mRightBottomX, c.mRightBottomY));
    path.LineTo(owner_->makePointFromX(c.mLeftBottomX, c.mLeftBottomY));
    path.Close();
    context.FillPath(path, EDGE_FILL_COLOR());
  }

 private:
  // A plain pointer that does not keep the owner alive: Draw must not run once the owner is gone.
  ZFKSImagePreviewView* owner_;
};

ui::Color ZFKSImagePreviewView::EDGE_FILL_COLOR() {
  return ui::Color::Rgb(0x09 / 255.0, 0x94 / 255.0, 0xF4 / 255.0, 0.55);
}

ZFKSImagePreviewView::ZFKSImagePreviewView(const ui::Rect& frame)
    : CameraPreviewView(frame), overlay_(std::make_shared<Overlay>(this)) {
  // A desktop window is seldom the camera's shape: the whole frame shows,
  // with bars, so that a shot keeps all of what the user saw.
  set_content_mode(ui::ContentMode::kScaleAspectFit);
  overlay_->set_frame(bounds());
  AddSubview(overlay_);
}

void ZFKSImagePreviewView::LayoutSubviews() { overlay_->set_frame(bounds()); }

ui::Point ZFKSImagePreviewView::makePointFromX(double x, double y) const {
  // In a view 800 wide and 600 high, (0.25, 0.5) becomes the point (200, 300).
  return {x * bounds().width(), y * bounds().height()};
}

void ZFKSImagePreviewView::setEdgeCorners(const Brightwash::CCornersInfo* corners) {
  if (corners) {
    corners_ = *corners;
    show_corners_ = true;
  } else if (show_corners_) {
    // The old corners stay in corners_; the flag alone stops Draw from filling them.
    show_corners_ = false;
  } else {
    return;
  }
  ++overlay_redraws_;
  overlay_->SetNeedsDisplay();
}

}  // namespace pods
