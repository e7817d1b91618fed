/*
 * Runs the lifecycle against a real settings store and an adjustable clock, checking the launch
 * data that registered callbacks receive. Each test alternates starts, pauses and clock steps, or
 * simulates a new process by resetting memory while the store stays. Calls to the lifecycle are
 * queued, so the helpers wait for idle before looking at results. The cases cover installs,
 * timeouts, overlong sessions, crashes, upgrades, kept-alive sessions and acquisition data.
 */
#include "pods/analytics-client/lifecycle.h"

#include <gtest/gtest.h>

#include "pods/analytics-client/acquisition.h"
#include "pods/analytics-client/analytics_worker.h"
#include "pods/analytics-client/testing/analytics_fixture.h"

namespace pods {
namespace {

using platform::settings::Date;
using platform::settings::Dictionary;
using platform::settings::Value;

constexpr double kDay = 86400;

class Lifecycle : public testing::AnalyticsTest {
 protected:
  void SetUp() override {
    AnalyticsTest::SetUp();
    // Hour, weekday and calendar dates are computed in local time, so a fixed zone keeps the
    // expected texts the same on every machine.
    setenv("TZ", "UTC", 1);
    tzset();
    // Comes after the zone is set and also registers the callback, without which Start would see
    // no launches.
    Restart();
  }
  void TearDown() override {
    AnalyticsTest::TearDown();
    unsetenv("TZ");
    tzset();
  }

  // A new process: the store stays, the memory goes.
  void Restart(const std::string& analytics = R"("privacyDefault": "optedin")") {
    // The reset comes first, so the configuration and the callback set up below belong to the new
    // process.
    QNLMobile::resetForTesting();
    WriteConfig(R"({"analytics": {"rsids": "r", "server": "collector.invalid", )" + analytics + "}}");
    platform::net::Reachability::Shared().SetForTesting(false);
    // Events 0 and 2 are the ones StartSession raises for launch data and acquisition data. The
    // vectors live in the fixture, so they keep growing across restarts.
    QNLMobileConfig::sharedInstance().registerDataCallback(
        [this](unsigned event, const std::optional<Dictionary>& data) {
          if (event == 0 && data) launches_.push_back(*data);
          if (event == 2 && data) acquisitions_.push_back(*data);
        });
  }

  // Starts, and answers the launch data a new session sent (none: resumed).
  std::optional<Dictionary> Start() {
    // The callback fires inside StartSession, so once the queue is idle an unchanged count means
    // that the session was resumed or already running.
    const std::size_t before = launches_.size();
    QNLLifecycleStart();
    QNLMobile::waitUntilIdle(30);
    if (launches_.size() == before) return std::nullopt;
    return launches_.back();
  }
  // A new process started seconds after the last one ended.
  std::optional<Dictionary> RelaunchAfter(double seconds) {
    Restart();
    // The clock moves before the start, so the stored dates appear to be that many seconds older.
    QNLAdvanceClockForTesting(seconds);
    return Start();
  }
  void Pause() {
    QNLLifecyclePause();
    QNLMobile::waitUntilIdle(30);
  }
  // Three different marker texts keep a missing session, a missing key and a value that is not
  // text apart in failure messages.
  static std::string At(const std::optional<Dictionary>& data, const std::string& key) {
    if (!data) return "<no session>";
    const auto found = data->find(key);
    return found == data->end() ? "<none>" : found->second.string() ? *found->second.string() : "<not text>";
  }
  // Gives -1 for a missing key as well as for a value that is not a date.
  double StoredDate(const char* key) {
    const auto value = folders_.defaults().ObjectForKey(key);
    return value && value->date() ? value->date()->seconds : -1;
  }

