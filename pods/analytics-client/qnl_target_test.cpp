/*
 * Runs the targeting client against a local test server and checks both what it sends and what it
 * keeps. A test that needs the server calls Configure first, which starts it and writes a
 * configuration pointing at it, and skips itself when the server cannot start. Load then turns the
 * asynchronous request into a blocking call, OnQueue reads or sets the identities on the analytics
 * queue, and Requests returns what reached the targeting path. The identities outlive a single
 * request, so the order of the steps inside a test matters: later expectations build on ids stored
 * by earlier answers.
 */
#include "pods/analytics-client/qnl_target.h"

#include <gtest/gtest.h>

#include <future>

#include "pods/analytics-client/testing/analytics_fixture.h"

namespace pods {
namespace {

using platform::settings::Array;
using platform::settings::Dictionary;
using platform::settings::Value;

// Fixture shared by the tests below. The server is created by Configure and not by the
// constructor, so the test of order parameters runs without one.
class Target : public testing::AnalyticsTest {
 protected:
  // The identities are static state of the client, so they are forgotten here; otherwise the ids
  // of one test would be seen by the next in the same process.
  void TearDown() override {
    QNLTarget::resetForTesting();
    AnalyticsTest::TearDown();
  }

  // Returns false when the server gives a reason to skip, and callers must then stop before using
  // the configuration. The privacy argument becomes the default consent, so a test can start
  // without an opt-in.
  bool Configure(const std::string& privacy = "optedin") {
    server_ = std::make_unique<folivo::testing::TestServer>(
        folivo::testing::TestServer::Options{"analytics_collector", true, 500, 120, "tests/support/test_server.py"});
    if (!server_->skip_reason().empty()) return false;
    folders_.defaults().SetObject(platform::net::kCAFileSetting, Value(server_->ca_file()));
    // Analytics and targeting both point at the one server. The client code holds a space on
    // purpose: it has to survive encoding in the query string.
    WriteConfig(R"({"analytics": {"rsids": "folivo.test", "server": ")" + server_->host() +
                R"(", "privacyDefault": ")" + privacy + R"("}, "target": {"clientCode": "folivo test", "server": "localhost:)" +
                std::to_string(server_->port()) + R"(", "timeout": 5}})");
    return true;
  }

  // The callback arrives on another queue, so a promise carries the content back to the test
  // thread. The page parameter is sent with each call and is looked for later in the request body.
  std::string Load(const std::string& name, const Dictionary& profile = {}, const Dictionary& order = {}) {
    std::promise<std::string> promise;
    QNLTarget::loadRequest(name, "default", profile, order, {{"page", Value("start")}}, {},
                           [&](const std::string& content) { promise.set_value(content); });
    auto future = promise.get_future();
    EXPECT_EQ(future.wait_for(std::chrono::seconds(60)), std::future_status::ready) << "no answer";
    return future.get();
  }

  // The same on the analytics queue, where the identities live.
  template <typename F>
  static auto OnQueue(F f) {
    // The result is declared first and assigned inside the block, so the callable must return a
    // default-constructible value; setters therefore end with "return 0". Sync blocks until the
    // block has run, which keeps the captured references valid.
    decltype(f()) result;
    QNLAnalyticsProcessingQueue().Sync([&] { result = f(); });
    return result;
  }

  // Filters by path because the same server is also configured for analytics, whose hits must not
  // disturb the counts.
  std::vector<folivo::testing::TestServer::Request> Requests() const {
    std::vector<folivo::testing::TestServer::Request> found;
    for (auto& request : server_->Requests())
      if (request.path.starts_with("/rest/v1/mbox/")) found.push_back(request);
    return found;
  }
};

