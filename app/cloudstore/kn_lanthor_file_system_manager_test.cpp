// The cloud store's sources follow the service's connector list: kept
// when still named, made when new, announced once when dropped; a failed
// answer keeps them while signed in; a connector is named as the service
// describes it, and the service's name of the store itself is no connector.
#include "app/cloudstore/kn_lanthor_file_system_manager.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "app/browser/kn_file_browser_source_constants.h"
#include "app/files/kn_file_system_registry.h"
#include "platform/dispatch/notification_center.h"
#include "platform/ui/ui_test_support.h"
#include "services/cloud/sv_lanthor_connector_ui_cache.h"
#include "services/cloud/sv_services_auth_manager.h"
#include "services/cloud/sv_services_manager.h"

namespace app {
namespace {

using platform::settings::Dictionary;

// The id follows from the name, so "first" gets "first-id". An empty label stands for a record
// that carries only its key.
Dictionary Connector(const std::string& name, const std::string& label) {
  return Dictionary{{"name", name}, {"id", name + "-id"}, {"label", label}};
}

// Runs the manager against a service made of three fields: connectors_ is what it lists, answer_
// whether it succeeds, and signed_in_ the user's state. A test changes the fields and then calls
// updateFromServer or posts a notification.
class LanthorManager : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_ = (std::filesystem::path(std::getenv("XDG_DATA_HOME")) / "lanthor-manager").string();
    std::filesystem::create_directories(folder_);
    KNLanthorFileSystemManager::Options options;
    // Read through this at each call, so a later change to connectors_ shows in the next update.
    options.connector_infos = [this] { return connectors_; };
    options.get_system_folders = [this](std::function<void()> success,
                                        std::function<void(const platform::Error&)> failure) {
      ++asked_;
      // Answers before returning, which lets a test check the sources right after updateFromServer
      // without running a loop.
      if (answer_) {
        success();
      } else {
        failure(platform::Error("test", 1));
      }
    };
    options.signed_in = [this] { return signed_in_; };
    options.recents_folder = folder_;
    manager_ = KNLanthorFileSystemManager::make(options);
    auto& center = platform::dispatch::NotificationCenter::Default();
    // A null sender hears the notices of every source; Removed picks out the remembered ones.
    removed_ = center.AddObserver(KNFileBrowserSourceConstants::notificationSourceRemoved(), nullptr, nullptr,
                                  [this](const platform::dispatch::Notification& note) { Removed("source", note); });
    gone_ = center.AddObserver(KNFileSystemProtocolConstants::notificationFileSystemRemoved, nullptr, nullptr,
                               [this](const platform::dispatch::Notification& note) { Removed("file system", note); });
    // The registry is shared by all tests, so managers from elsewhere are cleared before this one
    // is added. Registering is what runs managerWasRegistered; the fixture does not call it
    // itself.
    KNFileSystemRegistry::shared().resetForTesting();
    KNFileSystemRegistry::shared().registerFileSystemManager(manager_);
  }
  // The manager's functions point into this fixture, so the shared registry must not keep it past
  // the test.
  void TearDown() override { KNFileSystemRegistry::shared().resetForTesting(); }

  // The sender may be either base of a source, and the two bases can have different addresses, so
  // both are compared. A match is noted as, for example, "source connector_first".
  void Removed(const std::string& what, const platform::dispatch::Notification& note) {
    for (const auto& [id, source] : known_)
      if (note.sender == static_cast<const KNFileBrowserSourceProtocol*>(source.get()) ||
          note.sender == static_cast<const KNFileSystemProtocol*>(source.get()))
        removals_.push_back(what + " " + id);
  }
  // Keeps the manager's order, so comparing the result also checks that the store comes first.
  std::vector<std::string> Ids() {
    std::vector<std::string> ids;
    for (const auto& source : manager_->sources()) ids.push_back(source->uniqueId());
    return ids;
  }
  // The cast relies on this manager making sources of no other type.
  std::shared_ptr<KNLanthorFileSystem> Source(const std::string& id) {
    return std::static_pointer_cast<KNLanthorFileSystem>(manager_->instanceForUniqueId(id));
  }
  // Keeps the sources alive and named after the manager dropped them: the
  // removals noted are theirs.
  void Remember() {
    // Has to run before the update that drops a source, otherwise its removal goes unnoted.
    // Earlier entries stay in the map.
    for (const auto& source : manager_->sources())
      known_[source->uniqueId()] = std::static_pointer_cast<KNLanthorFileSystem>(source);
  }

  std::string folder_;
  std::vector<Dictionary> connectors_;
  bool answer_ = true, signed_in_ = true;
  int asked_ = 0;
  std::shared_ptr<KNLanthorFileSystemManager> manager_;
  std::map<std::string, std::shared_ptr<KNLanthorFileSystem>> known_;
  std::vector<std::string> removals_;
  // Declared last and so destroyed first, before known_ and removals_, which their handlers use.
  platform::dispatch::Observation removed_, gone_;
};

