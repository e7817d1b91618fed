// The Recent list, the source switcher and the file browser on the
// recording back end, over a storage back end of the test's whose recents
// and sources the test sets: the recents' order, dates and removals, the
// switcher's sizes, check marks, promotion counting and ways of closing,
// and the browser's choice of source, kept stacks and remembered id.
#include <gtest/gtest.h>
#include <unistd.h>

#include "app/analytics/kn_zfk_analytics.h"
#include "app/analytics/testing/recorded_analytics.h"
#include "app/browser/file_entry_cell_view.h"
#include "app/browser/kn_file_browser_source_constants.h"
#include "app/browser/kn_file_browser_source_switcher.h"
#include "app/browser/kn_file_browser_view_controller.h"
#include "app/browser/pkn_documents_file_list_view_controller.h"
#include "app/browser/pkn_file_browser_utils.h"
#include "app/browser/pkn_recent_file_list_view_controller.h"
#include "app/browser/testing/list_file_info.h"
#include "app/files/current_date.h"
#include "app/files/kn_document_viewer.h"
#include "app/files/kn_file_system_manager_base.h"
#include "app/files/kn_file_system_registry.h"
#include "app/files/kn_local_file_system_manager.h"
#include "app/files/pkn_local_file_info.h"
#include "app/files/testing/local_files_environment.h"
#include "app/files/kn_recent_files_entry.h"
#include "app/tools/kn_tool.h"
#include "app/tools/pkn_app_delegate_constants.h"
#include "platform/dispatch/notification_center.h"
#include "platform/net/reachability.h"
#include "platform/settings/user_defaults.h"
#include "platform/ui/alert_controller.h"
#include "platform/ui/application.h"
#include "platform/ui/recording_back_end.h"
#include "platform/ui/ui_test_support.h"
#include "pods/building-blocks/ui/view_controller_utilities.h"
#include "services/cloud/sv_documents_streaming.h"
#include "viewer/ui/kn_ui_utils.h"

namespace app {
namespace {

namespace bbui = platform::ui;
using testing::ListFileInfo;
using testing::LocalFilesEnvironment;

// Puts the text under the localized-description key, from which the failure alerts take their
// message. A plain Error("test", 2) has no such entry, and the failure test below uses that to
// expect no alert.
platform::Error Described(const std::string& text) {
  return platform::Error("test", 1, {{folivo::utils::kLocalizedDescriptionKey, text}});
}

// Recents the test sets; removals and clears answer as the test says.
class ScriptedRecents final : public KNRecentFilesHandlerProtocol {
 public:
  std::vector<KNRecentFilesEntryPtr> recentEntries() override { return entries; }
  // Goes to the front with the current date and announces the change, unlike add(), which appends
  // with the test's own date and tells nobody.
  void addFileInfo(const PKNFileInfoPtr& info) override {
    entries.insert(entries.begin(), std::make_shared<KNRecentFilesEntry>(info, KNCurrentDate()));
    changed();
  }
  void removeFileInfo(const PKNFileInfoPtr& info, KNRecentsCompletion completion) override {
    // The matching entries go whether or not a failure is set, and the notice is posted before the
    // completion runs. A failing removal therefore gives both a shorter list and an error, which
    // the failure test relies on.
    std::erase_if(entries, [&](const KNRecentFilesEntryPtr& e) { return e->fileInfo()->isSameFileAs(*info); });
    changed();
    if (completion) completion(failure);
  }
  void replaceFileInfo(const PKNFileInfoPtr&, const PKNFileInfoPtr&) override {}
  void updateFileInfo(const PKNFileInfoPtr&) override {}
  // Answers like a removal: the entries are emptied and announced first, and then the completion
  // gets the failure, if one is set.
  void clearRecentsWithCompletion(KNRecentsCompletion completion) override {
    entries.clear();
    changed();
    if (completion) completion(failure);
  }
  // Appends in call order and posts no recents notice, so a list already on screen does not hear
  // of the file until something else makes it relist. The owner is read here, so it has to be set
  // before the first file is added.
  void add(const std::string& name, double date) {
    entries.push_back(std::make_shared<KNRecentFilesEntry>(std::make_shared<testing::TestFileInfo>("/nowhere/" + name, owner),
                                                           platform::settings::Date{date}));
  }
  // The back end whose files these are.
  std::string owner;
  static void changed() {
    platform::dispatch::NotificationCenter::Default().Post(KNRecentFilesEntryProtocolConstants::notificationRecentsChanged);
  }
  std::vector<KNRecentFilesEntryPtr> entries;
  // The answer handed to the completion of a removal or a clear; empty means success. It does not
  // stop the entries from changing.
  std::optional<platform::Error> failure;
};

// A source with its own list screen (a Dropbox account stands so).
class ListSource final : public KNFileBrowserSourceProtocol, public KNFileSystemProtocol {
 public:
  // The manager is kept as a plain pointer, not owned, so it has to outlive the source's use of
  // it. The body reads id_ because id has been moved from by then, and gives the recents their
  // owner before a test can add files.
  ListSource(std::string id, KNFileSystemManagerProtocol* manager) : id_(std::move(id)), manager_(manager) {
    recents->owner = id_;
  }
  std::string uniqueId() const override { return id_; }
  std::string name() const override { return "Account " + id_; }
  std::string accessibilityIdentifier() const override { return id_; }
  std::string analyticsFileListType() const override { return "Test"; }
  // Made at the first call and kept, so a test that asks for the list gets the same screen the
  // browser shows. A test may put another controller in list beforehand, and that one is then
  // returned.
  std::shared_ptr<bbui::ViewController> fileListViewController() override {
    if (!list) list = std::make_shared<PKNRecentFileListViewController>(PKNRecentFileListViewController::rootFolder());
    return list;
  }
  void sendAnalyticsEvent() override { PKNFileBrowserUtils::shared().trackEvent("chose " + id_); }
  // Activates at once without asking anything, so choosing such a row switches the source
  // directly.
  void wasChosenFromView(bbui::View*, std::function<void()> activate) override { activate(); }
  bool mayBeShownAtStart() const override { return shown_at_start; }
  bool leadsBack() const override { return leads_back; }
  std::optional<std::string> ipmText() const override { return ipm; }
  std::optional<bool> showsAddButton() const override { return adds; }
  // ---- Back end
  KNFileSystemManagerProtocol* manager() const override { return manager_; }
  std::shared_ptr<KNRecentFilesHandlerProtocol> recentFilesHandler() override { return recents; }
  std::string displayName() const override { return name(); }
  bool supportsUploading() const override { return false; }
  // Uploading and validating do nothing and call nobody back, so a test must not wait for an
  // answer from either.
  void uploadFileInfo(const PKNFileInfoPtr&, UploadCompletion, KNProgressBlock) override {}
  void validateFiles(const std::vector<PKNFileInfoPtr>&, std::function<void(const std::vector<PKNFileInfoPtr>&)>) override {}
  bool supportsService(KNFileServiceType, std::optional<std::string>*) const override { return false; }

