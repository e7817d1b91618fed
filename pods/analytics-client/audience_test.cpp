#include "pods/analytics-client/audience.h"

#include <gtest/gtest.h>

#include <future>

#include "pods/analytics-client/testing/analytics_fixture.h"

namespace pods {
namespace {

using platform::settings::Dictionary;
using platform::settings::Value;

class Audience : public testing::AnalyticsTest {
 protected:
  void TearDown() override {
    QNLAudienceResetForTesting();
    AnalyticsTest::TearDown();
  }

  bool Configure(const std::string& privacy = "optedin") {
    server_ = std::make_unique<folivo::testing::TestServer>(
        folivo::testing::TestServer::Options{"analytics_collector", true, 500, 120, "tests/support/test_server.py"});
    if (!server_->skip_reason().empty()) return false;
    folders_.defaults().SetObject(platform::net::kCAFileSetting, Value(server_->ca_file()));
    WriteConfig(R"({"analytics": {"rsids": "folivo.test", "server": ")" + server_->host() +
                R"(", "privacyDefault": ")" + privacy + R"("}, "cohortix": {"server": ")" + server_->host() +
                R"(", "timeout": 5}})");
    return true;
  }

  std::optional<Dictionary> Signal(const Dictionary& traits) {
    std::promise<std::optional<Dictionary>> promise;
    QNLAudienceSignal(traits, [&](const std::optional<Dictionary>& profile) { promise.set_value(profile); });
    auto future = promise.get_future();
    EXPECT_EQ(future.wait_for(std::chrono::seconds(60)), std::future_status::ready) << "no answer";
    return future.get();
  }

  std::vector<folivo::testing::TestServer::Request> Events() const {
    std::vector<folivo::testing::TestServer::Request> events;
    for (auto& request : server_->Requests())
      if (request.path == "/event") events.push_back(request);
    return events;
  }

  // Python's reading of a query: name=value lines, in order.
  static std::string PythonQuery(const std::string& raw) {
    return testing::CommandOutput(
        "/usr/bin/python3 -c 'import sys, urllib.parse\nfor k, v in urllib.parse.parse_qsl(sys.argv[1], "
        "keep_blank_values=True): print(k + \"=\" + v)' '" + raw + "'", true);
  }
};

TEST_F(Audience, TheSignalURLEncodesEveryPart) {
  if (!Configure()) GTEST_SKIP() << server_->skip_reason();
  const std::string base = "https://" + server_->host() + "/event?";
  EXPECT_EQ(QNLAudienceSignalURL({}), base + "d_ptfm=ios&d_dst=1&d_rtbd=json");
  QNLSharedDefaults().SetObject("QCXUserId", Value("id&x=1"));
  QNLAudienceSetDpidAndDpuuid("p&1", "u%20v&w");
  std::string url;
  QNLAudienceProcessingQueue().Sync([&] {
    url = QNLAudienceSignalURL({{"a.b", Value("x y")}, {"n", Value(3)}, {"list", Value(platform::settings::Array{Value(1)})}});
  });
  EXPECT_EQ(url, base + "c_a_b=x%20y&c_n=3&d_uuid=id%26x%3D1&d_dpid=p%261&d_dpuuid=u%20v%26w&d_ptfm=ios&d_dst=1&d_rtbd=json");
  EXPECT_EQ(PythonQuery(url.substr(url.find('?') + 1)),
            "c_a_b=x y\nc_n=3\nd_uuid=id&x=1\nd_dpid=p&1\nd_dpuuid=u v&w\nd_ptfm=ios\nd_dst=1\nd_rtbd=json\n");
  QNLAudienceSetDpidAndDpuuid("p", "");
  QNLAudienceProcessingQueue().Sync([&] { url = QNLAudienceSignalURL({}); });
  EXPECT_EQ(url.find("d_dpid"), std::string::npos);
}

TEST_F(Audience, AnswersAreStoredAndPixelsOnlyFetchedOverHttps) {
  if (!Configure()) GTEST_SKIP() << server_->skip_reason();
  const std::string pixel = server_->origin() + "/pixel";
  server_->Control({{"body", R"({"uuid": "v1", "stuff": [{"cn": "a", "cv": "1"}, {"cn": "b", "cv": 2}, {"cn": "a"}, 5],
                     "dests": [{"c": ")" + pixel + R"("}, {"c": "http://elsewhere.test/p"}, 7, {}]})"}});
  const auto profile = Signal({{"k", Value("v")}});
  ASSERT_TRUE(profile);
  EXPECT_EQ(*profile, (Dictionary{{"b", Value(2)}}));
  EXPECT_EQ(QNLAudienceVisitorProfile(), *profile);
  EXPECT_EQ(QNLSharedDefaults().ObjectForKey("QCXUserId"), Value("v1"));
  ASSERT_TRUE(server_->WaitForRequests(2));
  std::size_t pixels = 0;
  for (const auto& request : server_->Requests()) pixels += request.path == "/pixel";
  EXPECT_EQ(pixels, 1u);
  ASSERT_EQ(Events().size(), 1u);
  EXPECT_EQ(Events()[0].raw_query, "c_k=v&d_ptfm=ios&d_dst=1&d_rtbd=json");

  // A bad uuid keeps the old one but the segments still arrive.
  server_->Control({{"body", R"({"uuid": 5, "stuff": []})"}});
  EXPECT_EQ(Signal({}), Dictionary{});
  EXPECT_EQ(QNLSharedDefaults().ObjectForKey("QCXUserId"), Value("v1"));
  EXPECT_EQ(Events().back().raw_query, "d_uuid=v1&d_ptfm=ios&d_dst=1&d_rtbd=json");
  // Malformed "dests" or "stuff", or no JSON at all: nothing, and nothing stored.
  for (const char* body : {R"({"dests": {}, "uuid": "v2"})", R"({"uuid": "v1", "stuff": 1})", "not json"}) {
    server_->Control({{"body", body}});
    EXPECT_EQ(Signal({}), std::nullopt) << body;
  }
  EXPECT_EQ(QNLSharedDefaults().ObjectForKey("QCXUserId"), Value("v1"));

  QNLAudienceReset();
  EXPECT_FALSE(QNLSharedDefaults().ObjectForKey("QCXUserId"));
  EXPECT_TRUE(QNLAudienceVisitorProfile().empty());
}

TEST_F(Audience, NothingIsSentWithoutConsentAndOptingOutForgets) {
  if (!Configure("optunknown")) GTEST_SKIP() << server_->skip_reason();
  EXPECT_EQ(Signal({{"k", Value("v")}}), std::nullopt);
  QNLMobile::setPrivacyStatus(QNLMobilePrivacyStatusOptIn);
  QNLMobile::waitUntilIdle(10);
  server_->Control({{"body", R"({"uuid": "v1", "stuff": [{"cn": "a", "cv": "1"}]})"}});
  ASSERT_TRUE(Signal({}));
  EXPECT_EQ(Events().size(), 1u);
  // Settled (as a command settles before it exits), the visitor is gone.
  QNLMobile::setPrivacyStatus(QNLMobilePrivacyStatusOptOut);
  QNLMobile::waitUntilIdle(10);
  EXPECT_FALSE(QNLSharedDefaults().ObjectForKey("QCXUserId"));
  EXPECT_EQ(Signal({}), std::nullopt);
  EXPECT_EQ(Events().size(), 1u);
}

}  // namespace
}  // namespace pods
