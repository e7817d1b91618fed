// The identity client the service clients use: the signed-in user's tokens
// as one session object, refreshes serialised so that any number of
// requests finding the token stale cause one, the component's sign-in and
// sign-out notices re-posted under its own names, an auth-error notice, and
// the web sign-in's page and redirect.
#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>

#include "platform/dispatch/notification_center.h"
#include "platform/error.h"
#include "pods/ims/quendal_ux_auth_manager.h"
#include "pods/networking/zfk_resource_access_serializer.h"

namespace pods {

class ZFKIMSSession : public ZFKResourceProtocol {
 public:
  explicit ZFKIMSSession(std::function<double()> now) : now_(std::move(now)) {}
  std::optional<std::string> accessToken;
  std::optional<double> accessTokenExpiration;  // seconds since 1970
  std::optional<std::string> deviceToken;
  // A token that expires later than now; no margin, and no expiry is expired.
  bool resourceAvailable() const override {
    return accessToken && accessTokenExpiration && *accessTokenExpiration > now_();
  }

 private:
  std::function<double()> now_;
};

class ZFKIMS {
 public:
  using Completion = std::function<void(const std::optional<platform::Error>&)>;

  // manager: the identity component (the shared one when null); task_queue:
  // where refreshes start and report (the main queue when null); now:
  // seconds since 1970 for the session's expiry (the system's clock when empty).
  explicit ZFKIMS(QuendalUXAuthManager* manager = nullptr, platform::dispatch::Executor* task_queue = nullptr,
                  std::function<double()> now = {});
  virtual ~ZFKIMS() = default;

  static std::string signedInNotification() { return "ZFKIMS.signedInNotification"; }
  static std::string signedOutNotification() { return "ZFKIMS.signedOutNotification"; }
  static std::string authErrorNotification() { return "ZFKIMS.authErrorNotification"; }
  static std::string authErrorKey() { return "ZFKIMSauthErrorKey"; }

  // The session, its values copied afresh; null while nobody is signed in.
  std::shared_ptr<ZFKIMSSession> session();
  bool isSignedIn() const;
  // A fresh access token; nobody signed in fails at once with errorForInvalidSession.
  void refreshSessionWithCompletion(Completion completion);
  void reportAuthError(const platform::Error& error);
  void logoutWithCompletion(Completion completion);
  void authenticateWithDeviceToken(const std::string& device_token, Completion completion);
  void authenticateWithUsername(const std::string& username, const std::string& password, Completion completion);
  // The authorize page's URL; none when cloud services are not set up (or no redirect URI).
  std::optional<std::string> webLoginRequest(const std::string& locale = "en_US");
  // Whether the URL ends the page's flow (see QuendalUXAuthManager::handleRedirect).
  bool handleRedirect(const std::string& url, Completion completion);
  // The redirect's query items of the page now open (QuendalUXAuthManager::finishWebSignIn).
  bool finishWebSignIn(const std::map<std::string, std::string>& result, Completion completion) {
    return manager_->finishWebSignIn(result, std::move(completion));
  }

  bool setRedirectURI(const std::string& uri) { return manager_->setRedirectURL(uri); }
  QuendalUXAuthManager& manager() { return *manager_; }

 private:
  QuendalUXAuthManager* manager_;
  platform::dispatch::Executor* task_queue_;
  std::shared_ptr<ZFKIMSSession> session_;
  std::shared_ptr<ZFKResourceAccessSerializer> refresh_session_access_;
  platform::dispatch::Observation signed_in_, signed_out_;
};

platform::Error errorForInvalidSession();
platform::Error errorWithIMSFailure(const std::string& code, const std::string& description,
                                    std::uint64_t http_status);
bool isInvalidSessionError(const platform::Error& error);
bool isInvalidCredentialsError(const platform::Error& error);

}  // namespace pods
