/*
 * Drives the managed configuration from a JSON file through the settings store to typed reads,
 * change callbacks, analytics events and process exit. Administer writes the file and makes the
 * store look for changes, after which feature_ reads the result through the standard defaults.
 * Callbacks arrive on the watcher's queue, so tests wait for it to become idle before they check
 * what was heard. EMMAnalytics is shared by the whole process, so the fixture clears its state
 * around each test. The quit test runs in a forked child.
 */
#include "pods/emm/emm_application.h"

#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "platform/dispatch/main_loop.h"
#include "platform/settings/user_defaults.h"
#include "pods/building-blocks/breadcrumb_log.h"
#include "pods/building-blocks/test_folders.h"
#include "pods/emm/emm_support.h"

namespace pods {
namespace {

using platform::settings::Array;
using platform::settings::Dictionary;
using platform::settings::Value;
using Strings = std::vector<std::string>;

// These tests rely on the store in folders_ being the one that UserDefaults::Standard() gives,
// since EMMFeature takes no store of its own.
class Managed : public ::testing::Test {
 protected:
  void SetUp() override { EMMAnalytics::shared().resetRun(); }
  // The shared analytics object outlives the test and would otherwise keep this test's client and
  // send it later events.
  void TearDown() override {
    EMMAnalytics::shared().setAnalytics(nullptr);
    EMMAnalytics::shared().resetRun();
  }
  // The administrator writes the configuration; the store notices.
  void Administer(const std::string& json) {
    std::filesystem::create_directories(std::filesystem::path(folders_.managed_file()).parent_path());
    // The temporary stream closes at the end of this statement, so the file is complete before the
    // store looks at it.
    std::ofstream(folders_.managed_file()) << json;
    folders_.defaults().CheckForOutsideChanges();
  }
  testing::TestFolders folders_;
  EMMFeature feature_;
};

TEST_F(Managed, WithoutConfigurationEveryQueryGivesTheDefault) {
  EXPECT_FALSE(feature_.managedConfiguration());
  // Asked with both defaults, so that a fixed answer could not pass.
  EXPECT_TRUE(feature_.copyPasteIsEnabledWithDefaultValue(true));
  EXPECT_FALSE(feature_.copyPasteIsEnabledWithDefaultValue(false));
  EXPECT_EQ(feature_.passwordLengthWithDefaultValue(6), 6);
  EXPECT_EQ(feature_.passwordTypeWithDefaultValue("numeric"), "numeric");
  EXPECT_FALSE(feature_.isManaged(EMMFeature::copyPasteFeature));
}

TEST_F(Managed, TypedReads) {
  // One row gives a stored value and what each typed read should make of it. The defaults are
  // chosen to stand out: -1 or "d" in a row means that the default was used.
  struct Case {
    Value stored;
    bool as_bool;            // default true
    std::int64_t as_integer;  // default -1
    double as_float;          // default -1
    std::string as_string;    // default "d"
    bool as_array;
  };
  // "no", "yes" and "True" match none of the exact words and fall to the integer reading, 0, hence
  // false. Value(true) counts as a number and reads as 1. An array or a dictionary gives the
  // default to the boolean, integer, real and string reads.
  const Case cases[] = {
      {Value("NO"), false, 0, 0, "NO", false},   {Value("no"), false, 0, 0, "no", false},
      {Value("yes"), false, 0, 0, "yes", false}, {Value("YES"), true, 0, 0, "YES", false},
      {Value("false"), false, 0, 0, "false", false}, {Value("True"), false, 0, 0, "True", false},
      {Value("2"), true, 2, 2, "2", false},      {Value(" 12.5x"), true, 12, 12.5, " 12.5x", false},
      {Value(0), false, 0, 0, "d", false},       {Value(3.75), true, 3, 3.75, "d", false},
      {Value(true), true, 1, 1, "d", false},     {Value(Array{1}), true, -1, -1, "d", true},
      {Value(Dictionary{}), true, -1, -1, "d", false},
  };
  for (const Case& c : cases) {
    // The value passes through JSON text and back, as an administrator's would, rather than being
    // handed over in memory.
    Administer(platform::settings::ToJson(Value(Dictionary{{EMMFeature::copyPasteFeature, c.stored}})));
    const std::string what = platform::settings::ToJson(c.stored);
    EXPECT_EQ(feature_.boolFeatureValue(EMMFeature::copyPasteFeature, true), c.as_bool) << what;
    EXPECT_EQ(feature_.integerFeatureValue(EMMFeature::copyPasteFeature, -1), c.as_integer) << what;
    EXPECT_EQ(feature_.floatFeatureValue(EMMFeature::copyPasteFeature, -1), c.as_float) << what;
    EXPECT_EQ(feature_.stringFeatureValue(EMMFeature::copyPasteFeature, "d"), c.as_string) << what;
    // The stored array has one element and the default none, so the size tells which one came
    // back.
    EXPECT_EQ(feature_.arrayFeatureValue(EMMFeature::copyPasteFeature, Array{}).size(), c.as_array ? 1u : 0u) << what;
  }
}

TEST_F(Managed, ParentKeysApplyBelowThem) {
  Administer(R"({"com.quendal.configuration.application": false})");
  EXPECT_FALSE(feature_.copyPasteIsEnabledWithDefaultValue(true));
  EXPECT_FALSE(feature_.spotlightIsEnabledWithDefaultValue(true));
  EXPECT_TRUE(feature_.passwordRequiredAtLaunchWithDefaultValue(true));  // not below it
  // An inherited value does not make the key itself managed.
  EXPECT_FALSE(feature_.isManaged(EMMFeature::copyPasteFeature));
  Administer(R"({"com.quendal.configuration.application": false,
                 "com.quendal.configuration.application.copypaste": true})");
  // The key's own value beats its parent's, while sharing, which has none, still inherits false.
  EXPECT_TRUE(feature_.copyPasteIsEnabledWithDefaultValue(false));
  EXPECT_FALSE(feature_.applicationSharingIsEnabledWithDefaultValue(true));
  // The root key is the last one tried: touchIDNotAllowed climbs past launch.password and launch
  // to "NO". The true on "com.quendal" lies above the root and is not reached.
  Administer(R"({"com.quendal.configuration": "NO", "com.quendal": true, "org.other": true})");
  EXPECT_FALSE(feature_.touchIDNotAllowedWithDefaultValue(true));
  // Keys outside the root inherit nothing.
  EXPECT_FALSE(feature_.featureValue("org.other.key"));
  // Its parent "com.quendal" does hold a value, but the climb is refused outside the root.
  EXPECT_FALSE(feature_.featureValue("com.quendal.other"));
  // An exact match needs no root, because the lookup comes before the root check.
  EXPECT_TRUE(feature_.featureValue("org.other"));
}

TEST_F(Managed, KeyHelpersAndDeltas) {
  EXPECT_EQ(lastFeatureSpecifier(EMMFeature::copyPasteFeature), "copypaste");
  EXPECT_EQ(stringByDeletingLastFeatureSpecifier("a.b.c"), "a.b");
  EXPECT_EQ(stringByDeletingLastFeatureSpecifier("abc"), "abc");
  EXPECT_EQ(stringByAppendingFeatureSpecifier("a.b", "c"), "a.b.c");
  const Dictionary before{{"same", 1}, {"changed", 1}, {"gone", 1}, {"nested", Dictionary{{"x", 1}}}};
  const Dictionary after{{"same", 1.0}, {"changed", 2}, {"added", 1}, {"nested", Dictionary{{"x", 2}}}};
  // "same" is missing because 1 equals 1.0. The first pass lists "changed", "gone" and "nested";
  // "added" exists only in the second dictionary and so comes last.
  EXPECT_EQ(deltaWithDictionary(before, after), (Strings{"changed", "gone", "nested", "added"}));
  EXPECT_TRUE(deltaWithDictionary(before, before).empty());
}

TEST_F(Managed, ChangesReachTheCallbacksOfTheirKeys) {
  auto feature = std::make_shared<EMMFeature>();
  EMMEnableStateChanged watcher([feature] { return feature; });
  Strings heard;
  std::mutex mutex;
  // The blocks run on the watcher's queue, so they lock around the list they share with the test
  // thread.
  auto copy_paste = MakeEnableStateChangedBlock([&](const std::string& key) {
    std::lock_guard<std::mutex> lock(mutex);
    heard.push_back("A " + key);
  });
  auto other = MakeEnableStateChangedBlock([&](const std::string& key) {
    std::lock_guard<std::mutex> lock(mutex);
    heard.push_back("B " + key);
  });
  watcher.addNotifyWhenFeature(EMMFeature::copyPasteFeature, copy_paste);
  watcher.addNotifyWhenFeature(EMMFeature::copyPasteFeature, copy_paste);  // equal: kept once
  watcher.addNotifyWhenFeature(EMMFeature::copyPasteFeature, other);
  watcher.addNotifyWhenFeature("com.quendal.configuration.application", other);
  // Four calls leave three entries: the repeated pair is dropped, while the same block under
  // another key counts separately.
  EXPECT_EQ(watcher.callbackCount(), 3u);

  // The first change after start is reported (the snapshot was taken then).
  Administer(R"({"com.quendal.configuration.application.copypaste": false})");
  // After this no block is running, so heard can be read without the lock.
  watcher.WaitUntilIdle();
  // Both blocks watch the same key and are called in the order they were added.
  EXPECT_EQ(heard, (Strings{"A com.quendal.configuration.application.copypaste",
                            "B com.quendal.configuration.application.copypaste"}));
  // A write of the app's own preferences is a change notice too: nothing changed, no call.
  heard.clear();
  // This posts a notice as well, but its snapshot equals the last one, so the delta is empty. The
  // wait further down covers both notices.
  folders_.defaults().SetBool("unrelated", true);
  // A key nobody watches changes silently; a parent's change calls only its own callbacks.
  Administer(R"({"com.quendal.configuration.application.copypaste": false, "com.quendal.configuration.application": true,
                 "com.quendal.configuration.launch.password.required": true})");
  watcher.WaitUntilIdle();
  // copypaste is still false and so not in the delta, although its parent is new.
  EXPECT_EQ(heard, Strings{"B com.quendal.configuration.application"});
  heard.clear();
  watcher.removeNotifyWhenFeature(EMMFeature::copyPasteFeature, copy_paste);
  // An empty configuration removes all three keys. The password key has no watcher and copy_paste
  // was just removed, which leaves two calls to other.
  Administer("{}");
  watcher.WaitUntilIdle();
  EXPECT_EQ(heard, (Strings{"B com.quendal.configuration.application", "B com.quendal.configuration.application.copypaste"}));
}

