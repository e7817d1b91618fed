// The page view controller on the recording back end: vertical slots with
// the gap between them, neighbours from the data source, turns by code, by
// a drag of the pages (completed, and let go short), by the wheel and the
// page keys that a page's own scroll view leaves; the appearance calls; a
// drag pulled past a page's edge.
#include "platform/ui/page_view_controller.h"

#include <gtest/gtest.h>

#include "platform/ui/recording_back_end.h"
#include "platform/ui/ui_test_support.h"

namespace platform::ui {
namespace {

using Direction = PageViewController::NavigationDirection;

struct Log {
  std::vector<std::string> lines;
};

class NumberedPage : public ViewController {
 public:
  NumberedPage(int number, Log& log) : number(number), log_(log) {}
  void ViewDidAppear(bool) override { log_.lines.push_back("appear " + std::to_string(number)); }
  void ViewDidDisappear(bool) override { log_.lines.push_back("disappear " + std::to_string(number)); }
  const int number;

 private:
  Log& log_;
};

class Pages : public PageViewController::DataSource, public PageViewController::Delegate {
 public:
  Pages(int count, Log& log) : count_(count), log_(log) {}
  std::shared_ptr<NumberedPage> Make(int n) { return n < 0 || n >= count_ ? nullptr : std::make_shared<NumberedPage>(n, log_); }
  std::shared_ptr<ViewController> ViewControllerBefore(PageViewController&, ViewController& c) override {
    return Make(static_cast<NumberedPage&>(c).number - 1);
  }
  std::shared_ptr<ViewController> ViewControllerAfter(PageViewController&, ViewController& c) override {
    return Make(static_cast<NumberedPage&>(c).number + 1);
  }
  void WillTransitionTo(PageViewController&, const PageViewController::Controllers& pending) override {
    log_.lines.push_back("will turn to " + std::to_string(static_cast<NumberedPage&>(*pending.back()).number));
  }
  void DidFinishAnimating(PageViewController&, bool finished, const PageViewController::Controllers& previous,
                          bool completed) override {
    log_.lines.push_back(std::string(finished ? "finished" : "stopped") + (completed ? " completed from " : " back to ") +
                         std::to_string(static_cast<NumberedPage&>(*previous.back()).number));
  }