  std::shared_ptr<bbui::ViewController> list;
  std::shared_ptr<ScriptedRecents> recents = std::make_shared<ScriptedRecents>();
  std::optional<std::string> ipm;
  std::optional<bool> adds;
  bool shown_at_start = true;
  bool leads_back = false;

 private:
  std::string id_;
  KNFileSystemManagerProtocol* manager_;
};

// Hands out sources that stand in the order they were added. The tests index on this: in the
// switcher's section 2 the first one added is row 0, the second row 1.
class ListSourceManager final : public KNFileSystemManagerBase {
 public:
  explicit ListSourceManager(std::string id) : KNFileSystemManagerBase(std::move(id)) {}
  // The manager and the caller share the source, so a test can go on changing its fields after the
  // browser has seen it.
  std::shared_ptr<ListSource> add(const std::string& id) {
    auto source = std::make_shared<ListSource>(id, this);
    sources_.push_back(source);
    return source;
  }
  void removeAll() { sources_.clear(); }
};

// A viewer that says whether a document is open and counts closes.
class CountingViewer final : public KNDocumentViewer {
 public:
  // Opens nothing: a test that wants a document open sets the open field itself.
  void loadAndOpenDocWithFileInfo(const PKNFileInfoPtr&, std::uint32_t) override {}
  bool documentOpened() const override { return open != nullptr; }
  bool documentOpenPending() const override { return false; }
  PKNFileInfoPtr currentDocFileInfo() const override { return open; }
  // Counts a close even with no document open, so a test can tell a close that was asked for from
  // a document that was really there.
  void closeDocument() override {
    ++closes;
    open = nullptr;
  }
  PKNFileInfoPtr open;
  int closes = 0;
};

// One test's surroundings: its own settings, manual clock, recording screen, managers and
// analytics. Much of what it sets up is shared by the whole process (the registry, the key window,
// the browser), so the constructor starts from an emptied registry and the destructor takes
// everything down again. Two scenes must not be alive at once; a test that needs several puts each
// in a block of its own.
struct Scene {
  explicit Scene(bbui::Size size = {1024, 768}) : back_end(size) {
    PKNLocalFileInfo::registerKind();
    KNRecentFilesEntry::registerKind();
    KNFileSystemRegistry::shared().resetForTesting();
    local = std::make_shared<KNLocalFileSystemManager>();
    // The local manager is registered ahead of the accounts. The tests count on the switcher's
    // sections being Recent 0, local 1, accounts 2 and outbox 3.
    KNFileSystemRegistry::shared().registerFileSystemManager(local);
    accounts = std::make_shared<ListSourceManager>("dropbox");
    KNFileSystemRegistry::shared().registerFileSystemManager(accounts);
    // The switcher's own first showing is tested on its own.
    settings.SetBool("fileBrowserSourceSwitcherShown", true);
    bbui::Application::Shared().set_key_window(back_end.window());
  }
  // Runs while the members are still alive, which these steps need: the shared browser is let go
  // first, the local recents are cleared through the manager, and only then is the window emptied
  // and the registry reset.
  ~Scene() {
    KNFileBrowserViewController::resetSharedForTesting();
    local->recentFilesHandler()->clearRecentsWithCompletion(nullptr);
    back_end.window()->set_root_view_controller(nullptr);
    bbui::Application::Shared().set_key_window(nullptr);
    KNFileSystemRegistry::shared().resetForTesting();
    // Drops a date source a test may have set, so that later tests do not run on its clock.
    KNSetCurrentDateSource(nullptr);
  }
  void Show(const std::shared_ptr<bbui::ViewController>& root) {
    back_end.window()->set_root_view_controller(root);
    Settle();
  }
  // Long enough for animated presentations and dismissals to end.
  void Settle() {
    // Ten steps of 100 and not one of 1000, so that work scheduled during one step still has later
    // steps to run in. The layout comes last, so frames read afterwards are up to date.
    for (int i = 0; i < 10; ++i) m.loop.AdvanceBy(100);
    back_end.window()->LayoutIfNeeded();
  }
  // Settles first, then follows the chain of presented controllers to its end. With nothing
  // presented it returns the root itself, which is how tests check that no alert or switcher is
  // up.
  bbui::ViewController* Top() {
    Settle();
    bbui::ViewController* top = back_end.window()->root_view_controller();
    while (top && top->presented_view_controller()) top = top->presented_view_controller();
    return top;
  }
  // The temporary home first: it brings settings of its own, which the
  // test's replace.
  bool home = (LocalFilesEnvironment::shared(), true);
  // The order of these members matters, as they are built from the top and destroyed from the
  // bottom: the settings must exist before own_settings makes them the standard ones, and must
  // outlast it.
  platform::settings::UserDefaults settings{{}};
  platform::settings::UserDefaults::ScopedStandard own_settings{settings};
  bbui::testing::ManualMainLoop m;
  bbui::RecordingBackEnd back_end;
  std::shared_ptr<KNLocalFileSystemManager> local;
  std::shared_ptr<ListSourceManager> accounts;
  testing::RecordedAnalytics analytics;
};

// Reads the names of section 0 in row order. The section count is checked before the item count,
// so a table without sections gives an empty result and section 0 is not asked about.
std::vector<std::string> RowNames(PKNFileListViewController& list) {
  std::vector<std::string> out;
  auto& table = list.tableView();
  for (int i = 0; table.NumberOfSections() > 0 && i < table.NumberOfItems(0); ++i)
    out.push_back(list.fileInfoForIndexPath({0, i})->name());
  return out;
}

// ---- Recent

TEST(RecentList, NewestFirstFormFilesLeftOutRowsDatedByTheRecents) {
  Scene s;
  auto source = s.accounts->add("a");
  // The form extension comes once in capitals and once in small letters, so leaving it out has to
  // ignore case: four records, two rows.
  source->recents->add("b.pdf", 300);
  source->recents->add("Order.FORM", 250);
  source->recents->add("a.pdf", 100);
  source->recents->add("lower.form", 50);
  auto list = std::make_shared<PKNRecentFileListViewController>(PKNRecentFileListViewController::rootFolder());
  s.Show(std::make_shared<bbui::NavigationController>(list));
  EXPECT_EQ(RowNames(*list), (std::vector<std::string>{"b.pdf", "a.pdf"}));
  // The records stay in the recents.
  EXPECT_EQ(source->recents->entries.size(), 4u);
  // Row 1 is a.pdf, recorded with date 100. The cell has to carry that date as its override, and
  // not fall back to a date of the file's own.
  auto cell = std::dynamic_pointer_cast<FileEntryCellView>(list->CellForItem(list->tableView(), {0, 1}));
  ASSERT_NE(cell, nullptr);
  EXPECT_TRUE(cell->isRecentFile());
  ASSERT_TRUE(cell->displayDateOverride());
  EXPECT_EQ(cell->displayDateOverride()->seconds, 100);
  EXPECT_EQ(list->folderName(), "Recent");
}

TEST(RecentList, OnlyRemoveIsOfferedAndTheLastRemovalEmptiesTheListAndDisablesClear) {
  Scene s;
  auto source = s.accounts->add("a");
  source->recents->add("only.pdf", 10);
  auto list = std::make_shared<PKNRecentFileListViewController>(PKNRecentFileListViewController::rootFolder());
  s.Show(std::make_shared<bbui::NavigationController>(list));
  // Relists by hand, since add() posted no notice, so that the Clear button's state is worked out
  // from the one record.
  list->folderContentChanged();
  EXPECT_TRUE(list->clearButton()->enabled());
  const auto actions = list->editActionsForRowAtIndexPath({0, 0});
  ASSERT_EQ(actions.size(), 1u);
  EXPECT_EQ(actions[0].title, "Remove");
  EXPECT_EQ(actions[0].style, bbui::TableViewRowAction::Style::kDestructive);
  // Calls the handler as a tap on Remove would. The scripted recents drop the entry, post the
  // notice and answer without an error, so no alert comes up and the emptied list shows its label.
  actions[0].handler({0, 0});
  s.Settle();
  EXPECT_TRUE(RowNames(*list).empty());
  EXPECT_FALSE(list->clearButton()->enabled());
  ASSERT_NE(list->backgroundLabel(), nullptr);
  EXPECT_EQ(list->backgroundLabel()->text(), "No recent files");
  EXPECT_EQ(list->clearButton()->accessibility_identifier(), "ClearRecentButton");
}

TEST(RecentList, PullToRefreshFollowsTheNetwork) {
  Scene s;
  auto list = std::make_shared<PKNRecentFileListViewController>(PKNRecentFileListViewController::rootFolder());
  s.Show(std::make_shared<bbui::NavigationController>(list));
  // Going off, on and off again checks both directions: the refresh control has to be put on when
  // the network comes and taken away when it goes.
  for (const bool reachable : {false, true, false}) {
    platform::net::Reachability::Shared().SetForTesting(reachable);
    s.Settle();
    EXPECT_EQ(list->wantsPullToRefresh(), reachable);
    EXPECT_EQ(list->tableView().refresh_control() != nullptr, reachable);
  }
  // The reachability object is shared by the process, so the forced answer is lifted here and not
  // left to later tests.
  platform::net::Reachability::Shared().SetForTesting(std::nullopt);
}

// The services announce each step of streaming being switched: the list is
// relisted once the switch has settled (on or off), not while it changes.
TEST(RecentList, ASettledStreamingSwitchRelistsTheList) {
  Scene s;
  auto source = s.accounts->add("a");
  auto list = std::make_shared<PKNRecentFileListViewController>(PKNRecentFileListViewController::rootFolder());
  s.Show(std::make_shared<bbui::NavigationController>(list));
  list->folderContentChanged();
  // With no recents the button starts disabled, which lets the loop below see it change together
  // with the rows.
  EXPECT_FALSE(list->clearButton()->enabled());
  using Streaming = folivo::SVDocumentsStreamingConstants;
  // Each step adds a recent the list has not heard of (no recents notice).
  const struct {
    std::int64_t state;
    // The rows expected after the step. One record is added at each step, but only a settled state
    // relists: the first stays unseen (0), On shows both (2), the third stays unseen (2), and Off
    // shows all four.
    std::size_t rows;
  } steps[] = {{folivo::SVDocumentsStreamingSwitchingOn, 0},
               {folivo::SVDocumentsStreamingOn, 2},
               {folivo::SVDocumentsStreamingSwitchingOff, 2},
               {folivo::SVDocumentsStreamingOff, 4}};
  int added = 0;
  for (const auto& step : steps) {
    ++added;
    source->recents->add("streamed-" + std::to_string(added) + ".pdf", 10 + added);
    // The streaming notice is the one thing posted here. As add() is silent, any new row is owed
    // to this notice and not to a change in the recents.
    platform::dispatch::NotificationCenter::Default().Post(Streaming::notificationDocumentsStreamingStatusChanged(),
                                                           nullptr, {{Streaming::kStateKey, step.state}});
    s.Settle();
    EXPECT_EQ(RowNames(*list).size(), step.rows) << step.state;
    EXPECT_EQ(list->clearButton()->enabled(), step.rows > 0) << step.state;
  }
}

TEST(RecentList, AFailedRemovalOrClearShowsItsDescriptionAndTheListIsRelisted) {
  Scene s;
  auto source = s.accounts->add("a");
  source->recents->add("one.pdf", 10);
  source->recents->add("two.pdf", 5);
  // Set after the files were added; from here on each removal and clear reports this error
  // although the entries do go.
  source->recents->failure = Described("The cloud could not be reached.");
  auto list = std::make_shared<PKNRecentFileListViewController>(PKNRecentFileListViewController::rootFolder());
  s.Show(std::make_shared<bbui::NavigationController>(list));
  list->editActionsForRowAtIndexPath({0, 0})[0].handler({0, 0});
  // Top() lets the presentation finish before it looks, so the cast gives null if no alert was
  // shown, and the assertion stops the test before the pointer is used.
  auto* alert = dynamic_cast<bbui::AlertController*>(s.Top());
  ASSERT_NE(alert, nullptr);
  EXPECT_EQ(alert->title(), "");
  EXPECT_EQ(alert->message(), "The cloud could not be reached.");
  alert->TriggerAction("OK");
  s.Settle();
  // Only two.pdf is left: the failed removal still dropped one.pdf from the scripted recents, and
  // the list has to show what they now hold.
  EXPECT_EQ(RowNames(*list), (std::vector<std::string>{"two.pdf"}));
  // Clear: the confirmation, then the failure's alert; relisted anyway.
  list->clear();
  auto* confirm = dynamic_cast<bbui::AlertController*>(s.Top());
  ASSERT_NE(confirm, nullptr);
  EXPECT_EQ(confirm->view()->accessibility_identifier(), "ClearRecentAlert");
  ASSERT_TRUE(confirm->TriggerAction("Clear Recent"));
  // The confirmation has closed by now, and the alert on top is a new one with the failure's text.
  // The old pointers must not be used past this point.
  alert = dynamic_cast<bbui::AlertController*>(s.Top());
  ASSERT_NE(alert, nullptr);
  EXPECT_EQ(alert->message(), "The cloud could not be reached.");
  EXPECT_TRUE(RowNames(*list).empty());
  // An error without a description shows nothing.
  source->recents->failure = platform::Error("test", 2);
  alert->TriggerAction("OK");
  s.Settle();
  // The clear emptied the recents, so a new record is needed to have a row 0 to remove.
  source->recents->add("three.pdf", 1);
  list->folderContentChanged();
  list->editActionsForRowAtIndexPath({0, 0})[0].handler({0, 0});
  // The top controller is the root again: the error had no description, so no alert was presented
  // over it.
  EXPECT_EQ(s.Top(), s.back_end.window()->root_view_controller());
}

// ---- Switcher

TEST(SourceSwitcher, WidthsAndDropDownHeights) {
  using S = KNFileBrowserSourceSwitcher;
  // The popover widths fit the smaller of 380 and the window less 40: a 400-point window gives
  // 360, and 420 is the first at which the full 380 fits. Without a popover the list takes the
  // whole width.
  EXPECT_EQ(S::widthForWindow(400, true), 360);
  EXPECT_EQ(S::widthForWindow(1024, true), 380);
  EXPECT_EQ(S::widthForWindow(420, true), 380);
  EXPECT_EQ(S::widthForWindow(375, false), 375);
  // The room under a bar ending at 64 in a 568-point window is 504. Rows 600 high are cut to that,
  // while rows 300 high keep their own height.
  EXPECT_EQ(S::dropDownHeight(64, 568, 600), 504);
  EXPECT_EQ(S::dropDownHeight(64, 568, 300), 300);
  // A side of 8 is too small however long the other one is; 9 by 9 is enough for an outline.
  EXPECT_FALSE(KNFileBrowserSourceSwitcherCell::outlinesFrameOfSize({8, 30}));
  EXPECT_FALSE(KNFileBrowserSourceSwitcherCell::outlinesFrameOfSize({30, 8}));
  EXPECT_TRUE(KNFileBrowserSourceSwitcherCell::outlinesFrameOfSize({9, 9}));
}

TEST(SourceSwitcher, TheActiveRowAloneHasTheCheckMarkAndAnExpiredOneNever) {
  Scene s;
  // Both go into the accounts' section, a as row 0 and b as row 1, and b is made active below, so
  // {2, 1} is the row that should have the check mark.
  auto a = s.accounts->add("a"), b = s.accounts->add("b");
  auto browser = KNFileBrowserViewController::shared();
  s.Show(browser);
  browser->setActiveSource(b);
  auto* list = dynamic_cast<PKNFileListViewController*>(b->fileListViewController().get());
  ASSERT_NE(list, nullptr);
  browser->showSourceSwitcherFromButton(list->sourceSwitcherButton(), list->sourceSwitcherChevron());
  KNFileBrowserSourceSwitcher* switcher = browser->sourceSwitcher();
  ASSERT_NE(switcher, nullptr);
  // The scene's default window is 1024 wide, which gives the popover form; the 375-wide scenes
  // further down get the drop-down.
  EXPECT_TRUE(switcher->shouldUsePopover());
  EXPECT_EQ(switcher->preferred_content_size().width, 380);
  // As tall as its rows: Recent, the local source and the two accounts.
  EXPECT_EQ(switcher->preferred_content_size().height, 4 * KNFileBrowserSourceSwitcher::kNormalRowHeight);
  EXPECT_EQ(switcher->view()->frame().height(), 4 * KNFileBrowserSourceSwitcher::kNormalRowHeight);
  auto& table = switcher->tableView();
  // Asks the switcher for the cell anew at each call, so a change to a source or to
  // accountExistsForSource shows in the next row() without reloading the table.
  auto row = [&](int section, int item) {
    return std::static_pointer_cast<KNFileBrowserSourceSwitcherCell>(switcher->CellForItem(table, {section, item}));
  };
  // Recent, the local source, the accounts' section, the empty outbox.
  ASSERT_EQ(table.NumberOfSections(), 4);
  EXPECT_EQ(table.NumberOfItems(3), 0);
  EXPECT_EQ(row(1, 0)->sourceNameLabel().text(), "On This Computer");
  EXPECT_EQ(row(0, 0)->sourceNameLabel().text(), "Recent");
  EXPECT_TRUE(row(0, 0)->checkImageView().hidden());
  EXPECT_TRUE(row(2, 0)->checkImageView().hidden());
  EXPECT_FALSE(row(2, 1)->checkImageView().hidden());
  EXPECT_EQ(row(2, 1)->checkImageView().mark(), DrawnMarkView::Mark::kCheck);
  EXPECT_TRUE(row(2, 1)->is_accessibility_element());
  EXPECT_EQ(row(2, 1)->accessibility_label(), "Account b");
  EXPECT_EQ(row(2, 1)->accessibility_identifier(), "b");
  // Light lines between the sources, from 12 points in; the source
  // button's chevron a drawn one.
  EXPECT_EQ(table.separator_style(), bbui::TableView::SeparatorStyle::kSingleLine);
  EXPECT_EQ(table.separator_color(), bbui::Color::Rgb(0xEB / 255.0, 0xEB / 255.0, 0xEB / 255.0));
  EXPECT_EQ(table.separator_inset().left, 12);
  auto* chevron = dynamic_cast<DrawnMarkView*>(list->sourceSwitcherChevron());
  ASSERT_NE(chevron, nullptr);
  EXPECT_EQ(chevron->mark(), DrawnMarkView::Mark::kChevronDown);
  // Signed out since: no check mark even on the active row, the sign-in line.
  switcher->accountExistsForSource = [](const KNFileBrowserSourceProtocol& source) { return source.uniqueId() == "b"; };
  EXPECT_TRUE(row(2, 1)->checkImageView().hidden());
  EXPECT_FALSE(row(2, 1)->addLabelFrame().hidden());
  EXPECT_EQ(row(2, 1)->addLabel().text(), "Sign In");
  EXPECT_EQ(row(2, 1)->ipmLabel().font().size(), 14);
  // A row with the extra line has a reuse identifier of its own, so that its cells are not handed
  // out again for plain rows.
  EXPECT_EQ(row(2, 1)->reuse_identifier(), "WithIPM");
  EXPECT_EQ(row(2, 0)->reuse_identifier(), "Normal");
  EXPECT_TRUE(row(2, 0)->addLabelFrame().hidden());
  // A row with its Sign In or Add shown is read out with it, so that an
  // add row is told from a source of the same name.
  EXPECT_EQ(row(2, 1)->accessibility_label(), "Account b, Sign In");
  EXPECT_EQ(row(2, 0)->accessibility_label(), "Account a");
  switcher->accountExistsForSource = nullptr;
  // This is read through showsAddButton() when the cell is next asked for. It is set on the
  // inactive source, so the label must come from the source and not from being active.
  a->adds = true;
  EXPECT_FALSE(row(2, 0)->addLabelFrame().hidden());
  EXPECT_EQ(row(2, 0)->accessibility_label(), "Account a, Add");
  EXPECT_EQ(row(2, 1)->accessibility_label(), "Account b");
  // A long name takes the row up to what stands at its end: whole beside
  // the check mark's place, and up to the add label when that shows.
  auto c = s.accounts->add("c is not set up on this computer");
  for (const bool adding : {false, true}) {
    SCOPED_TRACE(adding);
    c->adds = adding;
    auto cell = row(2, 2);
    // The cell is not in the table here, so it gets the popover's width and is laid out by hand
    // before its frames are read.
    cell->set_frame({0, 0, KNFileBrowserSourceSwitcher::preferredPopoverWidth, 44});
    cell->LayoutSubviews();
    const bbui::Rect name = cell->sourceNameLabel().frame();
    // The left edge of whatever stands at the row's end in this round: the add label if it shows,
    // otherwise the check mark's place.
    const double end = adding ? cell->addLabelFrame().frame().x() : cell->checkImageView().frame().x();
    EXPECT_LE(name.MaxX(), end);
    // Measured with 1000 points to spare, the label gives its natural width; a frame at least that
    // wide means the name is not cut. With the add label it may be cut, but must come within 8
    // points of the label.
    if (!adding) EXPECT_GE(name.width(), cell->sourceNameLabel().SizeThatFits({1000, 44}).width);
    else EXPECT_GE(name.MaxX(), end - 8);
  }
}

TEST(SourceSwitcher, APromotionShownTwiceWithinASecondIsCountedOnce) {
  Scene s;
  double now = 1000;
  // The source reads now by reference, so each later change to now moves the clock that the
  // switcher's one-second rule is measured on.
  KNSetCurrentDateSource([&] { return platform::settings::Date{now}; });
  auto promoted = s.accounts->add("p");
  promoted->ipm = "Link your account";
  auto browser = KNFileBrowserViewController::shared();
  s.Show(browser);
  // Keeps only the events that begin with the funnel's prefix, as rfind from position 0 can match
  // nowhere else; the switcher's other events would upset the exact lists below.
  auto promotions = [&] {
    std::vector<std::string> out;
    for (const auto& e : s.analytics.events())
      if (e.rfind("Dropbox:Funnel", 0) == 0) out.push_back(e);
    return out;
  };
  browser->showSourceSwitcherFromButton(nullptr, nullptr);
  s.Settle();
  KNFileBrowserSourceSwitcher* switcher = browser->sourceSwitcher();
  ASSERT_NE(switcher, nullptr);
  auto& table = switcher->tableView();
  // Asking for the row's cell is what counts as showing the promotion. These asks come at 1000,
  // 1000 and 1000.5, all within a second, so a single event is expected.
  switcher->CellForItem(table, {2, 0});
  switcher->CellForItem(table, {2, 0});
  now += 0.5;
  switcher->CellForItem(table, {2, 0});
  EXPECT_EQ(promotions(), (std::vector<std::string>{"Dropbox:Funnel IPM Shown:Source Dropdown"}));
  // A tap within the second after it was counted: no tapped event.
  switcher->DidSelectItem(table, {2, 0});
  s.Settle();
  EXPECT_EQ(promotions().size(), 1u);
  // The tap went uncounted, but the choice itself still has to take effect.
  EXPECT_EQ(browser->activeSource(), promoted);
  // Now at 1005.5, well past the second, so the promotion in the reopened switcher is counted
  // anew.
  now += 5;
  browser->showSourceSwitcherFromButton(nullptr, nullptr);
  s.Settle();
  // The first switcher closed with the choice, so the pointer has to be fetched again before it is
  // used.
  switcher = browser->sourceSwitcher();
  ASSERT_NE(switcher, nullptr);
  // Moves to 1010.5, five seconds after the second showing. Without this step the tap would fall
  // within the second and give no tapped event.
  now += 5;
  switcher->DidSelectItem(switcher->tableView(), {2, 0});
  s.Settle();
  EXPECT_EQ(promotions(), (std::vector<std::string>{"Dropbox:Funnel IPM Shown:Source Dropdown", "Dropbox:Funnel IPM Shown:Source Dropdown",
                                                    "Dropbox:Funnel IPM Tapped:Source Dropdown"}));
}

TEST(SourceSwitcher, ADropDownClosesAsADismissalOnAResizeAndOnTheTransientUINotice) {
  // A window of 375 points is narrow enough for the drop-down and its curtain in place of the
  // popover.
  Scene s({375, 667});
  auto browser = KNFileBrowserViewController::shared();
  s.Show(browser);
  auto* list = dynamic_cast<PKNFileListViewController*>(browser->activeSource()->fileListViewController().get());
  ASSERT_NE(list, nullptr);
  // The tool chrome puts the browser's bar at the window's top.
  s.back_end.window()->AddSubview(browser->topBarView());
  browser->topBarView()->set_frame({0, 0, 375, 44});
  s.Settle();
  // One round closes by a change of size, the other by the notice. Both run on the same browser,
  // so the first round must leave it able to open the switcher again.
  for (const bool rotate : {true, false}) {
    // Cleared in each round, so the exact list at the end holds what this one closing reported.
    s.analytics.clear();
    browser->showSourceSwitcherFromButton(list->sourceSwitcherButton(), list->sourceSwitcherChevron());
    s.Settle();
    KNFileBrowserSourceSwitcher* switcher = browser->sourceSwitcher();
    ASSERT_NE(switcher, nullptr);
    EXPECT_FALSE(switcher->shouldUsePopover());
    ASSERT_NE(switcher->curtainView(), nullptr);
    // The curtain starts at the bottom edge of the 44-point bar and leaves the bar uncovered.
    EXPECT_EQ(switcher->curtainView()->frame().y(), 44);
    EXPECT_EQ(switcher->preferred_content_size().width, 375);
    EXPECT_EQ(list->sourceSwitcherChevron()->transform(),
              bbui::AffineTransform::Rotation(KNFileBrowserSourceSwitcher::chevronUpAngle));
    // The size change is told to the controller directly, with the window's two sides swapped; the
    // window itself keeps its size, so the second round starts from the same layout.
    if (rotate) switcher->ViewWillTransitionToSize({667, 375});
    else platform::dispatch::NotificationCenter::Default().Post(PKNAppDelegateConstants::notificationDismissTransientUI());
    s.Settle();
    EXPECT_EQ(browser->sourceSwitcher(), nullptr);
    EXPECT_EQ(s.Top(), s.back_end.window()->root_view_controller());
    EXPECT_EQ(s.analytics.events(), (std::vector<std::string>{"My Documents:Source Dropdown:Dismissed"}));
    EXPECT_EQ(list->sourceSwitcherChevron()->transform(), bbui::AffineTransform::Identity());
  }
}

// The drop-down slides down from under the top bar over its curtain's
// fade, and back up before it goes, each in half a second on the manual
// clock; the dismissal is heard once, after the slide.
TEST(SourceSwitcher, ADropDownSlidesDownAndBackUpWhileItsCurtainFades) {
  Scene s({375, 667});
  auto browser = KNFileBrowserViewController::shared();
  s.Show(browser);
  auto* list = dynamic_cast<PKNFileListViewController*>(browser->activeSource()->fileListViewController().get());
  ASSERT_NE(list, nullptr);
  s.back_end.window()->AddSubview(browser->topBarView());
  browser->topBarView()->set_frame({0, 0, 375, 44});
  s.Settle();
  s.analytics.clear();
  // No Settle() follows, on purpose: it would run the clock past the slide, and the steps below
  // need to catch it from its start.
  browser->showSourceSwitcherFromButton(list->sourceSwitcherButton(), list->sourceSwitcherChevron());
  KNFileBrowserSourceSwitcher* switcher = browser->sourceSwitcher();
  ASSERT_NE(switcher, nullptr);
  ASSERT_FALSE(switcher->shouldUsePopover());
  // The height the slide ends at, against which the steps below are measured.
  const double height = switcher->preferred_content_size().height;
  ASSERT_GT(height, 0);
  bbui::View& clipping = *switcher->clippingView();
  bbui::View& curtain = *switcher->curtainView();
  bbui::View& table = switcher->tableView();
  // The list's bottom edge is the clipping view's: it comes down with it.
  const auto step = [&](double seconds) {
    s.back_end.Wait(seconds);
    EXPECT_NEAR(table.presentation_frame().MaxY(), clipping.presentation_frame().height(), 0.5);
    return clipping.presentation_frame().height();
  };
  EXPECT_EQ(clipping.frame().y(), 44);
  EXPECT_LT(step(0.01), height * 0.5) << "it starts closed";
  EXPECT_LT(curtain.presentation_alpha(), 0.5);
  // At 0.21 seconds the slide is under way, so height and alpha lie strictly between their ends.
  // The exact value is left open, as it depends on the animation's curve.
  const double half = step(0.2);
  EXPECT_GT(half, 0);
  EXPECT_LT(half, height);
  EXPECT_GT(curtain.presentation_alpha(), 0);
  EXPECT_LT(curtain.presentation_alpha(), 1);
  // The steps add up to 0.61 seconds, past the half second the slide takes, so the exact end
  // values are expected.
  EXPECT_DOUBLE_EQ(step(0.4), height) << "open after half a second";
  EXPECT_DOUBLE_EQ(curtain.presentation_alpha(), 1);

  // A null source means that nothing was chosen, and true asks for the animated closing.
  switcher->dismissWithChosenSource(nullptr, true);
  switcher->dismissWithChosenSource(nullptr, true);  // a second closing waits for the first
  const double closing = step(0.2);
  EXPECT_GT(closing, 0);
  EXPECT_LT(closing, height);
  EXPECT_LT(curtain.presentation_alpha(), 1);
  // The browser must hold on to the switcher until the slide has ended, and the dismissal must not
  // be reported before then.
  EXPECT_EQ(browser->sourceSwitcher(), switcher) << "still there while it slides";
  EXPECT_TRUE(s.analytics.events().empty());
  s.Settle();
  EXPECT_EQ(browser->sourceSwitcher(), nullptr);
  // One event although the closing was asked for twice.
  EXPECT_EQ(s.analytics.events(), (std::vector<std::string>{"My Documents:Source Dropdown:Dismissed"}));
  EXPECT_EQ(list->sourceSwitcherChevron()->transform(), bbui::AffineTransform::Identity());
}

// ---- Browser

TEST(FileBrowser, TheFirstLaunchShowsTheLocalSourceAndStoresItsId) {
  // A new scene has no stored source id, which is what makes this a first launch. The account is
  // added to show that it is not picked over the local source.
  Scene s;
  s.accounts->add("a");
  auto browser = KNFileBrowserViewController::shared();
  s.Show(browser);
  ASSERT_NE(browser->activeSource(), nullptr);
  EXPECT_EQ(browser->activeSource(), browser->localSource());
  EXPECT_EQ(lastSelectedSourceUniqueID.get(), std::optional<std::string>("local"));
  EXPECT_EQ(&browser->tool(), &KNTool::home());
}

TEST(FileBrowser, AStoredSourceThatIsGoneOrWouldAskShowsTheLocalOneAndAPresentOneIsShown) {
  {
    // Each case gets a block and a scene of its own, as the scene's destructor drops the shared
    // browser and the next case needs one that has not chosen a source yet.
    Scene s;
    // Stored after the scene is made, so that it goes into the scene's settings, and before the
    // browser is made and shown, so that the start finds it.
    lastSelectedSourceUniqueID.set(std::string("dropbox_unlinked"));
    auto browser = KNFileBrowserViewController::shared();
    s.Show(browser);
    EXPECT_EQ(browser->activeSource(), browser->localSource());
    EXPECT_EQ(lastSelectedSourceUniqueID.get(), std::optional<std::string>("local"));
  }
  {
    // One that would first ask (a sign-in) is not shown at a start either.
    Scene s;
    // The source exists and its id matches; mayBeShownAtStart() answering false is the one thing
    // that keeps it from being shown.
    s.accounts->add("asks")->shown_at_start = false;
    lastSelectedSourceUniqueID.set(std::string("asks"));
    auto browser = KNFileBrowserViewController::shared();
    s.Show(browser);
    EXPECT_EQ(browser->activeSource(), browser->localSource());
    EXPECT_EQ(lastSelectedSourceUniqueID.get(), std::optional<std::string>("local"));
  }
  Scene s;
  auto b = s.accounts->add("b");
  lastSelectedSourceUniqueID.set(std::string("b"));
  auto browser = KNFileBrowserViewController::shared();
  s.Show(browser);
  EXPECT_EQ(browser->activeSource(), b);
}

TEST(FileBrowser, SwitchingAToBToAKeepsAsStackAndChoosingTheActiveOneChangesNothing) {
  Scene s;
  auto b = s.accounts->add("b");
  auto browser = KNFileBrowserViewController::shared();
  s.Show(browser);
  auto a = browser->activeSource();
  // The browser wraps the source's list in a navigation controller of its own. At its root the bar
  // is hidden, because the list's bar stands in the top bar view; a pushed screen brings it out.
  auto wrapping = std::dynamic_pointer_cast<KNFileBrowserNavigationController>(browser->activeSourceViewController());
  ASSERT_NE(wrapping, nullptr);
  EXPECT_TRUE(wrapping->navigation_bar_hidden());
  auto pushed = std::make_shared<PKNRecentFileListViewController>(PKNRecentFileListViewController::rootFolder());
  wrapping->pushViewController(pushed, false);
  s.Settle();
  EXPECT_FALSE(wrapping->navigation_bar_hidden());
  browser->setActiveSource(b);
  EXPECT_EQ(browser->activeSource(), b);
  EXPECT_EQ(lastSelectedSourceUniqueID.get(), std::optional<std::string>("b"));
  browser->setActiveSource(a);
  // The very same controller has to come back, still holding both of its screens, and not a new
  // one built for the source.
  EXPECT_EQ(browser->activeSourceViewController(), wrapping);
  ASSERT_EQ(wrapping->view_controllers().size(), 2u);
  EXPECT_EQ(wrapping->view_controllers().back(), pushed);
  // Kept only to compare addresses: if choosing the active source rebuilt the bar, another view
  // would stand here, or a second one beside it.
  bbui::View* bar = browser->topBarView()->subviews().front().get();
  browser->setActiveSource(a);
  EXPECT_EQ(browser->activeSourceViewController(), wrapping);
  EXPECT_EQ(browser->topBarView()->subviews().front().get(), bar);
  EXPECT_EQ(browser->topBarView()->subviews().size(), 1u);
}

TEST(FileBrowser, ResetLastSelectedSourceKeepsRecentAndLocalAndClearsTheRest) {
  Scene s;
  auto browser = KNFileBrowserViewController::shared();
  // Pairs of the id stored before the reset and what should be left afterwards; nullopt means that
  // the setting is cleared.
  const std::vector<std::pair<std::string, std::optional<std::string>>> cases = {
      {"Recent", "Recent"}, {"local", "local"}, {"dropbox_12", std::nullopt}, {"connector_native", std::nullopt}};
  for (const auto& [stored, kept] : cases) {
    lastSelectedSourceUniqueID.set(stored);
    browser->resetLastSelectedSource();
    EXPECT_EQ(lastSelectedSourceUniqueID.get(), kept) << stored;
  }
}

TEST(FileBrowser, TheOutboxSectionHoldsItsSourceOnlyWhileThereIsWork) {
  Scene s;
  auto browser = KNFileBrowserViewController::shared();
  const auto& outbox = KNFileBrowserSourceSectionOutbox::shared();
  EXPECT_TRUE(outbox->sources().empty());
  bool work = true;
  // The question captures work by reference and is asked again at each call of sources(), so
  // changing work is enough to fill or empty the section.
  KNFileBrowserSourceSectionOutbox::setQueueQuestion([&] { return work; });
  ASSERT_EQ(outbox->sources().size(), 1u);
  EXPECT_EQ(outbox->sources()[0]->uniqueId(), "Outbox");
  EXPECT_EQ(outbox->sources()[0]->analyticsFileListType(), "OUTBOX");
  work = false;
  EXPECT_TRUE(outbox->sources().empty());
  // The section is shared by the process and its question refers to a local variable, so it must
  // be taken back before the test ends.
  KNFileBrowserSourceSectionOutbox::setQueueQuestion(nullptr);
  // The sections in the switcher's order: Recent, local, accounts, outbox.
  ASSERT_EQ(browser->sourceSections().size(), 4u);
  EXPECT_EQ(browser->sourceSections()[0], KNFileBrowserSourceSectionRecent::shared());
  EXPECT_EQ(browser->sourceSections()[3], KNFileBrowserSourceSectionOutbox::shared());
}

TEST(FileBrowser, ARemovedActiveSourceFallsBackToLocalAndAnInactiveOneChangesNothing) {
  Scene s;
  auto b = s.accounts->add("b"), c = s.accounts->add("c");
  auto browser = KNFileBrowserViewController::shared();
  s.Show(browser);
  browser->setActiveSource(b);
  auto& center = platform::dispatch::NotificationCenter::Default();
  // The notice carries the removed source as its object. c is not the active one, so the browser
  // has to compare the two and leave b on screen.
  center.Post(KNFileBrowserSourceConstants::notificationSourceRemoved(), c.get());
  EXPECT_EQ(browser->activeSource(), b);
  // Now the object is the active source, and the browser has to move to one that is sure to be
  // there.
  center.Post(KNFileBrowserSourceConstants::notificationSourceRemoved(), b.get());
  EXPECT_EQ(browser->activeSource(), browser->localSource());
  // A source that asks to be shown is.
  center.Post(KNFileBrowserSourceConstants::notificationSourceWantsToBeMadeActive(), c.get());
  EXPECT_EQ(browser->activeSource(), c);
}

TEST(FileBrowser, ComingBackFromTheViewerClosesTheDocumentAndCountsOnlyAnOpenOne) {
  Scene s;
  auto viewer = std::make_shared<CountingViewer>();
  // The viewer is shared by the process; install() hands back the one it replaces, which is put
  // back at the end of the test.
  auto previous = KNDocumentViewer::install(viewer);
  auto browser = KNFileBrowserViewController::shared();
  // Status 2 selects which of the two flags may be set on the way back: the one for promotion two,
  // while the one for promotion one stays false.
  candidateStatusForAppStoreRating_analytics.set(2);
  // No document is open in this first pass. The viewer is told to close all the same, but neither
  // the count nor the flag may change.
  browser->didActivateWithPreviousTool(nullptr);
  EXPECT_EQ(viewer->closes, 1);
  EXPECT_FALSE(analyticsFileSourceTypeCounts.get());
  EXPECT_FALSE(wentBackToFileBrowserUponRatingCandidacyTwoPromotion.get());
  auto file = ListFileInfo::File("open.pdf");
  viewer->open = file;
  browser->didActivateWithPreviousTool(nullptr);
  EXPECT_EQ(viewer->closes, 2);
  EXPECT_TRUE(wentBackToFileBrowserUponRatingCandidacyTwoPromotion.get());
  EXPECT_FALSE(wentBackToFileBrowserUponRatingCandidacyOnePromotion.get());
  // The first count for a type comes back as 1; without a type there is nothing to count under,
  // and no number comes back.
  EXPECT_EQ(browser->analyticsIncrementAndGetCountForFileSourceType("Local"), std::optional<std::int64_t>(1));
  EXPECT_EQ(browser->analyticsIncrementAndGetCountForFileSourceType(std::nullopt), std::nullopt);
  KNDocumentViewer::install(previous);
}

TEST(FileBrowser, TheFirstShowingOfTheListOpensTheSwitcherByItselfOnce) {
  Scene s;
  // The scene's constructor marks the switcher as shown already, so this test has to take that
  // back before the browser appears.
  s.settings.SetBool("fileBrowserSourceSwitcherShown", false);
  auto browser = KNFileBrowserViewController::shared();
  s.Show(browser);
  KNFileBrowserSourceSwitcher* switcher = browser->sourceSwitcher();
  ASSERT_NE(switcher, nullptr);
  EXPECT_EQ(s.Top(), switcher);
  // The mark is stored as soon as the switcher opens, not when it closes.
  EXPECT_TRUE(s.settings.BoolForKey("fileBrowserSourceSwitcherShown"));
  switcher->dismissWithChosenSource(nullptr, false);
  s.Settle();
  EXPECT_EQ(s.analytics.events(), (std::vector<std::string>{"My Documents:Source Dropdown:Dismissed"}));
  // Coming back to the list does not open it again.
  browser->setActiveSource(browser->recentSource());
  // Going to Recent and back makes the local list appear a second time, which must not bring the
  // switcher up.
  browser->setActiveSource(browser->localSource());
  s.Settle();
  EXPECT_EQ(s.Top(), browser.get());
}

TEST(FileBrowser, PutIntoAScreenShownAlreadyTheBrowserListsItsSourceAndSwitchedListsAppear) {
  Scene s;
  auto b = s.accounts->add("b");
  b->recents->add("seen.pdf", 10);
  auto root = std::make_shared<bbui::ViewController>();
  // The root is on screen before the browser is added to it, so the browser misses the root's own
  // appearing and has to get its start from being put in as a child.
  s.Show(root);
  auto browser = KNFileBrowserViewController::shared();
  pods::addChildViewAndController(*root, browser);
  s.Settle();
  auto* local = dynamic_cast<PKNFileListViewController*>(browser->localSource()->fileListViewController().get());
  ASSERT_NE(local, nullptr);
  // Listed on the background queue: the main loop hears it in a while.
  for (int i = 0; i < 3000 && local->folderName().empty(); ++i) {
    // The manual clock cannot hurry a real background queue, so each round runs the main loop and
    // then sleeps a real millisecond. The loop ends once the folder has its name, or after 3000
    // rounds, about three seconds.
    s.m.loop.AdvanceBy(1);
    usleep(1000);
  }
  EXPECT_EQ(local->folderName(), "On This Computer");
  browser->setActiveSource(b);
  s.Settle();
  auto* list = dynamic_cast<PKNFileListViewController*>(b->fileListViewController().get());
  // add() posted no notice, so the row can be there only if the switched-in list was really made
  // to load.
  EXPECT_EQ(RowNames(*list), (std::vector<std::string>{"seen.pdf"}));
}

TEST(FileBrowser, TheSourceButtonOpensTheSwitcherAndARowShowsItsSource) {
  Scene s;
  s.accounts->add("b");
  auto browser = KNFileBrowserViewController::shared();
  s.Show(browser);
  auto* list = dynamic_cast<PKNFileListViewController*>(browser->activeSource()->fileListViewController().get());
  ASSERT_NE(list, nullptr);
  // Sends the button's action itself and not a tap at a point, so this checks the wiring from the
  // button to the switcher and not where the button stands.
  list->sourceSwitcherButton()->SendActions(bbui::ControlEvent::kTouchUpInside);
  s.Settle();
  KNFileBrowserSourceSwitcher* switcher = browser->sourceSwitcher();
  ASSERT_NE(switcher, nullptr);
  EXPECT_EQ(s.Top(), switcher);
  // Section 0, row 0 is Recent.
  switcher->DidSelectItem(switcher->tableView(), {0, 0});
  s.Settle();
  EXPECT_EQ(browser->activeSource(), browser->recentSource());
  EXPECT_EQ(s.analytics.events(), (std::vector<std::string>{"My Documents:Source Selected:Recent"}));
  EXPECT_EQ(lastSelectedSourceUniqueID.get(), std::optional<std::string>("Recent"));
  // Back to the Documents row: the local source reports its own choice.
  browser->showSourceSwitcherFromButton(nullptr, nullptr);
  s.Settle();
  switcher = browser->sourceSwitcher();
  ASSERT_NE(switcher, nullptr);
  // Finds the local source by identity, not by a fixed index path, and stays empty if no section
  // holds it; the assertion below guards the use of its value.
  std::optional<bbui::IndexPath> documents;
  for (int section = 0; section < static_cast<int>(switcher->sections.size()); ++section) {
    const auto sources = switcher->sections[section]->sources();
    for (int row = 0; row < static_cast<int>(sources.size()); ++row)
      if (sources[row] == s.local) documents = bbui::IndexPath{section, row};
  }
  ASSERT_TRUE(documents);
  // Cleared after the switcher has opened, so the list below shows that the choice is reported
  // exactly once.
  s.analytics.clear();
  switcher->DidSelectItem(switcher->tableView(), *documents);
  s.Settle();
  EXPECT_EQ(browser->activeSource(), s.local);
  EXPECT_EQ(s.analytics.events(), (std::vector<std::string>{"My Documents:Source Selected:Local"}));
}

// A source that is a place inside another (a connector of the store)
// shows Back beside the tools, clear of the source button and the bar's
// buttons at a wide and a narrow width; a tap on it shows the last source
// the user was on that does not lead back, or the local one when that is
// gone. Other sources' lists have no Back.
TEST(FileBrowser, ASourceThatLeadsBackShowsBackToTheSourceTheUserCameFrom) {
  // The narrow width is the harder one: the tools, Back, the source button with its chevron and
  // the bar's items have to share 360 points without overlapping.
  for (const double width : {1024.0, 360.0}) {
    Scene s({width, 700});
    auto account = s.accounts->add("account");
    auto inside = s.accounts->add("inside"), deeper = s.accounts->add("deeper");
    // Two such sources are needed to show that Back passes over one when the user came to it from
    // the other.
    inside->leads_back = deeper->leads_back = true;
    // A list with an edit mode, as the store's are.
    inside->list =
        std::make_shared<PKNDocumentsFileListViewController>(PKNDocumentsFileListViewController::rootFolder());
    auto browser = KNFileBrowserViewController::shared();
    s.Show(browser);
    // The bar where the tool chrome puts it.
    browser->topBarView()->set_frame({0, 0, width, 44});
    s.back_end.window()->AddSubview(browser->topBarView());
    // Gives null when the source's screen is not a file list; tap_back checks for that.
    const auto list_of = [](const std::shared_ptr<KNFileBrowserSourceProtocol>& source) {
      return dynamic_cast<PKNFileListViewController*>(source->fileListViewController().get());
    };
    // Taps Back where it is drawn on the source's bar; false without one.
    const auto tap_back = [&](const std::shared_ptr<KNFileBrowserSourceProtocol>& source) {
      PKNFileListViewController* list = list_of(source);
      bbui::Button* back = list ? list->backButton() : nullptr;
      // A Back button of a list that is not on screen has no window, and counts as not there.
      if (!back || back->hidden() || !back->window()) return false;
      // Converted to the window's coordinates, because the tap goes to a point on the screen. If
      // another view covered Back, the tap would miss it and the source would not change.
      const bbui::Rect at = back->ConvertRectTo(back->bounds(), nullptr);
      s.back_end.Tap({at.MidX(), at.MidY()});
      s.Settle();
      return true;
    };
    browser->setActiveSource(account);
    s.Settle();
    // The account is on screen but does not lead back. The local list, in the next check, is not
    // on screen and has no Back to tap either.
    EXPECT_FALSE(tap_back(account)) << width;
    EXPECT_FALSE(tap_back(browser->localSource())) << width;
    browser->setActiveSource(inside);
    s.Settle();
    PKNFileListViewController* list = list_of(inside);
    ASSERT_NE(list, nullptr);
    bbui::Button* back = list->backButton();
    ASSERT_NE(back, nullptr);
    EXPECT_FALSE(back->hidden());
    EXPECT_EQ(back->accessibility_label(), "Back");
    // Together these frames check the order across the bar: the tools, Back, the source button,
    // its chevron and then the items on the right, each starting no earlier than its neighbour
    // ends.
    const bbui::Rect b = back->frame(), tools = list->toolSwitcherButton()->frame(),
                     source = list->sourceSwitcherButton()->frame(), items = list->rightBarItemsView()->frame();
    EXPECT_GE(b.MinX(), tools.MaxX()) << width;
    EXPECT_LE(b.MaxX(), source.MinX()) << width;
    EXPECT_LE(list->sourceSwitcherChevron()->frame().MaxX(), items.MinX()) << width;
    EXPECT_GT(b.width(), 0);
    // Editing names the selection where Back stood.
    list->enterEditMode();
    EXPECT_TRUE(back->hidden());
    // Leaving the edit mode has to bring Back out again, since the source still leads back.
    list->exitEditMode();
    EXPECT_FALSE(back->hidden());
    // From one such source to another and Back: the account.
    browser->setActiveSource(deeper);
    s.Settle();
    ASSERT_TRUE(tap_back(deeper)) << width;
    // The way here was account, inside, deeper. inside leads back too, so it is passed over, and
    // Back does not go to and fro between the two.
    EXPECT_EQ(browser->activeSource(), account) << width;
    // The account gone meanwhile: the local source.
    browser->setActiveSource(inside);
    // The removed source is not the active one, so inside stays on screen; what changes is that
    // Back can no longer go to the account.
    platform::dispatch::NotificationCenter::Default().Post(KNFileBrowserSourceConstants::notificationSourceRemoved(),
                                                           account.get());
    ASSERT_TRUE(tap_back(inside)) << width;
    EXPECT_EQ(browser->activeSource(), browser->localSource()) << width;
  }
}

}  // namespace
}  // namespace app
