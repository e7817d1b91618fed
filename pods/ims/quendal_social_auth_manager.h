// A social network's sign-in to the identity service: the network's login
// package shows its own sign-in and gives back a token, which the identity
// component turns into a signed-in user. Every login starts logged out of
// the network; a cancel or a failure of the network's sign-in ends with an
// error of the identity domain (code 1, the user cancelled, or 11 with the
// network's error under it) and the identity service is not asked. Errors
// reach the caller's block on the component's queue; the network's user id
// is never kept, reported or put in an error.
//
// The package is the desktop's stand-in for the network's own library;
// none is installed here, so without one (or without the provider's client
// id) the sign-in ends with the not-set-up error and nothing is opened.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/dispatch/executor.h"
#include "platform/dispatch/observation.h"
#include "platform/error.h"
#include "pods/ims/quendal_ux_auth_manager.h"

namespace pods {

inline constexpr char kQuendalAuthErrorDomain[] = "QuendalAuthErrorDomain";
inline constexpr char kQuendalErrorDetailsStringKey[] = "QuendalErrorDetailsStringKey";
inline constexpr char kQuendalAuthFacebookProviderID[] = "facebook";
inline constexpr char kQuendalAuthGoogleProviderID[] = "google";
inline constexpr long kQuendalAuthErrorCodeCancelled = 1;
inline constexpr long kQuendalAuthErrorCodeSocialLogin = 11;
// The provider's sign-in is not set up on this computer (no client id, no package).
inline constexpr long kQuendalAuthErrorCodeSocialNotSetUp = 13;

struct QuendalSocialLoginResult {
  bool cancelled = false;
  std::optional<std::string> token;    // the network's access token string
  std::optional<std::string> user_id;  // the network's user id, never kept or reported
};

// The sign-ins waiting for their network's redirect, by provider id. A
// redirect handed to the app from outside (the desktop opening the app for
// it) is offered here before anything else sees it; a waiting sign-in
// takes it when it is its own. Main thread only.
class QuendalSocialRedirects {
 public:
  // waiter: true when the URL was the sign-in's (taken). Returns a key for Remove.
  static std::uint64_t Add(const std::string& provider_id, std::function<bool(const std::string& url)> waiter);
  static void Remove(std::uint64_t key);
  // Whether a waiting sign-in of the provider took the URL.
  static bool Offer(const std::string& provider_id, const std::string& url);
};

class QuendalSocialLoginPackage {
 public:
  virtual ~QuendalSocialLoginPackage() = default;
  virtual void logOut() = 0;
  // Shows the network's sign-in asking for the permissions; handler once,
  // on the main loop.
  virtual void logIn(const std::vector<std::string>& permissions,
                     std::function<void(const QuendalSocialLoginResult&, const std::optional<platform::Error>&)>
                         handler) = 0;
};

class QuendalSocialAuthManager {
 public:
  using Success = std::function<void()>;
  using Failure = std::function<void(const platform::Error&)>;

  // queue: where errors made here are told (the main queue when null).
  QuendalSocialAuthManager(std::string provider_id, QuendalUXAuthManager& identity,
                           std::shared_ptr<QuendalSocialLoginPackage> package, platform::dispatch::Executor* queue);
  virtual ~QuendalSocialAuthManager();

  const std::string& providerID() const { return provider_id_; }
  void setLoginPackage(std::shared_ptr<QuendalSocialLoginPackage> package) { package_ = std::move(package); }
  // The provider's client id (a setting of the app's, empty by default).
  void setClientID(std::string client_id) { client_id_ = std::move(client_id); }
  bool isSetUp() const { return package_ && !client_id_.empty(); }

  // Whether the identity service enables this provider; block on success.
  void isLoginEnabled(std::function<void(bool)> block, Failure failure);
  // ui_dismissed (may be empty) hears whether the network's sign-in gave a
  // token, before the identity service is asked.
  void login(std::function<void(bool)> ui_dismissed, Success success, Failure failure);
  // The permissions a login asks for.
  virtual std::vector<std::string> permissions() const { return {}; }

 protected:
  // The error to the caller's block, on the queue; only its code otherwise.
  void reportError(const platform::Error& error, const Failure& failure);
  virtual platform::Error CancelledError() const;

 private:
  std::string provider_id_;
  QuendalUXAuthManager& identity_;
  std::shared_ptr<QuendalSocialLoginPackage> package_;
  platform::dispatch::Executor* queue_;
  std::string client_id_;
  platform::dispatch::Observation logged_out_;
};

class QuendalFacebookAuthManager : public QuendalSocialAuthManager {
 public:
  static QuendalFacebookAuthManager& sharedManager();
  QuendalFacebookAuthManager(QuendalUXAuthManager& identity, std::shared_ptr<QuendalSocialLoginPackage> package,
                             platform::dispatch::Executor* queue = nullptr);

  // "public_profile", "email", then the names given.
  void setFacebookAuthenticationParametersWithScopes(const std::vector<std::string>& scopes);
  const std::vector<std::string>& fbScopes() const;
  std::vector<std::string> permissions() const override { return fbScopes(); }
  void isFacebookLoginEnabled(std::function<void(bool)> block, Failure failure) {
    isLoginEnabled(std::move(block), std::move(failure));
  }
  void loginWithFacebook(std::function<void(bool)> ui_dismissed, Success success, Failure failure) {
    login(std::move(ui_dismissed), std::move(success), std::move(failure));
  }
  // The login package's handler of URLs handed to the app: true when a
  // waiting sign-in took it as its redirect.
  static bool handleOpenURL(const std::string& url) {
    return QuendalSocialRedirects::Offer(kQuendalAuthFacebookProviderID, url);
  }

 protected:
  platform::Error CancelledError() const override;

 private:
  mutable std::vector<std::string> scopes_;
};

class QuendalGoogleAuthManager : public QuendalSocialAuthManager {
 public:
  static QuendalGoogleAuthManager& sharedManager();
  QuendalGoogleAuthManager(QuendalUXAuthManager& identity, std::shared_ptr<QuendalSocialLoginPackage> package,
                           platform::dispatch::Executor* queue = nullptr);
  void loginWithGoogle(Success success, Failure failure) { login({}, std::move(success), std::move(failure)); }
  // URLs handed to the app: true when a waiting Google sign-in took it as its redirect.
  static bool handleURL(const std::string& url, const std::optional<std::string>& source_application) {
    return QuendalSocialRedirects::Offer(kQuendalAuthGoogleProviderID, url);
  }
};

}  // namespace pods