TEST_F(Target, OrdersAreNormalised) {
  // The older keys are renamed: orderId becomes id, and orderTotal becomes total as the number
  // 12.5, not the text "12.50". The product list is split at commas, with spaces and line breaks
  // trimmed from each part.
  const Dictionary order = QNLTarget::getOrderParameters(
      {{"orderId", Value("o1")}, {"orderTotal", Value("12.50")}, {"purchasedProductIds", Value(" a , b ,\nc ")}});
  EXPECT_EQ(order.at("id"), Value("o1"));
  EXPECT_EQ(order.at("total"), Value(12.5));
  EXPECT_EQ(order.at("purchasedProductIds"), Value(Array{Value("a"), Value("b"), Value("c")}));
  // Values of an unusable type are dropped and not passed on: an array as total, a bare number as
  // product list.
  EXPECT_FALSE(QNLTarget::getOrderParameters({{"total", Value(Array{})}}).contains("total"));
  EXPECT_FALSE(QNLTarget::getOrderParameters({{"purchasedProductIds", Value(3)}}).contains("purchasedProductIds"));
}

TEST_F(Target, OnlyHostNamesUnderTheServiceAreEdgeHosts) {
  if (!Configure()) GTEST_SKIP() << server_->skip_reason();
  struct Row {
    const char* host;
    bool accepted;
  };
  // Case is ignored and the port of the configured server plays no part in the comparison. A match
  // needs a whole label boundary: "evillocalhost" ends with the right letters but has no dot
  // before them, and "localhost.evil.test" has the name at the wrong end.
  for (const Row& row : {Row{"localhost", true}, Row{"edge-1.LOCALHOST", true}, Row{"evil.test", false},
                         Row{"localhost.evil.test", false}, Row{"evillocalhost", false}, Row{"a/b.localhost", false},
                         Row{"localhost:1", false}, Row{"user@localhost", false}, Row{"edge.localhost/", false},
                         Row{"edge..localhost", false}, Row{".localhost", false}, Row{"", false},
                         Row{"edge.localhost?x=1", false}, Row{"e dge.localhost", false}})
    EXPECT_EQ(QNLTarget::isAcceptableEdgeHost(row.host), row.accepted) << row.host;
}

TEST_F(Target, SessionsAndIdentities) {
  if (!Configure()) GTEST_SKIP() << server_->skip_reason();
  const std::string first = OnQueue([] { return QNLTarget::getSessionId(); });
  // 36 is the length of a UUID in text form: 32 hex digits and 4 hyphens.
  EXPECT_EQ(first.size(), 36u);
  // The boundary is inclusive: at 1800 the session still holds, at 1801 it is replaced. Reading
  // the id at 1800 does not extend its life.
  QNLAdvanceClockForTesting(1800);
  EXPECT_EQ(OnQueue([] { return QNLTarget::getSessionId(); }), first);
  QNLAdvanceClockForTesting(1);
  const std::string second = OnQueue([] { return QNLTarget::getSessionId(); });
  EXPECT_NE(second, first);
  // The same app-assigned id twice keeps the session; a change ends it.
  OnQueue([] { QNLTarget::setThirdPartyId("t1"); return 0; });
  // Going from no id to "t1" keeps the session as well, as the comparison with the second session
  // below shows.
  OnQueue([] { QNLTarget::setThirdPartyId("t1"); return 0; });
  EXPECT_EQ(OnQueue([] { return QNLTarget::getSessionId(); }), second);
  OnQueue([] { QNLTarget::setThirdPartyId("t2"); return 0; });
  EXPECT_NE(OnQueue([] { return QNLTarget::getSessionId(); }), second);
  // Comparison stops at the first ".", so "q1.a" and "q1.b" are the same visitor.
  EXPECT_TRUE(QNLTarget::isQztIdEquals("q1.a", "q1.b"));
  EXPECT_TRUE(QNLTarget::isQztIdEquals("", ""));
  EXPECT_FALSE(QNLTarget::isQztIdEquals("q1", "q2"));
}

