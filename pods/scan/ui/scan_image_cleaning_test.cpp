// The clean-option list on the recording back end: its four rows in order
// with their icons, the check mark on the first row matching the page's
// stored level and flag (none when nothing matches), a tapped row stored and
// saved before the session hears of it (the checked row too), and the
// popover's size.
#include "pods/scan/ui/scan_image_cleaning_view_controller.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "platform/ui/application.h"
#include "platform/ui/popover_presentation_controller.h"
#include "platform/ui/recording_back_end.h"
#include "platform/ui/ui_test_support.h"
#include "pods/building-blocks/test_folders.h"
#include "pods/scan/scan_screen_bridges.h"
#include "pods/scan/scan_strings.h"
#include "pods/scan/scan_test_support.h"
#include "tests/support/testing.h"

namespace pods {
namespace cleaning_test {

namespace ui = platform::ui;

// Keeps the page index of each call in order. The `told` hook runs after the index is recorded and
// inside the call itself, so a test can look at the state of things at the very moment the session
// is told.
class CleanDelegate : public ZFKSImageCleaningViewControllerDelegate {
 public:
  std::function<void(std::size_t)> told;
  std::vector<std::size_t> calls;
  void imageCleanControllerCleanUpdatedForPageIndex(ZFKSImageCleaningViewController&, std::size_t i) override {
    calls.push_back(i);
    if (told) told(i);
  }
};

// The constructor builds a scan with a single page but no screen, so a test can call Store first
// and Open afterwards. That order matters: a cell looks up the stored choice when it is filled,
// and Store does nothing to refresh cells already shown.
class CleanList : public ::testing::Test {
 protected:
  CleanList() {
    InstallScanImageBridge(bridge_);
    document_ = ZFKScanDocument::initWithURL((folder_.path() / "scan").string(), 0.6, 2);
    EXPECT_FALSE(document_->createDocument());
    ScanError error;
    auto page = document_->createPageWithImage(scantest::PatternImage(400, 300), false, false, &error);
    EXPECT_FALSE(error);
    document_->addPage(page);
  }
  ~CleanList() override {
    // Null when a test never called Open or has already dismissed and reset its screen; there is
    // nothing to take down then.
    if (screen_) {
      root_->Dismiss(false);
      m_.loop.AdvanceBy(1);
    }
    // The completion writes to this local by reference, so the loop has to run until it has fired,
    // before the destructor's body ends. The bridge is removed only after that.
    bool done = false;
    document_->shutdownDocumentWithCompletion([&] { done = true; });
    EXPECT_TRUE(scantest::RunMainLoopUntil(m_.loop, [&] { return done; }, 0.05));
    InstallScanImageBridge(nullptr);
    // The window belongs to back_end_, which is destroyed as a member after this body. Clearing
    // the shared application's key window first keeps it from holding on to a window that is gone.
    ui::Application::Shared().set_key_window(nullptr);
  }
  // Changes the page's cleaning data in place, or attaches a new object when the page has none
  // yet.
  void Store(unsigned long long level, bool gray) {
    auto ops = document_->pages()[0]->operations();
    auto clean = ops->clean();
    if (!clean) {
      clean = BBDictionaryBackedProperties::Make<ZFKScanCleaningOperationData>();
      ops->cleanData.set(BBModelPtr(clean));
    }
    clean->cleaningLevel.set(level);
    clean->grayscale.set(gray);
  }
  // Nothing here may load the screen's view before Present: ViewDidLoad works out the popover size
  // once and needs a presenter for it. Both tableView() and options() load the view, so they are
  // for use after this call.
  void Open() {
    back_end_ = std::make_unique<ui::RecordingBackEnd>(ui::Size{480, 740});
    back_end_->window()->set_root_view_controller(root_);
    ui::Application::Shared().set_key_window(back_end_->window());
    screen_ = ZFKSImageCleaningViewControllerImpl::constructWithDocument(document_, 0, delegate_);
    screen_->modal_presentation_style = ui::PresentationStyle::kPopover;
    screen_->popover_presentation_controller()->set_source_view(root_->shared_view());
    root_->Present(screen_, false);
    m_.loop.AdvanceBy(0.5);
  }
  // The rows showing the check mark, read from what the screen draws.
  std::vector<int> Checked() {
    // The check mark's class is local to the screen's source, so it is found by its debug name.
    // Every cell owns one, hidden or not, which is why the hidden flag decides.
    std::vector<int> rows;
    for (ui::ListCell* cell : screen_->tableView()->VisibleCells())
      for (const auto& sub : cell->subviews())
        if (sub->DebugName() == "CleaningCheckMark" && !sub->hidden())
          rows.push_back(cell->index_path().item);
    return rows;
  }
  void TapRow(int row) {
    const ui::Rect r = screen_->tableView()->ConvertRectTo(screen_->tableView()->RectForItem({0, row}), nullptr);
    back_end_->Tap(r.Center());
    m_.loop.AdvanceBy(0.1);
  }
  // Reads the file on disk, not the document in memory, so a match proves that the save took
  // place. A file that can't be opened gives an empty string.
  std::string SavedJson() {
    std::ifstream in(document_->documentJsonUrl());
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }

