// Folders of a linked Dropbox account open as a user opens them: a tap on a
// folder's row pushes that folder's list, which asks the Dropbox test
// server for exactly that folder, shows its rows under the folder's name,
// and Back shows the folder above again. Names that need escaping in JSON,
// in URLs and in UTF-8 travel whole. A listing Dropbox asks to wait says so
// over the rows, with the time, until a refresh or Try Now lists at once.
#include "app/dropbox/pkn_dropbox_file_list_view_controller.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <ctime>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "app/browser/directory_entry_cell_view.h"
#include "app/browser/file_entry_cell_view.h"
#include "app/dropbox/kn_dropbox_file_system_manager.h"
#include "app/dropbox/kn_dropbox_utils.h"
#include "app/dropbox/pkn_dropbox_file_info.h"
#include "app/dropbox/pkn_dropbox_folder.h"
#include "app/dropbox/testing/dropbox_list_fixture.h"
#include "app/files/kn_emm_feature_trevix.h"
#include "app/strings/kn_string.h"
#include "app/tools/kn_tools_aware_navigation_controller.h"
#include "platform/dispatch/notification_center.h"
#include "platform/ui/alert_controller.h"
#include "platform/ui/application.h"
#include "platform/ui/navigation_controller.h"
#include "platform/ui/refresh_control.h"
#include "pods/emm/emm_application.h"
#include "services/workflows/kn_outbox_vrc_conversion_task.h"
#include "tests/support/testing.h"

namespace app {
namespace dropbox_file_list_test {
namespace {

namespace ui = platform::ui;

class DropboxFolders : public testing::DropboxListFixture {
 protected:
  void Show() {
    defaults_.SetBool("fileBrowserSourceSwitcherShown", true);
    navigation_ = std::make_shared<ui::NavigationController>(PKNDropboxFileListViewController::make(
        PKNDropboxFileListViewController::rootFolderForAccountId("dbid:AAA")));
    screen_.window()->set_root_view_controller(navigation_);
  }
  PKNDropboxFileListViewController& Top() {
    return dynamic_cast<PKNDropboxFileListViewController&>(*navigation_->top_view_controller());
  }
  // The names the top list's rows show, folders and files alike.
  std::set<std::string> Rows() {
    std::set<std::string> rows;
    for (ui::ListCell* cell : Top().tableView().VisibleCells()) {
      if (auto* folder = dynamic_cast<DirectoryEntryCellView*>(cell)) rows.insert(folder->dirName().text());
      if (auto* file = dynamic_cast<FileEntryCellView*>(cell)) rows.insert(file->fileName().text());
    }
    return rows;
  }
  ::testing::AssertionResult RowsAre(const std::set<std::string>& wanted) {
    if (SettleUntil([&] { return Rows() == wanted; })) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "rows " << ::testing::PrintToString(Rows()) << ", failure "
                                         << Top().failureText().value_or("none") << ", lists "
                                         << navigation_->view_controllers().size();
  }
  // Taps the top list's row of that name, as a finger would.
  bool TapRow(const std::string& name) {
    ui::CellListView& table = Top().tableView();
    for (int section = 0; section < table.NumberOfSections(); ++section)
      for (int item = 0; item < table.NumberOfItems(section); ++item) {
        const ui::IndexPath path{section, item};
        const PKNFileInfoPtr entry = Top().fileInfoForIndexPath(path);
        if (!entry || entry->displayName() != name) continue;
        table.ScrollToItem(path, false);
        screen_.window()->LayoutIfNeeded();
        screen_.Tap(table.ConvertPointTo(table.RectForItem(path).Center(), nullptr));
        // The push's slide, on the main loop's manual clock.
        screen_.Wait(1);
        return true;
      }
    return false;
  }
  // The paths the list_folder calls asked for, in order.
  std::vector<std::string> ListedPaths() {
    std::vector<std::string> paths;
    for (const auto& request : server_.Requests())
      if (request.path == "/2/files/list_folder")
        paths.push_back(folivo::DropboxParseJson(request.body).value("path", "?"));
    return paths;
  }

