/*
 * Runs the cloud facade against two local test servers, one playing the file service and one the
 * identity service, with real sign-in, cache and REST objects between them. The main fixture signs
 * in, seeds the file server with a small tree and the token it got, and lets each test turn the
 * facade's callbacks into futures it can wait on. Results are judged from three sides: what the
 * callback got, what the file server logged, and what lies on disk or in the cache. A server
 * behaviour set with Control stays until the next Control call. A smaller fixture, with no
 * servers, covers the making of the shared manager.
 */
#include "services/cloud/sv_services_manager.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <array>
#include <atomic>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <future>

#include "platform/dispatch/dispatch_queue.h"
#include "platform/files/property_list.h"
#include "platform/net/net_error.h"
#include "platform/secrets/secret_store.h"
#include "platform/settings/user_defaults.h"
#include "pods/building-blocks/file_utilities.h"
#include "pods/ims/quendal_ux_auth_manager.h"
#include "pods/networking/zfk_service_error.h"
#include "services/cloud/sv_drv_services_manager.h"
#include "services/cloud/kn_json_response_serializer.h"
#include "services/cloud/sv_lanthor_connector_ui_cache.h"
#include "services/cloud/sv_services.h"
#include "services/cloud/sv_services_constants.h"
#include "tests/support/test_server.h"
#include "tests/support/testing.h"

namespace folivo {
namespace manager_test {
namespace {

namespace fs = std::filesystem;
using folivo::testing::TestServer;
using platform::settings::Array;
using platform::settings::Dictionary;
using platform::settings::Value;

// Returns what the command wrote to standard output, and "" if no pipe could be opened. The exit
// status is dropped, so a caller that needs it has the command print it with "echo $?".
std::string Shell(const std::string& command) {
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return "";
  std::string out;
  std::array<char, 4096> buffer{};
  // Appends by the count read and not up to a NUL, so binary output comes through whole.
  for (std::size_t n; (n = fread(buffer.data(), 1, buffer.size(), pipe)) > 0;) out.append(buffer.data(), n);
  pclose(pipe);
  return out;
}

// Takes a snapshot of a tree that can be compared with ==: path to size, and -1 for a folder. A
// 4-byte "keep.pdf" gives 4. A rewrite with the same size is not seen, so a test that cares also
// compares the modification time. A folder that does not exist gives an empty map.
std::map<std::string, std::int64_t> Walk(const fs::path& folder) {
  std::map<std::string, std::int64_t> tree;
  std::error_code error;
  for (auto it = fs::recursive_directory_iterator(folder, error); !error && it != fs::recursive_directory_iterator();
       it.increment(error))
    tree[it->path().string()] = it->is_directory() ? -1 : static_cast<std::int64_t>(it->file_size());
  return tree;
}

// Bounds the wait, so that a callback that never comes makes the test fail after 30 seconds and
// does not hang it. Empty means the time ran out.
template <class T>
std::optional<T> Wait(std::future<T> future) {
  if (future.wait_for(std::chrono::seconds(30)) != std::future_status::ready) return std::nullopt;
  return future.get();
}

bool Ready(std::future<void> future) {
  return future.wait_for(std::chrono::seconds(30)) == std::future_status::ready;
}

// The shared manager, over private sign-in and cache managers: what a
// factory makes, and how often.
class SharedManagerTest : public ::testing::Test {
 protected:
  // Builds the managers without a sign-in and without an endpoint: these tests look at how the
  // instance is made and send nothing.
  void SetUp() override {
    store_ = std::make_unique<platform::secrets::SecretStore>(platform::secrets::SecretStore::Options{
        false, (fs::path(std::getenv("XDG_DATA_HOME")) / "shared-secrets").string()});
    pods::QuendalUXAuthManager::Options options;
    options.store = store_.get();
    identity_ = std::make_unique<pods::QuendalUXAuthManager>(std::move(options));
    auth_ = std::make_unique<SVServicesAuthManager>(*identity_, *store_, [] { return false; });
    cache_ = std::make_unique<SVLanthorCacheManager>();
  }
  // Removing the factory also drops the shared manager, which holds references to auth_ and
  // cache_, before the fixture destroys them.
  void TearDown() override { SVServicesManager::installSharedFactory({}); }

  // The factory keeps a reference to the counter, which is a local of the test, so it may run only
  // while that test's body does. The counter is atomic because shared() can call the factory from
  // any thread.
  SVServicesManager::SharedFactory Counting(std::atomic<int>& made) {
    return [this, &made]() -> std::shared_ptr<SVServicesManager> {
      ++made;
      return std::make_shared<SVServicesManager>(*auth_, *cache_, "https://files.test/api/", SVServicesManager::Options{});
    };
  }

