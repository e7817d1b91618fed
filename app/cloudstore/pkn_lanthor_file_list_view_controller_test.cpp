// The cloud list against the test file service: roots of the store and of
// a connector, one request while one is under way, the finished listing of
// another folder ignored, and a sign-out that leaves a fresh root list;
// the server operations under the progress display, with items whose
// answers the test scripts.
#include "app/cloudstore/pkn_lanthor_file_list_view_controller.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <thread>

#include "app/browser/kn_connector_labels.h"
#include "app/browser/pkn_folder_browser_view_controller.h"
#include "app/cloudfiles/pkn_lanthor_folder.h"
#include "app/cloudfiles/pkn_lanthor_folder_contents.h"
#include "app/cloudfiles/testing/signed_in_cloud.h"
#include "app/cloudstore/pkn_lanthor_folder_list_view_controller.h"
#include "app/strings/kn_string.h"
#include "platform/dispatch/dispatch_queue.h"
#include "platform/dispatch/notification_center.h"
#include "platform/net/net_error.h"
#include "platform/ui/alert_controller.h"
#include "platform/ui/navigation_controller.h"
#include "platform/ui/recording_back_end.h"
#include "platform/ui/ui_test_support.h"
#include "services/cloud/sv_services.h"
#include "services/cloud/sv_services_auth_manager.h"
#include "services/cloud/sv_services_constants.h"