  std::shared_ptr<ui::NavigationController> navigation_;
};

TEST_F(DropboxFolders, ATappedFolderShowsItsOwnListTwoLevelsDownAndBackAgain) {
  const std::string outer = "Projekte & Pläne";
  const std::string inner = "Q1 \"final\" #2 100%?";
  Put("/Gliederung.pdf", "%PDF-1.4 root");
  Put("/" + outer + "/Übersicht.pdf", "%PDF-1.4 outer");
  Put("/" + outer + "/" + inner + "/Bericht (ä).pdf", "%PDF-1.4 inner");
  Put("/" + outer + "/" + inner + "/Anhang.pdf", "%PDF-1.4 inner 2");
  Show();
  ASSERT_TRUE(RowsAre({"Gliederung.pdf", outer})) << ::testing::PrintToString(Rows());

  ASSERT_TRUE(TapRow(outer));
  ASSERT_EQ(navigation_->view_controllers().size(), 2u) << "the folder's row pushed nothing";
  ASSERT_TRUE(RowsAre({"Übersicht.pdf", inner})) << ::testing::PrintToString(Rows());
  EXPECT_EQ(Top().title(), outer);
  EXPECT_EQ(PKNDropboxFolder::db_remotePath(*Top().folder()), "/projekte & pläne");
  EXPECT_EQ(PKNDropboxFolder::db_accountId(*Top().folder()), "dbid:AAA");

  ASSERT_TRUE(TapRow(inner));
  ASSERT_EQ(navigation_->view_controllers().size(), 3u);
  ASSERT_TRUE(RowsAre({"Anhang.pdf", "Bericht (ä).pdf"})) << ::testing::PrintToString(Rows());
  EXPECT_EQ(Top().title(), inner);
  // Each list asked for its own folder, by the server's lower-case path.
  EXPECT_EQ(ListedPaths(), (std::vector<std::string>{"", "/projekte & pläne", "/projekte & pläne/q1 \"final\" #2 100%?"}));
  // A file of the folder opens from its own path.
  std::shared_ptr<PKNDropboxFileInfo> report;
  for (ui::ListCell* cell : Top().tableView().VisibleCells())
    if (auto* row = dynamic_cast<FileEntryCellView*>(cell); row && row->fileName().text() == "Bericht (ä).pdf")
      report = std::dynamic_pointer_cast<PKNDropboxFileInfo>(row->fileInfo());
  ASSERT_TRUE(report);
  EXPECT_EQ(report->pathDisplay(), "/" + outer + "/" + inner + "/Bericht (ä).pdf");
  EXPECT_FALSE(report->selectFolderWithController(*navigation_)) << "a file is not browsed";
  EXPECT_EQ(navigation_->view_controllers().size(), 3u);

  // Back shows the folder above with its rows.
  navigation_->Pop(false);
  ASSERT_TRUE(RowsAre({"Übersicht.pdf", inner}));
  navigation_->Pop(false);
  ASSERT_TRUE(RowsAre({"Gliederung.pdf", outer}));
  EXPECT_EQ(Top().title(), KNString::IDS_DROPBOX_LABEL());
}

// In the browser's tool stack, whose top bar shows the top list's: at every
// depth the bar on screen is the top list's own, its source button names
// the account (the folder's name is the list's title), and a tap where it
// is drawn opens the switcher from that button; back up, the same.
TEST_F(DropboxFolders, AtEveryDepthTheSourceButtonNamesTheAccountAndOpensTheSwitcher) {
  Put("/Spring/Summer/Plan.pdf", "%PDF-1.4 deep");
  defaults_.SetBool("fileBrowserSourceSwitcherShown", true);
  auto tools = std::make_shared<KNToolsAwareNavigationController>(PKNDropboxFileListViewController::make(
      PKNDropboxFileListViewController::rootFolderForAccountId("dbid:AAA")));
  navigation_ = tools;
  screen_.window()->set_root_view_controller(tools);
  // The bar where the tool chrome puts it.
  tools->topBarView()->set_frame({0, 0, 375, 44});
  screen_.window()->AddSubview(tools->topBarView());
  std::vector<ui::View*> opened_from;
  PKNFileListViewController::setSourceSwitcherPresenter(
      [&](ui::View* button, ui::View*) { opened_from.push_back(button); });
  const std::string source = KNString::IDS_DROPBOX_ACCOUNT_LABEL_WITHOUT_NAME();
  // The bar shown, its button's title, and whether a tap at its centre
  // opened the switcher from the top list's own button.
  const auto check_depth = [&](const std::string& title) {
    SCOPED_TRACE(title);
    screen_.window()->LayoutIfNeeded();
    ui::Button* button = Top().sourceSwitcherButton();
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(Top().title(), title);
    EXPECT_EQ(button->current_title(), source);
    ASSERT_EQ(tools->topBarView()->subviews().size(), 1u);
    EXPECT_EQ(tools->topBarView()->subviews().front().get(), Top().topBarView().get());
    ASSERT_TRUE(button->window());
    opened_from.clear();
    const ui::Rect at = button->ConvertRectTo(button->bounds(), nullptr);
    screen_.Tap({at.MidX(), at.MidY()});
    EXPECT_EQ(opened_from, std::vector<ui::View*>{button});
  };
  ASSERT_TRUE(RowsAre({"Spring"}));
  check_depth(KNString::IDS_DROPBOX_LABEL());
  ASSERT_TRUE(TapRow("Spring"));
  ASSERT_TRUE(RowsAre({"Summer"}));
  check_depth("Spring");
  ASSERT_TRUE(TapRow("Summer"));
  ASSERT_TRUE(RowsAre({"Plan.pdf"}));
  check_depth("Summer");
  tools->popViewControllerAnimated(false);
  ASSERT_TRUE(RowsAre({"Summer"}));
  check_depth("Spring");
  PKNFileListViewController::setSourceSwitcherPresenter(nullptr);
}

// A conversion's result the service put beside its source: the list of
// that folder shows it at once; a result in another folder, or in another
// storage, lists nothing again.
TEST_F(DropboxFolders, AConversionsResultInTheFolderShownIsListedAtOnce) {
  Put("/Memo draft.docx", "PK memo");
  Put("/Notes/Old.pdf", "%PDF-1.4 old");
  Show();
  ASSERT_TRUE(RowsAre({"Memo draft.docx", "Notes"}));
  Put("/Memo draft.pdf", "%PDF-1.4 result");
  const auto landed = [](const std::string& file_system, const std::string& folder) {
    platform::dispatch::Notification::UserInfo info;
    info[folivo::KNOutboxVRCConversionTaskConstants::userInfoFileSystemID] = file_system;
    info[folivo::KNOutboxVRCConversionTaskConstants::userInfoFolderURI] = folder;
    platform::dispatch::NotificationCenter::Default().Post(
        folivo::KNOutboxVRCConversionTaskConstants::notificationResultLanded(), nullptr, std::move(info));
  };
  const std::string mine = KNDropboxFileSystemManager::fileSystemUniqueIdFromAccountId("dbid:AAA");
  const std::size_t listed = ListedPaths().size();
  landed("dropbox_someone-else", PKNDropboxFileInfo::vrcFolderURIForRemotePath(""));
  landed(mine, PKNDropboxFileInfo::vrcFolderURIForRemotePath("/notes"));
  // Both heard; had either listed, its call would stand before the next.
  landed(mine, PKNDropboxFileInfo::vrcFolderURIForRemotePath(""));
  EXPECT_TRUE(RowsAre({"Memo draft.docx", "Memo draft.pdf", "Notes"}));
  EXPECT_EQ(ListedPaths().size(), listed + 1);
}

TEST_F(DropboxFolders, ADeepPathIsWalkedFolderByFolder) {
  const std::vector<std::string> levels = {"a", "B b", "c.d", "ç", "e", "f", "g", "h"};
  std::string display;
  for (const std::string& level : levels) display += "/" + level;
  Put(display + "/tief.pdf", "%PDF-1.4 deep");
  Show();
  std::string lower;
  for (std::size_t i = 0; i < levels.size(); ++i) {
    ASSERT_TRUE(RowsAre({levels[i]})) << "level " << i << ": " << ::testing::PrintToString(Rows());
    ASSERT_TRUE(TapRow(levels[i]));
    ASSERT_EQ(navigation_->view_controllers().size(), i + 2);
    std::string name = levels[i];
    for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    lower += "/" + (levels[i] == "ç" ? levels[i] : name);
    EXPECT_EQ(PKNDropboxFolder::db_remotePath(*Top().folder()), lower);
  }
  ASSERT_TRUE(RowsAre({"tief.pdf"})) << ::testing::PrintToString(Rows());
  EXPECT_EQ(ListedPaths().back(), lower);
  EXPECT_EQ(ListedPaths().size(), levels.size() + 1);
}

TEST_F(DropboxFolders, AFolderGoneFromTheServerSaysSoInItsList) {
  Put("/Old/x.pdf", "%PDF-1.4");
  Show();
  ASSERT_TRUE(RowsAre({"Old"}));
  // Gone between the listing and the tap: the list says it could not be
  // listed instead of showing an empty folder.
  server_.Control({{"status", 409},
                   {"body", R"({"error_summary": "path/not_found/..", "error": {".tag": "path", "path": {".tag": "not_found"}}})"}});
  ASSERT_TRUE(TapRow("Old"));
  ASSERT_EQ(navigation_->view_controllers().size(), 2u);
  ASSERT_TRUE(SettleUntil([&] { return Top().failureText().has_value(); }));
  EXPECT_EQ(Top().failureText(), "This folder is no longer in Dropbox.");
  EXPECT_TRUE(Rows().empty());
  server_.Control(nlohmann::json::object());
}

// A folder whose listing Dropbox refused says why in its empty list's label
// (not that the folder is empty), and once the account is linked again it
// lists its rows by itself.
TEST_F(DropboxFolders, ARefusedListingSaysWhyAndListsAgainOnceTheAccountIsLinkedAgain) {
  Put("/Spring/Plan.pdf", "%PDF-1.4");
  Show();
  ASSERT_TRUE(RowsAre({"Spring"}));
  server_.Control({{"status", 401}, {"body", R"({"error_summary": "invalid_access_token/.."})"}});
  ASSERT_TRUE(TapRow("Spring"));
  const std::string refused = "Dropbox no longer accepts this account's sign-in. Link the account again.";
  ASSERT_TRUE(SettleUntil([&] { return Top().failureText().has_value(); }));
  EXPECT_EQ(Top().failureText(), refused);
  ASSERT_NE(Top().backgroundLabel(), nullptr);
  EXPECT_EQ(Top().backgroundLabel()->text(), refused);
  server_.Control(nlohmann::json::object());
  platform::dispatch::NotificationCenter::Default().Post(KNDropboxUtils::notificationDropboxLinkageChanged(), nullptr,
                                                         {{KNDropboxUtils::kAccountIdKey, std::string("dbid:AAA")}});
  EXPECT_TRUE(RowsAre({"Plan.pdf"}));
  EXPECT_FALSE(Top().failureText().has_value());
}

// A file's row menu, by a right click or a long press: Open and Share,
// and Create PDF for a file other than a PDF where the creation service is
// set up; a folder's row has none. Share brings the Dropbox copy down
// under the progress display first and hands on that copy; a click on the
// display's panel cancels the download and the action, and a failed
// download says why. Create PDF hands on the file as Dropbox holds it.
class DropboxRowMenu : public DropboxFolders {
 protected:
  void SetUp() override {
    DropboxFolders::SetUp();
    previous_features_ = pods::EMMApplication::shared().feature();
    previous_conversions_ = PKNFileListViewController::conversionServices();
    PKNFileListViewController::ConversionServices conversions;
    conversions.dravo = [this](const std::string& path, const std::optional<std::string>&,
                               const std::optional<std::string>&, std::function<void()>) { handed_.push_back("create " + path); };
    conversions.dravo_stored = [this](const PKNFileInfoPtr& file) {
      handed_.push_back("create stored " + *file->vrcAssetSpec()->at("source").string());
    };
    PKNFileListViewController::installConversionServices(std::move(conversions));
    PKNFileListViewController::installSharePresenter(
        [this](const PKNFileInfoPtr& file, const std::shared_ptr<ui::View>&) { handed_.push_back("share " + file->path()); });
    hud_parent_ = std::make_shared<ui::View>(ui::Rect(0, 0, 375, 667));
    folivo::PKNModalProgressHUD::setFullScreenParentView(hud_parent_);
    // Alerts go over the key window.
    platform::ui::Application::Shared().set_key_window(screen_.window());
  }
  void TearDown() override {
    PKNFileListViewController::installSharePresenter(nullptr);
    PKNFileListViewController::installConversionServices(previous_conversions_);
    pods::EMMApplication::shared().setFeature(previous_features_);
    folivo::PKNModalProgressHUD::setFullScreenParentView(nullptr);
    platform::ui::Application::Shared().set_key_window(nullptr);
    DropboxFolders::TearDown();
  }
  // The creation service set up (registered for a back end) or not.
  static void SetUpCreation(bool set_up) {
    auto features = KNEMMFeatureTrevix::featureTrevix();
    if (set_up) features->registerFileSystemId("lanthor", {KNEMMFeatureTrevix::dravoFeature});
    pods::EMMApplication::shared().setFeature(features);
  }
  std::optional<ui::IndexPath> PathOf(const std::string& name) {
    ui::CellListView& table = Top().tableView();
    for (int section = 0; section < table.NumberOfSections(); ++section)
      for (int item = 0; item < table.NumberOfItems(section); ++item)
        if (const PKNFileInfoPtr entry = Top().fileInfoForIndexPath({section, item}); entry && entry->displayName() == name)
          return ui::IndexPath{section, item};
    return std::nullopt;
  }
  // The menu a right click (or a long press) on the row shows, chosen
  // from by title; its titles before the choice.
  std::vector<std::string> Menu(const std::string& name, bool long_press, const std::string& choice = "") {
    const auto path = PathOf(name);
    if (!path) return {"no row"};
    ui::CellListView& table = Top().tableView();
    table.ScrollToItem(*path, false);
    screen_.window()->LayoutIfNeeded();
    const ui::Point at = table.ConvertPointTo(table.RectForItem(*path).Center(), nullptr);
    if (long_press) screen_.Press(at, 0.8);
    else screen_.ContextClick(at);
    m_.loop.RunUntilIdle();
    auto* menu = dynamic_cast<ui::AlertController*>(navigation_->presented_view_controller());
    if (!menu) return {};
    std::vector<std::string> titles;
    for (const auto& action : menu->actions()) titles.push_back(action.title);
    menu->TriggerAction(choice.empty() ? KNString::IDS_CANCEL_STR() : choice);
    // The menu's leaving, on the manual clock.
    screen_.Wait(1);
    m_.loop.RunUntilIdle();
    return titles;
  }

