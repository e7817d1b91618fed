/*
 * Tests the models and error predicates on their own, and the conversion client against two local
 * test servers. The VRCClient fixture puts a secret store, an identity manager, an identity client
 * and the conversion client on one loop, which the tests run by calling Pump. SignIn gets an
 * access token and makes it known to the conversion server. A test then posts a request, waits for
 * its Outcome and uses RequestsTo to check what really reached the server.
 */
#include "pods/vrc/zfk_vrc.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>

#include "platform/dispatch/main_loop.h"
#include "platform/net/net_error.h"
#include "platform/secrets/secret_store.h"
#include "platform/settings/user_defaults.h"
#include "pods/networking/zfk_service_error.h"
#include "pods/vrc/zfk_vrc_error_codes.h"
#include "tests/support/test_server.h"

namespace pods {
namespace vrc_test {
namespace {

namespace fs = std::filesystem;
using platform::settings::Dictionary;
using platform::settings::Value;

// Compares parsed JSON rather than text, so the order of the keys does not matter.
nlohmann::json Json(const ZFKVRCModel& model) {
  return nlohmann::json::parse(platform::settings::ToJson(Value(model.dict())));
}

TEST(VRCModels, BodiesCarryOnlyTheKeysSet) {
  ZFKVRCAssetSpec asset;
  asset.set_sourceType(ZFKVRCAssetSpec::sourceTypeURI);
  asset.set_source("vnd-quendal-sharedcloud.x-dropbox://path/My%20Files/a.docx");
  ZFKVRCDravoRequest dravo;
  dravo.set_name("a.pdf");
  dravo.set_asset(asset);
  dravo.set_destinationFolderId("vnd-quendal-sharedcloud.x-dropbox://path/My%20Files/");
  dravo.set_output_mode(ZFKVRCConversionRequest::outputModeAsset);
  dravo.set_outputType(ZFKVRCConversionRequest::outputModeAsset);
  dravo.set_synchronous(true);
  // False is a value and not an absence, so this key must appear in the body.
  dravo.set_sendEmailOnError(false);
  dravo.set_srcFormat("docx");
  dravo.set_srcFormat(std::nullopt);  // nothing removes the key
  EXPECT_EQ(Json(dravo), nlohmann::json::parse(R"({"name": "a.pdf", "asset": {"sourceType": "URI",
      "source": "vnd-quendal-sharedcloud.x-dropbox://path/My%20Files/a.docx"},
      "destinationFolderId": "vnd-quendal-sharedcloud.x-dropbox://path/My%20Files/", "output_mode": "asset",
      "outputType": "asset", "synchronous": true, "sendEmailOnError": false})"));
  ZFKVRCOlvexRequest olvex;
  olvex.set_format("docx");
  olvex.set_doOCR(true);
  olvex.set_ocrLang("en-us");
  EXPECT_EQ(Json(olvex), nlohmann::json::parse(R"({"format": "docx", "doOCR": true, "ocrLang": "en-us"})"));
  EXPECT_EQ(olvex.doOCR(), true);
  EXPECT_FALSE(olvex.name());
}

TEST(VRCModels, AnswersAndSizes) {
  // Returns a copy, because the parsed value is a temporary that ends with the statement. The text
  // must be a JSON object, as the result is dereferenced unchecked.
  const auto parse = [](const char* json) { return **platform::settings::ParseJson(json)->dictionary(); };
  const std::pair<const char*, std::uint64_t> sizes[] = {
      {R"({"size": -5})", 0}, {R"({"size": "1234"})", 1234}, {R"({})", 0}, {R"({"size": 77})", 77},
      {R"({"size": "12x"})", 0}, {R"({"size": [1]})", 0}};
  for (const auto& [json, size] : sizes) EXPECT_EQ(ZFKVRCAssetInfo(parse(json)).size(), size) << json;
  const ZFKVRCConversionResponse response(parse(
      R"({"job": "j1", "assets": [{"name": "a.pdf", "asset": {"source": "s1"}}, 4, {"name": "b.pdf"}]})"));
  EXPECT_EQ(response.job(), "j1");
  const auto assets = response.assets();
  // The bare 4 is dropped, so two assets remain and b.pdf moves from index 2 to index 1.
  ASSERT_EQ(assets.size(), 2u);
  EXPECT_EQ(assets[0].name(), "a.pdf");
  ASSERT_TRUE(assets[0].asset());
  EXPECT_EQ(assets[0].asset()->source(), "s1");
  EXPECT_EQ(assets[1].name(), "b.pdf");
  EXPECT_FALSE(assets[1].asset());
}

// The errors built here differ in their code alone, so a difference in the predicates' answers can
// come from nothing else.
platform::Error ServiceError(const std::optional<std::string>& code) {
  return errorForServiceWithDomain(kDEXIErrorDomain, kZFKDEXIErrorCodeServiceFailure, 400, code, std::nullopt,
                                   nullptr);
}

TEST(VRCErrorCodes, PredicatesAnswerOnlyForTheirCode) {
  // The predicate is the one function that must answer true, or null where none may. "timeout"
  // matches none because case counts, yet it is permanent, since a code need not be known to be a
  // refusal.
  const struct {
    std::optional<std::string> code;
    bool (*predicate)(const platform::Error&);
    bool permanent;
  } rows[] = {
      {"QuotaExceeded", isQuotaExceeded, true},       {"TimeOut", isTimeOut, true},
      {"MissingCloudAuthHeader", isMissingCloudAuthHeader, true},
      {"PDFIsXFAForm", isPDFIsXFAForm, true},         {"Unknown", isUnknown, true},
      {"timeout", nullptr, true},                     {"SomethingNew", nullptr, true},
      {"", nullptr, false},                           {std::nullopt, nullptr, false},
  };
  // Filled from the same list that declares the predicates, so a code added there is tested here
  // as well; the expected count below must then be raised with it.
  std::vector<bool (*)(const platform::Error&)> all;
#define ZFK_VRC_COLLECT(name, code) all.push_back(name);
  ZFK_VRC_ERROR_CODES(ZFK_VRC_COLLECT)
#undef ZFK_VRC_COLLECT
  EXPECT_EQ(all.size(), 26u);
  for (const auto& row : rows) {
    const platform::Error error = ServiceError(row.code);
    // Tries the whole list on each row: for "TimeOut", isTimeOut must answer true and the other 25
    // false.
    for (auto* predicate : all) EXPECT_EQ(predicate(error), predicate == row.predicate) << row.code.value_or("-");
    EXPECT_EQ(isPermanentConversionError(error), row.permanent) << row.code.value_or("-");
  }
  // A cancelled request never got a service code, so it must match no predicate and must not count
  // as permanent.
  const platform::Error transport = platform::net::NetErrorObject(platform::net::kNetCancelled);
  for (auto* predicate : all) EXPECT_FALSE(predicate(transport));
  EXPECT_FALSE(isPermanentConversionError(transport));
}

class VRCClient : public ::testing::Test {
 protected:
  // A skip here leaves the pointers below null. GoogleTest then leaves out the test body but still
  // calls TearDown, which uses none of them.
  void SetUp() override {
    if (!server_.skip_reason().empty()) GTEST_SKIP() << server_.skip_reason();
    if (!identity_server_.skip_reason().empty()) GTEST_SKIP() << identity_server_.skip_reason();
    const fs::path data = std::getenv("XDG_DATA_HOME") ? std::getenv("XDG_DATA_HOME") : fs::temp_directory_path();
    const std::string cas = (data / "vrc-cas.pem").string();
    {
      // The setting names a single file, so the CA files of both servers are joined in it. The
      // inner block closes the stream, which writes everything out before the path is used.
      std::ofstream out(cas);
      for (const std::string& file : {server_.ca_file(), identity_server_.ca_file()}) out << std::ifstream(file).rdbuf() << "\n";
    }
    platform::settings::UserDefaults::Standard().SetObject(platform::net::kCAFileSetting, cas);
    store_ = std::make_unique<platform::secrets::SecretStore>(
        platform::secrets::SecretStore::Options{false, (data / "vrc-secrets").string()});
    QuendalUXAuthManager::Options options;
    options.store = store_.get();
    options.queue = &loop_;
    identity_ = std::make_unique<QuendalUXAuthManager>(std::move(options));
    identity_->setAuthenticationEndpoint(identity_server_.origin() + "/ims");
    identity_->setAuthenticationParametersWithClientID("folivo-test", "client-secret");
    ims_ = std::make_unique<ZFKIMS>(identity_.get(), &loop_);
    client_ = MakeClient("client-7");
  }
  void TearDown() override {
    // The condition is never true, so this runs five full rounds, about 50 ms. Work still queued
    // can finish while the objects it may refer to are alive, as the members are destroyed only
    // after TearDown.
    Pump([] { return false; }, 5);
    // The standard defaults are shared, so an entry left here would reach later tests in the same
    // process.
    platform::settings::UserDefaults::Standard().RemoveObject(platform::net::kCAFileSetting);
  }