TEST_F(Managed, TheTestConfigurationIsReadByTestBuildsOnly) {
  std::filesystem::create_directories(folders_.root() + "/data/folivo");
  std::ofstream(folders_.root() + "/data/folivo/TestAppConfig.json")
      << R"({"com.quendal.configuration.application.sharing": false})";
  // Points the resource lookup at a folder that was never made, so the test build has to fall back
  // to the file written above.
  setenv("FOLIVO_RESOURCES", (folders_.root() + "/no-resources").c_str(), 1);
  {
    // With default options the constructor registers nothing, although the test file is already in
    // place.
    EMMApplication production(nullptr);
    EXPECT_FALSE(folders_.defaults().ObjectForKey(EMMFeature::managedConfigurationKey));
  }
  // The temporary Options sets test_build; the file is read once, during this construction.
  EMMApplication tests(nullptr, EMMApplication::Options{true});
  unsetenv("FOLIVO_RESOURCES");
  EXPECT_FALSE(feature_.applicationSharingIsEnabledWithDefaultValue(true));
  // An administrator's configuration wins over it.
  Administer(R"({"com.quendal.configuration.application.sharing": true})");
  EXPECT_TRUE(feature_.applicationSharingIsEnabledWithDefaultValue(false));
}

// Hands out the same two objects at each call, so a test can compare pointers with what the
// application holds.
class RecordingDelegate : public EMMApplicationDelegate {
 public:
  explicit RecordingDelegate(std::shared_ptr<ZFKAnalytics> analytics) : analytics_(std::move(analytics)) {}
  std::shared_ptr<EMMFeature> emmApplicationFeature() override { return feature_; }
  std::shared_ptr<ZFKAnalytics> emmAnalytics() override { return analytics_; }
  std::shared_ptr<EMMFeature> feature_ = std::make_shared<EMMFeature>();
  std::shared_ptr<ZFKAnalytics> analytics_;
};

