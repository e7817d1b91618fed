// The record of accounts signed in before: its keys, what it answers for
// kinds stored, absent or of another type, the forced sign-out events (and
// none without consent), the one-time launch record and the location
// chooser's reset.
#include "services/cloud/kn_services_account_manager.h"

#include <gtest/gtest.h>

#include "app/analytics/testing/recorded_analytics.h"
#include "platform/settings/user_defaults.h"
#include "services/cloud/sv_services_auth_manager.h"

namespace folivo {
namespace {

using platform::settings::UserDefaults;
using platform::settings::Value;

class AccountRecord : public ::testing::Test {
 protected:
  void SetUp() override { Clear(); }
  void TearDown() override {
    Clear();
    manager_.setHooks({});
  }
  static void Clear() {
    for (const char* key : {KNServicesAccountManager::kCachedServiceAccountInfoKey,
                            KNServicesAccountManager::kFileBrowserSourceSwitcherShownKey,
                            SVServicesAuthManagerConstants::tokenExpirationKey})
      UserDefaults::Standard().RemoveObject(key);
  }
  KNServicesAccountManager manager_;
  int resets_ = 0;
};

TEST_F(AccountRecord, KeysAndStoredStates) {
  EXPECT_EQ(KNServicesAccountManager::keyForService(KNServicesAccountTypeDropbox), "Dropbox");
  EXPECT_EQ(KNServicesAccountManager::keyForService(KNServicesAccountTypeZefira), "Zefira");
  EXPECT_EQ(KNServicesAccountManager::keyForService(5), "");
  EXPECT_EQ(KNServicesAccountManager::keyForService(-1), "");
  EXPECT_FALSE(manager_.accountExistsForService(5));
  EXPECT_FALSE(manager_.accountExistsForService(KNServicesAccountTypeZefira));

  app::testing::RecordedAnalytics analytics;
  manager_.storePreviousSignedInStateForServiceType(KNServicesAccountTypeZefira, false);
  EXPECT_FALSE(manager_.accountExistsForService(KNServicesAccountTypeZefira));
  EXPECT_TRUE(analytics.events().empty());
  manager_.storePreviousSignedInStateForServiceType(KNServicesAccountTypeZefira, true);
  manager_.storePreviousSignedInStateForServiceType(KNServicesAccountTypeDropbox, true);
  EXPECT_TRUE(manager_.accountExistsForService(KNServicesAccountTypeZefira));
  EXPECT_TRUE(manager_.accountExistsForService(KNServicesAccountTypeDropbox));
  EXPECT_EQ(analytics.events(), (std::vector<std::string>{app::KNZFKAnalytics::USER_FORCIBLY_SIGNED_OUT_FROM_ZEFIRA(),
                                                          app::KNZFKAnalytics::USER_FORCIBLY_SIGNED_OUT_FROM_DROPBOX()}));
  // An entry of another type, or a record that is no dictionary, is absent.
  UserDefaults::Standard().SetObject(KNServicesAccountManager::kCachedServiceAccountInfoKey,
                                     Value(platform::settings::Dictionary{{"Zefira", Value("YES")}}));
  EXPECT_FALSE(manager_.accountExistsForService(KNServicesAccountTypeZefira));
  UserDefaults::Standard().SetObject(KNServicesAccountManager::kCachedServiceAccountInfoKey, Value("record"));
  EXPECT_FALSE(manager_.accountExistsForService(KNServicesAccountTypeDropbox));
}

TEST_F(AccountRecord, TakenOnceAtLaunchWithTheChooserReset) {
  const struct {
    bool dropbox_linked, cloud_mark;
    std::vector<std::string> events;
    bool reset;
  } rows[] = {
      {false, false, {}, false},
      {true, false, {app::KNZFKAnalytics::USER_FORCIBLY_SIGNED_OUT_FROM_DROPBOX()}, true},
      {false, true, {app::KNZFKAnalytics::USER_FORCIBLY_SIGNED_OUT_FROM_ZEFIRA()}, true},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(std::to_string(row.dropbox_linked) + std::to_string(row.cloud_mark));
    Clear();
    resets_ = 0;
    UserDefaults::Standard().SetBool(KNServicesAccountManager::kFileBrowserSourceSwitcherShownKey, true);
    if (row.cloud_mark)
      UserDefaults::Standard().SetObject(SVServicesAuthManagerConstants::tokenExpirationKey,
                                         Value(platform::settings::Date{1.6e9}));
    const bool linked = row.dropbox_linked;
    manager_.setHooks({[linked] { return linked; }, [this] { ++resets_; }});
    app::testing::RecordedAnalytics analytics;
    manager_.cacheServicesAccountsStatus();
    EXPECT_EQ(analytics.events(), row.events);
    EXPECT_EQ(resets_, row.reset ? 1 : 0);
    EXPECT_EQ(UserDefaults::Standard().BoolForKey(KNServicesAccountManager::kFileBrowserSourceSwitcherShownKey),
              !row.reset);
    // A second launch changes and sends nothing.
    analytics.clear();
    manager_.setHooks({[] { return true; }, [this] { ++resets_; }});
    manager_.cacheServicesAccountsStatus();
    EXPECT_TRUE(analytics.events().empty());
    EXPECT_EQ(resets_, row.reset ? 1 : 0);
    EXPECT_EQ(manager_.accountExistsForService(KNServicesAccountTypeDropbox), row.dropbox_linked);
  }
}

TEST_F(AccountRecord, NoEventWithoutConsent) {
  app::testing::RecordedAnalytics analytics;
  pods::userOptInStatus.set(false);
  manager_.storePreviousSignedInStateForServiceType(KNServicesAccountTypeDropbox, true);
  EXPECT_TRUE(manager_.accountExistsForService(KNServicesAccountTypeDropbox));
  EXPECT_TRUE(analytics.events().empty());
}

}  // namespace
}  // namespace folivo