namespace app {
namespace {

using platform::settings::Dictionary;
using platform::settings::Value;

// The store's root and the root of a connector named "native" must carry the same placeholder
// asset id, while any other connector's root takes its id, name and source from the dictionary.
// The roots are only built and inspected here, so no service is needed.
TEST(LanthorListRoots, TheStoreAndAConnector) {
  const auto store = PKNLanthorFileListViewController::rootFolder();
  EXPECT_EQ(PKNLanthorFolder::assetID(*store), folivo::kLanthorPlaceholderRootID);
  EXPECT_EQ(PKNLanthorFolder::name(*store), KNString::IDS_ZEFIRA_SHORT_LABEL());
  EXPECT_EQ(store->path(), folivo::SVServices::pathToLanthorRootFolder());
  const auto native = PKNLanthorFileListViewController::rootFolderForConnectorInfo(
      Dictionary{{"name", "native"}, {"id", "root"}, {"label", "Store"}});
  EXPECT_EQ(PKNLanthorFolder::assetID(*native), folivo::kLanthorPlaceholderRootID);
  const auto dropbox = PKNLanthorFileListViewController::rootFolderForConnectorInfo(
      Dictionary{{"name", "dropbox"}, {"id", "dbx"}, {"label", "Dropbox"}});
  EXPECT_EQ(PKNLanthorFolder::assetID(*dropbox), "dbx");
  EXPECT_EQ(PKNLanthorFolder::name(*dropbox), "Dropbox");
  EXPECT_EQ(PKNLanthorFolder::source(*dropbox), "dropbox");
  // The cache folder of a connector root is the store's root folder with the asset id appended, so
  // id "dbx" gives the root path followed by "/dbx".
  EXPECT_EQ(dropbox->path(), folivo::SVServices::pathToLanthorRootFolder() + "/dbx");
  // A connector id that is no folder name has no cache folder.
  const auto hostile = PKNLanthorFileListViewController::rootFolderForConnectorInfo(
      Dictionary{{"name", "x"}, {"id", "../up"}, {"label", "X"}});
  // Joined the way "dbx" is above, the id "../up" would lead out of the root folder. The path is
  // therefore expected to be empty, though a folder object still comes back.
  EXPECT_FALSE(hostile->path());
}

// Fixture with one cloud folder, d1, holding two PDFs on the test service, and a list screen for
// it. The screen is built but not shown, so nothing is listed until a test reloads it or puts it
// in a window.
class LanthorList : public testing::SignedInCloud {
 protected:
  // A fatal failure or a skip in the base SetUp only returns from that function, so it is checked
  // here before the service is seeded. The fixtures derived from this one repeat the check for the
  // same reason.
  void SetUp() override {
    SignedInCloud::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    Seed({Value(Dictionary{{"id", "a1"}, {"name", "a.pdf"}, {"parent_id", "d1"}, {"content_type", "application/pdf"}}),
          Value(Dictionary{{"id", "b1"}, {"name", "b.pdf"}, {"parent_id", "d1"}, {"content_type", "application/pdf"}})});
    // The record gets no source. The first test expects such a folder to belong to the connector
    // "native", and the offline text for adding a folder depends on that too.
    auto record = std::make_shared<folivo::SVLanthorFileMetadata>();
    record->assetID = "d1";
    record->name = "Docs";
    record->isFolder = true;
    screen_ = PKNLanthorFileListViewController::make(
        PKNLanthorFolder::folderWithMetadata(record, folivo::SVServices::lanthorFolderPathForAssetID("d1", true)));
  }
  // The screen is released first and the loop drained next, so that work still queued for the
  // screen runs while the base fixture's service exists. Only then does the base take that down.
  void TearDown() override {
    screen_.reset();
    main_.loop.RunUntilIdle();
    SignedInCloud::TearDown();
  }
  // Service answers are delivered on the main queue, which runs only when a test turns main_ by
  // hand. This lets a test look at the state between sending a request and handling its answer.
  platform::dispatch::Executor* completionQueue() override { return &platform::dispatch::MainQueue(); }
  // Rows are counted over all sections, so the tests do not depend on how the list groups its
  // files.
  std::size_t Rows() const {
    std::size_t rows = 0;
    for (const auto& section : screen_->fileList()) rows += section.size();
    return rows;
  }
  // Runs the main loop until the listing request has been answered.
  bool WaitForAnswer() {
    // Up to 3000 passes with a 10 ms sleep give the service about 30 seconds of real time. With no
    // request queued the first pass already returns true, so a test that means to wait for a
    // listing must have started one before.
    for (int i = 0; i < 3000; ++i) {
      main_.loop.RunUntilIdle();
      if (!screen_->loadRequestQueued()) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
  }
  std::size_t FolderRequests() const {
    std::size_t count = 0;
    // rfind with start position 0 can match only at the beginning, which makes this a prefix test.
    // The bool adds 1 or 0, and longer paths that begin with the d1 path are counted as well.
    for (const auto& request : files_.Requests()) count += request.raw_path.rfind("/api/folders/d1", 0) == 0;
    return count;
  }

  // Declared before screen_, so that the loop is destroyed after the screen, members being
  // destroyed in reverse order.
  platform::ui::testing::ManualMainLoop main_;
  std::shared_ptr<PKNLanthorFileListViewController> screen_;
};

// The two reloads follow each other without a turn of the loop, so the second meets the first
// one's request still queued and must send nothing. The count of exactly one request afterwards
// proves it.
TEST_F(LanthorList, OneRequestAtATimeAndOtherFoldersIgnored) {
  EXPECT_TRUE(screen_->wantsEditMode());
  EXPECT_FALSE(screen_->canDuplicateFiles());
  EXPECT_FALSE(screen_->canPerformServicesOnFiles());
  EXPECT_EQ(screen_->connectorName(), "native");
  screen_->reloadFileList();
  screen_->reloadFileList();
  EXPECT_TRUE(screen_->loadRequestQueued());
  // A finished listing is matched by its folder id. The screen shows d1, so this id must neither
  // clear the queued flag nor stand in for the answer that is still due.
  screen_->folderListGenerated("another-folder");
  EXPECT_TRUE(screen_->loadRequestQueued()) << "another folder's listing changes nothing";
  ASSERT_TRUE(WaitForAnswer()) << "requests seen: " << files_.Requests().size();
  main_.loop.RunUntilIdle();
  EXPECT_EQ(FolderRequests(), 1u);
  EXPECT_EQ(Rows(), 2u);
  // The text for an empty folder is available even though two rows are shown. The test asks which
  // text the screen would use, not whether it is visible.
  EXPECT_EQ(screen_->emptyListText(), KNString::IDS_CLOUD_EMPTY_FOLDER_STR());
}

TEST_F(LanthorList, ALostConnectionKeepsTheRowsAndARefusedSessionEmptiesThemWithoutSigningOut) {
  screen_->reloadFileList();
  ASSERT_TRUE(WaitForAnswer());
  main_.loop.RunUntilIdle();
  ASSERT_EQ(Rows(), 2u);
  // The failures as a provider hands them over (no request left running).
  struct Named final : PKNFolderContentsProvider {
    void generateFileList() override {}
    std::string folderName() const override { return "Docs"; }
  };
  const auto provider = std::make_shared<Named>();
  const std::string domain = folivo::SVServicesConstants::servicesNetworkErrorDomain;
  // The two calls share the error domain and differ only in the code, so the screen has to decide
  // by code: a network failure leaves both rows, an authentication failure removes them.
  screen_->folderContentsProviderFailedToLoad(
      *provider, platform::Error(domain, folivo::SVServicesConstants::servicesErrorCode_networkFailure));
  EXPECT_EQ(Rows(), 2u) << "a lost connection keeps what is shown";
  screen_->folderContentsProviderFailedToLoad(
      *provider, platform::Error(domain, folivo::SVServicesConstants::servicesErrorCode_authenticationFailure));
  EXPECT_EQ(Rows(), 0u);
  // With the rows gone, the text for an empty list must be allowed to appear, or the screen would
  // be blank.
  EXPECT_FALSE(screen_->suppressEmptyListText);
  EXPECT_TRUE(auth_->isSignedIn()) << "signing out is the facade's, after its own refresh failed";
}

TEST_F(LanthorList, ASignOutLeavesAFreshRootList) {
  // The stack starts as the root list with the d1 list on top. After the sign-out notification
  // only one controller may remain, and it must be a cloud list on the placeholder root, so a user
  // deep in a folder is taken back as well.
  auto navigation = std::make_shared<platform::ui::NavigationController>(PKNLanthorFileListViewController::make(PKNLanthorFileListViewController::rootFolder()));
  navigation->Push(screen_, false);
  ASSERT_EQ(navigation->view_controllers().size(), 2u);
  platform::dispatch::NotificationCenter::Default().Post(folivo::SVServicesAuthManagerConstants::notificationVDZSignedOut());
  main_.loop.RunUntilIdle();
  ASSERT_EQ(navigation->view_controllers().size(), 1u);
  const auto root = std::dynamic_pointer_cast<PKNLanthorFileListViewController>(navigation->view_controllers().front());
  ASSERT_NE(root, nullptr);
  EXPECT_EQ(PKNLanthorFolder::assetID(*root->folder()), folivo::kLanthorPlaceholderRootID);
}

// ---- Server operations

// An item whose service answers are scripted: success unless an error is
// set; an answer held back until the test releases it.
class ScriptedItem final : public PKNLanthorFileInfo {
 public:
  // The log is held by reference and shared by the items of a test, so it shows the order of
  // operations across items. It belongs to the fixture and has to outlive any call made on an
  // item.
  ScriptedItem(const std::string& name, bool folder, std::vector<std::string>& log)
      : PKNLanthorFileInfo(Record(name, folder), std::nullopt, "/cloud/" + name), log_(log) {}
  // The asset id is derived from the name, so "a.pdf" becomes "id-a.pdf". The source is "dropbox",
  // unlike the screen's own folder, which is how the tests see that the texts use the item's
  // connector. Static, because it runs before the base class is built.
  static std::shared_ptr<folivo::SVLanthorFileMetadata> Record(const std::string& name, bool folder) {
    auto record = std::make_shared<folivo::SVLanthorFileMetadata>();
    record->assetID = "id-" + name;
    record->name = name;
    record->isFolder = folder;
    record->source = "dropbox";
    return record;
  }
  bool canDelete() const override { return deletable; }
  // Like rename and move below, this only turns the call into a log line, such as "delete a.pdf",
  // and leaves the outcome to Answer.
  void deleteWithSuccess(KNSuccessBlock success, KNFailureBlock failure) override {
    Answer("delete " + name(), std::move(success), std::move(failure));
  }
  void renameWithFilename(const std::string& new_name, KNSuccessBlock success, KNFailureBlock failure) override {
    Answer("rename " + name() + " " + new_name, std::move(success), std::move(failure));
  }
  void moveToFolderWithAssetID(const std::string& folder_id, KNSuccessBlock success, KNFailureBlock failure) override {
    Answer("move " + name() + " " + folder_id, std::move(success), std::move(failure));
  }
  void Release() {
    // The held answer is taken out before it is called, so a second Release does nothing and a new
    // answer may be held while the old one runs.
    if (held_) std::exchange(held_, nullptr)();
  }

