// Social networks' sign-in to the identity service.
#include "pods/ims/quendal_social_auth_manager.h"

#include <algorithm>
#include <map>
#include <mutex>

#include "platform/dispatch/main_loop.h"
#include "platform/dispatch/notification_center.h"

namespace pods {

namespace {

// Where the network's own error lies in the code-11 error.
constexpr char kSocialUnderlyingErrorKey[] = "NSUnderlyingErrorKey";

platform::Error SocialNotSetUp() { return platform::Error(kQuendalAuthErrorDomain, kQuendalAuthErrorCodeSocialNotSetUp); }

// take answers true when the URL was its own, which ends the search in Offer.
struct Waiter {
  std::string provider;
  std::function<bool(const std::string&)> take;
};

// Held for each access to Waiters() in Add, Remove and Offer.
std::mutex& WaitersMutex() {
  static std::mutex mutex;
  return mutex;
}

// Never deleted, so the map stays valid while the program exits. Being ordered by key, it makes
// Offer ask the waiters in the order they were added.
std::map<std::uint64_t, Waiter>& Waiters() {
  static auto* waiters = new std::map<std::uint64_t, Waiter>();
  return *waiters;
}

}  // namespace

std::uint64_t QuendalSocialRedirects::Add(const std::string& provider_id,
                                          std::function<bool(const std::string& url)> waiter) {
  static std::uint64_t next = 0;
  const std::lock_guard lock(WaitersMutex());
  // next changes only under the lock and is raised before use, so the first key is 1.
  Waiters()[++next] = {provider_id, std::move(waiter)};
  return next;
}

void QuendalSocialRedirects::Remove(std::uint64_t key) {
  const std::lock_guard lock(WaitersMutex());
  // Erasing a key that is absent does nothing, so a second Remove is harmless.
  Waiters().erase(key);
}

bool QuendalSocialRedirects::Offer(const std::string& provider_id, const std::string& url) {
  // Holds copies, so a waiter can erase its own map entry while its function is still running.
  // Calling it under the lock would deadlock in Remove, as std::mutex is not recursive. A waiter
  // removed by an earlier one during the loop is still asked.
  std::vector<std::function<bool(const std::string&)>> asked;
  {
    const std::lock_guard lock(WaitersMutex());
    for (const auto& [key, waiter] : Waiters())
      if (waiter.provider == provider_id) asked.push_back(waiter.take);
  }
  // Asked without the lock: a waiter that takes the URL removes itself.
  for (const auto& take : asked)
    if (take(url)) return true;
  // Either no waiter has this provider or each one declined the URL.
  return false;
}

QuendalSocialAuthManager::QuendalSocialAuthManager(std::string provider_id, QuendalUXAuthManager& identity,
                                                   std::shared_ptr<QuendalSocialLoginPackage> package,
                                                   platform::dispatch::Executor* queue)
    : provider_id_(std::move(provider_id)), identity_(identity), package_(std::move(package)), queue_(queue) {
  // Signed out of the identity service, signed out of the network.
  logged_out_ = platform::dispatch::NotificationCenter::Default().AddObserver(
      kQuendalAuthManagerLoggedOutNotification, nullptr, nullptr, [this](const auto&) {
        // The package may be null, as in the shared managers until setLoginPackage is called.
        // logged_out_ is declared last in the class and so is destroyed before package_, which
        // this callback reads.
        if (package_) package_->logOut();
      });
}

QuendalSocialAuthManager::~QuendalSocialAuthManager() = default;

// The callbacks copy the provider id instead of capturing this, so they do not need the manager
// later. A provider missing from the list is a plain false, not a failure. Answers come straight
// from the identity component's callbacks, not through reportError.
void QuendalSocialAuthManager::isLoginEnabled(std::function<void(bool)> block, Failure failure) {
  identity_.enabledSocialSignInProviderIDs(
      [block, provider = provider_id_](const std::vector<std::string>& ids) {
        if (block) block(std::find(ids.begin(), ids.end(), provider) != ids.end());
      },
      [failure](const platform::Error& error) {
        if (failure) failure(error);
      });
}

void QuendalSocialAuthManager::login(std::function<void(bool)> ui_dismissed, Success success, Failure failure) {
  // On this path ui_dismissed is not called and the package is not touched; only failure hears of
  // it.
  if (!isSetUp()) {
    reportError(SocialNotSetUp(), failure);
    return;
  }
  // Every login starts without an earlier network login.
  package_->logOut();
  // The handler captures this, so the manager must live until the network's sign-in has answered.
  package_->logIn(permissions(), [this, ui_dismissed, success, failure](const QuendalSocialLoginResult& result,
                                                                       const std::optional<platform::Error>& error) {
    // An error outranks a cancel: with both set the caller gets code 11. A result with no error,
    // no cancel and no token is reported as cancelled, code 1.
    if (error || result.cancelled || !result.token) {
      if (ui_dismissed) ui_dismissed(false);
      reportError(error ? platform::Error(kQuendalAuthErrorDomain, kQuendalAuthErrorCodeSocialLogin,
                                          {{kSocialUnderlyingErrorKey, *error}})
                        : CancelledError(),
                  failure);
      return;
    }
    if (ui_dismissed) ui_dismissed(true);
    // From here on errors are the identity service's own and reach failure unwrapped, without
    // passing through reportError.
    identity_.loginWithSocialProviderID(
        provider_id_, *result.token, [success](const QuendalAuthUserProfile&) {
          if (success) success();
        },
        [failure](const platform::Error& e) {
          if (failure) failure(e);
        });
  });
}

void QuendalSocialAuthManager::reportError(const platform::Error& error, const Failure& failure) {
  // Without a block the error ends here: the window prints nothing, and
  // the network's user id is never reported anywhere.
  if (!failure) return;
  // Posted instead of called directly, so failure does not run inside login() itself. The lambda
  // copies both the block and the error, since the references may be gone by then.
  platform::dispatch::Executor& queue = queue_ ? *queue_ : platform::dispatch::MainLoop::Main();
  queue.Async([failure, error] { failure(error); }, "social sign-in failure");
}

// Virtual so that a provider can add details; login's handler calls it for the cancelled case.
platform::Error QuendalSocialAuthManager::CancelledError() const {
  return platform::Error(kQuendalAuthErrorDomain, kQuendalAuthErrorCodeCancelled);
}

// Starts with no package and no client id, so login ends with code 13 until both are set. With no
// queue given, errors go to the main loop.
QuendalFacebookAuthManager& QuendalFacebookAuthManager::sharedManager() {
  static auto* manager = new QuendalFacebookAuthManager(QuendalUXAuthManager::sharedManager(), nullptr);
  return *manager;
}

QuendalFacebookAuthManager::QuendalFacebookAuthManager(QuendalUXAuthManager& identity,
                                                       std::shared_ptr<QuendalSocialLoginPackage> package,
                                                       platform::dispatch::Executor* queue)
    : QuendalSocialAuthManager(kQuendalAuthFacebookProviderID, identity, std::move(package), queue) {}

// Replaces the list on each call instead of adding to it: {"user_friends"} gives three names,
// however often it is set. Duplicates are kept, so passing "email" lists it twice.
void QuendalFacebookAuthManager::setFacebookAuthenticationParametersWithScopes(const std::vector<std::string>& scopes) {
  scopes_ = {"public_profile", "email"};
  scopes_.insert(scopes_.end(), scopes.begin(), scopes.end());
}

// Fills the list on first use, which is why scopes_ is mutable. The returned reference is to the
// member itself, so a later change of scopes shows through it.
const std::vector<std::string>& QuendalFacebookAuthManager::fbScopes() const {
  // A login always asks for at least these two.
  if (scopes_.empty()) scopes_ = {"public_profile", "email"};
  return scopes_;
}

// Keeps the base class's code 1, so callers can test the code alone, and adds the text under the
// details key.
platform::Error QuendalFacebookAuthManager::CancelledError() const {
  return platform::Error(kQuendalAuthErrorDomain, kQuendalAuthErrorCodeCancelled,
                         {{kQuendalErrorDetailsStringKey, std::string("Facebook login canceled.")}});
}

QuendalGoogleAuthManager& QuendalGoogleAuthManager::sharedManager() {
  static auto* manager = new QuendalGoogleAuthManager(QuendalUXAuthManager::sharedManager(), nullptr);
  return *manager;
}

// Overrides neither permissions() nor CancelledError(), so a Google login asks for an empty
// permission list and a cancel carries code 1 without details.
QuendalGoogleAuthManager::QuendalGoogleAuthManager(QuendalUXAuthManager& identity,
                                                   std::shared_ptr<QuendalSocialLoginPackage> package,
                                                   platform::dispatch::Executor* queue)
    : QuendalSocialAuthManager(kQuendalAuthGoogleProviderID, identity, std::move(package), queue) {}

}  // namespace pods
