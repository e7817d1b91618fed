/*
 * Drives the client against a test server over https and checks both ends: what the callbacks
 * report and what the server recorded as sent. The fixture points the network layer at the
 * server's CA file, makes a client and runs a discovery, so the job and user URLs are known when a
 * test body starts. A test then scripts the server's answers, calls the client and blocks its own
 * thread until a callback on the fixture's queue fills a promise. The locale helpers are static
 * and are tested without the server. Scripted answers and user defaults are state shared between
 * calls, so the order of scripts matters.
 */
#include "services/cloud/sv_drv_rest_client.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <nlohmann/json.hpp>

#include "platform/dispatch/dispatch_queue.h"
#include "platform/net/net_error.h"
#include "platform/settings/user_defaults.h"
#include "services/cloud/sv_services_constants.h"
#include "tests/support/test_server.h"

namespace folivo {
namespace drv_rest_client_test {
namespace {

using folivo::testing::TestServer;
using platform::settings::Dictionary;
using platform::settings::Value;
using Constants = SVDRVRestClientConstants;

// What one call ended in.
struct Outcome {
  bool success = false;
  // Starts at -1 so that an Outcome nobody filled differs from a failure with status 0, which the
  // client reports when it has no HTTP status to give.
  long status = -1;
  SVRestDetail detail;
  std::optional<platform::Error> error;
  std::optional<Value> value;
  std::vector<std::string> names;
  bool visible = false, enabled = false, allowed = false, fetched = false;
};

// Turns one pair of callbacks into a value the test thread can wait for. Success and failure fill
// the same promise, and a promise takes one value, so a client that called both would throw
// std::future_error instead of passing unnoticed.
class Waiter {
 public:
  // Shared, because std::function copies its lambda and the tests capture the Waiter by value: a
  // copy made inside a callback must fill the promise that the original waits on.
  std::shared_ptr<std::promise<Outcome>> promise = std::make_shared<std::promise<Outcome>>();
  SVRestFailure Failure() const {
    return [p = promise](long status, const SVRestDetail& detail, const std::optional<platform::Error>& error) {
      Outcome o;
      o.status = status;
      o.detail = detail;
      o.error = error;
      p->set_value(o);
    };
  }
  SVRestValueSuccess Val() const {
    return [p = promise](const std::optional<Value>& value) {
      Outcome o;
      o.success = true;
      o.value = value;
      p->set_value(o);
    };
  }
  // May be called once per Waiter, since get_future() throws on a second call. After 30 seconds
  // without a callback the test is marked failed and a default Outcome (no success, status -1)
  // comes back, so the test ends rather than hangs.
  Outcome Get() const {
    auto future = promise->get_future();
    if (future.wait_for(std::chrono::seconds(30)) != std::future_status::ready) {
      ADD_FAILURE() << "no callback";
      return {};
    }
    return future.get();
  }
};

class DRVRestClient : public ::testing::Test {
 protected:
  // The CA file is set before the client is made, because the discovery below already needs a
  // connection to the server. When the server can't run, GTEST_SKIP returns from here with client_
  // still null, and the test body is not run.
  void SetUp() override {
    if (!server_.skip_reason().empty()) GTEST_SKIP() << server_.skip_reason();
    platform::settings::UserDefaults::Standard().SetObject(platform::net::kCAFileSetting, server_.ca_file());
    client_ = MakeClient("fr");
    Discover();
  }
  // Runs after a skipped SetUp too, so it touches just the process-wide defaults and not client_.
  // Leaving the keys behind would carry one test's settings into the next.
  void TearDown() override {
    platform::settings::UserDefaults::Standard().RemoveObject(platform::net::kCAFileSetting);
    platform::settings::UserDefaults::Standard().RemoveObject(Constants::rfeForceHiddenKey);
  }

  std::unique_ptr<SVDRVRestClient> MakeClient(const std::string& localization) {
    SVDRVRestClient::Options options;
    options.completion_queue = &queue_;
    // Reads token_ at the time of the call, not a copy taken here, so a test can drop the token of
    // a client that already exists.
    options.access_token = [this] { return token_; };
    options.localization = localization;
    return std::make_unique<SVDRVRestClient>(server_.origin() + "/dravo/api/", "client-7", options);
  }