  // Declared in the order in which they depend on each other. Destruction runs backwards, so auth_
  // goes before the identity_ and store_ it was built from.
  std::unique_ptr<platform::secrets::SecretStore> store_;
  std::unique_ptr<pods::QuendalUXAuthManager> identity_;
  std::unique_ptr<SVServicesAuthManager> auth_;
  std::unique_ptr<SVLanthorCacheManager> cache_;
};

TEST_F(SharedManagerTest, NoneWithoutAFactory) {
  SVServicesManager::installSharedFactory({});
  EXPECT_EQ(SVServicesManager::shared(), nullptr);
}

TEST_F(SharedManagerTest, MadeOnceWhateverTheThreadsThatAsk) {
  std::atomic<int> made = 0;
  SVServicesManager::installSharedFactory(Counting(made));
  EXPECT_EQ(made, 0) << "made at the first call, not when installed";
  std::vector<std::future<std::shared_ptr<SVServicesManager>>> asked;
  // std::launch::async forces real threads; a deferred task would run one after the other inside
  // get() and race with nothing.
  for (int i = 0; i < 8; ++i) asked.push_back(std::async(std::launch::async, [] { return SVServicesManager::shared(); }));
  std::shared_ptr<SVServicesManager> first = SVServicesManager::shared();
  ASSERT_NE(first, nullptr);
  // Eight threads and the test's own call make nine requests in all, and each must have got the
  // same object.
  for (auto& answer : asked) EXPECT_EQ(answer.get(), first);
  EXPECT_EQ(made, 1);
}

TEST_F(SharedManagerTest, ANewFactoryForgetsTheEarlierManager) {
  std::atomic<int> made = 0;
  SVServicesManager::installSharedFactory(Counting(made));
  // A weak pointer, so the test does not keep the manager alive itself and expired() tells whether
  // installing a factory let it go.
  std::weak_ptr<SVServicesManager> earlier = SVServicesManager::shared();
  SVServicesManager::installSharedFactory(Counting(made));
  EXPECT_TRUE(earlier.expired());
  EXPECT_NE(SVServicesManager::shared(), nullptr);
  // One instance for each of the two installations.
  EXPECT_EQ(made, 2);
}

// The factory runs inside shared(), so a nested call that waited for the instance would wait for
// itself. It has to come back at once with none.
TEST_F(SharedManagerTest, AFactoryAskingForTheSharedManagerGetsNoneAndDoesNotWait) {
  // Starts as a real object, so that the null at the end shows that the nested call ran and
  // returned none.
  std::shared_ptr<SVServicesManager> seen_inside = std::make_shared<SVServicesManager>(
      *auth_, *cache_, "https://files.test/api/", SVServicesManager::Options{});
  SVServicesManager::installSharedFactory([this, &seen_inside]() -> std::shared_ptr<SVServicesManager> {
    seen_inside = SVServicesManager::shared();
    return std::make_shared<SVServicesManager>(*auth_, *cache_, "https://files.test/api/", SVServicesManager::Options{});
  });
  EXPECT_NE(SVServicesManager::shared(), nullptr);
  EXPECT_EQ(seen_inside, nullptr);
}

TEST(SystemFolders, IdsOfBothForms) {
  // A row without a root expects no ids at all, even where one of the two could be read. The newer
  // form takes its root from the connector named "root", wherever it stands in the list; without
  // one the answer is refused. An empty id and a numeric 5 both count as missing. In the last row
  // "system_folders" is an array and not a dictionary, so the older top-level records are used and
  // no connectors are returned.
  const struct {
    const char* json;
    std::optional<std::string> root, auto_upload;
    bool connectors;
  } rows[] = {
      {R"({"system_folders": {"auto_upload": {"id": "u"}}, "connectors": [{"name": "x", "id": "n"}, {"name": "root", "id": "r"}]})",
       "r", "u", true},
      {R"({"system_folders": {"auto_upload": {"id": "u"}}, "connectors": [{"name": "x", "id": "n"}]})", std::nullopt,
       std::nullopt, false},
      {R"({"root": {"id": "r"}, "auto_upload": {"id": "u"}})", "r", "u", false},
      {R"({"root": {"id": ""}, "auto_upload": {"id": "u"}})", std::nullopt, std::nullopt, false},
      {R"({"system_folders": {"auto_upload": {"id": 5}}, "connectors": [{"name": "root", "id": "r"}]})", std::nullopt,
       std::nullopt, false},
      {R"({"system_folders": [], "root": {"id": "r"}, "auto_upload": {"id": "u"}})", "r", "u", false},
  };
  for (const auto& row : rows) {
    const auto ids = SVServicesManager::systemFolderIDs(**platform::settings::ParseJson(row.json)->dictionary());
    EXPECT_EQ(ids.has_value(), row.root.has_value()) << row.json;
    // Ends the row after a mismatch too, since the lines below dereference both.
    if (!ids || !row.root) continue;
    EXPECT_EQ(ids->root_id, *row.root) << row.json;
    EXPECT_EQ(ids->auto_upload_id, *row.auto_upload) << row.json;
    EXPECT_EQ(ids->connectors.has_value(), row.connectors) << row.json;
  }
}

// Plays the application's part in a sign-out: the sign-in manager calls it, and it passes the call
// on to the facade. The count lets tests tell a single sign-out from none or several.
class Hooks : public SVServicesHooks {
 public:
  SVServicesManager* manager = nullptr;
  int sign_outs = 0;
  void signOutOfServices() override {
    ++sign_outs;
    if (manager) manager->signOut();
  }
};

class ServicesManager : public ::testing::Test {
 protected:
  void SetUp() override {
    // A test server that cannot run here skips the tests with its reason and does not fail them.
    if (!files_.skip_reason().empty()) GTEST_SKIP() << files_.skip_reason();
    if (!identity_server_.skip_reason().empty()) GTEST_SKIP() << identity_server_.skip_reason();
    // Both servers' authorities are trusted through one file.
    const std::string cas = (fs::path(std::getenv("XDG_DATA_HOME")) / "cas.pem").string();
    Shell("cat '" + files_.ca_file() + "' '" + identity_server_.ca_file() + "' > '" + cas + "'");
    // Has to be set before the first request; SignIn at the end of this method already talks to
    // both servers.
    platform::settings::UserDefaults::Standard().SetObject(platform::net::kCAFileSetting, cas);
    store_ = std::make_unique<platform::secrets::SecretStore>(platform::secrets::SecretStore::Options{
        false, (fs::path(std::getenv("XDG_DATA_HOME")) / "manager-secrets").string()});
    pods::QuendalUXAuthManager::Options options;
    options.store = store_.get();
    // The identity manager and the facade share one queue, so their callbacks come in one place
    // and a test can wait for all of them by draining it.
    options.queue = &queue_;
    identity_ = std::make_unique<pods::QuendalUXAuthManager>(std::move(options));
    identity_->setAuthenticationEndpoint(identity_server_.origin() + "/ims");
    identity_->setAuthenticationParametersWithClientID("folivo-test", "client-secret");
    auth_ = std::make_unique<SVServicesAuthManager>(*identity_, *store_, [] { return true; });
    // Files and the cached-file list left by an earlier test are removed before the cache manager
    // is built, so it starts with neither.
    fs::remove_all(SVServices::pathToLanthorRootFolder());
    platform::settings::UserDefaults::Standard().RemoveObject(SVLanthorCacheManager::kCachedFileListKey);
    cache_ = std::make_unique<SVLanthorCacheManager>();
    SVServicesManager::Options manager_options;
    manager_options.completion_queue = &queue_;
    // Asked again at each call, so a test can put the application in the background by changing
    // active_, which is atomic because the question may come from another thread.
    manager_options.application_active = [this] { return active_.load(); };
    manager_options.now = [] { return 7.0; };
    manager_ = std::make_unique<SVServicesManager>(*auth_, *cache_, files_.origin() + "/api/", manager_options);
    // The sign-in manager and the facade need each other. The facade takes auth_ in its
    // constructor, so the way back, through discovery and hooks, can be added only once both
    // exist.
    auth_->setBaseURLDiscovery(std::make_shared<SVServicesManagerDiscovery>(*manager_, "https://convert.test/"));
    hooks_->manager = manager_.get();
    auth_->setServicesHooks(hooks_);
    SignIn();
  }
  void TearDown() override {
    platform::settings::UserDefaults::Standard().RemoveObject(platform::net::kCAFileSetting);
    // manager_ is null when SetUp skipped the test; nothing was queued then.
    if (manager_) {
      // Whatever is still on the queue runs before the objects it uses go.
      std::promise<void> drained;
      queue_.Async([&drained] { drained.set_value(); });
      drained.get_future().wait();
    }
    fs::remove_all(SVServices::pathToLanthorRootFolder());
  }

