/*
 * Runs requests against a local test server and checks what their completions receive, then checks
 * the service error readers and the request serializer without a server. The Requests fixture
 * builds a session manager on the server's origin; a test tells the server how to answer through
 * Control, issues a request inside Wait, and compares the Outcome and the requests the server
 * recorded. Wait turns the asynchronous completion into a value, so the test bodies read in
 * sequence. The fixture changes a process-wide setting and takes it back after each test.
 */
#include "pods/networking/zfk_http_request.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>
#include <thread>

#include "platform/files/files.h"
#include "platform/net/net_error.h"
#include "platform/settings/user_defaults.h"
#include "pods/networking/zfk_dex_error_response_data.h"
#include "pods/networking/zfk_service_error.h"
#include "tests/support/test_server.h"
#include "tests/support/testing.h"

namespace pods {
namespace {

using folivo::testing::TestServer;
using platform::settings::Dictionary;
using platform::settings::Value;

// What a completion was given, copied so that it can be examined after the callback has returned.
// Of the task it records merely whether there was one, since transport and building errors come
// without it and status errors with it.
struct Outcome {
  std::optional<platform::Error> error;
  bool has_task = false;
  std::optional<Value> response;
};

// Issues the request and waits for its completion, 30 seconds at most.
template <class Issue>
std::optional<Outcome> Wait(Issue issue) {
  // Shared with the callback because the completion may still arrive after the wait has timed out
  // and this function has returned. A promise also cannot be copied, which std::function requires
  // of what it holds. A second completion call would throw in set_value, so a request has to
  // complete once.
  auto promise = std::make_shared<std::promise<Outcome>>();
  auto done = promise->get_future();
  issue([promise](const std::optional<platform::Error>& error, const std::shared_ptr<platform::net::HttpTask>& task,
                  const std::optional<Value>& response) { promise->set_value({error, task != nullptr, response}); });
  if (done.wait_for(std::chrono::seconds(30)) != std::future_status::ready) return std::nullopt;
  return done.get();
}

class Requests : public ::testing::Test {
 protected:
  // A skip here keeps the test body from running, but TearDown still runs. The certificate setting
  // is stored before the session manager is made, so it is in place for the first connection.
  void SetUp() override {
    if (!server_.skip_reason().empty()) GTEST_SKIP() << server_.skip_reason();
    platform::settings::UserDefaults::Standard().SetObject(platform::net::kCAFileSetting, server_.ca_file());
    platform::net::HttpSession::Configuration configuration;
    configuration.accepted_statuses = {{200, 599}};  // the error answers reach the hook
    manager_ = std::make_shared<ZFKHTTPSessionManager>(server_.origin() + "/api/v1/", configuration);
  }
  // The standard defaults are shared by the whole process, so the setting would otherwise stay for
  // the tests that follow.
  void TearDown() override {
    platform::settings::UserDefaults::Standard().RemoveObject(platform::net::kCAFileSetting);
  }
  // The request type decides which errorFromAPIResponse is exercised: the maker's by default, or
  // the plain one with ZFKHTTPRequest.
  template <class T = ZFKDEXRequest>
  std::optional<Outcome> Get(const std::string& path, std::optional<Value> parameters = std::nullopt) {
    auto request = ZFKHTTPRequest::initWithSession<T>(manager_);
    return Wait([&](ZFKHTTPRequest::Completion done) { request->GET(path, parameters, done); });
  }

