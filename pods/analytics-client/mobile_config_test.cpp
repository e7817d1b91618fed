#include "pods/analytics-client/mobile_config.h"

#include <gtest/gtest.h>

#include "pods/analytics-client/testing/analytics_fixture.h"

namespace pods {
namespace {

using platform::settings::Value;

class Configuration : public testing::AnalyticsTest {
 protected:
  QNLMobileConfig& Load(const std::string& json) {
    WriteConfig(json);
    return QNLMobileConfig::sharedInstance();
  }
};

TEST_F(Configuration, UndecidedConsentReadsAsOptedOut) {
  const struct {
    const char* file;
    const char* stored;  // a PrivacyStatus stored before, or none
    unsigned status;
  } rows[] = {
      {"not json", nullptr, QNLMobilePrivacyStatusOptOut},
      {R"({"target": {"clientCode": "c"}})", nullptr, QNLMobilePrivacyStatusOptOut},
      {R"({"analytics": {"rsids": "r", "server": "s"}})", nullptr, QNLMobilePrivacyStatusOptOut},
      {R"({"analytics": {"privacyDefault": "optedin"}})", nullptr, QNLMobilePrivacyStatusOptIn},
      {R"({"analytics": {"privacyDefault": "optedout"}})", nullptr, QNLMobilePrivacyStatusOptOut},
      {R"({"analytics": {"privacyDefault": "yes please"}})", nullptr, QNLMobilePrivacyStatusOptOut},
      {R"({"analytics": {"privacyDefault": 1}})", nullptr, QNLMobilePrivacyStatusOptOut},
      // Unknown waits only with offline tracking; without it, opted out.
      {R"({"analytics": {"privacyDefault": "optunknown"}})", nullptr, QNLMobilePrivacyStatusOptOut},
      {R"({"analytics": {"privacyDefault": "optunknown", "offlineEnabled": true}})", nullptr,
       QNLMobilePrivacyStatusUnknown},
      // A stored choice wins over the file, a stored nonsense does not count.
      {R"({"analytics": {"privacyDefault": "optedin"}})", "2", QNLMobilePrivacyStatusOptOut},
      {R"({"analytics": {"privacyDefault": "optedout"}})", "1", QNLMobilePrivacyStatusOptIn},
      {R"({"analytics": {"privacyDefault": "optedin"}})", "7", QNLMobilePrivacyStatusOptIn},
      // Without an analytics section the store is not even read.
      {R"({})", "1", QNLMobilePrivacyStatusOptOut},
  };
  for (const auto& row : rows) {
    if (row.stored)
      folders_.defaults().SetObject("PrivacyStatus", Value(std::stol(row.stored)));
    else
      folders_.defaults().RemoveObject("PrivacyStatus");
    EXPECT_EQ(Load(row.file).privacyStatus(), row.status) << row.file << " " << (row.stored ? row.stored : "-");
    QNLMobileConfig::resetForTesting();
  }
}

TEST_F(Configuration, DefaultsOfAMinimalFile) {
  const QNLMobileConfig& config = Load(R"({"analytics": {"rsids": "r1,r2", "server": "collector.example"}})");
  EXPECT_EQ(config.version(), "1.0");
  EXPECT_EQ(config.reportSuiteIDs(), "r1,r2");
  EXPECT_EQ(config.trackingServer(), "collector.example");
  EXPECT_TRUE(config.ssl());
  EXPECT_EQ(config.characterSet(), "UTF-8");
  EXPECT_EQ(config.lifecycleTimeout(), 300);
  EXPECT_TRUE(config.backdateSessionInfoEnabled());
  EXPECT_FALSE(config.offlineTrackingEnabled());
  EXPECT_EQ(config.batchLimit(), 0u);
  EXPECT_EQ(config.defaultLocationTimeout(), 0);
  EXPECT_FALSE(config.visitorIDServiceEnabled());
  EXPECT_TRUE(QNLAnalyticsConfigured());
  EXPECT_FALSE(QNLTargetConfigured());
}

TEST_F(Configuration, NumbersBooleansAndSections) {
  const struct {
    const char* analytics;
    double lifecycle;
    double referrer;
  } rows[] = {
      {R"("lifecycleTimeout": "45")", 45, 0},
      {R"("lifecycleTimeout": "soon")", 300, 0},
      {R"("lifecycleTimeout": 12.5, "referrerTimeout": "5")", 12.5, 0},
      {R"("referrerTimeout": 5)", 300, 5},
  };
  for (const auto& row : rows) {
    const QNLMobileConfig& config = Load(std::string(R"({"analytics": {)") + row.analytics + "}}");
    EXPECT_EQ(config.lifecycleTimeout(), row.lifecycle) << row.analytics;
    EXPECT_EQ(config.referrerTimeout(), row.referrer) << row.analytics;
    QNLMobileConfig::resetForTesting();
  }
  const QNLMobileConfig& config = Load(
      R"({"version": "2.1", "analytics": {"ssl": false, "offlineEnabled": true, "batchLimit": 5, "charset": "ISO-8859-1"},
          "target": {}, "cohortix": {"server": "aud", "analyticsForwardingEnabled": true},
          "brightreach": {"org": "ORG@Here"}, "remotes": {"messages": "https://m", "analytics.poi": "https://p"}})");
  EXPECT_EQ(config.version(), "2.1");
  EXPECT_FALSE(config.ssl());
  EXPECT_TRUE(config.offlineTrackingEnabled());
  EXPECT_EQ(config.batchLimit(), 5u);
  EXPECT_EQ(config.characterSet(), "ISO-8859-1");
  EXPECT_EQ(config.clientCode(), "");  // an empty target is no target
  EXPECT_EQ(config.qcxServer(), "aud");
  EXPECT_EQ(config.qcxTimeout(), 2);
  EXPECT_EQ(config.analyticsResponseType(), 10u);
  EXPECT_TRUE(config.visitorIDServiceEnabled());
  EXPECT_EQ(config.messagesURL(), "https://m");
  EXPECT_EQ(config.remotePoiURL(), "https://p");
}

TEST_F(Configuration, ClearTextOnlyToThisMachine) {
  const QNLMobileConfig& config = Load(R"({"analytics": {"ssl": false}})");
  EXPECT_EQ(config.schemeForServer("127.0.0.1:8080"), "http");
  EXPECT_EQ(config.schemeForServer("localhost"), "http");
  EXPECT_EQ(config.schemeForServer("collector.example"), "https");
  EXPECT_EQ(config.schemeForServer("127.0.0.1.example.com"), "https");
  QNLMobileConfig::resetForTesting();
  EXPECT_EQ(Load(R"({"analytics": {}})").schemeForServer("127.0.0.1"), "https");
}

TEST_F(Configuration, TheSettingWinsAndTheFirstPathIsKept) {
  const std::string first = folders_.root() + "/first.json", second = folders_.root() + "/second.json";
  std::ofstream(first) << R"({"version": "first"})";
  std::ofstream(second) << R"({"version": "second"})";
  QNLMobileConfig::overrideConfigPath(first);
  QNLMobileConfig::overrideConfigPath(second);
  EXPECT_EQ(QNLMobileConfig::sharedInstance().version(), "first");
  QNLMobileConfig::resetForTesting();
  QNLMobileConfig::overrideConfigPath(first);
  EXPECT_EQ(Load(R"({"version": "setting"})").version(), "setting");
}

TEST_F(Configuration, SettingThePrivacyStatus) {
  QNLMobileConfig& config = Load(R"({"analytics": {"privacyDefault": "optedin"}})");
  // Unknown without offline tracking and values out of range change nothing.
  for (unsigned status : {3u, 0u, 4u}) {
    config.setPrivacyStatus(status);
    EXPECT_EQ(QNLMobile::privacyStatus(), QNLMobilePrivacyStatusOptIn) << status;
  }
  EXPECT_FALSE(folders_.defaults().ObjectForKey("PrivacyStatus"));
  config.setPrivacyStatus(2);
  EXPECT_EQ(QNLMobile::privacyStatus(), QNLMobilePrivacyStatusOptOut);
  EXPECT_EQ(folders_.defaults().IntegerForKey("PrivacyStatus"), 2);
  // Read back by the next process.
  QNLMobile::resetForTesting();
  WriteConfig(R"({"analytics": {"privacyDefault": "optedin"}})");
  EXPECT_EQ(QNLMobile::privacyStatus(), QNLMobilePrivacyStatusOptOut);
}

TEST_F(Configuration, PushTokensAndIdentifiers) {
  QNLMobileConfig& config = Load(R"({"analytics": {}})");
  EXPECT_TRUE(config.processNewPushToken("ABCD"));
  EXPECT_FALSE(config.processNewPushToken("ABCD"));
  EXPECT_EQ(folders_.defaults().StringForKey("QNLMOBILE_KEY_PUSH_TOKEN"), QNLSha1HashedString("ABCD"));
  EXPECT_TRUE(config.processNewPushToken(std::nullopt));
  EXPECT_FALSE(folders_.defaults().ObjectForKey("QNLMOBILE_KEY_PUSH_TOKEN"));
  QNLMobile::setUserIdentifier("user-7");
  EXPECT_EQ(QNLMobile::userIdentifier(), "user-7");
  EXPECT_EQ(folders_.defaults().StringForKey("QRVX_Metricraft_StoredDefaults_VisitorID"), "user-7");
  QNLMobile::setAdvertisingIdentifier("00000000-0000-0000-0000-000000000000");
  QNLMobile::setAdvertisingIdentifier("AD-1");
  QNLMobile::waitUntilIdle(10);
  EXPECT_EQ(config.advertisingIdentifier(), "AD-1");
}

}  // namespace
}  // namespace pods