  // Blocks until the discovery ends and returns its error, or none on success, so a true result
  // means it failed. Without an argument the fixture's client is used. The promise can live on the
  // stack because the function doesn't return before a callback has filled it.
  std::optional<platform::Error> Discover(SVDRVRestClient* client = nullptr) {
    std::promise<std::optional<platform::Error>> done;
    (client ? client : client_.get())
        ->getBaseURLsWithSuccess(
            [this, &done](const std::string& ims) {
              // Set on success alone, so after a refused discovery ims_ still holds the earlier
              // identity URL.
              ims_ = ims;
              done.set_value(std::nullopt);
            },
            [&done](const platform::Error& e) { done.set_value(e); });
    return done.get_future().get();
  }

  // Posts the script to the server's control path with a plain request that doesn't go through the
  // client under test. A null member puts the server's usual answer back, as the tests do after a
  // scripted failure or body.
  void Script(const nlohmann::json& script) {
    platform::net::HttpRequest request;
    request.method = "POST";
    request.url = server_.origin() + "/_conversion";
    request.body = script.dump();
    // A fatal assertion in a helper leaves the helper, not the test: the test is marked failed but
    // its body goes on.
    ASSERT_EQ(platform::net::HttpClient::Send(request).status, 200);
  }

  // Searches from the newest request backwards, so repeated calls to one path give the latest. An
  // empty part matches whatever came last; without a match the Request is a default one, and the
  // comparisons that follow fail on it.
  TestServer::Request Last(const std::string& path_part = "") const {
    const auto requests = server_.Requests();
    for (auto it = requests.rbegin(); it != requests.rend(); ++it)
      if (it->path.find(path_part) != std::string::npos) return *it;
    return {};
  }

  // Checks that a finished build left no header and no JSON mode behind on the shared serializer,
  // where the next request would pick them up.
  void ExpectCleanSerializer() const {
    const SVRequestSerializer serializer = client_->requestSerializer();
    EXPECT_TRUE(serializer.headers.empty());
    EXPECT_FALSE(serializer.json);
  }

