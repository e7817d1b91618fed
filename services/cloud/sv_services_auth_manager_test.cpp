/*
 * Exercises the services auth manager against a local identity server, with fakes standing in for
 * URL discovery and the sign-in screens. The Gate fixture builds the chain of secret store,
 * identity component and manager, and its helpers turn callbacks into values a test can check:
 * SignIn obtains a token, Execute sends one call through the gate. Tests steer the outcome through
 * shared knobs (the clock, the reachable flag, the fakes' results) and judge it by the error, by
 * how often discovery was asked and by what the server received. SignInEvents adds a recording
 * analytics client on top of Gate. The keyring test builds its own store, and runs only when an
 * environment variable names a fake keyring.
 */
#include "services/cloud/sv_services_auth_manager.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <future>

#include "app/analytics/kn_zfk_analytics.h"
#include "platform/dispatch/dispatch_queue.h"
#include "platform/dispatch/notification_center.h"
#include "platform/settings/user_defaults.h"
#include "pods/building-blocks/analytics_client.h"
#include "pods/building-blocks/categories.h"
#include "pods/building-blocks/zfk_analytics.h"
#include "pods/networking/zfk_service_error.h"
#include "services/cloud/kn_ims.h"
#include "services/cloud/kn_services_account_manager.h"
#include "services/cloud/sv_services_constants.h"
#include "tests/support/test_server.h"

namespace folivo {
namespace {

using folivo::testing::TestServer;

// Answers before the call returns, so a gate that has nothing else to wait for can also finish
// before it returns. The file and conversion sides fail independently of each other.
class FakeDiscovery : public SVBaseURLDiscovery {
 public:
  // These count questions, not successes: the increment comes before the outcome is chosen, so a
  // discovery that fails still counts as one. Tests set them back to 0 between steps.
  std::atomic<int> lanthor{0}, drv{0};
  bool fails = false;
  // The conversion service's discovery fails so (a host not configured).
  std::optional<platform::Error> drv_fails;
  void getLanthorBaseURLs(std::function<void(const std::string&)> success, SVFailure failure) override {
    ++lanthor;
    if (fails)
      failure(platform::Error("Discovery", 5));
    else
      success("https://files.test/");
  }
  void getDRVBaseURLs(std::function<void(const std::string&)> success, SVFailure failure) override {
    ++drv;
    if (drv_fails)
      failure(*drv_fails);
    else
      success("https://convert.test/");
  }
};

// Screens that finish at once without showing anything. Only the sign-in page can be made to fail,
// through sign_in_result; the cloud page and the social sign-in succeed whenever they are asked.
class FakeScreens : public SVSignInScreens {
 public:
  int pages = 0, social = 0;
  std::optional<platform::Error> sign_in_result;
  // Ignores whether a sign-up was asked for, so a test tells the two apart by the analytics events
  // and not by the page.
  void presentSignIn(bool, SVCompletion completion) override { completion(sign_in_result); }
  // The cancel callback is dropped, so a page shown through this fake ends as completed.
  void presentCloudWebPage(SVSuccess completion, SVSuccess) override {
    ++pages;
    completion();
  }
  void presentSocialSignIn(const std::string&, SVCompletion completion) override {
    ++social;
    completion(std::nullopt);
  }
};

// What one pass through the gate came to. A default Outcome, with no success and no error, is what
// Execute returns when nothing answered in time.
struct Outcome {
  bool success = false;
  std::optional<platform::Error> error;
  // True when the callback ran before executeForService had returned.
  bool synchronous = false;
};

// Each test gets its own server, store, identity and manager. The manager holds references to the
// identity and the store, so these are built first in SetUp.
class Gate : public ::testing::Test {
 protected:
  void SetUp() override {
    // GTEST_SKIP returns from this function only, so a derived SetUp has to check IsSkipped itself
    // before it goes on.
    if (!server_.skip_reason().empty()) GTEST_SKIP() << server_.skip_reason();
    // Requests to the test server go over TLS, so its CA file has to be in the settings before the
    // first one is sent.
    platform::settings::UserDefaults::Standard().SetObject(platform::net::kCAFileSetting, server_.ca_file());
    // The first option is false, which keeps this store off the keyring and in files under
    // XDG_DATA_HOME. That variable must be set, since the path is built straight from getenv.
    store_ = std::make_unique<platform::secrets::SecretStore>(platform::secrets::SecretStore::Options{
        false, (std::filesystem::path(std::getenv("XDG_DATA_HOME")) / "gate-secrets").string()});
    pods::QuendalUXAuthManager::Options options;
    options.store = store_.get();
    options.queue = &queue_;
    // The identity reads its time from now_, so a test can make a token stale by moving the number
    // instead of waiting.
    options.now = [this] { return now_.load(); };
    identity_ = std::make_unique<pods::QuendalUXAuthManager>(std::move(options));
    identity_->setAuthenticationEndpoint(server_.origin() + "/ims");
    identity_->setAuthenticationParametersWithClientID("folivo-test", "client-secret");
    manager_ = std::make_unique<SVServicesAuthManager>(*identity_, *store_, [this] { return reachable_.load(); });
    manager_->setBaseURLDiscovery(discovery_);
    manager_->setSignInScreens(screens_);
  }
  // The standard defaults outlive the fixture, so the CA file setting is taken out again before
  // another test reads it.
  void TearDown() override {
    platform::settings::UserDefaults::Standard().RemoveObject(platform::net::kCAFileSetting);
  }

