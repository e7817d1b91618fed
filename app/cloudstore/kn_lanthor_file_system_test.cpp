// A cloud source's recents validation asks the test file service which
// assets still exist, once the services are ready; the store's own source
// takes a file up through the outbox and answers with the store's copy.
#include "app/cloudstore/kn_lanthor_file_system.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <future>
#include <thread>

#include "app/cloudfiles/pkn_lanthor_file_info.h"
#include "app/cloudfiles/testing/signed_in_cloud.h"
#include "app/cloudstore/kn_lanthor_file_system_manager.h"
#include "app/files/pkn_local_file_info.h"
#include "platform/dispatch/notification_center.h"
#include "platform/net/reachability.h"
#include "platform/ui/application.h"
#include "platform/ui/recording_back_end.h"
#include "platform/ui/ui_test_support.h"
#include "services/workflows/kn_services_manager.h"
#include "services/workflows/kn_services_outbox_queue_manager.h"
#include "services/workflows/kn_conversion_services.h"

namespace app {
namespace {

using platform::settings::Dictionary;
using platform::settings::Value;

class LanthorSourceValidation : public testing::SignedInCloud {};

TEST_F(LanthorSourceValidation, FilesTheServiceNoLongerHasAreInvalid) {
  // Only "kept" is given to the service; "gone" is never seeded, so its absence from the service
  // is what the test turns on.
  Seed({Value(Dictionary{{"id", "kept"}, {"name", "a.pdf"}, {"parent_id", "root-id"}})});
  KNLanthorFileSystemManager::Options options;
  options.connector_infos = [] { return std::vector<Dictionary>{}; };
  options.signed_in = [] { return false; };
  options.recents_folder = (std::filesystem::path(std::getenv("XDG_DATA_HOME")) / "validation").string();
  std::filesystem::create_directories(options.recents_folder);
  const auto manager = KNLanthorFileSystemManager::make(options);
  manager->managerWasRegistered();
  const auto store = std::static_pointer_cast<KNLanthorFileSystem>(manager->instanceForUniqueId("connector_native"));
  ASSERT_NE(store, nullptr);
  // Posted after the manager is registered and the store fetched, so that the store is there to
  // hear it; the assertion below holds the test back from asking before the store counts itself
  // ready.
  platform::dispatch::NotificationCenter::Default().Post(folivo::SVServicesManagerConstants::notificationAPIReady());
  ASSERT_TRUE(store->apiReady());
  // The record carries an id and a name alone. For "kept" the name comes out as "kept.pdf" while
  // the service has "a.pdf", so the file can pass only if validation goes by the id.
  const auto file = [](const std::string& id) {
    auto record = std::make_shared<folivo::SVLanthorFileMetadata>();
    record->assetID = id;
    record->name = id + ".pdf";
    return std::make_shared<PKNLanthorFileInfo>(record, std::nullopt, "");
  };
  const auto kept = file("kept"), gone = file("gone");
  // A promise takes one value: a second call of the block would throw, so this also demands a
  // single answer.
  std::promise<std::vector<PKNFileInfoPtr>> invalid;
  store->validateFiles({kept, gone}, [&](const std::vector<PKNFileInfoPtr>& files) { invalid.set_value(files); });
  auto future = invalid.get_future();
  // Nothing runs a loop on this thread while it waits, so the answer has to come on another thread
  // or before validateFiles returns. The limit turns a lost answer into a failure, not a hang.
  ASSERT_EQ(future.wait_for(std::chrono::seconds(30)), std::future_status::ready)
      << "requests seen: " << files_.Requests().size();
  // Shared pointers compare by address: the block must be given the very object passed in, not an
  // equal copy of it.
  EXPECT_EQ(future.get(), (std::vector<PKNFileInfoPtr>{gone}));
}

// The store's source over the app's services manager and an outbox of
// their own, on a main loop the test runs.
class LanthorSourceUploads : public testing::SignedInCloud {
 protected:
  platform::dispatch::Executor* completionQueue() override { return &platform::dispatch::MainQueue(); }
  void SetUp() override {
    SignedInCloud::SetUp();
    // A skip or failure in the base SetUp only returns from that function, so it is tested again
    // here. TearDown then runs with outbox_ and services_ still null, which it allows for.
    if (IsSkipped() || HasFatalFailure()) return;
    platform::ui::Application::Shared().set_key_window(screen_.window());
    screen_.window()->set_root_view_controller(std::make_shared<platform::ui::ViewController>());
    // Emptied before the outbox is made, so that no entry left by an earlier test is there when it
    // starts.
    folivo::kLanthorOutboxList.set(std::nullopt);
    folivo::KNServicesOutboxQueueManager::Options outbox_options;
    outbox_options.in_background = [] { return false; };
    outbox_ = folivo::KNServicesOutboxQueueManager::make(outbox_options);
    folivo::KNServicesManager::Options options;
    // Completions are sent to the main queue, which the test drives through Run(); the blocks can
    // therefore write plain locals without a lock.
    options.facade.completion_queue = &platform::dispatch::MainQueue();
    options.facade.now = [] { return 7.0; };
    options.outbox = outbox_;
    options.conversions = std::make_shared<folivo::KNRecordingConversionServices>();
    services_ = folivo::KNServicesManager::make(*auth_, *cache_, files_.origin() + "/api/", options);
    auth_->setBaseURLDiscovery(std::make_shared<folivo::SVServicesManagerDiscovery>(*services_, "https://convert.test/"));
    // The factory's closure keeps its own reference to the services, over and above services_,
    // until TearDown installs an empty factory.
    folivo::SVServicesManager::installSharedFactory([services = services_] { return services; });
    platform::net::Reachability::Shared().SetForTesting(true);
    KNLanthorFileSystemManager::Options store_options;
    store_options.connector_infos = [] { return std::vector<Dictionary>{}; };
    store_options.signed_in = [] { return true; };
    store_options.recents_folder = (std::filesystem::path(std::getenv("XDG_DATA_HOME")) / "uploads-recents").string();
    std::filesystem::create_directories(store_options.recents_folder);
    manager_of_store_ = KNLanthorFileSystemManager::make(store_options);
    manager_of_store_->managerWasRegistered();
  }
  void TearDown() override {
    platform::net::Reachability::Shared().SetForTesting(std::nullopt);
    // Has to precede the wait below: while the factory is installed its closure holds a reference,
    // use_count() stays above 1 and the wait would use up all its 500 turns.
    folivo::SVServicesManager::installSharedFactory({});
    if (outbox_) outbox_->setTransfers({});
    // Answers under way hold the services; they go before the loop.
    for (int i = 0; i < 500 && services_ && services_.use_count() > 1; ++i) Run();
    // Released before the loop's last run, so that whatever the release posts is still carried
    // out.
    services_.reset();
    m_.loop.RunUntilIdle();
    platform::ui::Application::Shared().set_key_window(nullptr);
    SignedInCloud::TearDown();
  }
  // One turn: run what is posted, move the manual clock on by 10 ms, then sleep 10 ms of real time
  // so that other threads can get on with the transfer.
  void Run() {
    m_.loop.RunUntilIdle();
    m_.loop.AdvanceBy(0.01);
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }

