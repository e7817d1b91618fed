/*
 * Checks the tool switcher's rows, gap, insets, cells and choices, and then the state changes of
 * the top auxiliary bar. The switcher's fixture sets up the process-wide state it depends on (the
 * app's idiom, the managed feature set, the tool flows, analytics), and its destructor clears it.
 * Device comes first, then Switcher, then updateWithTools, because the filter works with the
 * device and settings in force at the update. Rows turns the cells into short strings that are
 * compared with whole expected lists.
 */
#include "app/shell/kn_tool_switcher_view_controller.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "app/files/kn_emm_feature_trevix.h"
#include "app/shell/kn_top_auxiliary_bar_view_controller.h"
#include "app/strings/kn_string.h"
#include "app/tools/kn_tool_flows.h"
#include "platform/ui/recording_back_end.h"
#include "platform/ui/ui_test_support.h"
#include "pods/building-blocks/analytics_client.h"
#include "pods/building-blocks/test_folders.h"
#include "pods/building-blocks/ui/ui_categories.h"
#include "pods/building-blocks/zfk_analytics.h"
#include "pods/emm/emm_application.h"
#include "viewer/core/testing/viewer_testing.h"
#include "viewer/ui/pkn_base_ui.h"
#include "viewer/ui/pkn_base_ui_table_view_controller.h"
#include "viewer/ui/pv_analytics.h"

namespace app {
namespace {

namespace ui = platform::ui;

// Decides between pad and phone for the code under test; on a phone the edit tool drops out, as
// the cases below show.
class IdiomApp final : public folivo::testing::TestApp {
 public:
  explicit IdiomApp(bool pad) : pad_(pad) {}
  bool isTablet() override { return pad_; }

