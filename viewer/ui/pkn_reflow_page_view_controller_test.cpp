// The reflow mode's page view controller and its page controllers on the
// recording back end, over pages of flowing text and a picture page: the
// instruction toast 2 s after entry, at most 4 times in all, never without
// a presented screen (the count unchanged) nor for a page known not to
// reflow; page changes that do nothing; paging back to a page's end and on
// to the top of the next; the relative position across a font change; a
// double tap stepping the size round; pinches picking the nearest size
// (exactly 1 leaves it, still reset and tracked); the zoom limits; the
// cannot-reflow toast only on the active page; a second transition
// cancelling the drag; night grey.
#include "viewer/ui/pkn_reflow_page_view_controller.h"

#include <gtest/gtest.h>

#include "pods/building-blocks/analytics_client.h"
#include "pods/building-blocks/test_folders.h"
#include "pods/building-blocks/zfk_analytics.h"
#include "viewer/core/kn_prefs.h"
#include "viewer/core/kn_reflow_view_manager.h"
#include "viewer/core/testing/reflow_text_pdf.h"
#include "viewer/ui/pkn_reflow_scroll_view.h"
#include "viewer/ui/pkn_reflow_scroll_view_controller.h"
#include "viewer/ui/pkn_toast.h"
#include "viewer/ui/pv_analytics.h"
#include "viewer/ui/pv_string.h"
#include "viewer/ui/testing/doc_screen.h"

namespace folivo {
namespace {

using Direction = platform::ui::PageViewController::NavigationDirection;

struct PagesScene : testing::DocScreen {
  pods::testing::TestFolders folders;
  std::shared_ptr<pods::RecordingAnalyticsClient> client = std::make_shared<pods::RecordingAnalyticsClient>();
  std::shared_ptr<pods::ZFKAnalytics> analytics;
  // The full-screen controller the pages are shown in (as the reflow
  // container is), when there is one.
  std::shared_ptr<platform::ui::ViewController> host;