  // Declared first and so destroyed last, after the services and the outbox that post to it.
  platform::ui::testing::ManualMainLoop m_;
  platform::ui::RecordingBackEnd screen_{{800, 600}};
  std::shared_ptr<folivo::KNServicesOutboxQueueManager> outbox_;
  std::shared_ptr<folivo::KNServicesManager> services_;
  std::shared_ptr<KNLanthorFileSystemManager> manager_of_store_;
};

TEST_F(LanthorSourceUploads, AFileGoesUpThroughTheOutboxAsTheStoresCopy) {
  // Takes the name "minutes.pdf" in advance, so the second row meets a clash and the first does
  // not.
  Seed({Value(Dictionary{{"id", "taken"}, {"name", "minutes.pdf"}, {"parent_id", "root-id"}, {"data", "%PDF-1.4"}})});
  const auto store = manager_of_store_->instanceForUniqueId("connector_native");
  ASSERT_NE(store, nullptr);
  const struct {
    const char* name;
    const char* stored_as;
  } rows[] = {{"agenda.pdf", "agenda.pdf"}, {"minutes.pdf", "minutes (1).pdf"}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    const std::string path = (std::filesystem::path(std::getenv("XDG_DATA_HOME")) / row.name).string();
    // The name is part of the content, so the two uploads differ from each other and from the
    // seeded "%PDF-1.4"; reading back the wrong file would show.
    const std::string bytes = std::string("%PDF-1.4\n% ") + row.name + "\n";
    // The unnamed stream is closed at the end of this statement, so the file is whole before the
    // upload reads it.
    std::ofstream(path) << bytes;
    int calls = 0;
    PKNFileInfoPtr copy;
    bool renamed = false;
    std::optional<platform::Error> error;
    store->uploadFileInfo(PKNLocalFileInfo::Make(row.name, path, std::nullopt, bytes.size()),
                          [&](const PKNFileInfoPtr& uploaded, bool was_renamed, const std::optional<platform::Error>& e) {
                            ++calls;
                            copy = uploaded;
                            renamed = was_renamed;
                            error = e;
                          },
                          {});
    // Stops at the first answer; 3000 turns of at least 10 ms each give it 30 seconds or more.
    for (int i = 0; i < 3000 && calls == 0; ++i) Run();
    ASSERT_EQ(calls, 1);
    ASSERT_FALSE(error) << error->domain() << " " << error->code();
    const auto* cloud = dynamic_cast<const PKNLanthorFileInfo*>(copy.get());
    ASSERT_NE(cloud, nullptr) << "the store's copy is a file of the store";
    EXPECT_FALSE(cloud->assetID().empty());
    EXPECT_EQ(cloud->name(), row.stored_as);
    // False for "agenda.pdf", stored under its own name; true for "minutes.pdf", stored as
    // "minutes (1).pdf".
    EXPECT_EQ(renamed, std::string(row.name) != row.stored_as);
    std::ifstream in(cloud->path(), std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), bytes);
    // It went through the outbox, which holds it as sent.
    const auto& queued = outbox_->filesInQueue();
    EXPECT_TRUE(std::any_of(queued.begin(), queued.end(), [&](const auto& entry) {
      return entry->path() == path && entry->fileTransferStatus() == folivo::KNFileTransferStatusCompleted;
    }));
  }
  // Without services the store says it cannot take the file.
  folivo::SVServicesManager::installSharedFactory({});
  std::optional<platform::Error> refused;
  // The path does not exist and no turn of the loop follows, so the refusal must come before the
  // call returns, and its code must name the unsupported feature, not a file that cannot be read.
  store->uploadFileInfo(PKNLocalFileInfo::Make("x.pdf", "/nonexistent/x.pdf", std::nullopt, 1),
                        [&](const PKNFileInfoPtr&, bool, const std::optional<platform::Error>& e) { refused = e; }, {});
  ASSERT_TRUE(refused);
  EXPECT_EQ(refused->code(), kFeatureUnsupportedErrorCode);
}

}  // namespace
}  // namespace app
