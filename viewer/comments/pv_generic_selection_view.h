// PVGenericSelectionView: a movable, resizable frame around a content view
// on the page canvas (the paragraph editor's edit box). Six grabbers (the
// four corners and the left and right middles), a border drawn
// selectionFrameOffset outside the content, moves and resizes from a
// grabber or the frame itself, kept inside the page when asked, and
// notifications at each resize step and at the end of a move or resize.
// Snapping targets are kept for the rulers that plug in. Frames are in the
// canvas's points.
#pragma once

#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "docapi/nq/geometry.h"
#include "platform/ui/view.h"

namespace folivo {

struct PVGenericSelectionViewConstants {
  static constexpr double selectionFrameOffset = 6.0;
  static const char* notificationTapOnGSV() {
    return "PVGenericSelectionViewConstants.notificationTapOnGSV";
  }
  static const char* notificationGSVMoveResizeEnded() {
    return "PVGenericSelectionViewConstants.notificationGSVMoveResizeEnded";
  }
  static const char* notificationGSVResized() {
    return "PVGenericSelectionViewConstants.notificationGSVResized";
  }
};

class PVGenericSelectionView : public platform::ui::View {
 public:
  enum class Grabber : int {
    TopLeft = 0,
    TopRight = 1,
    BottomLeft = 2,
    BottomRight = 3,
    MiddleLeft = 4,
    MiddleRight = 5,
    // The frame itself: a move.
    None = 6,
  };
  // The smallest content a resize leaves, in points.
  static constexpr double kMinimumContentSize = 20;

  // frame: the whole frame; the content view sits at innerOffset inside
  // it. pageBounds: the page in canvas points, for the constraint.
  PVGenericSelectionView(const platform::ui::Rect& frame, std::shared_ptr<platform::ui::View> contentView,
                         platform::ui::Point innerOffset, std::optional<platform::ui::Rect> pageBounds,
                         bool moveable);
  std::string DebugName() const override { return "PVGenericSelectionView"; }

  bool hasMoved() const { return hasMoved_; }
  bool hasResized() const { return hasResized_; }
  bool moveable() const { return moveable_; }
  void setMoveable(bool moveable) { moveable_ = moveable; }
  bool selectionRectVisible() const { return selectionRectVisible_; }
  void setSelectionRectVisible(bool visible);
  void setResizeGrabbersVisibility(bool visible);
  bool resizeGrabbersVisible() const { return grabbersVisible_; }
  platform::ui::Point contentOffset() const { return innerOffset_; }
  platform::ui::Point visibleContentOffset() const {
    return {PVGenericSelectionViewConstants::selectionFrameOffset,
            PVGenericSelectionViewConstants::selectionFrameOffset};
  }
  const std::shared_ptr<platform::ui::View>& contentView() const { return content_; }
  const std::array<std::shared_ptr<platform::ui::View>, 6>& grabbers() const { return grabbers_; }

  // The frame less the content offset, through toScreenPixels (points of
  // the canvas to screen pixels); answers whether a move or resize began.
  bool hasMoved(nq::IntegralRect& out,
                const std::function<nq::IntegralRect(const platform::ui::Rect&)>& toScreenPixels) const;

  // Places the frame so the content view gets contentFrame (canvas points)
  // and the inner offset, inside the page when constrain; true when the
  // frame changed.
  bool updateContentViewFrame(const platform::ui::Rect& contentFrame, platform::ui::Point innerOffset,
                              bool constrain);
  void updateRectsForSnapping(std::vector<platform::ui::Rect> rects) { snapping_ = std::move(rects); }
  const std::vector<platform::ui::Rect>& rectsForSnapping() const { return snapping_; }

  // A move (Grabber::None, only when moveable) or resize from a grabber,
  // points in the superview's coordinates; false when nothing began.
  bool moveResizeBeganWithGrabber(Grabber grabber, platform::ui::Point location);
  void moveResize(platform::ui::Point location);
  void moveResizeEnded();
  // A tap on the frame: the tap notification, then onTap.
  void tapped();
  std::function<void()> onTap;
  // A secondary click on the frame or a grabber is a tap on it.
  bool ContextClicked(platform::ui::Point point) override;

 private:
  void layoutParts();
  platform::ui::Rect constrained(platform::ui::Rect frame) const;

  std::shared_ptr<platform::ui::View> content_;
  std::array<std::shared_ptr<platform::ui::View>, 6> grabbers_;
  platform::ui::Point innerOffset_;
  std::optional<platform::ui::Rect> pageBounds_;
  bool moveable_ = false;
  bool selectionRectVisible_ = true;
  bool grabbersVisible_ = true;
  bool hasMoved_ = false;
  bool hasResized_ = false;
  std::vector<platform::ui::Rect> snapping_;
  // The gesture under way.
  std::optional<Grabber> active_;
  platform::ui::Point start_;
  platform::ui::Rect startFrame_;
};

}  // namespace folivo