  // Read at the moment an operation is called and copied into its answer. Changing it later does
  // not alter an answer already held back, so it has to be set before the operation starts.
  std::optional<platform::Error> error;
  bool deletable = true;
  bool hold = false;

 private:
  void Answer(std::string what, KNSuccessBlock success, KNFailureBlock failure) {
    // The line is logged before the answer is given, because an unheld answer runs inside this
    // call and may start the next item's operation at once. Logging afterwards could put the lines
    // in the wrong order.
    log_.push_back(std::move(what));
    auto answer = [success, failure, error = error] { error ? failure(*error) : success(); };
    // There is room for one held answer only. A second operation on the same item while one is
    // held replaces the first answer.
    if (hold) held_ = answer;
    else answer();
  }
  std::vector<std::string>& log_;
  std::function<void()> held_;
};

// A service code travels nested in the user info, as "error" holding a dictionary with "code".
// ServiceError(400, "DuplicateName") carries it, while ServiceError(400) has an empty user info
// and leaves only the status to go by.
platform::Error ServiceError(long status, const std::string& code = {}) {
  platform::Error::UserInfo info;
  if (!code.empty()) info["error"] = Value(Dictionary{{"code", code}});
  return platform::Error(folivo::SVServicesConstants::servicesErrorDomain, status, std::move(info));
}
// This error comes from the network layer's own domain, not from the services' network error
// domain used in the listing test above. The operations must recognise it as a lost connection
// too.
platform::Error Offline() { return platform::Error(platform::net::kNetErrorDomain, -1009); }

std::string With(std::string text, const std::string& placeholder, const std::string& value) {
  // The search resumes behind the inserted value, so a value that itself contains the placeholder
  // cannot make the loop run forever. Every occurrence in the original text is replaced.
  for (std::size_t at = text.find(placeholder); at != std::string::npos; at = text.find(placeholder, at + value.size()))
    text.replace(at, placeholder.size(), value);
  return text;
}

// The text with the items' connector's label in it.
std::string ForDropbox(const std::string& text) { return stringReplacingLabelForConnector(text, std::string("dropbox")); }

// Fixture for operations on items. Alerts are captured instead of presented, so a test reads their
// texts and presses their buttons by calling the handlers, while the prompts the screen presents
// itself need a window from Show.
class LanthorOperations : public LanthorList {
 protected:
  void SetUp() override {
    LanthorList::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    parent_ = std::make_shared<platform::ui::View>(platform::ui::Rect{0, 0, 800, 600});
    // The parent view is static state of the display class and would outlast this fixture, which
    // is why TearDown sets it back to null.
    folivo::PKNModalProgressHUD::setFullScreenParentView(parent_);
    // Every alert is kept in order and none is removed when it is answered. Messages therefore
    // covers all alerts since the last clear, while Buttons and Choose look at the newest.
    screen_->present_alert = [this](const std::shared_ptr<platform::ui::AlertController>& alert) {
      alerts_.push_back(alert);
    };
  }
  void TearDown() override {
    // The window goes first because it has the screen as its root controller. The base TearDown
    // can then release the screen with no window still showing it.
    back_end_.reset();
    folivo::PKNModalProgressHUD::setFullScreenParentView(nullptr);
    LanthorList::TearDown();
  }
  // The screen in a window, for the prompts it presents itself.
  void Show() {
    back_end_.emplace(platform::ui::Size{800, 600});
    back_end_->window()->set_root_view_controller(screen_);
    main_.loop.RunUntilIdle();
    // Showing the screen may start a listing, and it is waited for here so that later request
    // counts and flags belong to the test. A failed ASSERT leaves only this helper and the test
    // goes on.
    ASSERT_TRUE(WaitForAnswer());
  }
  std::vector<PKNFileInfoPtr> Items(std::initializer_list<std::string> names) {
    std::vector<PKNFileInfoPtr> items;
    for (const auto& name : names) {
      // A name without a dot makes a folder, so "Old" is a folder and "a.pdf" a file. Each call
      // builds a new item and replaces the one kept under that name, so errors and flags have to
      // be set after the last call for it.
      items_[name] = std::make_shared<ScriptedItem>(name, name.find('.') == std::string::npos, log_);
      items.push_back(items_[name]);
    }
    return items;
  }
  // The texts of the alerts so far, and the buttons of the last one.
  std::vector<std::string> Messages() const {
    std::vector<std::string> messages;
    for (const auto& alert : alerts_) messages.push_back(alert->message());
    return messages;
  }
  std::vector<std::string> Buttons() const {
    std::vector<std::string> titles;
    if (!alerts_.empty())
      for (const auto& action : alerts_.back()->actions()) titles.push_back(action.title);
    return titles;
  }
  void Choose(const std::string& title) {
    ASSERT_FALSE(alerts_.empty());
    for (const auto& action : alerts_.back()->actions())
      if (action.title == title) {
        // The handler is called as a tap on the button would call it, and the loop is drained
        // afterwards. On return the chain has moved on, either to its end or to the next alert.
        action.handler(action);
        main_.loop.RunUntilIdle();
        return;
      }
    FAIL() << "no button " << title;
  }
  void TapHUD() {
    ASSERT_TRUE(screen_->hud());
    // The cancel handler takes a point in the parent view's coordinates, so the panel's frame is
    // converted first. Its middle is a point that surely lies on the panel.
    const platform::ui::Rect panel = screen_->hud()->ConvertRectTo(screen_->hud()->panelFrame(), parent_.get());
    screen_->hudWasCanceledAt({panel.MidX(), panel.MidY()});
  }

