/*
 * Turns a request for a menu into an anchor in page space, and later turns that anchor back into a
 * target rectangle in canvas points. A request is first checked against the viewport; if it
 * passes, visible is set and the show is posted to the main loop, where the zoom in force at that
 * moment decides the final place. Pans and turns go through updateLocation, which works out the
 * canvas position again from the stored page point. The search for a place around a rectangle
 * stands apart and uses only its arguments. The controller is held weakly, so the manager is
 * looked up again on each use and may be null.
 */
#include "viewer/ui/pv_doc_view_context_menu.h"

#include <algorithm>
#include <cmath>

#include "platform/dispatch/main_loop.h"
#include "platform/ui/application.h"
#include "viewer/core/kn_doc_view_manager.h"
#include "viewer/core/kn_utils.h"

namespace folivo {
namespace {

// The screen point of a canvas point: the positive scroll offsets taken off.
nq::IntegralPoint positiveOffset(const KNDocViewManager& manager) {
  const nq::IntegralPoint offset = manager.getScrollOffset();
  // A negative offset counts as 0: {-40, 120} gives {0, 120}.
  return {std::max(offset.x, 0), std::max(offset.y, 0)};
}

// The far edges count as on screen: with a width of 1000, x 1000 passes and 1001 does not. The
// coordinates are 64 bits wide so that callers can subtract an offset without overflow.
bool anchorOnScreen(std::int64_t x, std::int64_t y, const nq::IntegralSize& viewport) {
  return x >= 0 && x <= viewport.width && y >= 0 && y <= viewport.height;
}

// Rounds toward zero, so 12.9 gives 12 and -0.5 gives 0. The value must fit in 32 bits, since the
// cast is undefined otherwise.
std::int32_t truncatedPixel(double value) { return static_cast<std::int32_t>(std::trunc(value)); }

}  // namespace

PVDocViewContextMenu::PVDocViewContextMenu(std::weak_ptr<PKNDocControllerProtocol> controller)
    : PVContextMenu(platform::ui::Screen::Main().bounds()), docController(std::move(controller)) {}

// Null when the controller is gone or has no manager. The lock ends on return, so the pointer is
// for use within the calling method and not for keeping.
KNDocViewManager* PVDocViewContextMenu::viewManager() const {
  const std::shared_ptr<PKNDocControllerProtocol> controller = docController.lock();
  return controller ? controller->docViewManager() : nullptr;
}

bool PVDocViewContextMenu::showContextualMenuAtLocation(nq::IntegralPoint point, const nqdoc::PageID& page) {
  // Stored before any check, so location changes even when the call returns false; pageID changes
  // only on success.
  location = point;
  KNDocViewManager* manager = viewManager();
  if (!manager) return false;
  double x = 0, y = 0;
  manager->convertCanvasToPage(x, y, page, point.x, point.y);
  locationInDocSpace = {truncatedPixel(x), truncatedPixel(y)};
  const nq::IntegralPoint offset = positiveOffset(*manager);
  // The point is in canvas pixels and the viewport in screen pixels, so the scroll offset comes
  // off first: canvas y 900 at offset 200 is screen y 700, on screen in a viewport 800 high.
  if (!anchorOnScreen(std::int64_t{point.x} - offset.x, std::int64_t{point.y} - offset.y, manager->getScreenSize())) {
    visible = false;
    return false;
  }
  pageID = page;
  const double scale = nq::getScreenScale();
  // A point anchor has no size; the later show reads only its origin.
  const Anchor anchor{pointValueKey(), {locationInDocSpace.x / scale, locationInDocSpace.y / scale, 0, 0}};
  scheduleShow(anchor);
  return true;
}

bool PVDocViewContextMenu::showContextualMenuAtRect(const nq::IntegralRect& rect, const nqdoc::PageID& page) {
  pageID = page;
  KNDocViewManager* manager = viewManager();
  if (!manager) return false;
  const std::int32_t w = manager->getScreenSize().width, h = manager->getScreenSize().height;
  // The rectangle must overlap the viewport, not just touch it: at a width of 1000, an xMin of
  // 1000 or an xMax of 0 fails. The min and max with 0 keep the bounds in order should a dimension
  // be negative.
  const bool qualifies = rect.xMin < std::max(w, 0) && std::min(w, 0) < rect.xMax && rect.yMin < std::max(h, 0) &&
                         std::min(h, 0) < rect.yMax;
  if (!qualifies) {
    visible = false;
    return false;
  }
  // Cut to the viewport, so the anchor covers only the part on screen: x -300..100 becomes 0..100.
  const double x0 = std::max(rect.xMin, std::min(w, 0)), y0 = std::max(rect.yMin, std::min(h, 0));
  const double x1 = std::min(rect.xMax, std::max(w, 0)), y1 = std::min(rect.yMax, std::max(h, 0));
  double ax = 0, ay = 0, bx = 0, by = 0;
  manager->convertScreenToPage(ax, ay, page, x0, y0);
  manager->convertScreenToPage(bx, by, page, x1, y1);
  const std::int32_t px0 = truncatedPixel(ax), py0 = truncatedPixel(ay), px1 = truncatedPixel(bx), py1 = truncatedPixel(by);
  const double scale = nq::getScreenScale();
  // A page conversion can swap the corners, for instance on a turned page, so they are ordered per
  // axis. At scale 2, x values 200 and 60 give left 30 and width 70.
  const double left = std::min(px0, px1) / scale, top = std::min(py0, py1) / scale;
  const Anchor anchor{rectValueKey(),
                      {left, top, std::max(px0, px1) / scale - left, std::max(py0, py1) / scale - top}};
  scheduleShow(anchor);
  return true;
}

void PVDocViewContextMenu::scheduleShow(const Anchor& anchor) {
  // Set now and not in the posted step, so that a dismissal before the next pass has something to
  // clear.
  visible = true;
  // Weak, so a menu released before the next pass is not kept alive and its show does nothing.
  const std::weak_ptr<View> weak = weak_from_this();
  platform::dispatch::MainLoop::Main().Post(
      [weak, anchor] {
        if (const std::shared_ptr<View> self = weak.lock())
          static_cast<PVDocViewContextMenu&>(*self).showMenuWithItemsAfterDelay(anchor);
      },
      "context menu");
}

void PVDocViewContextMenu::showMenuWithItemsAfterDelay(const Anchor& anchor) {
  // A dismissal in between cancels the show.
  if (!visible || !viewManager()) return;
  KNDocViewManager& manager = *viewManager();
  const double scale = nq::getScreenScale();
  platform::ui::Rect target;
  if (anchor.key == rectValueKey()) {
    // The anchor is in points but the conversion takes pixels, so the scale is multiplied in here
    // and divided out again for the target.
    const nq::IntegralRect page{truncatedPixel(anchor.value.MinX() * scale), truncatedPixel(anchor.value.MinY() * scale),
                                truncatedPixel(anchor.value.MaxX() * scale), truncatedPixel(anchor.value.MaxY() * scale)};
    const nq::IntegralRect canvas = rectInScrollSpace(page);
    target = {canvas.xMin / scale, canvas.yMin / scale, (canvas.xMax - canvas.xMin) / scale,
              (canvas.yMax - canvas.yMin) / scale};
  } else {
    double x = 0, y = 0;
    // Converted at the current zoom and layout, which may have changed since the show was
    // requested.
    manager.convertPageToCanvas(x, y, pageID, truncatedPixel(anchor.value.origin.x * scale),
                                truncatedPixel(anchor.value.origin.y * scale));
    target = {x / scale, y / scale, 1, 1};
  }
  // A missing item list is passed on as an empty one.
  show(menuItems.value_or(std::vector<platform::ui::MenuItem>{}), target);
}

nq::IntegralRect PVDocViewContextMenu::rectInScrollSpace(const nq::IntegralRect& rect) const {
  KNDocViewManager* manager = viewManager();
  if (!manager) return {};
  double ax = 0, ay = 0, bx = 0, by = 0;
  manager->convertPageToCanvas(ax, ay, pageID, rect.xMin, rect.yMin);
  manager->convertPageToCanvas(bx, by, pageID, rect.xMax, rect.yMax);
  return {truncatedPixel(std::min(ax, bx)), truncatedPixel(std::min(ay, by)), truncatedPixel(std::max(ax, bx)),
          truncatedPixel(std::max(ay, by))};
}

// Writes only location: neither visible nor a menu already showing is touched here.
void PVDocViewContextMenu::updateLocation() {
  KNDocViewManager* manager = viewManager();
  if (!manager) return;
  double x = 0, y = 0;
  manager->convertPageToCanvas(x, y, pageID, locationInDocSpace.x, locationInDocSpace.y);
  location = {truncatedPixel(x), truncatedPixel(y)};
}

void PVDocViewContextMenu::attachToView() {
  KNDocViewManager* manager = viewManager();
  if (!manager) return;
  set_user_interaction_enabled(true);
  // shared_from_this requires that a shared pointer already owns the menu.
  manager->attachPlatformView(shared_from_this(), nqdoc::PageID{});
  BecomeFirstResponder();
  // Put behind its siblings so that it covers none of them. There is no superview if no handler
  // took the view.
  if (View* host = superview()) host->SendSubviewToBack(this);
}

int PVDocViewContextMenu::calculateContextMenuLocation(const nq::IntegralRect& in, nq::IntegralPoint* point,
                                                       const KNDocViewManager* manager) {
  if (!manager) return 0;
  const std::int32_t w = manager->getScreenSize().width, h = manager->getScreenSize().height;
  const std::int32_t cx = w / 2, cy = h / 2;
  nq::IntegralRect rect = in;
  bool covers_centre = false;
  // Only a rectangle that overlaps the viewport is clamped. One just above it keeps its numbers
  // and can still get a menu: for y -50..-10, the row below is tried at -10 + 72 = 62, which is on
  // screen.
  if (rect.xMin < w && rect.xMax >= 1 && rect.yMin < h && rect.yMax >= 1) {
    rect = {std::max(rect.xMin, 0), std::max(rect.yMin, 0), std::min(rect.xMax, w), std::min(rect.yMax, h)};
    covers_centre = rect.xMin <= cx && cx <= rect.xMax && rect.yMin <= cy && cy <= rect.yMax;
  }
  const nq::IntegralPoint offset = positiveOffset(*manager);
  const nq::IntegralRect canvas{rect.xMin + offset.x, rect.yMin + offset.y, rect.xMax + offset.x,
                                rect.yMax + offset.y};
  const std::int32_t d = canvas.xMax - canvas.xMin;
  // Tried in this order: the middle, then a quarter in from the left, then from the right. After
  // clamping all three are within the width, so the later ones matter only for an unclamped
  // rectangle: x -300..100 gives -100, -200 and 0, and only 0 can pass.
  const std::int32_t xs[] = {canvas.xMin + d / 2, canvas.xMin + d / 4, canvas.xMax - d / 4};
  const auto visibleAt = [&](std::int32_t x, std::int32_t y) {
    return anchorOnScreen(std::int64_t{x} - offset.x, std::int64_t{y} - offset.y, manager->getScreenSize());
  };
  // Above is preferred over below. The room is tested 72 pixels away, but the point returned lies
  // on the rectangle's own edge.
  for (const std::int32_t x : xs)
    if (visibleAt(x, canvas.yMin - 72)) {
      if (point) *point = {x, canvas.yMin};
      return 2;
    }
  for (const std::int32_t x : xs)
    if (visibleAt(x, canvas.yMax + 72)) {
      if (point) *point = {x, canvas.yMax};
      return 1;
    }
  // Reached when the rectangle leaves no room above or below. The viewport's centre lies inside
  // it, and the offset turns that centre into canvas pixels.
  if (covers_centre) {
    if (point) *point = {cx + offset.x, cy + offset.y};
    return 2;
  }
  return 0;
}

}  // namespace folivo