  // A new client shares the identity client and the loop with client_, but makes its own
  // discovery, which the count of requests without an id relies on.
  std::unique_ptr<ZFKVRC> MakeClient(std::optional<std::string> client_id) {
    ZFKVRCConfiguration configuration;
    configuration.masterURL = server_.origin() + "/dravo/api/";
    configuration.clientID = std::move(client_id);
    auto client = std::make_unique<ZFKVRC>(configuration, &loop_);
    client->setIms(ims_.get());
    return client;
  }

  bool SignIn() {
    bool done = false;
    identity_->setUsername("user@example.org");
    identity_->setPassword("secret");
    // Either callback ends the wait, so a refused sign-in does not run into the time limit;
    // whether there is a token then decides the result.
    identity_->forceRefreshAccess([&done](const auto&) { done = true; }, [&done](const platform::Error&) { done = true; });
    if (!Pump([&done] { return done; }) || !identity_->accessToken()) return false;
    // Tells the conversion server which token to expect and gives it the asset that DropboxDravo
    // names as its source. This has to follow the refresh, since the token is not known earlier.
    platform::net::HttpRequest seed;
    seed.method = "POST";
    seed.url = server_.origin() + "/_seed";
    seed.body = nlohmann::json({{"access_token", *identity_->accessToken()},
                                {"assets", {{{"id", "dbx-1"}, {"name", "a.docx"}, {"parent_id", "root-id"}}}}})
                    .dump();
    return platform::net::HttpClient::Send(seed).status == 200;
  }