  std::vector<Dictionary> launches_;
  std::vector<Dictionary> acquisitions_;
};

TEST_F(Lifecycle, AFirstLaunch) {
  const auto launch = Start();
  ASSERT_TRUE(launch);
  for (const char* key : {"a.InstallEvent", "a.LaunchEvent", "a.DailyEngUserEvent", "a.MonthlyEngUserEvent"})
    EXPECT_NE(At(launch, key), "<none>") << key;
  EXPECT_EQ(At(launch, "a.Launches"), "1");
  EXPECT_EQ(At(launch, "a.InstallDate"), "1/15/2027");
  EXPECT_EQ(At(launch, "a.HourOfDay"), "6");
  EXPECT_EQ(At(launch, "a.DayOfWeek"), "6");  // a Friday
  // The install branch leaves out the day counts, which need an earlier install date.
  EXPECT_EQ(At(launch, "a.DaysSinceFirstUse"), "<none>");
  EXPECT_EQ(StoredDate("TLCK1"), testing::kTestNow);
  EXPECT_EQ(StoredDate("TLCK5"), testing::kTestNow);
  EXPECT_EQ(folders_.defaults().IntegerForKey("TLCK6"), 1);
  // A second start in the same foreground time is no new session.
  EXPECT_FALSE(Start());
}

// Clock trace: start at 0, pause at 50, ignored pause at 55, resume at 60, pause at 90, new
// session at 490.
TEST_F(Lifecycle, PausesShorterAndLongerThanTheTimeout) {
  Start();
  QNLAdvanceClockForTesting(50);
  Pause();
  const double paused = StoredDate("QLMS_PAUSE");
  QNLAdvanceClockForTesting(5);
  Pause();  // the first pause counts
  EXPECT_EQ(StoredDate("QLMS_PAUSE"), paused);
  QNLAdvanceClockForTesting(5);
  EXPECT_FALSE(Start());  // back after 10 s: the same session, moved later
  // Ten seconds away move the start from 0 to 10.
  EXPECT_EQ(StoredDate("QLMS_START"), testing::kTestNow + 10);
  EXPECT_EQ(StoredDate("QLMS_PAUSE"), -1);

  QNLAdvanceClockForTesting(30);
  Pause();
  QNLAdvanceClockForTesting(400);
  const auto next = Start();
  ASSERT_TRUE(next);
  // In the foreground from +10 (moved start) to +90.
  EXPECT_EQ(At(next, "a.PrevSessionLength"), "80");
  EXPECT_EQ(At(next, "a.Launches"), "2");
  EXPECT_EQ(At(next, "a.DaysSinceFirstUse"), "0");
  // Only 490 seconds have passed since the first launch, still the same calendar day, so the daily
  // event is not repeated.
  EXPECT_EQ(At(next, "a.DailyEngUserEvent"), "<none>");
  // The pause set TLCK7, so the long absence counts as a clean end.
  EXPECT_EQ(At(next, "a.CrashEvent"), "<none>");
}

TEST_F(Lifecycle, ASessionOfEightDaysIsIgnored) {
  Start();
  QNLAdvanceClockForTesting(8 * kDay);
  Pause();
  QNLAdvanceClockForTesting(400);
  const auto next = Start();
  EXPECT_EQ(At(next, "a.PrevSessionLength"), "<none>");
  // 8 * 86400 is 691200, above the limit of 604800, so the length moves to the ignored key.
  EXPECT_EQ(At(next, "a.ignoredSessionLength"), "691200");
  // Counted from the last launch, not from the pause: 691600 seconds are 8.004 days, cut to 8.
  EXPECT_EQ(At(next, "a.DaysSinceLastUse"), "8");
  EXPECT_EQ(At(next, "a.DailyEngUserEvent"), "DailyEngUserEvent");
}

TEST_F(Lifecycle, AProcessEndedWithoutAPauseIsACrash) {
  Start();
  // No pause came before the restart, so TLCK7 is still false. This configuration does not turn on
  // offline tracking, so the event travels in the launch hit.
  const auto launch = RelaunchAfter(60);
  EXPECT_EQ(At(launch, "a.CrashEvent"), "CrashEvent");
  // With offline tracking and backdating the crash is a hit of its own,
  // kept in the session's data rather than the launch's.
  Restart(R"("privacyDefault": "optedin", "offlineEnabled": true)");
  // Backdating needs a numeric last timestamp; the crash hit is then dated one second after it.
  folders_.defaults().SetObject("QNLMobileLastTimestamp", Value(static_cast<long>(testing::kTestNow + 70)));
  QNLAdvanceClockForTesting(60);
  const auto backdated = Start();
  EXPECT_EQ(At(backdated, "a.CrashEvent"), "<none>");
  Dictionary session;
  // The lifecycle data may only be read on the queue, and Sync makes sure the copy is filled
  // before the check.
  QNLAnalyticsProcessingQueue().Sync([&] { session = QNLLifecycleData(); });
  EXPECT_EQ(At(session, "a.CrashEvent"), "CrashEvent");
}

TEST_F(Lifecycle, UpgradesAndLaunchesSinceThen) {
  Start();
  // Without this pause the relaunch would also count as a crash.
  Pause();
  // Pretends that the last session ran an older build, so the next launch sees a difference.
  folders_.defaults().SetObject("TLCK2", Value("0.9"));
  const auto upgrade = RelaunchAfter(2 * kDay);
  EXPECT_EQ(At(upgrade, "a.UpgradeEvent"), "UpgradeEvent");
  // No earlier upgrade date exists yet, so there is nothing to count from.
  EXPECT_EQ(At(upgrade, "a.LaunchesSinceUpgrade"), "<none>");
  Pause();
  // 86800 seconds after the upgrade is one whole day, and the counter goes from 0 to 1.
  const auto after = RelaunchAfter(kDay + 400);
  EXPECT_EQ(At(after, "a.UpgradeEvent"), "<none>");
  EXPECT_EQ(At(after, "a.DaysSinceLastUpgrade"), "1");
  EXPECT_EQ(At(after, "a.LaunchesSinceUpgrade"), "1");
  EXPECT_EQ(At(after, "a.Launches"), "3");
}

TEST_F(Lifecycle, KeepAliveAndAdditionalData) {
  // Text and number are accepted, while the date is dropped with a warning.
  QNLLifecycleSetAdditionalData(Value(Dictionary{{"campaign", Value("spring")}, {"n", Value(2)},
                                                 {"when", Value(Date{1})}}));
  const auto first = Start();
  EXPECT_EQ(At(first, "campaign"), "spring");
  EXPECT_TRUE(first->count("n"));
  EXPECT_FALSE(first->count("when"));
  // This first call has no lasting effect, because the pause after it clears the flag; the call
  // after the pause is the one that counts.
  QNLLifecycleKeepAlive();
  Pause();
  QNLLifecycleKeepAlive();
  // The timeout test shows that 400 seconds already open a new session, so only the flag can
  // explain a resume after 1000.
  QNLAdvanceClockForTesting(1000);
  EXPECT_FALSE(Start());  // kept alive: the pause is cleared, no new session
  EXPECT_EQ(StoredDate("QLMS_PAUSE"), -1);
  EXPECT_FALSE(folders_.defaults().BoolForKey("TLCK7"));
}

TEST_F(Lifecycle, WhereTheInstallCameFromJoinsEveryLaterLaunch) {
  const auto install = Start();
  // The referrer's answer arrives during the first launch.
  QNLReferrerWaitOver = false;
  // The contextData key is later found unchanged, while the quendalData key appears under the
  // prefix "a.acquisition.custom.".
  QNLAcquisitionProcessReferrerResponse(
      R"({"contextData": {"a.referrer.campaign.name": "winter"}, "quendalData": {"kept": "1"}})");
  QNLReferrerWaitOver = true;
  // The install data was captured before the answer arrived.
  EXPECT_EQ(At(install, "a.referrer.campaign.name"), "<none>");
  EXPECT_TRUE(acquisitions_.empty()) << "an install launch is not told its own referrer";
  Pause();
  for (int launch = 2; launch <= 3; ++launch) {
    // Each round is a new process reading the same store, which shows that the acquisition data
    // outlives a single launch.
    const auto later = RelaunchAfter(kDay);
    EXPECT_EQ(At(later, "a.Launches"), std::to_string(launch));
    EXPECT_EQ(At(later, "a.referrer.campaign.name"), "winter");
    EXPECT_EQ(At(later, "a.acquisition.custom.kept"), "1");
    ASSERT_EQ(acquisitions_.size(), 1u) << "each process hears it once, on its launch";
    EXPECT_EQ(acquisitions_[0], (Dictionary{{"a.acquisition.custom.kept", Value("1")},
                                            {"a.referrer.campaign.name", Value("winter")}}));
    // Emptied so that the next round's count of one covers that launch alone.
    acquisitions_.clear();
    Pause();
  }
}

}  // namespace
}  // namespace pods
