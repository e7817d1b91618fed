/*
 * Drives SVDocumentsStreaming against a scripted conversion server and a clock that the tests move
 * by hand. SetUp clears the stored settings and registers two observers before it builds the
 * object, so notices posted during construction are recorded too. The tests script an answer, call
 * the object, pump until a callback or a request shows up, and then compare its getters, the
 * stored settings, the recorded posts and the number of preference reads.
 */
#include "services/cloud/sv_documents_streaming.h"

#include <gtest/gtest.h>

#include "platform/dispatch/notification_center.h"
#include "services/cloud/sv_services_constants.h"
#include "services/cloud/testing/conversion_environment.h"

namespace folivo {
namespace documents_streaming_test {
namespace {

using Constants = SVDocumentsStreamingConstants;
using platform::settings::Value;

class DocumentsStreaming : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!env_.skip_reason().empty()) GTEST_SKIP() << env_.skip_reason();
    ASSERT_TRUE(env_.SetUp());
    // Stored settings outlive the object that wrote them, so values left by an earlier test would
    // change the state the new object starts in. They have to go before it is built.
    for (const char* key : {Constants::kEnabledKey, Constants::kEnabledEverKey, Constants::kAutoUploadAllowedKey,
                            Constants::kAutoUploadNotAllowedTimeStampKey, Constants::kCellularDataEnabledKey})
      platform::settings::UserDefaults::Standard().RemoveObject(key);
    // Registered while streaming_ is still null, because construction itself posts the first
    // status and the callback has to see it.
    status_ = platform::dispatch::NotificationCenter::Default().AddObserver(
        Constants::notificationDocumentsStreamingStatusChanged(), nullptr, nullptr,
        [this](const platform::dispatch::Notification& n) {
          // The notice carries the state it announces (its listeners need
          // no handle on the services).
          const std::int64_t* told = n.Info<std::int64_t>(Constants::kStateKey);
          ASSERT_NE(told, nullptr);
          // Null during construction, so the first notice is recorded without the comparison.
          // Later notices must find the getter already returning the state they announce.
          if (streaming_) {
            EXPECT_EQ(*told, streaming_->rfeDocumentsStreamingEnabledState());
          }
          states_.push_back(*told);
        });
    visibility_ = platform::dispatch::NotificationCenter::Default().AddObserver(
        Constants::notificationDocumentsStreamingVisibilityChanged(), nullptr, nullptr,
        [this](const auto&) { ++visibility_posts_; });
    SVDocumentsStreaming::Options options;
    // With the environment's clock, Advance(3600) makes an hour pass for the time rules without
    // any waiting.
    options.now = [this] { return env_.Now(); };
    streaming_ = std::make_unique<SVDocumentsStreaming>(*env_.auth, *env_.manager, options);
  }

  bool Allowed() const { return platform::settings::UserDefaults::Standard().BoolForKey(Constants::kAutoUploadAllowedKey); }
  // Counts GETs among the requests the server has recorded; a PUT to the same path is left out.
  // Tests that care about new reads take the count first and compare the difference.
  std::size_t PrefReads() const {
    std::size_t count = 0;
    for (const auto& request : env_.conversion_server.Requests())
      count += request.method == "GET" && request.path == "/dravo/users/me/prefs/rfe";
    return count;
  }
  // Fetches and waits: "success", or the error's domain and code.
  std::string Fetch() {
    // Stays empty until one of the two callbacks runs, so a result of "none" means the pump gave
    // up first.
    std::optional<std::string> outcome;
    streaming_->fetchUsersRFEPrefsWithSuccess(
        [&outcome] { outcome = "success"; },
        [&outcome](const platform::Error& e) { outcome = e.domain() + " " + std::to_string(e.code()); });
    EXPECT_TRUE(env_.Pump([&outcome] { return outcome.has_value(); }));
    return outcome.value_or("none");
  }