TEST_F(Managed, EventsAndTextsOfThePod) {
  userOptInStatus.set(true);  // events leave only with the user's consent
  auto client = std::make_shared<RecordingAnalyticsClient>();
  RecordingDelegate delegate(ZFKAnalytics::Create(client));
  // Drops whatever creating the analytics object may have recorded, so that the list checked below
  // starts empty.
  client->clear();
  // The constructor sets the analytics and then takes the watcher's first snapshot, which reads
  // the configuration and so sends the Start event.
  EMMApplication application(&delegate);
  EXPECT_EQ(application.feature(), delegate.feature_);
  EXPECT_EQ(EMMAnalytics::shared().analytics(), delegate.analytics_);
  // Five more reads add no second Start.
  for (int i = 0; i < 5; ++i) feature_.managedConfiguration();
  // Of these three calls only the second is reported: an enabled feature is ignored and a repeated
  // key is dropped.
  EMMAnalytics::shared().trackFeature(EMMFeature::copyPasteFeature, true);
  EMMAnalytics::shared().trackFeature(EMMFeature::copyPasteFeature, false);
  EMMAnalytics::shared().trackFeature(EMMFeature::copyPasteFeature, false);
  EMMAnalytics::shared().trackPresentRestartThenQuitFromViewController();
  EMMAnalytics::shared().trackLifecycleStop();
  EXPECT_EQ(client->names("trackAction"),
            (Strings{"ZFKEMM:Lifecycle:Start", "ZFKEMM:EMMState:EMMState:IsEnabled",
                     "ZFKEMM:Workflow:Workflow:RestartAndQuitAlert", "ZFKEMM:Lifecycle:Stop"}));
  // Index 1 is the IsEnabled event, right after Start.
  const Dictionary data = client->calls()[1].data;
  EXPECT_EQ(data.at(EMMAnalytics::CONTEXT_DATA_FEATURE), Value("copypaste"));
  EXPECT_EQ(data.at(EMMAnalytics::CONTEXT_DATA_ISENABLED), Value("copypaste-disabled"));

  // Texts from the pod's bundle; a missing text shows its key.
  EXPECT_EQ(EMMResources::STR_OK(), "OK");
  EXPECT_EQ(EMMResources::stringForKey("STR_NOT_THERE"), "STR_NOT_THERE");
  setenv("FOLIVO_RESOURCES", (folders_.root() + "/no-resources").c_str(), 1);
  // The bundle is looked up again at each call, so hiding the resources takes effect at once and
  // the key comes back.
  EXPECT_EQ(EMMResources::STR_OK(), "STR_OK");
  unsetenv("FOLIVO_RESOURCES");

  const platform::Error error = errorWithEMMNotPermittedWhenPerformingAction("Share", "sharing");
  EXPECT_EQ(error.domain(), "com.quendal.zf.emm.error");
  EXPECT_EQ(error.code(), 1000);
  EXPECT_EQ(*error.UserInfoEntry<std::string>(EMMError::emmErrorActionKey), "Share");
  EXPECT_EQ(*error.UserInfoEntry<std::string>(EMMError::emmErrorFeatureKey), "sharing");
  const std::string description = LocalizedDescription(error);
  EXPECT_NE(description.find("Share"), std::string::npos);
  EXPECT_NE(description.find("sharing"), std::string::npos);
  // No dollar sign left means that both tokens were filled in.
  EXPECT_EQ(description.find('$'), std::string::npos);
  EXPECT_THROW(errorWithEMMNotPermittedWhenPerformingAction("", "sharing"), std::invalid_argument);
}