  // Signs in with a refresh and waits for it. Both outcomes fulfil the promise, so a refused
  // sign-in shows at once in the isSignedIn check and not as a 30-second timeout.
  void SignIn() {
    std::promise<void> done;
    identity_->setUsername("user@example.org");
    identity_->setPassword("secret");
    identity_->forceRefreshAccess([&done](const auto&) { done.set_value(); },
                                  [&done](const platform::Error&) { done.set_value(); });
    ASSERT_TRUE(Ready(done.get_future()));
    ASSERT_TRUE(auth_->isSignedIn());
    // Comes last because the file server has to be told the token that the sign-in just produced.
    Seed(assets_);
  }

  // Gives the file server its assets together with the current access token. It dereferences that
  // token, so it may be called only while signed in.
  void Seed(const Array& assets) {
    platform::net::HttpRequest request;
    request.method = "POST";
    request.url = files_.origin() + "/_seed";
    request.body = platform::settings::ToJson(
        Value(Dictionary{{"assets", Value(assets)}, {"access_token", *auth_->accessToken()}}));
    ASSERT_EQ(platform::net::HttpClient::Send(request).status, 200);
  }

  // The size of 10 is the length of the data "0123456789". The modified time is the one
  // NewVersionsUpdateTheCacheAndPageMarksWaitForTheServer expects back as 1767323045 seconds.
  static Value Asset(const std::string& id, const std::string& name, const std::string& parent,
                     const std::string& type = "application/pdf") {
    return Value(Dictionary{{"id", id}, {"name", name}, {"parent_id", parent}, {"content_type", type},
                            {"size", 10}, {"modified", "2026-01-02T03:04:05"}, {"data", "0123456789"}});
  }

  // Compares the whole path, so a request for one folder does not count for another whose path
  // starts alike. Each comparison adds 0 or 1.
  std::size_t RequestsTo(const std::string& path) const {
    std::size_t count = 0;
    for (const auto& request : files_.Requests()) count += request.raw_path == path;
    return count;
  }

  using Listed = std::pair<std::optional<std::vector<SVLanthorFileMetadata>>, std::optional<std::string>>;
  // Makes a listing synchronous and keeps the two outcomes apart in a variant. Call it from the
  // test's thread: the callbacks are delivered on queue_, and a wait on that queue would hold up
  // its own answer.
  std::variant<Listed, platform::Error> List(const std::string& id, const std::string& path,
                                             const std::optional<std::string>& etag) {
    std::promise<std::variant<Listed, platform::Error>> done;
    manager_->listFolder(
        id, path, etag,
        [&done](const std::optional<std::vector<SVLanthorFileMetadata>>& members, const std::optional<std::string>& tag) {
          done.set_value(Listed{members, tag});
        },
        [&done](const platform::Error& error) { done.set_value(error); });
    return *Wait(done.get_future());
  }

  // Empty means success, so EXPECT_FALSE(Download(...)) reads as "no error". It passes true for
  // cancel_previous, which ends any download still waiting. Like List, it must not run on queue_.
  std::optional<platform::Error> Download(const std::string& id, const std::string& path) {
    std::promise<std::optional<platform::Error>> done;
    manager_->downloadAsset(id, path, true, {}, [&done] { done.set_value(std::nullopt); },
                            [&done](const platform::Error& error) { done.set_value(error); });
    return *Wait(done.get_future());
  }

  TestServer files_{{"file_service", true, 400, 120, "tests/support/test_server.py"}};
  TestServer identity_server_{{"identity_service", true, 100, 120, "tests/support/test_server.py"}};
  // Stands before the managers so that it is destroyed after them; manager_ in turn goes before
  // the cache_ and auth_ it refers to.
  platform::dispatch::DispatchQueue queue_{"services manager test"};
  std::atomic<bool> active_{true};
  std::unique_ptr<platform::secrets::SecretStore> store_;
  std::unique_ptr<pods::QuendalUXAuthManager> identity_;
  std::unique_ptr<SVServicesAuthManager> auth_;
  std::unique_ptr<SVLanthorCacheManager> cache_;
  std::unique_ptr<SVServicesManager> manager_;
  std::shared_ptr<Hooks> hooks_ = std::make_shared<Hooks>();
  // The tree that the counts below rest on: "f1" and the folder "d1" lie in the root, and "f2"
  // lies in "d1". A listing of the root therefore has two members.
  Array assets_ = {Asset("f1", "a.pdf", "root-id"), Asset("d1", "Docs", "root-id",
                                                          "application/vnd.quendal.cirrion.folder"),
                   Asset("f2", "b.pdf", "d1")};
};

// The store's address comes from services.json as the docs describe it
// (its "file" host), the conversions' from its "conversion" host; the
// setting still overrides the store's. A file lacking the host makes the
// store's calls say it is not set up, and nothing is sent.
TEST_F(ServicesManager, TheServicesConfigurationGivesEachClientItsHost) {
  const fs::path config = fs::path(std::getenv("XDG_CONFIG_HOME")) / "folivo";
  fs::create_directories(config);
  // Builds the facade again from the configuration as it is now. The old manager goes first
  // because it holds a reference to the auth_ that is replaced next.
  auto remake = [this] {
    manager_.reset();
    auth_ = std::make_unique<SVServicesAuthManager>(*identity_, *store_, [] { return true; });
    SVServicesManager::Options options;
    options.completion_queue = &queue_;
    manager_ = std::make_unique<SVServicesManager>(*auth_, *cache_, SVServicesManager::lanthorMasterBaseURI(), options);
    auth_->setBaseURLDiscovery(std::make_shared<SVServicesManagerDiscovery>(*manager_, "https://convert.test/"));
  };
  std::ofstream(config / "services.json") << R"({"environments": {"production": {"file": ")" << files_.origin()
                                          << R"(", "conversion": "https://convert.test", "identity": ")"
                                          << identity_server_.origin() << R"(/ims"}}})";
  // The configured host gets the API path added by the code: its origin becomes origin + "/api/".
  EXPECT_EQ(SVServicesManager::lanthorMasterBaseURI(), files_.origin() + "/api/");
  EXPECT_EQ(SVDRVServicesManager::drvMasterBaseURI(), "https://convert.test/dravo/api/");
  // The override is a full base address and is taken as it stands, without a second "/api/" at its
  // end.
  platform::settings::UserDefaults::Standard().SetObject(SVServices::kLanthorServerNameKey, "https://elsewhere.test/api/");
  EXPECT_EQ(SVServicesManager::lanthorMasterBaseURI(), "https://elsewhere.test/api/");
  // Removed again so that the listing below uses the host from services.json.
  platform::settings::UserDefaults::Standard().RemoveObject(SVServices::kLanthorServerNameKey);
  remake();
  ASSERT_TRUE(std::holds_alternative<Listed>(
      List("root-id", SVServices::lanthorFolderPathForAssetID("root-id", true), std::nullopt)));
  // Shows that the configured host was really asked, and only once, for the discovered addresses.
  EXPECT_EQ(RequestsTo("/api/base_uris"), 1u);

  std::ofstream(config / "services.json") << R"({"environments": {"production": {"identity": ")"
                                          << identity_server_.origin() << R"(/ims"}}})";
  EXPECT_EQ(SVServicesManager::lanthorMasterBaseURI(), "");
  EXPECT_EQ(SVDRVServicesManager::drvMasterBaseURI(), "");
  remake();
  // Counted before the call and compared after it: the error has to come without a single request.
  const std::size_t sent = files_.Requests().size();
  const auto got = List("root-id", SVServices::lanthorFolderPathForAssetID("root-id", true), std::nullopt);
  ASSERT_TRUE(std::holds_alternative<platform::Error>(got));
  EXPECT_TRUE(pods::IsNotSetUpError(std::get<platform::Error>(got)));
  EXPECT_EQ(pods::localizedDescription(std::get<platform::Error>(got)),
            "Zefira is not set up on this computer: services.json names no \"file\" host");
  EXPECT_EQ(files_.Requests().size(), sent);
  // The file would otherwise remain for another test run with the same XDG_CONFIG_HOME.
  fs::remove(config / "services.json");
}

