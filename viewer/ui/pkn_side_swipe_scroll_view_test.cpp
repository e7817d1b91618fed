// The single-page swipe view on the recording back end: one page, the
// bounce at both ends, two views during a swipe with the active one kept
// until it settles, the fade beyond two widths, gesture group 0, rotation,
// drag counters and notices, and views recycled over a long document.
#include "viewer/ui/pkn_side_swipe_scroll_view.h"

#include <gtest/gtest.h>

#include <set>

#include "platform/dispatch/notification_center.h"
#include "viewer/core/kn_prefs.h"
#include "viewer/ui/testing/doc_screen.h"

namespace folivo {
namespace {

using platform::ui::Point;
using platform::ui::Rect;
using SwipeNames = PKNSideSwipeScrollViewConstants;

// The window is 1024 points wide: the swipe view is 1044, a page view
// 1024 with 10 on each side.
constexpr double kSlot = 1044;

struct Swipe {
  explicit Swipe(int pages, int width = 600, int height = 800) {
    s.open(s.write("pages.pdf", testing::PagesPdf(pages, width, height)), PDFViewMode::SinglePage);
  }
  PKNSideSwipeScrollView& view() {
    auto* swipe = dynamic_cast<PKNSideSwipeScrollView*>(s.controller->documentViewModeController());
    EXPECT_NE(swipe, nullptr);
    return *swipe;
  }
  // The page indexes of the page views, in subview order.
  std::vector<int> shown() {
    std::vector<int> indexes;
    for (PKNPanAndZoomScrollView* v : view().panAndZoomScrollViews())
      indexes.push_back(s.manager().getPageIndex(v->pageID()));
    return indexes;
  }
  int active() { return s.manager().getPageIndex(view().activePageID()); }
  void goTo(int index, bool animate = false) {
    s.manager().SetCurrentPageID(s.manager().getPageID(index), animate);
    s.settle();
  }
  testing::DocScreen s;
};

struct Notices {
  explicit Notices(std::vector<std::string> names) {
    for (const std::string& name : names)
      observations.push_back(platform::dispatch::NotificationCenter::Default().AddObserver(
          name, nullptr, nullptr, [this](const platform::dispatch::Notification& n) {
            seen.push_back(n.name);
            if (const float* f = n.Info<float>(SwipeNames::kFractionalPageIndexKey)) fractions.push_back(*f);
          }));
  }
  int count(const std::string& name) const { return static_cast<int>(std::count(seen.begin(), seen.end(), name)); }
  std::vector<std::string> seen;
  std::vector<float> fractions;
  std::vector<platform::dispatch::Observation> observations;
};

TEST(SideSwipeScrollView, GeometryAndOnePage) {
  Swipe w(1);
  PKNSideSwipeScrollView& v = w.view();
  EXPECT_EQ(v.frame(), Rect(-10, 0, kSlot, 768));
  EXPECT_TRUE(v.paging_enabled);
  EXPECT_DOUBLE_EQ(v.content_size().width, kSlot);
  ASSERT_EQ(w.shown(), std::vector<int>{0});
  EXPECT_EQ(v.panAndZoomScrollViews()[0]->frame(), Rect(10, 0, 1024, 768)) << "at rest a page fills the window";
  EXPECT_EQ(w.active(), 0);
  // Dragged either way, the one page keeps its one active view.
  for (const double to : {100.0, 900.0}) {
    w.s.screen.Drag({500, 400}, {to, 400}, 0.2, 10, false);
    w.s.settle();
    EXPECT_EQ(w.shown(), std::vector<int>{0});
    EXPECT_EQ(w.active(), 0);
    w.s.screen.TouchUp(1, {to, 400});
    w.s.screen.Wait(1);
  }
  EXPECT_DOUBLE_EQ(v.content_offset().x, 0);
  EXPECT_EQ(v.offsetToPageID(kSlot), nqdoc::PageID{});
  EXPECT_EQ(v.offsetToPageID(-5), w.s.manager().getPageID(0)) << "truncated towards zero";
}

// Past the first and the last page the bounce shows the end page alone.
TEST(SideSwipeScrollView, TheBounceIsClampedAtBothEnds) {
  Swipe w(4);
  struct Case {
    int start;
    double to;
  };
  for (const Case c : {Case{0, 900}, Case{3, 100}}) {
    w.goTo(c.start);
    w.s.screen.Drag({500, 400}, {c.to, 400}, 0.2, 10, false);
    w.s.settle();
    const double x = w.view().content_offset().x;
    EXPECT_TRUE(c.start == 0 ? x < 0 : x > 3 * kSlot) << "pulled past the end: " << x;
    EXPECT_EQ(w.shown(), std::vector<int>{c.start});
    EXPECT_EQ(w.active(), c.start);
    w.s.screen.TouchUp(1, {c.to, 400});
    w.s.screen.Wait(1);
    w.s.settle();
    EXPECT_DOUBLE_EQ(w.view().content_offset().x, c.start * kSlot) << "springs back";
  }
}

TEST(SideSwipeScrollView, DuringASwipeTwoViewsShowAndTheActiveOneIsKeptUntilItSettles) {
  Swipe w(6);
  w.goTo(3);
  ASSERT_EQ(w.shown(), std::vector<int>{3});
  Notices notices({SwipeNames::notificationPageSwipeBegin(), SwipeNames::notificationPageSwipeEnd(),
                   SwipeNames::notificationSideSwipeScrollPageChanged(),
                   PKNPanAndZoomScrollViewConstants::notificationPanBegin(),
                   PKNPanAndZoomScrollViewConstants::notificationPanEnd()});
  const int one = KNPrefs::shared().get_oneFingerScrollCount();
  w.s.screen.Drag({800, 400}, {300, 400}, 0.3, 10, false);
  w.s.settle();
  std::vector<int> during = w.shown();
  std::sort(during.begin(), during.end());
  EXPECT_EQ(during, (std::vector<int>{3, 4}));
  EXPECT_EQ(w.active(), 3);
  EXPECT_EQ(w.s.manager().getPageIndex(w.s.manager().getCurrentPageID()), 3);
  EXPECT_EQ(KNPrefs::shared().get_oneFingerScrollCount(), one + 1);
  w.s.screen.TouchUp(1, {300, 400});
  w.s.screen.Wait(1);
  w.s.settle();
  EXPECT_DOUBLE_EQ(w.view().content_offset().x, 4 * kSlot);
  EXPECT_EQ(w.shown(), std::vector<int>{4});
  EXPECT_EQ(w.active(), 4);
  EXPECT_EQ(w.s.manager().getPageIndex(w.s.manager().getCurrentPageID()), 4) << "the settled page is current";
  EXPECT_EQ(notices.count(SwipeNames::notificationPageSwipeBegin()), 1);
  EXPECT_EQ(notices.count(PKNPanAndZoomScrollViewConstants::notificationPanBegin()), 1)
      << "the page did not pan too: it has no room at its fit zoom";
  EXPECT_EQ(notices.count(PKNPanAndZoomScrollViewConstants::notificationPanEnd()), 1);
  EXPECT_EQ(notices.count(SwipeNames::notificationPageSwipeEnd()), 1);
  ASSERT_FALSE(notices.fractions.empty());
  EXPECT_GT(notices.fractions.front(), 3.0f);
  EXPECT_FLOAT_EQ(notices.fractions.back(), 4.0f);
  // Two fingers count as two.
  const int two = KNPrefs::shared().get_twoFingerScrollCount();
  w.s.screen.TouchDown(1, {700, 300});
  w.s.screen.TouchDown(2, {700, 400});
  for (int i = 1; i <= 10; ++i) {
    w.s.screen.Wait(0.02);
    w.s.screen.TouchMove(1, {700 - 40.0 * i, 300});
    w.s.screen.TouchMove(2, {700 - 40.0 * i, 400});
  }
  w.s.screen.TouchUp(1, {300, 300});
  w.s.screen.TouchUp(2, {300, 400});
  w.s.screen.Wait(1);
  w.s.settle();
  EXPECT_EQ(KNPrefs::shared().get_twoFingerScrollCount(), two + 1);
  EXPECT_EQ(w.active(), 5);
}

// Beyond two widths an animated jump fades out and in (0.3 s each); to a
// neighbour it scrolls; to the active page nothing happens.
TEST(SideSwipeScrollView, GoingToAPageFadesScrollsOrStays) {
  Swipe w(8);
  PKNSideSwipeScrollView& v = w.view();
  w.s.manager().SetCurrentPageID(w.s.manager().getPageID(6), true);
  EXPECT_DOUBLE_EQ(v.content_offset().x, 6 * kSlot) << "the jump is at once";
  EXPECT_DOUBLE_EQ(v.alpha(), 0);
  w.s.screen.Wait(SwipeNames::pageChangeFadeDuration / 2);
  EXPECT_GT(v.presentation_alpha(), 0.1);
  EXPECT_LT(v.presentation_alpha(), 0.9);
  w.s.screen.Wait(SwipeNames::pageChangeFadeDuration / 2 + 0.01);
  EXPECT_DOUBLE_EQ(v.alpha(), 1) << "the second animation brings it back";
  w.s.screen.Wait(SwipeNames::pageChangeFadeDuration);
  EXPECT_DOUBLE_EQ(v.presentation_alpha(), 1);
  w.s.settle();
  EXPECT_EQ(w.active(), 6);

  w.s.manager().SetCurrentPageID(w.s.manager().getPageID(5), true);
  EXPECT_DOUBLE_EQ(v.alpha(), 1);
  w.s.screen.Wait(platform::ui::ScrollView::kAnimationDuration / 2);
  EXPECT_LT(v.content_offset().x, 6 * kSlot);
  EXPECT_GT(v.content_offset().x, 5 * kSlot) << "a neighbour scrolls there";
  w.s.screen.Wait(1);
  w.s.settle();
  EXPECT_DOUBLE_EQ(v.content_offset().x, 5 * kSlot);
  EXPECT_EQ(w.active(), 5);

  v.SetContentOffset({5 * kSlot + 300, 0});  // as a swipe would leave it
  v.didGoToPage(w.s.manager().getPageID(5), true);
  EXPECT_DOUBLE_EQ(v.content_offset().x, 5 * kSlot + 300) << "the active page: nothing";
}

// The keys and the wheel reach the page's own view first (the window asks
// the scroll view under the pointer, then its holders): a page at its fit
// zoom has nothing to scroll, so they turn pages.
TEST(SideSwipeScrollView, KeysAndTheWheelTurnPages) {
  Swipe w(5);
  PKNSideSwipeScrollView& v = w.view();
  const auto key = [&](const std::string& name) {
    const bool taken = v.activePanAndZoomScrollView()->KeyPressed(name);
    w.s.screen.Wait(1);
    w.s.settle();
    return taken;
  };
  const auto wheel = [&](double dy) {
    const bool taken = w.s.screen.window()->HandleScroll({500, 400}, 0, dy);
    w.s.screen.Wait(1);
    w.s.settle();
    return taken;
  };
  struct Step {
    std::string what;  // a key's name, or "wheel" with dy
    double dy;
    int page;
  };
  for (const Step& step : std::vector<Step>{{"End", 0, 4},
                                            {"End", 0, 4},
                                            {"Page_Up", 0, 3},
                                            {"Home", 0, 0},
                                            {"Page_Up", 0, 0},
                                            {"Page_Down", 0, 1},
                                            {"wheel", PKNSideSwipeScrollView::kWheelTurn, 2},
                                            {"wheel", -PKNSideSwipeScrollView::kWheelTurn, 1},
                                            // A touchpad's small steps: a notch's worth turns once.
                                            {"wheel", PKNSideSwipeScrollView::kWheelTurn / 3, 1},
                                            {"wheel", PKNSideSwipeScrollView::kWheelTurn / 3, 1},
                                            {"wheel", PKNSideSwipeScrollView::kWheelTurn / 3, 2}}) {
    if (step.what == "wheel")
      EXPECT_TRUE(wheel(step.dy)) << step.dy;
    else
      key(step.what);
    EXPECT_EQ(w.active(), step.page) << step.what << " " << step.dy;
    EXPECT_DOUBLE_EQ(v.content_offset().x, step.page * kSlot) << step.what;
  }
  // Other keys are not the swipe's; a turn under way takes the notches
  // that follow it (a spun wheel turns one page).
  EXPECT_FALSE(key("a"));
  w.s.screen.window()->HandleScroll({500, 400}, 0, PKNSideSwipeScrollView::kWheelTurn);
  w.s.screen.window()->HandleScroll({500, 400}, 0, PKNSideSwipeScrollView::kWheelTurn);
  w.s.screen.window()->HandleScroll({500, 400}, 0, PKNSideSwipeScrollView::kWheelTurn);
  w.s.screen.Wait(1);
  w.s.settle();
  EXPECT_EQ(w.active(), 3);
  // Swiping switched off (gesture group 0), nothing turns.
  v.disableNavigationGestures();
  key("End");
  EXPECT_EQ(w.active(), 3);
}

TEST(SideSwipeScrollView, GestureGroupZeroSwitchesScrollingOffAndOn) {
  Swipe w(3);
  PKNSideSwipeScrollView& v = w.view();
  w.s.manager().disableGestures(1);
  EXPECT_FALSE(v.scroll_enabled);
  w.s.screen.Drag({800, 400}, {200, 400}, 0.3);
  w.s.screen.Wait(1);
  w.s.settle();
  EXPECT_DOUBLE_EQ(v.content_offset().x, 0);
  w.s.manager().enableGestures(1);
  EXPECT_TRUE(v.scroll_enabled);
  w.s.screen.Drag({800, 400}, {200, 400}, 0.3);
  w.s.screen.Wait(1);
  w.s.settle();
  EXPECT_DOUBLE_EQ(v.content_offset().x, kSlot);
  EXPECT_EQ(w.active(), 1);
}

// A turn of the device between two layouts (a new width, a new
// orientation) keeps the active page; so does a size transition.
TEST(SideSwipeScrollView, RotationKeepsThePage) {
  Swipe w(5);
  w.goTo(3);
  PKNSideSwipeScrollView& v = w.view();
  platform::ui::Screen& screen = platform::ui::Screen::Main();
  const platform::ui::Orientation before = screen.orientation();
  screen.Configure({768, 1024}, screen.scale(), platform::ui::Orientation::kPortrait);
  w.s.controller->view()->set_frame(Rect(0, 0, 768, 1024));
  w.s.settle();
  EXPECT_DOUBLE_EQ(v.bounds().width(), 788);
  EXPECT_DOUBLE_EQ(v.content_offset().x, 3 * 788.0);
  EXPECT_EQ(w.shown(), std::vector<int>{3});
  EXPECT_EQ(w.active(), 3);
  EXPECT_EQ(v.panAndZoomScrollViews()[0]->frame(), Rect(10 + 3 * 788.0, 0, 768, 1024));

  // Half way to the next page (the swipe not settled), a size transition
  // goes back to the active page and keeps it through the resize.
  v.SetContentOffset({3 * 788.0 + 500, 0});
  v.willTransitionToNewSize();
  EXPECT_TRUE(v.transitioningToNewSize());
  EXPECT_DOUBLE_EQ(v.content_offset().x, 3 * 788.0);
  EXPECT_EQ(w.active(), 3);
  screen.Configure({1024, 768}, screen.scale(), before);
  w.s.controller->view()->set_frame(Rect(0, 0, 1024, 768));
  w.s.screen.window()->LayoutIfNeeded();
  EXPECT_DOUBLE_EQ(v.content_offset().x, w.active() * kSlot);
  v.didTransitionToNewSize();
  w.s.settle();
  EXPECT_FALSE(v.transitioningToNewSize());
  EXPECT_DOUBLE_EQ(v.content_offset().x, w.active() * kSlot);
  EXPECT_EQ(w.shown(), std::vector<int>{w.active()});
}

// Swiping through 1,000 pages keeps two page views at most, recycled.
TEST(SideSwipeScrollView, ViewsAreRecycledOverAThousandPages) {
  Swipe w(1000, 60, 80);
  PKNSideSwipeScrollView& v = w.view();
  std::set<PKNPanAndZoomScrollView*> seen;
  std::size_t most = 0;
  for (int i = 0; i < 999; ++i) {
    // Half way, then at rest on the next page.
    for (const double x : {i * kSlot + kSlot / 2, (i + 1) * kSlot}) {
      v.SetContentOffset({x, 0});
      v.LayoutIfNeeded();
      for (PKNPanAndZoomScrollView* p : v.panAndZoomScrollViews()) seen.insert(p);
      most = std::max(most, v.panAndZoomScrollViews().size() + v.recycledPageCount());
    }
    if (i % 100 == 0) w.s.settle();
  }
  EXPECT_EQ(w.shown(), std::vector<int>{999});
  EXPECT_EQ(w.active(), 999);
  EXPECT_LE(most, 3u);
  EXPECT_LE(seen.size(), 3u);
  // After the pages changed the views are dropped and made again.
  v.rebuildPages();
  EXPECT_TRUE(v.panAndZoomScrollViews().empty());
  w.s.settle();
  EXPECT_EQ(w.shown(), std::vector<int>{999});
}

}  // namespace
}  // namespace folivo