  // Gets a real token from the test server. Both callbacks only release the wait, so a refusal
  // does not hang the test; the isAuthenticated check afterwards is what tells success from
  // refusal.
  void SignIn() {
    std::promise<void> done;
    identity_->setUsername("user@example.org");
    identity_->setPassword("secret");
    identity_->forceRefreshAccess([&done](const auto&) { done.set_value(); },
                                  [&done](const platform::Error&) { done.set_value(); });
    ASSERT_EQ(done.get_future().wait_for(std::chrono::seconds(30)), std::future_status::ready);
    ASSERT_TRUE(identity_->isAuthenticated());
  }

  // Sends one call through the gate and waits up to 30 seconds for either callback. Service 0, the
  // default, needs only the file service's URLs.
  Outcome Execute(SVServiceType service = 0) {
    auto promise = std::make_shared<std::promise<Outcome>>();
    auto future = promise->get_future();
    std::atomic<bool> returned{false};
    manager_->executeForService(
        service, [promise, &returned] { promise->set_value({true, std::nullopt, !returned.load()}); },
        [promise, &returned](const platform::Error& e) { promise->set_value({false, e, !returned.load()}); });
    // Set after the call comes back: a callback that already ran saw false here and recorded
    // synchronous as true, a later one records false.
    returned = true;
    if (future.wait_for(std::chrono::seconds(30)) != std::future_status::ready) return {};
    return future.get();
  }

