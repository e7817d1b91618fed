// The remote feature switches: the first launch stores the known switch
// off and asks for it with "disable"; answers come on another thread and
// are stored on the main loop; "enable" alone turns a switch on, for
// good; unknown stored names are asked too; the standard service sends
// nothing without an endpoint and posts to one on 127.0.0.1.
#include "app/integration/kn_zfk_target.h"

#include <gtest/gtest.h>

#include <mutex>
#include <nlohmann/json.hpp>
#include <thread>

#include "app/files/testing/local_files_environment.h"
#include "platform/settings/user_defaults.h"
#include "platform/ui/ui_test_support.h"
#include "tests/support/test_server.h"

namespace app {
namespace {

using platform::settings::Dictionary;
using platform::settings::Value;

// Notes each request and answers it later, from a thread of its own.
class FakeTargeting final : public KNTargetingService {
 public:
  bool targetLoadRequest(const std::string& name, const std::string& default_content, Callback callback) override {
    requests.push_back(name + " " + default_content);
    // Kept by name, so a second request under the same name replaces the first one's callback.
    callbacks[name] = std::move(callback);
    return true;
  }
  void AnswerFromAnotherThread(const std::string& name, const std::string& content) {
    // The join means the callback has returned before the test goes on, which also keeps the
    // captured references valid. A name that was never asked for makes at() throw.
    std::thread([&] { callbacks.at(name)(content); }).join();
  }
  std::vector<std::string> requests;
  std::map<std::string, Callback> callbacks;
};

// The switches are a process-wide preference, so they are cleared on both sides of a test: before,
// to look like a first launch, and after, to leave nothing behind.
class FeatureSwitches : public ::testing::Test {
 protected:
  void SetUp() override {
    testing::LocalFilesEnvironment::shared();
    featureSwitches.set(std::nullopt);
  }
  void TearDown() override { featureSwitches.set(std::nullopt); }
  const std::string kScan = KNZFKTarget::SCAN_APP_INTEGRATION_FEATURE();
  // Work posted to the main loop waits until a test runs it, which lets the tests look at the
  // state between an answer and its storing.
  platform::ui::testing::ManualMainLoop m_;
};

TEST_F(FeatureSwitches, FirstLaunchStoresTheSwitchOffAndAsksWithDisable) {
  EXPECT_EQ(kScan, "KNZFKTargetSCAN_APP_INTEGRATION_FEATURE");
  auto service = std::make_shared<FakeTargeting>();
  auto target = KNZFKTarget::make(service);
  // Making the target already writes the entry; no request is needed for it.
  EXPECT_EQ(featureSwitches.get(), (Dictionary{{kScan, Value(false)}}));
  EXPECT_FALSE(target->scanAppIntegrationFeatureEnabled());
  target->updateFeatureSwitchesOnAppLaunch();
  EXPECT_EQ(service->requests, std::vector<std::string>{kScan + " disable"});
  EXPECT_FALSE(target->updatedScanAppIntegrationFeatureSwitchInThisSession());
}

TEST_F(FeatureSwitches, AnAnswerIsStoredOnTheMainLoop) {
  struct Row {
    std::string answer;
    bool on;
  };
  // The comparison is exact: a different case or the trailing space in "enable " leaves the switch
  // off, as does an empty answer.
  for (const Row& row : {Row{"enable", true}, Row{"Enable", false}, Row{"ENABLE", false}, Row{"disable", false},
                         Row{"", false}, Row{"enable ", false}}) {
    SCOPED_TRACE(row.answer);
    // The "enable" row leaves the switch on. Without this reset the next row would send no request
    // and have no callback to answer.
    featureSwitches.set(std::nullopt);
    auto service = std::make_shared<FakeTargeting>();
    auto target = KNZFKTarget::make(service);
    target->updateFeatureSwitchesOnAppLaunch();
    service->AnswerFromAnotherThread(kScan, row.answer);
    // Not yet: the answer waits for the main loop.
    EXPECT_FALSE(target->scanAppIntegrationFeatureEnabled());
    EXPECT_FALSE(target->updatedScanAppIntegrationFeatureSwitchInThisSession());
    m_.loop.RunUntilIdle();
    EXPECT_EQ(target->scanAppIntegrationFeatureEnabled(), row.on);
    // True for the refusing answers too: the flag says that the switch was settled in this run,
    // not that it is on.
    EXPECT_TRUE(target->updatedScanAppIntegrationFeatureSwitchInThisSession());

    // The next launch asks again only while the switch is off.
    auto next_service = std::make_shared<FakeTargeting>();
    // A second target over the same preference plays the next launch. Its flag starts false, and
    // with the switch stored on the update sets it without a request; with the switch off it stays
    // false until an answer comes.
    auto next = KNZFKTarget::make(next_service);
    next->updateFeatureSwitchesOnAppLaunch();
    EXPECT_EQ(next_service->requests.size(), row.on ? 0u : 1u);
    EXPECT_EQ(next->updatedScanAppIntegrationFeatureSwitchInThisSession(), row.on);
  }
}

TEST_F(FeatureSwitches, AnAnswerAfterTheInstanceWentIsStillStored) {
  auto service = std::make_shared<FakeTargeting>();
  auto target = KNZFKTarget::make(service);
  target->updateFeatureSwitchesOnAppLaunch();
  // Drops the only owner. The pending callback holds the target weakly, so the target is destroyed
  // here, and the answer is still stored because storing needs only the name and the content.
  target.reset();
  service->AnswerFromAnotherThread(kScan, "enable");
  m_.loop.RunUntilIdle();
  EXPECT_EQ(featureSwitches.get(), (Dictionary{{kScan, Value(true)}}));
}

TEST_F(FeatureSwitches, OtherStoredNamesAreAskedUnderTheirOwnName) {
  featureSwitches.set(Dictionary{{"OtherSwitch", Value(false)}, {"DoneSwitch", Value(true)}});
  auto service = std::make_shared<FakeTargeting>();
  auto target = KNZFKTarget::make(service);
  // Two entries set above plus the scan switch, which making the target adds without touching the
  // others.
  EXPECT_EQ(featureSwitches.get()->size(), 3u);
  target->updateFeatureSwitchesOnAppLaunch();
  // The order is that of the dictionary's iteration. "DoneSwitch" is missing because a switch that
  // is on is not asked for.
  EXPECT_EQ(service->requests, (std::vector<std::string>{kScan + " disable", "OtherSwitch disable"}));
  service->AnswerFromAnotherThread("OtherSwitch", "enable");
  m_.loop.RunUntilIdle();
  EXPECT_TRUE(target->featureEnabled("OtherSwitch"));
  EXPECT_TRUE(target->featureEnabled("DoneSwitch"));
  // A name without an entry reads as off.
  EXPECT_FALSE(target->featureEnabled("Unknown"));
  // Another switch's answer settles nothing of the scan switch.
  EXPECT_FALSE(target->updatedScanAppIntegrationFeatureSwitchInThisSession());
}

// The text "on" is not taken for a switch that is on: the read yields no dictionary, so the target
// starts from an empty one and overwrites the text.
TEST_F(FeatureSwitches, AStoredValueThatIsNotADictionaryReadsAsAbsent) {
  platform::settings::UserDefaults::Standard().SetObject("featureSwitches", Value("on"));
  auto target = KNZFKTarget::make(std::make_shared<FakeTargeting>());
  EXPECT_EQ(featureSwitches.get(), (Dictionary{{kScan, Value(false)}}));
}

class TargetingEndpoint : public FeatureSwitches {
 protected:
  void TearDown() override {
    platform::settings::UserDefaults::Standard().RemoveObject(kTargetingEndpointSetting);
    // Overriding TearDown replaces the base's, so it has to be called here or the switches would
    // outlive the test.
    FeatureSwitches::TearDown();
  }
};

TEST_F(TargetingEndpoint, WithoutAnEndpointOrWithAClearTextOneElsewhereNoRequestLeaves) {
  auto service = KNTargetingService::standard();
  // Scheme and host are both checked: clear-text HTTP is refused for another host, and a loopback
  // host does not help a scheme that is not HTTP.
  for (const char* endpoint : {"", "http://example.org/target", "ftp://127.0.0.1/target", "file:///tmp/x"}) {
    SCOPED_TRACE(endpoint);
    platform::settings::UserDefaults::Standard().SetObject(kTargetingEndpointSetting, Value(endpoint));
    EXPECT_FALSE(service->targetLoadRequest(kScan, "disable", [](const std::string&) { ADD_FAILURE(); }));
  }
}

TEST_F(TargetingEndpoint, TheStandardServicePostsTheNameAndAnswersWithTheBody) {
  folivo::testing::TestServer server({"", false, 5, 30, "tests/support/test_server.py"});
  // The test needs the local server; where that cannot run, it is skipped with the reason given.
  if (!server.skip_reason().empty()) GTEST_SKIP() << server.skip_reason();
  server.Control({{"body", "enable"}, {"content_type", "text/plain"}});
  platform::settings::UserDefaults::Standard().SetObject(kTargetingEndpointSetting,
                                                         Value(server.origin() + "/target"));
  // The callback runs on the session's thread, so the mutex guards the content shared with the
  // test.
  std::mutex mutex;
  std::condition_variable answered;
  std::optional<std::string> content;
  const auto service = KNTargetingService::standard();
  ASSERT_TRUE(service->targetLoadRequest(kScan, "disable", [&](const std::string& c) {
    std::lock_guard<std::mutex> guard(mutex);
    content = c;
    answered.notify_all();
  }));
  std::unique_lock<std::mutex> lock(mutex);
  // The predicate is checked before waiting, so an answer that came before this line is not
  // missed, and a spurious wake-up does not end the wait.
  ASSERT_TRUE(answered.wait_for(lock, std::chrono::seconds(30), [&] { return content.has_value(); }));
  EXPECT_EQ(*content, "enable");
  const auto requests = server.Requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].method, "POST");
  EXPECT_EQ(requests[0].path, "/target");
  // Compared as parsed JSON, so the order of the keys and the spacing do not matter.
  EXPECT_EQ(nlohmann::json::parse(requests[0].body),
            (nlohmann::json{{"name", kScan}, {"defaultContent", "disable"}}));
}

}  // namespace
}  // namespace app
