/*
 * Drives the REST client, the OAuth API and the web sign-in's redirect handling against a local
 * test server, and checks both what the caller receives and what the server recorded. The ESign
 * fixture enters that server as the production host and supplies a clock that the tests move by
 * hand to make sessions expire. REST operations are started in a block on the client's queue;
 * their completions fulfil a Waiter's promise while the test thread blocks on its future. Waiting
 * therefore has to happen off the queue, or the completion could not run. Many checks index the
 * recorded requests, so they depend on how many requests came before, the sign-in exchange
 * included.
 */
#include "pods/esign/zfk_esign_services.h"
#include "pods/esign/zfk_esign_oauth_authorization.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>
#include <set>

#include "platform/dispatch/dispatch_queue.h"
#include "platform/net/http_client.h"
#include "platform/settings/user_defaults.h"
#include "pods/building-blocks/categories.h"
#include "pods/networking/zfk_service_error.h"
#include "pods/networking/zfk_url_strings.h"
#include "tests/support/test_server.h"

namespace pods {
namespace {

using folivo::testing::TestServer;
using platform::settings::Value;
namespace fs = std::filesystem;

// Waits for one completion, 30 seconds at most.
template <class Result>
class Waiter {
 public:
  // The closure shares ownership of the promise, so a completion that arrives after the Waiter is
  // gone still writes to live state. A second call throws std::future_error, so an operation that
  // reports twice does not pass unnoticed.
  std::function<void(Result)> done() {
    return [promise = promise_](Result result) { promise->set_value(std::move(result)); };
  }
  // Empty when nothing arrived in time, which turns a lost completion into a failed assertion
  // instead of a hang. Call it once per Waiter after a result: future_.get() leaves the future
  // without a state to wait on.
  std::optional<Result> get() {
    // Bounded against a hang only: the test server shares a busy machine.
    if (future_.wait_for(std::chrono::seconds(120)) != std::future_status::ready) return std::nullopt;
    return future_.get();
  }

 private:
  // Has to stay declared before future_, whose initialiser takes the future from this promise;
  // members are initialised in the order of declaration.
  std::shared_ptr<std::promise<Result>> promise_ = std::make_shared<std::promise<Result>>();
  std::future<Result> future_ = promise_->get_future();
};

// What a model completion reported, kept as one value for a Waiter: the model first, the error
// second.
template <class Model>
using Outcome = std::pair<std::shared_ptr<Model>, std::optional<platform::Error>>;

// Hands start a completion to pass to an operation, then blocks for the outcome. An empty result
// means no answer in time; an answer still has to be checked for its error, as in "me &&
// !me->second". Model has to be named by the caller, since it cannot be deduced from a lambda.
template <class Model>
std::optional<Outcome<Model>> WaitFor(const std::function<void(ZFKESignServices::ModelCompletion<Model>)>& start) {
  Waiter<Outcome<Model>> waiter;
  auto done = waiter.done();
  // Copies the error into the pair: the completion gets it by reference, which need not outlive
  // the call, while the waiting thread reads it later.
  start([done](std::shared_ptr<Model> model, const std::optional<platform::Error>& error) { done({model, error}); });
  return waiter.get();
}

// The two optionals mean different things: the outer one is empty when no completion came in time,
// the inner one is empty when the operation succeeded. A test of the outer one alone shows that an
// answer came, not that it was good.
std::optional<std::optional<platform::Error>> WaitForStatus(
    const std::function<void(ZFKESignServices::StatusCompletion)>& start) {
  Waiter<std::optional<platform::Error>> waiter;
  auto done = waiter.done();
  start([done](const std::optional<platform::Error>& error) { done(error); });
  return waiter.get();
}

// Compares whole paths, so counting "/api/rest/v5/users/me" leaves out
// "/api/rest/v5/users/me/settings".
std::size_t Count(const std::vector<TestServer::Request>& requests, const std::string& path) {
  return static_cast<std::size_t>(
      std::count_if(requests.begin(), requests.end(), [&](const auto& r) { return r.path == path; }));
}

// Decodes a form body with a parser independent of the code that encoded it. Each name maps to the
// list of its values, so a field sent twice shows as two entries and a blank one as an empty
// string. When the parser cannot run, the map is empty and the caller's comparison fails.
std::map<std::string, std::vector<std::string>> ParsedForm(const std::string& body) {
  // Python's own reading of the form, as RFC 6749's servers read it.
  const fs::path file = fs::temp_directory_path() / ("esign-form-" + std::to_string(getpid()));
  // The temporary stream is destroyed at the end of this statement, which flushes and closes the
  // file before Python opens it.
  std::ofstream(file) << body;
  const std::string command = "/usr/bin/python3 -c 'import json,sys,urllib.parse; print(json.dumps(urllib.parse.parse_qs(open(sys.argv[1]).read(), keep_blank_values=True)))' " + file.string();
  std::string output;
  if (FILE* pipe = popen(command.c_str(), "r")) {
    char buffer[4096];
    while (std::size_t n = fread(buffer, 1, sizeof buffer, pipe)) output.append(buffer, n);
    pclose(pipe);
  }
  fs::remove(file);
  std::map<std::string, std::vector<std::string>> form;
  // With exceptions off, unreadable output gives a discarded value that is not an object, so it
  // falls through to the empty map.
  const nlohmann::json parsed = nlohmann::json::parse(output, nullptr, false);
  if (parsed.is_object())
    for (const auto& [name, values] : parsed.items()) form[name] = values.get<std::vector<std::string>>();
  return form;
}

// False for a timeout as well as for an error, so one assertion covers both.
bool Succeeded(const std::optional<std::optional<platform::Error>>& outcome) { return outcome && !*outcome; }

// The requests' completion queue lives as long as the program: a request a
// failed test left under way may still answer after its test has ended.
platform::dispatch::DispatchQueue& CompletionQueue() {
  static platform::dispatch::DispatchQueue queue{"esign test"};
  return queue;
}

// Google Test builds a new fixture for every test, so each one starts with its own server, an
// empty request log and the clock at its starting value. The completion queue and the standard
// user defaults are shared by the tests of the process.
class ESign : public ::testing::Test {
 protected:
  // The skip has to come first: GTEST_SKIP returns from here, so without a server no setting is
  // changed and api_ stays null.
  void SetUp() override {
    if (!server_.skip_reason().empty()) GTEST_SKIP() << server_.skip_reason();
    // Lets the HTTP client accept the test server's certificate. The standard defaults outlive the
    // fixture, which is why TearDown takes the setting out again.
    platform::settings::UserDefaults::Standard().SetObject(platform::net::kCAFileSetting, server_.ca_file());
    // Ends in a slash, the form in which the server names the API host, so the tests can compare a
    // session's apiAccessPoint with it directly.
    base_ = server_.origin() + "/";
    // Environment 0, which the tests use throughout, resolves to the entries under "production".
    // That makes the test server both the master base URI and a host to which a token may go.
    hosts_.rest["production"] = base_;
    hosts_.oauth["production"] = {server_.origin(), server_.origin() + "/"};
    oauth_configuration_ =
        ZFKESignOAuthConfiguration::configurationForEnvironment(0, "esign-test", "esign-secret", &hosts_);
    api_ = std::make_shared<ZFKESignOAuthAPI>(oauth_configuration_, Options());
  }
  // Runs after a skipped SetUp too, so it must not rely on anything built past the skip.
  void TearDown() override {
    platform::settings::UserDefaults::Standard().RemoveObject(platform::net::kCAFileSetting);
  }
  // The clock is read at each call, not copied, so moving now_ changes the time for clients and
  // sessions that already exist.
  ZFKESignClientOptions Options() {
    return {&queue_, [this] { return now_.load(); }};
  }
  // With a token the client sends that one; with std::nullopt the token comes from the session a
  // test puts into the configuration. The client shares api_, so its token refreshes reach the
  // same test server and are counted there.
  std::shared_ptr<ZFKESignServices> Client(std::optional<std::string> token, std::optional<std::string> client_id) {
    auto configuration = ZFKESignConfiguration::configWithServerEnvironment(0, token, client_id, &hosts_);
    configuration->oauthAPI = api_;
    return ZFKESignServices::initWithConfiguration(configuration, Options());
  }
  // Trades the IMS token for a session and blocks for the answer, so it must not be called on the
  // queue. Null stands for an error and for a timeout alike, since the error is dropped here.
  std::shared_ptr<ZFKESignOAuthSession> Exchange() {
    Waiter<std::shared_ptr<ZFKESignOAuthSession>> waiter;
    auto done = waiter.done();
    api_->postTokenExchangeRequestForIMSToken("ims-token", "folivo-test",
                                              [done](auto session, const auto&) { done(session); });
    return waiter.get().value_or(nullptr);
  }
  // A client signed in through the exchange.
  std::shared_ptr<ZFKESignServices> SignedInClient() {
    // The exchange is itself a recorded request. In a test that signs in first, requests[0] is the
    // exchange and the first REST call is requests[1].
    auto client = Client(std::nullopt, "client-header");
    client->configuration()->oauthSession = Exchange();
    return client;
  }