  // Members are destroyed in reverse order: the observations go before the states_ and streaming_
  // that their callbacks use, and streaming_ goes before the environment whose auth and manager it
  // was built from.
  testing::ConversionEnvironment env_;
  std::unique_ptr<SVDocumentsStreaming> streaming_;
  std::vector<std::int64_t> states_;
  int visibility_posts_ = 0;
  std::optional<platform::dispatch::Observation> status_, visibility_;
};

TEST_F(DocumentsStreaming, FirstLaunchAndTheHourRule) {
  // Created with nothing stored: off, stored, posted once (before the pointer was set).
  EXPECT_EQ(streaming_->rfeDocumentsStreamingEnabledState(), SVDocumentsStreamingOff);
  EXPECT_EQ(states_.size(), 1u);
  // Setting the state it already has posts nothing, so the count stays at one.
  streaming_->setRfeDocumentsStreamingEnabledState(SVDocumentsStreamingOff);
  EXPECT_EQ(states_.size(), 1u);

  streaming_->setRfeAutoUploadAllowed(false);
  const double first = platform::settings::UserDefaults::Standard()
                           .ObjectForKey(Constants::kAutoUploadNotAllowedTimeStampKey)->date()->seconds;
  env_.Advance(600);
  // Ten minutes after the refusal a permission is ignored, and the stored value stays false.
  streaming_->setRfeAutoUploadAllowed(true);
  EXPECT_FALSE(Allowed());
  streaming_->setRfeAutoUploadAllowed(false);  // a second refusal moves the stamp
  const double second = platform::settings::UserDefaults::Standard()
                            .ObjectForKey(Constants::kAutoUploadNotAllowedTimeStampKey)->date()->seconds;
  EXPECT_DOUBLE_EQ(second - first, 600);
  // The refusals came at 0 and 600 seconds and the clock now stands at 4200. That is exactly 3600
  // seconds after the second one, which already counts as a full hour.
  env_.Advance(3600);
  streaming_->setRfeAutoUploadAllowed(true);
  EXPECT_TRUE(Allowed());
}

TEST_F(DocumentsStreaming, TwentyReadsWithinTheHourAskOnce) {
  ASSERT_TRUE(env_.Script({{"rfe", {{"enabled", false}, {"autoupload_allowed", false}}}}));
  const std::size_t before = PrefReads();
  // Twenty rounds of 60 seconds make 1200 seconds, well within the hour. The read itself starts
  // the request, and the pump, whose condition cannot come true, gives the answer time to arrive
  // before the next read.
  for (int i = 0; i < 20; ++i) {
    EXPECT_FALSE(streaming_->rfeAutoUploadAllowed());
    env_.Pump([] { return false; }, 20);
    env_.Advance(60);
  }
  EXPECT_EQ(PrefReads() - before, 1u);
  // An hour after the answer, reads ask again.
  env_.Advance(3600);
  // Called for its side effect, so the result is dropped: this read starts the second request.
  streaming_->rfeAutoUploadAllowed();
  EXPECT_TRUE(env_.Pump([&] { return PrefReads() - before == 2; }));
}

TEST_F(DocumentsStreaming, OneFetchInFlightAndAnswersApplied) {
  // The delay keeps the first fetch open while the second call is made, so both success callbacks
  // have to be served by one GET.
  ASSERT_TRUE(env_.Script({{"rfe", {{"enabled", true}, {"autoupload_allowed", true}}}, {"rfe_answer", {{"delay", 0.5}}}}));
  const std::size_t before = PrefReads();
  int successes = 0;
  streaming_->fetchUsersRFEPrefsWithSuccess([&successes] { ++successes; }, {});
  streaming_->fetchUsersRFEPrefsWithSuccess([&successes] { ++successes; }, {});
  ASSERT_TRUE(env_.Pump([&successes] { return successes == 2; }));
  EXPECT_EQ(PrefReads() - before, 1u);
  EXPECT_TRUE(streaming_->rfeVisible());
  EXPECT_EQ(visibility_posts_, 1);
  EXPECT_EQ(streaming_->rfeDocumentsStreamingEnabledState(), SVDocumentsStreamingOn);
  EXPECT_TRUE(platform::settings::UserDefaults::Standard().BoolForKey(Constants::kEnabledEverKey));
  EXPECT_TRUE(Allowed());
  ASSERT_TRUE(env_.Script({{"rfe_answer", nullptr}}));
  EXPECT_EQ(Fetch(), "success");
  EXPECT_EQ(visibility_posts_, 1);  // the same answer again posts nothing
}

