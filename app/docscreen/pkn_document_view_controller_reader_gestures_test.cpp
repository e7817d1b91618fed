// The reader's screen in the view's event stream, on the recording back
// end: the page-turn zones of a 1,000-pixel screen, continuous mode and the
// first and last pages passing the tap on, a tap closing the long-press
// menu; long presses on a read-only file and on one whose permissions
// refuse; the scrubber's threshold and its kind by view mode (none while
// the mode is not known); the fades around view-mode changes; a screen
// reader starting switching to single page.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "app/docscreen/pkn_document_view_controller_reader.h"
#include "app/docscreen/testing/reader_scene.h"
#include "app/strings/kn_string.h"
#include "tests/support/testing.h"
#include "viewer/core/kn_doc_view_manager.h"
#include "viewer/ui/kn_document_scrubber.h"
#include "viewer/ui/kn_document_scrubber_continuous.h"
#include "viewer/ui/kn_document_scrubber_paged.h"
#include "viewer/ui/pv_doc_context_menu.h"

namespace app {
namespace {

using folivo::GestureResponse;
using folivo::PDFViewMode;
using testing::CountedFileInfo;
using testing::ReaderScene;

// The cast gives null when the shown screen is of another type, so the tests assert on the result
// before they dereference it.
PKNDocumentViewControllerReader* GestureScreen(ReaderScene& s) {
  return dynamic_cast<PKNDocumentViewControllerReader*>(s.shown());
}

// The middle of the screen in canvas pixels (on the page at the fit zoom).
folivo::KNPoint Middle(const folivo::KNDocViewManager& manager) {
  // The scroll offset is the canvas position of the screen's top left corner, so half the screen's
  // size added to it is a canvas point: an offset of 300 on a 1,000-pixel screen gives x = 800.
  // The halves are integer divisions and round down.
  const nq::IntegralPoint offset = manager.getScrollOffset();
  const nq::IntegralSize size = manager.getScreenSize();
  return {offset.x + size.width / 2, offset.y + size.height / 2};
}

// Rows set the mode, page and scroll offset, send one tap and check both the answer and the page
// it leaves. On the 1,000-pixel screen x from 0 to 179 turns back, 180 to 820 turns nothing and
// 821 to 999 turns forward, so the two zones differ by one pixel in width.
TEST(ReaderPageTurning, TapZonesOfA1000PixelScreen) {
  ReaderScene s;
  s.open(std::make_shared<CountedFileInfo>(s.pdf("zones.pdf", 3)));
  ASSERT_NE(GestureScreen(s), nullptr);
  PKNDocumentViewControllerReader& screen = *GestureScreen(s);
  folivo::KNDocViewManager& manager = *screen.docViewManager();
  EXPECT_EQ(screen.gesturePriority(), 1001);
  manager.setViewMode(PDFViewMode::SinglePage);
  // A window 1,000 pixels wide.
  s.screen.window()->Resize({1000, 768});
  s.settle();
  struct Row {
    const char* name;
    PDFViewMode mode;
    int page;          // the index before the tap
    int x;             // on screen
    int offset;        // the scroll offset's x
    // Goes in as the tap's last argument: when true, a tap inside a zone (x = 10) must still leave
    // the page alone.
    bool handled_before;
    GestureResponse response;
    int page_after;
  };
  const std::vector<Row> rows = {
      {"left edge", PDFViewMode::SinglePage, 1, 0, 0, false, GestureResponse::HandledAndStop, 0},
      {"last pixel of the left zone", PDFViewMode::SinglePage, 1, 179, 0, false, GestureResponse::HandledAndStop, 0},
      {"first pixel past the left zone", PDFViewMode::SinglePage, 1, 180, 0, false, GestureResponse::NotHandled, 1},
      {"820 turns nothing", PDFViewMode::SinglePage, 1, 820, 0, false, GestureResponse::NotHandled, 1},
      {"821 turns forward", PDFViewMode::SinglePage, 1, 821, 0, false, GestureResponse::HandledAndStop, 2},
      {"right edge", PDFViewMode::SinglePage, 1, 999, 0, false, GestureResponse::HandledAndStop, 2},
      {"the screen's x after the scroll offset", PDFViewMode::SinglePage, 1, 100, 300, false,
       GestureResponse::HandledAndStop, 0},
      {"the canvas x 900 is 600 on screen", PDFViewMode::SinglePage, 1, 600, 300, false, GestureResponse::NotHandled,
       1},
      {"first page passes a left tap on", PDFViewMode::SinglePage, 0, 10, 0, false, GestureResponse::NotHandled, 0},
      {"last page passes a right tap on", PDFViewMode::SinglePage, 2, 990, 0, false, GestureResponse::NotHandled, 2},
      {"an earlier handler took it", PDFViewMode::SinglePage, 1, 10, 0, true, GestureResponse::NotHandled, 1},
      {"continuous turns nothing", PDFViewMode::Continuous, 1, 10, 0, false, GestureResponse::NotHandled, 1},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // The row before may have turned the page or changed the mode, so both are set again here, and
    // the index is asserted before the tap.
    manager.setViewMode(row.mode);
    manager.SetCurrentPageID(manager.getPageID(row.page), false);
    s.settle();
    ASSERT_EQ(manager.getCurrentPageIndex(), row.page);
    // The offset the tap is measured against, as the view reports it.
    manager.getNavigationState()->setScrollOffsetValue({row.offset, manager.getScrollOffset().y});
    // The taps are worked out from this offset and a width of 1,000. If either were different the
    // zones would lie elsewhere, so the test stops here instead of reporting a wrong answer.
    ASSERT_EQ(manager.getScrollOffset().x, row.offset);
    ASSERT_EQ(manager.getScreenSize().width, 1000);
    // The tap is given in canvas pixels. With an offset of 300, a screen x of 100 goes in as 400
    // and must be brought back to 100 to fall in the left zone; 600 goes in as 900, which would
    // turn forward if the offset were not taken off.
    const auto answer =
        screen.handleTapGesture(0, manager.getCurrentPageID(), {row.x + row.offset, 10}, row.handled_before);
    EXPECT_EQ(answer, row.response);
    s.settle();
    EXPECT_EQ(manager.getCurrentPageIndex(), row.page_after);
  }
}

// The comment tools the long-press menu offers, for one test.
struct ScopedMenuTools {
  // The installed tools are shared by the whole process, so the destructor puts back an empty set
  // for the tests that follow. The tool itself does nothing; it is there so that the menu has an
  // entry to offer.
  ScopedMenuTools() { folivo::PVDocContextMenuTools::installed().addStickyNote = [](nq::IntegralPoint, const nqdoc::PageID&) {}; }
  ~ScopedMenuTools() { folivo::PVDocContextMenuTools::installed() = {}; }
};

TEST(ReaderPageTurning, ATapWhileTheLongPressMenuIsUpClosesItAndTurnsNothing) {
  // Declared before the scene and so destroyed after it: the tools stay installed as long as the
  // screen exists.
  ScopedMenuTools tools;
  ReaderScene s;
  s.open(std::make_shared<CountedFileInfo>(s.pdf("menu.pdf", 3)));
  ASSERT_NE(GestureScreen(s), nullptr);
  PKNDocumentViewControllerReader& screen = *GestureScreen(s);
  folivo::KNDocViewManager& manager = *screen.docViewManager();
  manager.setViewMode(PDFViewMode::SinglePage);
  s.settle();
  // A long press on the page's middle opens the menu.
  nqdoc::PageID page = manager.getCurrentPageID();
  const folivo::KNPoint middle = Middle(manager);
  EXPECT_EQ(screen.wantsLongPressGesture(0, page, middle), true);
  EXPECT_EQ(screen.handleLongPressGesture(0, folivo::GesturePhase::Began, page, middle, false),
            GestureResponse::HandledAndStop);
  // The menu pointer doubles as the sign that a menu is up: set after the press began, null again
  // once the tap has closed it.
  ASSERT_NE(screen.docContextMenu(), nullptr);
  EXPECT_TRUE(screen.docContextMenu()->active);
  // Later phases are the menu's own.
  EXPECT_EQ(screen.handleLongPressGesture(0, folivo::GesturePhase::Ended, page, middle, false),
            GestureResponse::Handled);
  EXPECT_EQ(screen.wantsLongPressGesture(0, page, middle), true);
  // A tap in the right zone closes the menu only.
  const std::int32_t width = manager.getScreenSize().width;
  // The answer is Handled, not the HandledAndStop of a page turn. The document is at the first of
  // three pages, where a tap in the right zone could turn forward, so the index staying 0 shows
  // that closing the menu used the tap up.
  EXPECT_EQ(screen.handleTapGesture(0, page, {width - 1, 10}, false), GestureResponse::Handled);
  EXPECT_EQ(screen.docContextMenu(), nullptr);
  EXPECT_EQ(manager.getCurrentPageIndex(), 0);
  // Outside every page there is nothing to press.
  EXPECT_EQ(screen.wantsLongPressGesture(0, page, {-500, -500}), false);
  // The page id passed is still that of a real page, so it is the point that decides the answer.
  EXPECT_EQ(screen.handleLongPressGesture(0, folivo::GesturePhase::Began, page, {-500, -500}, false),
            GestureResponse::NotHandled);
}

TEST(ReaderLongPress, AReadOnlyFileShowsItsAlert) {
  ReaderScene s;
  const std::string path = s.pdf("read-only.pdf");
  ::chmod(path.c_str(), 0444);
  // The mode bits are changed before the file is opened, so the screen meets a read-only file from
  // the start.
  s.open(std::make_shared<CountedFileInfo>(path));
  ASSERT_NE(GestureScreen(s), nullptr);
  {
    PKNDocumentViewControllerReader& screen = *GestureScreen(s);
    folivo::KNDocViewManager& manager = *screen.docViewManager();
    const nqdoc::PageID page = manager.getCurrentPageID();
    const folivo::KNPoint middle = Middle(manager);
    // The press counts as handled and stops there although no menu opens, because the alert is its
    // answer. Compare the refusing document in the next test, where the press is not handled and
    // no alert comes.
    EXPECT_EQ(screen.handleLongPressGesture(0, folivo::GesturePhase::Began, page, middle, false),
              GestureResponse::HandledAndStop);
    EXPECT_EQ(screen.docContextMenu(), nullptr);
    ASSERT_NE(s.alert(), nullptr);
    EXPECT_EQ(s.alert()->title(), KNString::IDS_READONLY_TITLE_STR());
    s.alert()->Dismiss(false);
    s.settle();
  }
  ::chmod(path.c_str(), 0644);
}

TEST(ReaderLongPress, ADocumentRefusingPageObjectsOpensNothing) {
  if (!testing::HaveCommand("qpdf")) GTEST_SKIP() << "qpdf is not installed: the refusing document is not made";
  ReaderScene r;
  const std::string open = r.pdf("open.pdf"), locked = (r.dir / "locked.pdf").string();
  // The command writes a second, 256-bit encrypted file whose permissions refuse modifying,
  // annotating, form filling and assembling. The plain file is its input.
  folivo::testing::RunCommand("qpdf --encrypt '' owner 256 --modify=none --annotate=n --form=n --assemble=n -- " +
                              open + " " + locked);
  r.open(std::make_shared<CountedFileInfo>(locked));
  ASSERT_NE(GestureScreen(r), nullptr);
  PKNDocumentViewControllerReader& screen = *GestureScreen(r);
  folivo::KNDocViewManager& manager = *screen.docViewManager();
  const nqdoc::PageID page = manager.getCurrentPageID();
  const folivo::KNPoint middle = Middle(manager);
  // The manager is asked for its own view of the permissions first. If it allows the operation
  // there is no refusal to test, and the test is skipped instead of failing.
  if (manager.IsOperationPermitted(1, 0, true)) GTEST_SKIP() << "the document's permissions allow page objects";
  EXPECT_EQ(screen.wantsLongPressGesture(0, page, middle), false);
  EXPECT_EQ(screen.handleLongPressGesture(0, folivo::GesturePhase::Began, page, middle, false),
            GestureResponse::NotHandled);
  EXPECT_EQ(screen.docContextMenu(), nullptr);
  EXPECT_EQ(r.alert(), nullptr);
}

// The rows fix two thresholds: without a screen reader four pages show none and five do, with one
// a single page shows none and two do. The mode picks the kind of scrubber, not whether there is
// one.
TEST(ReaderScrubber, FivePagesShowOneOfTheModesKindFourOnlyForAScreenReader) {
  struct Row {
    int pages;
    bool screen_reader;
    PDFViewMode mode;
    bool shown;
  };
  const std::vector<Row> rows = {
      {4, false, PDFViewMode::Continuous, false}, {5, false, PDFViewMode::Continuous, true},
      {5, false, PDFViewMode::SinglePage, true},  {4, true, PDFViewMode::SinglePage, true},
      {1, true, PDFViewMode::SinglePage, false},  {2, true, PDFViewMode::SinglePage, true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(std::to_string(row.pages) + (row.screen_reader ? " pages with a screen reader" : " pages"));
    ReaderScene s;
    s.open(std::make_shared<CountedFileInfo>(s.pdf("scrub.pdf", row.pages)));
    ASSERT_NE(GestureScreen(s), nullptr);
    PKNDocumentViewControllerReader& screen = *GestureScreen(s);
    // The flag belongs to the shared application object and outlasts the row's scene, which is why
    // it is set for both values here and turned off at the end of the row.
    platform::ui::Application::Shared().set_screen_reader_running(row.screen_reader);
    // Set after the flag, because a screen reader starting switches the mode to single page by
    // itself.
    screen.docViewManager()->setViewMode(row.mode);
    screen.reloadScrubber();
    s.settle();
    EXPECT_EQ(screen.scrubber() != nullptr, row.shown);
    if (screen.scrubber()) {
      EXPECT_EQ(screen.scrubber()->superview(), screen.pagesView());
      if (row.mode == PDFViewMode::Continuous) {
        EXPECT_NE(dynamic_cast<folivo::KNDocumentScrubberContinuous*>(screen.scrubber()), nullptr);
        ASSERT_NE(screen.activeScrollView(), nullptr);
        // The scrubber stands in for the scroll view's own vertical indicator, which must not show
        // beside it.
        EXPECT_FALSE(screen.activeScrollView()->shows_vertical_scroll_indicator);
      } else {
        EXPECT_NE(dynamic_cast<folivo::KNDocumentScrubberSinglePage*>(screen.scrubber()), nullptr);
      }
    }
    platform::ui::Application::Shared().set_screen_reader_running(false);
  }
}

TEST(ReaderScrubber, NoneWhileTheViewModeIsNotKnown) {
  ReaderScene s;
  s.open(std::make_shared<CountedFileInfo>(s.pdf("unknown.pdf", 6)));
  ASSERT_NE(GestureScreen(s), nullptr);
  PKNDocumentViewControllerReader& screen = *GestureScreen(s);
  // The value is written straight into the navigation state to get a mode that is not known. With
  // six pages the document is past the threshold, so the mode is the one reason left for having no
  // scrubber.
  screen.docViewManager()->getNavigationState()->setViewModeValue(PDFViewMode::Invalid);
  screen.reloadScrubber();
  EXPECT_EQ(screen.scrubber(), nullptr);
  // No reload is asked for here: the mode change itself has to bring the scrubber back.
  screen.docViewManager()->setViewMode(PDFViewMode::Continuous);
  s.settle();
  EXPECT_NE(screen.scrubber(), nullptr);
}

TEST(ReaderViewModes, FadesComeAfterTheFirstChangeAndNeverIntoReflow) {
  ReaderScene s;
  s.open(std::make_shared<CountedFileInfo>(s.pdf("fades.pdf", 2)));
  ASSERT_NE(GestureScreen(s), nullptr);
  PKNDocumentViewControllerReader& screen = *GestureScreen(s);
  // The first change came with the first layout, without a fade.
  EXPECT_TRUE(screen.haveReceivedInitialViewModeChange());
  struct Row {
    PDFViewMode mode;
    bool fades;
  };
  // The order matters, as a row starts from the mode the row before left. The third row leaves
  // reflow and fades, while the second enters it and does not.
  for (const Row& row : {Row{PDFViewMode::SinglePage, true}, Row{PDFViewMode::Reflow, false},
                         Row{PDFViewMode::SinglePage, true}, Row{PDFViewMode::Continuous, true}}) {
    SCOPED_TRACE(static_cast<int>(row.mode));
    // Lets what the row before started come to an end, so that an animation seen after the change
    // belongs to this change.
    s.settle();
    ASSERT_FALSE(screen.view()->IsAnimating());
    screen.docViewManager()->setViewMode(row.mode);
    EXPECT_EQ(screen.view()->IsAnimating(), row.fades);
    // The view already holds its final alpha while the fade is still running, so code reading it
    // meanwhile does not see a half-faded value.
    EXPECT_EQ(screen.view()->alpha(), 1);
    // The test moves the loop's clock itself; a fade lasting longer than 0.45 would fail the next
    // check.
    s.m.loop.AdvanceBy(0.45);
    EXPECT_FALSE(screen.view()->IsAnimating());
  }
}

TEST(ReaderViewModes, AScreenReaderStartingSwitchesToSinglePageAndStoppingLeavesIt) {
  ReaderScene s;
  s.open(std::make_shared<CountedFileInfo>(s.pdf("reader.pdf", 2)));
  ASSERT_NE(GestureScreen(s), nullptr);
  folivo::KNDocViewManager& manager = *GestureScreen(s)->docViewManager();
  // Starts from continuous mode, so that ending in single page can be put down to the screen
  // reader.
  manager.setViewMode(PDFViewMode::Continuous);
  platform::ui::Application::Shared().set_screen_reader_running(true);
  s.settle();
  EXPECT_EQ(manager.getViewMode(), PDFViewMode::SinglePage);
  platform::ui::Application::Shared().set_screen_reader_running(false);
  s.settle();
  EXPECT_EQ(manager.getViewMode(), PDFViewMode::SinglePage);
}

}  // namespace
}  // namespace app
