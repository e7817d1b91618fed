/*
 * Checks the managed switches from the configuration file to the answers of the getters: the
 * defaults, how single values read, how a parent key reaches the keys below it, and how a
 * registered back end turns services on. The fixture writes JSON into a test folder and has the
 * settings store look at it again before a switch is read. The last two tests cover the
 * process-wide set in EMMApplication, both the app's own and one of another kind.
 */
#include "app/files/kn_emm_feature_trevix.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "pods/building-blocks/test_folders.h"

namespace app {
namespace {

// The fixture's feature set is new for each test, so back ends registered in one test do not count
// in the next.
class StorageSwitches : public ::testing::Test {
 protected:
  // The managed configuration's watcher reads the settings on a queue of
  // its own: done before this test's store goes.
  void TearDown() override { pods::EMMApplication::shared().enableStateChanged().WaitUntilIdle(); }
  // The administrator writes the configuration; the store notices.
  void Administer(const std::string& json) {
    // Opening the stream creates the file but not its folder.
    std::filesystem::create_directories(std::filesystem::path(folders_.managed_file()).parent_path());
    // The unnamed stream closes at the end of this statement, so the whole text is in the file
    // before the store looks. Opening it also empties the file, so nothing of an earlier
    // configuration remains.
    std::ofstream(folders_.managed_file()) << json;
    folders_.defaults().CheckForOutsideChanges();
  }
  pods::testing::TestFolders folders_;
  KNEMMFeatureTrevix feature_;
};

TEST_F(StorageSwitches, WithoutConfigurationEverySwitchHasItsDefault) {
  EXPECT_FALSE(feature_.isFileSystemIdRegisteredForFeature(KNEMMFeatureTrevix::olvexFeature));
  // No back end serves the services yet.
  EXPECT_FALSE(feature_.olvexIsEnabled());
  EXPECT_FALSE(feature_.dravoIsEnabled());
  // The switches of olvex and dravo are on by default; this registration is the part they lacked
  // above.
  feature_.registerFileSystemId("lanthor", {KNEMMFeatureTrevix::roamlinkFeature, KNEMMFeatureTrevix::olvexFeature,
                                            KNEMMFeatureTrevix::dravoFeature});
  for (bool on : {feature_.copyPasteIsEnabled(), feature_.applicationSharingIsEnabled(), feature_.spotlightIsEnabled(),
                  feature_.lanthorStorageIsEnabled(), feature_.dropboxStorageIsEnabled(),
                  feature_.documentPickerIsEnabled(), feature_.olvexIsEnabled(), feature_.dravoIsEnabled(),
                  feature_.pennetIsEnabled(), feature_.scanToPDFIsEnabled(), feature_.scanAppIntegrationIsEnabled(),
                  feature_.scanIsEnabled(), feature_.betaIsEnabled()})
    EXPECT_TRUE(on);
  // Its default is off, and being served by a back end does not turn it on.
  EXPECT_FALSE(feature_.roamlinkIsEnabled());
  EXPECT_EQ(feature_.fileSystemIds().size(), 1u);
  EXPECT_EQ(feature_.fileSystemIds()[0].begin()->first, "com.quendal.configuration.cloud.provider.extended.lanthor");
  // Registered twice: one element, as in a set.
  feature_.registerFileSystemId("lanthor", {KNEMMFeatureTrevix::roamlinkFeature, KNEMMFeatureTrevix::olvexFeature,
                                            KNEMMFeatureTrevix::dravoFeature});
  EXPECT_EQ(feature_.fileSystemIds().size(), 1u);
  feature_.unRegisterFileSystemId("lanthor");
  // The key's default is still on; losing the only back end that served it is what turns olvex
  // off.
  EXPECT_FALSE(feature_.olvexIsEnabled());
}

TEST_F(StorageSwitches, ValuesReadAsTheAdministratorMeantThem) {
  struct Row {
    std::string value;  // JSON
    bool dropbox;       // default on
  };
  // The default is on, so only the false rows prove that a value was read. Text such as "maybe"
  // reads as off, while a list or an object leaves the switch on.
  const std::vector<Row> rows = {
      {R"("0")", false}, {R"("2")", true},   {R"("maybe")", false}, {R"("YES")", true},
      {R"("NO")", false}, {R"("false")", false}, {R"("true")", true}, {"0", false},
      {"1", true},        {"false", false},   {R"(["x"])", true},    {"{}", true},
  };
  for (const Row& row : rows) {
    Administer(R"({"com.quendal.configuration.cloud.provider.basic.dropbox": )" +
               row.value + "}");
    EXPECT_EQ(feature_.dropboxStorageIsEnabled(), row.dropbox) << row.value;
  }
}

TEST_F(StorageSwitches, ParentKeysApplyBelowThem) {
  struct Row {
    std::string configuration;
    bool lanthor, dropbox, picker, olvex, dravo, scan;
  };
  // In the first row the provider's NO reaches lanthor and the picker, while dropbox's own YES
  // wins over it. The service keys are not below the provider, yet olvex and dravo are off because
  // lanthor, being off, is not registered.
  const std::vector<Row> rows = {
      {R"("com.quendal.configuration.cloud.provider": "NO", "com.quendal.configuration.cloud.provider.basic.dropbox": "YES")",
       false, true, false, false, false, true},
      {R"("com.quendal.configuration.cloud.provider.basic": false)", true, false, false, true, true, true},
      {R"("com.quendal.configuration.cloud": 0)", false, false, false, false, false, true},
      {R"("com.quendal.configuration": "NO", "com.quendal.configuration.service.scanToPDF": "YES")", false, false, false,
       false, false, false},
      // The cloud store off turns the services it serves off, whatever their keys say.
      {R"("com.quendal.configuration.cloud.provider.extended.lanthor": "NO", "com.quendal.configuration.cloud.service.olvex": "YES", "com.quendal.configuration.cloud.service.dravo": true)",
       false, true, true, false, false, true},
  };
  // Each row uses a feature set of its own; the fixture's would keep a back end registered by an
  // earlier row.
  for (const Row& row : rows) {
    Administer("{" + row.configuration + "}");
    // As the launch registers: the cloud store serves the services only when it is on.
    KNEMMFeatureTrevix feature;
    if (feature.lanthorStorageIsEnabled())
      feature.registerFileSystemId("lanthor", {KNEMMFeatureTrevix::roamlinkFeature, KNEMMFeatureTrevix::olvexFeature,
                                               KNEMMFeatureTrevix::dravoFeature});
    EXPECT_EQ(feature.lanthorStorageIsEnabled(), row.lanthor) << row.configuration;
    EXPECT_EQ(feature.dropboxStorageIsEnabled(), row.dropbox) << row.configuration;
    EXPECT_EQ(feature.documentPickerIsEnabled(), row.picker) << row.configuration;
    // In the last row olvex has its own YES and is still off, since no back end was registered.
    EXPECT_EQ(feature.olvexIsEnabled(), row.olvex) << row.configuration;
    EXPECT_EQ(feature.dravoIsEnabled(), row.dravo) << row.configuration;
    // scanIsEnabled needs the integration switch too (the root's NO reaches it).
    EXPECT_EQ(feature.scanIsEnabled(), row.scan) << row.configuration;
  }
}

TEST_F(StorageSwitches, OneFeatureSetIsMadeAtStart) {
  auto installed = KNEMMFeatureTrevix::installAtStart();
  // Compares addresses: shared() must return the very object that was installed, not an equal one.
  EXPECT_EQ(&KNEMMFeatureTrevix::shared(), installed.get());
  EXPECT_EQ(&KNEMMFeatureTrevix::shared(), &KNEMMFeatureTrevix::shared());
}

TEST(StorageSwitchesDeathTest, AnotherFeatureSetIsABrokenInvariant) {
  // This style starts the test program afresh for each expected death instead of going on from a
  // fork, which matters once other threads may be running.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // A plain base-class set is not null but fails the cast in shared(), which is the case wanted
  // here.
  pods::EMMApplication::shared().setFeature(std::make_shared<pods::EMMFeature>());
  EXPECT_DEATH(KNEMMFeatureTrevix::shared(), "not the app's");
  KNEMMFeatureTrevix feature;
  // The empty pattern matches whatever is printed, so these two lines check only that the call
  // ends the process.
  EXPECT_DEATH(feature.registerFileSystemId("", {"x"}), "");
  EXPECT_DEATH(feature.registerFileSystemId("lanthor", {}), "");
}

}  // namespace
}  // namespace app
