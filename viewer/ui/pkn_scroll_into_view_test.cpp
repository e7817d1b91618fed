// Views asking their page scroll view: scrolling switched off and on, a
// form editor holding the focus found and brought into view, nothing
// found (and nothing scrolled) without a focus inside, views outside any
// page scroll view left alone.
#include "viewer/ui/pkn_scroll_into_view.h"

#include <gtest/gtest.h>

#include "viewer/ui/pkn_pan_and_zoom_scroll_view.h"
#include "viewer/ui/testing/doc_screen.h"

namespace folivo {
namespace {

using platform::ui::Point;
using platform::ui::Rect;

// A form editor standing over the page: takes the focus.
class EditorView final : public platform::ui::View, public PKNPlatformView {
 public:
  explicit EditorView(const Rect& frame) : View(frame) {}
  bool CanBecomeFirstResponder() const override { return true; }
  nq::IntegralRect getKNRect(KNDocViewManager&) override { return {}; }
  bool shouldHideDuringZoom() override { return false; }
};

// Shows its container when asked to show itself.
class InnerView final : public platform::ui::View, public PKNScrollsIntoView {
 public:
  explicit InnerView(const Rect& frame) : View(frame) {}
  bool CanBecomeFirstResponder() const override { return true; }
  void scrollToVisibleInContainingPanAndZoomScrollView() override {
    folivo::scrollToVisibleInContainingPanAndZoomScrollView(*this, *superview(), {});
  }
};

TEST(ScrollIntoView, AFocusedEditorIsFoundAndShownAndNoFocusScrollsNothing) {
  testing::DocScreen s;
  s.open(s.write("pages.pdf", testing::PagesPdf(6, 600, 800)));
  PKNPanAndZoomScrollView& scroll = s.scroll();
  auto holder = std::make_shared<platform::ui::View>(Rect(0, 1000, 300, 300));
  auto editor = std::make_shared<EditorView>(Rect(10, 100, 100, 40));
  holder->AddSubview(editor);
  scroll.AddSubview(holder);
  EXPECT_FALSE(findFirstResponderAndMakeVisible(scroll));
  s.screen.Wait(1);
  EXPECT_EQ(scroll.content_offset(), (Point{0, 0}));
  ASSERT_TRUE(editor->BecomeFirstResponder());
  EXPECT_TRUE(containsFirstResponder(*holder));
  EXPECT_TRUE(findFirstResponderAndMakeVisible(scroll));
  s.screen.Wait(1);
  EXPECT_EQ(scroll.content_offset().y, 1140 - scroll.bounds().height());
  editor->ResignFirstResponder();
  holder->RemoveFromSuperview();
}

TEST(ScrollIntoView, ScrollingIsSwitchedOnTheContainingViewAndAnInnerViewShowsItsContainer) {
  testing::DocScreen s;
  s.open(s.write("pages.pdf", testing::PagesPdf(6, 600, 800)));
  PKNPanAndZoomScrollView& scroll = s.scroll();
  auto container = std::make_shared<platform::ui::View>(Rect(0, 1000, 200, 200));
  auto inner = std::make_shared<InnerView>(Rect(0, 0, 50, 20));
  container->AddSubview(inner);
  scroll.AddSubview(container);
  setScrollEnabledOnContainingPanAndZoomScrollView(*inner, false);
  EXPECT_FALSE(scroll.scroll_enabled);
  setScrollEnabledOnContainingPanAndZoomScrollView(*inner, true);
  EXPECT_TRUE(scroll.scroll_enabled);
  scrollToVisibleInContainingPanAndZoomScrollView(*inner);
  s.screen.Wait(1);
  EXPECT_EQ(scroll.content_offset().y, 1200 - scroll.bounds().height());
  // Padding grows the rectangle on both sides.
  scroll.SetContentOffset({0, 0});
  scrollToVisibleInContainingPanAndZoomScrollViewWithPadding(*container, {0, 30});
  s.screen.Wait(1);
  EXPECT_EQ(scroll.content_offset().y, 1230 - scroll.bounds().height());
  container->RemoveFromSuperview();
  // Outside any page scroll view: nothing happens.
  auto loose = std::make_shared<InnerView>(Rect(0, 0, 10, 10));
  setScrollEnabledOnContainingPanAndZoomScrollView(*loose, false);
  scrollToVisibleInContainingPanAndZoomScrollViewWithPadding(*loose, {5, 5});
  EXPECT_TRUE(scroll.scroll_enabled);
}

}  // namespace
}  // namespace folivo
