// The sign-in screens behind the services layer.
#include "app/account/kn_services_sign_in_screens.h"

#include "app/account/kn_services_web_pages.h"
#include "app/account/pkn_lanthor_web_view_controller.h"
#include "app/account/pkn_services_network_error_web_view_controller.h"
#include "app/browser/kn_file_browser_view_controller.h"
#include "app/dropbox/kn_dropbox_utils.h"
#include "app/strings/kn_string.h"
#include "platform/dispatch/main_loop.h"
#include "platform/net/url_components.h"
#include "platform/settings/user_defaults.h"
#include "platform/ui/navigation_controller.h"
#include "pods/ims/quendal_social_auth_manager.h"
#include "pods/ims/ui/quendal_web_social_login_package.h"
#include "pods/networking/services_configuration.h"
#include "pods/networking/zfk_service_error.h"
#include "pods/building-blocks/categories.h"
#include "pods/building-blocks/ui/view_controller_utilities.h"
#include "services/cloud/kn_ims.h"
#include "services/cloud/kn_services_account_manager.h"
#include "viewer/ui/kn_alert.h"

namespace app {

namespace {

// Ends the identity page's flow: the page's stack goes, then the caller hears.
class WebSignInOutcome : public pods::ZFKIMSWebLoginDelegate {
 public:
  explicit WebSignInOutcome(folivo::SVCompletion completion) : completion_(std::move(completion)) {}
  std::shared_ptr<WebSignInOutcome> keep_alive;
  std::weak_ptr<platform::ui::NavigationController> navigation;

  void imsWebLoginSuccess(const std::shared_ptr<pods::ZFKIMSSession>&, pods::ZFKIMSWebLoginViewController&) override {
    Finish(std::nullopt);
  }
  void imsWebLoginFailure(const platform::Error& error, pods::ZFKIMSWebLoginViewController&) override {
    Finish(error);
  }