TEST_F(Managed, RestartThenQuitFlushesBeforeTheProcessEnds) {
  // Under the interface-test marker nothing happens.
  EMMRestartThenQuit({"folivo", EMMApplication::kInterfaceTestMarker});
  const std::string data_home = folders_.root() + "/quit-data";
  // EMMRestartThenQuit ends its process, so it runs in a child and the parent judges the outcome
  // from the exit status and the log file.
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // Changes the environment of the child alone; the parent finds the log under the same
    // data_home.
    setenv("XDG_DATA_HOME", data_home.c_str(), 1);
    // A connection of its own: the parent's is not to be used across fork.
    static platform::settings::UserDefaults own({data_home + "/settings.sqlite", {}});
    // Both objects are static, so they are still in place when the function calls exit. This one
    // is built after own and so destroyed before it.
    static platform::settings::UserDefaults::ScopedStandard installed(own);
    BBBreadcrumbLog& log = BBBreadcrumbLog::shared();
    log.setEnabled(true);
    // Enough lines that some are likely still queued when the quit begins; the last one shows
    // whether the log was drained.
    for (int i = 0; i < 50; ++i) log.logAsync(true, false, "queued line " + std::to_string(i));
    EMMRestartThenQuit({"folivo"});
    // A status of its own tells a function that returned from one that ended the process with 0.
    _exit(3);  // not reached
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  // Tells a normal exit from death by a signal, for which the exit status would mean nothing.
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  std::ifstream in(data_home + "/folivo/breadcrumbs.log");
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // The newline is part of the search, so a last line that was cut short would not pass.
  EXPECT_NE(text.find("queued line 49\n"), std::string::npos);
}

}  // namespace
}  // namespace pods
