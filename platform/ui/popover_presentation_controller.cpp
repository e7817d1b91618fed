/*
 * Works out where a popover goes beside its anchor, and dismisses it. FrameInWindow takes the
 * anchor from source_view, picks a side, records the matching arrow and clamps the frame into the
 * window, so arrow_direction reflects the latest such call. TapOutside and WindowResized both go
 * through the presented controller's Dismiss, whose callback tells the delegate if it still
 * exists.
 */
#include "platform/ui/popover_presentation_controller.h"

#include <algorithm>

#include "platform/ui/window.h"

namespace platform::ui {

std::vector<std::shared_ptr<View>> PopoverPresentationController::passthrough_views() const {
  std::vector<std::shared_ptr<View>> out;
  // Views that have since been destroyed are left out, so the result can be shorter than the list
  // that was set.
  for (const auto& weak : passthrough_)
    if (auto view = weak.lock()) out.push_back(view);
  return out;
}

void PopoverPresentationController::set_passthrough_views(const std::vector<std::shared_ptr<View>>& views) {
  WillChange("passthroughViews");
  passthrough_.assign(views.begin(), views.end());
  DidChange("passthroughViews");
}

View* PopoverPresentationController::source_view() const {
  if (View* view = source_view_.lock().get()) return view;
  const std::shared_ptr<BarButtonItem> item = bar_button_item_.lock();
  // The bar keeps the item's view alive while it shows the item.
  return item ? item->view().get() : nullptr;
}

bool PopoverPresentationController::IsPassthrough(const View* view) const {
  for (const auto& weak : passthrough_)
    if (auto p = weak.lock(); p && view && view->IsDescendantOf(p.get())) return true;
  return false;
}

Rect PopoverPresentationController::FrameInWindow(Size window, Size content) {
  Rect anchor;
  if (View* source = source_view()) {
    const Rect local = source_rect_.IsEmpty() ? source->bounds() : source_rect_;
    anchor = source->ConvertRectTo(local, nullptr);
  } else {
    // With nothing to point at, an empty anchor in the middle of the window stands in.
    anchor = Rect(window.width / 2, window.height / 2, 0, 0);
  }
  const double w = std::min(content.width, window.width - 2 * kMargin);
  const double h = std::min(content.height, window.height - 2 * kMargin);
  const double room[4] = {window.height - anchor.MaxY(), anchor.MinY(), window.width - anchor.MaxX(),
                          anchor.MinX()};  // below, above, right, left
  // Same order as room: a popover below its anchor has its arrow pointing up, one to the right has
  // it pointing left.
  const ArrowDirection arrows[4] = {kArrowUp, kArrowDown, kArrowLeft, kArrowRight};
  // The first permitted side where it fits, else the one with most room.
  const auto need = [&](int i) { return (i < 2 ? h : w) + kArrowSize + kMargin; };
  // In an 800 by 600 window with content 320 by 480 and an anchor at x 50 to 90, y 100 to 140,
  // below has 460 of the 503 needed and above 100, but right has 710 of 343, so side 2 wins.
  int best = -1;
  for (int i = 0; i < 4 && best < 0; ++i)
    if ((permitted_arrow_directions & arrows[i]) && room[i] >= need(i)) best = i;
  // The strict comparison gives a tie to the earlier side.
  if (best < 0) {
    for (int i = 0; i < 4; ++i)
      if ((permitted_arrow_directions & arrows[i]) && (best < 0 || room[i] > room[best])) best = i;
  }
  // Reached when the mask permits none of the four directions; below is used.
  if (best < 0) best = 0;
  arrow_direction_ = arrows[best];
  double x = 0, y = 0;
  switch (best) {
    case 0: x = anchor.MidX() - w / 2, y = anchor.MaxY() + kArrowSize; break;
    case 1: x = anchor.MidX() - w / 2, y = anchor.MinY() - kArrowSize - h; break;
    case 2: x = anchor.MaxX() + kArrowSize, y = anchor.MidY() - h / 2; break;
    case 3: x = anchor.MinX() - kArrowSize - w, y = anchor.MidY() - h / 2; break;
  }
  // In the example above y is 120 - 240 = -120 and becomes 10. The inner max keeps the upper limit
  // from dropping under the lower one, which std::clamp requires.
  x = std::clamp(x, kMargin, std::max(kMargin, window.width - kMargin - w));
  y = std::clamp(y, kMargin, std::max(kMargin, window.height - kMargin - h));
  return {x, y, w, h};
}

void PopoverPresentationController::WindowResized() {
  // Held by the callback, so the presented controller lives until the callback is released; it
  // must already be owned by a shared_ptr.
  auto keep = presented_.shared_from_this();
  presented_.Dismiss(false, [keep, weak = delegate_, this] {
    if (auto d = weak.lock()) d->DidDismissPopover(*this);
  });
}

void PopoverPresentationController::TapOutside() {
  Delegate* d = delegate();
  // Without a delegate the tap dismisses.
  if (d && !d->ShouldDismissPopover(*this)) return;
  auto keep = presented_.shared_from_this();
  presented_.Dismiss(true, [keep, weak = delegate_, this] {
    if (auto d = weak.lock()) d->DidDismissPopover(*this);
  });
}

}  // namespace platform::ui