 private:
  bool pad_;
};

// Both flows report themselves available, so a missing Pennet or scan row in a case comes from the
// managed feature set and not from the flows.
class BothFlows final : public KNToolFlows {
 public:
  bool scanFlowAvailable() const override { return true; }
  bool pennetHandOffAvailable() const override { return true; }
};

// Notes what the switcher tells it; the active tool is set by the test.
class Delegate final : public KNToolSwitcherViewControllerDelegate {
 public:
  const KNTool* active = nullptr;
  std::vector<std::string> heard;
  const KNTool* activeTool() override { return active; }
  void toolChosen(const KNTool& tool) override { heard.push_back("tool " + tool.name().value_or("?")); }
  void myAccountChosen() override { heard.push_back("myAccount"); }
  void helpChosen() override { heard.push_back("help"); }
};

// The list the root screen hands over (the viewer entry only with a
// document open).
std::vector<const KNTool*> RootList(bool with_viewer) {
  std::vector<const KNTool*> list = {&KNTool::viewer(),        &KNTool::divider(), &KNTool::home(),
                                     &KNTool::divider(),       &KNTool::comment(), &KNTool::organizePages(),
                                     &KNTool::edit(),          &KNTool::olvex(),   &KNTool::divider(),
                                     &KNTool::dravo(),         &KNTool::pennet(),  &KNTool::scanToPDF(),
                                     &KNTool::divider()};
  // Only the viewer goes; its divider stays and opens the list. A divider takes no row, so Home is
  // still row 0.
  if (!with_viewer) list.erase(list.begin());
  return list;
}

class ToolSwitcher : public ::testing::Test {
 protected:
  ToolSwitcher() {
    pods::userOptInStatus.set(true);
    analytics_ = pods::ZFKAnalytics::Create(client_);
    folivo::PVAnalytics::shared().setAnalytics(analytics_);
    KNToolFlows::install(std::make_shared<BothFlows>());
  }
  // This state outlives the test object, so it is undone here; a leftover feature set, flow or
  // environment variable could change the rows or checks of the next test.
  ~ToolSwitcher() override {
    folivo::PVAnalytics::shared().setAnalytics(nullptr);
    if (folivo::KNApp::IsRegistered()) folivo::KNApp::Destroy();
    pods::EMMApplication::shared().setFeature(nullptr);
    pods::EMMApplication::shared().enableStateChanged().WaitUntilIdle();
    KNToolFlows::install(nullptr);
    unsetenv("UIAutomationRunning");
  }
  // A device of the idiom; with a feature set that serves both services
  // unless told otherwise.
  void Device(bool pad, bool feature_set = true, bool services = true) {
    // A test may call this once per case, so the app of the case before is destroyed first.
    if (folivo::KNApp::IsRegistered()) folivo::KNApp::Destroy();
    folivo::KNApp::Register(new IdiomApp(pad));
    std::shared_ptr<KNEMMFeatureTrevix> feature;
    // Without a feature set a null pointer is installed below. With one but no services
    // registered, Olvex and Dravo are off while Pennet and the scan tool still show.
    if (feature_set) {
      feature = std::make_shared<KNEMMFeatureTrevix>();
      if (services)
        feature->registerFileSystemId("lanthor", {KNEMMFeatureTrevix::olvexFeature, KNEMMFeatureTrevix::dravoFeature});
    }
    pods::EMMApplication::shared().setFeature(feature);
  }
  // The switcher on screen in a table of the height.
  std::shared_ptr<KNToolSwitcherViewController> Switcher(double height) {
    auto switcher = std::make_shared<KNToolSwitcherViewController>();
    switcher->setDelegate(delegate_);
    // view() loads the view here, before any tools are handed over, because ViewDidLoad resets the
    // row count and offsets.
    switcher->view()->set_frame({{0, 0}, {300, height}});
    screen_.window()->AddSubview(switcher->shared_view());
    return switcher;
  }
  // Each shown row as "Name" with "|" after it when it carries a line.
  std::vector<std::string> Rows(KNToolSwitcherViewController& switcher) {
    std::vector<std::string> rows;
    // Asks the controller for each cell directly, so rows outside the visible part of the table
    // are included.
    for (long row = 0; row < switcher.numberOfRows(); ++row) {
      auto cell = switcher.cellForRow(row);
      std::string text;
      bool border = false;
      if (auto* tool = dynamic_cast<KNToolSwitcherToolCell*>(cell.get())) {
        text = tool->toolLabel().text();
        border = !tool->border().hidden();
      } else if (auto* command = dynamic_cast<KNToolSwitcherCommandCell*>(cell.get())) {
        // The gap's label is empty, so it gets a name of its own to stand out from a row that lost
        // its text.
        text = switcher.rowIsGap(row) ? "(gap)" : command->label().text();
        border = !command->border().hidden();
      }
      rows.push_back(text + (border ? "|" : ""));
    }
    return rows;
  }