TEST_F(ServicesManager, TheMappingOfFailures) {
  const std::string response_domain = kResponseSerializationErrorDomain;
  const Dictionary body{{"error", Value(Dictionary{{"code", "DuplicateName"}})}};
  // The rows sit on the edges of the mapping. 400 and 503 become errors of the services with the
  // status as their code, while 399 and 504 come back unchanged, so the upper limit itself is
  // outside. A 401 that came with a transport error is left alone too, and status 0 without an
  // error becomes a services error with code 0. Only an answer with a body fills user_info.
  const struct {
    const char* name;
    long status;
    std::optional<Value> detail;
    std::optional<platform::Error> error;
    std::string domain;
    long code;
    bool user_info;
  } rows[] = {
      {"400 with a body", 400, Value(body), platform::Error(response_domain, -1011),
       SVServicesConstants::servicesErrorDomain, 400, true},
      {"400 without one", 400, std::nullopt, platform::Error(response_domain, -1011),
       SVServicesConstants::servicesErrorDomain, 400, false},
      {"503", 503, std::nullopt, platform::Error(platform::kCocoaErrorDomain, 3840),
       SVServicesConstants::servicesErrorDomain, 503, false},
      {"504 unchanged", 504, std::nullopt, platform::Error(response_domain, -1011), response_domain, -1011, false},
      {"399 unchanged", 399, std::nullopt, platform::Error(response_domain, -1011), response_domain, -1011, false},
      {"401 of the transport unchanged", 401, std::nullopt, platform::net::NetErrorObject(-1011),
       platform::net::kNetErrorDomain, -1011, false},
      {"no error", 0, std::nullopt, std::nullopt, SVServicesConstants::servicesErrorDomain, 0, false},
      // A 401 of the service refreshes the token; the refresh works, so the session stays.
      {"401 refreshed", 401, std::nullopt, platform::Error(response_domain, -1011),
       SVServicesConstants::servicesErrorDomain, 401, false},
  };
  for (const auto& row : rows) {
    std::promise<platform::Error> done;
    SVRestDetail detail;
    detail.body = row.detail;
    // Runs on the manager's queue, where its answers are handled. The lambda refers to this pass's
    // row and detail, which the wait below keeps in place until the callback has come.
    queue_.Async([&] { manager_->apiFailedWithStatusCode(row.status, detail, row.error, [&done](const platform::Error& e) {
                         done.set_value(e);
                       }); });
    const auto error = Wait(done.get_future());
    ASSERT_TRUE(error) << row.name;
    EXPECT_EQ(error->domain(), row.domain) << row.name;
    EXPECT_EQ(error->code(), row.code) << row.name;
    // An error passed through unchanged keeps whatever user_info it had, so only mapped errors are
    // checked for it.
    if (row.domain == SVServicesConstants::servicesErrorDomain) {
      EXPECT_EQ(!error->user_info().empty(), row.user_info) << row.name;
    }
  }
  EXPECT_EQ(hooks_->sign_outs, 0);
  EXPECT_TRUE(auth_->isSignedIn());
  // With the identity service gone the refresh cannot happen: a network
  // failure, and still no sign-out.
  identity_server_.Stop();
  std::promise<platform::Error> offline;
  queue_.Async([&] {
    manager_->apiFailedWithStatusCode(401, {}, platform::Error(response_domain, -1011),
                                      [&offline](const platform::Error& e) { offline.set_value(e); });
  });
  const auto error = Wait(offline.get_future());
  ASSERT_TRUE(error);
  // The domain and code are those of a network failure, not of a refused sign-in; only a refusal
  // may end the session.
  EXPECT_EQ(error->domain(), SVServicesConstants::servicesNetworkErrorDomain);
  EXPECT_EQ(error->code(), SVServicesConstants::servicesErrorCode_networkFailure);
  EXPECT_EQ(hooks_->sign_outs, 0);
}