  // Members are destroyed in reverse order, so the client goes before the queue its callbacks run
  // on and before the server it talks to. Keep client_ below both.
  TestServer server_{{"conversion_service", true, 400, 120, "tests/support/test_server.py"}};
  platform::dispatch::DispatchQueue queue_{"conversion client test"};
  std::unique_ptr<SVDRVRestClient> client_;
  std::string ims_;
  std::optional<std::string> token_ = std::string("at-1");
};

// Takes the discovery through a good answer, http URLs, an answer with a missing URL and a refusal
// by status, and checks after the failures that the first URLs are still in place.
TEST_F(DRVRestClient, DiscoveryKeepsOnlyHttpsURLs) {
  EXPECT_EQ(ims_, server_.origin() + "/ims/");
  EXPECT_EQ(client_->apiURL(), server_.origin() + "/dravo/api/");
  EXPECT_EQ(client_->usersURL(), server_.origin() + "/dravo/");
  const TestServer::Request request = Last("base_uris");
  EXPECT_EQ(request.raw_path, "/dravo/api/base_uris");
  EXPECT_EQ(request.headers.at("accept"), Constants::kAcceptHeaderValue);
  EXPECT_EQ(request.headers.at("x-api-client-id"), "client-7");
  // The discovery goes out with the client's id but no token, since it needs no signed-in user.
  EXPECT_EQ(request.headers.count("authorization"), 0u);
  ExpectCleanSerializer();

  // Answers with http URLs carry bearer tokens in the clear: refused in
  // every environment, the earlier URLs kept.
  for (long option : {0L, 1L, 2L}) {
    platform::settings::UserDefaults::Standard().SetObject("servicesServerOption", Value(option));
    Script({{"base_scheme", "http"}});
    const auto error = Discover();
    // Fatal, because the lines below dereference the error.
    ASSERT_TRUE(error) << option;
    EXPECT_EQ(error->domain(), SVServicesConstants::servicesErrorDomain);
    EXPECT_EQ(error->code(), SVServicesConstants::servicesErrorCode_JSONParsingFailure);
    EXPECT_EQ(client_->apiURL(), server_.origin() + "/dravo/api/");
  }
  platform::settings::UserDefaults::Standard().RemoveObject("servicesServerOption");
  // The scheme goes back to https first, so that what is wrong with this answer is the absent
  // "ims" member and not its URLs: two good URLs out of three are refused as a whole.
  Script({{"base_scheme", "https"}, {"base_uris", {{"body", R"({"api": "https://a/", "users": "https://u/"})"}}}});
  EXPECT_TRUE(Discover());
  Script({{"base_uris", {{"status", 503}}}});
  const auto refused = Discover();
  ASSERT_TRUE(refused);
  // A refusal by status keeps its own error domain, so callers can tell it from an answer that
  // arrived but could not be read.
  EXPECT_NE(refused->domain(), SVServicesConstants::servicesErrorDomain);
  EXPECT_EQ(client_->usersURL(), server_.origin() + "/dravo/");
}

// Compares both job requests field by field with what the service must receive, and checks how a
// refusal with a body reaches the caller.
TEST_F(DRVRestClient, JobsSendTheirExactRequests) {
  const struct {
    const char* name;
    bool olvex;
    std::string path, body;
  } rows[] = {
      {"export", true, "/dravo/api/olvex",
       R"({"asset":{"source":"src-1"},"doOCR":"true","format":"docx","name":"R.src-1.docx","ocrLang":"fr-fr",)"
       R"("output_mode":"asset","sendEmailOnError":"false"})"},
      {"creation", false, "/dravo/api/dravo",
       R"({"asset":{"source":"src-1"},"doOCR":"true","name":"R.src-1.pdf","output_mode":"asset",)"
       R"("sendEmailOnError":"false","synchronous":"true"})"},
  };
  for (const auto& row : rows) {
    const Waiter w;
    if (row.olvex)
      client_->postOlvexWithAssetID("src-1", "R.src-1.docx", "docx", "fr-fr", w.Val(), w.Failure());
    else
      client_->postDravoWithAssetID("src-1", "R.src-1.pdf", w.Val(), w.Failure());
    // Checked right after the call, before the answer is awaited: the headers must be gone once
    // the request is built, not once it ends, or a request started in between would carry them.
    ExpectCleanSerializer();
    const Outcome o = w.Get();
    // No such source in the store: the service's 404 with its body.
    EXPECT_FALSE(o.success) << row.name;
    EXPECT_EQ(o.status, 404) << row.name;
    ASSERT_TRUE(o.detail.body) << row.name;
    EXPECT_EQ(platform::settings::ToJson(*o.detail.body), R"({"error":{"code":"ObjectNotFound"}})") << row.name;
    const TestServer::Request r = Last(row.path);
    EXPECT_EQ(r.method, "POST") << row.name;
    EXPECT_EQ(r.path, row.path) << row.name;
    // Parsed before comparing, so the order of keys doesn't matter but the types do: "doOCR" must
    // be the string "true", and a boolean true would fail.
    EXPECT_EQ(nlohmann::json::parse(r.body), nlohmann::json::parse(row.body)) << row.name;
    EXPECT_EQ(r.headers.at("accept"), Constants::kAcceptHeaderValue) << row.name;
    EXPECT_EQ(r.headers.at("content-type"), Constants::kContentTypeHeaderValue) << row.name;
    EXPECT_EQ(r.headers.at("authorization"), "Bearer at-1") << row.name;
    // The jobs go out under the product's client id, while the other requests checked in these
    // tests carry the "client-7" given to the constructor.
    EXPECT_EQ(r.headers.at("x-api-client-id"), SVServicesConstants::productAPIClientID()) << row.name;
  }
  // The next request carries none of the job's headers.
  Waiter w;
  // This completion takes no arguments, so the lambda feeds an empty value to the Waiter just to
  // signal that it ran.
  client_->getDravoFileFormatsWithCompletion([w] { w.Val()(std::nullopt); });
  w.Get();
  const TestServer::Request formats = Last("file_formats");
  EXPECT_EQ(formats.headers.count("authorization"), 0u);
  EXPECT_EQ(formats.headers.count("content-type"), 0u);
  EXPECT_EQ(formats.headers.at("x-api-client-id"), "client-7");
}

// Goes through the six operations that need a bearer token and checks that each fails through its
// callback, with the same error and no traffic.
TEST_F(DRVRestClient, BearerCallsWithoutATokenSendNothing) {
  token_.reset();
  // Counted after the fixture's discovery, so that request isn't mistaken for one sent by the
  // calls below.
  const std::size_t before = server_.Requests().size();
  const std::vector<std::function<void(const Waiter&)>> calls = {
      [&](const Waiter& w) { client_->postOlvexWithAssetID("a", "b", "docx", "en-us", w.Val(), w.Failure()); },
      [&](const Waiter& w) { client_->postDravoWithAssetID("a", "b", w.Val(), w.Failure()); },
      [&](const Waiter& w) { client_->getUsersIdentityWithSuccess(w.Val(), w.Failure()); },
      [&](const Waiter& w) {
        client_->getOlvexFormatsWithSuccess([w](const std::vector<std::string>&) { w.Val()(std::nullopt); },
                                            w.Failure());
      },
      [&](const Waiter& w) { client_->getUsersRFEPrefsWithSuccess([w](bool, bool, bool) { w.Val()(std::nullopt); }, w.Failure()); },
      [&](const Waiter& w) { client_->putUsersRFEPrefs({{"enabled", true}}, [w] { w.Val()(std::nullopt); }, w.Failure()); },
  };
  for (const auto& call : calls) {
    const Waiter w;
    call(w);
    const Outcome o = w.Get();
    EXPECT_FALSE(o.success);
    // Status 0 with neither body nor response tells the caller that no answer exists; the error's
    // domain and code carry the reason.
    EXPECT_EQ(o.status, 0);
    EXPECT_FALSE(o.detail.body);
    EXPECT_FALSE(o.detail.response);
    ASSERT_TRUE(o.error);
    EXPECT_EQ(o.error->domain(), SVServicesConstants::servicesNetworkErrorDomain);
    EXPECT_EQ(o.error->code(), SVServicesConstants::servicesErrorCode_authenticationFailure);
  }
  EXPECT_EQ(server_.Requests().size(), before);
}

// Checks the order of the names and the choice of language name by name. For "pt-BR" the Excel
// entry alone comes in Portuguese and the other four fall back to "en-us", while "xx_YY" has no
// known language and uses "en-us" throughout.
TEST_F(DRVRestClient, TargetFormatsInTheAppsLocaleWithFallbacks) {
  const struct {
    const char* localization;
    std::vector<std::string> names;
  } rows[] = {
      // The fixed four first, then the rest as enumerated; "en-us" for a missing name.
      {"fr", {"Document Word (docx)", "Document Word 97-2003 (doc)", "Rich Text Format (rtf)", "Excel Workbook (xlsx)",
              "PowerPoint Presentation (pptx)"}},
      {"fr_FR.UTF-8", {"Document Word (docx)", "Document Word 97-2003 (doc)", "Rich Text Format (rtf)",
                       "Excel Workbook (xlsx)", "PowerPoint Presentation (pptx)"}},
      {"pt-BR", {"Word Document (docx)", "Word 97-2003 Document (doc)", "Rich Text Format (rtf)",
                 "Pasta de Trabalho do Excel (xlsx)", "PowerPoint Presentation (pptx)"}},
      {"xx_YY", {"Word Document (docx)", "Word 97-2003 Document (doc)", "Rich Text Format (rtf)",
                 "Excel Workbook (xlsx)", "PowerPoint Presentation (pptx)"}},
  };
  for (const auto& row : rows) {
    // This client has run no discovery, so the loop also shows that the formats can be fetched
    // while apiURL() is still empty.
    auto client = MakeClient(row.localization);
    std::promise<std::vector<std::string>> done;
    client->getOlvexFormatsWithSuccess([&done](const std::vector<std::string>& names) { done.set_value(names); },
                                       [&done](long, const SVRestDetail&, const std::optional<platform::Error>&) {
                                         // A failure becomes a list that matches no row, so it
                                         // shows up as a mismatch instead of leaving the wait
                                         // below hanging.
                                         done.set_value({"failed"});
                                       });
    EXPECT_EQ(done.get_future().get(), row.names) << row.localization;
  }
  const TestServer::Request r = Last("target_formats");
  EXPECT_EQ(r.method, "GET");
  EXPECT_EQ(r.query, "validated=1");
  EXPECT_EQ(r.headers.at("content-type"), Constants::kContentTypeHeaderValue);
  EXPECT_EQ(r.headers.at("authorization"), "Bearer at-1");
  EXPECT_EQ(r.headers.at("x-api-client-id"), "client-7");
  EXPECT_EQ(r.body, "");
}

TEST(DRVLocales, DominantRegionsAndLocalizations) {
  EXPECT_EQ(SVDRVRestClient::languageWithDominantRegionFromLanguage("en"), "en-us");
  EXPECT_EQ(SVDRVRestClient::languageWithDominantRegionFromLanguage("pt"), "pt-br");
  // The lookup takes a bare language as its key; a language with a region gives none, and
  // localeCodeForLocalization does the cutting.
  EXPECT_FALSE(SVDRVRestClient::languageWithDominantRegionFromLanguage("en-GB"));
  EXPECT_FALSE(SVDRVRestClient::languageWithDominantRegionFromLanguage("ko"));
  // "de_AT@euro" is no known code as a whole, so it is cut to "de" and gives "de-de". "en-GB"
  // likewise becomes "en-us", "NB_no" shows that case is ignored, and "ko_KR", "C" and the empty
  // text end in the fallback.
  const std::pair<const char*, const char*> rows[] = {
      {"en", "en-us"}, {"en-GB", "en-us"}, {"pt_BR.UTF-8", "pt-br"}, {"de_AT@euro", "de-de"},
      {"NB_no", "nb-no"}, {"ko_KR", "en-us"}, {"C", "en-us"}, {"", "en-us"}};
  for (const auto& [localization, code] : rows)
    EXPECT_EQ(SVDRVRestClient::localeCodeForLocalization(localization), code) << localization;
  std::vector<std::string> out;
  // The "fr-fr" entry is the number 5, not a string, so it counts as missing and "E" is taken. The
  // next two calls, one without an "en-us" name and one with a null pointer, append nothing, which
  // leaves a single entry.
  const Value names(Dictionary{{"en-us", "E"}, {"fr-fr", 5}});
  SVDRVRestClient::extractLocalizedStringFrom(&names, "fr-fr", out);
  const Value none(Dictionary{{"de-de", "D"}});
  SVDRVRestClient::extractLocalizedStringFrom(&none, "fr-fr", out);
  SVDRVRestClient::extractLocalizedStringFrom(nullptr, "fr-fr", out);
  EXPECT_EQ(out, std::vector<std::string>{"E"});
}

// Follows both lists from the built-in tables through a failed fetch and a good one to the cached
// state, where completions still run but no request is sent.
TEST_F(DRVRestClient, ListsAreFetchedOnceAndReplaceTheBuiltInTables) {
  EXPECT_EQ(client_->supportedExportLocales().size(), 13u);
  EXPECT_TRUE(client_->supportsFileExtension("DOCX"));
  EXPECT_TRUE(client_->supportsFileExtension("png"));
  EXPECT_FALSE(client_->supportsFileExtension(std::string()));
  EXPECT_FALSE(client_->supportsFileExtension(std::nullopt));

  // A failed fetch keeps the tables and fetches again.
  Script({{"locales", {{"status", 500}}}});
  std::promise<bool> failed;
  client_->getOlvexLocalesWithCompletion([&failed](bool fetched) { failed.set_value(fetched); });
  EXPECT_FALSE(failed.get_future().get());
  EXPECT_EQ(client_->supportedExportLocales().size(), 13u);
  // The names in the scripted body differ in case and the list holds a stray 5: the keys are
  // expected in lower case and the number is passed over without failing the answer.
  Script({{"locales", nullptr}, {"file_formats", {{"body", R"({"file_formats": [{"DOCX": {}, "Txt": {}}, 5]})"}}}});
  std::promise<bool> fetched;
  client_->getOlvexLocalesWithCompletion([&fetched](bool f) { fetched.set_value(f); });
  EXPECT_TRUE(fetched.get_future().get());
  EXPECT_EQ(client_->supportedExportLocales(),
            (std::vector<std::string>{"da-dk", "de-de", "en-gb", "en-us", "fr-fr", "pt-br"}));
  std::promise<void> formats;
  client_->getDravoFileFormatsWithCompletion([&formats] { formats.set_value(); });
  formats.get_future().get();
  EXPECT_EQ(client_->supportedDravoFileFormats(), (std::set<std::string>{"docx", "txt"}));
  // "png" was supported at the start of the test. Its absence now shows that the fetched set
  // replaces the built-in one and isn't merged into it.
  EXPECT_FALSE(client_->supportsFileExtension("PNG"));

  const std::size_t before = server_.Requests().size();
  std::promise<bool> again;
  client_->getOlvexLocalesWithCompletion([&again](bool f) { again.set_value(f); });
  // False means that this call fetched nothing. It covers both a failed request, as above, and a
  // list that is already cached.
  EXPECT_FALSE(again.get_future().get());
  std::promise<void> formats_again;
  client_->getDravoFileFormatsWithCompletion([&formats_again] { formats_again.set_value(); });
  formats_again.get_future().get();
  EXPECT_EQ(server_.Requests().size(), before);
}

// Reads the preference for several answers, then writes it once, then reads it against a refusal.
// Hiding by the app changes the visible flag alone: the second row still reports enabled and
// allowed as the service sent them.
TEST_F(DRVRestClient, DocumentsStreamingPreference) {
  const struct {
    const char* name;
    std::string body;
    bool force_hidden;
    bool success, visible, enabled, allowed;
  } rows[] = {
      {"both", R"({"enabled": true, "autoupload_allowed": true})", false, true, true, true, true},
      {"hidden by the app", R"({"enabled": true, "autoupload_allowed": true})", true, true, false, true, true},
      {"not allowed", R"({"enabled": false, "autoupload_allowed": false})", false, true, false, false, false},
      {"enabled alone", R"({"enabled": true})", false, false, false, false, false},
      {"a string", R"({"enabled": "yes", "autoupload_allowed": true})", false, false, false, false, false},
      {"an array", "[]", false, false, false, false, false},
  };
  for (const auto& row : rows) {
    // Written on each pass, also when false, so the true of the "hidden by the app" row doesn't
    // reach the rows after it.
    platform::settings::UserDefaults::Standard().SetBool(Constants::rfeForceHiddenKey, row.force_hidden);
    Script({{"rfe_answer", {{"body", row.body}}}});
    std::promise<Outcome> done;
    client_->getUsersRFEPrefsWithSuccess(
        [&done](bool visible, bool enabled, bool allowed) {
          Outcome o;
          o.success = true;
          o.visible = visible;
          o.enabled = enabled;
          o.allowed = allowed;
          done.set_value(o);
        },
        [&done](long status, const SVRestDetail&, const std::optional<platform::Error>& error) {
          Outcome o;
          o.status = status;
          o.error = error;
          done.set_value(o);
        });
    const Outcome o = done.get_future().get();
    EXPECT_EQ(o.success, row.success) << row.name;
    EXPECT_EQ(o.visible, row.visible) << row.name;
    EXPECT_EQ(o.enabled, row.enabled) << row.name;
    EXPECT_EQ(o.allowed, row.allowed) << row.name;
    if (!row.success) {
      // Both members must be present and boolean. An answer that breaks this ends with status 0,
      // so the parsing code in the error is what sets it apart from a call made without a token.
      EXPECT_EQ(o.status, 0) << row.name;
      ASSERT_TRUE(o.error) << row.name;
      EXPECT_EQ(o.error->code(), SVServicesConstants::servicesErrorCode_JSONParsingFailure) << row.name;
    }
  }
  // Puts the usual answer back, since the last row's "[]" would otherwise still be scripted when
  // the PUT goes out.
  Script({{"rfe_answer", nullptr}});
  const Waiter w;
  client_->putUsersRFEPrefs({{"enabled", true}}, [w] { w.Val()(std::nullopt); }, w.Failure());
  EXPECT_TRUE(w.Get().success);
  ExpectCleanSerializer();
  const TestServer::Request put = Last("prefs/rfe");
  EXPECT_EQ(put.method, "PUT");
  EXPECT_EQ(put.path, "/dravo/users/me/prefs/rfe");
  EXPECT_EQ(put.body, R"({"enabled":true})");
  // The preference is sent as plain JSON, unlike the jobs, which use the service's own media type.
  EXPECT_EQ(put.headers.at("content-type"), "application/json");
  EXPECT_EQ(put.headers.at("authorization"), "Bearer at-1");

  // A refused read hands over the answer.
  Script({{"rfe_answer", {{"status", 403}, {"code", "Forbidden"}}}});
  std::promise<Outcome> refused;
  // The success callback is left empty because this call has to end in a failure; the outcome
  // comes from the failure callback alone.
  client_->getUsersRFEPrefsWithSuccess({}, [&refused](long status, const SVRestDetail& detail,
                                                      const std::optional<platform::Error>& error) {
    Outcome o;
    o.status = status;
    o.detail = detail;
    o.error = error;
    refused.set_value(o);
  });
  const Outcome o = refused.get_future().get();
  // With a real HTTP refusal the status is the server's, and the response travels in the detail.
  EXPECT_EQ(o.status, 403);
  ASSERT_TRUE(o.detail.response);
  EXPECT_EQ(o.detail.response->status, 403);
}

TEST_F(DRVRestClient, IdentityAnswerHandedOver) {
  const Waiter w;
  client_->getUsersIdentityWithSuccess(w.Val(), w.Failure());
  const Outcome o = w.Get();
  ASSERT_TRUE(o.success);
  // Has to come before the next line, whose dereferences assume that the answer is a dictionary.
  ASSERT_TRUE(o.value && o.value->dictionary());
  EXPECT_EQ(*(**o.value->dictionary()).at("user_id").string(), "u-1");
  EXPECT_EQ(Last("identity").path, "/dravo/users/me/identity");
}

// Starts four requests, cancels the jobs and the probes, and checks which of the four survive.
TEST_F(DRVRestClient, CancellationStopsOnlyTheJobsAndTheProbe) {
  // Before discovery nothing is cancelled (there is no job URL).
  auto fresh = MakeClient("en");
  fresh->cancelAllRequests();

  // The delays keep the requests open while the two cancel calls run. The job's five seconds are
  // the longest, so it can't finish by itself before it is cancelled.
  Script({{"dravo", {{"delay", 5}}}, {"identity", {{"delay", 1}}}, {"base_uris", {{"delay", 2}}}});
  const Waiter job, identity, probe;
  std::promise<std::optional<platform::Error>> discovery;
  client_->getBaseURLsWithSuccess([&discovery](const std::string&) { discovery.set_value(std::nullopt); },
                                  [&discovery](const platform::Error& e) { discovery.set_value(e); });
  client_->postDravoWithAssetID("a", "b", job.Val(), job.Failure());
  client_->getUsersIdentityWithSuccess(identity.Val(), identity.Failure());
  // Same URL as the discovery started above, so cancelling by URL alone would stop both.
  client_->dummyGetBaseURLsWithSuccess([probe](const std::optional<Value>&) { probe.Val()(std::nullopt); },
                                       [probe](const platform::Error& e) { probe.Failure()(0, {}, e); });
  client_->cancelAllRequests();
  client_->cancelBaseURIRequests();
  const Outcome cancelled = job.Get();
  ASSERT_TRUE(cancelled.error);
  // Cancelling doesn't silence a request: its failure callback still runs, with the cancelled
  // code, so a waiting caller is released.
  EXPECT_EQ(cancelled.error->code(), platform::net::kNetCancelled);
  const Outcome stopped = probe.Get();
  ASSERT_TRUE(stopped.error);
  EXPECT_EQ(stopped.error->code(), platform::net::kNetCancelled);
  EXPECT_TRUE(identity.Get().success);
  // A discovery of the same URL is no probe: it goes on.
  EXPECT_FALSE(discovery.get_future().get());
}

}  // namespace
}  // namespace drv_rest_client_test
}  // namespace folivo