TEST_F(DocumentsStreaming, FailuresAndTheSwitch) {
  // A refusal marks automatic upload not allowed; no network changes nothing.
  ASSERT_TRUE(env_.Script({{"rfe_answer", {{"status", 403}, {"code", "Forbidden"}}}}));
  // (the preference's failure hands over the answer, not a body: the error as received)
  EXPECT_NE(Fetch(), "success");
  EXPECT_TRUE(platform::settings::UserDefaults::Standard().ObjectForKey(Constants::kAutoUploadNotAllowedTimeStampKey));
  // Removed so that the check after the offline fetch shows whether that fetch wrote a stamp of
  // its own.
  platform::settings::UserDefaults::Standard().RemoveObject(Constants::kAutoUploadNotAllowedTimeStampKey);
  env_.online = false;
  EXPECT_EQ(Fetch(), std::string(SVServicesConstants::servicesNetworkErrorDomain) + " 1");
  EXPECT_FALSE(platform::settings::UserDefaults::Standard().ObjectForKey(Constants::kAutoUploadNotAllowedTimeStampKey));

  // A switch change the service refuses goes back to the confirmed state.
  env_.online = true;
  // Construction has already posted Off; emptied here, the list holds the posts of the switch
  // change alone.
  states_.clear();
  ASSERT_TRUE(env_.Script({{"rfe_answer", {{"status", 500}}}}));
  std::optional<platform::Error> failed;
  streaming_->updateDocumentsStreamingStatus(true, {}, [&failed](const platform::Error& e) { failed = e; });
  ASSERT_TRUE(env_.Pump([&failed] { return failed.has_value(); }));
  // SwitchingOn is posted while the request is under way, and the 500 then brings back Off.
  EXPECT_EQ(states_, (std::vector<std::int64_t>{SVDocumentsStreamingSwitchingOn, SVDocumentsStreamingOff}));
  EXPECT_FALSE(platform::settings::UserDefaults::Standard().BoolForKey(Constants::kEnabledKey));
}

TEST_F(DocumentsStreaming, AFetchAnsweredAfterSignOutStillReports) {
  ASSERT_TRUE(env_.Script({{"rfe_answer", {{"delay", 0.5}}}}));
  std::optional<std::string> outcome;
  streaming_->fetchUsersRFEPrefsWithSuccess([&outcome] { outcome = "success"; },
                                            [&outcome](const platform::Error& e) { outcome = e.domain(); });
  // The sign-out has to fall between request and answer. The test waits until the server has the
  // GET, and the scripted delay holds the answer back.
  ASSERT_TRUE(env_.Pump([&] { return !env_.conversion_server.Requests().empty() && PrefReads() == 1; }));
  env_.auth->signOut();
  streaming_->signOut();
  ASSERT_TRUE(env_.Pump([&outcome] { return outcome.has_value(); }));
  // The caller still hears back after the sign-out, as a network error and not as a refusal, which
  // is why no not-allowed stamp may be stored either.
  EXPECT_EQ(*outcome, SVServicesConstants::servicesNetworkErrorDomain);
  EXPECT_FALSE(streaming_->rfeVisible());
  EXPECT_EQ(streaming_->rfeDocumentsStreamingEnabledState(), SVDocumentsStreamingOff);
  EXPECT_FALSE(streaming_->rfeCellularDataEnabled());
  EXPECT_FALSE(platform::settings::UserDefaults::Standard().ObjectForKey(Constants::kAutoUploadNotAllowedTimeStampKey));
}

}  // namespace
}  // namespace documents_streaming_test
}  // namespace folivo
