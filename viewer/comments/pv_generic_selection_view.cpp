// The movable, resizable frame around a content view.
#include "viewer/comments/pv_generic_selection_view.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "platform/dispatch/notification_center.h"

namespace folivo {

namespace {

// Side of the square grabber, in points. layoutParts centres each grabber on the frame's edge, so
// half of it, 6 points, reaches outside the frame.
constexpr double kGrabberSize = 12;

// The names follow the numeric values of Grabber, from TopLeft = 0 to MiddleRight = 5. The index
// isn't checked, so it must be 0 to 5; Grabber::None has no name here.
const char* GrabberName(int index) {
  static const char* const kNames[] = {"Resize from the top left",    "Resize from the top right",
                                       "Resize from the bottom left", "Resize from the bottom right",
                                       "Resize from the left",        "Resize from the right"};
  return kNames[index];
}

}  // namespace

PVGenericSelectionView::PVGenericSelectionView(const platform::ui::Rect& frame,
                                               std::shared_ptr<platform::ui::View> contentView,
                                               platform::ui::Point innerOffset,
                                               std::optional<platform::ui::Rect> pageBounds,
                                               bool moveable)
    : View(frame),
      content_(std::move(contentView)),
      innerOffset_(innerOffset),
      pageBounds_(pageBounds),
      moveable_(moveable) {
  set_background_color(platform::ui::Color::Clear());
  set_border_color(platform::ui::Color::Rgb(34 / 255.0, 113 / 255.0, 202 / 255.0, 1));
  set_border_width(2);
  set_is_accessibility_element(true);
  set_accessibility_label("Paragraph box");
  if (content_) AddSubview(content_);
  // All six slots must be filled before layoutParts runs, since it dereferences each one. The
  // border colour is read back from the frame, so it has to be set above this loop.
  for (int i = 0; i < 6; ++i) {
    auto grabber = std::make_shared<platform::ui::View>();
    grabber->set_background_color(platform::ui::Color::White());
    grabber->set_border_color(border_color());
    grabber->set_border_width(1);
    grabber->set_is_accessibility_element(true);
    grabber->set_accessibility_label(GrabberName(i));
    grabber->set_accessibility_traits(kAccessibilityTraitButton);
    grabbers_[static_cast<std::size_t>(i)] = grabber;
    AddSubview(grabber);
  }
  layoutParts();
}

// Lays out the content and grabbers in the frame's own coordinates, so it must run again after a
// change to the frame's size or to innerOffset_. The offset is taken off both sides: a frame 212
// wide with an offset of 6 gives content 200 wide at x = 6. A frame smaller than its margins gives
// content of size 0, not a negative one.
void PVGenericSelectionView::layoutParts() {
  const platform::ui::Size size = frame().size;
  if (content_)
    content_->set_frame({innerOffset_.x, innerOffset_.y, std::max(0.0, size.width - 2 * innerOffset_.x),
                         std::max(0.0, size.height - 2 * innerOffset_.y)});
  const double h = kGrabberSize / 2;
  // Same order as Grabber and GrabberName; reordering one alone would put a grabber's label or
  // action at the wrong place.
  const platform::ui::Point centres[] = {{0, 0},
                                         {size.width, 0},
                                         {0, size.height},
                                         {size.width, size.height},
                                         {0, size.height / 2},
                                         {size.width, size.height / 2}};
  for (std::size_t i = 0; i < grabbers_.size(); ++i) {
    grabbers_[i]->set_frame({centres[i].x - h, centres[i].y - h, kGrabberSize, kGrabberSize});
    grabbers_[i]->set_hidden(!grabbersVisible_);
  }
}

void PVGenericSelectionView::setSelectionRectVisible(bool visible) {
  selectionRectVisible_ = visible;
  set_border_width(visible ? 2 : 0);
}

void PVGenericSelectionView::setResizeGrabbersVisibility(bool visible) {
  grabbersVisible_ = visible;
  for (const auto& grabber : grabbers_) grabber->set_hidden(!visible);
}

// Fills out even when the answer is false; with an empty toScreenPixels it is a default rect. The
// answer comes from the flags moveResize sets once a step really changes the frame, so a gesture
// without effect doesn't count, nor does updateContentViewFrame.
bool PVGenericSelectionView::hasMoved(
    nq::IntegralRect& out,
    const std::function<nq::IntegralRect(const platform::ui::Rect&)>& toScreenPixels) const {
  const platform::ui::Rect f = frame();
  const platform::ui::Rect content{f.origin.x + innerOffset_.x, f.origin.y + innerOffset_.y,
                                   f.size.width - 2 * innerOffset_.x, f.size.height - 2 * innerOffset_.y};
  out = toScreenPixels ? toScreenPixels(content) : nq::IntegralRect{};
  return hasMoved_ || hasResized_;
}

platform::ui::Rect PVGenericSelectionView::constrained(platform::ui::Rect f) const {
  if (!pageBounds_) return f;
  const platform::ui::Rect& page = *pageBounds_;
  // The content stays on the page; the frame's margins may overhang.
  const double left = page.origin.x - innerOffset_.x;
  const double top = page.origin.y - innerOffset_.y;
  const double right = page.origin.x + page.size.width + innerOffset_.x;
  const double bottom = page.origin.y + page.size.height + innerOffset_.y;
  // The size is trimmed before the origin is clamped, because std::clamp needs a lower bound no
  // greater than the upper one. With a page 600 wide at x = 0 and an offset of 6, the frame may
  // span -6 to 606, so its width is at most 612.
  f.size.width = std::min(f.size.width, right - left);
  f.size.height = std::min(f.size.height, bottom - top);
  f.origin.x = std::clamp(f.origin.x, left, right - f.size.width);
  f.origin.y = std::clamp(f.origin.y, top, bottom - f.size.height);
  return f;
}

bool PVGenericSelectionView::updateContentViewFrame(const platform::ui::Rect& contentFrame,
                                                    platform::ui::Point innerOffset, bool constrain) {
  // Checked before anything is stored, so a NaN or infinite rect leaves the view as it was. The
  // false returned is the same as for an unchanged frame.
  if (!std::isfinite(contentFrame.origin.x) || !std::isfinite(contentFrame.origin.y) ||
      !std::isfinite(contentFrame.size.width) || !std::isfinite(contentFrame.size.height))
    return false;
  innerOffset_ = innerOffset;
  platform::ui::Rect f{contentFrame.origin.x - innerOffset.x, contentFrame.origin.y - innerOffset.y,
                       std::max(0.0, contentFrame.size.width) + 2 * innerOffset.x,
                       std::max(0.0, contentFrame.size.height) + 2 * innerOffset.y};
  if (constrain) f = constrained(f);
  const bool changed = !(f == frame());
  set_frame(f);
  // Needed even when the frame is unchanged, since a new inner offset alone moves and resizes the
  // content.
  layoutParts();
  return changed;
}

bool PVGenericSelectionView::moveResizeBeganWithGrabber(Grabber grabber, platform::ui::Point location) {
  // A move depends on moveable_ alone and a resize on the grabbers being visible alone, so a frame
  // that can't be moved can still be resized.
  if (grabber == Grabber::None ? !moveable_ : !grabbersVisible_) return false;
  active_ = grabber;
  start_ = location;
  startFrame_ = frame();
  return true;
}

void PVGenericSelectionView::moveResize(platform::ui::Point location) {
  if (!active_) return;
  // Each step is measured from the start of the gesture, not from the previous step, so limits
  // applied along the way don't accumulate as the pointer comes back.
  const double dx = location.x - start_.x, dy = location.y - start_.y;
  platform::ui::Rect f = startFrame_;
  const double minWidth = kMinimumContentSize + 2 * innerOffset_.x;
  const double minHeight = kMinimumContentSize + 2 * innerOffset_.y;
  // The origin is derived from the limited width, which keeps the right edge still. From x = 100
  // and width 200 with an offset of 6, a dx of 190 gives width 32, not 10, and x = 268; the right
  // edge stays at 300. topEdge does the same for the bottom edge.
  const auto leftEdge = [&] {
    const double width = std::max(minWidth, startFrame_.size.width - dx);
    f.origin.x = startFrame_.origin.x + startFrame_.size.width - width;
    f.size.width = width;
  };
  const auto rightEdge = [&] { f.size.width = std::max(minWidth, startFrame_.size.width + dx); };
  const auto topEdge = [&] {
    const double height = std::max(minHeight, startFrame_.size.height - dy);
    f.origin.y = startFrame_.origin.y + startFrame_.size.height - height;
    f.size.height = height;
  };
  const auto bottomEdge = [&] { f.size.height = std::max(minHeight, startFrame_.size.height + dy); };
  switch (*active_) {
    case Grabber::None:
      f.origin.x += dx;
      f.origin.y += dy;
      break;
    case Grabber::TopLeft: leftEdge(); topEdge(); break;
    case Grabber::TopRight: rightEdge(); topEdge(); break;
    case Grabber::BottomLeft: leftEdge(); bottomEdge(); break;
    case Grabber::BottomRight: rightEdge(); bottomEdge(); break;
    case Grabber::MiddleLeft: leftEdge(); break;
    case Grabber::MiddleRight: rightEdge(); break;
  }
  f = constrained(f);
  // A step that leaves the frame as it is sets no flag and posts nothing.
  if (f == frame()) return;
  set_frame(f);
  layoutParts();
  // Only a resize posts at each step, after the frame and its parts are laid out; a move is
  // announced when it ends.
  if (*active_ == Grabber::None) {
    hasMoved_ = true;
  } else {
    hasResized_ = true;
    platform::dispatch::NotificationCenter::Default().Post(
        PVGenericSelectionViewConstants::notificationGSVResized(), this);
  }
}

// Without a gesture under way this does nothing, so a second call posts no second notification. A
// gesture that began but changed nothing is still announced.
void PVGenericSelectionView::moveResizeEnded() {
  if (!active_) return;
  active_.reset();
  platform::dispatch::NotificationCenter::Default().Post(
      PVGenericSelectionViewConstants::notificationGSVMoveResizeEnded(), this);
}

void PVGenericSelectionView::tapped() {
  platform::dispatch::NotificationCenter::Default().Post(
      PVGenericSelectionViewConstants::notificationTapOnGSV(), this);
  if (onTap) onTap();
}

// The click counts as handled wherever it falls and whether or not onTap is set.
bool PVGenericSelectionView::ContextClicked(platform::ui::Point) {
  tapped();
  return true;
}

}  // namespace folivo