  ui::testing::ManualMainLoop m_;
  testing::TestFolders folders_;
  std::shared_ptr<scantest::ScriptedBridge> bridge_ = std::make_shared<scantest::ScriptedBridge>();
  folivo::testing::TemporaryDirectory folder_;
  std::shared_ptr<ZFKScanDocument> document_;
  std::shared_ptr<CleanDelegate> delegate_ = std::make_shared<CleanDelegate>();
  std::unique_ptr<ui::RecordingBackEnd> back_end_;
  std::shared_ptr<ui::ViewController> root_ = std::make_shared<ui::ViewController>();
  std::shared_ptr<ZFKSImageCleaningViewControllerImpl> screen_;
};

TEST_F(CleanList, FourRowsInOrderWithTheirIconsAndNames) {
  Open();
  const auto& options = screen_->options();
  ASSERT_EQ(options.size(), 4u);
  struct Row {
    std::string label;
    long level;
    bool gray;
    std::string analytic;
  };
  // The second and third rows share level 2 and differ only in the grey flag, so level alone can't
  // identify a row.
  const Row rows[] = {{ZFKScanStrings::STR_CLEAN_OPTION_ORIGINAL(), 0, false, "original"},
                      {ZFKScanStrings::STR_CLEAN_OPTION_COLOR(), 2, false, "autoColor"},
                      {ZFKScanStrings::STR_CLEAN_OPTION_BLACKWHITE(), 2, true, "grayScale"},
                      {ZFKScanStrings::STR_CLEAN_OPTION_WHITEBOARD(), 6, false, "whiteBoard"}};
  for (std::size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(options[i].label, rows[i].label) << i;
    EXPECT_EQ(options[i].cleanLevel, rows[i].level) << i;
    EXPECT_EQ(options[i].grayscale, rows[i].gray) << i;
    EXPECT_EQ(options[i].analyticLabel, rows[i].analytic) << i;
    EXPECT_EQ(options[i].icon.size(), (ui::Size{28, 28})) << "the scan bundle's icon " << i;
  }
  const auto cells = screen_->tableView()->VisibleCells();
  ASSERT_EQ(cells.size(), 4u);
  for (std::size_t i = 0; i < 4; ++i) {
    EXPECT_TRUE(cells[i]->is_accessibility_element());
    EXPECT_EQ(cells[i]->accessibility_label(), rows[i].label);
  }
}

TEST_F(CleanList, TheCheckMarkIsOnTheFirstRowMatchingTheStoredChoice) {
  struct Case {
    unsigned long long level;
    bool gray;
    std::vector<int> checked;
  };
  // The last three cases match no row: 6 with grey has the fourth row's level but the wrong flag,
  // no row has level 3, and 0 with grey fails on the flag again.
  const Case cases[] = {{0, false, {0}}, {2, false, {1}}, {2, true, {2}}, {6, false, {3}},
                        {6, true, {}},   {3, false, {}},  {0, true, {}}};
  for (const Case& c : cases) {
    Store(c.level, c.gray);
    Open();
    EXPECT_EQ(Checked(), c.checked) << c.level << " " << c.gray;
    EXPECT_EQ(screen_->checkedIndex(), c.checked.empty() ? std::nullopt : std::optional<int>(c.checked[0]));
    // The same root presents the next case's screen, so this one is dismissed and the loop run on
    // before it is dropped.
    root_->Dismiss(false);
    m_.loop.AdvanceBy(1);
    screen_.reset();
  }
}

TEST_F(CleanList, AChoiceIsStoredAndSavedBeforeTheSessionIsTold) {
  Store(0, false);
  Open();
  std::vector<std::string> saved_when_told;
  // Reading the file inside the callback is what proves the order. A read after the tap would also
  // pass if the save came second.
  delegate_->told = [&](std::size_t) { saved_when_told.push_back(SavedJson()); };
  TapRow(2);
  // The delegate gets the page index, 0, and not the tapped row, 2.
  ASSERT_EQ(delegate_->calls, std::vector<std::size_t>{0});
  // Row 0 was checked on opening, so a list holding 2 alone also shows that the old mark was taken
  // away.
  EXPECT_EQ(Checked(), std::vector<int>{2});
  EXPECT_EQ(screen_->checkedIndex(), 2);
  const auto clean = document_->pages()[0]->operations()->clean();
  EXPECT_EQ(clean->cleaningLevel.get(), 2u);
  EXPECT_TRUE(clean->grayscale.get());
  ASSERT_EQ(saved_when_told.size(), 1u);
  EXPECT_NE(saved_when_told[0].find("\"grayscale\":true"), std::string::npos) << saved_when_told[0];
  // The checked row again does it all again.
  TapRow(2);
  EXPECT_EQ(delegate_->calls, (std::vector<std::size_t>{0, 0}));
  TapRow(3);
  EXPECT_EQ(Checked(), std::vector<int>{3});
  // `clean` was fetched before this tap and still shows the new values, so a choice updates the
  // page's existing cleaning object and does not replace it.
  EXPECT_EQ(clean->cleaningLevel.get(), 6u);
  EXPECT_FALSE(clean->grayscale.get());
  EXPECT_NE(SavedJson().find("\"cleaningLevel\":6"), std::string::npos) << SavedJson();
}

TEST_F(CleanList, ThePopoverIsAtLeast220WideAndAsTallAsItsRows) {
  Open();
  const ui::Size size = screen_->preferred_content_size();
  EXPECT_GE(size.width, ZFKSImageCleaningViewControllerImpl::kMinimumWidth);
  // Holds only while four rows fit in the presenter's height, since the screen caps its height
  // there.
  EXPECT_EQ(size.height, 4 * screen_->tableView()->row_height);
  // Not presented: the inherited size.
  auto alone = ZFKSImageCleaningViewControllerImpl::constructWithDocument(document_, 0, delegate_);
  // Loads the view with no presenter, which takes the early return in preferredContentSize.
  alone->view();
  EXPECT_EQ(alone->preferred_content_size(), (ui::Size{0, 0}));
}

}  // namespace cleaning_test
}  // namespace pods
