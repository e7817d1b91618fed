// The view-mode menu on the recording back end: its rows, checkmark and
// night switch; continuous and single page chosen in place; reflow closing
// the menu for the reflow container without setting the mode itself; a
// screen reader hiding the mode rows and closing the menu; the popover's
// width with short and long texts; the analytics of a choice.
#include "app/docscreen/pkn_document_mode_menu_view_controller.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>

#include "app/docscreen/kn_document_mode_viewing.h"
#include "app/docscreen/pkn_document_view_controller_reader.h"
#include "app/docscreen/pkn_reflow_container_view_controller.h"
#include "app/docscreen/testing/reader_scene.h"
#include "app/strings/kn_string.h"
#include "platform/ui/font.h"
#include "pods/building-blocks/analytics_client.h"
#include "pods/building-blocks/test_folders.h"
#include "pods/building-blocks/zfk_analytics.h"
#include "viewer/core/kn_doc_view_manager.h"
#include "viewer/core/kn_prefs.h"
#include "viewer/core/testing/viewer_testing.h"
#include "viewer/ui/pv_analytics.h"

namespace app {
namespace {

using platform::ui::IndexPath;
using testing::CountedFileInfo;
using testing::ReaderScene;
using Menu = PKNDocumentModeMenuViewController;

// An environment variable set for a scope, then put back.
class ScopedVariable {
 public:
  ScopedVariable(const char* name, const char* value) : name_(name) {
    // The old value is copied before setenv replaces it. An empty optional means the variable was
    // not set at all, which differs from being set to an empty text.
    if (const char* old = getenv(name)) previous_ = old;
    setenv(name, value, 1);
  }
  // Restores the saved value, or removes the variable if there was none before.
  ~ScopedVariable() { previous_ ? setenv(name_, previous_->c_str(), 1) : unsetenv(name_); }

