// The Dropbox integration as the app's tests install it: the client on
// queues of their own with the file secret store, and (for the linked
// fixture) an account linked on the Dropbox test server, as the page
// would link it. Waits are bounded.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>

#include "app/dropbox/kn_dropbox_utils.h"
#include "app/dropbox/pkn_dropbox_file_info.h"
#include "platform/dispatch/dispatch_queue.h"
#include "platform/net/http_client.h"
#include "platform/secrets/secret_store.h"
#include "platform/settings/user_defaults.h"
#include "pods/networking/zfk_url_strings.h"
#include "services/dropbox/dropbox_wire.h"
#include "tests/support/test_server.h"

namespace app::testing {

namespace dropbox_fixture_fs = std::filesystem;
using folivo::testing::TestServer;
using platform::net::HttpClient;
using platform::net::HttpRequest;
using platform::settings::UserDefaults;

// The Dropbox integration of these tests: queues of their own, the file
// secret store, and (when given) the test server's hosts.
class DropboxFixture : public ::testing::Test {
 protected:
  // The process id in the secrets folder's name keeps test programs that run at the same time out
  // of each other's secrets.
  DropboxFixture()
      : defaults_(UserDefaults::Location{}),
        scoped_(defaults_),
        secrets_folder_(dropbox_fixture_fs::temp_directory_path() /
                        ("dropbox-info-secrets-" + std::to_string(getpid()))),
        secrets_({false, secrets_folder_.string()}) {}

  // Starts from empty folders and builds a client, then the utilities around it, and makes them
  // the shared instance. The knobs a test may change (wait_, max_attempts_, answers_on_) are read
  // here.
  void Install(const std::string& origin) {
    dropbox_fixture_fs::remove_all(secrets_folder_);
    // The cache folders are named by static functions, not by this fixture, so files an earlier
    // test left there would still be found.
    dropbox_fixture_fs::remove_all(KNDropboxUtils::fileCacheFolder());
    dropbox_fixture_fs::remove_all(KNDropboxUtils::iconCacheFolder());
    folivo::DropboxClient::Options client;
    client.app_key = "testkey1234567a";
    // One server plays all three hosts: the first entry gets the path of the authorization page,
    // the other two the bare origin. With an empty origin the hosts stay as the client's options
    // have them.
    if (!origin.empty()) client.hosts = {origin + "/oauth2/authorize", origin, origin};
    client.secrets = &secrets_;
    client.wait = wait_;
    client.max_attempts = max_attempts_;
    KNDropboxUtils::Options options;
    options.client = std::make_shared<folivo::DropboxClient>(client);
    options.main = answers_on_ ? answers_on_ : &main_;
    options.worker = &worker_;
    // Answers false without opening anything, so no test starts a browser.
    options.open_url = [](const std::string&) { return false; };
    utils_ = KNDropboxUtils::make(options);
    KNDropboxUtils::setShared(utils_);
  }
  void TearDown() override {
    // The shared instance goes first, then this fixture's own reference: the options inside point
    // at secrets_ and the queues, which die with the fixture.
    KNDropboxUtils::setShared(nullptr);
    utils_.reset();
    dropbox_fixture_fs::remove_all(secrets_folder_);
  }

  std::string Account(const std::string& id) {
    return KNDropboxUtils::fileCacheFolderForAccountId(id);
  }

  UserDefaults defaults_;
  // Declared after defaults_, which it refers to: members are built in declaration order and
  // destroyed in reverse, so defaults_ outlives it.
  UserDefaults::ScopedStandard scoped_;
  dropbox_fixture_fs::path secrets_folder_;
  platform::secrets::SecretStore secrets_;
  platform::dispatch::DispatchQueue main_{"dropbox info main"};
  platform::dispatch::DispatchQueue worker_{"dropbox info worker"};
  // How the client waits out a busy answer, and how often it tries one
  // call; set before Install. By default busy answers fail at once.
  std::function<void(double seconds, const std::atomic<bool>* cancel)> wait_ =
      [](double, const std::atomic<bool>*) {};
  int max_attempts_ = 1;
  // Where answers land; null: main_. A test of screens sets the main loop's
  // queue before Install.
  platform::dispatch::Executor* answers_on_ = nullptr;
  // Stands after secrets_ and the queues for the same reason: it must be destroyed before what its
  // options point to.
  std::shared_ptr<KNDropboxUtils> utils_;
};

// Gives a test both ends of the connection: the server's control calls to arrange and inspect what
// it holds, and the client through utils_ to act on it.
class DropboxLinkedFixture : public DropboxFixture {
 protected:
  void SetUp() override {
    // A skip leaves SetUp at once, so utils_ stays null; TearDown still runs and copes with that.
    if (!server_.skip_reason().empty()) GTEST_SKIP() << server_.skip_reason();
    // Set before Install and the first request, so that the server's certificate authority is in
    // the settings when a connection is made.
    defaults_.SetObject(platform::net::kCAFileSetting, server_.ca_file());
    Install(server_.origin());
    ASSERT_TRUE(LinkAccount("dbid:AAA"));
  }

