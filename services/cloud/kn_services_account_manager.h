// The record, per storage account kind, of whether the user had an account
// signed in before and has not signed in again since. The app takes it once
// at launch (an installation's first launch of a version that keeps it);
// the file browser's source switcher asks it. Recording a kind as signed in
// before tells the app's analytics that the user was signed out by force.
// What lives in later layers (whether Dropbox accounts were linked, the
// file browser's last source) is reached through hooks the app installs.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace folivo {

// 0 Dropbox, 1 the cloud store; other values name no kind.
using KNServicesAccountType = std::int32_t;
inline constexpr KNServicesAccountType KNServicesAccountTypeDropbox = 0;
inline constexpr KNServicesAccountType KNServicesAccountTypeZefira = 1;

class KNServicesAccountManager {
 public:
  static constexpr char kCachedServiceAccountInfoKey[] = "cachedServiceAccountInfo";
  static constexpr char kFileBrowserSourceSwitcherShownKey[] = "fileBrowserSourceSwitcherShown";

  struct Hooks {
    std::function<bool()> dropboxAccountsWereLinked;
    // The file browser forgets its last selected source.
    std::function<void()> resetLastSelectedSource;
  };

  static KNServicesAccountManager& shared();
  void setHooks(Hooks hooks) { hooks_ = std::move(hooks); }

  // "Dropbox", "Zefira", or "" for any other value.
  static std::string keyForService(KNServicesAccountType type);
  bool accountExistsForService(KNServicesAccountType type) const;
  void storePreviousSignedInStateForServiceType(KNServicesAccountType type, bool previously_signed_in);
  void trackPreviouslySignedOutUserForServiceType(KNServicesAccountType type);
  void resetLocationChooser();
  // Once per installation: Dropbox's linked accounts and the cloud store's
  // earlier sign-in, then the location chooser reset.
  void cacheServicesAccountsStatus();

 private:
  Hooks hooks_;
};

}  // namespace folivo