 private:
  int count_;
  Log& log_;
};

struct Scene {
  testing::ManualMainLoop m;
  RecordingBackEnd screen{{400, 300}};
  Log log;
  std::shared_ptr<Pages> pages;
  std::shared_ptr<PageViewController> pager =
      std::make_shared<PageViewController>(PageViewController::NavigationOrientation::kVertical, 4);
  explicit Scene(int count = 3, int first = 0) : pages(std::make_shared<Pages>(count, log)) {
    pager->set_data_source(pages);
    pager->set_delegate(pages);
    pager->SetViewControllers({pages->Make(first)}, Direction::kForward, false);
    pager->view()->set_frame({0, 0, 400, 300});
    screen.window()->AddSubview(pager->shared_view());
    screen.window()->LayoutIfNeeded();
  }
  int shown() { return static_cast<NumberedPage&>(*pager->view_controllers().front()).number; }
  int number(ViewController* c) { return c ? static_cast<NumberedPage&>(*c).number : -1; }
  std::vector<std::string> take() { return std::exchange(log.lines, {}); }
};

TEST(PageViewController, PagesSitInVerticalSlotsWithTheGapAndTheShownOneIsAChildThatAppeared) {
  Scene s(3, 1);
  EXPECT_EQ(s.take(), std::vector<std::string>{"appear 1"});
  EXPECT_EQ(s.number(s.pager->before()), 0);
  EXPECT_EQ(s.number(s.pager->after()), 2);
  ScrollView& scroll = *s.pager->scroll_view();
  EXPECT_EQ(scroll.frame(), Rect(0, 0, 400, 304));
  EXPECT_EQ(scroll.content_size(), Size(400, 3 * 304));
  EXPECT_EQ(scroll.content_offset(), Point(0, 304));
  EXPECT_EQ(s.pager->view_controllers().front()->view()->frame(), Rect(0, 304, 400, 300));
  EXPECT_EQ(s.pager->after()->view()->frame(), Rect(0, 608, 400, 300));
  ASSERT_EQ(s.pager->children().size(), 1u);
  EXPECT_EQ(s.pager->children().front(), s.pager->view_controllers().front());
}

TEST(PageViewController, TurningByCodeTellsTheDelegateAndKeepsThePageTurnedAwayAsTheNeighbour) {
  Scene s;
  s.take();
  ViewController* first = s.pager->view_controllers().front().get();
  EXPECT_FALSE(s.pager->TurnPage(Direction::kReverse));  // nothing before the first
  ASSERT_TRUE(s.pager->TurnPage(Direction::kForward));
  EXPECT_TRUE(s.pager->is_turning());
  EXPECT_FALSE(s.pager->TurnPage(Direction::kForward));  // one turn at a time
  s.screen.Wait(1);
  EXPECT_EQ(s.shown(), 1);
  EXPECT_EQ(s.pager->before(), first);
  EXPECT_EQ(s.take(), (std::vector<std::string>{"will turn to 1", "disappear 0", "appear 1", "finished completed from 0"}));
  ASSERT_TRUE(s.pager->TurnPage(Direction::kForward, false));
  EXPECT_EQ(s.shown(), 2);
  EXPECT_EQ(s.pager->after(), nullptr);
  EXPECT_FALSE(s.pager->TurnPage(Direction::kForward));
  EXPECT_EQ(s.pager->scroll_view()->content_offset(), Point(0, 304));
}

TEST(PageViewController, ADragOfThePagesTurnsOrComesBack) {
  Scene s;
  s.take();
  // Up by a third of a page, slowly: back to the page.
  s.screen.Drag({200, 250}, {200, 150}, 10.0, 10);
  s.screen.Wait(2);
  EXPECT_EQ(s.shown(), 0);
  EXPECT_EQ(s.take(), (std::vector<std::string>{"will turn to 1", "finished back to 0"}));
  // Up by most of a page: the next one.
  s.screen.Drag({200, 290}, {200, 20}, 0.5, 10);
  s.screen.Wait(2);
  EXPECT_EQ(s.shown(), 1);
  EXPECT_EQ(s.take(), (std::vector<std::string>{"will turn to 1", "disappear 0", "appear 1", "finished completed from 0"}));
}

TEST(PageViewController, TheWheelAndThePageKeysThatAPageLeavesTurnIt) {
  Scene s;
  s.take();
  // A page without a scroll view of its own takes no wheel: the pages turn,
  // and the rest of the spin goes to that turn.
  EXPECT_TRUE(s.screen.Scroll({200, 150}, 0, 40));
  EXPECT_TRUE(s.screen.Scroll({200, 150}, 0, 40));
  s.screen.Wait(1);
  EXPECT_EQ(s.shown(), 1);
  EXPECT_TRUE(s.screen.Scroll({200, 150}, 0, -40));
  s.screen.Wait(1);
  EXPECT_EQ(s.shown(), 0);
  EXPECT_FALSE(s.screen.Scroll({200, 150}, 0, -40));  // the first page: nothing before
  ScrollView& pager = *s.pager->scroll_view();
  EXPECT_TRUE(pager.KeyPressed("Page_Down"));
  s.screen.Wait(1);
  EXPECT_EQ(s.shown(), 1);
  EXPECT_TRUE(pager.KeyPressed("Page_Up"));
  s.screen.Wait(1);
  EXPECT_EQ(s.shown(), 0);
  EXPECT_FALSE(pager.KeyPressed("Home"));
}

TEST(PageViewController, ADragPulledFarEnoughPastAPagesEdgeTurnsIt) {
  Scene s(3, 1);
  ScrollView page({0, 0, 400, 300});
  page.set_content_size({400, 1000});
  struct Row {
    double offset;
    int shown;
  } rows[] = {{700 + PageViewController::kTurnPullDistance - 1, 1},
              {700 + PageViewController::kTurnPullDistance, 2},
              {-PageViewController::kTurnPullDistance, 1},
              {0, 1}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.offset);
    page.set_bounds({{0, row.offset}, page.bounds().size});
    s.pager->PageScrolledPastEdge(page);
    s.screen.Wait(1);
    EXPECT_EQ(s.shown(), row.shown);
  }
}

TEST(PageViewController, SettingTheDataSourceAgainAsksForTheNeighboursAgain) {
  Scene s(3, 1);
  ViewController* before = s.pager->before();
  s.pager->set_data_source(s.pages);
  EXPECT_EQ(s.pager->before(), nullptr);
  s.screen.window()->LayoutIfNeeded();
  ASSERT_NE(s.pager->before(), nullptr);
  EXPECT_NE(s.pager->before(), before);
  // Showing another page at once: the old one disappears, the delegate
  // hears nothing.
  s.take();
  s.pager->SetViewControllers({s.pages->Make(2)}, Direction::kForward, false);
  EXPECT_EQ(s.take(), (std::vector<std::string>{"disappear 1", "appear 2"}));
  EXPECT_EQ(s.number(s.pager->before()), 1);
  EXPECT_EQ(s.pager->after(), nullptr);
  // The same page again: it stays, without a second appearance.
  s.pager->SetViewControllers({s.pager->view_controllers().front()}, Direction::kForward, false);
  EXPECT_EQ(s.take(), std::vector<std::string>{});
  EXPECT_EQ(s.shown(), 2);
  EXPECT_EQ(s.pager->children().size(), 1u);
}

}  // namespace
}  // namespace platform::ui
