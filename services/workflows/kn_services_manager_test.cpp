/*
 * Runs the manager against two local test servers, one for files and one for identity, with a main
 * loop that the tests turn by hand and a clock that moves only when told. The ServicesManager
 * fixture builds the chain from secret store to manager and signs in; OpenedFileUploads adds
 * helpers for the upload workflow of an open file. Tests steer the outside world through online_,
 * background_, the reachability override and the file server's Control, and then pump the loop
 * until an entry or a callback shows the result. What the server received is read back from its
 * request log or its list of uploads.
 */
#include "services/workflows/kn_services_manager.h"

#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <thread>

#include "app/strings/kn_string.h"
#include "platform/dispatch/notification_center.h"
#include "platform/files/files.h"
#include "platform/net/http_client.h"
#include "platform/net/reachability.h"
#include "platform/secrets/secret_store.h"
#include "platform/settings/user_defaults.h"
#include "platform/ui/application.h"
#include "app/files/file_open_utils.h"
#include "services/cloud/sv_services.h"
#include "services/workflows/kn_lanthor_cache_manager.h"
#include "services/workflows/kn_services_rfe_queue_manager.h"
#include "services/workflows/kn_workflows_log.h"
#include "services/workflows/testing/private_documents.h"
#include "app/files/pkn_file_info.h"
#include "pods/building-blocks/file_utilities.h"
#include "services/cloud/sv_services_constants.h"
#include "platform/net/net_error.h"
#include "tests/support/test_server.h"