TEST_F(ServicesManager, AServiceRefusalSignsOutOnlyWhenTheRefreshIsRefusedToo) {
  const std::string path = SVServices::lanthorFilePathForAssetID("f1", "a.pdf", true);
  std::ofstream(path) << "0123456789";
  cache_->addFileToCacheWithFilename("a.pdf", "f1", std::nullopt, false, false, false, true, std::nullopt);
  const std::string folder = SVServices::lanthorFolderPathForAssetID("root-id", true);
  // This first listing succeeds and leaves the addresses discovered, so the 401 set next meets the
  // listing itself.
  ASSERT_TRUE(std::holds_alternative<Listed>(List("root-id", folder, std::nullopt)));
  // The file service refuses the token; the identity service grants a new one.
  files_.Control({{"status", 401}});
  const auto refreshed = List("root-id", folder, std::nullopt);
  // The refresh works, but the listing is not repeated by the facade: its caller still hears the
  // 401 and may ask again.
  ASSERT_TRUE(std::holds_alternative<platform::Error>(refreshed));
  EXPECT_EQ(std::get<platform::Error>(refreshed).domain(), SVServicesConstants::servicesErrorDomain);
  EXPECT_EQ(std::get<platform::Error>(refreshed).code(), 401);
  EXPECT_TRUE(auth_->isSignedIn());
  EXPECT_EQ(hooks_->sign_outs, 0);
  EXPECT_TRUE(fs::exists(path)) << "a stray refusal keeps the cached copies";
  EXPECT_TRUE(cache_->entryWithAssetID("f1"));

  // Now the refresh is refused as well: signed out once, the cache emptied.
  identity_server_.Control({{"status", 400}});
  // A promise can be fulfilled only once, so only the first failure does that; the counter is
  // there to notice a second one.
  std::atomic<int> calls{0};
  std::promise<platform::Error> done;
  manager_->listFolder(
      "root-id", folder, std::nullopt,
      [&](const auto&, const auto&) { done.set_value(platform::Error("listed", 0)); },
      [&](const platform::Error& error) {
        if (++calls == 1) done.set_value(error);
      });
  const auto error = Wait(done.get_future());
  ASSERT_TRUE(error);
  EXPECT_EQ(error->domain(), SVServicesConstants::servicesNetworkErrorDomain);
  EXPECT_EQ(error->code(), SVServicesConstants::servicesErrorCode_authenticationFailure);
  std::promise<void> drained;
  // Runs everything queued before it, so a second callback already on its way would be counted
  // before the check for 1.
  queue_.Async([&drained] { drained.set_value(); });
  drained.get_future().wait();
  EXPECT_EQ(calls.load(), 1);
  EXPECT_FALSE(auth_->isSignedIn());
  EXPECT_EQ(hooks_->sign_outs, 1);
  EXPECT_TRUE(cache_->cachedFilesList().empty());
  EXPECT_FALSE(fs::exists(path));
}

TEST_F(ServicesManager, TheConnectorDescriptionsComeThroughTheFacadeOnce) {
  // The descriptions ask for no token, but for the discovered URLs.
  ASSERT_TRUE(std::holds_alternative<Listed>(
      List("root-id", SVServices::lanthorFolderPathForAssetID("root-id", true), std::nullopt)));
  // The cache gets its data through a lambda around the facade, the path the descriptions take for
  // real.
  KNLanthorConnectorUICache cache([this](SVRestDictionarySuccess success, SVRestFailure failure) {
    manager_->getConnectorUIHelpersWithSuccess(std::move(success), std::move(failure));
  });
  std::promise<std::shared_ptr<const SVLanthorConnectorUIData>> native;
  queue_.Async([&] {
    cache.fetchConnectorUIDataForName(
        "native", [&native](const auto& data) { native.set_value(data); },
        [&native](long, const SVRestDetail&, const auto&) { native.set_value(nullptr); });
  });
  const auto data = Wait(native.get_future());
  ASSERT_TRUE(data && *data);
  EXPECT_EQ((*data)->label, "Zefira Cloud");
  EXPECT_TRUE((*data)->supportsTrackedSend());
  std::promise<std::shared_ptr<const SVLanthorConnectorUIData>> dropbox;
  // Asks the cache without a fetch: the first answer must have brought the descriptions of the
  // other connectors along.
  queue_.Async([&] { dropbox.set_value(cache.connectorUIDataForName("dropbox")); });
  const auto second = Wait(dropbox.get_future());
  ASSERT_TRUE(second && *second);
  EXPECT_EQ((*second)->label, "Dropbox");
  EXPECT_FALSE((*second)->supportsTrackedSend());
  // Two connectors were looked up and one request was sent.
  EXPECT_EQ(RequestsTo("/ui/ui_helpers/connectors"), 1u);
}

TEST_F(ServicesManager, ListsTheRootIntoItsListingFilesAndDiscoversOnce) {
  const std::string root = SVServices::pathToLanthorRootFolder();
  // For the placeholder the given path does not matter: the listing file is expected in the cloud
  // root below, not at "/ignored".
  const auto listed = List(kLanthorPlaceholderRootID, "/ignored", std::nullopt);
  ASSERT_TRUE(std::holds_alternative<Listed>(listed));
  const Listed& first = std::get<Listed>(listed);
  ASSERT_TRUE(first.first && first.second);
  // "f1" and "d1"; the file inside "d1" is not a member of the root.
  ASSERT_EQ(first.first->size(), 2u);
  // Both ids come as a by-product of the listing, because the placeholder had to be resolved
  // first.
  EXPECT_EQ(manager_->rootID(), "root-id");
  EXPECT_EQ(manager_->autoUploadID(), "auto-id");
  for (const SVLanthorFileMetadata& member : *first.first) EXPECT_EQ(member.isFolder, member.assetID == "d1");
  // The etag is read back from the folder's listing file, which is what a later call can send to
  // ask for changes only.
  EXPECT_EQ(SVServicesManager::EtagForPath(root), first.second);
  const std::string plist = SVServices::lanthorMetadataPlistForFolderPath(root);
  const auto stored = platform::files::ReadPropertyList(plist);
  ASSERT_TRUE(stored && stored->dictionary());
  EXPECT_EQ((*stored->dictionary())->at("members").array()->get()->size(), 2u);
  // Python's reader sees the listing the service sent.
  const auto requests = files_.Requests();
  std::string answer;
  for (const auto& request : requests)
    if (request.raw_path == "/api/folders/root-id") answer = request.raw_path;
  EXPECT_FALSE(answer.empty());
  EXPECT_EQ(Shell("python3 -c \"import plistlib,sys; d=plistlib.load(open(sys.argv[1],'rb')); "
                  "print(sorted(m['id'] for m in d['members']))\" '" + plist + "'"),
            "['d1', 'f1']\n");
  // A folder listed into its own folder is a folder entry of the cache.
  const auto docs = List("d1", SVServices::lanthorFolderPathForAssetID("d1", true), std::nullopt);
  ASSERT_TRUE(std::holds_alternative<Listed>(docs));
  ASSERT_TRUE(cache_->entryWithAssetID("d1"));
  EXPECT_TRUE(cache_->entryWithAssetID("d1")->isParent);
  // The entry is named after the id, although the asset itself is called "Docs".
  EXPECT_EQ(cache_->entryWithAssetID("d1")->name, "d1");

  // Unchanged: nothing returned, nothing touched.
  const auto before = Walk(root);
  // Walk compares sizes only, so the modification time is needed to notice a listing file
  // rewritten with the same contents.
  const auto mtime = fs::last_write_time(plist);
  const auto again = List("root-id", root, first.second);
  ASSERT_TRUE(std::holds_alternative<Listed>(again));
  // No member list means "not changed", which is different from an empty folder; the etag is
  // returned all the same.
  EXPECT_FALSE(std::get<Listed>(again).first);
  EXPECT_EQ(std::get<Listed>(again).second, first.second);
  EXPECT_EQ(Walk(root), before);
  EXPECT_EQ(fs::last_write_time(plist), mtime);
  // Three listings were made by now, and the addresses and system folders were each asked for
  // once.
  EXPECT_EQ(RequestsTo("/api/base_uris"), 1u);
  EXPECT_EQ(RequestsTo("/api/system_folders"), 1u);
}

