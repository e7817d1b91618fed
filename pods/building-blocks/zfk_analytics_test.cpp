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
  userOptInStatus.set(true);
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

TEST_F(Analytics, AFreshProfileHasNoConsent) {
  EXPECT_FALSE(userOptInStatus.get());
  auto analytics = ZFKAnalytics::Create(client_);
  EXPECT_EQ(client_->privacyStatus(), AnalyticsClient::kOptOut);
  EXPECT_TRUE(client_->names("collectLifecycleData").empty());
  analytics->trackEvent("Open");
  EXPECT_TRUE(client_->names("trackAction").empty());
}

TEST_F(Analytics, AGivenConsentOptsTheClientIn) {
  // Consent given before, a client status that says otherwise: the user's
  // choice wins.
  userOptInStatus.set(true);
  client_->setPrivacyStatus(AnalyticsClient::kOptOut);
  auto analytics = ZFKAnalytics::Create(client_);
  EXPECT_EQ(client_->privacyStatus(), AnalyticsClient::kOptIn);
  EXPECT_EQ(client_->names("collectLifecycleData").size(), 1u);
}

TEST_F(Analytics, TheConsentSwitchesAtOnceBothWays) {
  auto analytics = ZFKAnalytics::Create(client_);
  client_->clear();
  // On: opted in, and the switch itself is reported.
  userOptInStatus.set(true);
  EXPECT_EQ(client_->privacyStatus(), AnalyticsClient::kOptIn);
  EXPECT_EQ(client_->names("trackAction"), Strings{ZFKAnalytics::ANALYTICS_SETTINGS_OPT_OUT_TO_OPT_IN});
  // Off: opted out at once, and nothing leaves after the user said no.
  client_->clear();
  userOptInStatus.set(false);
  EXPECT_FALSE(analytics->userOptInStatusCache());
  EXPECT_EQ(client_->privacyStatus(), AnalyticsClient::kOptOut);
  EXPECT_TRUE(client_->names("trackAction").empty());
  analytics->trackEvent("After");
  loop_.AdvanceBy(10);
  EXPECT_TRUE(client_->names("trackAction").empty());
  EXPECT_EQ(client_->names("setPrivacyStatus").size(), 1u);
}

TEST_F(Analytics, AConsentWrittenOnAnotherThreadAppliesAtOnce) {
  userOptInStatus.set(true);
  auto analytics = ZFKAnalytics::Create(client_);
  std::thread writer([] { userOptInStatus.set(false); });
  writer.join();
  EXPECT_EQ(client_->privacyStatus(), AnalyticsClient::kOptOut);
  EXPECT_FALSE(analytics->userOptInStatusCache());
}

// A window running on a copy of the settings in memory: a change of the
// user's own settings still decides, read before each event, both ways.
TEST_F(Analytics, OnACopyOfTheSettingsTheUsersOwnConsentDecides) {
  platform::settings::UserDefaults& user = platform::settings::UserDefaults::Standard();
  user.SetBool(userOptInStatus.name(), true);
  platform::settings::UserDefaults copy({});
  copy.SetBool(userOptInStatus.name(), true);
  platform::settings::UserDefaults::ScopedStandard in_memory(copy);
  ZFKAnalytics::SetConsentStore(&user);
  auto analytics = ZFKAnalytics::Create(client_);
  analytics->trackEvent("Before");
  user.SetBool(userOptInStatus.name(), false);
  analytics->trackEvent("After");
  EXPECT_EQ(client_->privacyStatus(), AnalyticsClient::kOptOut);
  EXPECT_FALSE(copy.BoolForKey(userOptInStatus.name()));
  user.SetBool(userOptInStatus.name(), true);
  analytics->trackEvent("Again");
  EXPECT_EQ(client_->privacyStatus(), AnalyticsClient::kOptIn);
  // A choice made on the copy stands while the user's settings keep theirs.
  userOptInStatus.set(false);
  analytics->trackEvent("Refused");
  ZFKAnalytics::SetConsentStore(nullptr);
  EXPECT_EQ(client_->privacyStatus(), AnalyticsClient::kOptOut);
  EXPECT_EQ(client_->names("trackAction"),
            (Strings{"Before", ZFKAnalytics::ANALYTICS_SETTINGS_OPT_OUT_TO_OPT_IN, "Again"}));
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