namespace folivo {
namespace services_manager_test {
namespace {

namespace fs = std::filesystem;
using folivo::testing::TestServer;
using platform::dispatch::MainLoop;
using platform::settings::Dictionary;
using platform::settings::Value;
using Entry = KNServicesOutboxQueueFileInfo;

// Returns what the command printed, or an empty string if it could not be started. The exit status
// is dropped, so a failed command shows only through missing output.
std::string Shell(const std::string& command) {
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return "";
  std::string out;
  std::array<char, 4096> buffer{};
  for (std::size_t n; (n = fread(buffer.data(), 1, buffer.size(), pipe)) > 0;) out.append(buffer.data(), n);
  pclose(pipe);
  return out;
}

// A file that does not exist reads as an empty string, so comparing with expected text also checks
// that the file is there.
std::string Read(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

class ServicesManager : public ::testing::Test {
 protected:
  // The order follows the dependencies: certificates and a private documents folder, then cleared
  // preferences, then the objects from secret store to manager, and the sign-in last because it
  // needs all of them.
  void SetUp() override {
    if (!files_.skip_reason().empty()) GTEST_SKIP() << files_.skip_reason();
    if (!identity_server_.skip_reason().empty()) GTEST_SKIP() << identity_server_.skip_reason();
    const std::string cas = (fs::path(std::getenv("XDG_DATA_HOME")) / "workflow-cas.pem").string();
    // Each server has its own certificate authority but the setting names one file, so the two are
    // joined.
    Shell("cat '" + files_.ca_file() + "' '" + identity_server_.ca_file() + "' > '" + cas + "'");
    platform::settings::UserDefaults::Standard().SetObject(platform::net::kCAFileSetting, cas);
    // Stops the test unless the documents folder lies within the test's data folder, since the
    // tests write and move files there.
    ASSERT_NE(testing::UsePrivateDocumentsFolder().find(std::getenv("XDG_DATA_HOME")), std::string::npos);
    // Preferences outlive a single test, so what an earlier one stored would show up here as
    // queued files or connectors.
    kLanthorOutboxList.set(std::nullopt);
    kCachedConnectorList.set(std::nullopt);
    KNSetWorkflowsLogSinkForTesting([this](const std::string& line) { log_.push_back(line); });
    store_ = std::make_unique<platform::secrets::SecretStore>(platform::secrets::SecretStore::Options{
        false, (fs::path(std::getenv("XDG_DATA_HOME")) / "workflow-secrets").string()});
    pods::QuendalUXAuthManager::Options options;
    options.store = store_.get();
    options.queue = &loop_;
    identity_ = std::make_unique<pods::QuendalUXAuthManager>(std::move(options));
    identity_->setAuthenticationEndpoint(identity_server_.origin() + "/ims");
    identity_->setAuthenticationParametersWithClientID("folivo-test", "client-secret");
    // The network state is asked for through the lambda on each check, so a test can change
    // online_ at any time.
    auth_ = std::make_unique<SVServicesAuthManager>(*identity_, *store_, [this] { return online_; });
    // The cached files and their list go together and before the cache manager is made, so it
    // starts with neither.
    fs::remove_all(SVServices::pathToLanthorRootFolder());
    platform::settings::UserDefaults::Standard().RemoveObject(SVLanthorCacheManager::kCachedFileListKey);
    cache_ = std::make_unique<SVLanthorCacheManager>();
    KNServicesOutboxQueueManager::Options outbox_options;
    outbox_options.in_background = [this] { return background_; };
    outbox_ = KNServicesOutboxQueueManager::make(outbox_options);
    manager_ = Make();
    SignIn();
  }
  // The log sink captures the fixture, so it is removed before the fixture is destroyed. The
  // network override and the certificate setting are shared by the process and must not reach the
  // next test.
  void TearDown() override {
    KNSetWorkflowsLogSinkForTesting({});
    platform::net::Reachability::Shared().SetForTesting(std::nullopt);
    platform::settings::UserDefaults::Standard().RemoveObject(platform::net::kCAFileSetting);
    // Turns the loop for about 200 ms, so that late completions run while the objects they use
    // still exist.
    if (manager_) Pump([] { return false; }, 20);
    fs::remove_all(SVServices::pathToLanthorRootFolder());
  }

  // Builds a manager over the fixture's existing outbox, cache and sign-in. Calling it again after
  // manager_.reset() stands for a relaunch, where only what was stored carries over.
  std::shared_ptr<KNServicesManager> Make() {
    KNServicesManager::Options options;
    options.facade.completion_queue = &loop_;
    options.facade.now = [] { return 7.0; };
    options.outbox = outbox_;
    options.conversions = conversions_;
    options.track_upload = [this](bool success) { tracked_.push_back(success); };
    options.tell_user_kept_files = [this](const std::vector<std::string>& kept) { kept_ = kept; };
    auto manager = KNServicesManager::make(*auth_, *cache_, files_.origin() + "/api/", options);
    // The discovery is given this very manager, so it is replaced together with the manager; the
    // same goes for the hooks.
    auth_->setBaseURLDiscovery(std::make_shared<SVServicesManagerDiscovery>(*manager, "https://convert.test/"));
    auth_->setServicesHooks(manager->hooks());
    return manager;
  }

  // Runs the loop until done answers true: at most rounds of 10 ms.
  bool Pump(const std::function<bool()>& done, int rounds = 3000) {
    // The loop runs before each check, so work that is already due counts in the first round. The
    // default of 3000 rounds waits about 30 seconds at most, and a condition that is never true
    // makes this a plain wait: 5 rounds are about 50 ms.
    for (int i = 0; i < rounds; ++i) {
      loop_.RunUntilIdle();
      if (done()) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
  }

  void SignIn() {
    bool done = false;
    identity_->setUsername("user@example.org");
    identity_->setPassword("secret");
    // Both outcomes end the wait, so a refused sign-in fails at the isSignedIn check at once
    // instead of running into the time limit.
    identity_->forceRefreshAccess([&done](const auto&) { done = true; }, [&done](const platform::Error&) { done = true; });
    ASSERT_TRUE(Pump([&] { return done; }));
    ASSERT_TRUE(auth_->isSignedIn());
    // The file server has to be given the token that was just issued, even when there are no
    // assets to seed.
    Seed({});
  }

  // Gives the file server its assets along with the current access token, so it can only be used
  // after a sign-in. The request blocks and does not need the loop.
  void Seed(const platform::settings::Array& assets) {
    platform::net::HttpRequest request;
    request.method = "POST";
    request.url = files_.origin() + "/_seed";
    request.body = platform::settings::ToJson(
        Value(Dictionary{{"assets", Value(assets)}, {"access_token", *auth_->accessToken()}}));
    ASSERT_EQ(platform::net::HttpClient::Send(request).status, 200);
  }

  // The default parent is the root folder's id that KnowRoot expects. The last page, 3, is what
  // the refresh test later finds as the viewed position.
  static Value Asset(const std::string& id, const std::string& name, const std::string& parent = "root-id") {
    return Value(Dictionary{{"id", id}, {"name", name}, {"parent_id", parent}, {"content_type", "application/pdf"},
                            {"size", 4}, {"modified", "2026-01-02T03:04:05"}, {"data", "data"}, {"last_pagenum", 3}});
  }

  // Looks up the root folder's id in advance, so that a fault set afterwards with Control meets
  // the upload and not this lookup.
  void KnowRoot() {
    bool done = false;
    manager_->ensureLanthorRootIDWithSuccess([&] { done = true; }, [&](const platform::Error&) { done = true; });
    ASSERT_TRUE(Pump([&] { return done; }));
    ASSERT_EQ(manager_->rootID(), std::optional<std::string>("root-id"));
  }

  // Writes the file into the documents folder and builds an entry without an asset id, which makes
  // it a new asset. The entry is not queued; the test does that.
  std::shared_ptr<Entry> Upload(const std::string& name, const std::string& contents = "%PDF-1.4 test") {
    const std::string path = platform::files::DocumentsFolder() + "/" + name;
    fs::create_directories(platform::files::DocumentsFolder());
    std::ofstream(path) << contents;
    return std::make_shared<Entry>(path, std::nullopt, KNFileTransferTypeUpload, -1, std::nullopt, false, std::nullopt);
  }

  // The file names of the uploads the server took, in order.
  std::vector<std::string> Uploaded() const {
    // Recognises uploads by searching the request body for these four names, so a file called
    // anything else would not be counted. New versions are left out too, as they are sent with PUT
    // to a path ending in the asset's id.
    std::vector<std::string> names;
    for (const auto& request : files_.Requests())
      if (request.method == "POST" && request.raw_path.ends_with("/upload/assets"))
        for (const char* name : {"up-a.pdf", "up-b.pdf", "up-c.pdf", "fails.pdf"})
          if (request.body.find(name) != std::string::npos) names.push_back(name);
    return names;
  }

  // The message a parked upload should carry, with the connector's name filled in.
  static std::string Offline() {
    return app::replacingTokens(app::KNString::IDS_CLOUD_OFFLINE(),
                                {{"$CONNECTOR_NAME$", app::KNString::IDS_ZEFIRA_SHORT_LABEL()}});
  }

  // Members are destroyed in reverse order, so the manager goes first and the loop, clock and
  // servers last. A new member belongs after everything it uses.
  TestServer files_{{"file_service", true, 400, 120, "tests/support/test_server.py"}};
  TestServer identity_server_{{"identity_service", true, 100, 120, "tests/support/test_server.py"}};
  // Timers on the loop follow this clock, so a retry interval passes only when a test calls
  // Advance, however long Pump waits.
  std::shared_ptr<platform::ManualClock> clock_ = std::make_shared<platform::ManualClock>();
  MainLoop loop_{platform::dispatch::MakeManualDriver(clock_)};
  // Makes loop_ the main loop for as long as the fixture lives.
  MainLoop::ScopedMain main_{loop_};
  bool online_ = true, background_ = false;
  std::vector<std::string> log_;
  std::vector<bool> tracked_;
  std::vector<std::string> kept_;
  std::unique_ptr<platform::secrets::SecretStore> store_;
  std::unique_ptr<pods::QuendalUXAuthManager> identity_;
  std::unique_ptr<SVServicesAuthManager> auth_;
  std::unique_ptr<SVLanthorCacheManager> cache_;
  std::shared_ptr<KNServicesOutboxQueueManager> outbox_;
  std::shared_ptr<KNRecordingConversionServices> conversions_ = std::make_shared<KNRecordingConversionServices>();
  std::shared_ptr<KNServicesManager> manager_;
};

// Uses the process's shared managers and no fixture, and so has to put them back itself at the
// end.
TEST(SharedServicesManager, TheFacadesSharedManagerIsTheAppsOne) {
  int asked = 0;
  KNServicesManager::installAsShared([&asked] {
    ++asked;
    return KNServicesManager::Options{};
  });
  // Installing only registers the factory; the options are asked for when the shared manager is
  // first wanted.
  EXPECT_EQ(asked, 0);
  std::shared_ptr<SVServicesManager> facade = SVServicesManager::shared();
  ASSERT_NE(facade, nullptr);
  EXPECT_EQ(KNServicesManager::shared().get(), facade.get()) << "the facade's shared manager is the app's subclass";
  EXPECT_EQ(SVServicesManager::shared(), facade);
  // Three requests for the shared manager have been made by now and the options were asked for
  // once, so it was built once.
  EXPECT_EQ(asked, 1);
  // The gate discovers through it; once it is gone the discovery fails
  // instead of reaching a freed manager.
  const auto discovery = SVServicesAuthManager::shared().baseURLDiscovery();
  ASSERT_NE(discovery, nullptr);
  // An empty factory removes the shared manager, which leaves facade as the last known owner.
  SVServicesManager::installSharedFactory({});
  EXPECT_EQ(KNServicesManager::shared(), nullptr);
  std::weak_ptr<SVServicesManager> gone = facade;
  facade.reset();
  // Fails if the hooks, the discovery or the activation observer held the manager strongly.
  ASSERT_TRUE(gone.expired());
  std::optional<platform::Error> lanthor, drv;
  discovery->getLanthorBaseURLs([](const std::string&) { FAIL() << "no URL without a manager"; },
                                [&lanthor](const platform::Error& error) { lanthor = error; });
  discovery->getDRVBaseURLs([](const std::string&) { FAIL() << "no URL without a manager"; },
                            [&drv](const platform::Error& error) { drv = error; });
  // No loop runs in this test, so both failures must have been delivered within the calls
  // themselves.
  ASSERT_TRUE(lanthor && drv);
  EXPECT_EQ(lanthor->domain(), SVServicesConstants::servicesNetworkErrorDomain);
  SVServicesAuthManager::shared().setBaseURLDiscovery(nullptr);
}

// Covers the whole path from an offline start to three uploads in queue order.
TEST_F(ServicesManager, UploadsQueuedOfflineGoOldestFirstOnceOnline) {
  // Two separate sources are switched off: the answer the sign-in manager gets and the network
  // state the rest of the app reads.
  online_ = false;
  platform::net::Reachability::Shared().SetForTesting(false);
  auto a = Upload("up-a.pdf"), b = Upload("up-b.pdf"), c = Upload("up-c.pdf");
  for (const auto& entry : {a, b, c}) outbox_->queueFile(entry);
  ASSERT_TRUE(Pump([&] { return a->fileTransferStatus() == KNFileTransferStatusNetworkFailed; }));
  loop_.RunUntilIdle();
  EXPECT_EQ(a->fileTransferErrorReason, Offline());
  // The first network failure stops the run, so b has not been tried and is still pending instead
  // of parked.
  EXPECT_EQ(b->fileTransferStatus(), KNFileTransferStatusPending);
  EXPECT_TRUE(Uploaded().empty());

  // online_ changes first, because the reachability change is what sets the outbox going and the
  // sign-in manager must already answer that it is online.
  online_ = true;
  platform::net::Reachability::Shared().SetForTesting(true);
  // Back online, each goes after the one before it, with nothing else asked.
  for (const auto& entry : {a, b, c})
    ASSERT_TRUE(Pump([&] { return entry->fileTransferStatus() == KNFileTransferStatusCompleted; })) << entry->name();
  EXPECT_EQ(Uploaded(), std::vector<std::string>({"up-a.pdf", "up-b.pdf", "up-c.pdf"}));
  // A tried three times offline (each queueing ran the outbox), then three successes.
  EXPECT_EQ(tracked_, std::vector<bool>({false, false, false, true, true, true}));
  // The server's copies are the files'.
  EXPECT_NE(Shell("curl -s --cacert '" + files_.ca_file() + "' " + files_.origin() + "/_uploads").find("up-c.pdf"),
            std::string::npos);
}

// A service that went away while the network stayed up (no network
// notice) parks its uploads as offline; they go up once it is back, at the
// outbox's next try or at once when the user signs in again, every one of
// them; nothing shows them as uploading while they wait.
TEST_F(ServicesManager, ParkedUploadsGoUpWhenTheServiceOrTheSessionReturns) {
  // With the root known beforehand, the dropped connection hits the upload itself.
  KnowRoot();
  platform::net::Reachability::Shared().SetForTesting(true);
  // The same steps run twice and differ only in what wakes the parked entries: the outbox's timer
  // in the first round, a sign-in in the second.
  for (const bool by_sign_in : {false, true}) {
    SCOPED_TRACE(by_sign_in ? "a sign-in" : "the next try");
    // Removes the completed entries of the round before, so that the count of two stored entries
    // holds in both rounds.
    outbox_->clearQueue();
    Seed({});
    files_.Control({{"drop", true}});
    auto a = Upload("up-a.pdf"), b = Upload("up-b.pdf");
    outbox_->queueFile(a);
    outbox_->queueFile(b);
    ASSERT_TRUE(Pump([&] { return a->fileTransferStatus() == KNFileTransferStatusNetworkFailed; }));
    loop_.RunUntilIdle();
    EXPECT_EQ(a->fileTransferErrorReason, Offline());
    EXPECT_FALSE(outbox_->hasInProgressFiles()) << "parked, not uploading";
    // Stored as parked, so a relaunch finds it.
    const auto stored = KNServicesOutboxQueueManager::entriesFromArchive(outbox_->archivedList());
    ASSERT_EQ(stored.size(), 2u);
    // Counted while the server is still dropping connections, so any request made after the fault
    // is lifted would show as a difference.
    const std::size_t sent = files_.Requests().size();
    // An empty object lifts the fault. The outbox is not told, and the manual clock stands still,
    // so nothing should be sent yet.
    files_.Control(nlohmann::json::object());
    Pump([] { return false; }, 5);
    EXPECT_EQ(files_.Requests().size(), sent) << "nothing is sent before the next try";
    // The sign-in round posts the notification without moving the clock, and the other moves the
    // clock just past the retry interval without a notification. Each therefore proves its own
    // trigger.
    if (by_sign_in)
      platform::dispatch::NotificationCenter::Default().Post(SVServicesAuthManagerConstants::notificationVDZSignedIn());
    else
      clock_->Advance(KNServicesOutboxQueueManagerConstants::timeoutTestInterval + 1);
    for (const auto& entry : {a, b})
      ASSERT_TRUE(Pump([&] { return entry->fileTransferStatus() == KNFileTransferStatusCompleted; })) << entry->name();
    // Asks the server what it holds, because a completed status alone would not show that both
    // files arrived.
    const std::string uploads =
        Shell("curl -s --cacert '" + files_.ca_file() + "' " + files_.origin() + "/_uploads");
    EXPECT_NE(uploads.find("up-a.pdf"), std::string::npos);
    EXPECT_NE(uploads.find("up-b.pdf"), std::string::npos);
  }
}

// Compares two kinds of failure: an answer with an error status is final and carries the upload
// message, while a lost connection parks the entry for later.
TEST_F(ServicesManager, AServerErrorFailsWithItsReasonAndADropParksTheEntry) {
  KnowRoot();
  files_.Control({{"status", 500}});
  auto failing = Upload("fails.pdf");
  outbox_->queueFile(failing);
  ASSERT_TRUE(Pump([&] { return failing->fileTransferStatus() == KNFileTransferStatusFailed; }));
  EXPECT_EQ(failing->fileTransferErrorReason, app::KNString::IDS_CLOUD_UPLOAD_ERROR());
  EXPECT_EQ(tracked_, std::vector<bool>({false}));

  files_.Control({{"drop", true}});
  auto dropped = Upload("up-b.pdf");
  outbox_->queueFile(dropped);
  ASSERT_TRUE(Pump([&] { return dropped->fileTransferStatus() == KNFileTransferStatusNetworkFailed; }));
  EXPECT_EQ(dropped->fileTransferErrorReason, Offline());
  // A lost connection does not use up any of the entry's automatic retries.
  EXPECT_EQ(dropped->autoRetryAttempts(), 0u);
  // Stored with its reason for the next launch.
  auto stored = KNServicesOutboxQueueManager::entriesFromArchive(outbox_->archivedList());
  ASSERT_EQ(stored.size(), 2u);
  // The dropped file was queued second but comes first in the stored list, so the newest entry is
  // at the front.
  EXPECT_EQ(stored[0]->fileTransferErrorReason, Offline());
}

// Tries three things that would otherwise start the queue: adding an entry, the network's return
// and the app becoming active.
TEST_F(ServicesManager, NothingStartsInTheBackground) {
  background_ = true;
  auto entry = Upload("up-a.pdf");
  outbox_->queueFile(entry);
  platform::net::Reachability::Shared().SetForTesting(true);
  platform::dispatch::NotificationCenter::Default().Post(platform::ui::kDidBecomeActiveNotification);
  // There is no event to wait for when nothing should happen, so the test gives an upload about
  // 300 ms to show itself.
  Pump([] { return false; }, 30);
  EXPECT_EQ(entry->fileTransferStatus(), KNFileTransferStatusPending);
  EXPECT_TRUE(Uploaded().empty());
}

TEST_F(ServicesManager, ConnectorsAreRememberedAcrossLaunches) {
  bool done = false;
  manager_->getSystemFolders([&](const Dictionary&, const auto&) { done = true; },
                             [&](const platform::Error&) { done = true; });
  ASSERT_TRUE(Pump([&] { return done; }));
  auto names = manager_->activeConnectors();
  // Sorted because the order of the names is not part of what is tested.
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, std::vector<std::string>({"dropbox", "root"}));
  ASSERT_TRUE(manager_->connectorInfoForName("dropbox"));
  EXPECT_EQ(*manager_->connectorInfoForName("dropbox")->at("id").string(), "dbx");
  EXPECT_FALSE(manager_->connectorInfoForName("box"));
  // The old manager goes before the new one is made, and the new one asks the server nothing, so
  // its two connectors can only come from the stored list.
  manager_.reset();
  manager_ = Make();
  EXPECT_EQ(manager_->activeConnectors().size(), 2u);
  // A stored list that does not read gives none, and says so.
  const std::string hostile = R"({"archive": "keyed", "version": 1, "root": {"$kind": "KNCachedConnectors", "connectors": [1]}})";
  // The connectors are an array here where a dictionary is expected, so the decoder rejects the
  // list as a whole.
  kCachedConnectorList.set(platform::settings::Bytes(hostile.begin(), hostile.end()));
  manager_.reset();
  // Cleared after the old manager is gone, so any line found below comes from building the new
  // one.
  log_.clear();
  manager_ = Make();
  EXPECT_TRUE(manager_->activeConnectors().empty());
  EXPECT_FALSE(log_.empty());
}

// Checks both halves of the contract: signed in, one fetch and one completion; signed out,
// neither.
TEST_F(ServicesManager, TheStreamingInfoIsFetchedOnlyWhenSignedIn) {
  int completions = 0;
  manager_->updateRFEInfoWithCompletion([&](const std::optional<platform::Error>& error) {
    EXPECT_FALSE(error);
    ++completions;
  });
  // The recording conversion services answer within the call, so no pumping is needed.
  EXPECT_EQ(completions, 1);
  EXPECT_EQ(conversions_->fetches, 1);
  auth_->signOut();
  Pump([] { return false; }, 5);
  manager_->updateRFEInfoWithCompletion([&](const std::optional<platform::Error>&) { ++completions; });
  EXPECT_EQ(completions, 1);
  EXPECT_EQ(conversions_->fetches, 1);
}

// Sets up a name clash on purpose: the user's own report.pdf is already in the documents folder
// when the cached report.pdf has to move there.
TEST_F(ServicesManager, SignOutKeepsUnsentCopiesInTheDocumentsFolder) {
  // Keeps the outbox from sending the entries, so the first one is still unsent at the sign-out.
  background_ = true;
  const std::string documents = platform::files::DocumentsFolder();
  fs::create_directories(documents);
  std::ofstream(documents + "/report.pdf") << "the user's own";
  const std::string cached = SVServices::lanthorFilePathForAssetID("f9", "report.pdf", true);
  std::ofstream(cached) << "edited, not yet sent";
  const std::string sent = SVServices::lanthorFilePathForAssetID("f8", "sent.pdf", true);
  std::ofstream(sent) << "sent";
  auto waiting = std::make_shared<Entry>(cached, std::string("f9"), KNFileTransferTypeUpdate, 2, std::nullopt, false,
                                         std::nullopt);
  auto done = std::make_shared<Entry>(sent, std::string("f8"), KNFileTransferTypeUpdate, 2, std::nullopt, false,
                                      std::nullopt);
  outbox_->queueFile(waiting);
  outbox_->queueFile(done);
  // Marked by hand as sent, so its cached copy counts as finished and goes with the cache.
  done->setFileTransferStatus(KNFileTransferStatusCompleted);
  std::vector<std::string> noticed;
  // The observation is held in a variable, because the subscription must last until the sign-out.
  auto observation = platform::dispatch::NotificationCenter::Default().AddObserver(
      KNServicesManagerConstants::notificationUnsentFilesKept(), nullptr, nullptr,
      [&](const platform::dispatch::Notification& note) {
        if (const auto* paths = note.Info<std::vector<std::string>>("paths")) noticed = *paths;
      });

  // Signs out through the sign-in manager and not the services manager, which also tests the hooks
  // between them.
  auth_->signOut();
  Pump([] { return false; }, 5);
  const std::string kept = documents + "/report(1).pdf";
  EXPECT_EQ(kept_, std::vector<std::string>({kept}));
  EXPECT_EQ(noticed, kept_);
  EXPECT_EQ(Read(kept), "edited, not yet sent");
  // The free name report(1).pdf was chosen, so the user's own file keeps its contents.
  EXPECT_EQ(Read(documents + "/report.pdf"), "the user's own");
  EXPECT_FALSE(fs::exists(documents + "/sent.pdf"));
  // The cache folder is gone while the kept copy reads correctly, which shows that the move came
  // before the cache was emptied.
  EXPECT_FALSE(fs::exists(SVServices::pathToLanthorRootFolder()));
  EXPECT_TRUE(outbox_->filesInQueue().empty());
  EXPECT_TRUE(manager_->activeConnectors().empty());
  EXPECT_EQ(conversions_->sign_outs, 1);
}

// Closed local files are recorded for the cross-device list; an open
// clears the cloud copy's id recorded for one; sign-out forgets them all.
TEST_F(ServicesManager, LocalFilesForTheCrossDeviceListAreRecordedClearedAndForgottenAtSignOut) {
  platform::settings::UserDefaults& defaults = platform::settings::UserDefaults::Standard();
  // The record is a preference and would otherwise carry over from an earlier run.
  defaults.RemoveObject(kLocalRoamlinkFilesKey);
  // Gives an empty dictionary for a file without a record, so a count of 0 covers both a missing
  // record and a missing field.
  const auto record = [](const std::string& path) -> platform::settings::Dictionary {
    const platform::settings::Dictionary files = KNServicesManager::localRoamlinkFiles();
    auto it = files.find(path);
    if (it == files.end() || !it->second.dictionary() || !*it->second.dictionary()) return {};
    return **it->second.dictionary();
  };
  manager_->saveLocalRoamlinkFile("/home/u/Documents/a.pdf");
  manager_->saveLocalRoamlinkFile("");
  // Still one record, because the empty path was ignored.
  EXPECT_EQ(KNServicesManager::localRoamlinkFiles().size(), 1u);
  ASSERT_TRUE(record("/home/u/Documents/a.pdf").count("closed"));
  EXPECT_NE(record("/home/u/Documents/a.pdf").at("closed").date(), nullptr);
  // A copy once made keeps its id until the file is opened again; a file
  // never recorded is left out.
  platform::settings::Dictionary files = KNServicesManager::localRoamlinkFiles();
  platform::settings::Dictionary entry = record("/home/u/Documents/a.pdf");
  // The id is written straight into the preference, standing in for a cloud copy made earlier.
  entry["assetID"] = platform::settings::Value("urn:asset:1");
  files["/home/u/Documents/a.pdf"] = platform::settings::Value(entry);
  defaults.SetObject(kLocalRoamlinkFilesKey, platform::settings::Value(files));
  manager_->saveLocalRoamlinkFile("/home/u/Documents/a.pdf");
  // Closing again updates the date on the existing record and does not start a fresh one.
  EXPECT_TRUE(record("/home/u/Documents/a.pdf").count("assetID"));
  manager_->openLocalRoamlinkFile("/home/u/Documents/b.pdf");
  // Opening b.pdf, which was never closed, must not create a record for it.
  EXPECT_EQ(KNServicesManager::localRoamlinkFiles().size(), 1u);
  manager_->openLocalRoamlinkFile("/home/u/Documents/a.pdf");
  EXPECT_FALSE(record("/home/u/Documents/a.pdf").count("assetID"));
  // Opening removes only the asset id; the closing date stays, so the file remains listed.
  EXPECT_TRUE(record("/home/u/Documents/a.pdf").count("closed"));
  auth_->signOut();
  Pump([] { return false; }, 5);
  EXPECT_TRUE(KNServicesManager::localRoamlinkFiles().empty());
}

// One refresh has to handle a renamed file, a file in another folder, a file the server no longer
// has and a connector's folder, with the answer spread over several pages.
TEST_F(ServicesManager, ARefreshFollowsEveryPageAndAServerRenameMovesTheCopy) {
  background_ = true;  // the outbox only holds its entry
  // Each seeded asset but f1 has the same name in the cache below. The cache will also hold one
  // called gone that the server does not know.
  Seed({Asset("f1", "renamed.pdf"), Asset("f2", "b.pdf", "auto-id"), Asset("f3", "c.pdf"), Asset("f4", "d.pdf"),
        Asset("f5", "e.pdf")});
  bool listed = false;
  manager_->getSystemFolders([&](const Dictionary&, const auto&) { listed = true; },
                             [&](const platform::Error&) { listed = true; });
  ASSERT_TRUE(Pump([&] { return listed; }));
  // This test uses the app's own cache manager in place of the fixture's cache_, because the
  // refresh needs the outbox and the services.
  KNLanthorCacheManager::Options options;
  options.outbox = outbox_;
  options.services = manager_;
  // Small enough that the seeded assets cannot fit in one answer.
  options.metadata_page_size = 2;
  KNLanthorCacheManager cache(options);
  // Writes the file and registers it, since the cache needs both the copy on disk and the entry in
  // its list.
  auto cached = [&](const std::string& id, const std::string& name) {
    const std::string path = SVServices::lanthorFilePathForAssetID(id, name, true);
    std::ofstream(path) << "copy";
    cache.addFileToCacheWithFilename(name, id, std::nullopt, false, false, false, true, std::nullopt);
    return path;
  };
  // Cached as a.pdf while the server calls f1 renamed.pdf, so the refresh has to rename the copy.
  const std::string a = cached("f1", "a.pdf");
  for (const auto& [id, name] : std::vector<std::pair<std::string, std::string>>{
           {"f2", "b.pdf"}, {"f3", "c.pdf"}, {"f4", "d.pdf"}, {"f5", "e.pdf"}, {"gone", "g.pdf"}})
    cached(id, name);
  SVServices::lanthorFolderPathForAssetID("dbx", true);
  // A connector's folder is in the cache but is not an asset of the store, so the search would not
  // return it and it must not be taken for a deleted one.
  cache.addFolderToCacheWithName("Dropbox", "dbx", std::string("dropbox"));
  ASSERT_TRUE(cache.entryWithAssetID("dbx"));
  const std::string thumbnail = app::FileOpenUtils::shared().thumbnailPathForDocumentPath(a, true);
  std::ofstream(thumbnail) << "png";
  auto entry = std::make_shared<Entry>(a, std::string("f1"), KNFileTransferTypeUpdate, -1, std::nullopt, false,
                                       std::nullopt);
  outbox_->queueFile(entry);
  // Parked by hand, so the entry is still unsent when its file is renamed and its path has to
  // follow.
  entry->setFileTransferStatus(KNFileTransferStatusNetworkFailed);

  const auto searches = [&] {
    std::size_t n = 0;
    for (const auto& request : files_.Requests()) n += request.raw_path.ends_with("/api/search");
    return n;
  };
  cache.refreshMetadataInCachedFiles();
  // The entry unknown to the server disappears only as a result of the refresh, which makes it the
  // sign to wait for.
  ASSERT_TRUE(Pump([&] { return !cache.entryWithAssetID("gone"); }));
  // The pages hold 2, 2 and 1 assets, so stopping after the first or second would give a smaller
  // number.
  EXPECT_EQ(searches(), 3u) << "five assets, two a page";
  const std::string renamed = SVServices::lanthorFilePathForAssetID("f1", "renamed.pdf", false);
  EXPECT_TRUE(fs::exists(renamed));
  EXPECT_FALSE(fs::exists(a));
  EXPECT_EQ(entry->path(), renamed);
  EXPECT_EQ(Read(app::FileOpenUtils::shared().thumbnailPathForDocumentPath(renamed, false)), "png");
  // The position comes from the last page seeded with the asset and is stored under the renamed
  // path.
  EXPECT_EQ(app::FileOpenUtils::shared().lastViewedPositionForFile(renamed).pageIndex, 3);
  EXPECT_FALSE(cache.isRootedAssetWithAssetID("f2")) << "in the automatic-upload folder";
  EXPECT_TRUE(cache.isRootedAssetWithAssetID("f3"));
  EXPECT_TRUE(cache.entryWithAssetID("dbx")) << "a connector's root is neither asked for nor removed";
  for (const auto& request : files_.Requests()) {
    if (request.raw_path.ends_with("/api/search")) {
      // Searches for the id with its quotes, so only the exact id counts as having been asked for.
      EXPECT_EQ(request.body.find("\"dbx\""), std::string::npos);
    }
  }
}

// The open file's upload into the store: what one run of the workflow
// ended with.
struct UploadOutcome {
  // Stays false until one of the two callbacks has run, and serves to catch a second call.
  bool done = false;
  std::optional<std::string> asset_id, path;
  std::optional<platform::Error> error;
};

// Adds what the open file's workflow needs: a call that records its outcome, a local file and a
// count of upload requests.
class OpenedFileUploads : public ServicesManager {
 protected:
  std::shared_ptr<UploadOutcome> Start(const std::string& path, const std::optional<std::string>& asset_id = {}) {
    // The outcome is shared with the callbacks, so one that arrives after a failed test has
    // returned still has somewhere to write.
    auto outcome = std::make_shared<UploadOutcome>();
    manager_->initiateUploadWorkflowForOpenedFile(
        path, asset_id, std::string("native"), 4, std::string("[]"),
        [outcome](const std::string& id, const std::string& copy) {
          EXPECT_FALSE(outcome->done) << "told once";
          outcome->done = true;
          outcome->asset_id = id;
          outcome->path = copy;
        },
        [outcome](const platform::Error& error) {
          EXPECT_FALSE(outcome->done) << "told once";
          outcome->done = true;
          outcome->error = error;
        });
    return outcome;
  }
  // Like Upload, but returns only the path, because the workflow makes the outbox entry itself.
  std::string Local(const std::string& name, const std::string& contents = "%PDF-1.4 local") {
    const std::string path = platform::files::DocumentsFolder() + "/" + name;
    fs::create_directories(platform::files::DocumentsFolder());
    std::ofstream(path) << contents;
    return path;
  }
  std::size_t UploadRequests() const {
    std::size_t n = 0;
    // Matches anywhere in the path, so it counts new assets sent to /upload/assets and new
    // versions sent to a path below it.
    for (const auto& request : files_.Requests()) n += request.raw_path.find("/upload/assets") != std::string::npos;
    return n;
  }
};

TEST_F(OpenedFileUploads, ANewFileAndANameTakenGiveTheStoresCopyUnderTheNameItGave) {
  KnowRoot();
  // Puts minutes.pdf into the store first, so the second row meets a name that is already in use.
  Seed({Asset("taken", "minutes.pdf")});
  const struct {
    const char* name;
    const char* stored_as;
  } rows[] = {{"agenda.pdf", "agenda.pdf"}, {"minutes.pdf", "minutes (1).pdf"}};
  // agenda.pdf is free and keeps its name; minutes.pdf comes back as minutes (1).pdf, and the
  // local copy must carry the name that was given.
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    const std::string path = Local(row.name, std::string("%PDF-1.4 ") + row.name);
    const auto outcome = Start(path);
    ASSERT_TRUE(Pump([&] { return outcome->done; }));
    ASSERT_FALSE(outcome->error) << outcome->error->domain();
    ASSERT_TRUE(outcome->asset_id && outcome->path);
    EXPECT_EQ(pods::lastPathComponent(*outcome->path), row.stored_as);
    EXPECT_TRUE(SVServices::isLanthorFile(*outcome->path));
    EXPECT_EQ(Read(*outcome->path), Read(path)) << "the store's copy is the file";
    // Looking the copy up by id and name must lead to the same path that the callback reported.
    EXPECT_EQ(*SVServices::lanthorCachedPathForAssetID(*outcome->asset_id, row.stored_as, false), *outcome->path);
    ASSERT_FALSE(outbox_->filesInQueue().empty());
    // A successful upload stays in the queue as completed. The newest entry is at the front, so
    // this reads the current row's entry in both rounds.
    EXPECT_EQ(outbox_->filesInQueue().front()->fileTransferStatus(), KNFileTransferStatusCompleted);
  }
  // The server holds both under the names it gave, with the page read.
  const std::string uploads =
      Shell("curl -s --cacert '" + files_.ca_file() + "' " + files_.origin() + "/_uploads");
  EXPECT_NE(uploads.find("agenda.pdf"), std::string::npos);
  EXPECT_NE(uploads.find("minutes.pdf"), std::string::npos);
  EXPECT_EQ(tracked_, std::vector<bool>({true, true}));
}

// Passing the asset's id is what selects a new version over a new asset.
TEST_F(OpenedFileUploads, AFileOfTheStoreGoesUpAsANewVersionOfItsAsset) {
  KnowRoot();
  Seed({Asset("f7", "plan.pdf")});
  const std::string cached = SVServices::lanthorFilePathForAssetID("f7", "plan.pdf", true);
  std::ofstream(cached) << "%PDF-1.4 edited";
  const auto outcome = Start(cached, std::string("f7"));
  ASSERT_TRUE(Pump([&] { return outcome->done; }));
  ASSERT_FALSE(outcome->error);
  EXPECT_EQ(outcome->asset_id, std::optional<std::string>("f7"));
  // The name did not change on the server, so the copy stays where it was.
  EXPECT_EQ(outcome->path, std::optional<std::string>(cached));
  bool put = false;
  for (const auto& request : files_.Requests())
    put = put || (request.method == "PUT" && request.raw_path.ends_with("/upload/assets/f7"));
  // The request itself is checked: a PUT to the asset's own address, where a new asset would have
  // been a POST.
  EXPECT_TRUE(put);
}

TEST_F(OpenedFileUploads, OfflineSignedOutOrMissingFailsAtOnceAndQueuesNothing) {
  KnowRoot();
  const std::string path = Local("agenda.pdf");
  // Counted after the root lookup, so the comparison at the end covers just the three refused
  // uploads and the sign-out.
  const std::size_t before = files_.Requests().size();

  platform::net::Reachability::Shared().SetForTesting(false);
  auto offline = Start(path);
  EXPECT_FALSE(offline->done) << "told from the main loop, not from within the call";
  ASSERT_TRUE(Pump([&] { return offline->done; }));
  // An empty override gives the network state back, so the next two cases fail for their own
  // reasons.
  platform::net::Reachability::Shared().SetForTesting(std::nullopt);
  ASSERT_TRUE(offline->error);
  EXPECT_EQ(offline->error->domain(), SVServicesConstants::servicesNetworkErrorDomain);

  auto missing = Start(path + ".gone");
  ASSERT_TRUE(Pump([&] { return missing->done; }));
  // Only the presence of an error is checked here, not its kind.
  EXPECT_TRUE(missing->error);

  auth_->signOut();
  // Lets the sign-out finish before the next start, which must find the user signed out.
  Pump([] { return false; }, 5);
  auto signed_out = Start(path);
  ASSERT_TRUE(Pump([&] { return signed_out->done; }));
  ASSERT_TRUE(signed_out->error);
  EXPECT_EQ(signed_out->error->domain(), SVServicesConstants::servicesErrorDomain);
  EXPECT_EQ(signed_out->error->code(), SVServicesConstants::servicesErrorCode_authenticationFailure);

  EXPECT_TRUE(outbox_->filesInQueue().empty());
  EXPECT_EQ(files_.Requests().size(), before);
}

// Goes through four endings with the same file: refused, disconnected, cancelled while sending and
// cancelled before sending. Each must leave the outbox empty for the next one.
TEST_F(OpenedFileUploads, AFailureOrACancelLeavesNothingInTheOutbox) {
  KnowRoot();
  const std::string path = Local("agenda.pdf");
  // The server refuses: the reason comes back, the entry goes.
  files_.Control({{"status", 500}});
  auto refused = Start(path);
  ASSERT_TRUE(Pump([&] { return refused->done; }));
  ASSERT_TRUE(refused->error);
  // A refusal must not look like a cancel, since the caller tells the two apart by the error.
  EXPECT_FALSE(app::isUserCancelled(*refused->error));
  EXPECT_TRUE(outbox_->filesInQueue().empty());
  // The connection drops: a network failure, which the document's alert calls offline.
  files_.Control({{"drop", true}});
  auto dropped = Start(path);
  ASSERT_TRUE(Pump([&] { return dropped->done; }));
  ASSERT_TRUE(dropped->error);
  EXPECT_TRUE(dropped->error->domain() == SVServicesConstants::servicesNetworkErrorDomain ||
              dropped->error->domain() == platform::net::kNetErrorDomain)
      << dropped->error->domain();
  EXPECT_TRUE(outbox_->filesInQueue().empty());

  // Cancelled while its request waits on the server: the request is
  // called back and nothing is uploaded, now or later.
  files_.Control({{"delay", 3}});
  // Taken after the refused and dropped attempts, whose requests may already be in the log.
  const std::size_t before = UploadRequests();
  auto cancelled = Start(path);
  // Waits until the server has the request, so the cancel really meets an upload under way and not
  // one that is still queued.
  ASSERT_TRUE(Pump([&] { return UploadRequests() > before; }));
  ASSERT_EQ(outbox_->filesInQueue().size(), 1u);
  // Cancels through the entry's progress object, as a click on the busy display would.
  std::dynamic_pointer_cast<Entry>(outbox_->filesInQueue().front())->transferProgress->cancel();
  ASSERT_TRUE(Pump([&] { return cancelled->done; }));
  ASSERT_TRUE(cancelled->error);
  EXPECT_TRUE(app::isUserCancelled(*cancelled->error));
  EXPECT_TRUE(outbox_->filesInQueue().empty());
  files_.Control({});
  // Becoming active runs the outbox again, which would resend the file if the cancel had left an
  // entry behind.
  platform::dispatch::NotificationCenter::Default().Post(platform::ui::kDidBecomeActiveNotification);
  Pump([] { return false; }, 50);
  // The single extra request is the one that was cancelled.
  EXPECT_EQ(UploadRequests(), before + 1) << "not sent again";

  // Cancelled before it started (the app in the background holds it).
  background_ = true;
  auto waiting = Start(path);
  Pump([] { return false; }, 5);
  // Held in the background, the entry is queued but nothing has been sent, so this cancel has no
  // request to call back.
  ASSERT_EQ(outbox_->filesInQueue().size(), 1u);
  std::dynamic_pointer_cast<Entry>(outbox_->filesInQueue().front())->transferProgress->cancel();
  ASSERT_TRUE(Pump([&] { return waiting->done; }));
  ASSERT_TRUE(waiting->error);
  EXPECT_TRUE(app::isUserCancelled(*waiting->error));
  EXPECT_TRUE(outbox_->filesInQueue().empty());
}

TEST_F(OpenedFileUploads, AListsFilesAreQueuedWithoutWaitingAndTheWayBackWaitsForAStoreOnlyWhileItIsUnsent) {
  background_ = true;  // the outbox only holds its entries
  const std::string a = Local("a.pdf"), b = Local("b.pdf");
  int completions = 0;
  // None of the three has a store record, which makes them new files; the third path does not
  // exist on disk.
  const std::vector<app::PKNFileInfoPtr> files = {
      std::make_shared<app::PKNLanthorFileInfo>(nullptr, std::nullopt, a),
      std::make_shared<app::PKNLanthorFileInfo>(nullptr, std::nullopt, b),
      std::make_shared<app::PKNLanthorFileInfo>(nullptr, std::nullopt, a + ".gone")};
  manager_->initiateNonModalUploadWorkflowForFiles(files, [&] { ++completions; });
  // Checked straight after the call with no pumping, so the completion cannot have waited for an
  // upload.
  EXPECT_EQ(completions, 1);
  ASSERT_EQ(outbox_->filesInQueue().size(), 2u) << "a file that is not there is left out";
  for (const auto& entry : outbox_->filesInQueue()) {
    EXPECT_EQ(entry->fileTransferType(), KNFileTransferTypeUpload);
    EXPECT_EQ(entry->fileTransferStatus(), KNFileTransferStatusPending);
  }
  // A copy kept for another device joins the documents; nothing goes up again.
  Seed({Asset("kept", "kept.pdf", "auto-id")});
  const std::string kept_path = SVServices::lanthorFilePathForAssetID("kept", "kept.pdf", true);
  std::ofstream(kept_path) << "%PDF-1.4 kept";
  // Registered as not belonging to the user's documents, which the next check confirms before the
  // workflow is asked to change it.
  cache_->addFileToCacheWithFilename("kept.pdf", "kept", std::nullopt, false, false, false, false, std::nullopt);
  ASSERT_FALSE(cache_->isRootedAssetWithAssetID("kept"));
  // The record with its asset id is what marks this file as one the store already has.
  auto kept_record = std::make_shared<SVLanthorFileMetadata>();
  kept_record->assetID = "kept";
  kept_record->name = "kept.pdf";
  manager_->initiateNonModalUploadWorkflowForFiles(
      {std::make_shared<app::PKNLanthorFileInfo>(kept_record, std::nullopt, kept_path)}, nullptr);
  ASSERT_TRUE(Pump([&] { return cache_->isRootedAssetWithAssetID("kept"); }));
  // Still the two files from before, so the kept copy was not queued for another upload.
  EXPECT_EQ(outbox_->filesInQueue().size(), 2u);
  bool rooted = false;
  for (const auto& request : files_.Requests())
    rooted = rooted || (request.method == "PUT" && request.raw_path.ends_with("/assets/kept/rooted"));
  // The server was told as well, so the change is not only in the local cache.
  EXPECT_TRUE(rooted);

  // The way back from a file of the store: pending while its store waits,
  // nothing pending once it is done or when there is none.
  const std::string cached = SVServices::lanthorFilePathForAssetID("f9", "plan.pdf", true);
  std::ofstream(cached) << "%PDF-1.4 edited";
  auto metadata = std::make_shared<SVLanthorFileMetadata>();
  metadata->assetID = "f9";
  metadata->name = "plan.pdf";
  const auto plan = std::make_shared<app::PKNLanthorFileInfo>(metadata, std::nullopt, cached);
  std::vector<bool> told;
  // Asked before any entry exists for the file, so the answer is that nothing is pending.
  manager_->handleReturnToSourceAppWorkflowForFileInfo(plan, [&](bool pending) { told.push_back(pending); });
  auto store = std::make_shared<Entry>(cached, std::string("f9"), KNFileTransferTypeUpdate, 2, std::nullopt, false,
                                       std::nullopt);
  outbox_->queueFile(store);
  // The entry is queued but held in the background, so it counts as pending, and finish hears of
  // it without a wait for the transfer.
  manager_->handleReturnToSourceAppWorkflowForFileInfo(plan, [&](bool pending) { told.push_back(pending); });
  store->setFileTransferStatus(KNFileTransferStatusCompleted);
  manager_->handleReturnToSourceAppWorkflowForFileInfo(plan, [&](bool pending) { told.push_back(pending); });
  // One answer for each state: no entry, a waiting entry and a completed one. All three were given
  // without the loop being turned.
  EXPECT_EQ(told, std::vector<bool>({false, true, false}));
}

}  // namespace
}  // namespace services_manager_test
}  // namespace folivo