TEST_F(ServicesManager, HostileIdsAndNamesTouchNothing) {
  const std::string root = SVServices::pathToLanthorRootFolder();
  fs::create_directories(root);
  // The snapshot covers the whole application support folder and not just the cloud root, so that
  // a write beside the root shows as well.
  const fs::path data(pods::BBApplicationSupportDirectoryPath());
  fs::create_directories(data / "victim");
  std::ofstream(data / "victim" / "keep.pdf") << "keep";
  const auto before = Walk(data);
  // The explicit length of 3 keeps the NUL inside "a\0b"; without it the string would end after
  // "a". The 300 letters are more than the 255 bytes common file systems allow for one name.
  const std::vector<std::string> hostile = {"../victim", "a/b", "", ".", "..", std::string("a\0b", 3),
                                            std::string(300, 'n')};
  for (const std::string& id : hostile) {
    const auto listed = List(id, root + "/" + id, std::nullopt);
    // An error is not demanded here, only its code is checked if there is one. What must hold for
    // each id is the unchanged tree at the end.
    if (std::holds_alternative<platform::Error>(listed)) {
      EXPECT_EQ(std::get<platform::Error>(listed).code(), SVServicesConstants::servicesErrorCode_JSONParsingFailure);
    }
    // Each hostile value is tried twice, first in the place of the asset's folder and then in the
    // place of the file name, and both downloads have to fail.
    const auto error = Download("f1", root + "/" + id + "/x.pdf");
    EXPECT_TRUE(error) << id;
    const auto named = Download("f1", root + "/f1/" + id);
    EXPECT_TRUE(named) << id;
  }
  EXPECT_EQ(Walk(data), before);
  fs::remove_all(data / "victim");
}

TEST_F(ServicesManager, DownloadsACorpusFileWhole) {
  FOLIVO_CORPUS_OR_SKIP(corpus);
  const auto files = folivo::testing::CorpusPdfFiles(corpus / "qpdf", 200000);
  ASSERT_FALSE(files.empty());
  const fs::path source = files.front();
  Value asset = Asset("pdf1", "corpus.pdf", "root-id");
  (**asset.dictionary())["data_file"] = source.string();
  // Works on a copy, so the fixture's own list stays as it was.
  Array assets = assets_;
  assets.push_back(asset);
  Seed(assets);
  const std::string to = SVServices::lanthorFilePathForAssetID("pdf1", "corpus.pdf", true);
  EXPECT_FALSE(Download("pdf1", to));
  // The files are fed through standard input, so sha256sum prints the same "-" for both and the
  // two outputs can be compared as they are.
  EXPECT_EQ(Shell("sha256sum < '" + to + "'"), Shell("sha256sum < '" + source.string() + "'"));
  // An extra check where qpdf is installed; the equal checksums above already show that the file
  // arrived whole.
  if (!Shell("command -v qpdf").empty()) {
    EXPECT_EQ(Shell("qpdf --check '" + to + "' >/dev/null 2>&1; echo $?"), "0\n");
  }
#ifdef FOLIVO_EXECUTABLE
  EXPECT_NE(Shell(std::string("'") + FOLIVO_EXECUTABLE + "' check '" + to + "'").find("problems: 0\n"),
            std::string::npos);
#endif
  // The download token outlasts the download and can serve the next one, while the note of the
  // current download is cleared.
  EXPECT_TRUE(auth_->downloadToken());
  EXPECT_FALSE(manager_->currentlyDownloadingAssetID());

  // A refused download token is dropped, and the next download fetches one.
  auth_->setDownloadToken(std::string("stale"));
  // The refused download fails and is not repeated by itself; what the facade does is forget the
  // token.
  const auto refused = Download("pdf1", to);
  ASSERT_TRUE(refused);
  EXPECT_FALSE(auth_->downloadToken());
  EXPECT_FALSE(Download("pdf1", to));
  // A refused download token is not a refused session, so nobody is signed out.
  EXPECT_EQ(hooks_->sign_outs, 0);
}

