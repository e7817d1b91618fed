/*
 * Finds the page scroll view around a view by walking up its superviews, then switches its
 * scrolling or has it scroll a view into sight. The focus search runs the other way, down the
 * subviews, and hands the editor it finds to the same scrolling functions.
 */
#include "viewer/ui/pkn_scroll_into_view.h"

#include "viewer/ui/pkn_pan_and_zoom_scroll_view.h"

namespace folivo {
namespace {

// The nearest one wins, and the view itself counts; null when the walk passes the root.
PKNPanAndZoomScrollView* containingScrollView(platform::ui::View& view) {
  for (platform::ui::View* v = &view; v; v = v->superview())
    if (auto* scroll = dynamic_cast<PKNPanAndZoomScrollView*>(v)) return scroll;
  return nullptr;
}

}  // namespace

void setScrollEnabledOnContainingPanAndZoomScrollView(platform::ui::View& view, bool enabled) {
  if (PKNPanAndZoomScrollView* scroll = containingScrollView(view)) scroll->scroll_enabled = enabled;
}

void scrollToVisibleInContainingPanAndZoomScrollView(platform::ui::View& receiver, platform::ui::View& toShow,
                                                     platform::ui::Size padding) {
  PKNPanAndZoomScrollView* scroll = containingScrollView(receiver);
  if (!scroll) return;
  // The rectangle is in toShow's own coordinates: bounds of 100 by 20 with padding (10, 5) give
  // (-10, -5, 120, 30).
  const platform::ui::Rect b = toShow.bounds();
  scroll->scrollViewToVisible(toShow, {b.x() - padding.width, b.y() - padding.height, b.width() + 2 * padding.width,
                                       b.height() + 2 * padding.height});
}

void scrollToVisibleInContainingPanAndZoomScrollView(platform::ui::View& receiver) {
  // An implementer must not call this overload on itself, which would recurse without end; the
  // three-argument form does not consult the interface.
  if (auto* forwards = dynamic_cast<PKNScrollsIntoView*>(&receiver))
    forwards->scrollToVisibleInContainingPanAndZoomScrollView();
  else
    scrollToVisibleInContainingPanAndZoomScrollView(receiver, receiver, {});
}

void scrollToVisibleInContainingPanAndZoomScrollViewWithPadding(platform::ui::View& receiver,
                                                                platform::ui::Size padding) {
  // Skips the PKNScrollsIntoView check, so the receiver itself is shown.
  scrollToVisibleInContainingPanAndZoomScrollView(receiver, receiver, padding);
}

bool containsFirstResponder(const platform::ui::View& view) {
  if (view.IsFirstResponder()) return true;
  for (const auto& sub : view.subviews())
    if (containsFirstResponder(*sub)) return true;
  return false;
}

bool findFirstResponderAndMakeVisible(platform::ui::View& view) {
  if (dynamic_cast<PKNPlatformView*>(&view)) {
    if (!containsFirstResponder(view)) return false;
    scrollToVisibleInContainingPanAndZoomScrollView(view);
    return true;
  }
  const auto subviews = view.subviews();  // showing may restack them
  for (const auto& sub : subviews)
    if (findFirstResponderAndMakeVisible(*sub)) return true;
  return false;
}

}  // namespace folivo
