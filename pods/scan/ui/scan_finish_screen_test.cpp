// The finish screen on the recording back end: the name rule as a table
// (251 and 252 characters, bytes of UTF-8 counted, blanks, dots, slashes,
// control characters, trimmed ends), the page count's texts, the proposed
// name put back into an emptied field, each way out's report and event,
// a refused name's alert with nothing reported, and the button sizes by
// screen height.
#include "pods/scan/ui/scan_finish_screen_view_controller.h"

#include <gtest/gtest.h>

#include "platform/ui/alert_controller.h"
#include "platform/ui/application.h"
#include "platform/ui/recording_back_end.h"
#include "platform/ui/ui_test_support.h"
#include "pods/building-blocks/analytics_client.h"
#include "pods/building-blocks/test_folders.h"
#include "pods/building-blocks/zfk_analytics.h"
#include "pods/scan/scan_analytics.h"
#include "pods/scan/scan_screen_bridges.h"
#include "pods/scan/scan_strings.h"
#include "pods/scan/scan_test_support.h"
#include "tests/support/testing.h"

namespace pods {
namespace finish_test {

namespace ui = platform::ui;
using Finish = ZFKSFinishScreenViewControllerImpl;

TEST(FinishName, TheRuleAsATable) {
  // The expected text is built from the same string the screen uses, with its placeholder filled
  // in. The 255 includes the extension: 251 bytes of name and 4 of \".pdf\".
  const std::string too_long = [] {
    std::string text = ZFKScanStrings::STR_FILENAME_TOO_LONG_ALERT_MESSAGE();
    ZFKScanStrings::replaceAll(text, "$MAX_LENGTH$", "255");
    return text;
  }();
  const std::string bad = ZFKScanStrings::STR_FILENAME_CONTAINS_BAD_CHARACTERS();
  // An accepted text has a name and an empty message; a refused one has no name and the message to
  // show.
  struct Row {
    std::string text;
    std::optional<std::string> name;
    std::string message;
  };
  // Tells bytes from characters: 126 characters would fit easily, but their 252 bytes and the 4 of
  // the extension make 256, one too many.
  std::string e_acute;
  for (int i = 0; i < 126; ++i) e_acute += "\xC3\xA9";  // 126 characters, 252 bytes
  // The cut at 250 bytes falls between two characters, leaving 125 whole ones, and the added
  // letter brings the name to 251 bytes, the longest allowed. Blanks are trimmed at the ends but
  // kept inside. A dot is refused at the start and accepted further on. The last row is U+0085, a
  // control character that takes two bytes in UTF-8, so a test of single bytes below 0x20 would
  // miss it.
  const std::vector<Row> rows = {
      {std::string(251, 'a'), std::string(251, 'a') + ".pdf", ""},
      {std::string(252, 'a'), std::nullopt, too_long},
      {e_acute, std::nullopt, too_long},
      {e_acute.substr(0, 250) + "a", e_acute.substr(0, 250) + "a.pdf", ""},
      {"  Receipts \t", "Receipts.pdf", ""},
      {"My  scan", "My  scan.pdf", ""},
      {"", std::nullopt, bad},
      {" \t ", std::nullopt, bad},
      {".hidden", std::nullopt, bad},
      {"v1.2 notes", "v1.2 notes.pdf", ""},
      {"a/b", std::nullopt, bad},
      {"../up", std::nullopt, bad},
      {"line\nbreak", std::nullopt, bad},
      {"bell\x07", std::nullopt, bad},
      {"c1\xC2\x85", std::nullopt, bad},
  };
  for (const Row& row : rows) {
    const Finish::Validation got = Finish::ValidateFileName(row.text);
    EXPECT_EQ(got.fileName, row.name) << row.text;
    EXPECT_EQ(got.message, row.message) << row.text;
  }
}

// Writes each report down as one string, so a test can compare kind, name and order in a single
// vector. A missing name is recorded as \"-\".
class Delegate : public ZFKSFinishScreenViewControllerDelegate {
 public:
  std::vector<std::string> calls;
  std::shared_ptr<ui::View> anchor;
  void finishScreenControllerFileNameAction(ZFKSFinishScreenViewController&, const std::optional<std::string>& name,
                                            int action) override {
    // Any action other than kZFKSFinishDone is recorded as a new scan.
    calls.push_back((action == kZFKSFinishDone ? "done " : "new scan ") + name.value_or("-"));
  }
  void finishScreenControllerShareFromView(ZFKSFinishScreenViewController&, const std::shared_ptr<ui::View>& view,
                                           const std::optional<std::string>& name) override {
    anchor = view;
    calls.push_back("share " + name.value_or("-"));
  }
  void finishScreenControllerSaveToZFWithFileName(ZFKSFinishScreenViewController&,
                                                  const std::optional<std::string>& name) override {
    calls.push_back("save " + name.value_or("-"));
  }
};

class FinishScreenTest : public ::testing::Test {
 protected:
  // The members below are already built when this body runs. The bridge and the analytics are
  // installed for the whole process, before the document is created, and the destructor takes them
  // out again.
  FinishScreenTest() {
    InstallScanImageBridge(bridge_);
    userOptInStatus.set(true);
    ZFKScanAnalytics::shared().setAnalytics(ZFKAnalytics::Create(client_));
    document_ = ZFKScanDocument::initWithURL((folder_.path() / "scan").string(), 0.6, 2);
    EXPECT_FALSE(document_->createDocument());
  }
  // The order matters: the screen goes first, then the document is shut down, and only then are
  // the bridge and the analytics removed. The shutdown finishes later and sets a local variable,
  // so the loop has to run until it has reported.
  ~FinishScreenTest() override {
    if (screen_) {
      root_->Dismiss(false);
      m_.loop.AdvanceBy(1);
    }
    bool done = false;
    document_->shutdownDocumentWithCompletion([&] { done = true; });
    EXPECT_TRUE(scantest::RunMainLoopUntil(m_.loop, [&] { return done; }, 0.05));
    InstallScanImageBridge(nullptr);
    ZFKScanAnalytics::shared().setAnalytics(nullptr);
    ui::Application::Shared().set_key_window(nullptr);
  }
  void AddPages(int count) {
    for (int i = 0; i < count; ++i) {
      ScanError error;
      auto page = document_->createPageWithImage(scantest::PatternImage(300, 400), false, false, &error);
      ASSERT_FALSE(error);
      document_->addPage(page);
    }
  }
  // The main screen gets its size before the controller is built, because the button sizes follow
  // from it. The root controller is used again on each call while the back end is replaced, so a
  // test that opens twice dismisses the earlier screen first.
  void Open(ui::Size size = {375, 667}, const std::string& proposed = "Scan Dec 28.pdf") {
    ui::Screen::Main().Configure(size, 1, ui::Orientation::kPortrait);
    back_end_ = std::make_unique<ui::RecordingBackEnd>(size);
    back_end_->window()->set_root_view_controller(root_);
    ui::Application::Shared().set_key_window(back_end_->window());
    screen_ = Finish::constructWithDocument(document_, proposed, delegate_);
    root_->Present(screen_, false);
    m_.loop.AdvanceBy(0.5);
  }
  // Taps are given in window coordinates, so the view's own bounds are converted before the centre
  // is taken.
  ui::Point CentreOf(ui::View* view) { return view->ConvertRectTo(view->bounds(), nullptr).Center(); }
  // Looks only at the topmost presented controller, and gives null when there is none or when it
  // is not an alert.
  ui::AlertController* Alert() {
    return back_end_->presented().empty() ? nullptr : dynamic_cast<ui::AlertController*>(back_end_->presented().back());
  }
  // Selects the whole text before typing, so that the input replaces the proposed name instead of
  // being added to it. Editing is left on; ending it is up to the test.
  void TypeName(const std::string& text) {
    back_end_->Tap(CentreOf(screen_->pdfName()));
    ASSERT_TRUE(screen_->pdfName()->is_editing());
    screen_->pdfName()->set_selected_range({0, screen_->pdfName()->text().size()});
    back_end_->Text(text);
  }
  std::vector<std::string> Actions() const { return client_->names("trackAction"); }

