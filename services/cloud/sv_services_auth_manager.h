// The one object that knows whether a user is signed in to the cloud
// services, and the gate every service call passes before it touches the
// network: reachability, the base URLs its service needs (found once a
// run), and a valid access token (refreshed with the device token when
// stale). Without
// a client id, secret or identity host it says "Cloud services are not set
// up on this computer" and sends nothing.
//
// What lives in later layers is reached through interfaces installed at
// start: the discovery of base URLs (SVBaseURLDiscovery), the sign-in
// screens and the cloud web page (SVSignInScreens), the services facade's
// sign-out and the documents-streaming update (SVServicesHooks).
#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/dispatch/observation.h"
#include "platform/error.h"
#include "pods/ims/quendal_ux_auth_manager.h"

namespace folivo {

using SVSuccess = std::function<void()>;
using SVFailure = std::function<void(const platform::Error&)>;
using SVCompletion = std::function<void(const std::optional<platform::Error>&)>;

// -1 no service in particular, 0 the cloud store, 1 Olvex, 2 Dravo.
using SVServiceType = int;

class SVBaseURLDiscovery {
 public:
  virtual ~SVBaseURLDiscovery() = default;
  // Each reports the base URL found, or an error.
  virtual void getLanthorBaseURLs(std::function<void(const std::string&)> success, SVFailure failure) = 0;
  virtual void getDRVBaseURLs(std::function<void(const std::string&)> success, SVFailure failure) = 0;
};

class SVSignInScreens {
 public:
  virtual ~SVSignInScreens() = default;
  // The identity service's sign-in (or sign-up) page; completion with none on success.
  virtual void presentSignIn(bool sign_up, SVCompletion completion) = 0;
  // The cloud's get-started page; completion after it is dismissed signed in, cancel otherwise.
  virtual void presentCloudWebPage(SVSuccess completion, SVSuccess cancel) = 0;
  // A social network's sign-in (provider id); completion with none on success.
  virtual void presentSocialSignIn(const std::string& provider, SVCompletion completion) = 0;
};

class SVServicesHooks {
 public:
  virtual ~SVServicesHooks() = default;
  virtual void signOutOfServices() {}
  // The user's documents-streaming preferences; completion once fetched.
  virtual void updateRFEInfo(SVSuccess completion) { completion(); }
};

struct SVServicesAuthManagerConstants {
  static std::string notificationVDZSignedIn() { return "SVServicesAuthManagerConstants.notificationVDZSignedIn"; }
  static std::string notificationVDZSignedOut() { return "SVServicesAuthManagerConstants.notificationVDZSignedOut"; }
  static constexpr const char* scope = "QuendalID,openid,cirrion";
  static constexpr const char* googleProviderID = "google";
  static constexpr const char* facebookProviderID = "facebook";
  static constexpr const char* downloadTokenAccount = "lanthorDownloadToken";
  // A date left there by earlier data: the user was signed in before.
  static constexpr const char* tokenExpirationKey = "lanthorTokenExpiration";
};

class SVServicesAuthManager {
 public:
  // The app's: over the shared identity component.
  static SVServicesAuthManager& shared();
  // reachable: whether the network answers (the platform's monitor when empty).
  SVServicesAuthManager(pods::QuendalUXAuthManager& identity, platform::secrets::SecretStore& store,
                        std::function<bool()> reachable = {});

  void setBaseURLDiscovery(std::shared_ptr<SVBaseURLDiscovery> discovery);
  std::shared_ptr<SVBaseURLDiscovery> baseURLDiscovery() const;
  void setSignInScreens(std::shared_ptr<SVSignInScreens> screens);
  void setServicesHooks(std::shared_ptr<SVServicesHooks> hooks);