 private:
  // Only the pointer is kept, and the destructor still uses it, so the name must outlive the
  // object; the callers pass string literals.
  const char* name_;
  std::optional<std::string> previous_;
};

// Null when the shown controller is not a reader screen. The tests assert on this before they call
// Open, which dereferences the result unchecked.
std::shared_ptr<PKNDocumentViewControllerReader> MenuScreen(ReaderScene& s) {
  auto* screen = dynamic_cast<PKNDocumentViewControllerReader*>(s.shown());
  // shared_from_this gives a pointer that shares ownership with the screen's existing owner;
  // wrapping the raw pointer anew would delete the screen twice.
  return screen ? std::static_pointer_cast<PKNDocumentViewControllerReader>(screen->shared_from_this()) : nullptr;
}

// The menu as the view-mode button opens it.
std::shared_ptr<Menu> Open(ReaderScene& s) {
  auto button = MenuScreen(s)->viewingMode()->buttonWithIdentifier(KNDocumentModeViewing::kViewModeButton);
  auto menu = Menu::presentViewControllerFrom(button, MenuScreen(s));
  s.settle();
  return menu;
}

platform::ui::ListCell* Cell(Menu& menu, int section, int item) {
  // Pending layout is done first, so that after a reload the cell returned belongs to the table's
  // present rows.
  menu.menuTableView().LayoutIfNeeded();
  return menu.menuTableView().CellForItem({section, item});
}

// The identifiers of the checked mode rows.
std::vector<std::string> Checked(Menu& menu) {
  // Returns every checked row, not just the first, so a comparison with a one-element vector
  // proves both that the right row is checked and that no other is.
  std::vector<std::string> out;
  for (int row = 0; row < menu.menuTableView().NumberOfItems(0); ++row)
    if (platform::ui::ListCell* cell = Cell(menu, 0, row); cell && Menu::isChecked(*cell))
      out.push_back(cell->accessibility_identifier());
  return out;
}

TEST(ViewModeMenu, ThreeModeRowsAndTheNightRowTheCurrentModeChecked) {
  ReaderScene s;
  s.open(std::make_shared<CountedFileInfo>(s.pdf("menu.pdf", 3)));
  ASSERT_NE(MenuScreen(s), nullptr);
  folivo::KNDocViewManager& manager = *MenuScreen(s)->docViewManager();
  // Set explicitly so that the checkmark expected below does not depend on the mode a document
  // opens in.
  manager.setViewMode(folivo::PDFViewMode::Continuous);
  auto menu = Open(s);
  // An ASSERT, because front() on the next line needs a non-empty list.
  ASSERT_EQ(s.screen.presented().size(), 1u);
  EXPECT_EQ(s.screen.presented().front(), menu.get());
  EXPECT_EQ(menu->modal_presentation_style, platform::ui::PresentationStyle::kPopover);
  EXPECT_EQ(menu->popover_presentation_controller()->permitted_arrow_directions, platform::ui::kArrowDown);
  EXPECT_EQ(menu->view()->accessibility_identifier(), "ViewModeMenu");
  platform::ui::TableView& table = menu->menuTableView();
  ASSERT_EQ(table.NumberOfSections(), 2);
  ASSERT_EQ(table.NumberOfItems(0), 3);
  ASSERT_EQ(table.NumberOfItems(1), 1);
  struct Row {
    int item;
    std::string label, identifier;
  };
  const std::vector<Row> rows = {{0, KNString::IDS_CONTINUOUSSCROLL_COMMAND_LABEL(), "ContinuousPageView"},
                                 {1, KNString::IDS_FITTOSCREEN_COMMAND_LABEL(), "SinglePageView"},
                                 {2, KNString::IDS_REFLOW_COMMAND_LABEL(), "ReadingMode"}};
  for (const Row& row : rows) {
    platform::ui::ListCell* cell = Cell(*menu, 0, row.item);
    ASSERT_NE(cell, nullptr) << row.identifier;
    EXPECT_EQ(cell->reuse_identifier(), Menu::kViewModeCell);
    EXPECT_EQ(cell->accessibility_label(), row.label);
    EXPECT_EQ(cell->accessibility_identifier(), row.identifier);
    EXPECT_EQ(static_cast<platform::ui::TableViewCell*>(cell)->text_label().font().size(), Menu::fontSize);
    EXPECT_TRUE(cell->TakesKeyboardFocus()) << row.identifier << ": the keyboard cannot choose it";
  }
  platform::ui::ListCell* night = Cell(*menu, 1, 0);
  ASSERT_NE(night, nullptr);
  EXPECT_EQ(night->reuse_identifier(), Menu::kNightModeCell);
  EXPECT_EQ(night->accessibility_label(), KNString::IDS_NIGHTMODE_TITLE_LABEL());
  ASSERT_NE(Menu::nightSwitchOf(*night), nullptr);
  EXPECT_FALSE(night->TakesKeyboardFocus()) << "the night row's switch takes the focus, not the row";
  EXPECT_TRUE(Menu::nightSwitchOf(*night)->TakesKeyboardFocus());
  EXPECT_EQ(Menu::nightSwitchOf(*night)->accessibility_label(), KNString::IDS_NIGHTMODE_TITLE_LABEL());
  EXPECT_EQ(Checked(*menu), std::vector<std::string>{"ContinuousPageView"});
  // Continuous is mode 1, and the index is the mode minus 1.
  EXPECT_EQ(menu->viewModeIndex(), 0);

  // Single page: switched at once, the checkmark moves, the menu stays.
  menu->DidSelectItem(table, {0, 1});
  s.settle();
  EXPECT_EQ(manager.getViewMode(), folivo::PDFViewMode::SinglePage);
  EXPECT_EQ(menu->viewModeIndex(), 1);
  EXPECT_EQ(Checked(*menu), std::vector<std::string>{"SinglePageView"});
  // Still one presented controller: choosing a mode in place does not close the menu.
  EXPECT_EQ(s.screen.presented().size(), 1u);
  // The night row does nothing when chosen: its switch acts.
  menu->DidSelectItem(table, {1, 0});
  EXPECT_EQ(manager.getViewMode(), folivo::PDFViewMode::SinglePage);
  menu->Dismiss(false);
}

TEST(ViewModeMenu, TheNightSwitchSetsThePreference) {
  ReaderScene s;
  // Whatever app is registered is replaced by one for this test, since the switch takes its state
  // from KNApp while a flip is written to KNPrefs. The change comes before the document and the
  // menu are opened.
  folivo::KNApp::Destroy();
  folivo::KNApp::Register(new folivo::testing::NightPreferenceApp);
  // A known starting value; without it the first check of the switch could depend on an earlier
  // test.
  folivo::KNPrefs::shared().set_nightMode(false);
  s.open(std::make_shared<CountedFileInfo>(s.pdf("night.pdf")));
  ASSERT_NE(MenuScreen(s), nullptr);
  auto menu = Open(s);
  platform::ui::Switch* night = Menu::nightSwitchOf(*Cell(*menu, 1, 0));
  ASSERT_NE(night, nullptr);
  EXPECT_FALSE(night->on());
  // A user's flip, as a tap on the switch makes it.
  night->set_on(true);
  // The kValueChanged action is what leads to switchChanged, which writes the preference.
  night->SendActions(platform::ui::ControlEvent::kValueChanged);
  EXPECT_TRUE(folivo::KNPrefs::shared().get_nightMode());
  // Opened again, the switch shows the preference.
  menu->Dismiss(false);
  s.settle();
  menu = Open(s);
  // The cell is fetched again from the new menu, because the night pointer above belongs to the
  // menu that was dismissed.
  EXPECT_TRUE(Menu::nightSwitchOf(*Cell(*menu, 1, 0))->on());
  Menu::nightSwitchOf(*Cell(*menu, 1, 0))->set_on(false);
  Menu::nightSwitchOf(*Cell(*menu, 1, 0))->SendActions(platform::ui::ControlEvent::kValueChanged);
  EXPECT_FALSE(folivo::KNPrefs::shared().get_nightMode());
  menu->Dismiss(false);
  s.settle();
}

TEST(ViewModeMenu, AnInvalidViewModeChecksNoRow) {
  ReaderScene s;
  s.open(std::make_shared<CountedFileInfo>(s.pdf("invalid.pdf")));
  ASSERT_NE(MenuScreen(s), nullptr);
  // A menu over a screen without its view manager reads mode 4.
  auto detached = Menu::initWithDocController(nullptr, nullptr);
  // This menu is never presented, so the test itself gives the table a size to lay its cells out
  // in.
  detached->menuTableView().set_frame({0, 0, 320, 200});
  EXPECT_TRUE(Checked(*detached).empty());
  // With no screen to lock there is no manager, and CellForItem then uses -1, which equals no row.
  EXPECT_EQ(detached->viewModeIndex(), -1);
}

TEST(ViewModeMenu, ReflowClosesTheMenuAndOpensTheContainerWhichSwitchesTheMode) {
  ReaderScene s;
  s.open(std::make_shared<CountedFileInfo>(s.pdf("reflow.pdf", 2)));
  ASSERT_NE(MenuScreen(s), nullptr);
  folivo::KNDocViewManager& manager = *MenuScreen(s)->docViewManager();
  // The starting mode matters twice: the container must remember it, and closing the container
  // must bring it back.
  manager.setViewMode(folivo::PDFViewMode::SinglePage);
  auto menu = Open(s);
  menu->DidSelectItem(menu->menuTableView(), {0, 2});
  s.settle();
  // One controller, not two: the menu has gone before the container came up.
  ASSERT_EQ(s.screen.presented().size(), 1u);
  auto* container = dynamic_cast<PKNReflowContainerViewController*>(s.screen.presented().front());
  ASSERT_NE(container, nullptr);
  // 2 is the number of the single-page mode set above.
  EXPECT_EQ(container->previousViewMode(), 2);
  // The menu's reflow branch makes no setViewMode call, so this mode shows that the container did
  // its part.
  EXPECT_EQ(manager.getViewMode(), folivo::PDFViewMode::Reflow);
  // The presentation ended: the picture under it has gone.
  EXPECT_FALSE(container->hasSnapshotView());
  container->Dismiss(false);
  s.settle();
  // Dismissing the container puts back the mode it found.
  EXPECT_EQ(manager.getViewMode(), folivo::PDFViewMode::SinglePage);
}

TEST(ViewModeMenu, AScreenReaderHidesTheModeRowsAndItsChangeClosesTheMenu) {
  ReaderScene s;
  s.open(std::make_shared<CountedFileInfo>(s.pdf("reader.pdf")));
  ASSERT_NE(MenuScreen(s), nullptr);
  auto& application = platform::ui::Application::Shared();
  // Switched on before the menu opens, so that the rows are already missing when the popover is
  // sized.
  application.set_screen_reader_running(true);
  auto menu = Open(s);
  EXPECT_EQ(menu->menuTableView().NumberOfItems(0), 0);
  EXPECT_EQ(menu->menuTableView().NumberOfItems(1), 1);
  // No mode rows plus the night row makes a height of one row.
  EXPECT_EQ(menu->preferred_content_size().height, platform::ui::TableView::kDefaultRowHeight);
  ASSERT_EQ(s.screen.presented().size(), 1u);
  // Stopping the reader closes the menu just as starting it does: the observer reacts to a change
  // of status, whichever way it goes.
  application.set_screen_reader_running(false);
  s.settle();
  EXPECT_TRUE(s.screen.presented().empty());
  // Turned on while the menu is up: it closes too.
  menu = Open(s);
  EXPECT_EQ(menu->menuTableView().NumberOfItems(0), 3);
  application.set_screen_reader_running(true);
  s.settle();
  EXPECT_TRUE(s.screen.presented().empty());
  // The Application object is shared by the whole process, so the flag is put back for the tests
  // that follow.
  application.set_screen_reader_running(false);
}

// The popover's width: the widest label in the 17-point system font plus
// 200, within 320 and 600; as high as its rows.
TEST(ViewModeMenu, ThePopoverWidthFollowsTheLongestLabelWithin320And600) {
  struct Row {
    const char* name;
    std::string reflow_label;
    double width;  // 0: the label's own width plus 200
  };
  // Sixty wide letters take more than 400 points, so that with the 200 added the width passes the
  // upper limit of 600.
  const std::string longest(60, 'W');
  const std::vector<Row> rows = {
      {"short", "R", 320},
      {"wider than 320", "Reflowed text for reading", 0},
      {"wider than 600", longest, 600},
  };
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const Row& row = rows[i];
    ReaderScene s;
    // A language of the test's own ("xx") whose reflow label is the row's;
    // a folder a row, as each folder's tables are read once.
    const std::filesystem::path root = s.dir / ("resources-" + std::to_string(i));
    std::filesystem::create_directories(root / "strings");
    // The stream is a temporary that closes at the end of the statement, so the file is complete
    // before any label is read.
    std::ofstream(root / "strings" / "default.json") << "{}";
    // The other three labels are single letters, which leaves the reflow label to decide the width
    // in the rows that are longer than the minimum.
    std::ofstream(root / "strings" / "xx.json")
        << R"({"IDS_REFLOW_COMMAND_LABEL": ")" << row.reflow_label
        << R"(", "IDS_CONTINUOUSSCROLL_COMMAND_LABEL": "C", "IDS_FITTOSCREEN_COMMAND_LABEL": "S",)"
        << R"( "IDS_NIGHTMODE_TITLE_LABEL": "N"})";
    ScopedVariable resources("FOLIVO_RESOURCES", root.c_str());
    ScopedVariable language("LANGUAGE", "xx");
    // Checks that the test's own language is really in use; otherwise the widths below would be
    // measured on other texts.
    ASSERT_EQ(KNString::IDS_REFLOW_COMMAND_LABEL(), row.reflow_label);
    auto menu = Menu::initWithDocController(nullptr, nullptr);
    // Loading the view runs ViewDidLoad, which computes the preferred size, so the menu need not
    // be presented.
    menu->view();
    // A width of 0 in the table means the expected value is worked out from the font, as it lies
    // between the limits and depends on the text's measured width.
    const double expected =
        row.width != 0 ? row.width : platform::ui::Font::System(Menu::fontSize).Width(row.reflow_label) + 200;
    EXPECT_DOUBLE_EQ(menu->preferred_content_size().width, expected) << row.name;
    // Three mode rows and the night row, whatever the labels' lengths.
    EXPECT_EQ(menu->preferred_content_size().height, 4 * platform::ui::TableView::kDefaultRowHeight) << row.name;
  }
}

