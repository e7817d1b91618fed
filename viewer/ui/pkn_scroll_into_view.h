// What any view may ask of the page scroll view that contains it: switch
// its scrolling off and on (editors do it around taking the keyboard, so
// the focus change scrolls nothing by itself), bring a view into sight,
// and find the form editor that holds the keyboard's focus to bring it
// into sight when the keyboard area changes. Without a page scroll view
// above, nothing happens.
#pragma once

#include "platform/ui/geometry.h"
#include "platform/ui/view.h"

namespace folivo {

// A view that shows something other than itself when asked to be brought
// into sight (the inner text view of a multi-line editor shows its
// container).
class PKNScrollsIntoView {
 public:
  virtual ~PKNScrollsIntoView() = default;
  virtual void scrollToVisibleInContainingPanAndZoomScrollView() = 0;
};

void setScrollEnabledOnContainingPanAndZoomScrollView(platform::ui::View& view, bool enabled);
// The view to show's bounds grown by the padding's width left and right
// and its height above and below, scrolled to by the first page scroll
// view from receiver up (receiver included).
void scrollToVisibleInContainingPanAndZoomScrollView(platform::ui::View& receiver, platform::ui::View& toShow,
                                                     platform::ui::Size padding);
// The receiver itself, with no padding, unless it shows another view.
void scrollToVisibleInContainingPanAndZoomScrollView(platform::ui::View& receiver);
void scrollToVisibleInContainingPanAndZoomScrollViewWithPadding(platform::ui::View& receiver,
                                                                platform::ui::Size padding);
// The receiver or a subview (depth first, in order) is first responder.
bool containsFirstResponder(const platform::ui::View& view);
// A form editor (a PKNPlatformView) holding the first responder is shown
// and answers true; an editor without it answers false without looking
// inside; any other view asks its subviews in order.
bool findFirstResponderAndMakeVisible(platform::ui::View& view);

}  // namespace folivo
