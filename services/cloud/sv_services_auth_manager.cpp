#include "services/cloud/sv_services_auth_manager.h"

#include <algorithm>

#include "app/analytics/kn_zfk_analytics.h"
#include "platform/dispatch/main_loop.h"
#include "platform/dispatch/notification_center.h"
#include "platform/net/net_error.h"
#include "platform/net/reachability.h"
#include "platform/settings/user_defaults.h"
#include "pods/building-blocks/categories.h"
#include "pods/networking/zfk_service_error.h"
#include "services/cloud/kn_services_account_manager.h"
#include "services/cloud/sv_services_constants.h"

namespace folivo {
namespace {

// A cancelled identity page reports code 1; the app reports the platform's cancel.
platform::Error Cancelled(const platform::Error& error) {
  return error.code() == 1 && error.domain() != pods::kIMSErrorDomain ? pods::ErrorForUserCancelled() : error;
}

platform::Error NotAvailable(const char* what) {
  return platform::Error(SVServicesConstants::servicesErrorDomain, SVServicesConstants::servicesErrorCode_networkFailure,
                         {{pods::kLocalizedDescriptionErrorKey, std::string(what)}});
}

// The sign-in's failure with the code's decimal text (3072 for a cancel).
void TrackFailure(const char* event, const platform::Error& error) {
  app::KNZFKAnalytics::Track(event, platform::settings::Dictionary{
                                        {app::KNZFKAnalytics::SUSI_FAILURE_KEY(), std::to_string(error.code())}});
}

// The source the user signed in with ("" for none).
void TrackSource(const std::string& source) {
  if (auto analytics = app::KNZFKAnalytics::shared()) analytics->trackSUSIChanged(source);
}

}  // namespace

platform::Error ServicesNetworkError(long code) {
  return platform::Error(SVServicesConstants::servicesNetworkErrorDomain, code);
}

SVServicesAuthManager& SVServicesAuthManager::shared() {
  static auto* manager = new SVServicesAuthManager(pods::QuendalUXAuthManager::sharedManager(),
                                                   platform::secrets::SecretStore::Standard());
  return *manager;
}

SVServicesAuthManager::SVServicesAuthManager(pods::QuendalUXAuthManager& identity,
                                             platform::secrets::SecretStore& store, std::function<bool()> reachable)
    : identity_(identity), store_(store), reachable_(std::move(reachable)) {
  if (!reachable_) reachable_ = [] { return platform::net::Reachability::Shared().IsReachable(); };
}

void SVServicesAuthManager::readSignInBehind() {
  {
    const std::lock_guard lock(mutex_);
    if (session_read_.active()) return;
    session_read_ = platform::dispatch::NotificationCenter::Default().AddObserver(
        pods::kQuendalAuthManagerSessionReadNotification, nullptr, nullptr,
        [this](const platform::dispatch::Notification&) {
          if (isSignedIn())
            platform::dispatch::NotificationCenter::Default().Post(SVServicesAuthManagerConstants::notificationVDZSignedIn());
        });
  }
  identity_.readKeptSessionBehind();
}

void SVServicesAuthManager::setBaseURLDiscovery(std::shared_ptr<SVBaseURLDiscovery> discovery) {
  const std::lock_guard lock(mutex_);
  discovery_ = std::move(discovery);
}

std::shared_ptr<SVBaseURLDiscovery> SVServicesAuthManager::baseURLDiscovery() const {
  const std::lock_guard lock(mutex_);
  return discovery_;
}

void SVServicesAuthManager::setSignInScreens(std::shared_ptr<SVSignInScreens> screens) {
  const std::lock_guard lock(mutex_);
  screens_ = std::move(screens);
}

void SVServicesAuthManager::setServicesHooks(std::shared_ptr<SVServicesHooks> hooks) {
  const std::lock_guard lock(mutex_);
  hooks_ = std::move(hooks);
}

std::optional<std::string> SVServicesAuthManager::email() const {
  const auto profile = identity_.userProfile();
  return profile && !profile->email.empty() ? std::optional(profile->email) : std::nullopt;
}

std::optional<std::string> SVServicesAuthManager::quendalID() const {
  const auto profile = identity_.userProfile();
  return profile && !profile->quendalID.empty() ? std::optional(profile->quendalID) : std::nullopt;
}

bool SVServicesAuthManager::baseURLsFetched() const {
  const std::lock_guard lock(mutex_);
  return lanthor_fetched_ && drv_fetched_;
}

void SVServicesAuthManager::authenticationFailure(const SVFailure& failure) const {
  if (failure) failure(ServicesNetworkError(SVServicesConstants::servicesErrorCode_authenticationFailure));
}

void SVServicesAuthManager::executeForService(SVServiceType service, SVSuccess success, SVFailure failure) {
  if (!identity_.isConfigured()) {
    if (failure) failure(NotConfigured());
    return;
  }
  if (!networkReachable()) {
    const long code = hasValidAuthToken() || accessToken() ? SVServicesConstants::servicesErrorCode_networkFailure
                                                           : SVServicesConstants::servicesErrorCode_networkAuthenticationFailure;
    if (failure) failure(ServicesNetworkError(code));
    return;
  }
  checkValidityOfService(service, true, std::move(success), std::move(failure));
}

namespace {

// fn, run on the main thread: now when called there, else posted.
template <class... Args>
std::function<void(Args...)> OnMainThread(std::function<void(Args...)> fn, const char* name) {
  if (!fn) return nullptr;
  return [fn = std::move(fn), name](Args... args) {
    if (platform::dispatch::MainLoop::IsMainThread()) {
      fn(args...);
      return;
    }
    platform::dispatch::MainLoop::Main().Post([fn, args...] { fn(args...); }, name);
  };
}

}  // namespace

void SVServicesAuthManager::executeForServiceOnMainThread(SVServiceType service, SVSuccess success,
                                                          SVFailure failure) {
  executeForService(service, OnMainThread(std::move(success), "service gate passed"),
                    OnMainThread(std::move(failure), "service gate failed"));
}

void SVServicesAuthManager::checkValidityOfService(SVServiceType service, bool auth_check, SVSuccess success,
                                                   SVFailure failure) {
  auto next = [this, service, auth_check, success, failure] {
    if (auth_check)
      checkValidityOfAuthTokensForService(service, success, failure);
    else if (success)
      success();
  };
  // A call waits only for the discovery its service needs: the file
  // service's for the store, both for a conversion (which reads the
  // store's files), none for a call of no service (the identity's host is
  // configured, not discovered). A host the configuration lacks then
  // holds up only the calls that need it.
  const bool conversion = service == 1 || service == 2;
  const auto fetched = [this, service, conversion] {
    const std::lock_guard lock(mutex_);
    return service < 0 || (lanthor_fetched_ && (!conversion || drv_fetched_));
  };
  if (fetched()) {
    next();
    return;
  }
  std::weak_ptr<bool> alive = alive_;
  auto then = [alive, next, fetched] {
    if (!alive.expired() && fetched()) next();
  };
  if (conversion)
    getBaseURLsWithSuccess(then, failure);
  else
    getLanthorBaseURLsWithSuccess(then, failure);
}

void SVServicesAuthManager::checkValidityOfAuthTokensForService(SVServiceType, SVSuccess success, SVFailure failure) {
  if (hasValidAuthToken()) {
    if (success) success();
  } else if (deviceToken()) {
    refreshAuthentication(std::move(success), std::move(failure));
  } else {
    authenticationFailure(failure);
  }
}

void SVServicesAuthManager::refreshAuthentication(SVSuccess success, SVFailure failure) {
  auto refresh = [this, success, failure] {
    if (identity_.deviceID().empty() || !deviceToken()) {
      if (failure) failure(ServicesNetworkError(SVServicesConstants::servicesErrorCode_networkFailure));
      return;
    }
    std::shared_ptr<SVServicesHooks> hooks;
    {
      const std::lock_guard lock(mutex_);
      hooks = hooks_;
    }
    identity_.refreshAccess(
        [hooks, success](const pods::QuendalAuthUserProfile&) {
          auto done = [success] {
            if (success) success();
          };
          if (hooks)
            hooks->updateRFEInfo(done);
          else
            done();
        },
        [failure](const platform::Error& error) {
          if (failure) failure(error);
        });
  };
  // The identity service's host is configured, not discovered: the
  // refresh waits for no other service.
  refresh();
}

void SVServicesAuthManager::forceRefreshAuthentication(SVSuccess success, SVFailure failure) {
  identity_.forceRefreshAccess(
      [success](const pods::QuendalAuthUserProfile&) {
        if (success) success();
      },
      [failure](const platform::Error& error) {
        if (failure) failure(error);
      });
}

void SVServicesAuthManager::refreshAfterRefusedToken(SVFailure failure) {
  std::weak_ptr<bool> alive = alive_;
  forceRefreshAuthentication(
      [failure] {
        if (failure) failure(platform::Error(SVServicesConstants::servicesErrorDomain, 401));
      },
      [this, alive, failure](const platform::Error& refresh_error) {
        if (alive.expired()) return;
        if (refresh_error.domain() == platform::net::kNetErrorDomain ||
            refresh_error.domain() == SVServicesConstants::servicesNetworkErrorDomain) {
          if (failure) failure(ServicesNetworkError(SVServicesConstants::servicesErrorCode_networkFailure));
          return;
        }
        signOut();
        authenticationFailure(failure);
      });
}

void SVServicesAuthManager::getLanthorBaseURLsWithSuccess(SVSuccess success, SVFailure failure) {
  std::shared_ptr<SVBaseURLDiscovery> discovery;
  bool lanthor = false;
  {
    const std::lock_guard lock(mutex_);
    discovery = discovery_;
    lanthor = lanthor_fetched_;
  }
  if (lanthor) {
    if (success) success();
    return;
  }
  if (!discovery) {
    if (failure) failure(NotConfigured());
    return;
  }
  std::weak_ptr<bool> alive = alive_;
  discovery->getLanthorBaseURLs(
      [this, alive, success](const std::string& url) {
        if (alive.expired()) return;
        {
          const std::lock_guard lock(mutex_);
          base_url_ = url;
          lanthor_fetched_ = true;
        }
        if (success) success();
      },
      failure);
}

void SVServicesAuthManager::getBaseURLsWithSuccess(SVSuccess success, SVFailure failure) {
  std::shared_ptr<SVBaseURLDiscovery> discovery;
  bool lanthor = false, drv = false;
  {
    const std::lock_guard lock(mutex_);
    discovery = discovery_;
    lanthor = lanthor_fetched_;
    drv = drv_fetched_;
  }
  if ((!lanthor || !drv) && !discovery) {
    if (failure) failure(NotConfigured());
    return;
  }
  std::weak_ptr<bool> alive = alive_;
  auto then_drv = [this, alive, discovery, success, failure] {
    if (alive.expired()) return;
    bool fetched = false;
    {
      const std::lock_guard lock(mutex_);
      fetched = drv_fetched_;
    }
    if (fetched) {
      if (success) success();
      return;
    }
    discovery->getDRVBaseURLs(
        [this, alive, success](const std::string& url) {
          if (alive.expired()) return;
          {
            const std::lock_guard lock(mutex_);
            base_url_ = url;
            drv_fetched_ = true;
          }
          if (success) success();
        },
        failure);
  };
  getLanthorBaseURLsWithSuccess(then_drv, failure);
}

void SVServicesAuthManager::handleAuthFailure(const platform::Error& error, SVServiceType, SVSuccess completion,
                                              SVSuccess failure) {
  const bool authentication =
      error.domain() == SVServicesConstants::servicesNetworkErrorDomain &&
      (error.code() == SVServicesConstants::servicesErrorCode_authenticationFailure ||
       error.code() == SVServicesConstants::servicesErrorCode_networkAuthenticationFailure);
  std::shared_ptr<SVSignInScreens> screens;
  {
    const std::lock_guard lock(mutex_);
    screens = screens_;
  }
  if (!authentication || !screens) {
    if (failure) failure();
    return;
  }
  screens->presentCloudWebPage(completion ? completion : [] {}, failure ? failure : [] {});
}

void SVServicesAuthManager::presentSignIn(bool sign_up, SVCompletion completion) {
  if (!identity_.isConfigured()) {
    if (completion) completion(NotConfigured());
    return;
  }
  std::shared_ptr<SVSignInScreens> screens;
  std::shared_ptr<SVServicesHooks> hooks;
  {
    const std::lock_guard lock(mutex_);
    screens = screens_;
    hooks = hooks_;
  }
  if (!screens) {
    if (completion) completion(NotAvailable("Signing in is not available."));
    return;
  }
  using Analytics = app::KNZFKAnalytics;
  Analytics::Track(sign_up ? Analytics::SUSI_SIGN_UP_QUENDAL() : Analytics::SUSI_SIGN_IN_QUENDAL());
  screens->presentSignIn(sign_up, [completion, hooks, sign_up](const std::optional<platform::Error>& error) {
    if (error) {
      const platform::Error reported = Cancelled(*error);
      TrackFailure(sign_up ? Analytics::SUSI_SIGN_UP_QUENDAL_FAILURE() : Analytics::SUSI_SIGN_IN_QUENDAL_FAILURE(),
                   reported);
      if (completion) completion(reported);
      return;
    }
    KNServicesAccountManager::shared().storePreviousSignedInStateForServiceType(KNServicesAccountTypeZefira, false);
    platform::dispatch::NotificationCenter::Default().Post(SVServicesAuthManagerConstants::notificationVDZSignedIn());
    // The analytics hear the outcome before the caller, who may go on at once.
    auto done = [completion, sign_up] {
      TrackSource(Analytics::SUSI_SOURCE_QUENDAL());
      Analytics::Track(sign_up ? Analytics::SUSI_SIGN_UP_QUENDAL_SUCCESS() : Analytics::SUSI_SIGN_IN_QUENDAL_SUCCESS());
      if (completion) completion(std::nullopt);
    };
    if (hooks)
      hooks->updateRFEInfo(done);
    else
      done();
  });
}

void SVServicesAuthManager::signInWithProvider(const std::string& provider, SVCompletion completion) {
  if (!identity_.isConfigured()) {
    if (completion) completion(NotConfigured());
    return;
  }
  enabledSocialSignInProviderIDs(
      [this, provider, completion](const std::vector<std::string>& ids) {
        std::shared_ptr<SVSignInScreens> screens;
        {
          const std::lock_guard lock(mutex_);
          screens = screens_;
        }
        // A provider the service does not enable ends with an error, not in silence.
        if (std::find(ids.begin(), ids.end(), provider) == ids.end() || !screens) {
          if (completion) completion(NotAvailable("This way of signing in is not available."));
          return;
        }
        using Analytics = app::KNZFKAnalytics;
        const bool google = provider == SVServicesAuthManagerConstants::googleProviderID;
        Analytics::Track(google ? Analytics::SUSI_SIGN_IN_GOOGLE() : Analytics::SUSI_SIGN_IN_FACEBOOK());
        screens->presentSocialSignIn(provider, [completion, google](const std::optional<platform::Error>& error) {
          if (error) {
            // A failure is told only to a caller that asked.
            if (!completion) return;
            const platform::Error reported = Cancelled(*error);
            TrackFailure(google ? Analytics::SUSI_SIGN_IN_GOOGLE_FAILURE() : Analytics::SUSI_SIGN_IN_FACEBOOK_FAILURE(),
                         reported);
            completion(reported);
            return;
          }
          platform::dispatch::NotificationCenter::Default().Post(
              SVServicesAuthManagerConstants::notificationVDZSignedIn());
          TrackSource(google ? Analytics::SUSI_SOURCE_GOOGLE() : Analytics::SUSI_SOURCE_FACEBOOK());
          Analytics::Track(google ? Analytics::SUSI_SIGN_IN_GOOGLE_SUCCESS() : Analytics::SUSI_SIGN_IN_FACEBOOK_SUCCESS());
          if (completion) completion(std::nullopt);
        });
      },
      [completion](const platform::Error& error) {
        if (completion) completion(error);
      });
}

void SVServicesAuthManager::enabledSocialSignInProviderIDs(std::function<void(const std::vector<std::string>&)> result,
                                                           SVFailure failure) {
  identity_.enabledSocialSignInProviderIDs(
      [result](const std::vector<std::string>& ids) {
        std::vector<std::string> kept;
        for (const std::string& id : ids)
          if (!id.empty()) kept.push_back(id);
        if (result) result(kept);
      },
      [failure](const platform::Error& error) {
        if (failure) failure(error);
      });
}

void SVServicesAuthManager::signOut() {
  const bool was_signed_in = isSignedIn();
  if (was_signed_in) identity_.logout([] {}, [](const platform::Error&) {});
  setDownloadToken(std::nullopt);
  std::shared_ptr<SVServicesHooks> hooks;
  {
    const std::lock_guard lock(mutex_);
    hooks = hooks_;
  }
  if (hooks) hooks->signOutOfServices();
  if (was_signed_in) {
    platform::dispatch::NotificationCenter::Default().Post(SVServicesAuthManagerConstants::notificationVDZSignedOut());
    app::KNZFKAnalytics::Track(app::KNZFKAnalytics::SUSI_SIGN_OUT_SUCCESS());
    TrackSource("");
  }
}

bool SVServicesAuthManager::wasLoggedIn() {
  const std::optional<platform::settings::Value> mark =
      platform::settings::UserDefaults::Standard().ObjectForKey(SVServicesAuthManagerConstants::tokenExpirationKey);
  return mark && mark->date();
}

void SVServicesAuthManager::performRelogin(SVCompletion completion) {
  if (!wasLoggedIn()) return;
  platform::settings::UserDefaults::Standard().RemoveObject(SVServicesAuthManagerConstants::tokenExpirationKey);
  presentSignIn(false, std::move(completion));
}

void SVServicesAuthManager::setDownloadToken(const std::optional<std::string>& token) {
  {
    const std::lock_guard lock(mutex_);
    download_token_ = token;
  }
  // The keyring keeps it for later runs; one that does not leaves it held
  // for this run, and the next one fetches another.
  if (token)
    store_.Store(pods::QuendalUXAuthManager::kSecretService, SVServicesAuthManagerConstants::downloadTokenAccount,
                 *token);
  else
    store_.Remove(pods::QuendalUXAuthManager::kSecretService, SVServicesAuthManagerConstants::downloadTokenAccount);
}

std::optional<std::string> SVServicesAuthManager::downloadToken() const {
  {
    const std::lock_guard lock(mutex_);
    if (download_token_) return *download_token_;
  }
  // Read once a run: a keyring that cannot say is asked no more.
  std::optional<std::string> kept =
      store_.Lookup(pods::QuendalUXAuthManager::kSecretService, SVServicesAuthManagerConstants::downloadTokenAccount);
  const std::lock_guard lock(mutex_);
  if (!download_token_) download_token_ = std::move(kept);
  return *download_token_;
}

}  // namespace folivo
