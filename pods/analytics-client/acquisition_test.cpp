/*
 * Checks the acquisition client against a local test server, by the requests it sends, the data it
 * stores and the events it hands to the app's callback. Configure starts the server, points the
 * configuration at it and records events; a test then calls the acquisition functions and lets the
 * queues drain before it looks. Tests that expect an answer to be taken first set the global
 * QNLReferrerWaitOver to false, since an answer after the wait is dropped.
 */
#include "pods/analytics-client/acquisition.h"

#include <gtest/gtest.h>

#include "pods/analytics-client/analytics_worker.h"
#include "pods/analytics-client/testing/analytics_fixture.h"

namespace pods {
namespace {

using platform::settings::Dictionary;
using platform::settings::Value;

class Acquisition : public testing::AnalyticsTest {
 protected:
  // QNLReferrerWaitOver is global and outlives the fixture. A test that left it false would change
  // the next one, so it goes back to true.
  void TearDown() override {
    QNLReferrerWaitOver = true;
    AnalyticsTest::TearDown();
  }

  // False means that the server cannot run here and the caller must skip its test. The time-out
  // goes into the JSON unquoted, so it has to be a JSON number such as 5 or 0.3.
  bool Configure(const std::string& privacy = "optedin", const std::string& timeout = "5") {
    server_ = std::make_unique<folivo::testing::TestServer>(
        folivo::testing::TestServer::Options{"analytics_collector", true, 500, 120, "tests/support/test_server.py"});
    if (!server_->skip_reason().empty()) return false;
    folders_.defaults().SetObject(platform::net::kCAFileSetting, Value(server_->ca_file()));
    WriteConfig(R"({"analytics": {"rsids": "folivo.test", "server": ")" + server_->host() +
                R"(", "privacyDefault": ")" + privacy + R"(", "referrerTimeout": )" + timeout +
                R"(}, "acquisition": {"appid": "app 1", "server": ")" + server_->host() + R"("}})");
    QNLMobileConfig::sharedInstance().registerDataCallback(
        [this](unsigned event, const std::optional<Dictionary>& data) {
          std::lock_guard lock(log_mutex_);
          events_.emplace_back(event, data.value_or(Dictionary{}));
        });
    // The space and the slash make a missing percent-encoding visible in the query.
    QNLMobileConfig::sharedInstance().setAdvertisingIdentifier("ad id/1");
    QNLMobile::waitUntilIdle(10);
    return true;
  }

  // Analytics and acquisition use the same host here, so the path prefix keeps other hits out of
  // the count.
  std::vector<folivo::testing::TestServer::Request> Asked(const std::string& prefix) const {
    std::vector<folivo::testing::TestServer::Request> found;
    for (auto& request : server_->Requests())
      if (request.raw_path.starts_with(prefix)) found.push_back(request);
    return found;
  }

  std::vector<std::pair<unsigned, Dictionary>> Events() {
    std::lock_guard lock(log_mutex_);
    return events_;
  }

  // Python decodes the query, so a mistake shared by the client's own encoder and decoder cannot
  // hide. The text stands in single quotes on a command line and must not contain one.
  static std::string PythonQuery(const std::string& raw) {
    return testing::CommandOutput("/usr/bin/python3 -c 'import sys, urllib.parse; print(urllib.parse.parse_qs(sys.argv[1]))' '" +
                                  raw + "'");
  }

  // In order of arrival; guarded by log_mutex_, as the callback may run on another thread.
  std::vector<std::pair<unsigned, Dictionary>> events_;
};

// One entry for each treatment: "plain" gains the custom prefix, "kept" already has it, "other" is
// handed on but not stored, and unique_id and link_deferred stay out of the stored data.
constexpr char kReferrer[] = R"({"contextData": {"a.referrer.campaign.name": "winter", "a.referrer.campaign.source": "mail", "other": "x"},
  "quendalData": {"a.acquisition.custom.kept": "1", "plain": "2", "unique_id": "u", "link_deferred": "folivo://open?doc=1"}})";