  // Runs the loop, then tests the condition, and sleeps 10 ms between rounds so that answers from
  // the servers can arrive. The default of 2000 rounds gives up with false after at least 20
  // seconds; callers must check the result, or they would read an unfinished outcome.
  bool Pump(const std::function<bool()>& done, int rounds = 2000) {
    for (int i = 0; i < rounds; ++i) {
      loop_.RunUntilIdle();
      if (done()) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
  }

  // The done flag tells a completion that has run from one still awaited, which two empty
  // optionals could not.
  struct Outcome {
    bool done = false;
    std::optional<ZFKVRCConversionResponse> response;
    std::optional<platform::Error> error;
  };
  // The completion holds a reference, so the outcome must outlive the request and must not move in
  // memory.
  ZFKVRC::Completion Into(Outcome& outcome) {
    return [&outcome](const std::optional<ZFKVRCConversionResponse>& response, const std::optional<platform::Error>& error) {
      outcome = {true, response, error};
    };
  }
  std::vector<folivo::testing::TestServer::Request> RequestsTo(const std::string& path) const {
    std::vector<folivo::testing::TestServer::Request> out;
    // The path must match whole, so discovery and conversion requests are counted apart.
    for (const auto& request : server_.Requests())
      if (request.path == path) out.push_back(request);
    return out;
  }

  // The order matters: members are destroyed in reverse, so client_ goes first, then ims_,
  // identity_ and store_, and the loop and servers they use outlast them.
  folivo::testing::TestServer server_{{"conversion_service", true, 300, 120, "tests/support/test_server.py"}};
  folivo::testing::TestServer identity_server_{{"identity_service", true, 100, 120, "tests/support/test_server.py"}};
  std::shared_ptr<platform::ManualClock> clock_ = std::make_shared<platform::ManualClock>();
  platform::dispatch::MainLoop loop_{platform::dispatch::MakeManualDriver(clock_)};
  std::unique_ptr<platform::secrets::SecretStore> store_;
  std::unique_ptr<QuendalUXAuthManager> identity_;
  std::unique_ptr<ZFKIMS> ims_;
  std::unique_ptr<ZFKVRC> client_;
};

// The wire test compares this body as a whole, so a member added here must be added there too.
ZFKVRCDravoRequest DropboxDravo() {
  ZFKVRCAssetSpec asset;
  asset.set_sourceType(ZFKVRCAssetSpec::sourceTypeAssetId);
  asset.set_source("dbx-1");
  ZFKVRCDravoRequest request;
  request.set_name("a.pdf");
  request.set_asset(asset);
  request.set_synchronous(true);
  return request;
}

TEST_F(VRCClient, WithoutASessionNothingIsSent) {
  // There is no SignIn before this post. The third party's token must not stand in for the missing
  // session, and the error has to come from the identity side.
  Outcome outcome;
  client_->postDravoWithOptions(DropboxDravo(), ZFKVRCThirdPartyAuthentication{"Bearer", "dropbox-token"},
                                Into(outcome));
  ASSERT_TRUE(Pump([&] { return outcome.done; }));
  ASSERT_TRUE(outcome.error);
  EXPECT_EQ(outcome.error->domain(), kIMSErrorDomain);
  EXPECT_EQ(outcome.error->code(), kZFKIMSErrorCodeInvalidSession);
  EXPECT_TRUE(RequestsTo("/dravo/api/dravo").empty());
}

TEST_F(VRCClient, ConversionsOnTheWireAndOneDiscovery) {
  ASSERT_TRUE(SignIn());
  // Sized once and never grown, because each completion refers to its element.
  std::vector<Outcome> outcomes(10);
  for (std::size_t i = 0; i < outcomes.size(); ++i) {
    const auto third_party = i == 0 ? std::optional(ZFKVRCThirdPartyAuthentication{"Bearer", "dropbox-token"})
                                    : std::nullopt;
    client_->postDravoWithOptions(DropboxDravo(), third_party, Into(outcomes[i]));
  }
  ASSERT_TRUE(Pump([&] { return std::all_of(outcomes.begin(), outcomes.end(), [](const Outcome& o) { return o.done; }); }));
  for (const Outcome& outcome : outcomes) {
    EXPECT_FALSE(outcome.error);
    ASSERT_TRUE(outcome.response);
    ASSERT_EQ(outcome.response->assets().size(), 1u);
    EXPECT_EQ(outcome.response->assets()[0].name(), "a.pdf");
  }
  // The ten requests were posted before the loop ran again, so they needed the base URIs at the
  // same time; one discovery must serve them all.
  const auto discoveries = RequestsTo("/dravo/api/base_uris");
  ASSERT_EQ(discoveries.size(), 1u);
  EXPECT_EQ(discoveries[0].headers.at("accept"), "application/vnd.quendal.dex+json;version=1");
  EXPECT_EQ(discoveries[0].headers.at("x-api-client-id"), "client-7");
  // Discovery must go out without the user's token.
  EXPECT_EQ(discoveries[0].headers.count("authorization"), 0u);
  EXPECT_EQ(discoveries[0].headers.count("content-type"), 0u);
  const auto jobs = RequestsTo("/dravo/api/dravo");
  ASSERT_EQ(jobs.size(), 10u);
  // Just the first request was given third-party credentials, so a count of one shows that they do
  // not leak into the other nine.
  std::size_t with_third_party = 0;
  for (const auto& job : jobs) {
    EXPECT_EQ(job.headers.at("content-type"), "application/vnd.quendal.dex+json;version=1;charset=utf-8");
    EXPECT_EQ(job.headers.at("authorization"), "Bearer " + *identity_->accessToken());
    EXPECT_EQ(nlohmann::json::parse(job.body),
              nlohmann::json::parse(R"({"name": "a.pdf", "asset": {"sourceType": "assetId", "source": "dbx-1"},
                                        "synchronous": true})"));
    if (job.headers.count("x-tp-authentication")) {
      ++with_third_party;
      EXPECT_EQ(job.headers.at("x-tp-authentication"), "Bearer dropbox-token");
    }
  }
  EXPECT_EQ(with_third_party, 1u);

  // After discovery no further one; a client without id sends no id header.
  auto anonymous = MakeClient(std::nullopt);
  Outcome outcome;
  anonymous->postOlvexWithOptions(ZFKVRCOlvexRequest(), std::nullopt, Into(outcome));
  ASSERT_TRUE(Pump([&] { return outcome.done; }));
  std::size_t without_id = 0;
  for (const auto& request : server_.Requests()) {
    // Keeps paths that begin with /dravo/, which leaves out the test's own call to /_seed; that
    // one has no id header and would spoil the count.
    if (request.path.rfind("/dravo/", 0) != 0) continue;
    if (request.headers.count("x-api-client-id")) {
      EXPECT_EQ(request.headers.at("x-api-client-id"), "client-7");
    } else {
      ++without_id;
    }
  }
  EXPECT_EQ(without_id, 2u);  // the anonymous client's discovery and conversion
}

TEST_F(VRCClient, RefusalsCarryTheServiceCode) {
  ASSERT_TRUE(SignIn());
  platform::net::HttpRequest script;
  script.method = "POST";
  script.url = server_.origin() + "/_conversion";
  // The scripted code must come back unchanged inside the error, since the predicate compares it
  // whole.
  script.body = R"({"dravo": {"status": 415, "code": "UnsupportedMimeType"}})";
  ASSERT_EQ(platform::net::HttpClient::Send(script).status, 200);
  Outcome outcome;
  client_->postDravoWithOptions(DropboxDravo(), std::nullopt, Into(outcome));
  ASSERT_TRUE(Pump([&] { return outcome.done; }));
  ASSERT_TRUE(outcome.error);
  EXPECT_FALSE(outcome.response);
  EXPECT_TRUE(isUnsupportedMimeType(*outcome.error));
  EXPECT_TRUE(isPermanentConversionError(*outcome.error));
}

TEST_F(VRCClient, CredentialsNeverGoToPlainHTTP) {
  ASSERT_TRUE(SignIn());
  platform::net::HttpRequest script;
  script.method = "POST";
  script.url = server_.origin() + "/_conversion";
  script.body = R"({"base_scheme": "http"})";
  ASSERT_EQ(platform::net::HttpClient::Send(script).status, 200);
  Outcome outcome;
  client_->postDravoWithOptions(DropboxDravo(), ZFKVRCThirdPartyAuthentication{"Bearer", "t"}, Into(outcome));
  ASSERT_TRUE(Pump([&] { return outcome.done; }));
  ASSERT_TRUE(outcome.error);
  // The error alone would not prove that the tokens stayed here, so the server's own record is
  // checked as well.
  EXPECT_EQ(outcome.error->code(), platform::net::kNetSecureConnectionRequired);
  EXPECT_TRUE(RequestsTo("/dravo/api/dravo").empty());
}

TEST(VRCConfiguration, EnvironmentsOutsideTheTableHaveNoMasterURL) {
  // An unknown number still yields a configuration that keeps the client id; the empty URL is what
  // marks it as unusable.
  for (int environment : {-1, 3, 7}) {
    const auto configuration = ZFKVRCConfiguration::configurationForEnvironment(environment, "id");
    EXPECT_TRUE(configuration.masterURL.empty());
    EXPECT_EQ(configuration.clientID, "id");
    EXPECT_EQ(configuration.dravoTimeout, 0);
  }
}

}  // namespace
}  // namespace vrc_test
}  // namespace pods