// Registration alone, with no connectors listed, has to leave a working store source.
TEST_F(LanthorManager, OnlyTheStoresOwnSourceBeforeAnyConnector) {
  EXPECT_EQ(Ids(), (std::vector<std::string>{"connector_native"}));
  const auto store = Source("connector_native");
  ASSERT_NE(store, nullptr);
  EXPECT_EQ(store->recentFilesHandler(), manager_->lanthorRecentsHandler());
  EXPECT_TRUE(store->supportsUploading());
  EXPECT_EQ(store->manager(), manager_.get());
  std::optional<platform::Error> error;
  // The error is read straight after the call, so an upload without a file must complete before
  // uploadFileInfo returns.
  store->uploadFileInfo(nullptr, [&](const PKNFileInfoPtr& file, bool, const std::optional<platform::Error>& e) {
    EXPECT_EQ(file, nullptr);
    error = e;
  }, {});
  // Stops the test here if no error came, since the next line reads through the optional.
  ASSERT_TRUE(error);
  EXPECT_EQ(error->code(), kFeatureUnsupportedErrorCode);
  EXPECT_EQ(manager_->browserSources().size(), 1u);
}

TEST_F(LanthorManager, AConnectorIsNamedAsTheServiceDescribesItAndTheStoreItselfIsNone) {
  platform::ui::testing::ManualMainLoop loop;
  // The service's descriptions, as its answer fills the cache.
  auto& descriptions = folivo::KNLanthorConnectorUICache::shared();
  // Filled before the update, so the descriptions are there when the new sources look for their
  // labels.
  descriptions.deliverSuccessResult(Dictionary{
      {"connectors", Dictionary{{"root", Dictionary{{"name", "root"}, {"label", "Zefira Cloud"}}},
                                {"dropbox", Dictionary{{"name", "dropbox"}, {"label", "Dropbox"}}}}}});
  // The service's list names its connectors by key alone, the store among them.
  connectors_ = {Connector("root", ""), Connector("dropbox", ""), Connector("box", "")};
  manager_->updateFromServer();
  // Three records make two connector sources: "root" is the store itself.
  EXPECT_EQ(Ids(), (std::vector<std::string>{"connector_native", "connector_dropbox", "connector_box"}));
  // Lets work queued on the main loop finish before the names are checked.
  loop.loop.RunUntilIdle();
  // Its row says it is reached through the store: a linked Dropbox
  // account's row reads "Dropbox" too.
  EXPECT_EQ(Source("connector_dropbox")->name(), "Dropbox (through Zefira)");
  EXPECT_EQ(Source("connector_dropbox")->displayName(), "Dropbox");
  // A connector is a place inside the store: its list leads back.
  EXPECT_TRUE(Source("connector_dropbox")->leadsBack());
  EXPECT_FALSE(Source("connector_native")->leadsBack());
  // One the service does not describe keeps its key, never a blank row.
  EXPECT_EQ(Source("connector_box")->name(), "box (through Zefira)");
  // With the cache empty, the label below can only come from what was kept of the earlier answer.
  descriptions.clearCache();
  // A later start names it so before the service has answered again.
  const auto later = KNLanthorFileSystem::make(manager_.get(), Connector("dropbox", ""), nullptr);
  EXPECT_EQ(later->name(), "Dropbox (through Zefira)");
  loop.loop.RunUntilIdle();
  // Checked again after the loop has run: a lookup that finds nothing must not put the key back in
  // place of the label.
  EXPECT_EQ(later->name(), "Dropbox (through Zefira)");
}

TEST_F(LanthorManager, ALaterListKeepsAddsAndDropsSources) {
  // The "native" record must not add a second store source.
  connectors_ = {Connector("native", "Cloud"), Connector("first", "First"), Connector("second", "Second")};
  manager_->updateFromServer();
  EXPECT_EQ(Ids(), (std::vector<std::string>{"connector_native", "connector_first", "connector_second"}));
  const auto second = Source("connector_second");
  EXPECT_EQ(second->recentFilesHandler(), manager_->connectorRecentsHandler());
  EXPECT_FALSE(second->supportsUploading());
  EXPECT_EQ(second->analyticsFileListType(), "Connector second");
  // "first" is about to be dropped, and its removal is noted only if it is known by then.
  Remember();
  // One list covers the three cases: "first" is missing, "second" is still named but with another
  // label, and "third" is new.
  connectors_ = {Connector("second", "Renamed"), Connector("third", "Third")};
  manager_->updateFromServer();
  EXPECT_EQ(Ids(), (std::vector<std::string>{"connector_native", "connector_second", "connector_third"}));
  EXPECT_EQ(Source("connector_second"), second) << "the same source object";
  EXPECT_EQ(second->displayName(), "Second") << "a kept source keeps its label";
  // The exact list also shows that the browser's notice comes before the back end's, and that
  // neither "second" nor the store is announced.
  EXPECT_EQ(removals_, (std::vector<std::string>{"source connector_first", "file system connector_first"}));
}

