/*
 * Exercises timed actions through their stored rows and the logic passed at the end, with a test
 * clock that the test moves by hand.
 */
#include "pods/analytics-client/timed_actions.h"

#include <gtest/gtest.h>

#include "pods/analytics-client/testing/analytics_fixture.h"

namespace pods {
namespace {

using platform::settings::Value;

class TimedActions : public testing::AnalyticsTest {
 protected:
  void SetUp() override {
    AnalyticsTest::SetUp();
    // Each test begins opted in, and the refusal test withdraws that consent itself.
    WriteConfig(R"({"analytics": {"privacyDefault": "optedin"}})");
  }
};

TEST_F(TimedActions, StartTimesPast2038AreKeptWhole) {
  // 2100-01-01: beyond a 32-bit count of seconds.
  QNLSetClockForTesting(4102444800.0);
  QNLAnalyticsTrackTimedAction& actions = QNLAnalyticsTrackTimedAction::sharedInstance();
  actions.startAction("late", {{"n", Value(1)}});
  // The answer comes after the queued insert, as work runs in call order, so the queries below
  // find the row written.
  EXPECT_TRUE(actions.hasAction("late"));
  EXPECT_EQ(Query(actions.databasePath(), "SELECT STARTTIME FROM TIMEDACTIONS WHERE NAME='late'"), "4102444800");
  EXPECT_EQ(Query(actions.databasePath(), "SELECT ADJSTARTTIME FROM TIMEDACTIONS WHERE NAME='late'"), "4102444800");
  double total = -1;
  QNLAdvanceClockForTesting(5);
  actions.endAction("late", [&](double, double seconds, platform::settings::Dictionary&) {
    total = seconds;
    // False sends no hit, yet the action is still removed, as the last check shows.
    return false;
  });
  // The logic writes to a local by reference on the queue, so it must finish before total is read:
  // 4102444805 - 4102444800 = 5.
  actions.waitUntilIdle();
  EXPECT_EQ(total, 5);
  EXPECT_FALSE(actions.hasAction("late"));
}

TEST_F(TimedActions, RefusedWithoutANameOrConsent) {
  QNLAnalyticsTrackTimedAction& actions = QNLAnalyticsTrackTimedAction::sharedInstance();
  actions.startAction("", {});
  EXPECT_EQ(actions.count(), 0);
  QNLMobile::setPrivacyStatus(QNLMobilePrivacyStatusOptOut);
  ASSERT_EQ(QNLMobile::privacyStatus(), QNLMobilePrivacyStatusOptOut);
  actions.startAction("kept?", {});
  EXPECT_FALSE(actions.hasAction("kept?"));
}

}  // namespace
}  // namespace pods
