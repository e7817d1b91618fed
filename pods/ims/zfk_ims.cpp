/*
 * Puts one identity component behind a single session object and plain completions, where no error
 * means success. The tokens stay with the component: session() copies them out at each call, and
 * sign-in, sign-out and redirects are handed straight on. A refresh goes from
 * refreshSessionWithCompletion through the access serializer to the component's refreshAccess. The
 * component's sign-in and sign-out notices arrive on the task queue and are posted again with this
 * object as sender.
 */
#include "pods/ims/zfk_ims.h"

#include <chrono>

#include "platform/dispatch/dispatch_queue.h"
#include "pods/networking/zfk_service_error.h"

namespace pods {

platform::Error errorForInvalidSession() { return platform::Error(kIMSErrorDomain, kZFKIMSErrorCodeInvalidSession); }

platform::Error errorWithIMSFailure(const std::string& code, const std::string& description,
                                    std::uint64_t http_status) {
  // An empty code or description is passed as absent, so a reader of the error finds none instead
  // of an empty text.
  return errorForServiceWithDomain(kIMSErrorDomain, kZFKIMSErrorCodeFailure, http_status,
                                   code.empty() ? std::nullopt : std::optional(code),
                                   description.empty() ? std::nullopt : std::optional(description), nullptr);
}

bool isInvalidSessionError(const platform::Error& error) {
  return error.domain() == kIMSErrorDomain && error.code() == kZFKIMSErrorCodeInvalidSession;
}

bool isInvalidCredentialsError(const platform::Error& error) {
  // The domain is not looked at: the service's own code decides, so a service error from another
  // client counts too, and an error without such a code does not.
  const std::optional<std::string> code = serviceErrorCode(error);
  return code && (*code == "invalid_credentials" || *code == "ride_QuendalID_acct_pwdrf" ||
                  *code == "ride_QuendalID_acct_evs");
}

ZFKIMS::ZFKIMS(QuendalUXAuthManager* manager, platform::dispatch::Executor* task_queue, std::function<double()> now)
    : manager_(manager ? manager : &QuendalUXAuthManager::sharedManager()),
      task_queue_(task_queue ? task_queue : &TheCurrentMainQueue()) {
  if (!now)
    now = [] { return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count(); };
  // Made once and kept, so that the refreshes all hand the serializer the same resource.
  session_ = std::make_shared<ZFKIMSSession>(now);
  // The accessor captures the component and not this object, so the component has to outlive a
  // running refresh.
  QuendalUXAuthManager* component = manager_;
  refresh_session_access_ = ZFKResourceAccessSerializer::initWithAccessor(
      [component](const ZFKResourceAccessSerializer::Resource&, ZFKResourceAccessSerializer::AccessEnd end) {
        component->refreshAccess([end](const QuendalAuthUserProfile&) { end(std::nullopt); },
                                 [end](const platform::Error& error) { end(error); });
      },
      task_queue_);
  auto& center = platform::dispatch::NotificationCenter::Default();
  signed_in_ = center.AddObserver(kQuendalAuthManagerLoggedInNotification, nullptr, task_queue_, [this](const auto&) {
    platform::dispatch::NotificationCenter::Default().Post(signedInNotification(), this);
  });
  signed_out_ = center.AddObserver(kQuendalAuthManagerLoggedOutNotification, nullptr, task_queue_, [this](const auto&) {
    platform::dispatch::NotificationCenter::Default().Post(signedOutNotification(), this);
  });
}

std::shared_ptr<ZFKIMSSession> ZFKIMS::session() {
  // Callers share one object: a pointer kept from an earlier call sees the new values after the
  // next one, so copy a token that is to be compared later.
  if (!manager_->isAuthenticated()) return nullptr;
  session_->accessToken = manager_->accessToken();
  session_->accessTokenExpiration = manager_->accessTokenExpirationTime();
  session_->deviceToken = manager_->deviceToken();
  return session_;
}

bool ZFKIMS::isSignedIn() const { return manager_->isAuthenticated(); }

void ZFKIMS::refreshSessionWithCompletion(Completion completion) {
  const std::shared_ptr<ZFKIMSSession> current = session();
  // Checked before the session, so that a computer without cloud services hears that reason and
  // not an invalid session. Both failures are queued instead of being reported from inside this
  // call.
  if (!manager_->isConfigured()) {
    task_queue_->Async([completion, error = manager_->notConfiguredError()] { completion(error); }, "refresh");
    return;
  }
  if (!current) {
    task_queue_->Async([completion] { completion(errorForInvalidSession()); }, "refresh");
    return;
  }
  refresh_session_access_->serializeResourceAccess(current, completion);
}

void ZFKIMS::reportAuthError(const platform::Error& error) {
  platform::dispatch::NotificationCenter::Default().Post(authErrorNotification(), this, {{authErrorKey(), error}});
}

void ZFKIMS::logoutWithCompletion(Completion completion) {
  manager_->logout([completion] { completion(std::nullopt); },
                   [completion](const platform::Error& error) { completion(error); });
}

void ZFKIMS::authenticateWithDeviceToken(const std::string& device_token, Completion completion) {
  manager_->loginWithDeviceToken(device_token, [completion](const QuendalAuthUserProfile&) { completion(std::nullopt); },
                                 [completion](const platform::Error& error) { completion(error); });
}

void ZFKIMS::authenticateWithUsername(const std::string& username, const std::string& password,
                                      Completion completion) {
  // forceRefreshAccess takes no credentials, so both must be set on the component first.
  manager_->setUsername(username);
  manager_->setPassword(password);
  manager_->forceRefreshAccess([completion](const QuendalAuthUserProfile&) { completion(std::nullopt); },
                               [completion](const platform::Error& error) { completion(error); });
}

std::optional<std::string> ZFKIMS::webLoginRequest(const std::string& locale) { return manager_->authorizeURL(locale); }

bool ZFKIMS::handleRedirect(const std::string& url, Completion completion) {
  // On false the URL was not taken and the completion is not run.
  return manager_->handleRedirect(url, std::move(completion));
}

}  // namespace pods