  std::shared_ptr<pods::EMMFeature> previous_features_;
  PKNFileListViewController::ConversionServices previous_conversions_;
  std::shared_ptr<ui::View> hud_parent_;
  std::vector<std::string> handed_;
};

TEST_F(DropboxRowMenu, OffersOpenShareAndCreatePDFWhereTheServiceIsSetUp) {
  Put("/Memo draft.docx", "PK memo");
  Put("/Gliederung.pdf", "%PDF-1.4 root");
  Put("/Akten/x.pdf", "%PDF-1.4 x");
  Show();
  ASSERT_TRUE(RowsAre({"Akten", "Gliederung.pdf", "Memo draft.docx"}));
  const std::string open = KNString::IDS_OPEN_STR(), share = KNString::IDS_SHARE_ACCESSIBILITY_LABEL(),
                    create = KNString::IDS_DRAVO_COMMAND_LABEL(), cancel = KNString::IDS_CANCEL_STR();
  struct Case {
    bool creation, long_press;
    std::string row;
    std::vector<std::string> menu;
  };
  const Case cases[] = {
      {true, false, "Memo draft.docx", {open, share, create, cancel}},
      {true, true, "Memo draft.docx", {open, share, create, cancel}},
      {false, false, "Memo draft.docx", {open, share, cancel}},
      {true, false, "Gliederung.pdf", {open, share, cancel}},
      // A folder's row has no menu (a long press on it is a slow tap).
      {true, false, "Akten", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.row + (c.creation ? ", creation set up" : "") + (c.long_press ? ", long press" : ""));
    SetUpCreation(c.creation);
    EXPECT_EQ(Menu(c.row, c.long_press), c.menu);
  }
  EXPECT_EQ(navigation_->view_controllers().size(), 1u) << "a press that showed the menu opened the row";
  EXPECT_TRUE(handed_.empty());
}

TEST_F(DropboxRowMenu, ShareHandsOnTheDownloadedCopyAClickOnTheDisplayCancelsAndCreatePDFTheStoredFile) {
  Put("/Memo draft.docx", "PK memo");
  Show();
  ASSERT_TRUE(RowsAre({"Memo draft.docx"}));
  SetUpCreation(true);
  // Held: the display shows while the copy comes down; a click on its
  // panel stops the download, and nothing is handed on.
  server_.Control({{"hold", true}});
  Menu("Memo draft.docx", false, KNString::IDS_SHARE_ACCESSIBILITY_LABEL());
  ASSERT_TRUE(Top().loadingLocalCopy());
  ASSERT_TRUE(Top().downloadHud());
  folivo::PKNModalProgressHUD& hud = *Top().downloadHud();
  EXPECT_EQ(hud.superview(), hud_parent_.get());
  EXPECT_EQ(hud.labelText(), KNString::IDS_CLOUD_DOWNLOADING_STR());
  EXPECT_TRUE(hud.taskInProgress);
  screen_.window()->AddSubview(hud_parent_);
  screen_.window()->LayoutIfNeeded();
  screen_.Tap(hud.ConvertPointTo(hud.panelFrame().Center(), nullptr));
  m_.loop.RunUntilIdle();
  hud_parent_->RemoveFromSuperview();
  EXPECT_FALSE(Top().loadingLocalCopy());
  EXPECT_FALSE(hud.taskInProgress);
  server_.Control(nlohmann::json::object());
  worker_.Sync([] {});
  m_.loop.RunUntilIdle();
  EXPECT_TRUE(handed_.empty());
  // Create PDF: the file as Dropbox holds it, at once, for the service to
  // read there (its PDF lands beside it): nothing comes down.
  server_.Control({{"hold", true}});
  Menu("Memo draft.docx", false, KNString::IDS_DRAVO_COMMAND_LABEL());
  EXPECT_FALSE(Top().loadingLocalCopy());
  EXPECT_FALSE(hud.taskInProgress);
  EXPECT_EQ(handed_, std::vector<std::string>{"create stored " + PKNDropboxFileInfo::vrcDropboxURIPrefix() +
                                              "/memo%20draft.docx"});
  server_.Control(nlohmann::json::object());
  // Share once the copy is down: that copy.
  Menu("Memo draft.docx", false, KNString::IDS_SHARE_ACCESSIBILITY_LABEL());
  ASSERT_TRUE(SettleUntil([&] { return handed_.size() == 2; }));
  ASSERT_EQ(handed_[1].rfind("share /", 0), 0u) << handed_[1];
  const std::string copy = handed_[1].substr(std::string("share ").size());
  EXPECT_EQ(folivo::testing::ReadIfPresent(copy), "PK memo");
  // Share again, the copy current, by a long press: that same copy.
  Menu("Memo draft.docx", true, KNString::IDS_SHARE_ACCESSIBILITY_LABEL());
  ASSERT_TRUE(SettleUntil([&] { return handed_.size() == 3; }));
  EXPECT_EQ(handed_[2], "share " + copy);
  // A download that fails says so in words, and hands nothing on.
  server_.Control({{"status", 409},
                   {"body", R"({"error_summary": "path/not_found/..", "error": {".tag": "path", "path": {".tag": "not_found"}}})"}});
  Menu("Memo draft.docx", false, KNString::IDS_SHARE_ACCESSIBILITY_LABEL());
  ui::AlertController* alert = nullptr;
  ASSERT_TRUE(SettleUntil([&] {
    return (alert = dynamic_cast<ui::AlertController*>(navigation_->presented_view_controller())) != nullptr;
  }));
  EXPECT_EQ(alert->title(), KNString::IDS_CLOUD_DOWNLOAD_ERROR());
  EXPECT_EQ(alert->message(), "The file is no longer in Dropbox.");
  EXPECT_FALSE(Top().loadingLocalCopy());
  EXPECT_EQ(handed_.size(), 3u);
  server_.Control(nlohmann::json::object());
}

// The client waits out busy answers as the app's does, watching its cancel
// flag; a wait ends only when it is cancelled (or, bounded, after a minute).
class DropboxBusyFolders : public DropboxFolders {
 protected:
  DropboxBusyFolders() {
    max_attempts_ = 4;
    wait_ = [this](double seconds, const std::atomic<bool>* cancel) {
      {
        std::lock_guard<std::mutex> lock(mutex_);
        asked_.push_back(seconds);
      }
      const auto end = std::chrono::steady_clock::now() + std::chrono::minutes(1);
      while (!(cancel && cancel->load()) && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
      if (cancel && cancel->load()) ++cancelled_;
    };
  }
  std::size_t Asked() {
    std::lock_guard<std::mutex> lock(mutex_);
    return asked_.size();
  }
  std::mutex mutex_;
  std::vector<double> asked_;
  std::atomic<int> cancelled_{0};
};

TEST_F(DropboxBusyFolders, AWaitIsShownWithItsTimeAndARefreshOrTryNowListsAtOnce) {
  Put("/a.pdf", "%PDF-1.4 a");
  Show();
  ASSERT_TRUE(RowsAre({"a.pdf"}));
  ui::RefreshControl* pull = Top().tableView().refresh_control();
  ASSERT_NE(pull, nullptr) << "the Dropbox list has no refresh";
  Put("/b.pdf", "%PDF-1.4 b");

  // A pull meets a busy Dropbox asking for ten minutes (five at most are
  // waited): the rows stay, the banner says how long and until when.
  Control("/_test/throttle", {{"count", 1}, {"retry_after", 600}});
  pull->Trigger();
  ASSERT_TRUE(SettleUntil([&] { return Top().waitBanner() != nullptr; }));
  const std::string said = Top().waitBanner()->label().text();
  EXPECT_EQ(said.rfind("Dropbox asked to wait 5 minutes. The folder is listed again at ", 0), 0u) << said;
  EXPECT_EQ(Top().topBannerView(), Top().waitBanner());
  EXPECT_EQ(Rows(), (std::set<std::string>{"a.pdf"}));
  EXPECT_FALSE(pull->refreshing()) << "a pull could not start again";

  // Another pull drops the wait and lists at once.
  pull->Trigger();
  ASSERT_TRUE(RowsAre({"a.pdf", "b.pdf"}));
  EXPECT_EQ(Top().waitBanner(), nullptr);
  EXPECT_EQ(Top().topBannerView(), nullptr);
  screen_.Wait(1);  // the banner's slide out, on the manual clock
  ASSERT_TRUE(SettleUntil([&] { return cancelled_ == 1; }));

  // Try Now does the same, pressed where it is drawn.
  Put("/c.pdf", "%PDF-1.4 c");
  Control("/_test/throttle", {{"count", 1}, {"retry_after", 45}});
  pull->Trigger();
  ASSERT_TRUE(SettleUntil([&] { return Top().waitBanner() != nullptr; }));
  EXPECT_EQ(Top().waitBanner()->label().text().rfind("Dropbox asked to wait 45 seconds.", 0), 0u);
  ui::Button& try_now = Top().waitBanner()->tryNowButton();
  EXPECT_EQ(try_now.accessibility_label(), "Try Now");
  screen_.Tap(try_now.ConvertPointTo(try_now.bounds().Center(), nullptr));
  ASSERT_TRUE(RowsAre({"a.pdf", "b.pdf", "c.pdf"}));
  EXPECT_EQ(Top().waitBanner(), nullptr);
  screen_.Wait(1);
  ASSERT_TRUE(SettleUntil([&] { return cancelled_ == 2; }));
  // Each cancelled listing was asked once and not again.
  EXPECT_EQ(Asked(), 2u);
  EXPECT_EQ(ListedPaths().size(), 5u);
}

TEST_F(DropboxBusyFolders, ALeftFolderStopsWaiting) {
  Put("/Sub/x.pdf", "%PDF-1.4");
  Show();
  ASSERT_TRUE(RowsAre({"Sub"}));
  Control("/_test/throttle", {{"count", 1}, {"retry_after", 300}});
  ASSERT_TRUE(TapRow("Sub"));
  ASSERT_TRUE(SettleUntil([&] { return Top().waitBanner() != nullptr; }));
  // Back: nobody waits for the folder's rows any more.
  navigation_->Pop(false);
  ASSERT_TRUE(SettleUntil([&] { return cancelled_ == 1; }));
  EXPECT_EQ(Top().waitBanner(), nullptr);
}

TEST(DropboxWaitNotice, SaysHowLongAndUntilWhen) {
  const char* zone = std::getenv("TZ");
  const std::string saved = zone ? zone : "";
  setenv("TZ", "UTC", 1);
  tzset();
  const std::time_t midnight = 1767225600;  // 2026-01-01 00:00:00 UTC
  const struct {
    double seconds;
    const char* said;
  } cases[] = {
      {0.2, "Dropbox asked to wait 1 second. The folder is listed again at 00:00:01."},
      {30, "Dropbox asked to wait 30 seconds. The folder is listed again at 00:00:30."},
      {59.5, "Dropbox asked to wait 1 minute. The folder is listed again at 00:01:00."},
      {61, "Dropbox asked to wait 2 minutes. The folder is listed again at 00:01:01."},
      {300, "Dropbox asked to wait 5 minutes. The folder is listed again at 00:05:00."},
  };
  for (const auto& c : cases)
    EXPECT_EQ(PKNDropboxFileListViewController::waitNoticeText(c.seconds, midnight), c.said) << c.seconds;
  if (zone)
    setenv("TZ", saved.c_str(), 1);
  else
    unsetenv("TZ");
  tzset();
}

}  // namespace
}  // namespace dropbox_file_list_test
}  // namespace app
