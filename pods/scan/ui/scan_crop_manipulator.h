// The crop screen's overlay: the page's outline as a closed quadrilateral
// with a round handle on each corner and a bar on each edge's middle. One
// corner or one whole edge is dragged at a time; a corner is kept inside the
// constraint rectangle (the displayed image) and refused where it would come
// within 33 points of another corner or make the outline non-convex. While
// a drag runs, a loupe shows the area under the finger enlarged, at the side
// away from it.
//
// Points are the overlay's own, y down; corner 0 top left, 1 top right, 2
// bottom right, 3 bottom left; edge e joins corners e and (e + 1) mod 4.
#pragma once

#include <array>
#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/ui/gesture_recognizer.h"
#include "platform/ui/view.h"

namespace pods {

// The loupe: a circle showing its target view's content about a point,
// enlarged.
class ZFKSCropMagnifier : public platform::ui::View {
 public:
  ZFKSCropMagnifier();
  std::string DebugName() const override { return "ZFKSCropMagnifier"; }
  double magnificationScale = 1.5;
  double magnifierSize = 90;
  void setTargetView(const std::shared_ptr<platform::ui::View>& view) { target_view_ = view; }
  platform::ui::View* targetView() const { return target_view_.lock().get(); }
  platform::ui::Point targetPoint() const { return target_point_; }
  void setTargetPoint(platform::ui::Point point);
  void Draw(platform::ui::DrawContext& context, const platform::ui::Rect& rect) override;

 private:
  std::weak_ptr<platform::ui::View> target_view_;
  platform::ui::Point target_point_;
  // Drawing the target draws the loupe too: that inner drawing is skipped.
  bool drawing_ = false;
};

class ZFKSCropManipulator : public platform::ui::View, public platform::ui::GestureRecognizer::Delegate {
 public:
  static constexpr std::size_t kNone = static_cast<std::size_t>(-1);
  static constexpr double kHandleHitSize = 40;
  static constexpr double kMinimumCornerDistance = 33;
  static constexpr double kCornerHandleDiameter = 18;
  static constexpr double kEdgeHandleLength = 30;
  static constexpr double kEdgeHandleWidth = 12;
  static constexpr double kOutlineWidth = 1.5;
  static constexpr double kMagnifierSideOffset = 75;
  static constexpr double kMagnifierTopOffset = 17;
  static constexpr double kMagnifierHysteresis = 15;
  using Quad = std::vector<platform::ui::Point>;

  static std::shared_ptr<ZFKSCropManipulator> Create(const platform::ui::Rect& frame);
  explicit ZFKSCropManipulator(const platform::ui::Rect& frame);
  std::string DebugName() const override { return "ZFKSCropManipulator"; }

  // The committed corners; nothing until set or first drawn.
  const std::optional<Quad>& points() const { return points_; }
  void setPoints(std::optional<Quad> points) { points_ = std::move(points); }
  const platform::ui::Rect& constraints() const { return constraints_; }
  void setConstraints(const platform::ui::Rect& rect) { constraints_ = rect; }
  const Quad& lastValidPoints() const { return last_valid_; }
  const Quad& midLinePoints() const { return mid_line_points_; }
  std::size_t panHandleIndex() const { return pan_handle_; }
  std::size_t lineHandleIndex() const { return line_handle_; }
  ZFKSCropMagnifier* magnifier() const { return magnifier_.get(); }
  platform::ui::Point magnifierTargetPoint() const { return magnifier_target_; }
  bool isMagnifierLeftSide() const { return magnifier_left_; }
  bool isMovingPoint() const { return moving_point_; }
  bool isMovingLine() const { return moving_line_; }
  // The corners drawn now: those of a drag in progress, else the committed.
  Quad workingPoints() const;

  void Draw(platform::ui::DrawContext& context, const platform::ui::Rect& rect) override;
  bool ShouldBegin(platform::ui::GestureRecognizer& recognizer) override;
  // The drag, by the press's state at location (the overlay's points).
  void handlePan(platform::ui::GestureState state, platform::ui::Point location);

  Quad defaultCropFromConstraints() const;
  Quad defaultCropLineMidPoints() const;
  std::size_t handleIndexForTouchPoint(platform::ui::Point touch) const;
  std::size_t handleIndexForTouchLine(platform::ui::Point touch) const;
  platform::ui::Point handlePointWithTranslation();
  std::array<platform::ui::Point, 2> handleLineWithTranslation();
  // A corner's accepted position: clamped into the constraints when
  // neither too close to another corner nor making the outline concave,
  // else its last accepted one.
  platform::ui::Point handlePointValidation(platform::ui::Point point, std::size_t index);
  bool overlapsAnotherHandle(std::size_t index, platform::ui::Point point) const;
  // Whether the committed outline with point in place of corner index is
  // strictly convex.
  bool isValidConvex(std::size_t index, platform::ui::Point point) const;
  static platform::ui::Point findMidPoint(platform::ui::Point a, platform::ui::Point b);
  void addMagnifierView();
  void positionMagnifierForHandlePoint(platform::ui::Point handle);
  void removeMagnifierView();

 private:
  static std::size_t HitIndex(const Quad& handles, platform::ui::Point touch);
  void Reset();

  std::optional<Quad> points_;
  platform::ui::Rect constraints_;
  Quad last_valid_ = Quad(4);
  Quad mid_line_points_;
  std::size_t pan_handle_ = kNone;
  std::size_t line_handle_ = kNone;
  platform::ui::Point initial_touch_, pan_translation_, line_translation_;
  std::shared_ptr<ZFKSCropMagnifier> magnifier_;
  platform::ui::Point magnifier_target_;
  bool magnifier_left_ = false;
  bool moving_point_ = false;
  bool moving_line_ = false;
  std::shared_ptr<platform::ui::LongPressGestureRecognizer> press_;
};

}  // namespace pods
