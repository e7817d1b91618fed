#include "pods/building-blocks/zfk_analytics.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <thread>

#include "platform/dispatch/main_loop.h"
#include "platform/files/files.h"
#include "pods/building-blocks/test_folders.h"

namespace pods {
namespace {

using platform::dispatch::MainLoop;
using platform::settings::Dictionary;
using platform::settings::Value;
using Strings = std::vector<std::string>;

class AppAnalytics : public ZFKAnalytics {
 public:
  using ZFKAnalytics::ZFKAnalytics;
  std::optional<std::string> buildVariant() const override { return "beta"; }
  std::optional<std::string> networkStatus() const override { return std::nullopt; }
};

class Analytics : public ::testing::Test {
 protected:
  testing::TestFolders folders_;
  std::shared_ptr<platform::ManualClock> clock_ = std::make_shared<platform::ManualClock>();
  MainLoop loop_{platform::dispatch::MakeManualDriver(clock_)};
  MainLoop::ScopedMain main_{loop_};
  std::shared_ptr<RecordingAnalyticsClient> client_ = std::make_shared<RecordingAnalyticsClient>();
};

TEST_F(Analytics, EventsCarryTheCommonContextData) {
  ZFKAnalytics::SetScreenReaderQuery([] { return true; });
  auto analytics = ZFKAnalytics::Create<AppAnalytics>(client_, Dictionary{{"launch", "cold"}});
  ZFKAnalytics::SetScreenReaderQuery(nullptr);
  ASSERT_EQ(client_->names("collectLifecycleData").size(), 1u);
  EXPECT_EQ(client_->calls()[1].data.at("launch"), Value("cold"));
  analytics->trackEvent("Open", Dictionary{{ZFKAnalytics::PRODUCT_VERSION, "caller's"}, {"page", 3}});
  const auto calls = client_->calls();
  const Dictionary& data = calls.back().data;
  EXPECT_EQ(calls.back().operation, "trackAction");
  EXPECT_EQ(data.at(ZFKAnalytics::EVENT_NAME), Value("Open"));
  EXPECT_EQ(data.at(ZFKAnalytics::PRODUCT_VERSION), Value(platform::files::ShortVersion()));
  EXPECT_EQ(data.at(ZFKAnalytics::ACCESSIBILITY_STATUS), Value("VoiceOver Off"));
  EXPECT_EQ(data.at(ZFKAnalytics::BUILD_VARIANT), Value("beta"));
  EXPECT_EQ(data.count(ZFKAnalytics::NETWORK_STATUS), 0u);
  EXPECT_EQ(data.count(ZFKAnalytics::QUENDAL_GUID), 0u);
  EXPECT_EQ(data.at("page"), Value(3));
  EXPECT_EQ(calls[1].data.at(ZFKAnalytics::ACCESSIBILITY_STATUS), Value("VoiceOver On"));
}

TEST_F(Analytics, WithoutConsentOnlyTimedUpdatesAndEndsPass) {
  userOptInStatus.set(false);
  auto analytics = ZFKAnalytics::Create(client_);
  // Opted out at creation: the client follows at once.
  EXPECT_EQ(client_->privacyStatus(), AnalyticsClient::kOptOut);
  EXPECT_TRUE(client_->names("collectLifecycleData").empty());
  analytics->trackEvent("Dropped");
  analytics->trackTimedEventStart("Timed", std::nullopt);
  analytics->trackTimedEventUpdate("Timed", {{"n", 1}});
  analytics->trackTimedEventEnd("Timed", [](double, double, Dictionary&) { return true; });
  EXPECT_TRUE(client_->names("trackAction").empty());
  EXPECT_TRUE(client_->names("trackTimedActionStart").empty());
  EXPECT_EQ(client_->names("trackTimedActionUpdate"), Strings{"Timed"});
  EXPECT_EQ(client_->names("trackTimedActionEnd"), Strings{"Timed"});
  EXPECT_TRUE(client_->calls().back().has_logic);
}

TEST_F(Analytics, TheConsentSwitchesOnTheManualClock) {
  auto analytics = ZFKAnalytics::Create(client_);
  EXPECT_TRUE(userOptInStatus.get());  // fresh: YES
  EXPECT_EQ(client_->privacyStatus(), AnalyticsClient::kOptIn);

  // Off: the event leaves first, the client opts out 5 seconds later.
  userOptInStatus.set(false);
  EXPECT_EQ(client_->names("trackAction"), Strings{ZFKAnalytics::ANALYTICS_SETTINGS_OPT_IN_TO_OPT_OUT});
  EXPECT_FALSE(analytics->userOptInStatusCache());
  loop_.AdvanceBy(4.9);
  EXPECT_EQ(client_->privacyStatus(), AnalyticsClient::kOptIn);
  loop_.AdvanceBy(0.2);
  EXPECT_EQ(client_->privacyStatus(), AnalyticsClient::kOptOut);

  // NO again: nothing sent (the cache is NO), but another timer.
  client_->clear();
  userOptInStatus.set(false);
  EXPECT_TRUE(client_->names("trackAction").empty());
  EXPECT_TRUE(analytics->optOutPending());
  loop_.AdvanceBy(5.1);
  EXPECT_EQ(client_->names("setPrivacyStatus").size(), 1u);

  // Off and on within 5 seconds: both events, still opted in afterwards.
  userOptInStatus.set(true);
  client_->clear();
  userOptInStatus.set(false);
  loop_.AdvanceBy(2);
  userOptInStatus.set(true);
  loop_.AdvanceBy(10);
  EXPECT_EQ(client_->names("trackAction"), (Strings{ZFKAnalytics::ANALYTICS_SETTINGS_OPT_IN_TO_OPT_OUT,
                                                    ZFKAnalytics::ANALYTICS_SETTINGS_OPT_OUT_TO_OPT_IN}));
  EXPECT_EQ(client_->privacyStatus(), AnalyticsClient::kOptIn);
  // YES again sends the opt-in event again.
  userOptInStatus.set(true);
  EXPECT_EQ(client_->names("trackAction").size(), 3u);
}

TEST_F(Analytics, TheOptOutTimerRunsOnTheMainLoopWhenTheWriterHasNone) {
  auto analytics = ZFKAnalytics::Create(client_);
  // Written on a thread without a loop: the timer still fires, on the main loop.
  std::thread writer([] { userOptInStatus.set(false); });
  writer.join();
  loop_.RunUntilIdle();
  EXPECT_TRUE(analytics->optOutPending());
  loop_.AdvanceBy(5.01);
  EXPECT_EQ(client_->privacyStatus(), AnalyticsClient::kOptOut);
}

TEST_F(Analytics, AFreedWrapperHearsNothing) {
  {
    auto analytics = ZFKAnalytics::Create(client_);
  }
  client_->clear();
  userOptInStatus.set(false);
  loop_.AdvanceBy(6);
  EXPECT_TRUE(client_->calls().empty());
}

TEST_F(Analytics, DebugLoggingAndTheConfigurationResource) {
  const std::string resources = folders_.root() + "/resources";
  std::filesystem::create_directories(resources);
  std::ofstream(resources + "/QNLMobileConfig.json") << "{}";
  setenv("FOLIVO_RESOURCES", resources.c_str(), 1);
  auto analytics = ZFKAnalytics::Create(client_);
  auto without = ZFKAnalytics::Create(client_, std::nullopt, "Missing.json");
  unsetenv("FOLIVO_RESOURCES");
  EXPECT_EQ(client_->names("overrideConfigPath"), (Strings{resources + "/QNLMobileConfig.json", ""}));
  analytics->setEnableDebugLogging(true);
  EXPECT_TRUE(client_->debug_logging());
  EXPECT_TRUE(analytics->enableDebugLogging());
}

}  // namespace
}  // namespace pods
