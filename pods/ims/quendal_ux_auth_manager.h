// The identity component: who is signed in, with which tokens, and the
// identity service's operations (sign-in through the authorize page with a
// fresh state and PKCE, device-token and password sign-in, refresh,
// profile, social providers, sign-out). Its protocol is documented beside
// the test service (tests/support/identity_service.py).
//
// Tokens live only in the secret store: read at the first question about
// the user (or behind the window's first frame, readKeptSessionBehind),
// written from the network's thread after a sign-in or refresh and from
// the caller's after a sign-out, never under the lock the questions take. The client id and secret are settings (or the services
// configuration's), empty by default, and the identity host comes from the
// services configuration: with any of them missing every operation fails
// with kNotConfiguredText and nothing is sent. Requests go to the identity
// host only, so a bearer token never reaches another one. No token,
// secret or password is ever logged or put in an error.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/dispatch/executor.h"
#include "platform/error.h"
#include "platform/net/http_session.h"
#include "platform/secrets/secret_store.h"

namespace pods {

struct QuendalAuthUserProfile {
  std::string quendalID, email, displayName;
};

inline constexpr char kQuendalAuthManagerLoggedInNotification[] = "QuendalAuthManagerLoggedInNotification";
inline constexpr char kQuendalAuthManagerLoggedOutNotification[] = "QuendalAuthManagerLoggedOutNotification";
// Posted on the component's queue once readKeptSessionBehind's read has answered.
inline constexpr char kQuendalAuthManagerSessionReadNotification[] = "QuendalAuthManagerSessionReadNotification";
inline constexpr char kNotConfiguredText[] = "Cloud services are not set up on this computer";
// The identity domain's code of a component without client id, secret or host.
inline constexpr long kZFKIMSErrorCodeNotConfigured = 3;

// The error of a cloud service this computer is not set up for (the
// configuration lacks its host or client): the not-configured code, with
// text for people saying which, never taken for a network failure.
platform::Error NotSetUpError(const std::string& text);
bool IsNotSetUpError(const platform::Error& error);

// The main loop installed when a task is handed over, not when a client
// was made: the clients kept for the whole process (the app's shared ones)
// outlive any loop that was the main one at their making (each test's own).
platform::dispatch::Executor& TheCurrentMainQueue();

class QuendalUXAuthManager {
 public:
  static constexpr char kClientIDSetting[] = "identityClientID";
  static constexpr char kClientSecretSetting[] = "identityClientSecret";
  static constexpr char kSecretService[] = "folivo.identity";

  using Success = std::function<void()>;
  using ProfileSuccess = std::function<void(const QuendalAuthUserProfile&)>;
  using Failure = std::function<void(const platform::Error&)>;

  struct Options {
    platform::secrets::SecretStore* store = nullptr;  // the standard store when null
    platform::dispatch::Executor* queue = nullptr;     // callbacks; the main queue when null
    std::function<double()> now;                       // seconds since 1970; the system's clock when empty
    platform::net::HttpSession::Configuration session;
  };

  // The app's component: the settings' client id and secret (else the
  // services configuration's), the services configuration's identity host.
  static QuendalUXAuthManager& sharedManager();
  explicit QuendalUXAuthManager(Options options);
  ~QuendalUXAuthManager();

  void setAuthenticationEndpoint(std::string ims_host);
  void setAuthenticationParametersWithClientID(std::string client_id, std::string client_secret,
                                               std::vector<std::string> additional_scopes = {});
  // Where the authorize page ends; only an https URL is taken.
  bool setRedirectURL(const std::string& redirect_uri);
  bool isConfigured() const;
  // kNotConfiguredText, followed by what is wrong with services.json when
  // one was found that cannot be read.
  platform::Error notConfiguredError() const;

  // Reads the kept session on a thread of its own (a keyring may take
  // seconds to answer, or wait for its user to unlock it), once. Until it
  // has answered, questions asked on the main thread answer as for nobody
  // signed in instead of waiting for it, and questions from other threads
  // wait; then kQuendalAuthManagerSessionReadNotification is posted.
  void readKeptSessionBehind();
  // Whether the kept session has been read: false while only
  // readKeptSessionBehind's thread can say who is signed in.
  bool keptSessionRead() const;

  bool isAuthenticated() const;
  bool hasValidAccessToken() const;
  std::optional<std::string> accessToken() const;
  std::optional<std::string> deviceToken() const;
  std::optional<double> accessTokenExpirationTime() const;  // seconds since 1970
  std::optional<QuendalAuthUserProfile> userProfile() const;
  // Why the store did not keep the last change of who is signed in (a
  // sign-in, a refresh, a sign-out): a sentence for people from the
  // store, which holds no token. None when it was kept. A sign-in that was
  // not kept holds for this run only: the next one finds nobody signed in
  // (or, after a sign-out not kept, the user still signed in).
  std::optional<std::string> notKept() const;
  std::string deviceID() const;
  std::string clientID() const;
  std::string clientScope() const;
  std::string imsHost() const;

  // The authorize page for a new sign-in: a fresh state and PKCE pair each
  // call (the last one counts). None when not configured or no redirect URL.
  std::optional<std::string> authorizeURL(const std::string& locale);
  // Whether url is the redirect of the last authorize page
  // (platform::net::CatchRedirect: exactly its scheme, host and path and
  // that page's state). When it is, finishWebSignIn; when not, nothing is
  // sent and done is not called.
  bool handleRedirect(const std::string& url, std::function<void(const std::optional<platform::Error>&)> done);
  // Ends the last authorize page's flow with its redirect's query items,
  // when their "state" is that page's (false, and nothing sent, otherwise):
  // an "error" item fails with the identity error of that code and its
  // "error_description" (even beside a device token); else the device
  // token is exchanged with the PKCE verifier. done is called once, later.
  bool finishWebSignIn(const std::map<std::string, std::string>& result,
                       std::function<void(const std::optional<platform::Error>&)> done);

  void loginWithDeviceToken(const std::string& device_token, ProfileSuccess success, Failure failure);
  // A fresh access token when needed; nobody signed in fails at once.
  // Signs the user in with a social network's token for an enabled
  // provider (the network's own sign-in gave it).
  void loginWithSocialProviderID(const std::string& provider_id, const std::string& provider_token,
                                 ProfileSuccess success, Failure failure);
  void refreshAccess(ProfileSuccess success, Failure failure);
  // Always asks the service: with the user name and password set, signs in with them.
  void forceRefreshAccess(ProfileSuccess success, Failure failure);
  void logout(Success success, Failure failure);
  void enabledSocialSignInProviderIDs(std::function<void(const std::vector<std::string>&)> result, Failure failure);
  void setUsername(std::string username);
  void setPassword(std::string password);

 private:
  struct State;
  std::shared_ptr<State> state_;
};

}  // namespace pods