TEST_F(Acquisition, TheReferrerIsMergedStoredAndHandedOn) {
  if (!Configure()) GTEST_SKIP() << server_->skip_reason();
  server_->Control({{"body", kReferrer}});
  QNLReferrerWaitOver = false;
  QNLAcquisitionFetchReferrerData();
  QNLMobile::waitUntilIdle(10);
  const auto asked = Asked("/v3/");
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_EQ(asked[0].raw_path, "/v3/app%201/end");
  EXPECT_EQ(asked[0].raw_query, "a_cid=ad%20id%2F1");
  EXPECT_EQ(PythonQuery(asked[0].raw_query), "{'a_cid': ['ad id/1']}");
  EXPECT_TRUE(QNLReferrerWaitOver);
  const Dictionary stored = {{"a.acquisition.custom.kept", Value("1")}, {"a.acquisition.custom.plain", Value("2")},
                             {"a.referrer.campaign.name", Value("winter")}, {"a.referrer.campaign.source", Value("mail")}};
  EXPECT_EQ(QNLStoredAcquisitionData(), stored);
  const auto events = Events();
  // The link comes first as event 3, then the merged data as event 1.
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[0].first, 3u);
  EXPECT_EQ(events[0].second.at("link_deferred"), Value("folivo://open?doc=1"));
  EXPECT_EQ(events[1].first, 1u);
  EXPECT_EQ(events[1].second.at("other"), Value("x"));
  EXPECT_FALSE(events[1].second.contains("a.acquisition.custom.unique_id"));
}

TEST_F(Acquisition, IncompleteLateOrOddAnswersAreDropped) {
  if (!Configure()) GTEST_SKIP() << server_->skip_reason();
  QNLReferrerWaitOver = false;
  // A source without a campaign name is not enough, so neither part of this answer is kept.
  QNLAcquisitionProcessReferrerResponse(R"({"contextData": {"a.referrer.campaign.source": "mail"}, "quendalData": {"k": "v"}})");
  QNLAcquisitionProcessReferrerResponse("not json");
  EXPECT_FALSE(QNLStoredAcquisitionData());
  EXPECT_TRUE(Events().empty());
  // A link that is none: the rest still arrives.
  QNLAcquisitionProcessReferrerResponse(R"({"contextData": {"a.referrer.campaign.name": "w"}, "quendalData": {"link_deferred": "not a link"}})");
  QNLMobile::waitUntilIdle(10);
  ASSERT_EQ(Events().size(), 1u);
  EXPECT_EQ(Events()[0].first, 1u);
  // After the wait is over the answer is late.
  QNLAcquisitionProcessReferrerResponse(R"({"contextData": {"a.referrer.campaign.name": "late"}})");
  EXPECT_EQ(QNLStoredAcquisitionData()->at("a.referrer.campaign.name"), Value("w"));
}

TEST_F(Acquisition, ACampaignStartSendsItsTextEntriesEncoded) {
  if (!Configure()) GTEST_SKIP() << server_->skip_reason();
  QNLAcquisitionCampaignStart("", {{"k", Value("v")}});
  // The number is left out, as the expected query shows; "k&" becomes "ctxk%26", so its ampersand
  // cannot split the query.
  QNLAcquisitionCampaignStart("app 1", {{"k&", Value("v w")}, {"n", Value(3)}});
  ASSERT_TRUE(server_->WaitForRequests(1));
  const auto asked = Asked("/v3/");
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_EQ(asked[0].raw_path, "/v3/app%201/start");
  EXPECT_EQ(asked[0].raw_query, "ctxk%26=v%20w&a_cid=ad%20id%2F1");
  EXPECT_EQ(PythonQuery(asked[0].raw_query), "{'ctxk&': ['v w'], 'a_cid': ['ad id/1']}");
}

TEST_F(Acquisition, NothingIsAskedWithoutConsentAndTheWaitIsBounded) {
  if (!Configure("optunknown", "0.3")) GTEST_SKIP() << server_->skip_reason();
  QNLReferrerWaitOver = false;
  QNLAcquisitionFetchReferrerData();
  QNLAcquisitionCampaignStart("app 1", {{"k", Value("v")}});
  // The wait ends by itself after the referrer time-out (no answer comes).
  QNLAcquisitionWaitForReferrer();
  QNLMobile::waitUntilIdle(10);
  EXPECT_TRUE(Asked("/v3/").empty());
}

}  // namespace
}  // namespace pods