TEST_F(ServicesManager, DownloadsWaitForTheAppAndSupersededOnesHearSo) {
  const std::string root = SVServices::pathToLanthorRootFolder();
  // Set before the downloads start, so that both finish while the application is inactive.
  active_ = false;
  std::promise<int> first, second;
  std::atomic<int> delivered{0};
  manager_->downloadAsset("f1", SVServices::lanthorFilePathForAssetID("f1", "a.pdf", true), false, {},
                          [&] { first.set_value(++delivered); }, [&](const platform::Error&) { first.set_value(-1); });
  // The first is under way when the second starts without cancelling it: both deliver.
  ASSERT_TRUE(files_.WaitForRequests(1));
  // The file at its final path shows that the transfer is done even though the callback is being
  // held back. The loop gives up after 1000 times 10 ms, about 10 seconds.
  for (int i = 0; i < 1000 && !fs::exists(SVServices::lanthorFilePathForAssetID("f1", "a.pdf", false)); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  manager_->downloadAsset("f2", SVServices::lanthorFilePathForAssetID("f2", "b.pdf", true), false, {},
                          [&] { second.set_value(++delivered); }, [&](const platform::Error&) { second.set_value(-1); });
  for (int i = 0; i < 1000 && !fs::exists(SVServices::lanthorFilePathForAssetID("f2", "b.pdf", false)); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  // Leaves time for a callback delivered too early to show up before the check for 0.
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_EQ(delivered.load(), 0);
  // Comes before the notification, because the manager may ask whether the application is active
  // while handling it.
  active_ = true;
  platform::dispatch::NotificationCenter::Default().Post(kSVApplicationDidBecomeActive);
  // A failure and a timeout both give -1, so any positive number means delivered. Which of the two
  // comes first is left open.
  EXPECT_GT(Wait(first.get_future()).value_or(-1), 0);
  EXPECT_GT(Wait(second.get_future()).value_or(-1), 0);

  // A download cancelled for the next one hears the cancelled error.
  files_.Control({{"delay", 1.0}});
  std::promise<platform::Error> cancelled;
  manager_->downloadAsset("f1", SVServices::lanthorFilePathForAssetID("f1", "a.pdf", true), false, {},
                          [&] { cancelled.set_value(platform::Error("none", 0)); },
                          [&](const platform::Error& e) { cancelled.set_value(e); });
  std::promise<void> next;
  // Here cancel_previous is true, unlike in the first half, so the waiting download is ended and
  // not left to go on.
  manager_->downloadAsset("f2", SVServices::lanthorFilePathForAssetID("f2", "b.pdf", true), true, {},
                          [&] { next.set_value(); }, [&](const platform::Error&) { next.set_value(); });
  const auto error = Wait(cancelled.get_future());
  ASSERT_TRUE(error);
  EXPECT_EQ(error->code(), platform::net::kNetCancelled);
  files_.Control({});
  // Either outcome is accepted; the test waits because the callbacks refer to its local variables.
  EXPECT_TRUE(Ready(next.get_future()));
}

// Cancel pressed while the download's first question (the service's
// addresses, then its token) is still unanswered: the download hears it
// once and never starts, whatever comes back afterwards.
TEST_F(ServicesManager, ADownloadCancelledBeforeItsTransferNeverStarts) {
  // Without a stored token the download has to ask for one first, which opens the gap in which it
  // is cancelled.
  auth_->setDownloadToken(std::nullopt);
  const std::size_t before = files_.Requests().size();
  files_.Control({{"hold", true}});
  // Counts successes and failures together, so any second callback shows, whichever it is.
  std::atomic<int> heard{0};
  std::promise<platform::Error> cancelled;
  const std::string to = SVServices::lanthorFilePathForAssetID("f1", "a.pdf", true);
  manager_->downloadAsset("f1", to, false, {}, [&] { ++heard; },
                          [&](const platform::Error& e) {
                            if (heard++ == 0) cancelled.set_value(e);
                          });
  // One more request than before means that the first question has arrived and is being held.
  ASSERT_TRUE(files_.WaitForRequests(before + 1));
  // Runs on the manager's queue and waits for it, so the cancellation is complete when the test
  // goes on.
  queue_.Sync([this] { manager_->cancelDownloadForAsset("f1"); });
  const auto error = Wait(cancelled.get_future());
  ASSERT_TRUE(error);
  EXPECT_EQ(error->code(), platform::net::kNetCancelled);
  EXPECT_FALSE(manager_->currentlyDownloadingAssetID());

  // The token let through starts nothing; a later download still works.
  files_.Control({});
  // Besides showing that downloads still work, this gives the late answer to the cancelled one
  // time to do harm before the checks below.
  EXPECT_FALSE(Download("f2", SVServices::lanthorFilePathForAssetID("f2", "b.pdf", true)));
  EXPECT_EQ(RequestsTo("/download/assets/f1"), 0u);
  EXPECT_EQ(RequestsTo("/download/assets/f2"), 1u);
  EXPECT_FALSE(fs::exists(SVServices::lanthorFilePathForAssetID("f1", "a.pdf", false)));
  EXPECT_EQ(heard.load(), 1);
}

TEST_F(ServicesManager, FileOperationsAndSignOut) {
  // Rename, move, public link and delete through the facade.
  std::promise<std::optional<std::string>> renamed;
  fs::create_directories(SVServices::lanthorFolderPathForAssetID("f1", true));
  // A local copy and a cache entry must both exist, since the rename is expected to change the two
  // together.
  std::ofstream(SVServices::lanthorFilePathForAssetID("f1", "a.pdf", false)) << "0123456789";
  cache_->addFileToCacheWithFilename("a.pdf", "f1", std::nullopt, false, false, false, true, std::nullopt);
  manager_->renameAsset("f1", "b.pdf", false, [&](const std::optional<std::string>& n) { renamed.set_value(n); },
                        [&](const platform::Error&) { renamed.set_value("failed"); });
  EXPECT_EQ(Wait(renamed.get_future()), std::optional<std::string>("b.pdf"));
  EXPECT_EQ(cache_->entryWithAssetID("f1")->name, "b.pdf");
  EXPECT_TRUE(fs::exists(SVServices::lanthorFilePathForAssetID("f1", "b.pdf", false)));

  std::promise<bool> listed;
  // moveAssetID to the root uses only a root id that is already known, so it is fetched first.
  manager_->ensureLanthorRootIDWithSuccess([&] { listed.set_value(true); },
                                          [&](const platform::Error&) { listed.set_value(false); });
  ASSERT_TRUE(Wait(listed.get_future()).value_or(false));
  std::promise<bool> moved;
  manager_->moveAssetID("f2", std::nullopt, false, false, [&](const auto&) { moved.set_value(true); },
                        [&](const platform::Error&) { moved.set_value(false); });
  EXPECT_TRUE(Wait(moved.get_future()).value_or(false));
  // Nothing else is sent in between, so the last request in the log is the move.
  EXPECT_EQ(files_.Requests().back().raw_path, "/api/assets/f2/metadata/parent_id");
  // The missing target became "root-id", and the false for automatic renames was sent as "error"
  // for a name already taken.
  EXPECT_EQ(platform::settings::ParseJson(files_.Requests().back().body),
            Value(Dictionary{{"value", "root-id"}, {"on_dup_name", "error"}}));

  std::promise<std::optional<std::string>> link;
  manager_->createPublicLinkForAssetID("f1", std::string("b.pdf"), std::string("application/pdf"), 10, "",
                                       [&](const std::optional<std::string>& url) { link.set_value(url); },
                                       [&](const platform::Error&) { link.set_value("failed"); });
  EXPECT_EQ(Wait(link.get_future()), std::optional<std::string>("https://share.example/f1"));

  std::promise<bool> deleted;
  manager_->deleteAsset("f2", false, [&](const auto&) { deleted.set_value(true); },
                        [&](const platform::Error&) { deleted.set_value(false); });
  EXPECT_TRUE(Wait(deleted.get_future()).value_or(false));
  std::promise<bool> gone;
  // The second deletion is answered with 404, which shows that the first one really removed the
  // asset.
  manager_->deleteAsset("f2", false, [&](const auto&) { gone.set_value(true); },
                        [&](const platform::Error& e) { gone.set_value(e.code() == 404); });
  EXPECT_TRUE(Wait(gone.get_future()).value_or(false));

  // A missing upload file fails at once; a new version without an asset too.
  std::promise<platform::Error> missing;
  // The path does not exist, so the error comes from the check before the gate, with code 400.
  manager_->uploadFile("/nonexistent.pdf", "root-id", -1, std::nullopt, std::nullopt, {},
                       [&](const auto&, const std::string&) { missing.set_value(platform::Error("none", 0)); },
                       [&](const platform::Error& e) { missing.set_value(e); });
  const auto error = Wait(missing.get_future());
  ASSERT_TRUE(error);
  EXPECT_EQ(error->code(), 400);
  std::promise<platform::Error> no_asset;
  manager_->putAsset("", std::nullopt, "/x.pdf", false, -1, std::nullopt, {},
                     [&](const auto&) { no_asset.set_value(platform::Error("none", 0)); },
                     [&](const platform::Error& e) { no_asset.set_value(e); });
  EXPECT_EQ(Wait(no_asset.get_future())->code(), 400);

  // Sign-out: transfers stopped, ids gone, the cache and its folder emptied.
  std::promise<void> signed_out;
  queue_.Async([&] {
    // The sign-in manager is the one asked; it reaches the facade's signOut through the hooks,
    // which the count below confirms.
    auth_->signOut();
    signed_out.set_value();
  });
  ASSERT_TRUE(Ready(signed_out.get_future()));
  EXPECT_EQ(hooks_->sign_outs, 1);
  EXPECT_FALSE(manager_->rootID());
  EXPECT_FALSE(manager_->autoUploadID());
  EXPECT_TRUE(cache_->cachedFilesList().empty());
  EXPECT_FALSE(fs::exists(SVServices::pathToLanthorRootFolder()));
}

TEST_F(ServicesManager, NewVersionsUpdateTheCacheAndPageMarksWaitForTheServer) {
  const std::string path = SVServices::lanthorFilePathForAssetID("f1", "a.pdf", true);
  std::ofstream(path) << "new contents";
  cache_->addFileToCacheWithFilename("a.pdf", "f1", std::nullopt, false, false, false, true, std::nullopt);
  std::promise<bool> put;
  // With a source, automatic promotion and a page index, this goes through the whole chain of put,
  // date read and promotion before success is called.
  manager_->putAsset("f1", std::string("native"), path, true, 3, std::nullopt, {},
                     [&](const std::optional<std::string>&) { put.set_value(true); },
                     [&](const platform::Error&) { put.set_value(false); });
  EXPECT_TRUE(Wait(put.get_future()).value_or(false));
  // 2026-01-02 00:00 UTC is 1767312000, and 3 h 4 min 5 s are 11045 more, which gives 1767323045.
  EXPECT_EQ(cache_->dateForEntryWithAssetID("f1"), platform::settings::Date{1767323045});
  // Still the saved asset after the save has ended: the value names the latest one put.
  EXPECT_EQ(manager_->currentlySavingAssetID(), "f1");

  // The dirty mark stays while the server refuses the page.
  files_.Control({{"status", 500}});
  manager_->saveLastViewedPageIndex(4, "f1");
  // The write of last_access is sent only after the page write has been answered, so its arrival
  // tells that the refusal was handled.
  for (int i = 0; i < 1000 && files_.Requests().back().raw_path != "/api/assets/f1/metadata/last_access"; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  std::promise<bool> dirty;
  // Read on the queue where the manager changes the entry, so the test does not read it in the
  // middle of a change.
  queue_.Async([&] { dirty.set_value(cache_->entryWithAssetID("f1")->isPageIndexDirty); });
  EXPECT_TRUE(Wait(dirty.get_future()).value_or(false));
  files_.Control({});
  manager_->saveLastViewedPageIndex(4, "f1");
  // Success is not announced to anyone, so the mark is polled. Each pass makes a new promise
  // because one can be fulfilled only once.
  for (int i = 0; i < 1000; ++i) {
    std::promise<bool> clean;
    queue_.Async([&] { clean.set_value(!cache_->entryWithAssetID("f1")->isPageIndexDirty); });
    if (Wait(clean.get_future()).value_or(false)) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_FALSE(cache_->entryWithAssetID("f1")->isPageIndexDirty);
}

TEST_F(ServicesManager, RefreshingListsAtMostFourFoldersAtOnce) {
  // Six folders against a limit of four leave two waiting.
  for (int i = 0; i < 6; ++i) {
    const std::string id = "folder" + std::to_string(i);
    fs::create_directories(SVServices::lanthorFolderPathForAssetID(id, true));
    cache_->addFolderToCacheWithName(id, id, std::nullopt);
  }
  // Slow answers keep the first four listings open long enough to see that no fifth is sent.
  files_.Control({{"delay", 0.5}});
  std::promise<void> started;
  queue_.Async([&] {
    manager_->refreshMetadataInPlist();
    started.set_value();
  });
  ASSERT_TRUE(Ready(started.get_future()));
  // The prefix counts just the folders made above and leaves out any other listing in the log.
  const auto count = [this] {
    std::size_t listings = 0;
    for (const auto& request : files_.Requests()) listings += request.raw_path.starts_with("/api/folders/folder");
    return listings;
  };
  for (int i = 0; i < 1000 && count() < 4; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  // The answers wait half a second: the other two are not asked meanwhile.
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  std::size_t listings = count();
  // Waiting for four and then finding exactly four covers both directions: the refresh does run in
  // parallel, and it stops at the limit.
  EXPECT_EQ(listings, 4u);
  // The delay is lifted so that the two waiting listings, started as earlier ones end, are
  // answered quickly.
  files_.Control({});
  for (int i = 0; i < 1000 && listings < 6; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    listings = count();
  }
  EXPECT_EQ(listings, 6u);
  // Every answer is written before the test's folders go.
  std::size_t pending = 1;
  for (int i = 0; i < 1000 && pending > 0; ++i) {
    // The count is made of two members that change on the manager's queue, so it is read there.
    queue_.Sync([&] { pending = manager_->refreshesPending(); });
    if (pending > 0) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_EQ(pending, 0u);
}

}  // namespace
}  // namespace manager_test
}  // namespace folivo
