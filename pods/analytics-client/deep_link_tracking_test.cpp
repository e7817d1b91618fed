#include "pods/analytics-client/deep_link_tracking.h"

#include <gtest/gtest.h>

#include "pods/analytics-client/lifecycle.h"
#include "pods/analytics-client/lifetime_value.h"
#include "pods/analytics-client/testing/analytics_fixture.h"

namespace pods {
namespace {

using platform::settings::Dictionary;
using platform::settings::Value;

TEST(DeepLinks, QueriesBecomeContextData) {
  const Dictionary data = QNLAnalyticsTrackQuendalLink::parseQuendalLink(
      "folivo://open?ctxcampaign=spring&a.deeplink.id=7&qnlsource=mail&x==y&x2=&=y&plain=%41%20b&ctxq=a%26b%3Dc#frag");
  const Dictionary expected = {{"campaign", Value("spring")},
                               {"a.deeplink.id", Value("7")},
                               {"a.acquisition.custom.source", Value("mail")},
                               {"x", Value("y")},
                               {"plain", Value("A b")},
                               {"q", Value("a&b=c")}};
  EXPECT_EQ(data, expected);
  EXPECT_TRUE(QNLAnalyticsTrackQuendalLink::parseQuendalLink("folivo://open").empty());
}

class Tracked : public testing::AnalyticsTest {
 protected:
  void SetUp() override {
    AnalyticsTest::SetUp();
    WriteConfig(R"({"analytics": {"rsids": "r", "server": "collector.invalid", "privacyDefault": "optedin"}})");
    platform::net::Reachability::Shared().SetForTesting(false);
  }
  // The stored hit bodies, oldest first.
  std::vector<std::string> Bodies() {
    QNLMobile::waitUntilIdle(30);
    std::vector<std::string> bodies;
    const std::string path = CachePath("QNLMobileDataCache.sqlite");
    const int count = std::stoi(Query(path, "SELECT COUNT(*) FROM HITS"));
    for (int i = 0; i < count; ++i)
      bodies.push_back(Query(path, "SELECT URL FROM HITS ORDER BY ID LIMIT 1 OFFSET " + std::to_string(i)));
    return bodies;
  }
  static bool Has(const std::string& body, const std::string& text) { return body.find(text) != std::string::npos; }
};

TEST_F(Tracked, ALinkIsTakenByTheLaunchHitOrSentByItself) {
  // The first link of a run opens the session: its launch hit carries it.
  QNLAnalyticsTrackQuendalLink::trackQuendalLink("folivo://open?ctxcampaign=spring&a.deeplink.id=7");
  auto bodies = Bodies();
  ASSERT_EQ(bodies.size(), 1u);
  EXPECT_TRUE(Has(bodies[0], "QNLINTERNAL%3ALifecycle")) << bodies[0];
  EXPECT_TRUE(Has(bodies[0], "&campaign=spring")) << bodies[0];
  EXPECT_TRUE(Has(bodies[0], "&deeplink.&id=7&.deeplink")) << bodies[0];
  // In a running session a link is its own hit; one without an id is none.
  QNLAnalyticsTrackQuendalLink::trackQuendalLink("folivo://open?ctxcampaign=summer&a.deeplink.id=8");
  QNLAnalyticsTrackQuendalLink::trackQuendalLink("folivo://open?ctxcampaign=autumn");
  bodies = Bodies();
  ASSERT_EQ(bodies.size(), 2u);
  EXPECT_TRUE(Has(bodies[1], "QNLINTERNAL%3AQuendalLink")) << bodies[1];
  EXPECT_TRUE(Has(bodies[1], "&campaign=summer")) << bodies[1];
  EXPECT_EQ(QNLAnalyticsTrackQuendalLink::consumeQuendalLinkData(), std::nullopt);
}

TEST_F(Tracked, LifetimeValueAddsUpInDecimals) {
  EXPECT_TRUE(QNLTrackLifetimeValueIncrease(QNLDecimal("10.5"), {}));
  EXPECT_TRUE(QNLTrackLifetimeValueIncrease(QNLDecimal(2), {{"order", Value("o-1")}}));
  EXPECT_FALSE(QNLTrackLifetimeValueIncrease(QNLDecimal(-1), {}));
  EXPECT_FALSE(QNLTrackLifetimeValueIncrease(std::numeric_limits<QNLDecimal>::quiet_NaN(), {}));
  const auto bodies = Bodies();
  ASSERT_EQ(bodies.size(), 3u);  // the session's launch, then the two increases
  EXPECT_TRUE(Has(bodies[1], "&ltv.&amount=10.5&increase=10.5&.ltv")) << bodies[1];
  EXPECT_TRUE(Has(bodies[2], "&ltv.&amount=12.5&increase=2&.ltv")) << bodies[2];
  EXPECT_TRUE(Has(bodies[2], "&order=o-1")) << bodies[2];
  EXPECT_EQ(folders_.defaults().StringForKey("QNL_LIFETIME_VALUE"), "12.5");
  EXPECT_EQ(QNLDecimalText(QNLMobile::lifetimeValue()), "12.5");
  // 0.1 added ten times is exactly 1 more.
  for (int i = 0; i < 10; ++i) QNLTrackLifetimeValueIncrease(QNLDecimal("0.1"), {});
  QNLMobile::waitUntilIdle(30);
  EXPECT_EQ(folders_.defaults().StringForKey("QNL_LIFETIME_VALUE"), "13.5");
}

}  // namespace
}  // namespace pods
