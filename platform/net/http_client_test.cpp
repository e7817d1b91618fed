/*
 * Tests the HTTP client against a local TLS test server, and its URL and time-out rules by tables
 * without one. The Http fixture makes the server's own authority trusted through the CA file
 * setting, so a test about trust first removes or replaces that setting. Tests steer the server's
 * next behaviour with Control and read back what arrived with Requests.
 */
#include "platform/net/http_client.h"

#include <gtest/gtest.h>

#include <limits>

#include "platform/net/net_error.h"
#include "platform/settings/user_defaults.h"
#include "tests/support/test_server.h"
#include "tests/support/testing.h"

namespace platform::net {
namespace {

using folivo::testing::TestServer;
using settings::UserDefaults;

// googletest builds a new fixture for each test, so each one has its own server and request
// record. The CA file setting lives in the shared defaults instead and has to be put in place and
// removed around each test.
class Http : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!server_.skip_reason().empty()) GTEST_SKIP() << server_.skip_reason();
    UserDefaults::Standard().SetObject(kCAFileSetting, server_.ca_file());
  }
  // Runs after a skipped SetUp as well; the setting must not leak into the next test.
  void TearDown() override { UserDefaults::Standard().RemoveObject(kCAFileSetting); }

  // The 10 s default replaces the request's 60 s, so a server that hangs fails a test sooner.
  static HttpRequest Get(const std::string& url, double timeout = 10) {
    HttpRequest request;
    request.url = url;
    request.timeout = timeout;
    return request;
  }

  TestServer server_{{"", true, 50, 60, "tests/support/test_server.py"}};
};

TEST_F(Http, AGetAndAPostArriveAsSent) {
  const HttpResponse got = HttpClient::Send(Get(server_.origin() + "/a/b?x=1"));
  ASSERT_TRUE(got.ok()) << got.error;
  EXPECT_EQ(got.status, 200);
  EXPECT_EQ(got.body, "ok");

  HttpRequest post = Get(server_.origin() + "/form");
  post.method = "POST";
  post.body = "ndh=1&a=%20b";
  post.headers = {{"Content-Type", "application/x-www-form-urlencoded"},
                  {"X-Smuggled", "a\r\nHost: elsewhere"}};
  // The header with the line end does not fail the request: it is left out and the rest is sent.
  ASSERT_TRUE(HttpClient::Send(post).ok());

  const auto requests = server_.Requests();
  // Fatal on a mismatch, because the lines below index both entries.
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[0].method, "GET");
  EXPECT_EQ(requests[0].path, "/a/b");
  EXPECT_EQ(requests[0].query, "x=1");
  EXPECT_EQ(requests[1].method, "POST");
  EXPECT_EQ(requests[1].body, "ndh=1&a=%20b");
  EXPECT_EQ(requests[1].headers.at("content-type"), "application/x-www-form-urlencoded");
  EXPECT_EQ(requests[1].headers.count("x-smuggled"), 0u);
  // The empty "Expect:" entry that Prepare adds must remove the field, not send it without a
  // value.
  EXPECT_EQ(requests[1].headers.count("expect"), 0u);
}

TEST_F(Http, AnUnknownAuthorityIsRefusedWhateverTheRequest) {
  UserDefaults::Standard().RemoveObject(kCAFileSetting);
  const HttpResponse got = HttpClient::Send(Get(server_.origin() + "/"));
  EXPECT_EQ(got.error, kNetServerCertificateUntrusted);
  // Compared whole, so this also shows that no reason about a refused authority file was appended.
  EXPECT_EQ(got.error_description, "The server's certificate is not trusted.");
  // A CA file that is not one refuses too, rather than trusting nothing less.
  UserDefaults::Standard().SetObject(kCAFileSetting, "/nonexistent/ca.pem");
  // Only failure is required here; which error code an unreadable file leads to is left open.
  EXPECT_NE(HttpClient::Send(Get(server_.origin() + "/")).error, kNetOk);
  // The certificate names 127.0.0.1 and localhost.
  UserDefaults::Standard().SetObject(kCAFileSetting, server_.ca_file());
  // The same server under its other name: this passes only if the host name check accepts
  // localhost too.
  EXPECT_TRUE(HttpClient::Send(Get("https://localhost:" + std::to_string(server_.port()) + "/")).ok());
}

TEST_F(Http, TheInstalledAuthorityIsTrustedAndTheSettingComesFirst) {
  // With the setting still in place, the installed file would not be the one consulted.
  UserDefaults::Standard().RemoveObject(kCAFileSetting);
  // Where only its owner can write: the shared /tmp is refused.
  const std::string installed = folivo::testing::OwnerOnlyJoin({server_.ca_file()});
  if (!WhyAuthorityFileIsOpen(installed).empty()) GTEST_SKIP() << WhyAuthorityFileIsOpen(installed);
  EXPECT_EQ(SetInstalledCAFile(installed), "");
  EXPECT_EQ(TrustedCAFile(), installed);
  EXPECT_TRUE(HttpClient::Send(Get(server_.origin() + "/")).ok());
  // The setting, when it names a file, is the one taken.
  UserDefaults::Standard().SetObject(kCAFileSetting, "/nonexistent/ca.pem");
  // The setting wins although its file does not exist; there is no fallback to the installed
  // authority, so the next request fails.
  EXPECT_EQ(TrustedCAFile(), "/nonexistent/ca.pem");
  EXPECT_NE(HttpClient::Send(Get(server_.origin() + "/")).error, kNetOk);
  UserDefaults::Standard().RemoveObject(kCAFileSetting);
  // TearDown does not reset the installed file, so it is cleared here. The refusal that follows
  // shows that the earlier success came from that file.
  SetInstalledCAFile("");
  EXPECT_EQ(HttpClient::Send(Get(server_.origin() + "/")).error, kNetServerCertificateUntrusted);
}

