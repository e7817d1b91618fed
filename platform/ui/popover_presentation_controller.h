// How a controller presented as a popover is shown: next to a source view
// (or a rectangle of it) with an arrow pointing at it, in one of the
// permitted directions, the side with the most room first. A tap outside
// the popover dismisses it, unless the tap lands on a passthrough view
// (those take the touch as if no popover were there); the passthrough
// views are observable under "passthroughViews". In a compact width the
// delegate may adapt the presentation to another style.
#pragma once

#include <memory>
#include <vector>

#include "platform/dispatch/observable.h"
#include "platform/ui/bar_button_item.h"
#include "platform/ui/view.h"
#include "platform/ui/view_controller.h"

namespace platform::ui {

enum ArrowDirection { kArrowUp = 1, kArrowDown = 2, kArrowLeft = 4, kArrowRight = 8, kArrowAny = 15 };

class PopoverPresentationController : public dispatch::Observable {
 public:
  class Delegate {
   public:
    virtual ~Delegate() = default;
    // The style to show the popover in for the traits (popover: as it is).
    virtual PresentationStyle AdaptivePresentationStyle(const TraitCollection& traits) {
      return traits.horizontal == SizeClass::kCompact ? PresentationStyle::kFullScreen
                                                      : PresentationStyle::kPopover;
    }
    virtual void PrepareForPopoverPresentation(PopoverPresentationController& popover) {}
    // A tap outside asks first; false keeps the popover.
    virtual bool ShouldDismissPopover(PopoverPresentationController& popover) { return true; }
    virtual void DidDismissPopover(PopoverPresentationController& popover) {}
  };

  static constexpr double kArrowSize = 13;
  static constexpr double kMargin = 10;
  static Size DefaultContentSize() { return {320, 480}; }

  explicit PopoverPresentationController(ViewController& presented) : presented_(presented) {}

  // The source view, else the view of the bar button item it anchors at.
  View* source_view() const;
  void set_source_view(const std::shared_ptr<View>& view) { source_view_ = view; }
  // Anchors at the item's view in its bar (the source view, when set,
  // comes first).
  void set_bar_button_item(const std::shared_ptr<BarButtonItem>& item) { bar_button_item_ = item; }
  BarButtonItem* bar_button_item() const { return bar_button_item_.lock().get(); }
  // In the source view's space; empty: its bounds.
  const Rect& source_rect() const { return source_rect_; }
  void set_source_rect(const Rect& rect) { source_rect_ = rect; }
  int permitted_arrow_directions = kArrowAny;
  // The direction chosen when it was shown.
  ArrowDirection arrow_direction() const { return arrow_direction_; }
  void set_delegate(std::shared_ptr<Delegate> delegate) { delegate_ = delegate; }
  Delegate* delegate() const { return delegate_.lock().get(); }

  std::vector<std::shared_ptr<View>> passthrough_views() const;
  void set_passthrough_views(const std::vector<std::shared_ptr<View>>& views);
  bool IsPassthrough(const View* view) const;

  // The popover's frame in the window, the arrow direction chosen with it.
  Rect FrameInWindow(Size window, Size content);

  // A tap outside the popover's view.
  void TapOutside();
  // The window changed size: the popover goes (its source has moved),
  // whatever its delegate says of taps, and the delegate is told.
  void WindowResized();

 private:
  ViewController& presented_;
  std::weak_ptr<View> source_view_;
  std::weak_ptr<BarButtonItem> bar_button_item_;
  Rect source_rect_;
  ArrowDirection arrow_direction_ = kArrowUp;
  std::weak_ptr<Delegate> delegate_;
  std::vector<std::weak_ptr<View>> passthrough_;
};

}  // namespace platform::ui