  // Text pages of lines lines, then a picture page; reflow opens on page
  // first.
  explicit PagesScene(int pages = 3, int lines = 60, bool presented = true, int first = 0) {
    pods::userOptInStatus.set(true);
    analytics = pods::ZFKAnalytics::Create(client);
    PVAnalytics::shared().setAnalytics(analytics);
    open(write("text.pdf", testing::ReflowTextPdf(pages, lines)));
    if (presented) {
      host = std::make_shared<platform::ui::ViewController>();
      controller->Present(host, false);
      settle();
      host->view()->AddSubview(controller->pagesView()->shared_from_this());
    }
    manager().SetCurrentPageID(manager().getPageID(first), false);
    enter();
  }
  ~PagesScene() {
    // The list of toasts outlives the test: none is left in it.
    for (const std::shared_ptr<PKNToast>& toast : PKNToast::activeToasts()) toast->dismiss();
    PVAnalytics::shared().setAnalytics(nullptr);
  }
  void enter() {
    manager().setViewMode(PDFViewMode::Reflow);
    settle();
  }
  void leave() {
    manager().setViewMode(PDFViewMode::Continuous);
    settle();
  }
  PKNReflowPageViewController& pages() {
    return *dynamic_cast<PKNReflowPageViewController*>(controller->documentViewModeController());
  }
  PKNReflowScrollViewController& page() { return *pages().activeScrollController(); }
  PKNReflowScrollView& view() { return *page().scrollView(); }
  KNReflowViewManager& reflow() { return *manager().getReflowViewManager(); }
  int activeIndex() { return PKNReflowPageViewController::positionOf(pages().activePageID()); }
  // Settled until the active page's height at the present size is known
  // and laid out.
  void untilLaidOut() {
    for (int i = 0; i < 40; ++i) {
      settle();
      const std::optional<KNReflowInfo> info = reflow().cachedReflowInfo(reflow().keyForPage(view().pageID()));
      if (info && !view().isPendingScrollForward()) return;
    }
    FAIL() << "the page's height never came";
  }
  int toastsSaying(const std::string& key) {
    int n = 0;
    for (const auto& toast : PKNToast::activeToasts()) n += toast->text() == viewerString(key);
    return n;
  }
  std::int64_t shownCount() {
    return platform::settings::UserDefaults::Standard().IntegerForKey(PKNReflowPageViewController::kInstructionPrefKey);
  }
  std::vector<std::string> events() {
    std::vector<std::string> out;
    for (const auto& call : client->calls())
      if (call.operation == "trackAction" && call.name.starts_with("Reflow:")) out.push_back(call.name);
    client->clear();
    return out;
  }
};

TEST(ReflowPageViewController, PagesAreVerticalFourPointsApartOnTheReflowGrey) {
  PagesScene s;
  PKNReflowPageViewController& pages = s.pages();
  EXPECT_EQ(pages.navigation_orientation(), platform::ui::PageViewController::NavigationOrientation::kVertical);
  EXPECT_EQ(pages.inter_page_spacing(), 4);
  EXPECT_EQ(pages.view()->background_color(), platform::ui::Color::Gray(192.0 / 255));
  EXPECT_EQ(s.view().background_color(), platform::ui::Color::Gray(192.0 / 255));
  EXPECT_EQ(s.controller->activeScrollView(), &s.view());
  EXPECT_TRUE(s.view().isActive());
  EXPECT_EQ(s.activeIndex(), 0);
  // The neighbour after waits inactive at its top; there is none before.
  auto* after = dynamic_cast<PKNReflowScrollViewController*>(pages.after());
  ASSERT_NE(after, nullptr);
  EXPECT_EQ(PKNReflowPageViewController::positionOf(after->pageID()), 1);
  EXPECT_FALSE(after->scrollView()->isActive());
  EXPECT_EQ(pages.before(), nullptr);
  KNPrefs::shared().set_nightMode(true);
  s.manager().nightModeToggled(true);
  EXPECT_EQ(pages.view()->background_color(), platform::ui::Color::Gray(1 - 192.0 / 255));
  EXPECT_EQ(s.view().background_color(), platform::ui::Color::Gray(1 - 192.0 / 255));
  KNPrefs::shared().set_nightMode(false);
}

TEST(ReflowPageViewController, TheInstructionToastComesTwoSecondsAfterEntryAtMostFourTimesInAll) {
  PagesScene s;
  const std::string text = viewerString("IDS_REFLOW_TOAST");
  // It names the desktop's keys, not a touch screen's gestures.
  EXPECT_NE(text.find("Ctrl+plus"), std::string::npos) << text;
  EXPECT_NE(text.find("Ctrl+0"), std::string::npos) << text;
  s.m.loop.AdvanceBy(1.9);
  EXPECT_EQ(s.toastsSaying("IDS_REFLOW_TOAST"), 0);
  s.m.loop.AdvanceBy(0.2);
  EXPECT_EQ(s.toastsSaying("IDS_REFLOW_TOAST"), 1);
  EXPECT_EQ(s.shownCount(), 1);
  EXPECT_TRUE(s.pages().didShowInstructionalToast());
  EXPECT_EQ(s.screen.announcements().back(), text);
  const std::shared_ptr<PKNToast> toast = PKNToast::activeToasts().back();
  EXPECT_EQ(toast->style, PKNToast::kStyleInstructional);
  EXPECT_TRUE(toast->label()->IsDescendantOf(s.host->view()));
  // Shown once for the page view controller: a second call does nothing.
  PKNToast::dismissActiveToastsOfAllStyles();
  s.settle();
  s.pages().showInstructionalToastForScrollController(s.page());
  EXPECT_EQ(s.shownCount(), 1);
  // Entering again and again: at most four in all.
  for (int entry = 2; entry <= 6; ++entry) {
    SCOPED_TRACE(entry);
    PKNToast::dismissActiveToastsOfAllStyles();
    s.leave();
    s.m.loop.AdvanceBy(1);
    s.enter();
    s.m.loop.AdvanceBy(2.1);
    EXPECT_EQ(s.toastsSaying("IDS_REFLOW_TOAST"), entry <= 4 ? 1 : 0);
    EXPECT_EQ(s.shownCount(), std::min(entry, 4));
  }
}

TEST(ReflowPageViewController, NoInstructionToastWithoutAPresentedScreenNorOnAPageThatDoesNotReflow) {
  {
    PagesScene s(3, 60, false);
    s.m.loop.AdvanceBy(2.1);
    EXPECT_EQ(s.toastsSaying("IDS_REFLOW_TOAST"), 0);
    EXPECT_EQ(s.shownCount(), 0);
    // Said to a screen reader all the same.
    EXPECT_EQ(s.screen.announcements().back(), viewerString("IDS_REFLOW_TOAST"));
  }
  {
    // The picture page: the cannot-reflow toast once its layout is known,
    // then no instruction.
    PagesScene s(1, 60, true, 1);
    s.untilLaidOut();
    EXPECT_FALSE(s.page().isReflowable());
    EXPECT_EQ(s.toastsSaying("IDS_CANNOT_REFLOW_TOAST"), 1);
    EXPECT_FALSE(s.page().isPendingShowToast());
    s.m.loop.AdvanceBy(2.1);
    EXPECT_EQ(s.toastsSaying("IDS_REFLOW_TOAST"), 0);
    EXPECT_EQ(s.shownCount(), 0);
    EXPECT_EQ(s.view().maximum_zoom_scale, 1);
    EXPECT_EQ(s.view().minimum_zoom_scale, 1);
  }
}

TEST(ReflowPageViewController, TheCannotReflowToastOnlyForTheActivePageInReflowMode) {
  PagesScene s(1, 60);
  s.untilLaidOut();
  // The picture page is the neighbour after: it is known not to reflow
  // but is not active.
  auto* picture = dynamic_cast<PKNReflowScrollViewController*>(s.pages().after());
  ASSERT_NE(picture, nullptr);
  s.settle();
  EXPECT_EQ(s.toastsSaying("IDS_CANNOT_REFLOW_TOAST"), 0);
  picture->showDidNotReflowToast();
  EXPECT_EQ(s.toastsSaying("IDS_CANNOT_REFLOW_TOAST"), 0);
  // Paged to, it says so (its layout known: the event goes too).
  s.events();
  ASSERT_TRUE(s.pages().TurnPage(Direction::kForward, false));
  s.untilLaidOut();
  EXPECT_EQ(s.toastsSaying("IDS_CANNOT_REFLOW_TOAST"), 1);
  EXPECT_EQ(s.events(), std::vector<std::string>{"Reflow:Page Too Complex"});

}

TEST(ReflowPageViewController, GoingToThePageShownADeletedPageOrNoPageDoesNothing) {
  PagesScene s;
  const nqdoc::PageID deleted = s.manager().getPageID(2);
  ASSERT_TRUE(s.manager().deletePages({deleted}, nullptr, nullptr));
  s.settle();
  ASSERT_EQ(PKNReflowPageViewController::positionOf(deleted), morvane::pdf::document::kNoPageIndex);
  const struct {
    const char* name;
    nqdoc::PageID page;
  } rows[] = {{"the page shown", s.pages().activePageID()}, {"a deleted page", deleted}, {"no page", nqdoc::PageID{}}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    platform::ui::ViewController* shown = s.pages().view_controllers().front().get();
    s.pages().didGoToPage(row.page, false);
    s.settle();
    EXPECT_EQ(s.pages().view_controllers().front().get(), shown);
  }
  // Another page: shown, active, and the reader's page.
  s.manager().SetCurrentPageID(s.manager().getPageID(1), false);
  s.settle();
  EXPECT_EQ(s.activeIndex(), 1);
  EXPECT_TRUE(s.view().isActive());
  EXPECT_EQ(s.reflow().getCurrentPage(), s.manager().getPageID(1));
}

TEST(ReflowPageViewController, PagingBackShowsThePagesEndAndPagingOnTheTopOfTheNext) {
  PagesScene s(3, 300);
  s.untilLaidOut();
  ASSERT_GT(s.view().content_size().height, 2 * s.view().bounds().height());
  ASSERT_TRUE(s.pages().TurnPage(Direction::kForward, false));
  s.untilLaidOut();
  EXPECT_EQ(s.activeIndex(), 1);
  EXPECT_EQ(s.view().content_offset().y, 0);
  EXPECT_EQ(s.manager().getCurrentPageIndex(), 1);
  auto* left = dynamic_cast<PKNReflowScrollViewController*>(s.pages().before());
  ASSERT_NE(left, nullptr);
  EXPECT_FALSE(left->scrollView()->isActive());
  ASSERT_TRUE(s.pages().TurnPage(Direction::kReverse, false));
  s.untilLaidOut();
  EXPECT_EQ(s.activeIndex(), 0);
  PKNReflowScrollView& back = s.view();
  EXPECT_EQ(back.content_offset().y, back.content_size().height - back.bounds().height());
  // The manager hears where the reader is on the page paged back to.
  EXPECT_EQ(s.reflow().getReflowPosition(), static_cast<std::int32_t>(back.content_offset().y));
  // The wheel at the page's end turns on, to the top of the next.
  ASSERT_TRUE(s.screen.Scroll({500, 400}, 0, 40));
  s.screen.Wait(1);
  s.untilLaidOut();
  EXPECT_EQ(s.activeIndex(), 1);
  EXPECT_EQ(s.view().content_offset().y, 0);
}

TEST(ReflowPageViewController, ADoubleTapTogglesTheFittedAndALargerSizeAndKeepsTheRelativePosition) {
  PagesScene s(1, 400);
  s.untilLaidOut();
  const double fitted = s.reflow().getFontSize();
  const auto twoUp = static_cast<std::size_t>(std::min(s.reflow().fittedFontSizeIndex() + 2, 5));
  const double larger = KNReflowViewManager::kFontSizes[twoUp];
  ASSERT_GT(larger, fitted);
  s.reflow().setFontSize(3.5);
  s.untilLaidOut();
  PKNReflowScrollView& view = s.view();
  view.SetContentOffset({0, std::trunc(0.4 * view.content_size().height)});
  const nqdoc::PageID page = view.pageID();
  struct Row {
    double from, to;
  };
  for (const Row& row : {Row{3.5, fitted}, Row{fitted, larger}}) {
    SCOPED_TRACE(row.from);
    ASSERT_EQ(s.reflow().getFontSize(), row.from);
    EXPECT_EQ(s.page().wantsDoubleTapGesture(0, page, {}), true);
    EXPECT_EQ(s.page().handleDoubleTapGesture(0, page, {}, false), GestureResponse::HandledAndStop);
    EXPECT_EQ(s.reflow().getFontSize(), row.to);
    const double fraction = s.page().prevContentOffsetFraction();
    EXPECT_NEAR(fraction, 0.4, 0.01);
    s.untilLaidOut();
    // Within the pixel the offset is rounded to.
    EXPECT_NEAR(view.content_offset().y, fraction * view.content_size().height, 1);
    EXPECT_EQ(s.reflow().getReflowPosition(), static_cast<std::int32_t>(view.content_offset().y));
  }
  EXPECT_EQ(s.events(), (std::vector<std::string>{"Reflow:Increment Font", "Reflow:Increment Font"}));
  // A tap on another page passes on; without a view manager it stops.
  const nqdoc::PageID other = s.manager().getPageID(1);
  EXPECT_EQ(s.page().wantsDoubleTapGesture(0, other, {}), false);
  EXPECT_EQ(s.page().handleDoubleTapGesture(0, other, {}, false), GestureResponse::Handled);
  EXPECT_EQ(s.reflow().getFontSize(), larger);
  const std::shared_ptr<platform::ui::ViewController> kept = s.pages().view_controllers().front();
  auto& orphan = static_cast<PKNReflowScrollViewController&>(*kept);
  s.controller->closeDocument();
  EXPECT_EQ(orphan.handleDoubleTapGesture(0, page, {}, false), GestureResponse::HandledAndStop);
}

TEST(ReflowPageViewController, APinchPicksTheNearestFontSizeAndExactlyOneLeavesIt) {
  const struct {
    double factor, to;
    const char* event;
  } rows[] = {{1.3, 2.5, "Reflow:Scale Font Up"}, {0.5, 1.5, "Reflow:Scale Font Down"}, {1, 2.0, "Reflow:Scale Font Down"}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.factor);
    PagesScene s(1, 60);
    s.reflow().setFontSize(2.0);
    s.untilLaidOut();
    s.events();
    PKNReflowScrollView& view = s.view();
    EXPECT_EQ(view.maximum_zoom_scale, 2.0);
    EXPECT_EQ(view.minimum_zoom_scale, 0.75);
    ASSERT_TRUE(view.ZoomAbout({500, 300}, row.factor));
    EXPECT_EQ(s.reflow().getFontSize(), row.to);
    EXPECT_EQ(s.events(), std::vector<std::string>{row.event});
    EXPECT_EQ(view.zoom_scale(), 1);
    EXPECT_FALSE(view.actuallyZooming);
    EXPECT_TRUE(view.scalingContainerView()->transform().IsIdentity());
    s.untilLaidOut();
    EXPECT_EQ(view.content_size().width, view.bounds().width());
  }
}

TEST(ReflowPageViewController, ASecondTransitionWhileOneIsUnderWayCancelsTheDrag) {
  PagesScene s;
  s.untilLaidOut();
  PKNReflowPageViewController& pages = s.pages();
  platform::ui::ScrollView& pager = *pages.scroll_view();
  // The page lets the touches through to the pages' own scroll view.
  s.view().set_user_interaction_enabled(false);
  s.screen.TouchDown(1, {500, 600});
  s.screen.TouchMove(1, {500, 560});
  s.screen.TouchMove(1, {500, 500});
  ASSERT_TRUE(pager.is_dragging());
  ASSERT_NE(pages.viewWillTransitionTo(), nullptr);
  const std::shared_ptr<PKNReflowScrollViewController> other =
      PKNReflowScrollViewController::initWithPageID(s.manager().getPageID(2), std::static_pointer_cast<PKNReflowPageViewController>(pages.shared_from_this()));
  pages.WillTransitionTo(pages, {other});
  EXPECT_EQ(pages.viewWillTransitionTo(), nullptr);
  EXPECT_FALSE(pager.is_dragging());
  s.screen.TouchUp(1, {500, 500});
  s.screen.Wait(2);
  EXPECT_EQ(s.activeIndex(), 0);
}

TEST(ReflowPageViewController, APageChangeStillQueuedWhenTheDocumentClosesAsksNothingOfIt) {
  PagesScene s;
  const std::shared_ptr<PKNReflowPageViewController> pages =
      std::static_pointer_cast<PKNReflowPageViewController>(s.pages().shared_from_this());
  // Queued, then the document goes (its page maps with it).
  pages->rebuildPages();
  s.controller->closeDocument();
  s.settle();
  s.m.loop.AdvanceBy(2.1);
  EXPECT_EQ(pages->before(), nullptr);
  EXPECT_EQ(pages->after(), nullptr);
  EXPECT_FALSE(pages->didShowInstructionalToast());
}

}  // namespace
}  // namespace folivo
