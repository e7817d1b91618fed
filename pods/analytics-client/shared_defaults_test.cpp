/*
 * Checks that values follow the app group from store to store, that the lists of moved and shared
 * names keep their entries, and that a received watch message takes effect. The tests run in the
 * fixture's private profile, so they can fill and empty the standard store freely. The first test
 * is one sequence: its later steps rely on the stores as the earlier steps left them.
 */
#include "pods/analytics-client/shared_defaults.h"

#include <gtest/gtest.h>

#include "pods/analytics-client/testing/analytics_fixture.h"

namespace pods {
namespace {

using platform::settings::Date;
using platform::settings::Dictionary;
using platform::settings::UserDefaults;
using platform::settings::Value;

class SharedDefaults : public testing::AnalyticsTest {
 protected:
  // Every migrated key with a value of its own, in a store.
  static void Fill(UserDefaults& store) {
    // A value built from its own key exposes a move that puts it under another key.
    for (const std::string& key : QNLMigratedKeys()) store.SetObject(key, Value("v-" + key));
    // Set after the loop, so the date replaces any text the loop gave this key.
    store.SetObject("TLCK1", Value(Date{1700000000}));
  }
};

TEST_F(SharedDefaults, AGroupTakesEveryValueAlongOnce) {
  UserDefaults& standard = UserDefaults::Standard();
  UserDefaults& group = QNLDefaultsOfGroup(std::string("group.folivo"));
  // With one store behind both names, the checks below for presence in one and absence in the
  // other could not both hold, so the test stops here.
  ASSERT_NE(&standard, &group);
  Fill(standard);
  QNLMigrateUserDefaultAndFiles(std::string("group.folivo"));
  for (const std::string& key : QNLMigratedKeys()) {
    EXPECT_TRUE(group.ObjectForKey(key)) << key;
    EXPECT_FALSE(standard.ObjectForKey(key)) << key;
  }
  EXPECT_EQ(group.StringForKey("QUENDALMOBILE_STOREDDEFAULTS_OS"), "v-QUENDALMOBILE_STOREDDEFAULTS_OS");
  EXPECT_EQ(standard.StringForKey("QNL_APP_GROUP"), "group.folivo");

  // The same group again: nothing moves.
  standard.SetObject("TLCK1", Value("stays"));
  // The recorded group equals the new one, so a value set since then is left in place.
  QNLMigrateUserDefaultAndFiles(std::string("group.folivo"));
  EXPECT_EQ(standard.StringForKey("TLCK1"), "stays");

  // The group gone: the values come back to the standard store, unless it
  // is already a started profile of its own.
  EXPECT_FALSE(QNLMigrateUserDefaults(std::nullopt, std::string("group.folivo")));
  // This one key was enough to have the move refused above; with it gone the same call succeeds.
  standard.RemoveObject("TLCK1");
  EXPECT_TRUE(QNLMigrateUserDefaults(std::nullopt, std::string("group.folivo")));
  EXPECT_EQ(standard.StringForKey("PrivacyStatus"), "v-PrivacyStatus");
  EXPECT_FALSE(group.ObjectForKey("PrivacyStatus"));
  EXPECT_FALSE(QNLMigrateUserDefaults(std::nullopt, std::nullopt));
}

TEST_F(SharedDefaults, TheListsHoldEveryFileAndKey) {
  const auto& files = QNLMigratedFiles();
  for (const char* name : {"QNLMobileDataCache.sqlite", "QNLMobile3rdPartyDataCache.sqlite", "QNLMobilePIICache.sqlite",
                           "QNLMobileTimedEventsCache.sqlite", "qnldownloadcache"})
    EXPECT_NE(std::find(files.begin(), files.end(), name), files.end()) << name;
  // Exact sizes: adding a key to either list, or dropping one, means changing the number here too.
  EXPECT_EQ(QNLMigratedKeys().size(), 39u);
  EXPECT_EQ(QNLWatchKeys().size(), 11u);
}

TEST_F(SharedDefaults, AWatchMessageNeedsItsDefaults) {
  WriteConfig(R"({"analytics": {"privacyDefault": "optedin"}})");
  folders_.defaults().SetObject("PrivacyStatus", Value(1));
  EXPECT_FALSE(QNLSyncSettings({{"other", Value(1)}}));
  EXPECT_TRUE(QNLSyncSettings(
      {{"qnlUserDefaults", Value(Dictionary{{"QRVX_Metricraft_StoredDefaults_VisitorID", Value("from-watch")}})}}));
  // Read through the client, not the store: the received values must reach the running client as
  // well.
  EXPECT_EQ(QNLMobile::userIdentifier(), "from-watch");
  // No privacy status in the message: the key goes, the status stays.
  EXPECT_FALSE(folders_.defaults().ObjectForKey("PrivacyStatus"));
  EXPECT_EQ(QNLMobile::privacyStatus(), QNLMobilePrivacyStatusOptIn);
  const Dictionary message = QNLWatchMessage();
  EXPECT_TRUE(message.at("qnlUserDefaults").dictionary());
}

}  // namespace
}  // namespace pods