 private:
  void Finish(std::optional<platform::Error> error) {
    if (!completion_) return;
    auto completion = std::move(completion_);
    completion_ = nullptr;
    auto self = std::move(keep_alive);
    if (auto stack = navigation.lock())
      stack->Dismiss(true, [completion, error] { completion(error); });
    else
      completion(error);
  }
  folivo::SVCompletion completion_;
};

std::string ProviderName(const std::string& provider) {
  if (provider == folivo::SVServicesAuthManagerConstants::facebookProviderID) return KNString::IDS_FACEBOOK_STR();
  if (provider == folivo::SVServicesAuthManagerConstants::googleProviderID) return KNString::IDS_GOOGLE_STR();
  return provider;
}

// A sign-in that succeeded, told once it is over when the keyring did not
// keep it: the user would otherwise find themselves signed out at the next
// start with no word why.
folivo::SVCompletion SayingWhenNotKept(pods::QuendalUXAuthManager& identity, folivo::SVCompletion completion) {
  return [&identity, completion](const std::optional<platform::Error>& error) {
    if (!error)
      if (const std::optional<std::string> why = identity.notKept())
        folivo::presentAlertWithTitle(KNString::IDS_SIGN_IN_NOT_KEPT_TITLE_STR(),
                                      replacingTokens(KNString::IDS_SIGN_IN_NOT_KEPT_STR(), {{"$REASON$", *why}}));
    if (completion) completion(error);
  };
}

}  // namespace

bool KNServicesSignInScreens::isNotSetUp(const platform::Error& error) {
  return error.domain() == kSocialErrorDomain && error.code() == kSocialNotSetUpCode;
}

void KNServicesSignInScreens::presentSignInFailure(const platform::Error& error) {
  if (pods::IsUserCancelled(error) || isNotSetUp(error)) return;
  std::string message = pods::localizedDescription(error);
  if (message.empty())
    message = replacingTokens(KNString::IDS_COULD_NOT_SIGN_IN_STR(), {{"$SERVICE$", KNString::IDS_ZEFIRA_SHORT_LABEL()},
                                                                       {"$CODE$", std::to_string(error.code())}});
  // From the frontmost screen, as the sign-in sheet itself is shown: the
  // screen that asked may sit inside a stack presented over the window.
  auto alert = platform::ui::AlertController::Make(KNString::IDS_SIGN_IN_ERROR_TITLE_STR(), message);
  alert->AddAction({KNString::IDS_OK_STR(), platform::ui::AlertAction::Style::kDefault, nullptr});
  alert->set_may_be_dismissed(true);
  pods::frontmostPresentViewController(alert, true, __FILE__, __LINE__, true);
}

KNServicesSignInScreens::KNServicesSignInScreens(pods::ZFKIMS& ims) : ims_(ims) {}

void KNServicesSignInScreens::install() {
  folivo::SVServicesAuthManager::shared().setSignInScreens(
      std::make_shared<KNServicesSignInScreens>(folivo::KNIMS::shared()));
  // The record of accounts signed in before, taken once an installation.
  folivo::KNServicesAccountManager::shared().setHooks({
      [] {
        // The addresses the Dropbox client kept of the accounts once linked.
        const auto earlier = dropboxEmailAddresses.get();
        return earlier && !earlier->empty();
      },
      // The file browser exists once the launch is done.
      [] {
        platform::dispatch::MainLoop::Main().Post(
            [] { KNFileBrowserViewController::shared()->resetLastSelectedSource(); }, "file browser source reset");
      },
  });
  folivo::KNServicesAccountManager::shared().cacheServicesAccountsStatus();
}

std::string KNServicesSignInScreens::clientIDForProvider(const std::string& provider) {
  const char* setting = provider == folivo::SVServicesAuthManagerConstants::facebookProviderID ? kFacebookClientIDSetting
                        : provider == folivo::SVServicesAuthManagerConstants::googleProviderID ? kGoogleClientIDSetting
                                                                                                : nullptr;
  if (!setting) return "";
  return platform::settings::UserDefaults::Standard().StringForKey(setting).value_or("");
}

std::string KNServicesSignInScreens::redirectURIForProvider(const std::string& provider) {
  std::string uri =
      platform::settings::UserDefaults::Standard().StringForKey(kSocialRedirectURISetting).value_or("");
  if (uri.empty()) uri = kDefaultSocialRedirectURI;
  const std::size_t at = uri.find("PROVIDER");
  if (at != std::string::npos) uri.replace(at, 8, provider);
  return uri;
}

void KNServicesSignInScreens::presentSignIn(bool, folivo::SVCompletion completion) {
  const std::string redirect =
      platform::settings::UserDefaults::Standard().StringForKey(kRedirectURISetting).value_or(kDefaultRedirectURI);
  ims_.setRedirectURI(redirect.empty() ? kDefaultRedirectURI : redirect);
  auto outcome = std::make_shared<WebSignInOutcome>(SayingWhenNotKept(ims_.manager(), std::move(completion)));
  outcome->keep_alive = outcome;
  auto screen = std::make_shared<pods::ZFKIMSWebLoginViewController>(
      ims_, outcome, KNServicesWebPages::policy(platform::net::ParseUrl(ims_.manager().imsHost()).Origin()));
  // An identity host that cannot be reached: the services' offline page
  // in place of the sign-in page, as the services' other pages show it,
  // naming the host and why (a screen reader reads it as the page's name);
  // its retry loads a fresh page, Cancel ends the sign-in.
  screen->showUnreachable = [host = ims_.manager().imsHost()](pods::ZFKIMSWebLoginViewController& page, int net_error) {
    platform::ui::WebView* web = page.webView();
    if (!web) return;
    const std::string message =
        PKNServicesNetworkErrorWebViewController::unreachableMessage(KNString::IDS_IDENTITY_SERVICE(), host, net_error);
    web->set_accessibility_label(message);
    PKNServicesNetworkErrorWebViewController::loadNetworkErrorPage(*web, 0, message);
  };
  auto navigation = std::make_shared<platform::ui::NavigationController>(screen);
  navigation->modal_presentation_style = platform::ui::PresentationStyle::kFormSheet;
  outcome->navigation = navigation;
  pods::frontmostPresentViewController(navigation, true, __FILE__, __LINE__, true);
}

void KNServicesSignInScreens::presentCloudWebPage(folivo::SVSuccess completion, folivo::SVSuccess cancel) {
  PKNLanthorWebViewController::presentWithCompletion(std::move(completion), std::move(cancel));
}

void KNServicesSignInScreens::presentSocialSignIn(const std::string& provider, folivo::SVCompletion completion) {
  pods::QuendalSocialAuthManager* manager =
      provider == pods::kQuendalAuthFacebookProviderID ? &pods::QuendalFacebookAuthManager::sharedManager()
      : provider == pods::kQuendalAuthGoogleProviderID ? static_cast<pods::QuendalSocialAuthManager*>(
                                                              &pods::QuendalGoogleAuthManager::sharedManager())
                                                        : nullptr;
  if (manager) {
    // The network's own sign-in page runs in the identity sign-in screen,
    // at the addresses the services configuration gives for it.
    const std::string client_id = clientIDForProvider(provider);
    const pods::SocialProviderHosts hosts = pods::ServicesConfiguration::Load().socialProvider(provider);
    manager->setClientID(client_id);
    if (client_id.empty() || !hosts.complete()) {
      manager->setLoginPackage(nullptr);
    } else {
      pods::QuendalWebSocialLoginPackage::Options options;
      options.provider_id = provider;
      options.title = KNString::IDS_SIGN_IN_WITH_STR() + " " + ProviderName(provider);
      options.hosts = hosts;
      options.client_id = client_id;
      options.redirect_uri = redirectURIForProvider(provider);
      manager->setLoginPackage(std::make_shared<pods::QuendalWebSocialLoginPackage>(ims_, std::move(options)));
    }
  }
  if (!manager || !manager->isSetUp()) {
    // The provider's own sign-in needs the app's client id and the
    // network's sign-in addresses: without them nothing is opened.
    folivo::presentAlertWithTitle(
        KNString::IDS_SIGN_IN_ERROR_TITLE_STR(),
        replacingTokens(KNString::IDS_SOCIAL_SIGN_IN_NOT_SET_UP_STR(), {{"$SERVICE$", ProviderName(provider)}}));
    if (completion) completion(platform::Error(kSocialErrorDomain, kSocialNotSetUpCode));
    return;
  }
  completion = SayingWhenNotKept(ims_.manager(), std::move(completion));
  manager->login(
      {}, [completion] { if (completion) completion(std::nullopt); },
      [completion](const platform::Error& error) { if (completion) completion(error); });
}

}  // namespace app