TEST_F(Target, ARequestAndItsAnswer) {
  if (!Configure()) GTEST_SKIP() << server_->skip_reason();
  server_->Control({{"body", R"({"content": "ON", "qztId": "q1.a", "edgeHost": "localhost",
                                 "clientSideAnalyticsLoggingPayload": {"a4t": true, "parameters": {"tnta": "1"}}})"}});
  EXPECT_EQ(Load("switches", {{"age", Value("30")}}, {{"orderTotal", Value("12.50")}, {"purchasedProductIds", Value("a, b")}}), "ON");
  auto requests = Requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].headers.at("content-type"), "application/json");
  const std::string session = OnQueue([] { return QNLTarget::getSessionId(); });
  EXPECT_EQ(requests[0].path, "/rest/v1/mbox/" + session);
  const std::string script = folders_.root() + "/read.py";
  // The stream is a temporary, closed at the end of the statement, so the script is complete on
  // disk before Python reads it.
  std::ofstream(script) << "import json, sys, urllib.parse\n"
                           "body = json.load(open(sys.argv[1]))\n"
                           "print(body['mbox'], body['profileParameters']['age'], body['order']['total'],\n"
                           "      body['order']['purchasedProductIds'], body['mboxParameters']['page'],\n"
                           "      body['mboxParameters']['a.ltv.amount'], body['clientSideAnalyticsLogging'],\n"
                           "      urllib.parse.parse_qs(sys.argv[2]))\n";
  const std::string body_file = folders_.root() + "/body.json";
  std::ofstream(body_file) << requests[0].body;
  // Parsing the body with Python checks it independently of the client's own JSON code. The order
  // total prints as 12.5 without quotes, so it was sent as a number, and the client code comes
  // back with its space.
  EXPECT_EQ(testing::CommandOutput("/usr/bin/python3 " + script + " " + body_file + " '" + requests[0].raw_query + "'"),
            "switches 30 12.5 ['a', 'b'] start 0 True {'client': ['folivo test']}");
  EXPECT_EQ(OnQueue([] { return QNLTarget::getQztId(); }), "q1.a");
  EXPECT_EQ(OnQueue([] { return QNLTarget::getEdgeHost(); }), "localhost");

  // Hostile or unreadable answers change nothing; a qzt id equal up to its "." keeps the old.
  for (const char* body : {R"({"content": "X", "qztId": "q1.b", "edgeHost": "evil.test"})", "<html>", R"({"message": "no"})"}) {
    server_->Control({{"body", body}});
    Load("switches");
    EXPECT_EQ(OnQueue([] { return QNLTarget::getQztId(); }), "q1.a") << body;
    EXPECT_EQ(OnQueue([] { return QNLTarget::getEdgeHost(); }), "localhost") << body;
    EXPECT_EQ(OnQueue([] { return QNLTarget::getSessionId(); }), session) << body;
  }
  // Without content: the default, the identities still stored.
  server_->Control({{"body", R"({"qztId": "q2"})"}});
  EXPECT_EQ(Load("switches"), "default");
  EXPECT_EQ(OnQueue([] { return QNLTarget::getQztId(); }), "q2");
  // An answer that parses but names no edge host clears the stored one, unlike the refused host
  // above, which left it alone.
  EXPECT_EQ(OnQueue([] { return QNLTarget::getEdgeHost(); }), "");
  EXPECT_EQ(Load(""), "default");
  // One first request, three with bad answers and one without content make five; the empty name
  // adds none.
  EXPECT_EQ(Requests().size(), 5u) << "an empty name asks nothing";
  // Opting out forgets the visitor.
  QNLMobile::setPrivacyStatus(QNLMobilePrivacyStatusOptOut);
  // The opt-out is carried out asynchronously, so the test waits before looking at memory and at
  // the shared defaults.
  QNLMobile::waitUntilIdle(10);
  EXPECT_EQ(OnQueue([] { return QNLTarget::getQztId(); }), "");
  EXPECT_FALSE(QNLSharedDefaults().ObjectForKey("QNLMOBILE_TARGET_QZT_ID"));
}

TEST_F(Target, NothingIsAskedWithoutConsent) {
  if (!Configure("optunknown")) GTEST_SKIP() << server_->skip_reason();
  // The server stands ready with "ON", so getting "default" shows that the answer was not used,
  // and the empty request list that nothing was sent.
  server_->Control({{"body", R"({"content": "ON"})"}});
  EXPECT_EQ(Load("switches"), "default");
  EXPECT_TRUE(Requests().empty());
}

}  // namespace
}  // namespace pods