  // Linked as the page would link it.
  bool LinkAccount(const std::string& account_id) {
    // Both posts come before the authorization request, whose answer must carry a code for this
    // account.
    Control("/_test/account", {{"account_id", account_id}});
    Control("/_test/login", {{"account_id", account_id}});
    const auto pkce = folivo::DropboxPkce::Fresh();
    HttpRequest page;
    // The code is read from the answer's Location header, so nothing needs to listen at the
    // redirect address. The same address and the same pkce go to finishAuthorization, because
    // OAuth ties the code to both.
    page.url = utils_->client().authorizationUrl(pkce, "http://127.0.0.1:9/dropbox-auth");
    const std::string location = HttpClient::Send(page).Header("location");
    const std::size_t at = location.find("code=");
    if (at == std::string::npos) return false;
    // For "?code=abc&state=x" at is 1 and end is 9, so the code is the 3 characters from position
    // 6, "abc". Without a "&" end is npos, the length stays huge and substr stops at the end of
    // the text.
    const std::size_t end = location.find('&', at);
    return utils_->client()
        .finishAuthorization(pkce, "http://127.0.0.1:9/dropbox-auth",
                             location.substr(at + 5, end - at - 5))
        .ok();
  }

  // A null body makes a GET and any other a POST of its JSON text. The query is appended as it
  // stands, so it must bring its own question mark.
  nlohmann::json Control(const std::string& path, const nlohmann::json& body = nullptr,
                         const std::string& query = "") {
    HttpRequest request;
    request.method = body.is_null() ? "GET" : "POST";
    request.url = server_.origin() + path + query;
    request.body = body.is_null() ? "" : body.dump();
    return folivo::DropboxParseJson(HttpClient::Send(request).body);
  }
  // Encodes the data as Base64, which lets any bytes travel inside JSON, and answers the revision
  // the server gave the file. A reply without a text "rev" throws in the conversion to a string.
  std::string Put(const std::string& path, const std::string& data) {
    static constexpr char kAlphabet[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string encoded;
    for (std::size_t i = 0; i < data.size(); i += 3) {
      const auto byte = [&](std::size_t k) {
        // The cast keeps a byte above 127 from turning negative and spilling ones over its
        // neighbours; places past the end read as zero.
        return k < data.size() ? static_cast<unsigned char>(data[k]) : 0u;
      };
      // Three bytes make 24 bits, cut into four groups of six. "Hi" gives 0x486900, hence the
      // indices 18, 6 and 36 and one padding sign: "SGk=".
      const unsigned n = (byte(i) << 16) | (byte(i + 1) << 8) | byte(i + 2);
      encoded += kAlphabet[(n >> 18) & 63];
      encoded += kAlphabet[(n >> 12) & 63];
      encoded += i + 1 < data.size() ? kAlphabet[(n >> 6) & 63] : '=';
      encoded += i + 2 < data.size() ? kAlphabet[n & 63] : '=';
    }
    return Control("/_test/put",
                   {{"account_id", "dbid:AAA"}, {"path", path}, {"data", encoded}})["rev"];
  }
  // Asks the server directly, past the client and its caches, so a test sees what was really
  // stored. The status is not looked at: an error answer comes back as its body.
  std::string ServerFile(const std::string& path) {
    HttpRequest request;
    request.url =
        server_.origin() + "/_test/get?account_id=dbid:AAA&path=" + pods::PercentEncoded(path);
    return HttpClient::Send(request).body;
  }
  // Waits for the client's metadata call, so the file must be on the server already, for instance
  // through Put.
  std::shared_ptr<PKNDropboxFileInfo> Listed(const std::string& path) {
    const auto metadata = utils_->client().getMetadata("dbid:AAA", path);
    EXPECT_TRUE(metadata.ok());
    return PKNDropboxFileInfo::make("dbid:AAA", metadata.value());
  }

  // What one load or store ended in, waited for (bounded).
  struct Outcome {
    // All false is also what Run answers when time runs out; done without succeeded means that
    // error is set.
    bool done = false, succeeded = false;
    std::optional<platform::Error> error;
    std::shared_ptr<KNProgress> progress;
  };
  template <class Start>
  Outcome Run(Start start) {
    // Promise and outcome are shared with the callbacks, so an answer that comes after the wait
    // has ended still finds them alive.
    auto promise = std::make_shared<std::promise<Outcome>>();
    auto outcome = std::make_shared<Outcome>();
    // The start callable runs on main_ while the calling thread blocks below. The answers must
    // therefore land on a queue that the caller does not itself serve, or the wait runs its full
    // length.
    main_.Async([&, promise, outcome] {
      start(
          [promise, outcome] {
            outcome->done = outcome->succeeded = true;
            // The promise takes one value, so start must end in success or failure once, not both.
            // It gets a copy: progress reported later does not reach the caller.
            promise->set_value(*outcome);
          },
          [promise, outcome](const platform::Error& error) {
            outcome->done = true;
            outcome->error = error;
            promise->set_value(*outcome);
          },
          [outcome](const std::shared_ptr<KNProgress>& progress) { outcome->progress = progress; });
    });
    auto future = promise->get_future();
    if (future.wait_for(std::chrono::seconds(30)) != std::future_status::ready) return {};
    return future.get();
  }
  std::size_t Count(const std::string& path) {
    std::size_t n = 0;
    // The comparison counts as 0 or 1, so repeated requests for the same path are counted
    // separately.
    for (const auto& request : server_.Requests()) n += request.path == path;
    return n;
  }

  // A member of the derived class, so it stops before the base's queues are destroyed; TearDown
  // has let go of utils_ by then.
  TestServer server_{{"dropbox_service"}};
};

}  // namespace app::testing
