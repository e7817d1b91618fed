/*
 * Runs the identity client and its component against a local https server, with a clock the tests
 * move by hand and a secret store in a folder of its own. A sign-in goes from the authorize page's
 * URL to the redirect the server answers with, and from there through handleRedirect to the token
 * request; the tests then compare what the server received, what the client reports and what the
 * store holds. A second fixture swaps the store for one that asks a keyring which keeps nothing.
 * One test starts this same program again to read the stored session in another process.
 */
#include "pods/ims/zfk_ims.h"

#include <gtest/gtest.h>
#include <spawn.h>
#include <fcntl.h>
#include <sys/wait.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <future>
#include <map>

#include "platform/dispatch/dispatch_queue.h"
#include "platform/dispatch/notification_center.h"
#include "platform/net/http_client.h"
#include "platform/settings/user_defaults.h"
#include "pods/networking/zfk_service_error.h"
#include "tests/support/test_server.h"

extern char** environ;

namespace pods {
namespace {

using folivo::testing::TestServer;
namespace fs = std::filesystem;

constexpr char kChildVariable[] = "FOLIVO_IDENTITY_CHILD";

// Waits for one completion, 30 seconds at most.
template <class Start>
std::optional<std::optional<platform::Error>> Wait(Start start) {
  // Two levels of optional: the outer one is empty when no answer came in time, the inner one when
  // the answer was no error. The promise is shared with the completion, so an answer after the 30
  // seconds still has somewhere to go.
  auto promise = std::make_shared<std::promise<std::optional<platform::Error>>>();
  auto done = promise->get_future();
  start([promise](const std::optional<platform::Error>& error) { promise->set_value(error); });
  if (done.wait_for(std::chrono::seconds(30)) != std::future_status::ready) return std::nullopt;
  return done.get();
}

// Splits the part after the question mark at & and =. Values stay percent-encoded, a repeated name
// keeps its last value, and the map puts the names in alphabetical order.
std::map<std::string, std::string> QueryOf(const std::string& url) {
  std::map<std::string, std::string> items;
  const std::size_t question = url.find('?');
  // Without this return, npos + 1 would wrap to 0 and the whole address would be read as a query.
  if (question == std::string::npos) return items;
  std::stringstream query(url.substr(question + 1));
  for (std::string item; std::getline(query, item, '&');) {
    const std::size_t equals = item.find('=');
    items[item.substr(0, equals)] = equals == std::string::npos ? "" : item.substr(equals + 1);
  }
  return items;
}

std::size_t Count(const std::vector<TestServer::Request>& requests, const std::string& path) {
  return static_cast<std::size_t>(
      std::count_if(requests.begin(), requests.end(), [&](const auto& r) { return r.path == path; }));
}

class Identity : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!server_.skip_reason().empty()) GTEST_SKIP() << server_.skip_reason();
    // The client under test takes its authorities from this setting, which has to name the
    // server's own before the first https request.
    platform::settings::UserDefaults::Standard().SetObject(platform::net::kCAFileSetting, server_.ca_file());
    // XDG_DATA_HOME must be set for the run. The folder is emptied so that no session of an
    // earlier test is read back as a sign-in.
    folder_ = fs::path(std::getenv("XDG_DATA_HOME")) / "identity-secrets";
    fs::remove_all(folder_);
    // false leaves the keyring out: the secrets go to files in this folder alone.
    store_ = std::make_unique<platform::secrets::SecretStore>(platform::secrets::SecretStore::Options{false, folder_});
    manager_ = MakeManager();
    // Client and component share the queue and the clock, so moving now_ ages the token for both.
    ims_ = std::make_unique<ZFKIMS>(manager_.get(), &queue_, [this] { return now_.load(); });
  }
  void TearDown() override {
    platform::settings::UserDefaults::Standard().RemoveObject(platform::net::kCAFileSetting);
  }

  // An empty client_id gives a component that is not set up, which is how
  // WithoutAClientIdNothingIsSent uses it. The pointers in the options are borrowed: the store and
  // the queue must outlive the manager.
  std::unique_ptr<QuendalUXAuthManager> MakeManager(const std::string& client_id = "folivo-test") {
    QuendalUXAuthManager::Options options;
    options.store = store_.get();
    options.queue = &queue_;
    options.now = [this] { return now_.load(); };
    auto manager = std::make_unique<QuendalUXAuthManager>(std::move(options));
    manager->setAuthenticationEndpoint(server_.origin() + "/ims");
    manager->setAuthenticationParametersWithClientID(client_id, "client-secret");
    // Names under .invalid never resolve, so the redirect can only be read, not loaded.
    manager->setRedirectURL("https://signin.folivo.invalid/done");
    return manager;
  }

  // The authorize page, as the sign-in screen's browser would load it: its redirect.
  std::string Authorize() {
    const std::optional<std::string> url = ims_->webLoginRequest("en_GB");
    if (!url) return "";
    platform::net::HttpRequest request;
    request.url = *url;
    const platform::net::HttpResponse page = platform::net::HttpClient::Send(request);
    // Counts on the HTTP client handing back the 302 itself instead of following it. Another
    // status gives an empty text.
    return page.status == 302 ? page.Header("location") : "";
  }

  std::optional<std::optional<platform::Error>> SignIn() {
    const std::string redirect = Authorize();
    return Wait([&](ZFKIMS::Completion done) {
      // A redirect that is not taken runs no completion, so it is answered here; otherwise Wait
      // would sit out its 30 seconds.
      if (!ims_->handleRedirect(redirect, done)) done(platform::Error("NotOurs", 0));
    });
  }

  // The order of these members matters: they are destroyed from last to first, so the client goes
  // before the manager it points to, and the manager before the store and the queue.
  TestServer server_{{"identity_service", true, 200, 120, "tests/support/test_server.py"}};
  platform::dispatch::DispatchQueue queue_{"identity test"};
  std::atomic<double> now_{1'800'000'000};
  fs::path folder_;
  std::unique_ptr<platform::secrets::SecretStore> store_;
  std::unique_ptr<QuendalUXAuthManager> manager_;
  std::unique_ptr<ZFKIMS> ims_;
};