  // Members are destroyed in reverse order, so the loop is there before the screen and outlives
  // it.
  ui::testing::ManualMainLoop m_;
  ui::RecordingBackEnd screen_{{1024, 768}};
  pods::testing::TestFolders folders_;
  std::shared_ptr<pods::RecordingAnalyticsClient> client_ = std::make_shared<pods::RecordingAnalyticsClient>();
  std::shared_ptr<pods::ZFKAnalytics> analytics_;
  // The switcher holds its delegate weakly; this pointer keeps it alive for the test.
  std::shared_ptr<Delegate> delegate_ = std::make_shared<Delegate>();
};

// Runs one root list through four mixes of device and settings. With every setting on it gives 8
// tools, so the gap is row 8, My Account 9, Help 10 and the count 11. On a phone without services
// 5 tools remain, and the line that Olvex carried moves up to the organize tool, since edit is
// gone too.
TEST_F(ToolSwitcher, RowsFollowTheListTheDeviceAndTheManagedSettings) {
  const std::string account = KNString::IDS_MY_ACCOUNT_TITLE(), help = KNString::IDS_HELP_COMMAND_LABEL();
  const std::string viewer_name = KNTool::viewer().name().value_or("");
  const std::string home = *KNTool::home().name(), comment = *KNTool::comment().name(),
                    organize = *KNTool::organizePages().name(), edit = *KNTool::edit().name(),
                    olvex = *KNTool::olvex().name(), dravo = *KNTool::dravo().name(),
                    pennet = *KNTool::pennet().name(), scan = *KNTool::scanToPDF().name();
  struct Case {
    const char* label;
    bool pad, feature_set, services;
    std::vector<std::string> rows;
  };
  const std::vector<Case> cases = {
      {"pad, every setting on", true, true, true,
       {home + "|", comment, organize, edit, olvex + "|", dravo, pennet, scan + "|", "(gap)", account + "|", help}},
      // The tool before the divider carries the line when Olvex is gone.
      {"pad, no services", true, true, false,
       {home + "|", comment, organize, edit + "|", pennet, scan + "|", "(gap)", account + "|", help}},
      {"phone, no services", false, true, false,
       {home + "|", comment, organize + "|", pennet, scan + "|", "(gap)", account + "|", help}},
      {"no managed feature set", true, false, false,
       {home + "|", comment, organize, edit + "|", "(gap)", account + "|", help}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    Device(c.pad, c.feature_set, c.services);
    auto switcher = Switcher(700);
    EXPECT_EQ(switcher->numberOfRows(), 0);
    EXPECT_EQ(switcher->bottomItemsRowOffsets(), (std::array<long, 3>{-1, -1, -1}));
    switcher->updateWithTools(RootList(false));
    EXPECT_EQ(Rows(*switcher), c.rows);
    const long t = switcher->numberOfToolRows();
    EXPECT_EQ(switcher->numberOfRows(), t + 3);
    EXPECT_EQ(switcher->bottomItemsRowOffsets(), (std::array<long, 3>{t, t + 1, t + 2}));
    EXPECT_TRUE(switcher->rowIsGap(t) && switcher->rowIsMyAccount(t + 1) && switcher->rowIsHelp(t + 2));
    // The screen is shared by the cases, so each takes its switcher off again.
    switcher->view()->RemoveFromSuperview();
  }
}

// With the viewer there are 9 tools, rows 0 to 8. Row 8 lies past three dividers: 8 + 3 = 11 is
// the scan tool's index, and the divider at index 12 gives it a line.
TEST_F(ToolSwitcher, ToolForRowSkipsDividersAndReadsNothingPastTheList) {
  Device(true);
  auto switcher = Switcher(700);
  switcher->updateWithTools(RootList(true));
  bool border = false;
  EXPECT_EQ(switcher->toolForRow(0, &border), &KNTool::viewer());
  EXPECT_TRUE(border);
  EXPECT_EQ(switcher->toolForRow(2, &border), &KNTool::comment());
  EXPECT_FALSE(border);
  EXPECT_EQ(switcher->toolForRow(8, &border), &KNTool::scanToPDF());
  EXPECT_TRUE(border);
  // Past the tools, and a list whose last entry is a tool: no read
  // beyond the end, the flag left alone or false.
  border = true;
  // The flag was set to true first, so a false written by one of these three calls would show in
  // the check after them.
  EXPECT_EQ(switcher->toolForRow(9, &border), nullptr);
  EXPECT_EQ(switcher->toolForRow(1000, &border), nullptr);
  EXPECT_EQ(switcher->toolForRow(-1, &border), nullptr);
  EXPECT_TRUE(border);
  // Comment sits at index 2 and ends this list, so there is no entry after it to look at and the
  // flag becomes false.
  switcher->updateWithTools({&KNTool::home(), &KNTool::divider(), &KNTool::comment()});
  EXPECT_EQ(switcher->toolForRow(1, &border), &KNTool::comment());
  EXPECT_FALSE(border);
  EXPECT_EQ(switcher->toolForRow(1, nullptr), &KNTool::comment());
}

// The phone cases have 8 rows, 7 of them fixed, which take 350 points; the pad cases have 11,
// which take 600 with the insets. A height of 300 on the phone leaves -50 and one of 500 on the
// pad leaves -100: the gap becomes 0 and the list scrolls. At exactly 350 the gap is 0 as well,
// but nothing scrolls.
TEST_F(ToolSwitcher, TheGapFillsTheRestOrCollapsesAndTheListScrolls) {
  struct Case {
    const char* label;
    bool pad;
    double height;
    double gap;
    bool scrolls;
  };
  // On a phone with no services: 5 tools + 3 rows of 50 points.
  // On a pad with every setting: 8 tools + 3 rows, and 50 + 50 of insets.
  const double row = KNToolSwitcherViewController::kRowHeight;
  const std::vector<Case> cases = {
      {"phone, room to spare", false, 600, 600 - 7 * row, false},
      {"phone, exactly enough", false, 7 * row, 0, false},
      {"phone, too short", false, 300, 0, true},
      {"pad, room to spare", true, 768, 768 - 10 * row - 100, false},
      {"pad, too short", true, 500, 0, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    // The services follow the idiom, which gives the 5 and 8 tools the expected heights count on.
    Device(c.pad, true, c.pad);
    auto switcher = Switcher(c.height);
    switcher->updateWithTools(RootList(false));
    const long gap = switcher->bottomItemsRowOffsets()[0];
    // Comes before the check of scroll_enabled because heightForRow sets that flag, and only when
    // asked for the gap's row.
    EXPECT_DOUBLE_EQ(switcher->heightForRow(gap), c.gap);
    EXPECT_EQ(switcher->tableView().scroll_enabled, c.scrolls);
    EXPECT_DOUBLE_EQ(switcher->heightForRow(0), row);
    // Laid out, the account and help rows sit at the bottom edge.
    switcher->view()->LayoutIfNeeded();
    // This rectangle leaves out the insets, so both are added before comparing: on the pad 668 +
    // 100 = 768.
    const ui::Rect help = switcher->tableView().RectForItem({0, static_cast<int>(gap + 2)});
    if (!c.scrolls) {
      EXPECT_DOUBLE_EQ(help.MaxY() + switcher->tableView().content_inset().top +
                           switcher->tableView().content_inset().bottom,
                       c.height);
    }
    switcher->view()->RemoveFromSuperview();
  }
}

// Eight rows on a phone: 600 - 350 = 250, then 700 - 350 = 350. No reload is asked for in between;
// the new frame and a layout are enough.
TEST_F(ToolSwitcher, ATallerTableGrowsTheGap) {
  Device(false, true, false);
  auto switcher = Switcher(600);
  switcher->updateWithTools(RootList(false));
  switcher->view()->LayoutIfNeeded();
  const int gap = static_cast<int>(switcher->bottomItemsRowOffsets()[0]);
  EXPECT_DOUBLE_EQ(switcher->tableView().RectForItem({0, gap}).height(), 250);
  switcher->view()->set_frame({{0, 0}, {300, 700}});
  switcher->view()->LayoutIfNeeded();
  EXPECT_DOUBLE_EQ(switcher->tableView().RectForItem({0, gap}).height(), 350);
}

TEST_F(ToolSwitcher, InsetsStayFiftyOnAPadAndNoneElsewhere) {
  Device(true);
  auto pad = Switcher(768);
  EXPECT_EQ(pad->tableView().content_inset(), (ui::EdgeInsets{50, 0, 50, 0}));
  pad->tableView().setContentInset({0, 0, 0, 0});
  EXPECT_EQ(pad->tableView().content_inset(), (ui::EdgeInsets{50, 0, 50, 0}));
  EXPECT_EQ(pad->tableView().accessibility_identifier(), "ToolsList");
  Device(false);
  auto phone = Switcher(768);
  EXPECT_EQ(phone->tableView().content_inset(), ui::EdgeInsets{});
}

TEST_F(ToolSwitcher, CellsShowTheActiveToolAndTheirIdentifiers) {
  Device(true);
  // Has to be set before the cells are asked for: cellForRow writes checkmark only while test
  // automation is running.
  setenv("UIAutomationRunning", "YES", 1);
  delegate_->active = &KNTool::comment();
  auto switcher = Switcher(700);
  switcher->updateWithTools(RootList(false));
  auto home = std::dynamic_pointer_cast<KNToolSwitcherToolCell>(switcher->cellForRow(0));
  auto comment = std::dynamic_pointer_cast<KNToolSwitcherToolCell>(switcher->cellForRow(1));
  ASSERT_TRUE(home && comment);
  EXPECT_FALSE(home->checkmark);
  EXPECT_TRUE(comment->checkmark);
  EXPECT_EQ(home->accessibility_identifier(), "ToolHome");
  EXPECT_EQ(comment->accessibility_identifier(), "ToolComment");
  EXPECT_TRUE(home->badgeLabel().hidden());
  const long account = switcher->bottomItemsRowOffsets()[1];
  EXPECT_EQ(switcher->cellForRow(account)->accessibility_identifier(), "MyAccount");
  EXPECT_EQ(switcher->cellForRow(account + 1)->accessibility_identifier(), "Help");
  // The gap lies directly above My Account, at account - 1.
  EXPECT_FALSE(switcher->cellForRow(account - 1)->user_interaction_enabled());
  // Selected, a row takes the selected-cell colour.
  comment->set_selected(true);
  EXPECT_EQ(comment->background_color(), folivo::PKNBaseUITableViewControllerConstants::cellSelectedColor());
  comment->set_selected(false);
  EXPECT_EQ(comment->background_color(), ui::Color::Clear());
}

TEST_F(ToolSwitcher, ABadgeShowsItsTextWithMarginsAndHidesWhenEmpty) {
  KNToolSwitcherToolCell cell;
  cell.updateBadgeText("New");
  EXPECT_FALSE(cell.badgeLabel().hidden());
  EXPECT_DOUBLE_EQ(cell.badgeLabelTrailingConstraint, 16);
  EXPECT_EQ(cell.badgeLabel().edgeInsets, (ui::EdgeInsets{2, 10, 3, 10}));
  EXPECT_EQ(cell.badgeLabel().text(), "New");
  EXPECT_DOUBLE_EQ(cell.badgeLabel().corner_radius(), 4);
  // Same font and text as the badge, so the difference in size is the insets alone: 10 + 10 in
  // width and 2 + 3 in height.
  ui::Label plain;
  plain.set_font(cell.badgeLabel().font());
  plain.set_text("New");
  EXPECT_DOUBLE_EQ(cell.badgeLabel().IntrinsicContentSize().width, plain.IntrinsicContentSize().width + 20);
  EXPECT_DOUBLE_EQ(cell.badgeLabel().IntrinsicContentSize().height, plain.IntrinsicContentSize().height + 5);
  cell.updateBadgeText("");
  EXPECT_TRUE(cell.badgeLabel().hidden());
  // Shows the badge again first; otherwise the last check would pass on the hidden state that the
  // empty text left.
  cell.updateBadgeText("x");
  cell.updateBadgeText(std::nullopt);
  EXPECT_TRUE(cell.badgeLabel().hidden());
}

TEST_F(ToolSwitcher, AChoiceTellsTheDelegateFirstThenAnalytics) {
  Device(true);
  auto switcher = Switcher(700);
  switcher->updateWithTools(RootList(false));
  // The scan tool reports its tap as the comment tool does.
  const long scan = switcher->numberOfToolRows() - 1;
  // Makes sure the last tool row is the scan tool before its tap is used; other settings would end
  // the list with another tool.
  ASSERT_EQ(switcher->toolForRow(scan, nullptr), &KNTool::scanToPDF());
  // Drops what was recorded so far, so the list below holds just the three taps.
  client_->clear();
  switcher->didSelectRow(scan);
  const long account = switcher->bottomItemsRowOffsets()[1];
  switcher->didSelectRow(account);
  switcher->didSelectRow(account + 1);
  EXPECT_EQ(delegate_->heard,
            (std::vector<std::string>{"tool " + *KNTool::scanToPDF().name(), "myAccount", "help"}));
  EXPECT_EQ(client_->names("trackAction"),
            (std::vector<std::string>{"Tools:Comment Tapped", "Tools:My Account Tapped", "Tools:Help Tapped"}));
  // A tap on the table itself reaches the same path.
  delegate_->heard.clear();
  switcher->view()->LayoutIfNeeded();
  // The row's centre is in the table's coordinates and the tap is given in the window's, so the
  // point is converted.
  screen_.Tap(switcher->tableView().ConvertPointTo(switcher->tableView().RectForItem({0, 0}).Center(), nullptr));
  EXPECT_EQ(delegate_->heard, (std::vector<std::string>{"tool " + *KNTool::home().name()}));
}

// No tools were handed over, so row 0 is not below the tool count of 0, and the three offsets are
// still -1. The row matches none of the tests in didSelectRow and reaches the broken invariant,
// the branch a gap row takes too.
TEST(ToolSwitcherDeathTest, ChoosingTheGapStopsTheProgram) {
  // This style runs the test afresh in a child process and does not carry on from a plain fork,
  // which is unreliable once other threads exist.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  KNToolSwitcherViewController switcher;
  switcher.view();
  EXPECT_DEATH(switcher.didSelectRow(0), "none of tool");
}

// ---- The top auxiliary bar

TEST(TopAuxiliaryBar, LooksAndActsAsItsStateSays) {
  ui::testing::ManualMainLoop m;
  EXPECT_FLOAT_EQ(KNTopAuxiliaryBarViewController::height(), 20);
  EXPECT_FLOAT_EQ(KNTopAuxiliaryBarViewController::fontSize(), 12);
  EXPECT_EQ(KNTopAuxiliaryBarViewController::enabledBackgroundColor(), pods::colorFromHexRGB(0x1081DE));
  EXPECT_EQ(KNTopAuxiliaryBarViewController::disabledBackgroundColor(), pods::colorFromHexRGB(0xBFBFBF));

  auto bar = std::make_shared<KNTopAuxiliaryBarViewController>("Back to Mail");
  EXPECT_DOUBLE_EQ(bar->barHeight(), 20);
  // No action: a tap does nothing.
  bar->view();
  bar->button()->SendActions(ui::ControlEvent::kTouchUpInside);
  int taps = 0;
  bar->setActionBlock([&] { ++taps; });
  bar->button()->SendActions(ui::ControlEvent::kTouchUpInside);
  EXPECT_EQ(taps, 1);
  EXPECT_EQ(bar->button()->current_title(), "Back to Mail");
  EXPECT_EQ(bar->button()->background_color(), KNTopAuxiliaryBarViewController::enabledBackgroundColor());
  EXPECT_DOUBLE_EQ(bar->button()->font().size(), 12);
  // The title is read once.
  bar->setBarTitle("Other");
  EXPECT_EQ(bar->button()->current_title(), "Back to Mail");

  // Holding the switcher back greys the bar until the hold ends.
  auto holder = std::make_shared<int>(0);
  // The hold begins with the shared pointer and ends with the plain pointer to the same object, so
  // the holder is kept until endFor. The loop runs before the bar is checked, after the beginning
  // and after the end alike.
  folivo::PKNPreventToolSwitcher::beginFor(holder);
  m.loop.RunUntilIdle();
  EXPECT_EQ(bar->button()->background_color(), KNTopAuxiliaryBarViewController::disabledBackgroundColor());
  EXPECT_FALSE(bar->button()->user_interaction_enabled());
  // A bar built while the hold is on starts enabled.
  auto late = std::make_shared<KNTopAuxiliaryBarViewController>("Late");
  late->view();
  EXPECT_EQ(late->button()->background_color(), KNTopAuxiliaryBarViewController::enabledBackgroundColor());
  folivo::PKNPreventToolSwitcher::endFor(holder.get());
  m.loop.RunUntilIdle();
  EXPECT_EQ(bar->button()->background_color(), KNTopAuxiliaryBarViewController::enabledBackgroundColor());
  EXPECT_TRUE(bar->button()->user_interaction_enabled());
}

}  // namespace
}  // namespace app