  // Declared first, so it is running before the other members are built and is destroyed after
  // them.
  TestServer server_{{"esign_service", true, 400, 600, "tests/support/test_server.py"}};
  // A reference, so the end of a test does not destroy the queue under a request still under way.
  platform::dispatch::DispatchQueue& queue_ = CompletionQueue();
  // The time in seconds. It is atomic because the client may read the clock on the queue while the
  // test thread moves it.
  std::atomic<double> now_{1'800'000'000};
  std::string base_;
  ESignHosts hosts_;
  std::shared_ptr<ZFKESignOAuthConfiguration> oauth_configuration_;
  std::shared_ptr<ZFKESignOAuthAPI> api_;
};

// Fixes the boundary of the lifetime: with the clock at 1,800,000,000 and a lifetime of 3600
// seconds, the session is still available at 1,800,003,600 and no longer at 1,800,003,601.
TEST_F(ESign, ExchangeGivesASessionAvailableForItsLifetime) {
  const auto session = Exchange();
  ASSERT_TRUE(session);
  EXPECT_TRUE(session->accessToken && session->refreshToken);
  EXPECT_EQ(session->apiAccessPoint, base_);
  EXPECT_EQ(session->tokenType, "Bearer");
  EXPECT_TRUE(session->resourceAvailable());
  now_ = now_ + 3600;
  EXPECT_TRUE(session->resourceAvailable());
  now_ = now_ + 1;
  EXPECT_FALSE(session->resourceAvailable());
  const auto requests = server_.Requests();
  ASSERT_EQ(requests.size(), 1u);
  // The session came from one request to the exchange endpoint; the body is compared as parsed
  // JSON, so neither the order of the keys nor the spacing matters.
  EXPECT_EQ(requests[0].path, "/oauth/exchange/access_token_for_sync");
  EXPECT_EQ(nlohmann::json::parse(requests[0].body),
            nlohmann::json::parse(R"({"ims_client_id": "folivo-test", "ims_access_token": "ims-token",
                                      "es_client_id": "esign-test", "es_client_secret": "esign-secret"})"));
  EXPECT_EQ(requests[0].headers.at("content-type"), "application/json");
}

// Takes a session through its archive and through the secret store. A missing API host has to come
// back missing, not as an empty string, and data that is no archive gives null instead of an
// exception.
TEST_F(ESign, TheSessionArchiveKeepsItsFieldsAndLivesInTheSecretStore) {
  ZFKESignOAuthSession session;
  session.tokenType = "Bearer";
  session.accessToken = "at";
  session.expirationDate = platform::settings::Date{1.8e9};
  session.refreshToken = "rt";
  session.apiAccessPoint = "https://api.example.org/";
  auto back = ZFKESignOAuthSession::unarchive(session.archivedData());
  ASSERT_TRUE(back);
  EXPECT_EQ(back->tokenType, "Bearer");
  EXPECT_EQ(back->accessToken, "at");
  EXPECT_EQ(back->expirationDate, session.expirationDate);
  EXPECT_EQ(back->refreshToken, "rt");
  EXPECT_EQ(back->apiAccessPoint, session.apiAccessPoint);
  // Clears the one optional field and archives again, so the same session covers both forms, with
  // and without a host.
  session.apiAccessPoint.reset();
  EXPECT_EQ(ZFKESignOAuthSession::unarchive(session.archivedData())->apiAccessPoint, std::nullopt);
  EXPECT_EQ(ZFKESignOAuthSession::unarchive("{not an archive"), nullptr);

  // XDG_DATA_HOME has to be set when the tests run. The folder is emptied first so that an entry
  // of an earlier run cannot satisfy the load below.
  const fs::path folder = fs::path(std::getenv("XDG_DATA_HOME")) / "esign-secrets";
  fs::remove_all(folder);
  platform::secrets::SecretStore store({false, folder.string()});
  ASSERT_TRUE(session.storeInSecretStore(store, "user@example.org"));
  EXPECT_EQ(ZFKESignOAuthSession::loadFromSecretStore(store, "user@example.org")->accessToken, "at");
  for (const auto& entry : fs::recursive_directory_iterator(folder))
    if (entry.is_regular_file()) {
      // The mask keeps the nine permission bits, and the comparison is exact: read and write for
      // the owner, nothing for group or others.
      EXPECT_EQ(fs::status(entry).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
    }
}

// Sends values that break a form when they are not encoded, and reads the bodies back with Python.
// Each call is waited for before the next is made, which fixes the order of the recorded requests.
TEST_F(ESign, OAuthFormsReadAsRFC6749HasThem) {
  Waiter<std::optional<platform::Error>> token_waiter;
  auto token_done = token_waiter.done();
  // api_ shares this configuration object, so a redirect URI set now still goes into the token
  // request.
  oauth_configuration_->redirectURI = "https://signin.folivo.invalid/esign";
  // Sent raw, "a code&with=signs" would end at the "&" and add a field named "with". The exact map
  // comparison below catches both the cut value and the extra field.
  api_->postTokenRequestForAuthorizationCode("a code&with=signs",
                                             [token_done](auto, const auto& error) { token_done(error); });
  ASSERT_TRUE(token_waiter.get());  // the code is unknown: an OAuth error
  Waiter<std::optional<platform::Error>> revoke_waiter;
  auto revoke_done = revoke_waiter.done();
  // In a form a bare "+" reads as a space, so it has to be sent as %2B for the server to see
  // "tok+en" again.
  api_->postRevokeRequestForToken("tok+en", [revoke_done](const auto& error) { revoke_done(error); });
  ASSERT_TRUE(Succeeded(revoke_waiter.get()));
  // Without a completion there is nothing to wait on; the test waits until the server has recorded
  // the third request instead.
  api_->postRevokeRequestForToken("no completion");
  ASSERT_TRUE(server_.WaitForRequests(3));
  const auto requests = server_.Requests();
  const auto token = ParsedForm(requests[0].body);
  EXPECT_EQ(token, (std::map<std::string, std::vector<std::string>>{{"grant_type", {"authorization_code"}},
                                                                     {"client_id", {"esign-test"}},
                                                                     {"client_secret", {"esign-secret"}},
                                                                     {"redirect_uri", {"https://signin.folivo.invalid/esign"}},
                                                                     {"code", {"a code&with=signs"}}}));
  EXPECT_EQ(requests[0].path, "/oauth/token");
  EXPECT_EQ(requests[0].headers.at("content-type"), "application/x-www-form-urlencoded");
  EXPECT_EQ(ParsedForm(requests[1].body), (std::map<std::string, std::vector<std::string>>{{"token", {"tok+en"}}}));
  EXPECT_EQ(requests[2].path, "/oauth/revoke");
}

// An error answer gives no response object, only an error in the services' domain. Its HTTP
// status, OAuth code and message are read through the general service error helpers, and the
// parsed answer travels with it as the payload.
TEST_F(ESign, ErrorAnswersOfOAuthAreCodeTwoWithTheirPayload) {
  Waiter<std::pair<bool, std::optional<platform::Error>>> waiter;
  auto done = waiter.done();
  api_->postRefreshRequestForToken("unknown", [done](auto response, const auto& error) { done({response != nullptr, error}); });
  const auto outcome = waiter.get();
  ASSERT_TRUE(outcome && outcome->second);
  EXPECT_FALSE(outcome->first);
  const platform::Error& error = *outcome->second;
  EXPECT_EQ(error.domain(), kZFKESignServicesErrorDomain);
  EXPECT_EQ(error.code(), ZFKESignErrorCodeOAuth);
  EXPECT_EQ(serviceHTTPStatusCode(error), 401u);
  EXPECT_EQ(serviceErrorCode(error), "invalid_grant");
  EXPECT_EQ(serviceErrorMessage(error), "unknown refresh token");
  EXPECT_TRUE(std::dynamic_pointer_cast<ZFKESignOAuthErrorResponse>(serviceErrorPayload(error)));
}

// Hostile or broken answers of the exchange end in clear errors, never in a session without tokens.
TEST_F(ESign, AnExchangeAnswerWithoutAnAccessTokenIsAnError) {
  // Each row is an answer from which no usable access token can be read: a wrong shape, a missing
  // or wrongly typed token, cut-off JSON, a wrong media type, an empty body or a server error.
  const struct {
    const char* body;
    const char* type;
    int status;
  } rows[] = {
      {"[1, 2]", "application/json", 200},
      {"{}", "application/json", 200},
      {R"({"access_token": 12, "expires_in": 3600})", "application/json", 200},
      {R"({"access_token": "at", "expires_in": )", "application/json", 200},  // truncated
      {"<html>no</html>", "text/html", 200},
      {"", "application/json", 200},
      {R"({"error_code": "x"})", "application/json", 500},
  };
  for (const auto& row : rows) {
    // Adds the row's body to the failure message, since the assertions are the same for every row.
    SCOPED_TRACE(row.body);
    server_.Control({{"body", row.body}, {"content_type", row.type}, {"status", row.status}});
    Waiter<std::pair<bool, std::optional<platform::Error>>> waiter;
    auto done = waiter.done();
    api_->postTokenExchangeRequestForIMSToken("ims", "folivo-test",
                                              [done](auto session, const auto& error) { done({session != nullptr, error}); });
    const auto outcome = waiter.get();
    ASSERT_TRUE(outcome);
    EXPECT_FALSE(outcome->first);
    ASSERT_TRUE(outcome->second);
    // A caller may show this text to the user, so an error without a description counts as a
    // failure too.
    EXPECT_FALSE(localizedDescription(*outcome->second).empty());
  }
  // A huge answer is cut at the request layer's limit, not held.
  server_.Control({{"body_size", 20 << 20}});
  Waiter<std::optional<platform::Error>> waiter;
  auto done = waiter.done();
  api_->postTokenExchangeRequestForIMSToken("ims", "folivo-test", [done](auto, const auto& error) { done(error); });
  const auto huge = waiter.get();
  ASSERT_TRUE(huge && *huge);
  // The body is 20 << 20, or 20,971,520 bytes, which is over the limit of the request layer. The
  // error has to be the one for the length, not one from parsing a cut body.
  EXPECT_EQ((*huge)->code(), platform::net::kNetDataLengthExceedsMaximum);
}

// An empty client id stops the OAuth calls before the network: the exchange reports the "not
// configured" text through its completion, and the authorisation page is handed over as nothing.
TEST_F(ESign, WithoutAClientIdNothingIsSentAndTheMessageSays) {
  auto unset = ZFKESignOAuthConfiguration::configurationForEnvironment(0, "", "", &hosts_);
  ZFKESignOAuthAPI api(unset, Options());
  Waiter<std::optional<platform::Error>> waiter;
  auto done = waiter.done();
  api.postTokenExchangeRequestForIMSToken("ims", "folivo-test", [done](auto, const auto& error) { done(error); });
  const auto outcome = waiter.get();
  ASSERT_TRUE(outcome && *outcome);
  EXPECT_EQ(localizedDescription(**outcome), kESignNotConfiguredText);
  // getWebAuthorizationRequest calls back before it returns, so a plain local captured by
  // reference is enough and the flag can be checked straight away.
  bool called = false;
  api.getWebAuthorizationRequest([&](const std::optional<std::string>& url) {
    called = true;
    EXPECT_EQ(url, std::nullopt);
  });
  EXPECT_TRUE(called);
  EXPECT_TRUE(server_.Requests().empty());
  // Relies on the settings of the test run holding no client id for this environment.
  EXPECT_FALSE(ZFKESignOAuthConfiguration::configurationFromSettings(0, &hosts_)->isConfigured());
}

// The state ties a redirect to the request that caused it, so it has to be new for each page and
// hard to guess. A thousand pages have to give a thousand different states.
TEST_F(ESign, TheAuthorisationPageCarriesAFreshStateEveryTime) {
  std::set<std::string> states;
  for (int i = 0; i < 1000; ++i) {
    std::optional<std::string> url;
    api_->getWebAuthorizationRequest([&](const std::optional<std::string>& page) { url = page; });
    ASSERT_TRUE(url);
    if (i == 0) {
      // rfind with position 0 looks for a match at the start only, so this is a prefix test.
      EXPECT_EQ(url->rfind(server_.origin() + "/public/oauth?", 0), 0u);
      // Without scope and redirect URI only these three.
      std::set<std::string> names;
      std::stringstream query(url->substr(url->find('?') + 1));
      // Splits the query at "&" and keeps the text before each "=". An optional parameter that is
      // unset has to be left out, not sent empty.
      for (std::string item; std::getline(query, item, '&');) names.insert(item.substr(0, item.find('=')));
      EXPECT_EQ(names, (std::set<std::string>{"client_id", "response_type", "state"}));
    }
    ASSERT_TRUE(api_->lastAuthorizationState());
    // A base64url character carries 6 bits: 22 characters hold 132 bits, while 21 would hold 126
    // and fall short of 128.
    EXPECT_GE(api_->lastAuthorizationState()->size(), 22u);  // at least 128 bits in base64url
    states.insert(*api_->lastAuthorizationState());
  }
  EXPECT_EQ(states.size(), 1000u);
}

// A base with and without its final slash has to give the same URL, with exactly one slash before
// "api". The second half shows that both kinds of base URI are known without any request.
TEST_F(ESign, URLsWithAndWithoutTheBasesSlash) {
  EXPECT_EQ(ZFKESignServices::urlWithBase("https://a.example/", "v5", "users/me"), "https://a.example/api/rest/v5/users/me");
  EXPECT_EQ(ZFKESignServices::urlWithBase("https://a.example", "v5", "users/me"), "https://a.example/api/rest/v5/users/me");
  auto client = Client(std::nullopt, std::nullopt);
  client->configuration()->oauthSession = std::make_shared<ZFKESignOAuthSession>();
  client->configuration()->oauthSession->apiAccessPoint = "https://user.example/";
  EXPECT_EQ(client->baseURIWithType("master"), base_);
  EXPECT_EQ(client->baseURIWithType("api_access_point"), "https://user.example/");
}

// The client has no session, so it has to discover its API host. Ten requests that need it at the
// same time share one discovery, and all ten are then sent.
TEST_F(ESign, ADiscoveryServesTenRequestsAndHeadersAreBare) {
  auto client = Client("fixed-token", "client-header");
  std::vector<Waiter<Outcome<ZFKESignUserDetailsInfo>>> waiters(10);
  // Starting all ten inside one queue block keeps the discovery's completion from running between
  // them, so each request finds the host still unknown. Started one by one, later requests could
  // find it already there and the test would prove less.
  queue_.Sync([&] {
    for (auto& waiter : waiters) {
      auto done = waiter.done();
      client->getUserInfoWithCompletion([done](auto model, const auto& error) { done({model, error}); });
    }
  });
  for (auto& waiter : waiters) {
    const auto outcome = waiter.get();
    ASSERT_TRUE(outcome);
    ASSERT_FALSE(outcome->second);
    EXPECT_EQ(outcome->first->email.get(), "user@example.org");
  }
  const auto requests = server_.Requests();
  EXPECT_EQ(Count(requests, "/api/rest/v5/base_uris"), 1u);
  EXPECT_EQ(Count(requests, "/api/rest/v5/users/me"), 10u);
  // The user requests wait for the discovery, so the last recorded request is one of them.
  const auto& me = requests.back();
  // The token stands alone in its header, without a "Bearer" before it.
  EXPECT_EQ(me.headers.at("access-token"), "fixed-token");
  EXPECT_EQ(me.headers.at("x-api-client-id"), "client-header");
  EXPECT_EQ(me.headers.at("accept"), "application/json");
}

// Counts how often the client reports a refresh. The counter is atomic because the client calls
// the delegate on its own queue while the test thread reads it.
class CountingDelegate : public ZFKESignServicesDelegate {
 public:
  void eSignServicesRefreshedSession(ZFKESignServices&, const std::shared_ptr<ZFKESignOAuthSession>&) override {
    ++refreshed;
  }
  std::atomic<int> refreshed{0};
};

// Requests that find the session expired wait for a single refresh and then go out with the new
// token. The delegate hears of that refresh once, not once per waiting request.
TEST_F(ESign, TenRequestsOnAnExpiredSessionWaitForOneRefresh) {
  auto client = SignedInClient();
  ASSERT_TRUE(client->configuration()->oauthSession);
  const std::string old_token = *client->configuration()->oauthSession->accessToken;
  // The client holds its delegate weakly, so this local is what keeps the delegate alive for the
  // test.
  auto delegate = std::make_shared<CountingDelegate>();
  client->setDelegate(delegate);
  // Moves 7200 seconds on, past the session's lifetime of 3600, without any real waiting.
  now_ = now_ + 7200;  // expired
  std::vector<Waiter<Outcome<ZFKESignUserSettings>>> waiters(10);
  // One block again, so the ten requests are queued up before the refresh can be answered.
  queue_.Sync([&] {
    for (auto& waiter : waiters) {
      auto done = waiter.done();
      client->getUserSettingsWithCompletion([done](auto model, const auto& error) { done({model, error}); });
    }
  });
  for (auto& waiter : waiters) {
    const auto outcome = waiter.get();
    ASSERT_TRUE(outcome);
    ASSERT_FALSE(outcome->second);
    EXPECT_EQ(outcome->first->accountHasPods.get(), 1);
    EXPECT_TRUE(outcome->first->hybridWorkflowEnabled.get());
  }
  const auto requests = server_.Requests();
  EXPECT_EQ(Count(requests, "/oauth/refresh"), 1u);
  // The session already names its API host, so expiry leads to a refresh and not to a discovery.
  EXPECT_EQ(Count(requests, "/api/rest/v5/base_uris"), 0u);
  EXPECT_EQ(delegate->refreshed.load(), 1);
  const std::string new_token = *client->configuration()->oauthSession->accessToken;
  EXPECT_NE(new_token, old_token);
  // Looks at every settings request: one that slipped out with the old token would show here even
  // if its answer had been good.
  for (const auto& request : requests)
    if (request.path == "/api/rest/v5/users/me/settings") {
      EXPECT_EQ(request.headers.at("access-token"), new_token);
    }
  // The new expiry is reckoned from the moved clock, so the refreshed session is available at the
  // later time.
  EXPECT_TRUE(client->configuration()->oauthSession->resourceAvailable());
}

// A session's API host is data from a server, so it is checked against the configured hosts before
// a token is sent. Both refusals must leave the server's request count unchanged, which shows that
// nothing was sent.
TEST_F(ESign, ATokenGoesOnlyToTheConfiguredHosts) {
  auto client = SignedInClient();
  // The same server under a name the configuration does not give.
  client->configuration()->oauthSession->apiAccessPoint = "https://localhost:" + std::to_string(server_.port()) + "/";
  // Taken after the sign-in, so the exchange is in the count and only new requests would change
  // it.
  const std::size_t before = server_.Requests().size();
  const auto outcome = WaitFor<ZFKESignUserDetailsInfo>(
      [&](auto done) { queue_.Sync([&] { client->getUserInfoWithCompletion(done); }); });
  ASSERT_TRUE(outcome && outcome->second);
  EXPECT_EQ(outcome->second->code(), ZFKESignErrorCodeNoAPIHost);
  // An address with plain http is refused as well, since the token would travel unencrypted.
  client->configuration()->oauthSession->apiAccessPoint = "http://127.0.0.1:" + std::to_string(server_.port()) + "/";
  const auto plain = WaitFor<ZFKESignUserDetailsInfo>(
      [&](auto done) { queue_.Sync([&] { client->getUserInfoWithCompletion(done); }); });
  ASSERT_TRUE(plain && plain->second);
  EXPECT_EQ(server_.Requests().size(), before);
  ESignHosts domains;
  // A configured domain covers itself and its subdomains, whatever the case or the port. The match
  // has to begin at a dot: "evilsign.example.org" ends in the same letters but is another host. A
  // domain that merely starts the host name does not count, and a URL with user information is
  // refused.
  domains.domains = {"sign.example.org"};
  EXPECT_TRUE(ZFKESignTrustsURL(domains, "https://api.na1.sign.example.org/"));
  EXPECT_TRUE(ZFKESignTrustsURL(domains, "https://SIGN.example.org:8443/"));
  EXPECT_FALSE(ZFKESignTrustsURL(domains, "https://evilsign.example.org/"));
  EXPECT_FALSE(ZFKESignTrustsURL(domains, "https://sign.example.org.evil.net/"));
  EXPECT_FALSE(ZFKESignTrustsURL(domains, "https://user@sign.example.org/"));
}

// Follows one profile through its life: not there, written, read back, deleted, not there again.
// Signature and initials have separate endpoints, so deleting the one is checked on that one.
TEST_F(ESign, SignatureProfileReadWriteDelete) {
  auto client = SignedInClient();
  auto missing = WaitFor<ZFKESignSignatureInfo>([&](auto done) { queue_.Sync([&] { client->getSignatureWithCompletion(done); }); });
  ASSERT_TRUE(missing && missing->second);
  // A profile that does not exist arrives as an error, which callers tell from a real failure with
  // this test. Its payload still carries a date.
  EXPECT_TRUE(isSignatureNotFoundError(*missing->second));
  auto payload = std::dynamic_pointer_cast<ZFKESignErrorResponse>(serviceErrorPayload(*missing->second));
  ASSERT_TRUE(payload);
  EXPECT_EQ(payload->updatedOnDate(), std::optional(platform::settings::Date{1709826300}));

  auto render = BBDictionaryBackedProperties::Make<ZFKESignSignatureRenderData>();
  auto image = BBDictionaryBackedProperties::Make<ZFKESignSignatureImageData>();
  image->assetId.set("td-1");
  render->image.set(image);
  auto content = BBDictionaryBackedProperties::Make<ZFKESignSignatureCreationInfo>();
  // The property holds a plain dictionary value, so the render model is passed as its dictionary,
  // whereas the image above is set as a model.
  content->render.set(Value(render->dict()));
  ASSERT_TRUE(Succeeded(WaitForStatus([&](auto done) { queue_.Sync([&] { client->putSignature(*content, done); }); })));
  ASSERT_TRUE(Succeeded(WaitForStatus([&](auto done) { queue_.Sync([&] { client->putInitials(*content, done); }); })));
  // Reads the initials, not the signature, so the value has to come from the second PUT.
  auto read = WaitFor<ZFKESignSignatureInfo>([&](auto done) { queue_.Sync([&] { client->getInitialsWithCompletion(done); }); });
  ASSERT_TRUE(read && !read->second);
  EXPECT_EQ(read->first->render.get()->image.get()->assetId.get(), "td-1");
  EXPECT_EQ(read->first->updateOnDate(), std::optional(platform::settings::Date{1709826300}));
  ASSERT_TRUE(Succeeded(WaitForStatus([&](auto done) { queue_.Sync([&] { client->deleteSignatureWithCompletion(done); }); })));
  auto gone = WaitFor<ZFKESignSignatureInfo>([&](auto done) { queue_.Sync([&] { client->getSignatureWithCompletion(done); }); });
  ASSERT_TRUE(gone && gone->second);
  EXPECT_TRUE(isSignatureNotFoundError(*gone->second));

  const auto requests = server_.Requests();
  std::vector<std::string> calls;
  // Keeps the REST calls and leaves out the sign-in exchange, whose path begins with "/oauth/".
  // The %2C in the expected lines is the encoded comma of the "accepts" list.
  for (const auto& request : requests)
    if (request.path.starts_with("/api/")) calls.push_back(request.method + " " + request.path + (request.raw_query.empty() ? "" : "?" + request.raw_query));
  EXPECT_EQ(calls, (std::vector<std::string>{
                       "GET /api/rest/v5/users/me/signatures/profile?accepts=SMOOTHED%2CPOLYLINE%2CIMAGE",
                       "PUT /api/rest/v5/users/me/signatures/profile",
                       "PUT /api/rest/v5/users/me/initials/profile",
                       "GET /api/rest/v5/users/me/initials/profile?accepts=SMOOTHED%2CPOLYLINE%2CIMAGE",
                       "DELETE /api/rest/v5/users/me/signatures/profile",
                       "GET /api/rest/v5/users/me/signatures/profile?accepts=SMOOTHED%2CPOLYLINE%2CIMAGE"}));
  // Index 2 is the signature's PUT: the exchange is 0 and the first GET is 1.
  EXPECT_EQ(nlohmann::json::parse(requests[2].body), nlohmann::json::parse(R"({"render": {"image": {"assetId": "td-1"}}})"));
}

// The image call has to give either a decoded image or an error, never both. The three answers are
// a good PNG, JSON in place of an image, and broken data under the right media type.
TEST_F(ESign, TheSignatureImageDecodesToTheFixturesPixelsAndJSONThereIsAnError) {
  auto client = SignedInClient();
  Waiter<std::pair<std::optional<platform::Image>, std::optional<platform::Error>>> waiter;
  auto done = waiter.done();
  queue_.Sync([&] { client->getSignatureImageWithCompletion([done](auto image, const auto& error) { done({image, error}); }); });
  const auto outcome = waiter.get();
  ASSERT_TRUE(outcome && outcome->first && !outcome->second);
  // The path is relative, so the tests have to be started from the directory that holds "pods".
  const platform::Image fixture = platform::Image::Read("pods/esign/testdata/signature.png");
  EXPECT_EQ(outcome->first->width(), 3u);
  EXPECT_EQ(outcome->first->height(), 2u);
  // Compares decoded pixels, not file bytes: 3 by 2 pixels at 4 bytes each make 24 bytes. The
  // first pixel is checked against fixed values too, opaque red, so that a decoding fault common
  // to both sides does not cancel out.
  EXPECT_EQ(outcome->first->rgba(), fixture.rgba());
  EXPECT_EQ(std::vector<std::uint8_t>(fixture.rgba().begin(), fixture.rgba().begin() + 4),
            (std::vector<std::uint8_t>{255, 0, 0, 255}));
  EXPECT_EQ(server_.Requests().back().headers.at("accept"), "image/*");

  // Set after the first call, so that call got the normal image. The JSON is well formed, and
  // still has to be refused because an image was asked for.
  server_.Control({{"body", R"({"url": "x"})"}, {"content_type", "application/json"}});
  Waiter<std::pair<std::optional<platform::Image>, std::optional<platform::Error>>> json_waiter;
  auto json_done = json_waiter.done();
  queue_.Sync([&] { client->getSignatureImageWithCompletion([json_done](auto image, const auto& error) { json_done({image, error}); }); });
  const auto json = json_waiter.get();
  ASSERT_TRUE(json && json->second);
  EXPECT_FALSE(json->first);
  // A corrupt image of the right media type is an error too.
  server_.Control({{"body", "PNG broken"}, {"content_type", "image/png"}});
  Waiter<std::pair<std::optional<platform::Image>, std::optional<platform::Error>>> broken_waiter;
  auto broken_done = broken_waiter.done();
  queue_.Sync([&] { client->getSignatureImageWithCompletion([broken_done](auto image, const auto& error) { broken_done({image, error}); }); });
  const auto broken = broken_waiter.get();
  ASSERT_TRUE(broken && broken->second && !broken->first);
}

// Downloads straight to a file and compares its decoded pixels with the fixture. The progress
// block has to have been called with an object, not null.
TEST_F(ESign, TheImageDownloadWritesTheFile) {
  auto client = SignedInClient();
  const fs::path target = fs::path(std::getenv("XDG_DATA_HOME")) / "initials.png";
  // Removes what an earlier run left, so the file read below was written by this download.
  fs::remove(target);
  bool progressed = false;
  const auto outcome = WaitForStatus([&](auto done) {
    queue_.Sync([&] {
      client->downloadInitialsImageToFilePath(target.string(), done, [&](const auto& progress) { progressed = progress != nullptr; });
    });
  });
  ASSERT_TRUE(outcome);
  EXPECT_EQ(*outcome, std::nullopt);
  EXPECT_TRUE(progressed);
  EXPECT_EQ(platform::Image::Read(target).rgba(), platform::Image::Read("pods/esign/testdata/signature.png").rgba());
  EXPECT_EQ(server_.Requests().back().path, "/api/rest/v5/users/me/initials/profile/image");
}

// Covers the multipart upload from four sides: a full form, a form with the file alone, a
// cancelled upload and a file that cannot be opened. The server reports the parts it read, so
// names, order and content are checked on the receiving side.
TEST_F(ESign, TheTransientUploadIsAFormPythonReadsInOrder) {
  auto client = SignedInClient();
  const std::string image = "pods/esign/testdata/signature.png";
  std::ifstream in(image, std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::string expected_sha;
  {
    // The tool prints the hash as 64 hexadecimal digits followed by the file name, hence the cut
    // at 64. It gives the expected value without using any code of the client.
    const std::string command = "/usr/bin/sha256sum " + image;
    if (FILE* pipe = popen(command.c_str(), "r")) {
      char buffer[128] = {};
      if (fgets(buffer, sizeof buffer, pipe)) expected_sha = std::string(buffer).substr(0, 64);
      pclose(pipe);
    }
  }
  bool progress_before_return = false;
  auto outcome = WaitFor<ZFKESignTransientDocumentResponse>([&](auto done) {
    queue_.Sync([&] {
      client->postTransientDocument(image, "Unterschrift é.png", "image/png", done,
                                    [&](const auto&) { progress_before_return = true; });
      // The progress block has to be called while postTransientDocument is still running, so a
      // caller holds the means to cancel as soon as the call returns.
      EXPECT_TRUE(progress_before_return);
    });
  });
  ASSERT_TRUE(outcome && !outcome->second);
  // The model keeps the whole answer in its dictionary, so keys for which it has no property can
  // be read there as well.
  const auto& answer = *outcome->first->dict();
  EXPECT_TRUE(outcome->first->transientDocumentId.get());
  EXPECT_EQ(Value(answer.at("parts")), Value(platform::settings::Array{Value("File-Name"), Value("Mime-Type"), Value("File")}));
  // The accented letter and the space have to arrive as the same UTF-8 text.
  EXPECT_EQ(answer.at("fileName"), Value("Unterschrift é.png"));
  EXPECT_EQ(answer.at("mimeType"), Value("image/png"));
  EXPECT_EQ(answer.at("sha256"), Value(expected_sha));
  EXPECT_EQ(server_.Requests().back().headers.at("accept"), "application/json");

  // Without name and type only the file goes.
  auto bare = WaitFor<ZFKESignTransientDocumentResponse>(
      [&](auto done) { queue_.Sync([&] { client->postTransientDocument(image, std::nullopt, std::nullopt, done); }); });
  ASSERT_TRUE(bare && !bare->second);
  // A missing name or type leaves its part out of the form; no empty part is sent in its place.
  EXPECT_EQ(Value(bare->first->dict()->at("parts")), Value(platform::settings::Array{Value("File")}));

  // Cancelling the progress cancels the upload.
  auto cancelled = WaitFor<ZFKESignTransientDocumentResponse>([&](auto done) {
    queue_.Sync([&] {
      // Cancels from inside the progress block, which is the earliest moment a caller can do so.
      // The completion is still called, with the cancelled code.
      client->postTransientDocument(image, std::nullopt, std::nullopt, done, [](const auto& progress) { progress->cancel(); });
    });
  });
  ASSERT_TRUE(cancelled && cancelled->second);
  EXPECT_EQ(cancelled->second->code(), platform::net::kNetCancelled);
  // A file that cannot be read ends in an error.
  auto unreadable = WaitFor<ZFKESignTransientDocumentResponse>(
      [&](auto done) { queue_.Sync([&] { client->postTransientDocument("/nonexistent/file.pdf", std::nullopt, std::nullopt, done); }); });
  ASSERT_TRUE(unreadable && unreadable->second);
}

// A session that names its API host makes discovery needless, for the library calls as well as for
// the call that asks for the base URIs.
TEST_F(ESign, LibraryWithASessionSendsNoDiscovery) {
  auto client = SignedInClient();
  auto list = WaitFor<ZFKESignLibraryDocuments>([&](auto done) { queue_.Sync([&] { client->getLibraryDocuments(done); }); });
  ASSERT_TRUE(list && !list->second);
  ASSERT_EQ(list->first->libraryDocumentList.get()->size(), 2u);
  const std::string id = *list->first->libraryDocumentList.get()->at(0)->libraryDocumentId.get();
  auto images = WaitFor<ZFKESignLibraryImageUrls>(
      [&](auto done) { queue_.Sync([&] { client->getLibraryDocumentImageUrls(id, "d 1", done); }); });
  ASSERT_TRUE(images && !images->second);
  EXPECT_EQ(images->first->imageUrls.get()->at(0)->urls.get()->at(0)->pageNumber.get(), 3);
  const auto requests = server_.Requests();
  EXPECT_EQ(Count(requests, "/api/rest/v5/base_uris"), 0u);
  // Each identifier is encoded as one path segment: "lib 1/a" becomes "lib%201%2Fa" and "d 1"
  // becomes "d%201". An unescaped slash would split the identifier into two segments, so the raw
  // path is compared.
  EXPECT_EQ(requests.back().raw_path, "/api/rest/v5/libraryDocuments/lib%201%2Fa/documents/d%201/imageUrls");
  // Asking for the base URIs ends without an error here and without a request to the server.
  auto baseless = WaitFor<ZFKESignBaseUriInfo>([&](auto done) { queue_.Sync([&] { client->getBaseURIsWithCompletion(done); }); });
  ASSERT_TRUE(baseless);
  EXPECT_FALSE(baseless->second);
  EXPECT_EQ(Count(server_.Requests(), "/api/rest/v5/base_uris"), 0u);
}

// Reads agreements, changes a status and submits form data, and checks that identifiers and keys
// with reserved characters reach the server whole.
TEST_F(ESign, AgreementsAndSigningKeysEscaped) {
  auto client = SignedInClient();
  auto list = WaitFor<ZFKESignUserAgreements>([&](auto done) { queue_.Sync([&] { client->getAgreementsWithCompletion(done); }); });
  ASSERT_TRUE(list && !list->second);
  EXPECT_EQ(list->first->userAgreementList.get()->at(0)->status.get(), ZFKESignUserAgreement::STATUS_SIGNED());
  auto info = WaitFor<ZFKESignAgreementSigningInfo>([&](auto done) {
    queue_.Sync([&] { client->getSigningAgreement("a1", "set 1", "p/1", "k&y=v", done); });
  });
  ASSERT_TRUE(info && !info->second);
  // The test server sends back the query it parsed, so this shows what it understood and not
  // merely what was sent.
  const auto& echo = **info->first->dict()->at("echo").dictionary();
  // Unescaped, "k&y=v" would be read as the signing key "k" and a second parameter "y". One entry
  // with the full text shows that it was encoded.
  EXPECT_EQ(echo.at("query"), Value(platform::settings::Dictionary{{"signingKey", Value("k&y=v")}}));
  EXPECT_EQ(server_.Requests().back().raw_path, "/api/rest/v5/agreements/a1/participantSets/set%201/participants/p%2F1/signingInfo");
  auto status = BBDictionaryBackedProperties::Make<ZFKESignAgreementStatusUpdateInfo>();
  status->value.set(ZFKESignAgreementStatusUpdateInfo::STATUS_CANCEL());
  auto updated = WaitFor<ZFKESignAgreementStatusUpdateResponse>(
      [&](auto done) { queue_.Sync([&] { client->putAgreementStatus(*status, "A", done); }); });
  ASSERT_TRUE(updated && !updated->second);
  EXPECT_EQ(server_.Requests().back().method + " " + server_.Requests().back().path, "PUT /api/rest/v5/agreements/A/status");
  EXPECT_EQ(nlohmann::json::parse(server_.Requests().back().body), nlohmann::json::parse(R"({"value": "CANCEL"})"));
  auto form = BBDictionaryBackedProperties::Make<ZFKESignAgreementFormData>();
  auto values = BBDictionaryBackedProperties::Make<ZFKESignAgreementFormDataValues>();
  values->signingSecurityToken.set("sst");
  form->formFieldsData.set(values);
  const auto signed_form = WaitForStatus(
      [&](auto done) { queue_.Sync([&] { client->signAgreementFormData(*form, "A", "S", "P", "K", done); }); });
  ASSERT_TRUE(signed_form);
  EXPECT_EQ(*signed_form, std::nullopt);
  // The body holds the values set under formFieldsData directly; that name itself is not sent as
  // an outer key.
  EXPECT_EQ(nlohmann::json::parse(server_.Requests().back().body), nlohmann::json::parse(R"({"signingSecurityToken": "sst"})"));
}

// 2xx answers that are not JSON, or of the wrong shape, end in clear errors or empty models.
TEST_F(ESign, HostileRESTAnswers) {
  // Signs in before the answers are altered, so the exchange still gets its normal one.
  auto client = SignedInClient();
  // The flag tells where the line runs. A body that is not JSON is an error. JSON of an unexpected
  // shape is a success with a model whose properties read as nothing, so callers have to expect
  // missing values even without an error.
  const struct {
    const char* body;
    const char* type;
    bool error;
  } rows[] = {
      {R"({"email": "a@x", "firstName": )", "application/json", true},  // truncated
      {"<html>maintenance</html>", "text/html", true},
      {"", "application/json", true},
      {"[1, 2, 3]", "application/json", false},             // JSON, no object: an empty model
      {R"({"email": 7, "capabilityFlags": "x"})", "application/json", false},  // wrong types read as nothing
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.body);
    server_.Control({{"body", row.body}, {"content_type", row.type}});
    auto outcome = WaitFor<ZFKESignUserDetailsInfo>([&](auto done) { queue_.Sync([&] { client->getUserInfoWithCompletion(done); }); });
    ASSERT_TRUE(outcome);
    EXPECT_EQ(outcome->second.has_value(), row.error);
    if (!row.error) {
      ASSERT_TRUE(outcome->first);
      // For the last row the email is the number 7: the property gives nothing instead of
      // converting it or failing.
      EXPECT_EQ(outcome->first->email.get(), std::nullopt);
    }
  }
  server_.Control({{"body_size", 20 << 20}});
  auto huge = WaitFor<ZFKESignUserDetailsInfo>([&](auto done) { queue_.Sync([&] { client->getUserInfoWithCompletion(done); }); });
  ASSERT_TRUE(huge && huge->second);
  // The REST calls have the same kind of size limit as the OAuth calls, and 20,971,520 bytes are
  // above it.
  EXPECT_EQ(huge->second->code(), platform::net::kNetDataLengthExceedsMaximum);
  server_.Control({{"status", 503}});
  auto unavailable = WaitFor<ZFKESignUserDetailsInfo>([&](auto done) { queue_.Sync([&] { client->getUserInfoWithCompletion(done); }); });
  ASSERT_TRUE(unavailable && unavailable->second);
}

// Token and host may come from different places: the fixed token is sent, while the session
// supplies the API host and so spares the discovery.
TEST_F(ESign, AFixedTokenWinsTheSessionGivesTheHostAndNoExpiryNeverRefreshes) {
  auto client = Client("fixed-token", std::nullopt);
  auto session = std::make_shared<ZFKESignOAuthSession>([this] { return now_.load(); });
  session->accessToken = "session-token";
  session->refreshToken = "rt";
  session->apiAccessPoint = base_;
  // The session has a refresh token but no expiration date, and a session without one does not
  // count as expired. So no refresh is sent.
  client->configuration()->oauthSession = session;  // no expiry
  auto me = WaitFor<ZFKESignUserDetailsInfo>([&](auto done) { queue_.Sync([&] { client->getUserInfoWithCompletion(done); }); });
  ASSERT_TRUE(me && !me->second);
  const auto requests = server_.Requests();
  EXPECT_EQ(requests.back().headers.at("access-token"), "fixed-token");
  // Without a client id the header is left out altogether, not sent with an empty value.
  EXPECT_EQ(requests.back().headers.count("x-api-client-id"), 0u);
  EXPECT_EQ(Count(requests, "/oauth/refresh"), 0u);
  EXPECT_EQ(Count(requests, "/api/rest/v5/base_uris"), 0u);
}

// Cancelling a download through its progress ends it with the cancelled code and leaves no file at
// the target path.
TEST_F(ESign, AnImageDownloadCancelledThroughItsProgressEndsCancelled) {
  auto client = SignedInClient();
  // Holds the answer back for a second, so the cancel comes before any image data could arrive.
  server_.Control({{"delay", 1.0}});
  const fs::path target = fs::path(std::getenv("XDG_DATA_HOME")) / "cancelled.png";
  const auto outcome = WaitForStatus([&](auto done) {
    queue_.Sync([&] {
      client->downloadSignatureImageToFilePath(target.string(), done, [](const auto& progress) { progress->cancel(); });
    });
  });
  ASSERT_TRUE(outcome && *outcome);
  EXPECT_EQ((*outcome)->code(), platform::net::kNetCancelled);
  EXPECT_FALSE(fs::exists(target));
}

// A request can be cancelled while it is still being prepared. It then reports a user
// cancellation, and the request proper does not reach the server.
TEST_F(ESign, ARequestCancelledDuringDiscoveryIsNeverSent) {
  auto client = Client("fixed-token", std::nullopt);
  // The client has neither a session nor a known host, so it starts with a discovery. The delay
  // keeps that discovery open while the cancel is made.
  server_.Control({{"delay", 0.5}});
  auto outcome = WaitFor<ZFKESignUserDetailsInfo>([&](auto done) {
    queue_.Sync([&] {
      auto request = client->getUserInfoWithCompletion(done);
      request->cancel();
    });
  });
  ASSERT_TRUE(outcome && outcome->second);
  EXPECT_TRUE(IsUserCancelled(*outcome->second));
  EXPECT_EQ(Count(server_.Requests(), "/api/rest/v5/users/me"), 0u);
}

}  // namespace
}  // namespace pods

namespace pods {
namespace {

// Adds the web sign-in to the base fixture: a redirect URI, a scope and the object that decides
// which page loads are the redirect. The test takes the place of the web view, fetching the page
// and passing on the address it leads to.
class ESignAuthorization : public ESign {
 protected:
  void SetUp() override {
    ESign::SetUp();
    // A skip in the base SetUp returns from that function only. Without this line the code would
    // go on and use a configuration that was never made.
    if (IsSkipped()) return;
    // Set before the first page is asked for, since both values go into its address. The host does
    // not exist; the redirect is read, not followed.
    oauth_configuration_->redirectURI = "https://signin.folivo.invalid/esign/done";
    oauth_configuration_->scope = "user_login:self";
    authorization_ = std::make_unique<ZFKESignOAuthAuthorization>(api_);
  }
  // The page, as the web view would load it: the server's redirect.
  std::string Authorize() {
    // Creates a new state as well as the address, and the redirect is checked against that state
    // later. Any failure gives an empty string, which the caller's prefix check then rejects.
    const std::optional<std::string> page = authorization_->authorizationPage();
    if (!page) return "";
    platform::net::HttpRequest request;
    request.url = *page;
    const platform::net::HttpResponse answer = platform::net::HttpClient::Send(request);
    // The redirect itself is the result wanted, so the answer has to be the 302 with its Location
    // header.
    return answer.status == 302 ? answer.Header("location") : "";
  }
  // Offers an address to the sign-in as a web view would. caught tells whether it was taken as the
  // redirect; an empty result alone would not do, since it can also mean a timeout.
  std::optional<Outcome<ZFKESignOAuthSession>> Navigate(const std::string& url, bool* caught) {
    Waiter<Outcome<ZFKESignOAuthSession>> waiter;
    auto done = waiter.done();
    *caught = authorization_->handleNavigation(url, [done](auto session, const auto& error) { done({session, error}); });
    // An address that is not caught is left to load and no outcome is waited for; waiting would
    // last the full time limit.
    if (!*caught) return std::nullopt;
    return waiter.get();
  }
  std::unique_ptr<ZFKESignOAuthAuthorization> authorization_;
};

// The whole sign-in: the page, the server's redirect with code and state, and one token request
// that turns the code into a session with its API host.
TEST_F(ESignAuthorization, TheRightStateGivesASessionThroughOneTokenRequest) {
  const std::string redirect = Authorize();
  ASSERT_EQ(redirect.rfind("https://signin.folivo.invalid/esign/done?", 0), 0u);
  bool caught = false;
  const auto outcome = Navigate(redirect, &caught);
  EXPECT_TRUE(caught);
  ASSERT_TRUE(outcome && outcome->first && !outcome->second);
  EXPECT_TRUE(outcome->first->accessToken && outcome->first->refreshToken);
  EXPECT_EQ(outcome->first->apiAccessPoint, base_);
  EXPECT_EQ(Count(server_.Requests(), "/oauth/token"), 1u);
  // This test makes no exchange, so the page is the first request the server recorded.
  const auto page = server_.Requests().front();
  EXPECT_EQ(page.path, "/public/oauth");
  // QueryItems reads the part after a "?", so a stand-alone query needs something in front of it.
  const auto query = ZFKESignOAuthAuthorization::QueryItems("x?" + page.raw_query);
  EXPECT_EQ(query.at("scope"), Value("user_login:self"));
  EXPECT_EQ(query.at("redirect_uri"), Value("https://signin.folivo.invalid/esign/done"));
}

// Separates addresses that are the redirect from those that only resemble it, and checks the error
// of each that is caught. Scheme and host are compared without regard to case; another path, host
// or scheme, or user information in front of the host, makes it a different page.
TEST_F(ESignAuthorization, RedirectsTable) {
  // Called for its side effect: without a page there is no state for the rows to match or miss.
  ASSERT_TRUE(authorization_->authorizationPage());
  const std::string state = *api_->lastAuthorizationState();
  // A caught row without a service code is refused on the client's side, for a wrong or missing
  // state. A service code comes either from the redirect's own "error" or, for "invalid_grant",
  // from the token endpoint, which was asked because the last state matched.
  const struct {
    std::string url;
    bool caught;
    std::optional<std::string> service_code;
  } rows[] = {
      {"https://signin.folivo.invalid/esign/done?error=access_denied&error_description=No+thanks", true, "access_denied"},
      {"https://signin.folivo.invalid/esign/done?code=c&state=wrong", true, std::nullopt},
      {"https://signin.folivo.invalid/esign/done?code=c", true, std::nullopt},
      // The last of a repeated name counts: the right state last, an unknown code.
      {"https://signin.folivo.invalid/esign/done?state=wrong&code=nope&state=" + state, true, "invalid_grant"},
      {"HTTPS://SIGNIN.folivo.invalid/esign/done?error=x", true, "x"},
      // Pages that carry the redirect URI, or look like it, load.
      {"https://evil.example/?next=https://signin.folivo.invalid/esign/done?code=c&state=" + state, false, std::nullopt},
      {"https://signin.folivo.invalid/esign/done/more?code=c&state=" + state, false, std::nullopt},
      {"https://signin.folivo.invalid/esign/donex?code=c", false, std::nullopt},
      {"https://signin.folivo.invalid.evil.example/esign/done?code=c", false, std::nullopt},
      {"http://signin.folivo.invalid/esign/done?code=c", false, std::nullopt},
      {"https://user@signin.folivo.invalid/esign/done?code=c", false, std::nullopt},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.url);
    bool caught = false;
    const auto outcome = Navigate(row.url, &caught);
    EXPECT_EQ(caught, row.caught);
    // Pages that load normally have no outcome to look at.
    if (!row.caught) continue;
    ASSERT_TRUE(outcome && outcome->second);
    EXPECT_FALSE(outcome->first);
    EXPECT_EQ(outcome->second->domain(), kZFKESignServicesErrorDomain);
    EXPECT_EQ(outcome->second->code(), ZFKESignErrorCodeOAuth);
    EXPECT_EQ(serviceErrorCode(*outcome->second), row.service_code);
  }
  bool caught = false;
  const auto refused = Navigate(rows[0].url, &caught);
  // The plus sign in the query reads as a space.
  EXPECT_EQ(serviceErrorMessage(*refused->second), "No thanks");
  // The refusal came in the redirect's address and not as an HTTP answer, so there is no status to
  // report. The payload is built from the query items instead.
  EXPECT_EQ(serviceHTTPStatusCode(*refused->second), 0u);
  ASSERT_TRUE(serviceErrorPayload(*refused->second));
  EXPECT_EQ(serviceErrorPayload(*refused->second)->dict()->at("error"), Value("access_denied"));
  // Only the row with the right state reached the token endpoint.
  EXPECT_EQ(Count(server_.Requests(), "/oauth/token"), 1u);
}

}  // namespace
}  // namespace pods