TEST_F(Http, FailuresMapToTheClientCodes) {
  server_.Control({{"delay", 3}});
  // The server waits 3 s against a time-out of 0.3 s, a gap wide enough for a slow machine.
  EXPECT_EQ(HttpClient::Send(Get(server_.origin() + "/slow", 0.3)).error, kNetTimedOut);
  server_.Control({{"body_size", 300000}});
  HttpRequest big = Get(server_.origin() + "/big");
  // The answer of 300000 bytes is three times this limit but far below the default of 8 MiB, so
  // the lowered limit is what ends it.
  big.max_response_bytes = 100000;
  EXPECT_EQ(HttpClient::Send(big).error, kNetDataLengthExceedsMaximum);
  server_.Control({{"status", 503}});
  const HttpResponse unavailable = HttpClient::Send(Get(server_.origin() + "/down"));
  // ok() speaks of the exchange, not of the status: a 503 arrived and is therefore an answer.
  EXPECT_TRUE(unavailable.ok());
  EXPECT_EQ(unavailable.status, 503);
  server_.Control({{"drop", true}});
  EXPECT_EQ(HttpClient::Send(Get(server_.origin() + "/drop")).error, kNetConnectionLost);

  // Set before the call, so Prepare returns before it creates a handle; cancelling a transfer
  // under way is not covered here.
  std::atomic<bool> cancel{true};
  EXPECT_EQ(HttpClient::Send(Get(server_.origin() + "/"), &cancel).error, kNetCancelled);
  // Both addresses give an empty HostOfURL and are refused before any connection is tried.
  EXPECT_EQ(HttpClient::Send(Get("ftp://127.0.0.1/x")).error, kNetBadURL);
  EXPECT_EQ(HttpClient::Send(Get("not a url")).error, kNetBadURL);
  // Copied first so that the address stays at hand after Stop. This case comes last because the
  // server is gone afterwards.
  const std::string origin = server_.origin();
  server_.Stop();
  EXPECT_EQ(HttpClient::Send(Get(origin + "/")).error, kNetCannotConnectToHost);
}

TEST(HttpURL, LoopbackHostsAndHosts) {
  const struct {
    const char* url;
    bool loopback;
    const char* host;
  } rows[] = {
      {"http://127.0.0.1:8080/b/ss", true, "127.0.0.1:8080"},
      {"https://127.1.2.3/", true, "127.1.2.3"},
      {"http://localhost/x", true, "localhost"},
      {"HTTP://LocalHost:1", true, "LocalHost:1"},
      {"http://[::1]:99/", true, "[::1]:99"},
      {"http://user@127.0.0.1/", true, "127.0.0.1"},
      {"http://127.0.0.1.example.com/", false, "127.0.0.1.example.com"},
      {"http://127.0.0.256/", false, "127.0.0.256"},
      {"http://example.com@evil/", false, "evil"},
      {"http://10.0.0.1/", false, "10.0.0.1"},
      {"ftp://127.0.0.1/", false, ""},
  };
  for (const auto& row : rows) {
    EXPECT_EQ(IsLoopbackURL(row.url), row.loopback) << row.url;
    EXPECT_EQ(HostOfURL(row.url), row.host) << row.url;
  }
}

}  // namespace
}  // namespace platform::net

namespace platform::net {
namespace {

// The 600 s and 1020 s rows keep their full total while connecting is cut to 120 s. Zero, negative
// and NaN requests fall to the minimum, and infinity to the maximum.
TEST(HttpTimeouts, TheServicesLongCallsKeepTheirTimeAndConnectingStaysShort) {
  const struct {
    double requested, total, connect;
  } rows[] = {
      {60, 60, 60},       {0, HttpClient::kMinTimeout, HttpClient::kMinTimeout},
      {-5, HttpClient::kMinTimeout, HttpClient::kMinTimeout},
      {600, 600, 120},    {1020, 1020, 120},
      {1e9, HttpClient::kMaxTimeout, 120},
      {std::numeric_limits<double>::quiet_NaN(), HttpClient::kMinTimeout, HttpClient::kMinTimeout},
      {std::numeric_limits<double>::infinity(), HttpClient::kMaxTimeout, 120},
  };
  for (const auto& row : rows) {
    EXPECT_EQ(HttpClient::BoundedTimeout(row.requested), row.total) << row.requested;
    EXPECT_EQ(HttpClient::ConnectTimeout(row.requested), row.connect) << row.requested;
  }
}

}  // namespace
}  // namespace platform::net