  // Asks the keyring who is signed in behind the window's first frame
  // (QuendalUXAuthManager::readKeptSessionBehind), once: the screens answer
  // as for nobody signed in meanwhile, and a user found signed in is told
  // as a sign-in (notificationVDZSignedIn), so that they show the user.
  void readSignInBehind();
  // Whether isSignedIn speaks for the keyring: false while readSignInBehind
  // waits for it.
  bool signInKnown() const { return identity_.keptSessionRead(); }
  bool isSignedIn() const { return identity_.accessToken().has_value(); }
  // Whether the identity service's host and client are known here (a
  // sign-in can be offered).
  bool signInIsSetUp() const { return identity_.isConfigured(); }
  bool hasValidAuthToken() const { return identity_.hasValidAccessToken(); }
  std::optional<std::string> accessToken() const { return identity_.accessToken(); }
  std::optional<std::string> deviceToken() const { return identity_.deviceToken(); }
  // The client the identity component signs in as (the settings', else
  // the services configuration's), which its tokens were issued to.
  std::optional<std::string> clientID() const {
    std::string id = identity_.clientID();
    return id.empty() ? std::nullopt : std::optional<std::string>(std::move(id));
  }
  std::optional<std::string> email() const;
  // The signed-in user's identity from the profile, when there is one.
  std::optional<std::string> quendalID() const;
  bool networkReachable() const { return reachable_(); }
  bool baseURLsFetched() const;

  // The gate.
  void executeForService(SVServiceType service, SVSuccess success, SVFailure failure);
  // The gate for a screen: success or failure runs on the main thread
  // (at once when the gate answers there, else posted to the main loop),
  // since the network answers on its own threads and screens are touched
  // on the main one only.
  void executeForServiceOnMainThread(SVServiceType service, SVSuccess success, SVFailure failure);
  void checkValidityOfService(SVServiceType service, bool auth_check, SVSuccess success, SVFailure failure);
  void checkValidityOfAuthTokensForService(SVServiceType service, SVSuccess success, SVFailure failure);
  void refreshAuthentication(SVSuccess success, SVFailure failure);
  // A new access token from the identity service even when the one held
  // has not expired (a service refused it).
  void forceRefreshAuthentication(SVSuccess success, SVFailure failure);
  // After a service refused the token (401): a forced refresh first, and
  // only a refresh the identity service refuses signs out (a stray 401
  // must not end the session). failure gets the services-domain 401 after
  // a refresh, the network failure when the refresh could not be asked,
  // else the authentication failure.
  void refreshAfterRefusedToken(SVFailure failure);
  // The file service's base URLs (once a run), then, for the second, the
  // conversion service's too.
  void getLanthorBaseURLsWithSuccess(SVSuccess success, SVFailure failure);
  void getBaseURLsWithSuccess(SVSuccess success, SVFailure failure);
  void authenticationFailure(const SVFailure& failure) const;

  // After a failed service call: the cloud web page for an authentication
  // failure (network domain, code 0 or 2), else failure.
  void handleAuthFailure(const platform::Error& error, SVServiceType service, SVSuccess completion,
                         SVSuccess failure);

  // The identity service's sign-in (or sign-up) page. The app's analytics
  // hear the tap, then its success (with the sign-in source) or failure
  // (with the error's code); nothing when cloud services are not set up.
  void presentSignIn(bool sign_up, SVCompletion completion);
  // A user signed in under earlier data signs in again: the mark of that
  // earlier sign-in goes, then the sign-in page shows. Without the mark
  // nothing happens (completion is not called).
  void performRelogin(SVCompletion completion);
  // The mark of a sign-in under earlier data is there.
  static bool wasLoggedIn();
  void signInWithProvider(const std::string& provider, SVCompletion completion);
  // The enabled providers without empty entries.
  void enabledSocialSignInProviderIDs(std::function<void(const std::vector<std::string>&)> result,
                                      SVFailure failure);
  void signOut();

  // The file service's download token, kept with the tokens, and held for
  // the rest of the run whether or not the keyring kept it (it is read
  // from there once a run).
  void setDownloadToken(const std::optional<std::string>& token);
  std::optional<std::string> downloadToken() const;

 private:
  platform::Error NotConfigured() const { return identity_.notConfiguredError(); }

  pods::QuendalUXAuthManager& identity_;
  platform::secrets::SecretStore& store_;
  std::function<bool()> reachable_;
  mutable std::mutex mutex_;
  std::shared_ptr<SVBaseURLDiscovery> discovery_;
  std::shared_ptr<SVSignInScreens> screens_;
  std::shared_ptr<SVServicesHooks> hooks_;
  bool lanthor_fetched_ = false, drv_fetched_ = false;
  std::optional<std::string> base_url_;
  // Set once known: held, or known to be none.
  mutable std::optional<std::optional<std::string>> download_token_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
  platform::dispatch::Observation session_read_;  // readSignInBehind's: hears when the read has answered
};

platform::Error ServicesNetworkError(long code);

}  // namespace folivo