  TestServer server_{{"identity_service", true, 200, 120, "tests/support/test_server.py"}};
  platform::dispatch::DispatchQueue queue_{"gate test"};
  // Atomic, like reachable_, because the test thread changes it while the identity or the manager
  // may read it from another thread.
  std::atomic<double> now_{1'800'000'000};
  std::atomic<bool> reachable_{true};
  // Members are destroyed in reverse order, so the manager goes before the identity it refers to,
  // and the identity before the store, the clock and the queue it was given. Keep this order when
  // adding members.
  std::unique_ptr<platform::secrets::SecretStore> store_;
  std::unique_ptr<pods::QuendalUXAuthManager> identity_;
  std::unique_ptr<SVServicesAuthManager> manager_;
  std::shared_ptr<FakeDiscovery> discovery_ = std::make_shared<FakeDiscovery>();
  std::shared_ptr<FakeScreens> screens_ = std::make_shared<FakeScreens>();
};

// Each row sets up one state, makes a single call and checks both the answer and its cost in
// requests. The rows also fix the order of the checks: offline, neither discovery nor a token is
// asked for; online and signed out, discovery is asked once before the call fails with code 0.
TEST_F(Gate, EveryServiceCallPassesIt) {
  enum class User { kNobody, kValid, kExpired };
  const struct {
    const char* name;
    bool reachable;
    User user;
    // Makes an earlier successful call, so the base URLs are already held when the measured call
    // starts.
    bool fetched_before;
    bool discovery_fails;
    bool success;
    std::string domain;
    long code;
    // The file and conversion discoveries together, during the measured call only.
    int base_url_requests;
    int token_requests;
  } rows[] = {
      {"offline, signed out", false, User::kNobody, false, false, false,
       SVServicesConstants::servicesNetworkErrorDomain, 2, 0, 0},
      {"offline, valid", false, User::kValid, false, false, false, SVServicesConstants::servicesNetworkErrorDomain, 1,
       0, 0},
      {"offline, expired", false, User::kExpired, false, false, false,
       SVServicesConstants::servicesNetworkErrorDomain, 1, 0, 0},
      {"online, signed out", true, User::kNobody, false, false, false,
       SVServicesConstants::servicesNetworkErrorDomain, 0, 1, 0},
      {"online, valid, first call", true, User::kValid, false, false, true, "", 0, 1, 0},
      {"online, valid, found before", true, User::kValid, true, false, true, "", 0, 0, 0},
      {"online, expired", true, User::kExpired, true, false, true, "", 0, 0, 1},
      {"discovery fails", true, User::kValid, false, true, false, "Discovery", 5, 1, 0},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    // The manager remembers the URLs it has found, so a fresh one is needed for a row to start
    // without them. The identity and the store carry over from the row before, which is why
    // signOut follows.
    manager_ = std::make_unique<SVServicesAuthManager>(*identity_, *store_, [this] { return reachable_.load(); });
    manager_->setBaseURLDiscovery(discovery_);
    manager_->signOut();
    if (row.user != User::kNobody) SignIn();
    // Cleared before the earlier call below, which must succeed; the row's own value is applied
    // only afterwards.
    discovery_->fails = false;
    if (row.fetched_before) {
      ASSERT_TRUE(Execute().success);
    }
    // Two hours on, the token from SignIn counts as expired. The clock is not put back: the first
    // expired row leaves it at 1,800,007,200 and the second at 1,800,014,400, and later sign-ins
    // get tokens dated from there.
    if (row.user == User::kExpired) now_ = now_ + 7200;
    // Zeroed after the earlier call, so that its discovery is not charged to the measured one.
    discovery_->lanthor = 0;
    discovery_->drv = 0;
    discovery_->fails = row.discovery_fails;
    reachable_ = row.reachable;
    auto tokens = [this] {
      const auto requests = server_.Requests();
      return static_cast<int>(std::count_if(requests.begin(), requests.end(),
                                            [](const auto& r) { return r.path == "/ims/token/v1"; }));
    };
    // The server's log grows through the whole test and already holds the token request made by
    // SignIn, so the row is judged by the difference.
    const int tokens_before = tokens();

    const Outcome got = Execute();
    EXPECT_EQ(got.success, row.success);
    if (!row.success) {
      ASSERT_TRUE(got.error.has_value());
      EXPECT_EQ(got.error->domain(), row.domain);
      EXPECT_EQ(got.error->code(), row.code);
    }
    EXPECT_EQ(discovery_->lanthor + discovery_->drv, row.base_url_requests);
    EXPECT_EQ(tokens() - tokens_before, row.token_requests);
    // With the URLs held and the token valid there is nothing to wait for, and success must arrive
    // before the call returns. Only "online, valid, found before" meets this condition.
    if (row.fetched_before && row.success && row.token_requests == 0) {
      EXPECT_TRUE(got.synchronous);
    }
    // A later row makes its earlier call before its own reachable value is applied, so the network
    // has to be back by then.
    reachable_ = true;
  }
}

// A file call waits for the file service's discovery alone: a conversion
// host the configuration lacks stops only the conversions, which say it is
// not set up; a call of no service waits for no discovery.
TEST_F(Gate, ACallWaitsOnlyForTheDiscoveryItsServiceNeeds) {
  // An ASSERT inside SignIn leaves only SignIn; this wrapper ends the test as well, rather than
  // letting it go on without a user.
  ASSERT_NO_FATAL_FAILURE(SignIn());
  discovery_->drv_fails = pods::NotSetUpError(SVServicesConstants::conversionServiceNotSetUpText);
  const Outcome none = Execute(-1);
  EXPECT_TRUE(none.success);
  EXPECT_EQ(discovery_->lanthor + discovery_->drv, 0);
  const Outcome file = Execute(0);
  EXPECT_TRUE(file.success);
  EXPECT_EQ(discovery_->lanthor.load(), 1);
  EXPECT_EQ(discovery_->drv.load(), 0);
  // Both conversion services depend on the same discovery. Each call asks it again, because a
  // failure is not remembered.
  for (SVServiceType conversion : {1, 2}) {
    const Outcome got = Execute(conversion);
    EXPECT_FALSE(got.success);
    ASSERT_TRUE(got.error.has_value());
    EXPECT_TRUE(pods::IsNotSetUpError(*got.error));
    EXPECT_EQ(pods::localizedDescription(*got.error),
              "Conversions are not set up on this computer: services.json names no \"conversion\" host");
  }
  // The file service's URLs were found once; the file calls go on.
  EXPECT_EQ(discovery_->lanthor.load(), 1);
  EXPECT_TRUE(Execute(0).synchronous);
  discovery_->drv_fails.reset();
  EXPECT_TRUE(Execute(1).success);
  // Two refused calls and the one that succeeded make 3: only a discovery that succeeds is kept.
  EXPECT_EQ(discovery_->drv.load(), 3);
}

TEST_F(Gate, WithoutAClientIdItSaysSoAndSendsNothing) {
  // Replaces the client SetUp gave while the identity host stays known, so the missing client
  // alone closes the gate.
  identity_->setAuthenticationParametersWithClientID("", "");
  const Outcome got = Execute();
  ASSERT_TRUE(got.error.has_value());
  EXPECT_EQ(pods::localizedDescription(*got.error), "Cloud services are not set up on this computer");
  std::optional<platform::Error> sign_in;
  manager_->presentSignIn(false, [&sign_in](const auto& error) { sign_in = error; });
  // The fake page would have completed without an error, so a value here shows that the manager
  // answered before any page was asked for.
  ASSERT_TRUE(sign_in.has_value());
  EXPECT_EQ(pods::localizedDescription(*sign_in), "Cloud services are not set up on this computer");
  EXPECT_EQ(discovery_->lanthor.load(), 0);
  EXPECT_TRUE(server_.Requests().empty());
}

TEST_F(Gate, AuthFailuresSignInAndSignOut) {
  int failed = 0, completed = 0;
  // Neither of these is an authentication failure: the first has the right domain but code 1, the
  // second has code 0 in another domain. The domain and the code must both match before the cloud
  // page is shown.
  manager_->handleAuthFailure(ServicesNetworkError(1), 0, [&] { ++completed; }, [&] { ++failed; });
  manager_->handleAuthFailure(platform::Error(SVServicesConstants::servicesErrorDomain, 0), 0, [&] { ++completed; },
                              [&] { ++failed; });
  EXPECT_EQ(failed, 2);
  EXPECT_EQ(screens_->pages, 0);
  // Codes 0 and 2 are the gate's two signed-out answers, online and offline. Each shows the page
  // once, and the fake completes it, so completed reaches 2 while failed stays at 2.
  manager_->handleAuthFailure(ServicesNetworkError(0), 0, [&] { ++completed; }, [&] { ++failed; });
  manager_->handleAuthFailure(ServicesNetworkError(2), 0, [&] { ++completed; }, [&] { ++failed; });
  EXPECT_EQ(screens_->pages, 2);
  EXPECT_EQ(completed, 2);

  // A cancelled page reports the platform's cancel.
  screens_->sign_in_result = platform::Error("QuendalAuthErrorDomain", 1);
  std::optional<platform::Error> cancelled;
  manager_->presentSignIn(false, [&](const auto& error) { cancelled = error; });
  ASSERT_TRUE(cancelled.has_value());
  EXPECT_TRUE(pods::IsUserCancelled(*cancelled));

  // Providers without their empty entries; one not enabled ends with an error.
  auto wait = [](auto start) {
    // Turns a call that takes a completion into a value: none for success, the error otherwise.
    // Running out of time gives a "Timeout" error, so it cannot pass for a success.
    auto promise = std::make_shared<std::promise<std::optional<platform::Error>>>();
    auto future = promise->get_future();
    start([promise](const std::optional<platform::Error>& e) { promise->set_value(e); });
    return future.wait_for(std::chrono::seconds(30)) == std::future_status::ready ? future.get()
                                                                                   : platform::Error("Timeout", 0);
  };
  std::vector<std::string> providers;
  EXPECT_FALSE(wait([&](SVCompletion done) {
    manager_->enabledSocialSignInProviderIDs(
        [&providers, done](const std::vector<std::string>& ids) { providers = ids; done(std::nullopt); },
        [done](const platform::Error& e) { done(e); });
  }));
  EXPECT_EQ(providers, (std::vector<std::string>{"google", "facebook"}));
  EXPECT_TRUE(wait([&](SVCompletion done) { manager_->signInWithProvider("twitter", done); }).has_value());
  // Still 0: the provider was turned down against the enabled list before the social sign-in
  // screen was reached.
  EXPECT_EQ(screens_->social, 0);
  EXPECT_FALSE(wait([&](SVCompletion done) { manager_->signInWithProvider("google", done); }).has_value());
  EXPECT_EQ(screens_->social, 1);

  // Sign-out: the identity forgets the user, the download token goes, one notice.
  SignIn();
  manager_->setDownloadToken("download-token");
  std::atomic<int> notices{0};
  auto observer = platform::dispatch::NotificationCenter::Default().AddObserver(
      SVServicesAuthManagerConstants::notificationVDZSignedOut(), nullptr, nullptr,
      [&notices](const auto&) { ++notices; });
  manager_->signOut();
  EXPECT_FALSE(manager_->isSignedIn());
  EXPECT_FALSE(manager_->downloadToken().has_value());
  // Nobody is signed in any more, so this second call must post nothing and the count stays at 1.
  manager_->signOut();
  EXPECT_EQ(notices.load(), 1);
}

// The app's analytics over a recording client, with or without consent.
class SignInEvents : public Gate {
 protected:
  using Analytics = app::KNZFKAnalytics;
  void SetUp() override {
    Gate::SetUp();
    // Without this, a skipped Gate::SetUp would go on to change the process-wide consent and
    // analytics for a test that never runs.
    if (IsSkipped()) return;
    consented_before_ = pods::userOptInStatus.get();
    app::KNZFKAnalytics::ResetSharedForTesting();
    app::KNZFKAnalytics::SetCohortDraw([] { return 1; });
    pods::userOptInStatus.set(true);
    analytics_ = app::KNZFKAnalytics::Make(client_);
    // Drops whatever was recorded while the analytics was being made, so the first Sent holds only
    // what the test caused.
    client_->clear();
    // Removed so that finding the key after a sign-in proves the sign-in wrote it.
    platform::settings::UserDefaults::Standard().RemoveObject(KNServicesAccountManager::kCachedServiceAccountInfoKey);
  }
  void TearDown() override {
    app::KNZFKAnalytics::ResetSharedForTesting();
    app::KNZFKAnalytics::SetCohortDraw(nullptr);
    pods::userOptInStatus.set(consented_before_);
    platform::settings::UserDefaults::Standard().RemoveObject(KNServicesAccountManager::kCachedServiceAccountInfoKey);
    platform::settings::UserDefaults::Standard().RemoveObject(SVServicesAuthManagerConstants::tokenExpirationKey);
    Gate::TearDown();
  }
  // The events sent, each with its failure code when it has one.
  std::vector<std::string> Sent() {
    std::vector<std::string> sent;
    for (const auto& call : client_->calls()) {
      if (call.operation != "trackAction") continue;
      const auto code = call.data.find(Analytics::SUSI_FAILURE_KEY());
      // A failure reads as the event name, a space and the code, as in the cancelled sign-up's
      // name followed by " 3072"; an event without a code is the name alone.
      sent.push_back(call.name + (code != call.data.end() && code->second.string() ? " " + *code->second.string() : ""));
    }
    // Emptied on each read, so every Sent covers just the steps since the one before.
    client_->clear();
    return sent;
  }
  std::shared_ptr<pods::RecordingAnalyticsClient> client_ = std::make_shared<pods::RecordingAnalyticsClient>();
  std::shared_ptr<app::KNZFKAnalytics> analytics_;
  bool consented_before_ = false;
};

TEST_F(SignInEvents, SignInsAndSignOutTellTheAppsAnalytics) {
  // The identity page signs in: tapped, then success with the source;
  // the cloud store is recorded as not signed in before.
  manager_->presentSignIn(false, nullptr);
  EXPECT_EQ(Sent(), (std::vector<std::string>{Analytics::SUSI_SIGN_IN_QUENDAL(), Analytics::SUSI_SIGN_IN_QUENDAL_SUCCESS()}));
  EXPECT_EQ(app::susiSource.get(), std::optional<std::string>(Analytics::SUSI_SOURCE_QUENDAL()));
  // The record exists and yet says there is no account, which is different from nothing having
  // been recorded.
  EXPECT_TRUE(platform::settings::UserDefaults::Standard().ObjectForKey(KNServicesAccountManager::kCachedServiceAccountInfoKey));
  EXPECT_FALSE(KNServicesAccountManager::shared().accountExistsForService(KNServicesAccountTypeZefira));
  // A cancelled sign-up: its failure with the platform's cancel code.
  screens_->sign_in_result = platform::Error("QuendalAuthErrorDomain", 1);
  manager_->presentSignIn(true, [](const auto&) {});
  EXPECT_EQ(Sent(), (std::vector<std::string>{Analytics::SUSI_SIGN_UP_QUENDAL(),
                                              std::string(Analytics::SUSI_SIGN_UP_QUENDAL_FAILURE()) + " 3072"}));

  // Google through the enabled providers: tapped, then success and source.
  std::promise<std::optional<platform::Error>> social;
  manager_->signInWithProvider("google", [&social](const auto& error) { social.set_value(error); });
  auto result = social.get_future();
  ASSERT_EQ(result.wait_for(std::chrono::seconds(30)), std::future_status::ready);
  EXPECT_FALSE(result.get());
  EXPECT_EQ(Sent(), (std::vector<std::string>{Analytics::SUSI_SIGN_IN_GOOGLE(), Analytics::SUSI_SIGN_IN_GOOGLE_SUCCESS()}));
  EXPECT_EQ(app::susiSource.get(), std::optional<std::string>(Analytics::SUSI_SOURCE_GOOGLE()));

  // Sign-out of a signed-in user: its success, the source none; signed
  // out already, nothing.
  SignIn();
  manager_->signOut();
  EXPECT_EQ(Sent(), (std::vector<std::string>{Analytics::SUSI_SIGN_OUT_SUCCESS()}));
  EXPECT_EQ(app::susiSource.get().value_or(""), "");
  manager_->signOut();
  EXPECT_TRUE(Sent().empty());

  // Without the user's consent nothing is sent.
  pods::userOptInStatus.set(false);
  // Lets the page succeed again. With consent the same call sent two events at the start of this
  // test, so an empty list now comes from the consent alone.
  screens_->sign_in_result.reset();
  manager_->presentSignIn(false, nullptr);
  EXPECT_TRUE(Sent().empty());
}

TEST_F(SignInEvents, ReloginOnlyForAUserSignedInUnderEarlierData) {
  int completions = 0;
  // Without the mark the completion must not run at all, not even with an error.
  manager_->performRelogin([&](const auto&) { ++completions; });
  EXPECT_EQ(completions, 0);
  EXPECT_TRUE(Sent().empty());
  // Earlier data's mark, a date: it goes before the sign-in page shows.
  platform::settings::UserDefaults::Standard().SetObject(SVServicesAuthManagerConstants::tokenExpirationKey,
                                                         platform::settings::Value(platform::settings::Date{1.5e9}));
  EXPECT_TRUE(SVServicesAuthManager::wasLoggedIn());
  // Adds 1 for a success and 100 for an error, so a total of 1 means exactly one completion,
  // without an error.
  manager_->performRelogin([&](const auto& error) { completions += error ? 100 : 1; });
  EXPECT_EQ(completions, 1);
  EXPECT_FALSE(SVServicesAuthManager::wasLoggedIn());
  EXPECT_EQ(Sent(), (std::vector<std::string>{Analytics::SUSI_SIGN_IN_QUENDAL(), Analytics::SUSI_SIGN_IN_QUENDAL_SUCCESS()}));
  // Another kind of value is no mark.
  platform::settings::UserDefaults::Standard().SetObject(SVServicesAuthManagerConstants::tokenExpirationKey,
                                                         platform::settings::Value("2020-01-01"));
  EXPECT_FALSE(SVServicesAuthManager::wasLoggedIn());
}

// Under tests/support/with_fake_secret_service.sh: a keyring that never
// answers ("silent"), dismisses its prompts ("dismiss") or leaves them
// unanswered ("unprompted").
TEST(CloudTokensUnderAKeyringThatKeepsNothing, TheDownloadTokenHoldsForTheRun) {
  const char* mode = std::getenv("FOLIVO_FAKE_SECRET_SERVICE");
  if (!mode) GTEST_SKIP() << "no fake keyring (run through tests/support/with_fake_secret_service.sh)";
  const std::filesystem::path folder = std::filesystem::path(std::getenv("XDG_DATA_HOME")) / "cloud-keyring-secrets";
  // Clears what an earlier run left, since a token file from then would look like one kept by this
  // run.
  std::filesystem::remove_all(folder);
  platform::secrets::SecretStore store(
      {true, folder.string(), std::chrono::milliseconds(500), std::chrono::milliseconds(1000)});
  platform::dispatch::DispatchQueue queue("cloud keyring test");
  pods::QuendalUXAuthManager::Options options;
  options.store = &store;
  options.queue = &queue;
  pods::QuendalUXAuthManager identity(std::move(options));
  SVServicesAuthManager manager(identity, store, [] { return true; });
  // The app asks the keyring first who is signed in; none is.
  EXPECT_FALSE(identity.isAuthenticated());
  // Asks before anything is set. The manager now knows there is no token, and the set below has to
  // replace that remembered answer as well as try to store the new one.
  EXPECT_FALSE(manager.downloadToken().has_value());
  const auto start = std::chrono::steady_clock::now();
  manager.setDownloadToken(std::string("download-token-1"));
  // Even a keyring that never answers may hold the caller up only for a bounded time.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(12));
  // Held for this run, kept or not.
  EXPECT_EQ(manager.downloadToken(), "download-token-1");
  // A later run finds it in the owner-only files only when the keyring
  // never answered, as without one.
  platform::secrets::SecretStore files({false, folder.string()});
  // Reads the same folder without the keyring, to see what reached the files. Only "silent" leaves
  // the token there; when prompts are dismissed or left unanswered, nothing is written in its
  // place.
  EXPECT_EQ(files.Lookup(pods::QuendalUXAuthManager::kSecretService, SVServicesAuthManagerConstants::downloadTokenAccount),
            std::string_view(mode) == "silent" ? std::optional<std::string>("download-token-1") : std::nullopt);
  // Clearing has to reach both places: the value held for the run and, in the silent case, the
  // file written above.
  manager.setDownloadToken(std::nullopt);
  EXPECT_FALSE(manager.downloadToken().has_value());
  EXPECT_FALSE(files.Lookup(pods::QuendalUXAuthManager::kSecretService, SVServicesAuthManagerConstants::downloadTokenAccount)
                   .has_value());
}

TEST(KNIMS, OneInstance) { EXPECT_EQ(&KNIMS::shared(), &KNIMS::shared()); }

}  // namespace
}  // namespace folivo
