// The viewing mode on the recording back end: its toolbar's items for a
// plain document, with an outline, with restricted permissions and with a
// share menu; the view-mode icons; the security popover; the top bar's
// back at the viewer's root; the read-only copy; the brightness lock.
#include "app/docscreen/kn_document_mode_viewing.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "app/docscreen/kn_screen_brightness_lock.h"
#include "app/docscreen/pkn_document_view_controller_reader.h"
#include "app/docscreen/pkn_portfolio_view_controller.h"
#include "app/docscreen/testing/reader_scene.h"
#include "app/files/kn_shell_services.h"
#include "viewer/core/kn_doc_view_manager.h"
#include "viewer/ui/kn_document_scrubber.h"
#include "viewer/ui/pkn_doc_view_handler.h"
#include "app/strings/kn_string.h"
#include "platform/ui/popover_presentation_controller.h"
#include "tests/support/testing.h"
#include "viewer/core/kn_prefs.h"

namespace app {
namespace {

using testing::CountedFileInfo;
using testing::ReaderScene;
using testing::ReaderScreen;

// Flexible spaces have no identifier and are dropped, so the result lists the buttons alone, in
// toolbar order.
std::vector<std::string> Items(PKNDocumentViewControllerReader& screen) {
  std::vector<std::string> names;
  for (const auto& item : screen.viewingMode()->toolBarItems()) {
    const std::string& name = screen.viewingMode()->identifierOf(*item);
    if (!name.empty()) names.push_back(name);
  }
  return names;
}

// The objects are numbered from 1 in list order, so "4 0 R" is the fourth string. The catalog
// points to an outline with a single entry, which is enough for the document to have bookmarks.
std::string Outlined(ReaderScene& s) {
  return s.write("outlined.pdf", folivo::testing::WritePdf(
                                     {"<< /Type /Catalog /Pages 2 0 R /Outlines 4 0 R >>",
                                      "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                                      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] >>",
                                      "<< /Type /Outlines /First 5 0 R /Last 5 0 R /Count 1 >>",
                                      "<< /Title (One) /Parent 4 0 R /Dest [3 0 R /Fit] >>"}));
}

// One page and one embedded file, "a.txt".
std::string WithAttachment(ReaderScene& s) {
  // The name tree in object 4 maps "a.txt" to the file specification in object 5, whose stream is
  // object 6. The stream's length of 5 must match "hello" if the text is changed.
  return s.write("attached.pdf", folivo::testing::WritePdf(
                                     {"<< /Type /Catalog /Pages 2 0 R /Names << /EmbeddedFiles 4 0 R >> >>",
                                      "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                                      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] >>",
                                      "<< /Names [(a.txt) 5 0 R] >>",
                                      "<< /Type /Filespec /F (a.txt) /UF (a.txt) /EF << /F 6 0 R >> >>",
                                      "<< /Type /EmbeddedFile /Length 5 >>\nstream\nhello\nendstream"}));
}

// Every row opens its file in a fresh scene, since a mode keeps its first answers on outline,
// restrictions and attachments. The lists are compared whole, so a wrong order fails as well as a
// missing or extra button.
TEST(ViewingMode, TheToolbarShowsWhatAppliesToTheDocument) {
  struct Row {
    const char* name;
    // A function and not a path, because the file can only be written once the row's scene exists.
    std::function<std::string(ReaderScene&)> file;
    bool share_menu;
    std::vector<std::string> items;
  };
  // The three buttons that depend on nothing in the document; the other rows add one button to
  // them.
  const std::vector<std::string> base = {KNDocumentModeViewing::kViewModeButton,
                                         KNDocumentModeViewing::kCommentModeButton,
                                         KNDocumentModeViewing::kFindButton};
  // The restricted row needs the qpdf command to make its file. Where it is not installed the row
  // is left out and the others still run.
  const bool qpdf = testing::HaveCommand("qpdf");
  std::vector<Row> rows = {
      {"plain", [](ReaderScene& s) { return s.pdf("plain.pdf"); }, false, base},
      {"with an outline", Outlined, false,
       {base[0], base[1], base[2], KNDocumentModeViewing::kBookmarksButton}},
      {"with a share menu", [](ReaderScene& s) { return s.pdf("shared.pdf"); }, true,
       {base[0], base[1], base[2], KNDocumentModeViewing::kShareButton}},
      {"with an attached file", WithAttachment, false,
       {base[0], base[1], base[2], KNDocumentModeViewing::kAttachmentsButton}},
  };
  if (qpdf)
    rows.push_back({"printing refused",
                    [](ReaderScene& s) {
                      const std::string plain = s.pdf("open.pdf"), locked = (s.dir / "noprint.pdf").string();
                      // Refusing printing restricts one operation, which is what should bring out
                      // the lock.
                      folivo::testing::RunCommand("qpdf --encrypt '' owner 256 --print=none -- " + plain + " " + locked);
                      return locked;
                    },
                    false, {base[0], base[1], base[2], KNDocumentModeViewing::kSecurityLockButton}});
  for (const Row& row : rows) {
    ReaderScene s;
    // The presenter can be empty of work, because toolBarItems only asks whether one is installed.
    if (row.share_menu) KNDocumentShareMenu::install([](PKNDocumentViewControllerReader&, platform::ui::BarButtonItem&) {});
    s.open(std::make_shared<CountedFileInfo>(row.file(s)));
    ASSERT_NE(ReaderScreen(s), nullptr) << row.name;
    EXPECT_EQ(Items(*ReaderScreen(s)), row.items) << row.name;
    // The presenter is shared by the whole process, so it is removed before the next row, whose
    // toolbar would otherwise gain a share button.
    KNDocumentShareMenu::install(nullptr);
  }
}

// Goes through the button's own action, so it covers the wiring in makeButtons as well as the list
// that opens.
TEST(ViewingMode, TheAttachmentsButtonShowsTheDocumentsEmbeddedFiles) {
  ReaderScene s;
  s.open(std::make_shared<CountedFileInfo>(WithAttachment(s)));
  PKNDocumentViewControllerReader* screen = ReaderScreen(s);
  ASSERT_NE(screen, nullptr);
  // The lookup finds the button even when the toolbar leaves it out, so this alone does not prove
  // it is shown; the toolbar test covers that.
  std::shared_ptr<platform::ui::BarButtonItem> button =
      screen->viewingMode()->buttonWithIdentifier(KNDocumentModeViewing::kAttachmentsButton);
  ASSERT_TRUE(button);
  EXPECT_EQ(button->accessibility_label(), KNString::IDS_ATTACHMENTS_ACCESSIBILITY_LABEL());
  button->Trigger();
  // The list is waited for, since it need not be on top as soon as the action returns.
  EXPECT_TRUE(s.until([&] { return dynamic_cast<PKNPortfolioViewController*>(s.viewer().top_view_controller()); }));
}

// 4 is the value makeButtons starts from when there is no view manager, and 5 lies past the known
// modes; both must reach the default icon.
TEST(ViewingMode, ViewModeIcons) {
  EXPECT_STREQ(KNDocumentModeViewing::iconNameForViewMode(1), "d_continuous");
  EXPECT_STREQ(KNDocumentModeViewing::iconNameForViewMode(2), "d_singlepage");
  EXPECT_STREQ(KNDocumentModeViewing::iconNameForViewMode(3), "R7_ReadModeReflow");
  EXPECT_STREQ(KNDocumentModeViewing::iconNameForViewMode(4), "d_viewmodes");
  EXPECT_STREQ(KNDocumentModeViewing::iconNameForViewMode(5), "d_viewmodes");
}

// Calls the screen's method directly, the same one the lock button's action calls, so an
// unrestricted document will do.
TEST(ViewingMode, TheSecurityPopoverIs320By76PointingDown) {
  ReaderScene s;
  s.open(std::make_shared<CountedFileInfo>(s.pdf("secured.pdf")));
  ASSERT_NE(ReaderScreen(s), nullptr);
  // A bare button serves as the anchor; it need not belong to the toolbar.
  platform::ui::BarButtonItem button;
  auto popover = ReaderScreen(s)->presentSecurityPopover(button);
  ASSERT_NE(popover, nullptr);
  EXPECT_EQ(popover->preferred_content_size().width, 320);
  EXPECT_EQ(popover->preferred_content_size().height, 76);
  EXPECT_EQ(popover->popover_presentation_controller()->permitted_arrow_directions, platform::ui::kArrowDown);
  EXPECT_TRUE(popover->may_be_dismissed());
  // Closed here so that it is gone before the local button it points to.
  popover->Dismiss(false);
}

// The document screen is the first in the viewer's stack here, so suppressing back from the root
// is enough to make the mode refuse it.
TEST(ViewingMode, BackAtTheViewersRootClosesTheDocumentUnlessTheBarBackToAnotherAppOffersIt) {
  ReaderScene s;
  s.open(std::make_shared<CountedFileInfo>(s.pdf("back.pdf")));
  ASSERT_NE(ReaderScreen(s), nullptr);
  KNDocumentModeViewing& mode = *ReaderScreen(s)->viewingMode();
  EXPECT_TRUE(mode.respondsToTopBarAction(KNTopBarAction::kBack));
  EXPECT_TRUE(mode.respondsToTopBarAction(KNTopBarAction::kTools));
  EXPECT_TRUE(mode.respondsToTopBarAction(KNTopBarAction::kUndo));
  // Share is not an action this mode handles in the top bar, so it falls to the default answer.
  EXPECT_FALSE(mode.respondsToTopBarAction(KNTopBarAction::kShare));
  ReaderScreen(s)->setBackFromRootSuppressed(true);
  EXPECT_FALSE(mode.respondsToTopBarAction(KNTopBarAction::kBack));
  // Lifted again before going back, so that the document closes under the ordinary conditions.
  ReaderScreen(s)->setBackFromRootSuppressed(false);
  mode.topBarBack(nullptr);
  s.settle();
  EXPECT_FALSE(s.viewer().documentOpened());
  // The last request shows what closing asked of the shell, after any it made on opening.
  EXPECT_EQ(s.shell->requests().back(), "activatePrimaryViewController 3");
}

// Calls the mode directly, without a tap. The toolbar belongs to the viewer and the top bar to the
// shell, so each direction is checked in both places.
TEST(ViewingMode, HidingTheBarsHidesTheToolbarAndAsksTheShellForTheTopBar) {
  ReaderScene s;
  s.open(std::make_shared<CountedFileInfo>(s.pdf("bars.pdf")));
  ASSERT_NE(ReaderScreen(s), nullptr);
  KNDocumentModeViewing& mode = *ReaderScreen(s)->viewingMode();
  EXPECT_FALSE(s.viewer().toolbar_hidden());
  mode.updateBarsWithVisibility(false);
  EXPECT_TRUE(s.viewer().toolbar_hidden());
  EXPECT_EQ(s.shell->requests().back(), "hideTopBarAndCalculateOffset");
  mode.updateBarsWithVisibility(true);
  EXPECT_FALSE(s.viewer().toolbar_hidden());
  EXPECT_EQ(s.shell->requests().back(), "showTopBarAndCalculateOffset");
}

// The shell's top bar as the app's frame answers it: 44 points moved.
class BarShell final : public KNShellServices {
 public:
  platform::settings::Date currentSessionDate() override { return {}; }
  // Runs the block at once, so nothing is left waiting for a launch that the test does not have.
  void dispatchPostLaunch(std::function<void()> block) override { block(); }
  bool shouldSuppressExternalOpenRequests() override { return false; }
  bool runningUIAutomation() override { return false; }
  void returnToSourceAppForFile(const std::string&) override {}
  // Fixed answers make the scrolling predictable. The mode negates them, so hiding moves the pages
  // by 44 and showing by -44.
  double showTopBarAndCalculateOffset() override { return 44; }
  double hideTopBarAndCalculateOffset() override { return -44; }
};

// A tap on the middle of the page, as the view delivers it.
void TapMiddle(folivo::KNDocViewManager& manager) {
  // The tap is given in the scrolled content's coordinates, so the scroll offset is added to half
  // the view. With an offset of 300 and a height of 800 the tap lands at 700.
  const nq::IntegralPoint offset = manager.getScrollOffset();
  const nq::IntegralSize size = manager.getScreenSize();
  manager.handleTapGesture(0, {offset.x + size.width / 2, offset.y + size.height / 2});
}

// Each row sets the view mode, taps once and checks bars, toolbar and page together. Rows that
// toggle get a second tap, which must bring everything back.
TEST(ViewingMode, ATapOnThePageHidesTheBarsAndTheNextShowsThem) {
  struct Row {
    const char* name;
    folivo::PDFViewMode mode;
    bool edge;  // at the right edge, where a single page turns
    bool toggles;
  };
  const Row rows[] = {
      {"continuous, middle", folivo::PDFViewMode::Continuous, false, true},
      {"single page, middle", folivo::PDFViewMode::SinglePage, false, true},
      {"single page, edge: the page turns instead", folivo::PDFViewMode::SinglePage, true, false},
      {"reflow: taps are the text's", folivo::PDFViewMode::Reflow, false, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    ReaderScene s;
    // Three pages, so the edge tap has a next page to turn to.
    s.open(std::make_shared<CountedFileInfo>(s.pdf("taps.pdf", 3)));
    ASSERT_NE(ReaderScreen(s), nullptr);
    KNDocumentModeViewing& mode = *ReaderScreen(s)->viewingMode();
    ASSERT_NE(mode.tapHandler(), nullptr);
    folivo::KNDocViewManager& manager = *ReaderScreen(s)->docViewManager();
    // Changed after the mode was entered: the tap handler registered then must follow the new view
    // mode.
    manager.setViewMode(row.mode);
    s.settle();
    // Remembered before the tap, to tell a turned page from one that stayed.
    const int page = manager.getCurrentPageIndex();
    if (row.edge) {
      const nq::IntegralPoint offset = manager.getScrollOffset();
      // 2 in from the right edge, where an earlier handler turns the page. The mode then sees the
      // tap as already handled and leaves the bars alone.
      manager.handleTapGesture(0, {offset.x + manager.getScreenSize().width - 2, offset.y + 10});
    } else {
      TapMiddle(manager);
    }
    s.settle();
    EXPECT_EQ(mode.barsVisible(), !row.toggles);
    EXPECT_EQ(s.viewer().toolbar_hidden(), row.toggles);
    EXPECT_EQ(manager.getCurrentPageIndex(), row.edge ? page + 1 : page);
    // The bars never went away in these rows, so a second tap has nothing to restore.
    if (!row.toggles) continue;
    // The screen may have no scrubber, so its fading is checked only where there is one.
    if (ReaderScreen(s)->scrubber()) {
      EXPECT_EQ(ReaderScreen(s)->scrubber()->alpha(), 0);
    }
    TapMiddle(manager);
    s.settle();
    EXPECT_TRUE(mode.barsVisible());
    EXPECT_FALSE(s.viewer().toolbar_hidden());
    if (ReaderScreen(s)->scrubber()) {
      EXPECT_EQ(ReaderScreen(s)->scrubber()->alpha(), 1);
    }
  }
}

// Covers both halves of leaving: the bars are restored and the tap handler is removed. Entering
// again must then register a new one.
TEST(ViewingMode, LeavingTheModeWithTheBarsHiddenShowsThemAndEndsItsTap) {
  ReaderScene s;
  s.open(std::make_shared<CountedFileInfo>(s.pdf("leave.pdf", 2)));
  ASSERT_NE(ReaderScreen(s), nullptr);
  // The pointer stays good through exitMode, which ends the tap but not the mode; the screen still
  // holds it.
  KNDocumentModeViewing* mode = ReaderScreen(s)->viewingMode();
  TapMiddle(*ReaderScreen(s)->docViewManager());
  s.settle();
  // Leaving must start with the bars hidden, or the checks after it would pass without exitMode
  // doing anything.
  ASSERT_FALSE(mode->barsVisible());
  mode->exitMode();
  EXPECT_TRUE(mode->barsVisible());
  EXPECT_FALSE(s.viewer().toolbar_hidden());
  EXPECT_EQ(mode->tapHandler(), nullptr);
  // A tap now reaches no mode.
  TapMiddle(*ReaderScreen(s)->docViewManager());
  s.settle();
  EXPECT_TRUE(mode->barsVisible());
  // Works because exitMode left the handler pointer null, which is the condition enterMode
  // registers on.
  mode->enterMode();
  EXPECT_NE(mode->tapHandler(), nullptr);
}

TEST(ViewingMode, TheBarsMovingKeepThePageAtTheDocumentsEndAndNeverAboveItsTop) {
  ReaderScene s;
  // Installed before the document opens, so every bar move in this test gets the fixed answers.
  // The former shell is kept to be put back at the end.
  const std::shared_ptr<KNShellServices> previous = KNShellServices::install(std::make_shared<BarShell>());
  s.open(std::make_shared<CountedFileInfo>(s.pdf("long.pdf", 12)));
  ASSERT_NE(ReaderScreen(s), nullptr);
  folivo::KNDocViewManager& manager = *ReaderScreen(s)->docViewManager();
  manager.setViewMode(folivo::PDFViewMode::Continuous);
  s.settle();
  platform::ui::ScrollView* scroll = ReaderScreen(s)->activeScrollView();
  ASSERT_NE(scroll, nullptr);
  KNDocumentModeViewing& mode = *ReaderScreen(s)->viewingMode();
  // Worked out afresh on each call, since the view's height changes as the bars come and go.
  const auto bottom = [scroll] { return scroll->content_size().height - scroll->bounds().size.height; };
  // Guarantees room for the last case: with more than 100 to scroll, the middle lies above 50, so
  // moving up 44 does not run into the top.
  ASSERT_GT(bottom(), 100);
  // At the top, hiding moves the offset up by the bar, which stops at 0.
  scroll->SetContentOffset({0, 0}, false);
  // The sum is 0 - 44, which the mode holds at 0.
  mode.updateBarsWithVisibility(false);
  s.settle();
  EXPECT_EQ(scroll->content_offset().y, 0);
  mode.updateBarsWithVisibility(true);
  s.settle();
  // At the end, the bars hidden or shown, the view stays at the end (the
  // pages' view grew or shrank meanwhile).
  for (const bool visible : {false, true}) {
    // Put back at the end before each move, so that both directions start from the same place.
    scroll->SetContentOffset({0, bottom()}, false);
    mode.updateBarsWithVisibility(visible);
    s.settle();
    // The end is read after the move, so this compares with the new end and not the one scrolled
    // to above. The tolerance equals the mode's own.
    EXPECT_NEAR(scroll->content_offset().y, bottom(), 0.5) << visible;
  }
  // In the middle the page keeps its place on screen: up 44 with the bars
  // gone.
  const double middle = bottom() / 2;
  // The loop ended with the bars shown, so this hides them from the ordinary state.
  scroll->SetContentOffset({0, middle}, false);
  mode.updateBarsWithVisibility(false);
  s.settle();
  EXPECT_NEAR(scroll->content_offset().y, middle - 44, 0.5);
  mode.updateBarsWithVisibility(true);
  // The shell is shared by the whole process, and later tests must not get the fixed offsets.
  KNShellServices::install(previous);
}

// Follows the whole exchange: the alert holds the entry back, the copy is made and becomes the
// open file, and a second attempt goes straight through.
TEST(ReadOnlyFiles, AModesEntryOffersACopyInDocumentsThatTheDocumentGoesOnWith) {
  ReaderScene s;
  const std::string path = s.pdf("locked-down.pdf");
  ::chmod(path.c_str(), 0444);
  auto info = std::make_shared<CountedFileInfo>(path);
  s.open(info);
  ASSERT_NE(ReaderScreen(s), nullptr);
  bool went_on = false;
  ReaderScreen(s)->displayAlertIfReadOnlyFileWithCompletion([&] { went_on = true; });
  // The completion must not run while the question is still open.
  EXPECT_FALSE(went_on);
  ASSERT_NE(s.alert(), nullptr);
  EXPECT_EQ(s.alert()->title(), KNString::IDS_READONLY_TITLE_STR());
  EXPECT_TRUE(s.alert()->TriggerAction(KNString::IDS_READONLY_CREATE_COPY_STR()));
  s.settle();
  // Asked of the view manager, so it shows which file the document really goes on with. The text
  // is copied into a string of its own because view gives no ownership.
  const std::string copy(s.manager()->getFile()->getFilePath().view());
  EXPECT_EQ(std::filesystem::path(copy).parent_path().string(), testing::LocalFilesEnvironment::shared().documents());
  // cmp exits with 0 only when the two files are the same byte for byte.
  EXPECT_EQ(folivo::testing::RunCommand("cmp " + testing::Quoted(path) + " " + testing::Quoted(copy)).exit_code, 0);
  EXPECT_TRUE(s.manager()->getFile()->isWritable());
  // The copy is writable: the entry goes on now.
  ReaderScreen(s)->displayAlertIfReadOnlyFileWithCompletion([&] { went_on = true; });
  EXPECT_TRUE(went_on);
  // Nothing counts on the original's file info any more once the document has moved to the copy.
  EXPECT_EQ(info->references, 0);
  ::chmod(path.c_str(), 0644);
  // The documents folder is shared between tests, so the copy is removed by hand.
  std::filesystem::remove(copy);
}

// Time moves only through AdvanceBy, so the timeout is tested without waiting. With the preference
// off the idle timer must stay enabled throughout.
TEST(BrightnessLock, TheDisplayStaysAwakeWhileTheDocumentShowsAsThePreferenceAsks) {
  platform::ui::testing::ManualMainLoop m;
  auto& application = platform::ui::Application::Shared();
  struct Row {
    bool preference;
    bool locked;
  };
  for (const Row& row : {Row{false, false}, Row{true, true}}) {
    folivo::KNPrefs::shared().set_screenBrightnessLock(row.preference);
    KNScreenBrightnessLock lock;
    lock.lockScreenBrightness();
    EXPECT_EQ(application.idle_timer_disabled, row.locked);
    m.loop.AdvanceBy(599);
    // By the second check 599 + 599 = 1198 have passed. The lock could not still hold if this call
    // had not restarted the wait.
    lock.lockScreenBrightness();  // a gesture: the wait starts again
    m.loop.AdvanceBy(599);
    EXPECT_EQ(application.idle_timer_disabled, row.locked);
    // Makes 601 since the last call, so the lock ends between 599 and 601 after a gesture.
    m.loop.AdvanceBy(2);
    EXPECT_FALSE(application.idle_timer_disabled);
    lock.lockScreenBrightness();
    // Unlocking takes effect at once, without the wait running out.
    lock.unlockScreenBrightness();
    EXPECT_FALSE(application.idle_timer_disabled);
  }
  // The preferences are shared, so the lock is left off for the tests that follow.
  folivo::KNPrefs::shared().set_screenBrightnessLock(false);
}

}  // namespace
}  // namespace app