  TestServer server_{{"", true, 100, 90, "tests/support/test_server.py"}};
  // Made in SetUp because its base URL needs the running server's origin.
  std::shared_ptr<ZFKHTTPSessionManager> manager_;
};

// The rows for 299 and 300 fix the border between an answer and an error. The last three rows have
// bodies without a usable "error" object, so they must fall back to a reason that names the
// status. Successful bodies are written without spaces because they are compared with the text
// ToJson produces.
TEST_F(Requests, AnswersAndErrorAnswersOfTheMakersServices) {
  const struct {
    const char* name;
    int status;
    std::string body;
    std::string type;
    bool error;
    std::optional<std::string> code, message;
    std::string reason;
  } rows[] = {
      {"ok", 200, R"({"a":1})", "application/json", false, {}, {}, ""},
      {"last success", 299, R"({"a":1})", "application/json", false, {}, {}, ""},
      {"first error", 300, R"({"error":{"code":"E1","message":"Moved on"}})", "application/json", true, "E1",
       "Moved on", "Moved on"},
      {"expired", 401, R"({"error":{"code":"401013","message":"Token expired","details":[1]}})", "application/json",
       true, "401013", "Token expired", "Token expired"},
      {"html page", 500, "<html>down</html>", "text/html", true, {}, {}, "The server answered with error 500."},
      {"array body", 404, "[1,2]", "application/json", true, {}, {}, "The server answered with error 404."},
      {"error not an object", 400, R"({"error":"bad"})", "application/json", true, {}, {},
       "The server answered with error 400."},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    server_.Control({{"status", row.status}, {"body", row.body}, {"content_type", row.type}});
    const auto got = Get("items?x=1");
    ASSERT_TRUE(got.has_value());
    // Holds for the error rows as well: an error status still came from a finished exchange, so
    // the completion gets its task.
    EXPECT_TRUE(got->has_task);
    EXPECT_EQ(got->error.has_value(), row.error);
    if (!row.error) {
      ASSERT_TRUE(got->response.has_value());
      EXPECT_EQ(platform::settings::ToJson(*got->response), row.body);
      continue;
    }
    EXPECT_FALSE(got->response.has_value());
    const platform::Error& error = *got->error;
    EXPECT_EQ(error.domain(), kDEXIErrorDomain);
    EXPECT_EQ(error.code(), 1);
    EXPECT_EQ(serviceHTTPStatusCode(error), static_cast<std::uint64_t>(row.status));
    EXPECT_EQ(serviceErrorCode(error), row.code);
    EXPECT_EQ(serviceErrorMessage(error), row.message);
    // The payload exists when the body has an "error" object. In this table those are exactly the
    // rows with a code, so the code's presence can stand for it.
    EXPECT_EQ(serviceErrorPayload(error) != nullptr, row.code.has_value());
    EXPECT_EQ(localizedFailureReason(error), row.reason);
    EXPECT_EQ(localizedDescription(error), "The request could not be completed. " + row.reason);
  }
  // The relative path is joined to the base path /api/v1/, and the query written into it arrives
  // separately as x=1.
  const auto requests = server_.Requests();
  ASSERT_FALSE(requests.empty());
  EXPECT_EQ(requests[0].path, "/api/v1/items");
  EXPECT_EQ(requests[0].query, "x=1");
}

// The whole header map is compared, not single entries, so the test fails as soon as a cookie or
// token header is kept in the error. The expected names are lower case although the server sends
// them capitalized.
TEST_F(Requests, AnErrorKeepsOnlyTheFieldsACallerActsOn) {
  server_.Control({{"status", 429},
                   {"body", R"({"error":{"code":"slow down"}})"},
                   {"headers", {{"Retry-After", "5"}, {"X-Request-Id", "req-42"}, {"Set-Cookie", "session=secret"},
                                {"X-Access-Token", "token-secret"}}}});
  const auto got = Get("limited");
  ASSERT_TRUE(got && got->error);
  EXPECT_TRUE(isHTTP429TooManyRequests(*got->error));
  const ServiceErrorHeaders* headers = httpResponseHeaders(*got->error);
  ASSERT_NE(headers, nullptr);
  EXPECT_EQ(*headers, (ServiceErrorHeaders{{"retry-after", "5"}, {"x-request-id", "req-42"}}));
}

// The body does hold a code, yet none may be reported: the plain request's errorFromAPIResponse
// ignores the body and passes on the status and headers.
TEST_F(Requests, ThePlainRequestReportsAnErrorStatusToo) {
  server_.Control({{"status", 404}, {"body", R"({"error":{"code":"E"}})"}});
  const auto got = Get<ZFKHTTPRequest>("missing");
  ASSERT_TRUE(got && got->error);
  EXPECT_TRUE(isHTTP404NotFound(*got->error));
  EXPECT_FALSE(serviceErrorCode(*got->error).has_value());
  EXPECT_FALSE(got->response.has_value());
}

TEST_F(Requests, TransportFailuresBuildingErrorsAndCancel) {
  // Parameters a query cannot hold: the error comes later, nothing is sent.
  const auto unbuildable = Get("x", Value(platform::settings::Array{Value(1)}));
  ASSERT_TRUE(unbuildable && unbuildable->error);
  // An array cannot become query parameters, so the serializer returns an error instead of a
  // request and no task is ever started.
  EXPECT_FALSE(unbuildable->has_task);
  EXPECT_TRUE(server_.Requests().empty());

  // The delay holds the answer back so that cancel() arrives while the exchange is still open.
  server_.Control({{"delay", 5}});
  auto request = ZFKHTTPRequest::initWithSession<ZFKDEXRequest>(manager_);
  const auto cancelled = Wait([&](ZFKHTTPRequest::Completion done) {
    request->GET("slow", std::nullopt, done);
    // Waits until the server has seen the request, so this covers cancelling a running task; the
    // case below covers cancelling before there is one. A failed ASSERT here leaves just the
    // lambda, and Wait then runs into its time limit or returns the uncancelled ending.
    ASSERT_TRUE(server_.WaitForRequests(1));
    request->cancel();
  });
  ASSERT_TRUE(cancelled && cancelled->error);
  EXPECT_EQ(cancelled->error->domain(), platform::net::kNetErrorDomain);
  EXPECT_EQ(cancelled->error->code(), platform::net::kNetCancelled);
  EXPECT_TRUE(request->cancelled());

  // Cancelled before it is issued: it still ends, cancelled, and sends nothing that lasts.
  auto early = ZFKHTTPRequest::initWithSession<ZFKDEXRequest>(manager_);
  // There is no task yet, so this sets the flag alone. Issuing the request then starts a task and
  // cancels it at once, which is why a completion still arrives.
  early->cancel();
  const auto ended = Wait([&](ZFKHTTPRequest::Completion done) { early->GET("early", std::nullopt, done); });
  ASSERT_TRUE(ended && ended->error);
  EXPECT_EQ(ended->error->code(), platform::net::kNetCancelled);
}

// Once the inner block ends, the test holds no more than a weak reference, so the request lives on
// through its own reference to itself. That has to go when the task ends, even though there is no
// completion to call.
TEST_F(Requests, ARequestWithoutCompletionRunsToItsEndAndLetsGo) {
  std::weak_ptr<ZFKHTTPRequest> weak;
  {
    auto request = ZFKHTTPRequest::initWithSession<ZFKDEXRequest>(manager_);
    weak = request;
    request->POST("fire", Value(Dictionary{{"a", Value("b c&d")}}), nullptr);
  }
  ASSERT_TRUE(server_.WaitForRequests(1));
  // The server sees the request before the client has handled the answer, so the release is polled
  // for, up to 2000 times 5 milliseconds, or 10 seconds.
  for (int i = 0; i < 2000 && !weak.expired(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  EXPECT_TRUE(weak.expired());
  const auto requests = server_.Requests();
  EXPECT_EQ(requests[0].method, "POST");
  // The space and the ampersand inside the value must be escaped, or the server would read b c&d
  // as two fields.
  EXPECT_EQ(requests[0].body, "a=b%20c%26d");
  EXPECT_EQ(requests[0].headers.at("content-type"), "application/x-www-form-urlencoded");
}

TEST_F(Requests, DownloadsAndMultipartUploads) {
  // The process id in the name keeps test runs going on at the same time out of each other's
  // folder.
  const std::filesystem::path folder = std::filesystem::temp_directory_path() / ("zfk-" + std::to_string(getpid()));
  std::filesystem::create_directories(folder);
  server_.Control({{"body_size", 5000}});
  auto download = ZFKHTTPRequest::initWithSession<ZFKDEXRequest>(manager_);
  download->setDownloadFile((folder / "file.bin").string());
  const auto got = Wait([&](ZFKHTTPRequest::Completion done) { download->GET("file", std::nullopt, done); });
  ASSERT_TRUE(got && !got->error);
  ASSERT_TRUE(got->response && got->response->string());
  // A download's decoded answer is the file's URL, not its content; the content is checked through
  // the file's size and the progress count.
  EXPECT_EQ(*got->response->string(), platform::files::FileURLForPath((folder / "file.bin").string()));
  EXPECT_EQ(std::filesystem::file_size(folder / "file.bin"), 5000u);
  EXPECT_EQ(download->progress()->received, 5000);

  server_.Control({{"body", R"({"id":"u1"})"}});
  auto upload = ZFKHTTPRequest::initWithSession<ZFKDEXRequest>(manager_);
  // The block adds the file part, while the POST parameters become fields of the same form, so
  // both have to show up in one body.
  upload->setConstructBodyBlock([](platform::net::MultipartFormBody& body) {
    return body.AppendData("file", "a.pdf", "application/pdf", "%PDF-1.6 tiny");
  });
  const auto sent = Wait([&](ZFKHTTPRequest::Completion done) {
    upload->POST("upload", Value(Dictionary{{"name", Value("a.pdf")}}), done);
  });
  ASSERT_TRUE(sent && !sent->error);
  EXPECT_EQ(platform::settings::ToJson(*sent->response), R"({"id":"u1"})");
  const auto requests = server_.Requests();
  const auto& form = requests.back();
  // The boundary is chosen per form, so the test looks at the start of the header; rfind with
  // position 0 matches at the beginning or not at all.
  EXPECT_EQ(form.headers.at("content-type").rfind("multipart/form-data; boundary=", 0), 0u);
  // Includes the blank line between the part's headers and its value, without which a receiver
  // would take the value for a header.
  EXPECT_NE(form.body.find("name=\"name\"\r\n\r\na.pdf\r\n"), std::string::npos);
  EXPECT_NE(form.body.find("filename=\"a.pdf\"\r\nContent-Type: application/pdf\r\n\r\n%PDF-1.6 tiny"),
            std::string::npos);
  // The form's file is gone once sent.
  EXPECT_TRUE(std::filesystem::is_empty(platform::files::TemporaryFolder()) ||
              std::none_of(std::filesystem::directory_iterator(platform::files::TemporaryFolder()),
                           std::filesystem::directory_iterator(),
                           [](const auto& e) { return e.path().extension() == ".multipart"; }));
  std::filesystem::remove_all(folder);
}

TEST(ServiceErrors, ReadersAndPredicatesOverAnyError) {
  const platform::Error foreign("SomeDomain", 7);
  // Zero stands for an error that carries no HTTP status.
  EXPECT_EQ(serviceHTTPStatusCode(foreign), 0u);
  EXPECT_FALSE(isHTTP404NotFound(foreign) || isHTTP401Unauthorized(foreign) || isNotModifiedError(foreign));
  EXPECT_EQ(httpResponseHeaders(foreign), nullptr);
  // The entry is present but holds a string instead of a header map; the reader has to answer null
  // and not fail on the type.
  EXPECT_EQ(httpResponseHeaders(platform::Error("D", 1, {{kServiceErrorHTTPResponseHeaders, std::string("x")}})),
            nullptr);

  const struct {
    int status;
    bool (*predicate)(const platform::Error&);
  } rows[] = {{301, isHTTP301PermanentRedirect}, {302, isHTTP302Redirect},   {304, isHTTP304NotModified},
              {304, isNotModifiedError},         {400, isHTTP400BadRequest}, {401, isHTTP401Unauthorized},
              {403, isHTTP403Forbidden},         {404, isHTTP404NotFound},   {405, isHTTP405NotAllowed},
              {406, isHTTP406NotAcceptable},     {429, isHTTP429TooManyRequests},
              {503, isHTTP503ServiceUnavailable}};
  for (const auto& row : rows) {
    // Another domain's error answers by its stored status.
    const platform::Error error = errorForServiceWithDomain(kIMSErrorDomain, 1, row.status, std::nullopt,
                                                            std::string(""), nullptr);
    EXPECT_TRUE(row.predicate(error)) << row.status;
    // The next status must not match the same predicate, so 301 is tested against 302 and 404
    // against 405. This catches a predicate that accepts a whole range.
    EXPECT_FALSE(row.predicate(errorForServiceWithDomain(kIMSErrorDomain, 1, row.status + 1, {}, {}, nullptr)))
        << row.status;
    EXPECT_EQ(localizedFailureReason(error), "");  // an empty message is still the service's
  }
  // Extra entries under the layer's keys are overwritten.
  const platform::Error overwritten = errorForServiceWithDomain(
      kDEXIErrorDomain, 1, 500, std::nullopt, std::nullopt, nullptr, {{kServiceErrorHTTPStatusCodeKey, std::string("x")}});
  EXPECT_EQ(serviceHTTPStatusCode(overwritten), 500u);

  const platform::Error no_session = errorForDEXIAuthError();
  // The domain is spelled out instead of using the constant, so a change to the constant's text is
  // noticed.
  EXPECT_EQ(no_session.domain(), "IMSErrorDomain");
  EXPECT_EQ(no_session.code(), 2);
}

// Runs both body formats, each with and without a caller's header. The caller's name is in lower
// case while the default is written Content-Type, so a comparison that minds case would leave two
// headers and fail the count.
TEST(RequestSerializer, ACallersContentTypeIsTheOnlyOne) {
  for (const auto format : {ZFKRequestSerializer::Format::kJSON, ZFKRequestSerializer::Format::kForm}) {
    for (const bool own : {false, true}) {
      ZFKRequestSerializer serializer;
      serializer.format = format;
      if (own) serializer.headers.emplace_back("content-type", "application/vnd.example+json;version=1");
      const auto built = serializer.requestWithMethod("POST", "https://x.test/a", Value(Dictionary{{"k", "v"}}));
      // Throws when the serializer returned an error, which fails the test. The reference points
      // into built, which therefore has to stay alive through the checks.
      const auto& request = std::get<platform::net::HttpRequest>(built);
      std::vector<std::string> types;
      for (const auto& [name, value] : request.headers)
        if (name == "Content-Type" || name == "content-type") types.push_back(value);
      ASSERT_EQ(types.size(), 1u);
      if (own) {
        EXPECT_EQ(types[0], "application/vnd.example+json;version=1");
      }
    }
  }
}

}  // namespace
}  // namespace pods