TEST(ViewModeMenu, AChoiceSendsItsEventAndRestartsTheTimedSessionOnlyForANewMode) {
  pods::testing::TestFolders folders;
  ReaderScene s;
  auto client = std::make_shared<pods::RecordingAnalyticsClient>();
  pods::userOptInStatus.set(true);
  auto analytics = pods::ZFKAnalytics::Create(client);
  // Installed before the document opens, so the calls made from then on reach the recording
  // client.
  folivo::PVAnalytics::shared().setAnalytics(analytics);
  s.open(std::make_shared<CountedFileInfo>(s.pdf("events.pdf", 3)));
  ASSERT_NE(MenuScreen(s), nullptr);
  // Set through the manager and not the menu, so the first tap below chooses a mode that is
  // already current.
  MenuScreen(s)->docViewManager()->setViewMode(folivo::PDFViewMode::Continuous);
  auto menu = Open(s);
  const auto count = [&](const std::string& operation, const std::string& name) {
    int n = 0;
    // The comparison yields 0 or 1, so n counts the calls that match in both operation and name.
    for (const auto& call : client->calls()) n += call.operation == operation && call.name == name;
    return n;
  };
  menu->DidSelectItem(menu->menuTableView(), {0, 0});  // already continuous
  s.settle();
  EXPECT_EQ(count("trackAction", "Document View Mode:Continuous"), 1);
  // The choice was counted as an event above, yet no session was started, because the mode did not
  // change.
  EXPECT_EQ(count("trackTimedActionStart", "Viewer Mode Session"), 0);
  menu->DidSelectItem(menu->menuTableView(), {0, 1});
  s.settle();
  EXPECT_EQ(count("trackAction", "Document View Mode:Single Page"), 1);
  // A real change ends one session and starts one. The counts run from the beginning of the test,
  // so they also show that the first tap added none.
  EXPECT_EQ(count("trackTimedActionEnd", "Viewer Mode Session"), 1);
  EXPECT_EQ(count("trackTimedActionStart", "Viewer Mode Session"), 1);
  menu->Dismiss(false);
  // The shared object outlives this test, so it is detached from the local client before that goes
  // away.
  folivo::PVAnalytics::shared().setAnalytics(nullptr);
}

}  // namespace
}  // namespace app
