// The record of accounts signed in before.
#include "services/cloud/kn_services_account_manager.h"

#include "app/analytics/kn_zfk_analytics.h"
#include "platform/settings/user_defaults.h"
#include "services/cloud/sv_services_auth_manager.h"

namespace folivo {
namespace {

using platform::settings::Dictionary;
using platform::settings::UserDefaults;
using platform::settings::Value;

// The record; none when never taken or not a dictionary.
std::optional<Dictionary> Record() {
  const std::optional<Value> value = UserDefaults::Standard().ObjectForKey(
      KNServicesAccountManager::kCachedServiceAccountInfoKey);
  if (!value || !value->dictionary() || !*value->dictionary()) return std::nullopt;
  return **value->dictionary();
}

}  // namespace

KNServicesAccountManager& KNServicesAccountManager::shared() {
  static auto* manager = new KNServicesAccountManager();
  return *manager;
}

std::string KNServicesAccountManager::keyForService(KNServicesAccountType type) {
  switch (type) {
    case KNServicesAccountTypeDropbox:
      return "Dropbox";
    case KNServicesAccountTypeZefira:
      return "Zefira";
    default:
      return "";
  }
}

bool KNServicesAccountManager::accountExistsForService(KNServicesAccountType type) const {
  const std::optional<Dictionary> record = Record();
  if (!record) return false;
  const auto entry = record->find(keyForService(type));
  // A boolean number; any other kind reads as absent.
  return entry != record->end() && entry->second.is_number() && entry->second.AsBool();
}

void KNServicesAccountManager::storePreviousSignedInStateForServiceType(KNServicesAccountType type,
                                                                         bool previously_signed_in) {
  Dictionary record = Record().value_or(Dictionary{});
  record[keyForService(type)] = Value(previously_signed_in);
  UserDefaults::Standard().SetObject(kCachedServiceAccountInfoKey, Value(std::move(record)));
  if (previously_signed_in) trackPreviouslySignedOutUserForServiceType(type);
}

void KNServicesAccountManager::trackPreviouslySignedOutUserForServiceType(KNServicesAccountType type) {
  if (type == KNServicesAccountTypeDropbox)
    app::KNZFKAnalytics::Track(app::KNZFKAnalytics::USER_FORCIBLY_SIGNED_OUT_FROM_DROPBOX());
  else if (type == KNServicesAccountTypeZefira)
    app::KNZFKAnalytics::Track(app::KNZFKAnalytics::USER_FORCIBLY_SIGNED_OUT_FROM_ZEFIRA());
}

void KNServicesAccountManager::resetLocationChooser() {
  if (!accountExistsForService(KNServicesAccountTypeDropbox) && !accountExistsForService(KNServicesAccountTypeZefira))
    return;
  if (hooks_.resetLastSelectedSource) hooks_.resetLastSelectedSource();
  UserDefaults::Standard().SetBool(kFileBrowserSourceSwitcherShownKey, false);
}

void KNServicesAccountManager::cacheServicesAccountsStatus() {
  if (Record()) return;
  storePreviousSignedInStateForServiceType(KNServicesAccountTypeDropbox,
                                           hooks_.dropboxAccountsWereLinked && hooks_.dropboxAccountsWereLinked());
  storePreviousSignedInStateForServiceType(KNServicesAccountTypeZefira, SVServicesAuthManager::wasLoggedIn());
  resetLocationChooser();
}

}  // namespace folivo
