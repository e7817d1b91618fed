// The selection rectangle and the ink picker.
#include "pods/signature/ui/signature_select_view.h"

#include <algorithm>

#include "platform/ui/path.h"
#include "platform/ui/touch.h"
#include "pods/building-blocks/ui/ui_categories.h"
#include "pods/signature/signature_helpers.h"

namespace pods {


namespace {
// Shared edges count as inside, so a rectangle equal to the area is contained and is not pushed
// about by dragToPoint.
bool Contains(const UiRect& outer, const UiRect& inner) {
  return inner.origin.x >= outer.origin.x && inner.origin.y >= outer.origin.y && MaxX(inner) <= MaxX(outer) &&
         MaxY(inner) <= MaxY(outer);
}
// The right and bottom edges are left out, so an empty rectangle contains no point.
bool ContainsPoint(const UiRect& r, UiPoint p) {
  return p.x >= r.origin.x && p.x < MaxX(r) && p.y >= r.origin.y && p.y < MaxY(r);
}
}  // namespace

SSPSignatureSelectView::SSPSignatureSelectView(const UiRect& frame) : View(frame) {
  set_background_color(UiColor::Clear());
  set_is_accessibility_element(true);
  set_accessibility_label("Signature selection");
}

UiColor SSPSignatureSelectView::colorForView() { return UiColor::Rgb(0.05, 0.46, 0.78, 1); }

void SSPSignatureSelectView::Draw(sigui::DrawContext& context, const UiRect&) {
  const UiRect b = bounds();
  context.FillRect(b, colorForView().WithAlpha(0.2));
  sigui::StrokeStyle style;
  style.width = 10;
  const double x0 = b.origin.x, y0 = b.origin.y, x1 = MaxX(b), y1 = MaxY(b), l = 15;
  // Each row runs from a corner to a point 15 along one of its edges, two rows to a corner.
  const double segments[8][4] = {{x0, y0, x0 + l, y0}, {x0, y0, x0, y0 + l}, {x1, y0, x1 - l, y0},
                                 {x1, y0, x1, y0 + l}, {x0, y1, x0 + l, y1}, {x0, y1, x0, y1 - l},
                                 {x1, y1, x1 - l, y1}, {x1, y1, x1, y1 - l}};
  for (const auto& s : segments) {
    sigui::Path path;
    path.MoveTo({s[0], s[1]});
    path.LineTo({s[2], s[3]});
    context.StrokePath(path, colorForView(), style);
  }
}

// The area is asked for afresh on each use, so the delegate may change it during a drag. The
// const_cast is there because the delegate takes a mutable view while hit testing is const.
UiRect SSPSignatureSelectView::DragArea() const {
  auto d = delegate.lock();
  return d ? d->selectViewGetDragArea(const_cast<SSPSignatureSelectView&>(*this)) : UiRect();
}

// Widens the touch target beyond the bounds: each corner has a 40 point square reaching 10 points
// outside the frame and 30 inside. The squares are built from the frame, which is in the
// superview's coordinates, so the point is converted first. A touch outside the bounds must also
// lie in the drag area.
bool SSPSignatureSelectView::PointInside(UiPoint point) const {
  if (View::PointInside(point)) return true;
  if (!superview()) return false;
  const UiPoint p = ConvertPointTo(point, superview());
  const UiRect f = frame();
  const double x = f.origin.x, y = f.origin.y, w = f.size.width, h = f.size.height;
  const UiRect corners[4] = {UiRect(x - 10, y - 10, 40, 40), UiRect(x + w - 30, y - 10, 40, 40),
                           UiRect(x - 10, y + h - 30, 40, 40), UiRect(x + w - 30, y + h - 30, 40, 40)};
  const UiRect area = DragArea();
  for (const UiRect& corner : corners)
    if (ContainsPoint(corner, p) && ContainsPoint(area, p)) return true;
  return false;
}

// Takes a point in the view's own coordinates. Points just outside the bounds still match a
// corner, as the tests have no outer limit. On a small rectangle the corner zones overlap and the
// first test wins: in a 40 by 40 view at the origin, (20, 20) is in all four zones and gives
// kTopLeft.
int SSPSignatureSelectView::dragModeForPoint(UiPoint p) const {
  const UiRect b = bounds();
  const double x = b.origin.x, y = b.origin.y, w = b.size.width, h = b.size.height;
  if (p.x < x + 30 && p.y < y + 30) return kTopLeft;
  if (p.y < y + 30 && p.x > x + w - 30) return kTopRight;
  if (p.x < x + 30 && p.y > y + h - 30) return kBottomLeft;
  if (p.y > y + h - 30 && p.x > x + w - 30) return kBottomRight;
  return kMove;
}

// Moves the left edge and holds the right one. With x 100 and width 100, dragging to 250 asks for
// dx 150, which would leave a negative width, so dx becomes 70 and the result is x 170, width 30.
// The other three drag methods apply the same two limits, area first and then minimum side, to
// their own edge.
UiRect SSPSignatureSelectView::dragLeft(UiRect frame, double new_x) const {
  const double x = std::max(new_x, DragArea().origin.x);
  double dx = x - frame.origin.x;
  if (frame.size.width - dx < kMinimumSide) dx = frame.size.width - kMinimumSide;
  return UiRect(frame.origin.x + dx, frame.origin.y, frame.size.width - dx, frame.size.height);
}

UiRect SSPSignatureSelectView::dragRight(UiRect frame, double new_x) const {
  const double x = std::min(new_x, MaxX(DragArea()));
  double dw = x - MaxX(frame);
  if (frame.size.width + dw < kMinimumSide) dw = kMinimumSide - frame.size.width;
  return UiRect(frame.origin.x, frame.origin.y, frame.size.width + dw, frame.size.height);
}

UiRect SSPSignatureSelectView::dragTop(UiRect frame, double new_y) const {
  const double y = std::max(new_y, DragArea().origin.y);
  double dy = y - frame.origin.y;
  if (frame.size.height - dy < kMinimumSide) dy = frame.size.height - kMinimumSide;
  return UiRect(frame.origin.x, frame.origin.y + dy, frame.size.width, frame.size.height - dy);
}

UiRect SSPSignatureSelectView::dragBottom(UiRect frame, double new_y) const {
  const double y = std::min(new_y, MaxY(DragArea()));
  double dh = y - MaxY(frame);
  if (frame.size.height + dh < kMinimumSide) dh = kMinimumSide - frame.size.height;
  return UiRect(frame.origin.x, frame.origin.y, frame.size.width, frame.size.height + dh);
}

// The size is cut before the position is settled, because a frame larger than the area could not
// be placed inside it.
UiRect SSPSignatureSelectView::adjustFrame(UiRect f, const UiRect& area) {
  f.size.width = std::min(f.size.width, area.size.width);
  f.size.height = std::min(f.size.height, area.size.height);
  return KeepFrameInside(f, area);
}

void SSPSignatureSelectView::dragToPoint(UiPoint p) {
  const UiRect area = DragArea();
  UiRect f = frame();
  if (dragMode == kMove) {
    // Each axis is judged alone, so a pointer beyond one side of the area still slides the
    // rectangle along the other axis.
    const double dx = p.x >= area.origin.x && p.x <= MaxX(area) ? p.x - lastDragLocation.x : 0;
    const double dy = p.y >= area.origin.y && p.y <= MaxY(area) ? p.y - lastDragLocation.y : 0;
    f.origin.x += dx;
    f.origin.y += dy;
    if (HasDelegate() && !Contains(area, f)) f = KeepFrameInside(f, area);
    set_frame(f);
    SetNeedsDisplay();
    return;
  }
  // Relies on the four corner modes being consecutive in DragMode. With kNone the call changes
  // nothing.
  if (dragMode < kTopLeft || dragMode > kBottomRight) return;
  const bool left = dragMode == kTopLeft || dragMode == kBottomLeft;
  const bool top = dragMode == kTopLeft || dragMode == kTopRight;
  // One horizontal and one vertical step make up a corner drag. Each changes a single axis, so the
  // opposite corner stays where it was.
  f = left ? dragLeft(f, p.x) : dragRight(f, p.x);
  f = top ? dragTop(f, p.y) : dragBottom(f, p.y);
  // Past the opposite edges the handle becomes the corner there and the
  // rectangle jumps across by its own size.
  const bool past_x = left ? p.x > MaxX(f) : p.x < f.origin.x;
  const bool past_y = top ? p.y > MaxY(f) : p.y < f.origin.y;
  // Following the example in dragLeft, the pointer at 250 is past the right edge at 200. The mode
  // turns into a right corner and x goes from 170 to 200, so the rectangle now spans 200 to 230
  // and the next move stretches it rightwards. The shifts use the old left and top, not the new
  // mode.
  if (past_x || past_y) {
    const bool new_left = past_x ? !left : left;
    const bool new_top = past_y ? !top : top;
    dragMode = new_top ? (new_left ? kTopLeft : kTopRight) : (new_left ? kBottomLeft : kBottomRight);
    if (past_x) f.origin.x += left ? f.size.width : -f.size.width;
    if (past_y) f.origin.y += top ? f.size.height : -f.size.height;
  }
  // The jump across may have carried the rectangle out of the area, so it is fitted again here.
  set_frame(adjustFrame(f, area));
  SetNeedsDisplay();
}

void SSPSignatureSelectView::TouchesBegan(const sigui::TouchEvent& event) {
  auto changed = event.ChangedTouches();
  // A second finger does not restart or change a drag already under way.
  if (changed.empty() || event.ActiveCount() > 1) return;
  // Drag positions are kept in the superview's coordinates because the view moves under the
  // finger; its own coordinates would shift with every set_frame. Only the choice of handle uses
  // local ones.
  lastDragLocation = superview() ? changed[0]->LocationIn(superview()) : changed[0]->location;
  dragMode = dragModeForPoint(changed[0]->LocationIn(this));
}

void SSPSignatureSelectView::TouchesMoved(const sigui::TouchEvent& event) {
  auto changed = event.ChangedTouches();
  if (changed.empty() || dragMode == kNone) return;
  const UiPoint p = superview() ? changed[0]->LocationIn(superview()) : changed[0]->location;
  dragToPoint(p);
  // Updated after the drag, since kMove works from the difference between the new point and the
  // previous one.
  lastDragLocation = p;
}

void SSPSignatureSelectView::TouchesEnded(const sigui::TouchEvent&) {
  dragMode = kNone;
  lastDragLocation = {0, 0};
}

void SSPSignatureSelectView::TouchesCancelled(const sigui::TouchEvent& event) { TouchesEnded(event); }

// ---- The ink picker

std::vector<UiColor> SSPInkPalette() {
  std::vector<UiColor> out;
  // ViewDidLoad pairs these with its labels by position, and LoadView is sized for four, so a
  // change here needs both changed too.
  for (std::uint32_t packed : {0xFF000000u, 0xFF0000C0u, 0xFF780087u, 0xFFD00000u}) out.push_back(colorFromHexARGB(packed));
  return out;
}

void SSPColorPickerController::LoadView() {
  // Four buttons of 40 at a pitch of 44, starting at 7, end at 7 + 132 + 40 = 179, which leaves 7
  // of the 186 on the right as on the left.
  auto view = std::make_shared<sigui::View>(UiRect(0, 0, 4 * 44 + 10, 54));
  view->set_background_color(UiColor::White());
  set_view(view);
}

void SSPColorPickerController::ViewDidLoad() {
  static const char* const kNames[] = {"Black ink", "Blue ink", "Purple ink", "Red ink"};
  ring_ = std::make_shared<sigui::View>(UiRect(0, 0, 40, 40));
  ring_->set_border_width(2);
  ring_->set_corner_radius(20);
  ring_->set_border_color(UiColor::Gray(0.5));
  // The ring lies over a button, so it must let touches through to it.
  ring_->set_user_interaction_enabled(false);
  ring_->set_hidden(true);  // over no colour until one is current
  const std::vector<UiColor> palette = SSPInkPalette();
  for (std::size_t i = 0; i < palette.size(); ++i) {
    auto button = std::make_shared<sigui::Button>(UiRect(7 + 44.0 * i, 7, 40, 40));
    button->set_tint_color(palette[i]);
    button->set_background_color(palette[i]);
    button->set_corner_radius(16);
    button->set_accessibility_label(kNames[i]);
    // Captures a bare this: the controller owns the buttons, and a shared pointer to it here would
    // form a cycle.
    button->AddAction(sigui::ControlEvent::kTouchUpInside,
                      [this](sigui::Control& control) { choseColor(static_cast<sigui::Button&>(control)); });
    view()->AddSubview(button);
    buttons_.push_back(button);
    // initialColor is read only here, so it has to be set before the view loads. A colour that
    // equals no palette entry leaves the ring hidden.
    if (initialColor && *initialColor == palette[i]) {
      ring_->set_frame(button->frame());
      ring_->set_hidden(false);
    }
  }
  // Added after the buttons so that it is drawn above them.
  view()->AddSubview(ring_);
}

void SSPColorPickerController::choseColor(sigui::Button& button) {
  ring_->set_frame(button.frame());
  ring_->set_hidden(false);
  // The tint colour is what gets reported, which is why ViewDidLoad sets it to the palette entry
  // as well as the background.
  if (completion) completion(button.tint_color());
}

}  // namespace pods