  std::optional<platform::ui::RecordingBackEnd> back_end_;
  std::shared_ptr<platform::ui::View> parent_;
  std::vector<std::shared_ptr<platform::ui::AlertController>> alerts_;
  std::map<std::string, std::shared_ptr<ScriptedItem>> items_;
  std::vector<std::string> log_;
};

// Each row scripts its items, starts one delete, presses the listed buttons and compares the
// requests and alerts. It then lets the listing finish and presses the same buttons again, to show
// that a finished chain cannot be restarted by a late answer.
TEST_F(LanthorOperations, DeleteChains) {
  struct Row {
    const char* name;
    std::vector<std::string> items;
    std::map<std::string, platform::Error> errors;
    std::vector<std::string> undeletable;
    std::vector<std::string> choices;  // buttons chosen, in order
    // The items the service was asked to delete, refused ones included. An item missing here was
    // never asked for.
    std::vector<std::string> deleted;
    std::vector<std::string> messages;
    bool hud_hidden;  // hidden before this folder's listing comes in
  };
  // A refusal is worded by the kind of the item refused.
  const std::string forbidden = With(KNString::IDS_CLOUD_DELETE_FILE_FORBIDDEN(), "$FILE_NAME$", "a.pdf");
  // In "a 403 then Cancel", a.pdf is asked for and refused, and Cancel ends the chain, so b.pdf
  // never reaches the log and the display goes at once. With Continue, b.pdf is asked for next and
  // the display stays for the listing. In the last row b.pdf and d.pdf cause no request, and a
  // single alert names both.
  const Row rows[] = {
      {"a 404 is no failure", {"a.pdf", "b.pdf", "c.pdf"}, {{"b.pdf", ServiceError(404)}}, {}, {},
       {"a.pdf", "b.pdf", "c.pdf"}, {}, false},
      {"a 403 then Continue", {"a.pdf", "b.pdf"}, {{"a.pdf", ServiceError(403)}}, {}, {KNString::IDS_CONTINUE_STR()},
       {"a.pdf", "b.pdf"}, {forbidden}, false},
      {"a 403 then Cancel", {"a.pdf", "b.pdf"}, {{"a.pdf", ServiceError(403)}}, {}, {KNString::IDS_CANCEL_STR()},
       {"a.pdf"}, {forbidden}, true},
      {"one item's failure, OK", {"a.pdf"}, {{"a.pdf", ServiceError(500)}}, {}, {KNString::IDS_OK_STR()}, {"a.pdf"},
       {With(KNString::IDS_CLOUD_DELETE_FILE_GENERIC_ERROR(), "$FILE_NAME$", "a.pdf")}, true},
      {"a folder's 403", {"Old", "b.pdf"}, {{"Old", ServiceError(403)}}, {}, {KNString::IDS_CONTINUE_STR()},
       {"Old", "b.pdf"}, {With(KNString::IDS_CLOUD_DELETE_FOLDER_FORBIDDEN(), "$FOLDER_NAME$", "Old")}, false},
      {"a folder's failure", {"Old", "b.pdf"}, {{"Old", platform::Error("other", 1)}}, {}, {KNString::IDS_CONTINUE_STR()},
       {"Old", "b.pdf"}, {With(KNString::IDS_CLOUD_DELETE_DIR_GENERIC_ERROR(), "$FOLDER_NAME$", "Old")}, false},
      {"offline ends the chain", {"a.pdf", "b.pdf"}, {{"a.pdf", Offline()}}, {}, {}, {"a.pdf"},
       {ForDropbox(KNString::IDS_CLOUD_DELETE_FILE_OFFLINE())}, true},
      {"items that may not go are skipped and named once", {"a.pdf", "b.pdf", "c.pdf", "d.pdf"}, {},
       {"b.pdf", "d.pdf"}, {}, {"a.pdf", "c.pdf"},
       {With(KNString::IDS_CLOUD_DELETE_FILE_GENERIC_ERROR(), "$FILE_NAME$", "b.pdf, d.pdf")}, true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // The rows share one fixture, so alerts and log lines of the previous row must go before the
    // exact comparisons below.
    alerts_.clear();
    log_.clear();
    auto items = Items({});
    // Items takes an initializer list, which cannot be made from the row's vector, so the items
    // are created one name at a time in the row's order.
    for (const auto& name : row.items) items.push_back(Items({name}).front());
    for (const auto& [name, error] : row.errors) items_[name]->error = error;
    for (const auto& name : row.undeletable) items_[name]->deletable = false;
    screen_->deleteFiles(items);
    ASSERT_TRUE(screen_->hud());
    // The text depends on how many items were handed over, not on how many are left or may be
    // deleted.
    EXPECT_EQ(screen_->hud()->labelText(), row.items.size() == 1 ? KNString::IDS_CLOUD_FILE_DELETE_PROGRESS_STR()
                                                                  : KNString::IDS_CLOUD_FILES_DELETE_PROGRESS_STR());
    main_.loop.RunUntilIdle();
    // The chain stops at each alert until a button is pressed, so the choices have to be made one
    // by one in the order the alerts come.
    for (const auto& choice : row.choices) Choose(choice);
    std::vector<std::string> expected;
    for (const auto& name : row.deleted) expected.push_back("delete " + name);
    EXPECT_EQ(log_, expected);
    // Offline the list only changes on the next listing; otherwise the
    // operation is over and a listing is under way.
    EXPECT_FALSE(screen_->editingRequestQueued());
    EXPECT_EQ(Messages(), row.messages);
    // The display stays until the listing that follows is in, which the
    // test server may already have answered while the loop ran.
    if (row.hud_hidden || screen_->loadRequestQueued()) {
      // A row whose display should still be up is checked only while its listing is out. A row
      // whose display should be hidden is checked in any case, since a finished listing cannot
      // bring it back.
      EXPECT_EQ(screen_->taskInProgress(), !row.hud_hidden);
    }
    ASSERT_TRUE(WaitForAnswer());
    main_.loop.RunUntilIdle();
    // This reports a finished listing of the screen's own folder by hand, so the next check does
    // not depend on whether the row's outcome had started a listing of its own.
    screen_->folderListGenerated("d1");
    EXPECT_FALSE(screen_->taskInProgress()) << "the listing takes the display away";
    // A late second answer of any item changes nothing.
    const std::size_t shown = alerts_.size();
    for (const auto& choice : row.choices) {
      if (alerts_.empty()) break;
      for (const auto& action : alerts_.back()->actions())
        if (action.title == choice) action.handler(action);
    }
    main_.loop.RunUntilIdle();
    EXPECT_EQ(log_, expected) << "a chain completes once";
    EXPECT_EQ(alerts_.size(), shown);
  }
}

TEST_F(LanthorOperations, ATapOnTheDisplayDuringAFiveItemDeleteLetsTheRunningOneFinish) {
  auto items = Items({"1.pdf", "2.pdf", "3.pdf", "4.pdf", "5.pdf"});
  // The items must be held before the delete starts. Otherwise each would answer inside the call
  // and the whole chain could be over before the tap.
  for (auto& [name, item] : items_) item->hold = true;
  screen_->deleteFiles(items);
  // One line in the log shows that items are deleted one after another: the second waits for the
  // first one's answer.
  ASSERT_EQ(log_, std::vector<std::string>{"delete 1.pdf"});
  // A tap on the dimmed area does nothing; one on the panel stops.
  screen_->hudWasCanceledAt({1, 1});
  EXPECT_TRUE(screen_->taskInProgress());
  TapHUD();
  EXPECT_FALSE(screen_->taskInProgress());
  EXPECT_TRUE(screen_->loadRequestQueued()) << "the tap lists again";
  // The delete already sent cannot be taken back, so its success arrives after the tap. It must
  // not go on to 2.pdf, show an alert or leave the editing flag set.
  items_["1.pdf"]->Release();
  main_.loop.RunUntilIdle();
  EXPECT_EQ(log_, std::vector<std::string>{"delete 1.pdf"}) << "nothing more is deleted";
  EXPECT_TRUE(alerts_.empty());
  EXPECT_FALSE(screen_->editingRequestQueued());
  ASSERT_TRUE(WaitForAnswer());
}

// The failure alert is captured by the fixture, but the rename prompt that follows OK is presented
// by the screen itself. That is why this test puts the screen in a window first.
TEST_F(LanthorOperations, RenameFailures) {
  struct Row {
    const char* name;
    std::string item;
    platform::Error error;
    std::string message;
  };
  Show();
  // The service's code decides before the status: "DuplicateName" gives the duplicate text for
  // both 400 and 409, and a 400 without a code gives the general one. The duplicate texts name the
  // new name, "new.pdf", not the item's old one.
  const Row rows[] = {
      {"duplicate file", "a.pdf", ServiceError(400, "DuplicateName"),
       With(KNString::IDS_CLOUD_RENAME_FILE_DUPLICATE_ERROR(), "$FILE_NAME$", "new.pdf")},
      {"duplicate folder", "Old", ServiceError(409, "DuplicateName"),
       With(KNString::IDS_CLOUD_RENAME_FOLDER_DUPLICATE_ERROR(), "$FOLDER_NAME$", "new.pdf")},
      {"illegal name", "a.pdf", ServiceError(400, "IllegalName"), KNString::IDS_CLOUD_RENAME_ILLEGAL_NAME_ERROR()},
      {"400 without a code", "a.pdf", ServiceError(400), KNString::IDS_CLOUD_RENAME_FILE_GENERIC_ERROR()},
      {"gone", "a.pdf", ServiceError(404),
       ForDropbox(KNString::IDS_CLOUD_RENAME_ERROR_FILE_NOT_FOUND())},
      {"offline folder", "Old", Offline(),
       ForDropbox(KNString::IDS_CLOUD_RENAME_FOLDER_OFFLINE())},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    alerts_.clear();
    log_.clear();
    // The last row's prompt goes once its presentation has finished.
    for (int i = 0; i < 100 && screen_->presented_view_controller(); ++i) {
      // Each try advances the loop's simulated time and then dismisses without animation. After
      // 100 tries the assertion below reports a prompt that will not go.
      main_.loop.AdvanceBy(1);
      screen_->Dismiss(false);
    }
    ASSERT_EQ(screen_->presented_view_controller(), nullptr);
    const auto item = Items({row.item}).front();
    items_[row.item]->error = row.error;
    bool completed = false;
    screen_->renameFile(item, "new.pdf", [&completed] { completed = true; });
    // The progress text is the same for the folder "Old" as for a file. Only the failure texts
    // differ by kind.
    EXPECT_EQ(screen_->hud()->labelText(), KNString::IDS_CLOUD_FILE_RENAME_PROGRESS_STR());
    main_.loop.RunUntilIdle();
    EXPECT_EQ(log_, std::vector<std::string>{"rename " + row.item + " new.pdf"});
    EXPECT_EQ(Messages(), std::vector<std::string>{row.message});
    EXPECT_EQ(Buttons(), std::vector<std::string>{KNString::IDS_OK_STR()});
    EXPECT_FALSE(screen_->taskInProgress());
    // The completion belongs to success alone. After a failure the user may try again from the
    // prompt, so the caller must not be told that the rename is done.
    EXPECT_FALSE(completed);
    Choose(KNString::IDS_OK_STR());
    const auto* prompt = dynamic_cast<platform::ui::AlertController*>(screen_->presented_view_controller());
    ASSERT_NE(prompt, nullptr) << "OK opens the rename prompt again";
    EXPECT_EQ(prompt->title(), KNString::IDS_RENAME_DIALOG_TITLE());
  }
  // A success completes and lists again.
  alerts_.clear();
  const auto item = Items({"c.pdf"}).front();
  bool completed = false;
  screen_->renameFile(item, "d.pdf", [&completed] { completed = true; });
  main_.loop.RunUntilIdle();
  EXPECT_TRUE(completed);
  EXPECT_TRUE(alerts_.empty());
  EXPECT_FALSE(screen_->editingRequestQueued());
  ASSERT_TRUE(WaitForAnswer());
}

TEST_F(LanthorOperations, AddingAFolderOfflineNamesItAndTheConnectorAndOffersNoPrompt) {
  Show();
  screen_->addFolderFailed("Reports", Offline());
  // The expected text is built inside out: the label for "native" is found by replacing a bare
  // connector placeholder, then put into the message, and the folder name goes in last. The
  // connector is the one of the listed folder, as there is no item yet.
  EXPECT_EQ(Messages(), std::vector<std::string>{With(
                            With(KNString::IDS_CLOUD_FOLDER_CREATE_OFFLINE(), "$CONNECTOR_NAME$",
                                 stringReplacingLabelForConnector("$CONNECTOR_NAME$", std::string("native"))),
                            "$FOLDER_NAME$", "Reports")});
  Choose(KNString::IDS_OK_STR());
  EXPECT_EQ(screen_->presented_view_controller(), nullptr) << "no prompt follows";
  alerts_.clear();
  // A duplicate name can be cured by typing another, so here OK leads back to the prompt. While
  // offline a new name would not help.
  screen_->addFolderFailed("Reports", ServiceError(400, "DuplicateName"));
  EXPECT_EQ(Messages(), std::vector<std::string>{With(KNString::IDS_CLOUD_FOLDER_CREATE_DUPLICATE_ERROR(),
                                                      "$FOLDER_NAME$", "Reports")});
  Choose(KNString::IDS_OK_STR());
  EXPECT_NE(screen_->presented_view_controller(), nullptr) << "the add-folder prompt opens again";
}

TEST_F(LanthorOperations, AFolderIsAddedOnTheService) {
  screen_->addFolderWithName("Reports");
  EXPECT_EQ(screen_->hud()->labelText(), KNString::IDS_CLOUD_FOLDER_CREATE_PROGRESS_STR());
  // No scripted item takes part: the request goes to the test service, so real time has to pass
  // between turns of the loop. The bound keeps a lost answer from hanging the test.
  for (int i = 0; i < 3000 && screen_->editingRequestQueued(); ++i) {
    main_.loop.RunUntilIdle();
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_FALSE(screen_->editingRequestQueued()) << "requests seen: " << files_.Requests().size();
  EXPECT_TRUE(alerts_.empty());
  ASSERT_TRUE(WaitForAnswer());
  main_.loop.RunUntilIdle();
  // The two seeded files and the new folder. The third row can only come from the listing that
  // follows the creation, since the test never reloads.
  EXPECT_EQ(Rows(), 3u);
}

TEST_F(LanthorOperations, PullToRefreshFollowsTheNetworkAndEditModeAndAPullListsAgain) {
  bool reachable = false;
  screen_->network_reachable = [&reachable] { return reachable; };
  Show();
  main_.loop.RunUntilIdle();
  EXPECT_FALSE(screen_->wantsPullToRefresh()) << "offline when shown";
  EXPECT_EQ(screen_->tableView().refresh_control(), nullptr);
  reachable = true;
  // Reachability is looked at again when the screen appears. Changing the variable alone would not
  // bring the control back, so the appearance is repeated by hand.
  screen_->ViewWillAppear(false);
  main_.loop.RunUntilIdle();
  ASSERT_TRUE(screen_->wantsPullToRefresh());
  ASSERT_NE(screen_->tableView().refresh_control(), nullptr);
  screen_->enterEditMode();
  main_.loop.RunUntilIdle();
  EXPECT_FALSE(screen_->wantsPullToRefresh()) << "not while editing";
  EXPECT_EQ(screen_->tableView().refresh_control(), nullptr);
  screen_->exitEditMode();
  main_.loop.RunUntilIdle();
  ASSERT_TRUE(screen_->wantsPullToRefresh());
  ASSERT_NE(screen_->tableView().refresh_control(), nullptr);

  // A pull asks the service again and the spinner stops with its answer.
  const std::size_t before = FolderRequests();
  screen_->tableView().refresh_control()->Trigger();
  // The spinner is checked before the loop turns, while the answer cannot have been handled yet.
  EXPECT_TRUE(screen_->tableView().refresh_control()->refreshing());
  ASSERT_TRUE(WaitForAnswer());
  main_.loop.RunUntilIdle();
  // Showing the screen has already listed the folder, so the pull is measured as one request more
  // than before rather than as a total.
  EXPECT_EQ(FolderRequests(), before + 1);
  EXPECT_FALSE(screen_->tableView().refresh_control()->refreshing());
}

TEST_F(LanthorOperations, MovingOfflineShowsAnAlertAndKeepsEditMode) {
  screen_->network_reachable = [] { return false; };
  screen_->enterEditMode();
  // The network is checked before a destination is asked for, so neither a dialog nor a progress
  // display comes up. Edit mode stays on, so the user can try again later.
  screen_->moveFiles(Items({"a.pdf"}));
  EXPECT_EQ(Messages(), std::vector<std::string>{KNString::IDS_NETWORK_ERROR()});
  EXPECT_TRUE(screen_->isEditing());
  EXPECT_FALSE(screen_->hud());
}

TEST_F(LanthorOperations, MoveChains) {
  struct Row {
    const char* name;
    std::vector<std::string> items;
    std::map<std::string, platform::Error> errors;
    std::vector<std::string> choices;
    std::vector<std::string> moved;
    std::vector<std::string> messages;
  };
  // Unlike in a delete, a 404 counts as a failure here, because an item that is gone cannot be
  // moved. Offline ends the chain after a.pdf, and its text is the one for several files because
  // two were handed over.
  const Row rows[] = {
      {"all moved", {"a.pdf", "b.pdf"}, {}, {}, {"a.pdf", "b.pdf"}, {}},
      {"a duplicate then Continue", {"a.pdf", "b.pdf"}, {{"a.pdf", ServiceError(400, "DuplicateName")}},
       {KNString::IDS_CONTINUE_STR()}, {"a.pdf", "b.pdf"},
       {With(KNString::IDS_CLOUD_MOVE_FILE_DUPLICATE_ERROR(), "$FILE_NAME$", "a.pdf")}},
      {"forbidden then Cancel hides the display", {"a.pdf", "b.pdf"}, {{"a.pdf", ServiceError(403)}},
       {KNString::IDS_CANCEL_STR()}, {"a.pdf"}, {KNString::IDS_CLOUD_MOVE_FILE_FORBIDDEN_ERROR()}},
      {"one gone, OK", {"a.pdf"}, {{"a.pdf", ServiceError(404)}}, {KNString::IDS_OK_STR()}, {"a.pdf"},
       {ForDropbox(KNString::IDS_CLOUD_MOVE_FILE_NOT_FOUND_ERROR())}},
      {"offline", {"a.pdf", "b.pdf"}, {{"a.pdf", Offline()}}, {}, {"a.pdf"},
       {ForDropbox(KNString::IDS_CLOUD_MOVE_FILES_OFFLINE())}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    alerts_.clear();
    log_.clear();
    std::vector<PKNFileInfoPtr> items;
    for (const auto& name : row.items) items.push_back(Items({name}).front());
    for (const auto& [name, error] : row.errors) items_[name]->error = error;
    // This enters the chain behind the dialog, with the destination already chosen, so the rows
    // need neither a window nor a folder list.
    screen_->moveSelectedFilesToFolderWithAssetID(items, "dest");
    EXPECT_EQ(screen_->hud()->labelText(), row.items.size() == 1 ? KNString::IDS_CLOUD_MOVE_FILE_PROGRESS_STR()
                                                                  : KNString::IDS_CLOUD_MOVE_FILES_PROGRESS_STR());
    main_.loop.RunUntilIdle();
    for (const auto& choice : row.choices) Choose(choice);
    std::vector<std::string> expected;
    for (const auto& name : row.moved) expected.push_back("move " + name + " dest");
    EXPECT_EQ(log_, expected);
    EXPECT_EQ(Messages(), row.messages);
    // Every row expects the display to be gone here, before any wait for the listing. A delete
    // that ran to its end may keep it until the listing is in.
    EXPECT_FALSE(screen_->taskInProgress());
    EXPECT_FALSE(screen_->editingRequestQueued());
    ASSERT_TRUE(WaitForAnswer());
    main_.loop.RunUntilIdle();
  }
}

}  // namespace
}  // namespace app

namespace app {
namespace {

// The move dialog over the cloud list: the connector's folders only, one
// level a screen, the cache first; Move refused where an item already is.
class LanthorMoveDialog : public LanthorOperations {
 protected:
  void SetUp() override {
    LanthorOperations::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    const auto Asset = [](const std::string& id, const std::string& name, const std::string& parent, bool folder) {
      return Value(Dictionary{{"id", id}, {"name", name}, {"parent_id", parent},
                              {"content_type", folder ? "application/vnd.quendal.cirrion.folder" : "application/pdf"}});
    };
    // The top folder holds Docs, Archive and top.pdf, and Docs holds Inner, a.pdf and b.pdf. Each
    // level mixes folders and files, so a chooser that let files through would show too many rows.
    Seed({Asset("d1", "Docs", "root-id", true), Asset("d2", "Archive", "root-id", true),
          Asset("r1", "top.pdf", "root-id", false), Asset("s1", "Inner", "d1", true), Asset("a1", "a.pdf", "d1", false),
          Asset("b1", "b.pdf", "d1", false)});
    screen_->network_reachable = [] { return true; };
    // The dialog is remembered and presented on the plain host controller. A later move replaces
    // dialog_, so the helpers below look at the newest dialog, and dialog_ stays set after a
    // dialog has closed.
    screen_->present_move_dialog = [this](const std::shared_ptr<platform::ui::ViewController>& dialog) {
      dialog_ = std::dynamic_pointer_cast<PKNFolderBrowserViewController>(dialog);
      host_->Present(dialog, false);
    };
    back_end_.emplace(platform::ui::Size{800, 600});
    back_end_->window()->set_root_view_controller(host_);
    main_.loop.AdvanceBy(0.5);
    // The window shows the host and not the list screen, so the screen does not list by appearing.
    // It is loaded by hand, because the tests take their items from its rows.
    screen_->reloadFileList();
    ASSERT_TRUE(WaitForAnswer());
  }
  PKNFileInfoPtr Row(PKNFileListViewController& list, const std::string& name) const {
    for (const auto& section : list.fileList())
      for (const auto& entry : section)
        if (entry->name() == name) return entry;
    return nullptr;
  }
  std::vector<std::string> Names(const PKNFileListViewController& list) const {
    std::vector<std::string> names;
    for (const auto& section : list.fileList())
      for (const auto& entry : section) names.push_back(entry->name());
    // Sorted, so that the comparisons do not depend on the order in which the list shows its rows.
    std::sort(names.begin(), names.end());
    return names;
  }
  std::shared_ptr<PKNLanthorFolderListViewController> Chooser() const {
    // The last controller of the dialog's stack is the level on view. The result is null when no
    // dialog was opened or when something other than a folder chooser is on top.
    return dialog_ ? std::dynamic_pointer_cast<PKNLanthorFolderListViewController>(dialog_->view_controllers().back())
                   : nullptr;
  }
  // Runs the main loop until the chooser on top shows that many rows.
  bool WaitForRows(std::size_t rows) {
    for (int i = 0; i < 3000; ++i) {
      main_.loop.AdvanceBy(0.5);
      // Only the number of rows is compared, so a test that cares which folders are shown has to
      // check the names as well.
      if (const auto chooser = Chooser(); chooser && Names(*chooser).size() == rows) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
  }
  void Pick(const std::string& name) {
    const auto chooser = Chooser();
    ASSERT_NE(chooser, nullptr);
    for (int section = 0; section < static_cast<int>(chooser->fileList().size()); ++section)
      for (int item = 0; item < static_cast<int>(chooser->fileList()[section].size()); ++item)
        if (chooser->fileList()[section][item]->name() == name) {
          // The row is chosen through the table's selection call, as a tap would do it. The search
          // ends right there, because the selection may push a new chooser on top of the one being
          // searched.
          chooser->DidSelectItem(chooser->tableView(), {section, item});
          main_.loop.AdvanceBy(0.5);
          return;
        }
    FAIL() << "no row " << name;
  }

  std::shared_ptr<platform::ui::ViewController> host_ = std::make_shared<platform::ui::ViewController>();
  std::shared_ptr<PKNFolderBrowserViewController> dialog_;
};

TEST_F(LanthorMoveDialog, TheConnectorsFoldersOneLevelAScreenAndMoveWhereTheItemIsNot) {
  const PKNFileInfoPtr item = Row(*screen_, "a.pdf");
  ASSERT_NE(item, nullptr);
  screen_->enterEditMode();
  screen_->moveFiles({item});
  ASSERT_NE(dialog_, nullptr) << "online, the chooser";
  // Once online, opening the dialog ends edit mode, in contrast to the offline case above, where
  // it stays on.
  EXPECT_FALSE(screen_->isEditing());
  // The dialog starts at the connector's top folder although the screen behind it shows Docs.
  // Archive and Docs make two rows, and top.pdf is left out.
  ASSERT_TRUE(WaitForRows(2)) << "the top folder's folders, no file";
  EXPECT_EQ(Names(*Chooser()), (std::vector<std::string>{"Archive", "Docs"}));
  EXPECT_EQ(Chooser()->title(), KNString::IDS_ZEFIRA_SHORT_LABEL());
  EXPECT_EQ(Chooser()->navigation_item().right_items.at(0)->title(), KNString::IDS_MOVE_FILES_MENU());
  EXPECT_EQ(Chooser()->navigation_item().left_items.at(0)->title(), KNString::IDS_CANCEL_STR());

  // Down into the item's own folder: its subfolder only, and no move there.
  Pick("Docs");
  ASSERT_EQ(dialog_->view_controllers().size(), 2u);
  ASSERT_TRUE(WaitForRows(1));
  EXPECT_EQ(Names(*Chooser()), std::vector<std::string>{"Inner"});
  EXPECT_EQ(Chooser()->title(), "Docs");
  EXPECT_EQ(Chooser()->folder()->path(), folivo::SVServices::lanthorFolderPathForAssetID("d1", false))
      << "one cache folder per cloud folder";
  // The item's parent is d1, the folder listed here, so a move would change nothing and is
  // refused. Archive, further down, is d2 and allows it.
  EXPECT_FALSE(Chooser()->canMoveToListedFolder());
  // The choosers further down need the items as well, since Move can be pressed on any level. The
  // selection must therefore pass on when a level is pushed.
  EXPECT_EQ(Chooser()->selectedFilesArray().size(), 1u);

  // The next time the cache shows, whatever the service answers.
  dialog_->Pop(false);
  main_.loop.AdvanceBy(0.5);
  // From here the service answers with status 503, so any rows that Docs shows again cannot come
  // from a new listing.
  files_.Control({{"status", 503}});
  const std::size_t asked = FolderRequests();
  Pick("Docs");
  // This waits until the new request has reached the service. Checking the rows earlier would not
  // show that they survive the refusal.
  for (int i = 0; i < 3000 && FolderRequests() == asked; ++i) {
    main_.loop.AdvanceBy(0.05);
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  // A further 20 passes, about 200 ms, give the refusal time to come back and be handled before
  // the rows and alerts are checked.
  for (int i = 0; i < 20; ++i) {
    main_.loop.AdvanceBy(0.05);
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_EQ(Names(*Chooser()), std::vector<std::string>{"Inner"}) << "from the cache";
  EXPECT_TRUE(alerts_.empty()) << "a refusal of the service is no network failure";
  files_.Control({});
  dialog_->Pop(false);
  main_.loop.AdvanceBy(0.5);

  // Another folder: Move sends the item there and closes the dialog.
  Pick("Archive");
  ASSERT_TRUE(WaitForRows(0));
  ASSERT_TRUE(Chooser()->canMoveToListedFolder());
  Chooser()->moveFiles();
  main_.loop.AdvanceBy(0.5);
  EXPECT_EQ(host_->presented_view_controller(), nullptr) << "the dialog is gone";
  // The move runs on under the progress display after the dialog has closed, so the test waits for
  // the task to end before it searches the requests.
  for (int i = 0; i < 3000 && screen_->hud() && screen_->hud()->taskInProgress; ++i) {
    main_.loop.AdvanceBy(0.5);
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  bool moved = false;
  // The move is a change of the item's parent_id to "d2", with a duplicate name to be reported as
  // an error. The body is compared as parsed JSON, so key order and spacing do not matter.
  for (const auto& request : files_.Requests())
    moved |= request.raw_path == "/api/assets/a1/metadata/parent_id" &&
             platform::settings::ParseJson(request.body) ==
                 std::optional<Value>(Value(Dictionary{{"value", "d2"}, {"on_dup_name", "error"}}));
  EXPECT_TRUE(moved);
  EXPECT_TRUE(alerts_.empty()) << (alerts_.empty() ? "" : alerts_.front()->message());
}

TEST_F(LanthorMoveDialog, CancelClosesAndALostNetworkClosesOnceRead) {
  screen_->moveFiles({Row(*screen_, "a.pdf")});
  ASSERT_NE(dialog_, nullptr);
  ASSERT_TRUE(WaitForRows(2));
  Chooser()->cancel();
  main_.loop.AdvanceBy(0.5);
  EXPECT_EQ(host_->presented_view_controller(), nullptr);
  EXPECT_TRUE(files_.Requests().back().raw_path.find("parent_id") == std::string::npos) << "nothing moved";

  screen_->moveFiles({Row(*screen_, "a.pdf")});
  ASSERT_TRUE(WaitForRows(2));
  // The service is stopped while the reachability check still says yes. The failure thus comes
  // from the chooser's own listing, not from the check made before the dialog opens.
  files_.Stop();
  Pick("Archive");
  for (int i = 0; i < 3000 && alerts_.empty(); ++i) {
    main_.loop.AdvanceBy(0.5);
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_EQ(Messages(), std::vector<std::string>{KNString::IDS_NETWORK_ERROR()});
  EXPECT_NE(host_->presented_view_controller(), nullptr) << "open until the alert is read";
  Choose(KNString::IDS_OK_STR());
  main_.loop.AdvanceBy(0.5);
  EXPECT_EQ(host_->presented_view_controller(), nullptr);
}

// A chooser lower down and the one it was pushed from may both lose their
// listing to the same lost network: the dialog still says so once.
TEST_F(LanthorMoveDialog, OneNetworkAlertForTheWholeDialog) {
  struct Named final : PKNFolderContentsProvider {
    void generateFileList() override {}
    std::string folderName() const override { return "Archive"; }
  };
  Named provider;
  screen_->moveFiles({Row(*screen_, "a.pdf")});
  ASSERT_TRUE(WaitForRows(2));
  Pick("Archive");
  ASSERT_TRUE(WaitForRows(0));
  ASSERT_EQ(dialog_->view_controllers().size(), 2u);
  const auto top = std::dynamic_pointer_cast<PKNLanthorFolderListViewController>(dialog_->view_controllers().front());
  ASSERT_NE(top, nullptr);
  // The lower chooser, the top one and the lower one again report the same loss. Only the first
  // report may raise an alert, so the choosers of one dialog must share what has been told
  // already.
  Chooser()->folderContentsProviderFailedToLoad(provider, Offline());
  top->folderContentsProviderFailedToLoad(provider, Offline());
  Chooser()->folderContentsProviderFailedToLoad(provider, Offline());
  main_.loop.AdvanceBy(0.5);
  EXPECT_EQ(Messages(), std::vector<std::string>{KNString::IDS_NETWORK_ERROR()});
  Choose(KNString::IDS_OK_STR());
  main_.loop.AdvanceBy(0.5);
  // OK was pressed on the alert raised for the lower chooser, yet the whole dialog closes, not
  // just that level.
  EXPECT_EQ(host_->presented_view_controller(), nullptr);

  // A new dialog's lost network is told again.
  alerts_.clear();
  screen_->moveFiles({Row(*screen_, "a.pdf")});
  ASSERT_TRUE(WaitForRows(2));
  // What has been told counts for one dialog only. If it were kept beyond that, the second dialog
  // would lose its network without a word.
  Chooser()->folderContentsProviderFailedToLoad(provider, Offline());
  EXPECT_EQ(Messages(), std::vector<std::string>{KNString::IDS_NETWORK_ERROR()});
}

}  // namespace
}  // namespace app