// One session's whole life in order: page, redirect, stored session, second process, refresh,
// providers, sign-out. The steps build on each other, so a failed ASSERT ends the test early.
TEST_F(Identity, SignInRefreshAndSignOutEndToEnd) {
  EXPECT_FALSE(ims_->isSignedIn());
  EXPECT_EQ(ims_->session(), nullptr);

  const std::optional<std::string> page = ims_->webLoginRequest("en_GB");
  ASSERT_TRUE(page.has_value());
  EXPECT_EQ(page->rfind(server_.origin() + "/ims/authorize/v1?", 0), 0u);
  std::vector<std::string> names;
  for (const auto& [name, value] : QueryOf(*page)) names.push_back(name);
  EXPECT_EQ(names, (std::vector<std::string>{"client_id", "code_challenge", "code_challenge_method", "device_id",
                                             "locale", "redirect_uri", "response_type", "scope", "state"}));
  EXPECT_EQ(QueryOf(*page)["response_type"], "device");
  EXPECT_NE(QueryOf(*page)["state"], QueryOf(*ims_->webLoginRequest("en_GB"))["state"]);  // fresh each time

  // Redirects that are not the page's own are not taken, and send nothing.
  const std::string redirect = Authorize();
  ASSERT_EQ(redirect.rfind("https://signin.folivo.invalid/done?", 0), 0u) << redirect;
  const std::string state = QueryOf(redirect)["state"];
  const std::size_t before = server_.Requests().size();
  auto never = [](const std::optional<platform::Error>&) { ADD_FAILURE() << "not ours, yet answered"; };
  // The four addresses differ from the true redirect in one thing each: the state, a longer path,
  // the host, and the scheme.
  for (const std::string& other : {
           std::string(redirect).replace(redirect.find(state), state.size(), "forged"),
           "https://signin.folivo.invalid/done/x?" + redirect.substr(redirect.find('?') + 1),
           "https://evil.invalid/done?" + redirect.substr(redirect.find('?') + 1),
           "http://signin.folivo.invalid/done?" + redirect.substr(redirect.find('?') + 1),
       })
    EXPECT_FALSE(ims_->handleRedirect(other, never)) << other;
  EXPECT_EQ(server_.Requests().size(), before);

  const auto signed_in = Wait([&](ZFKIMS::Completion done) { ASSERT_TRUE(ims_->handleRedirect(redirect, done)); });
  ASSERT_TRUE(signed_in.has_value());
  ASSERT_FALSE(signed_in->has_value()) << signed_in->value().domain();
  EXPECT_FALSE(ims_->handleRedirect(redirect, never));  // once only
  ASSERT_TRUE(ims_->isSignedIn());
  const auto session = ims_->session();
  ASSERT_NE(session, nullptr);
  // Copied as text because session() returns the same object each time and a refresh changes the
  // token in it.
  const std::string first_token = session->accessToken.value_or("");
  EXPECT_TRUE(session->resourceAvailable());
  EXPECT_EQ(manager_->userProfile()->email, "user@example.org");
  // The verifier went with the exchange, and only to the identity host.
  const auto requests = server_.Requests();
  EXPECT_NE(requests.back().body.find("code_verifier="), std::string::npos);
  // Kept in the secret store, and there only.
  const std::optional<std::string> kept = store_->Lookup(QuendalUXAuthManager::kSecretService, "session");
  ASSERT_TRUE(kept.has_value());
  EXPECT_NE(kept->find(first_token), std::string::npos);
  EXPECT_EQ(manager_->notKept(), std::nullopt);

  // Signed in for the next run of the app: another process reads it back.
  {
    // Set before the spawn, which passes on the environment as it is then. The newline separates
    // the folder from the token, and the child splits the text there.
    setenv(kChildVariable, (folder_.string() + "\n" + first_token).c_str(), 1);
    std::string filter = "--gtest_filter=IdentityChild.*";
    // The running program itself, limited to the IdentityChild tests so that the child does not
    // start this test again.
    char* argv[] = {const_cast<char*>("/proc/self/exe"), filter.data(), nullptr};
    pid_t child = -1;
    posix_spawn_file_actions_t quiet;
    posix_spawn_file_actions_init(&quiet);
    // Descriptor 1 is the child's standard output, which would mix a second test report into this
    // one; its error output stays visible.
    posix_spawn_file_actions_addopen(&quiet, 1, "/dev/null", O_WRONLY, 0);
    ASSERT_EQ(posix_spawn(&child, "/proc/self/exe", &quiet, nullptr, argv, environ), 0);
    posix_spawn_file_actions_destroy(&quiet);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    // Cleared so that IdentityChild skips itself if its turn comes in this process.
    unsetenv(kChildVariable);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }

  // Stale: ten refreshes at once make one request to the service.
  now_ = now_ + 3600;
  // resourceAvailable asks for an expiry strictly later than now: the token runs out at
  // 1,800,003,600 and the clock has just been moved to that second, so it is already stale.
  EXPECT_FALSE(ims_->session()->resourceAvailable());  // expiry equal to now
  const std::size_t tokens_before = Count(server_.Requests(), "/ims/token/v1");
  std::vector<std::shared_future<std::optional<platform::Error>>> refreshes;
  for (int i = 0; i < 10; ++i) {
    auto promise = std::make_shared<std::promise<std::optional<platform::Error>>>();
    refreshes.push_back(promise->get_future().share());
    ims_->refreshSessionWithCompletion([promise](const auto& error) { promise->set_value(error); });
  }
  for (auto& refresh : refreshes) {
    ASSERT_EQ(refresh.wait_for(std::chrono::seconds(30)), std::future_status::ready);
    EXPECT_FALSE(refresh.get().has_value());
  }
  EXPECT_EQ(Count(server_.Requests(), "/ims/token/v1"), tokens_before + 1);
  EXPECT_TRUE(ims_->session()->resourceAvailable());
  EXPECT_NE(ims_->session()->accessToken, first_token);

  std::vector<std::string> providers;
  const auto listed = Wait([&](ZFKIMS::Completion done) {
    manager_->enabledSocialSignInProviderIDs(
        [&providers, done](const std::vector<std::string>& ids) { providers = ids; done(std::nullopt); },
        [done](const platform::Error& error) { done(error); });
  });
  ASSERT_TRUE(listed && !*listed);
  // Order counts, and so does the empty id in the middle: it is expected in its place and not
  // filtered out.
  EXPECT_EQ(providers, (std::vector<std::string>{"google", "", "facebook"}));

  std::atomic<int> signed_out{0};
  auto observer = platform::dispatch::NotificationCenter::Default().AddObserver(
      ZFKIMS::signedOutNotification(), nullptr, nullptr, [&signed_out](const auto&) { ++signed_out; });
  const std::string bearer = "Bearer " + *ims_->session()->accessToken;
  const auto out = Wait([&](ZFKIMS::Completion done) { ims_->logoutWithCompletion(done); });
  ASSERT_TRUE(out && !*out);
  EXPECT_FALSE(ims_->isSignedIn());
  EXPECT_EQ(ims_->session(), nullptr);
  EXPECT_FALSE(store_->Lookup(QuendalUXAuthManager::kSecretService, "session").has_value());
  const auto logged = server_.Requests();
  EXPECT_EQ(logged.back().path, "/ims/logout/v1");
  EXPECT_EQ(logged.back().headers.at("authorization"), bearer);
  queue_.Sync([] {});
  // The notice is posted from a queued callback, perhaps after the completion; Sync lets earlier
  // work on the queue finish, and the loop gives the notice 400 times 5 ms, about 2 seconds, to
  // arrive.
  for (int i = 0; i < 400 && signed_out.load() == 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  EXPECT_EQ(signed_out.load(), 1);

  // Nobody signed in: a refresh fails at once and sends nothing.
  const std::size_t after = server_.Requests().size();
  const auto refused = Wait([&](ZFKIMS::Completion done) { ims_->refreshSessionWithCompletion(done); });
  ASSERT_TRUE(refused && *refused);
  EXPECT_TRUE(isInvalidSessionError(**refused));
  EXPECT_EQ(server_.Requests().size(), after);
}

TEST_F(Identity, ARedirectCarryingAnErrorFailsEvenWithATokenBesideIt) {
  const std::string redirect = Authorize();
  const std::string state = QueryOf(redirect)["state"];
  const std::size_t before = server_.Requests().size();
  // The last value of a repeated name counts, the state's too.
  const auto failed = Wait([&](ZFKIMS::Completion done) {
    // Here state=old gives way to the real state at the end and error=a to access_denied, while
    // the device token between them must not be exchanged.
    ASSERT_TRUE(ims_->handleRedirect("https://signin.folivo.invalid/done?state=old&device_token=dt-1&error=a"
                                     "&error=access_denied&error_description=No%20thanks&state=" + state,
                                     done));
  });
  ASSERT_TRUE(failed.has_value() && failed->has_value());
  EXPECT_EQ(failed->value().domain(), kIMSErrorDomain);
  EXPECT_EQ(failed->value().code(), kZFKIMSErrorCodeFailure);
  EXPECT_EQ(serviceErrorCode(failed->value()), "access_denied");
  EXPECT_EQ(serviceErrorMessage(failed->value()), "No thanks");
  // No token request went out, so the error won over the device token.
  EXPECT_EQ(server_.Requests().size(), before);
  EXPECT_FALSE(ims_->isSignedIn());
  // The page's state is spent.
  EXPECT_FALSE(ims_->finishWebSignIn({{"state", state}, {"device_token", "dt-1"}},
                                     [](const std::optional<platform::Error>&) { ADD_FAILURE(); }));
}

TEST_F(Identity, PasswordSignInAndItsFailures) {
  // The page's device token without its verifier is refused: the service checks PKCE.
  const std::string redirect = Authorize();
  const std::string stolen = QueryOf(redirect)["device_token"];
  ASSERT_FALSE(stolen.empty());
  // This path belongs to no page, so it sends no verifier; that is what sets it apart from
  // handleRedirect with the same token.
  const auto refused = Wait([&](ZFKIMS::Completion done) { ims_->authenticateWithDeviceToken(stolen, done); });
  ASSERT_TRUE(refused && *refused);
  EXPECT_EQ(serviceErrorCode(**refused), "invalid_grant");
  EXPECT_FALSE(ims_->isSignedIn());

  const auto wrong =
      Wait([&](ZFKIMS::Completion done) { ims_->authenticateWithUsername("user@example.org", "hunter2", done); });
  ASSERT_TRUE(wrong && *wrong);
  EXPECT_TRUE(isInvalidCredentialsError(**wrong));
  EXPECT_EQ(serviceHTTPStatusCode(**wrong), 400u);
  // The password is in no text of the error.
  EXPECT_EQ(localizedDescription(**wrong).find("hunter2"), std::string::npos);
  EXPECT_FALSE(ims_->isSignedIn());

  const auto right =
      Wait([&](ZFKIMS::Completion done) { ims_->authenticateWithUsername("user@example.org", "secret", done); });
  ASSERT_TRUE(right && !*right);
  EXPECT_TRUE(ims_->isSignedIn());
  EXPECT_EQ(server_.Requests().back().body.find("hunter2"), std::string::npos);
}

TEST_F(Identity, WithoutAClientIdNothingIsSent) {
  manager_ = MakeManager("");
  ims_ = std::make_unique<ZFKIMS>(manager_.get(), &queue_, [this] { return now_.load(); });
  EXPECT_FALSE(ims_->webLoginRequest().has_value());
  // The three ways to a token must give one and the same reason. For the refresh this also shows
  // that the missing setup is reported ahead of nobody being signed in.
  for (int which = 0; which < 3; ++which) {
    const auto got = Wait([&](ZFKIMS::Completion done) {
      if (which == 0) ims_->refreshSessionWithCompletion(done);
      if (which == 1) ims_->authenticateWithDeviceToken("dt-x", done);
      if (which == 2) ims_->authenticateWithUsername("user@example.org", "secret", done);
    });
    ASSERT_TRUE(got && *got) << which;
    EXPECT_EQ(localizedDescription(**got), "Cloud services are not set up on this computer") << which;
  }
  EXPECT_TRUE(server_.Requests().empty());
  // A host in clear text, or a redirect that is not https, is not taken.
  manager_->setAuthenticationEndpoint("http://127.0.0.1:1/ims");
  EXPECT_EQ(manager_->imsHost(), "");
  EXPECT_FALSE(manager_->setRedirectURL("http://signin.folivo.invalid/done"));
}

TEST(IdentityNames, NoticesAndErrors) {
  EXPECT_EQ(ZFKIMS::signedInNotification(), "ZFKIMS.signedInNotification");
  EXPECT_EQ(ZFKIMS::signedOutNotification(), "ZFKIMS.signedOutNotification");
  EXPECT_EQ(ZFKIMS::authErrorNotification(), "ZFKIMS.authErrorNotification");
  EXPECT_EQ(ZFKIMS::authErrorKey(), "ZFKIMSauthErrorKey");
  EXPECT_TRUE(isInvalidSessionError(errorForInvalidSession()));
  for (const char* code : {"invalid_credentials", "ride_QuendalID_acct_pwdrf", "ride_QuendalID_acct_evs"})
    EXPECT_TRUE(isInvalidCredentialsError(errorForServiceWithDomain("AnyDomain", 9, 400, std::string(code),
                                                                    std::nullopt, nullptr)));
  EXPECT_FALSE(isInvalidCredentialsError(platform::Error(kIMSErrorDomain, 1)));
  const platform::Error failure = errorWithIMSFailure("access_denied", "", 0);
  EXPECT_EQ(failure.code(), 1);
  EXPECT_EQ(serviceErrorCode(failure), "access_denied");
}

// These run under tests/support/with_fake_secret_service.sh: a private
// session bus whose Secret Service never answers ("silent"), dismisses
// every prompt ("dismiss") or leaves its prompts unanswered ("unprompted").
class IdentityUnderAKeyringThatKeepsNothing : public Identity {
 protected:
  void SetUp() override {
    const char* mode = std::getenv("FOLIVO_FAKE_SECRET_SERVICE");
    if (!mode) GTEST_SKIP() << "no fake keyring (run through tests/support/with_fake_secret_service.sh)";
    mode_ = mode;
    Identity::SetUp();
    // GTEST_SKIP in the base SetUp only leaves that function, so the skip has to be asked for here
    // before the members are used.
    if (IsSkipped()) return;
    // Taken down from the client inwards, because the client points to the manager and the manager
    // to the store that is about to be replaced.
    ims_.reset();
    manager_.reset();
    // true brings the keyring in. The short limits of 500 and 1000 ms keep a keyring that does not
    // answer from holding up the test for long.
    store_ =
        std::make_unique<platform::secrets::SecretStore>(platform::secrets::SecretStore::Options{
            true, folder_.string(), std::chrono::milliseconds(500),
            std::chrono::milliseconds(1000)});
    manager_ = MakeManager();
    ims_ = std::make_unique<ZFKIMS>(manager_.get(), &queue_, [this] { return now_.load(); });
  }
  // What a later run finds in the owner-only files.
  std::optional<std::string> InTheFiles() {
    // Opened without the keyring, so whatever it finds is really in the files.
    platform::secrets::SecretStore files({false, folder_.string()});
    return files.Lookup(QuendalUXAuthManager::kSecretService, "session");
  }
  std::string mode_;
};

TEST_F(IdentityUnderAKeyringThatKeepsNothing, ASignInTheKeyringDidNotKeepIsSaidNotToBeKept) {
  // Said for each keyring: the files keep what a keyring that never
  // answers was to keep, as when there is none; a dismissed or unanswered
  // prompt keeps nothing anywhere, and says so.
  const std::map<std::string, std::optional<std::string>> said = {
      {"silent", std::nullopt},
      {"dismiss", "The sign-in details could not be saved."},
      {"unprompted", "The keyring did not answer in time, so the sign-in details were not saved."}};
  ASSERT_TRUE(said.contains(mode_)) << mode_;
  const auto start = std::chrono::steady_clock::now();
  const auto signed_in = SignIn();
  // The deadline, not the bus's own 25 s timeout, bounds the wait.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(12));
  ASSERT_TRUE(signed_in.has_value());
  ASSERT_FALSE(signed_in->has_value()) << signed_in->value().domain();
  // Signed in for this run whatever the keyring did.
  EXPECT_TRUE(ims_->isSignedIn());
  const std::string token = manager_->accessToken().value_or("");
  ASSERT_FALSE(token.empty());
  EXPECT_EQ(manager_->notKept(), said.at(mode_));
  const std::optional<std::string> later = InTheFiles();
  if (mode_ == "silent") {
    EXPECT_EQ(store_->keeper(), platform::secrets::SecretStore::Keeper::kFile);
    ASSERT_TRUE(later.has_value());
    EXPECT_NE(later->find(token), std::string::npos);
    // Exactly owner read and write: a single bit for the group or others would fail the
    // comparison.
    for (const auto& entry : fs::directory_iterator(folder_))
      EXPECT_EQ(entry.status().permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
  } else {
    EXPECT_FALSE(later.has_value());
    // is_empty throws for a missing path, so exists is asked first; not even an empty file may be
    // left behind.
    EXPECT_TRUE(!fs::exists(folder_) || fs::is_empty(folder_));
    EXPECT_EQ(manager_->notKept()->find(token), std::string::npos);
  }

  // A sign-out: the keyring answers what needs no prompt; where one was
  // given up on, the removal is marked in the files, so that no later run
  // finds the entry the keyring may hold.
  const auto out = Wait([&](ZFKIMS::Completion done) { ims_->logoutWithCompletion(done); });
  ASSERT_TRUE(out && !*out);
  EXPECT_FALSE(ims_->isSignedIn());
  EXPECT_EQ(manager_->notKept(), std::nullopt);
  EXPECT_FALSE(InTheFiles().has_value());
  // Opened with the keyring, which InTheFiles leaves out, so the entry must be gone whichever way
  // a later run looks for it.
  platform::secrets::SecretStore next_run(
      {true, folder_.string(), std::chrono::milliseconds(500), std::chrono::milliseconds(1000)});
  EXPECT_FALSE(next_run.Lookup(QuendalUXAuthManager::kSecretService, "session").has_value());
}

// Who is signed in read behind the window's first frame from a keyring
// that never answers: a question on the main thread answers at once (for
// nobody, not yet read) instead of waiting for the keyring, one from
// another thread waits for the read, and the queue hears when it is done.
TEST_F(IdentityUnderAKeyringThatKeepsNothing, AReadBehindHoldsNoQuestionOnTheMainThread) {
  if (mode_ != "silent") GTEST_SKIP() << "for the keyring that never answers";
  std::promise<void> told;
  // Registered before the read starts, so the notice cannot be missed. No queue is given, so the
  // callback runs where the notice is posted, which is what lets it check for queue_.
  const platform::dispatch::Observation observation = platform::dispatch::NotificationCenter::Default().AddObserver(
      kQuendalAuthManagerSessionReadNotification, nullptr, nullptr, [&](const platform::dispatch::Notification&) {
        EXPECT_TRUE(queue_.IsCurrent());
        told.set_value();
      });
  manager_->readKeptSessionBehind();
  // False here means not yet read, not that nobody is signed in; keptSessionRead tells the two
  // apart.
  EXPECT_FALSE(manager_->isAuthenticated());
  EXPECT_FALSE(manager_->keptSessionRead()) << "the main thread waited for the keyring";
  // launch::async forces a real second thread. A deferred call would run inside get(), on the main
  // thread, and would not wait for the keyring.
  std::future<bool> elsewhere = std::async(std::launch::async, [&] {
    (void)manager_->accessToken();
    return manager_->keptSessionRead();
  });
  EXPECT_TRUE(elsewhere.get()) << "a question from another thread answered before the keyring";
  ASSERT_EQ(told.get_future().wait_for(std::chrono::seconds(30)), std::future_status::ready);
  EXPECT_FALSE(manager_->isAuthenticated());
}

// Run by SignInRefreshAndSignOutEndToEnd in a process of its own.
TEST(IdentityChild, ReadsTheKeptSession) {
  const char* given = std::getenv(kChildVariable);
  if (!given) GTEST_SKIP() << "started by Identity.SignInRefreshAndSignOutEndToEnd";
  const std::string text = given;
  // The text is folder, newline, token; both parts are cut at the first newline.
  const std::string folder = text.substr(0, text.find('\n'));
  platform::secrets::SecretStore store({false, folder});
  platform::dispatch::DispatchQueue queue("child");
  QuendalUXAuthManager::Options options;
  options.store = &store;
  options.queue = &queue;
  // The moment of the sign-in, so the stored token still has its 3600 seconds and counts as valid.
  options.now = [] { return 1'800'000'000.0; };
  QuendalUXAuthManager manager(std::move(options));
  // No read is asked for first: the question itself brings the stored session in.
  EXPECT_TRUE(manager.isAuthenticated());
  EXPECT_EQ(manager.accessToken(), text.substr(text.find('\n') + 1));
  EXPECT_TRUE(manager.hasValidAccessToken());
}

}  // namespace
}  // namespace pods