TEST_F(LanthorManager, AFailedAnswerKeepsTheSourcesWhileSignedIn) {
  connectors_ = {Connector("first", "First")};
  manager_->updateFromServer();
  Remember();
  answer_ = false;
  // Emptied as well, so that an update wrongly made on failure would show by dropping "first".
  connectors_ = {};
  manager_->updateFromServer();
  EXPECT_EQ(Ids(), (std::vector<std::string>{"connector_native", "connector_first"}));
  EXPECT_TRUE(removals_.empty());
  // The answer still fails; only the sign-in state differs, and that alone now lets the list
  // empty.
  signed_in_ = false;
  manager_->updateFromServer();
  EXPECT_EQ(Ids(), (std::vector<std::string>{"connector_native"}));
  EXPECT_EQ(removals_, (std::vector<std::string>{"source connector_first", "file system connector_first"}));
}

// The manager drops both connectors on this notification, while the sources watch for the sign-out
// too, so a removal could be reached by two ways and must still be posted once. The store is
// announced as well although it stays in the list.
TEST_F(LanthorManager, SigningOutAnnouncesEachSourceOnce) {
  connectors_ = {Connector("first", "First"), Connector("second", "Second")};
  manager_->updateFromServer();
  Remember();
  signed_in_ = false;
  connectors_ = {};
  answer_ = false;
  platform::dispatch::NotificationCenter::Default().Post(folivo::SVServicesAuthManagerConstants::notificationVDZSignedOut());
  EXPECT_EQ(Ids(), (std::vector<std::string>{"connector_native"}));
  // Counted by name because the order in which observers hear the sign-out is not part of the
  // check.
  std::map<std::string, int> counts;
  for (const auto& removal : removals_) ++counts[removal];
  EXPECT_EQ(counts, (std::map<std::string, int>{{"file system connector_first", 1},
                                                {"file system connector_native", 1},
                                                {"file system connector_second", 1},
                                                {"source connector_first", 1},
                                                {"source connector_native", 1},
                                                {"source connector_second", 1}}));
  EXPECT_FALSE(std::filesystem::exists(std::filesystem::path(folder_) / "lanthor")) << "the cloud recents are purged";
}

// No ready notice is posted here, so the validation must not report back; its callback is the one
// that removes files.
TEST_F(LanthorManager, NoValidationBeforeTheServicesAreReady) {
  const auto store = Source("connector_native");
  bool called = false;
  store->validateFiles({}, [&](const std::vector<PKNFileInfoPtr>&) { called = true; });
  EXPECT_FALSE(store->apiReady());
  EXPECT_FALSE(called);
}

}  // namespace
}  // namespace app

namespace app {
namespace {

// The sign-in screens the services layer would show, recorded.
class RecordedScreens : public folivo::SVSignInScreens {
 public:
  // Notes that the screen was asked for and drops the completion, as no test answers it.
  void presentSignIn(bool, folivo::SVCompletion) override { asked.push_back("sign in"); }
  void presentCloudWebPage(folivo::SVSuccess completion, folivo::SVSuccess cancel) override {
    asked.push_back("cloud page");
    // The callbacks are kept, not run, so the test decides whether the user signs in or cancels.
    // The parameters hide the members of the same name, hence this->.
    this->completion = std::move(completion);
    this->cancel = std::move(cancel);
  }
  void presentSocialSignIn(const std::string&, folivo::SVCompletion) override { asked.push_back("social"); }
  std::vector<std::string> asked;
  folivo::SVSuccess completion, cancel;
};

TEST_F(LanthorManager, ChoosingTheStoreSignedOutShowsTheGetStartedPageAndOpensItAfterTheSignIn) {
  auto screens = std::make_shared<RecordedScreens>();
  // The fixture leaves present_sign_in empty, so the manager turns to the shared auth manager,
  // which shows these screens.
  folivo::SVServicesAuthManager::shared().setSignInScreens(screens);
  const auto store = Source(Ids().at(0));
  int opened = 0;
  // Signed in: the store opens at once, no page.
  store->wasChosenFromView(nullptr, [&] { ++opened; });
  EXPECT_EQ(opened, 1);
  EXPECT_TRUE(screens->asked.empty());
  // Signed out: the get-started page; cancelled, the store stays closed.
  signed_in_ = false;
  store->wasChosenFromView(nullptr, [&] { ++opened; });
  EXPECT_EQ(screens->asked, (std::vector<std::string>{"cloud page"}));
  ASSERT_TRUE(screens->cancel);
  // Plays the user closing the page; the count after it must not move.
  screens->cancel();
  EXPECT_EQ(opened, 1);
  // Signed in from the page: the store opens.
  store->wasChosenFromView(nullptr, [&] { ++opened; });
  ASSERT_TRUE(screens->completion);
  // signed_in_ is still false here: the store opens because the page's completion ran, not because
  // the state is asked again.
  screens->completion();
  EXPECT_EQ(opened, 2);
  // The auth manager outlives the test, so the recorded screens are taken out again.
  folivo::SVServicesAuthManager::shared().setSignInScreens(nullptr);
}

}  // namespace
}  // namespace app