  // Members are destroyed in reverse order, so the screen, the root and the back end go before the
  // document, and the loop goes last.
  ui::testing::ManualMainLoop m_;
  testing::TestFolders folders_;
  std::shared_ptr<scantest::ScriptedBridge> bridge_ = std::make_shared<scantest::ScriptedBridge>();
  std::shared_ptr<RecordingAnalyticsClient> client_ = std::make_shared<RecordingAnalyticsClient>();
  folivo::testing::TemporaryDirectory folder_;
  std::shared_ptr<ZFKScanDocument> document_;
  std::shared_ptr<Delegate> delegate_ = std::make_shared<Delegate>();
  std::unique_ptr<ui::RecordingBackEnd> back_end_;
  std::shared_ptr<ui::ViewController> root_ = std::make_shared<ui::ViewController>();
  std::shared_ptr<Finish> screen_;
};

TEST_F(FinishScreenTest, ThePreviewThePageCountAndTheProposedNameWithoutItsExtension) {
  AddPages(1);
  Open();
  // \"Scan Dec 28.pdf\" loses its extension in the field and in the placeholder alike; it is put
  // back when the name is reported.
  EXPECT_EQ(screen_->pdfName()->text(), "Scan Dec 28");
  EXPECT_EQ(screen_->pdfName()->placeholder, "Scan Dec 28");
  EXPECT_EQ(screen_->pageNumberLabel()->text(), "1 page");
  EXPECT_FALSE(screen_->pdfImageView()->image().empty());
  EXPECT_DOUBLE_EQ(screen_->pdfView()->border_width(), 0.5);
  EXPECT_EQ(screen_->pdfName()->accessibility_label(), ZFKScanStrings::STR_FINISH_NAME_ACCESSIBILITY());
  for (ui::View* row : {screen_->shareButtonView(), screen_->saveZFView(), screen_->restartNewScan()}) {
    EXPECT_TRUE(row->is_accessibility_element());
    EXPECT_FALSE(row->accessibility_label().empty());
    EXPECT_TRUE(row->accessibility_traits() & ui::View::kAccessibilityTraitButton);
  }
}

TEST_F(FinishScreenTest, TwoPagesReadPluralAndNoPageLeavesThePreviewEmpty) {
  AddPages(2);
  Open();
  EXPECT_EQ(screen_->pageNumberLabel()->text(), "2 pages");
  root_->Dismiss(false);
  m_.loop.AdvanceBy(1);
  for (const auto& page : document_->pages()) document_->removePage(page);
  screen_ = Finish::constructWithDocument(document_, "Empty.pdf", delegate_);
  root_->Present(screen_, false);
  m_.loop.AdvanceBy(0.5);
  // The plural starts at two, so an empty document reads with the singular.
  EXPECT_EQ(screen_->pageNumberLabel()->text(), "0 page");
  EXPECT_TRUE(screen_->pdfImageView()->image().empty());
}

TEST_F(FinishScreenTest, EachWayOutReportsTheWholeNameAndItsEvent) {
  AddPages(1);
  Open();
  // The blanks around the name are there to show that each report carries the trimmed text with
  // the extension added.
  TypeName("  Receipts ");
  back_end_->Tap(CentreOf(screen_->viewInTrevixButton()));
  back_end_->Tap(CentreOf(screen_->shareButtonView()));
  back_end_->Tap(CentreOf(screen_->saveZFView()));
  back_end_->Tap(CentreOf(screen_->restartNewScan()));
  EXPECT_EQ(delegate_->calls, (std::vector<std::string>{"done Receipts.pdf", "share Receipts.pdf",
                                                         "save Receipts.pdf", "new scan Receipts.pdf"}));
  // The anchor is the image inside the share row, not the row that was tapped.
  EXPECT_EQ(delegate_->anchor, screen_->shareImageView());
  const std::vector<std::string> actions = Actions();
  for (const char* event : {ZFKScanAnalytics::EVENT_DONE, ZFKScanAnalytics::EVENT_SHAREMENUSTARTED,
                            ZFKScanAnalytics::EVENT_SAVETOZFSTARTED, ZFKScanAnalytics::EVENT_RESTART})
    EXPECT_TRUE(std::any_of(actions.begin(), actions.end(),
                            [&](const std::string& a) { return a.find(event) != std::string::npos; }))
        << event;
  // The screen never goes away by itself.
  EXPECT_EQ(root_->presented_view_controller(), screen_.get());
}

TEST_F(FinishScreenTest, ARefusedNameAlertsReportsNothingAndStaysToBeMended) {
  AddPages(1);
  Open();
  // One byte over the limit: 252 and the 4 of the extension make 256.
  TypeName(std::string(252, 'x'));
  back_end_->Tap(CentreOf(screen_->viewInTrevixButton()));
  ASSERT_NE(Alert(), nullptr);
  EXPECT_EQ(Alert()->title(), ZFKScanStrings::STR_FILENAME_ILLEGAL_ALERT_TITLE());
  // The number shows that the placeholder in the message was filled in.
  EXPECT_NE(Alert()->message().find("255"), std::string::npos);
  ASSERT_EQ(Alert()->actions().size(), 1u);
  EXPECT_EQ(Alert()->actions()[0].title, ZFKScanStrings::STR_BUTTON_TITLE_OK());
  EXPECT_TRUE(delegate_->calls.empty());
  EXPECT_EQ(screen_->pdfName()->text(), std::string(252, 'x'));
  // Other events may have been tracked since opening, so the test is only that the last one is not
  // the done event. The empty check comes first because back() needs an element.
  EXPECT_TRUE(Actions().empty() || Actions().back().find(ZFKScanAnalytics::EVENT_DONE) == std::string::npos);
}

TEST_F(FinishScreenTest, AnEmptiedFieldGetsTheProposedNameBackWhenEditingEnds) {
  AddPages(1);
  Open();
  // By the return key, and by a tap on the background.
  TypeName(" ");
  // A single blank counts as empty, since trimming leaves nothing of it.
  back_end_->Key("Return");
  EXPECT_EQ(screen_->pdfName()->text(), "Scan Dec 28");
  EXPECT_FALSE(screen_->pdfName()->is_editing());
  TypeName("\t");
  // A point close to the window's corner, clear of the field and the buttons, so the tap lands on
  // the background.
  back_end_->Tap({5, 5});
  EXPECT_EQ(screen_->pdfName()->text(), "Scan Dec 28");
  EXPECT_FALSE(screen_->pdfName()->is_editing());
  // A name typed stays.
  TypeName("Kept");
  back_end_->Tap({5, 5});
  EXPECT_EQ(screen_->pdfName()->text(), "Kept");
}

TEST_F(FinishScreenTest, ButtonSizesFollowTheScreensHeight) {
  // The two small rows share a measure: 320x568 goes by its height and 568x320 by its width, 568
  // both times, so both have an inset of 2. No pages are added, as the sizes do not depend on
  // them.
  struct Row {
    ui::Size size;
    double height, inset, corner;
  };
  // Square corners only on a phone held upright; the inset measures its
  // height there and the width otherwise.
  for (const Row& row : {Row{{320, 568}, 48, 2, 4}, Row{{375, 667}, 60, 6, 0}, Row{{568, 320}, 48, 2, 4},
                         Row{{1024, 768}, 60, 6, 4}}) {
    Open(row.size);
    EXPECT_EQ(screen_->doneButtonHeight(), row.height) << row.size.height;
    EXPECT_EQ(screen_->buttonTitleInset(), row.inset) << row.size.height;
    EXPECT_EQ(screen_->viewInTrevixButton()->corner_radius(), row.corner) << row.size.width;
    EXPECT_EQ(screen_->viewInTrevixButton()->frame().height(), row.height);
    // The next Open presents on the same root, so this screen has to be gone by then.
    root_->Dismiss(false);
    m_.loop.AdvanceBy(1);
  }
  // The loop has already dismissed the last screen; an empty pointer keeps the destructor from
  // doing it again.
  screen_.reset();
}

}  // namespace finish_test
}  // namespace pods
