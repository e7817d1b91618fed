// The services' sign-in web page base.
#include "app/account/pkn_services_base_web_view_controller.h"

#include "app/account/kn_services_sign_in_screens.h"
#include "app/account/pkn_services_network_error_web_view_controller.h"
#include "app/analytics/kn_zfk_analytics.h"
#include "app/strings/kn_string.h"
#include "platform/net/url_components.h"
#include "pods/building-blocks/categories.h"
#include "services/cloud/sv_services_auth_manager.h"
#include "viewer/ui/kn_alert.h"

namespace app {

namespace {

using Names = KNZFKAnalytics;

}  // namespace

// Hosts a services web page and turns its links and load results into sign-in steps. A navigation
// first goes to the policy, and the app host in its decision, if there is one, picks a sign-up,
// sign-in, provider or retry call. Provider sign-ins run through performSUSIAction, whose result
// closes the page, shows an error, or ends in completionBlock. While the page is on screen it also
// retries when the network returns. Callbacks that may arrive late hold a weak reference and check
// it before they touch the page.
PKNServicesBaseWebViewController::PKNServicesBaseWebViewController(Completion completion, std::function<void()> cancel)
    : completionBlock(std::move(completion)), cancelBlock(std::move(cancel)) {
  cancel_button_ = std::make_shared<platform::ui::BarButtonItem>(KNString::IDS_CANCEL_STR());
  cancel_button_->set_accessibility_identifier("ServicesNavigationBarCancelButton");
  cancel_button_->set_action([this](platform::ui::BarButtonItem&) { this->cancel(); });
  cancel_button_->set_answers_escape(true);
  navigation_item().right_items = {cancel_button_};
}

PKNServicesBaseWebViewController::~PKNServicesBaseWebViewController() {
  // The view is shared and can outlive the page, so it must not keep calling a delegate that is
  // gone. It is null if the view was never loaded.
  if (web_view_) web_view_->delegate = nullptr;
}

void PKNServicesBaseWebViewController::LoadView() {
  web_view_ = std::make_shared<platform::ui::KNSafeWKWebView>(platform::ui::Rect{0, 0, 1024, 768},
                                                               pods::ZFKServicesWebPolicy::WebViewConfiguration());
  web_view_->set_accessibility_label(KNString::IDS_ZEFIRA_SHORT_LABEL());
  set_view(web_view_);
}

void PKNServicesBaseWebViewController::ViewWillAppear(bool animated) {
  ViewController::ViewWillAppear(animated);
  // A second appearance without a disappearance between keeps the observation it has, so one
  // change of network does not retry twice.
  if (reachability_) return;
  std::weak_ptr<ViewController> weak = weak_from_this();
  reachability_ = std::make_unique<KNReachabilityObservation>([weak, this](bool reachable) {
    if (weak.lock()) reachabilityChanged(reachable);
  });
}

void PKNServicesBaseWebViewController::ViewDidDisappear(bool animated) {
  ViewController::ViewDidDisappear(animated);
  // Ends the retries while the page is out of sight. ViewWillAppear makes a new observation, as it
  // finds none.
  reachability_.reset();
}

// Every way back to the network retries: a metered connection (which the
// desktop does not tell apart) is one too.
void PKNServicesBaseWebViewController::reachabilityChanged(bool reachable) {
  if (reachable) retry();
}

void PKNServicesBaseWebViewController::cancelLoad() {
  // cancelBlock or the dismissal may drop the last outside reference to the page. This one keeps
  // it alive for the reads of service and the navigation controller that follow.
  auto self = shared_from_this();
  if (cancelBlock) cancelBlock();
  // Inside a navigation stack the whole stack is dismissed, not just this page.
  if (auto* navigation = navigation_controller())
    navigation->Dismiss(true);
  else
    Dismiss(true);
  if (service == 0)
    KNServicesWebPages::trackMarketingPageEvent(Names::SERVICE_MARKETING_PAGE_CANCELED(), Names::SERVICE_TYPE_ZF());
}

void PKNServicesBaseWebViewController::signInCompleted() {
  // Stops listening before the block runs, so a signed-in notice sent meanwhile does not complete
  // the page a second time.
  signedInObserver = {};
  if (completionBlock) completionBlock(*this);
}

// Starts the sign-in for an action and sorts its result. The page's own reaction comes first and
// is skipped if the page has gone; the caller's callback then runs in either case, with the same
// error or none.
void PKNServicesBaseWebViewController::performSUSIAction(std::int32_t action, ErrorCallback callback) {
  std::weak_ptr<ViewController> weak = weak_from_this();
  auto done = [weak, this, callback](const std::optional<platform::Error>& error) {
    if (weak.lock()) {
      if (error) {
        // Cancelled by the user (either kind): the flow ends quietly.
        if (pods::IsUserCancelled(*error))
          cancelLoad();
        else if (pods::IsNotSetUpError(*error))  // said as such, never as offline; the page stays
          KNServicesSignInScreens::presentSignInFailure(*error);
        else if (!KNServicesSignInScreens::isNotSetUp(*error))  // said already; the page stays
          loadErrorPage();
      } else {
        KNServicesWebPages::trackMarketingPageEvent(Names::SERVICE_MARKETING_PAGE_LOGIN_SUCCESS(),
                                                    Names::SERVICE_TYPE_ZF());
        signInCompleted();
      }
    }
    if (callback) callback(error);
  };
  folivo::SVServicesAuthManager& auth = KNServicesWebPages::authManager();
  switch (action) {
    case kSignUp:
      auth.presentSignIn(true, done);
      break;
    case kSignIn:
      auth.presentSignIn(false, done);
      break;
    case kFacebook:
      auth.signInWithProvider(folivo::SVServicesAuthManagerConstants::facebookProviderID, done);
      break;
    case kGoogle:
      auth.signInWithProvider(folivo::SVServicesAuthManagerConstants::googleProviderID, done);
      break;
    default:
      break;
  }
}

// Adds an alert to a provider sign-in. A plain failure, say code 500, first loads the error page
// and then shows the alert with the service's name and 500 in it. The callback holds no reference
// to the page, so the alert appears even if the page has closed.
void PKNServicesBaseWebViewController::SocialSignIn(std::int32_t action, const std::string& service_name,
                                                    ErrorCallback callback) {
  performSUSIAction(action, [service_name, callback](const std::optional<platform::Error>& error) {
    // One test of a cancellation, the same as the page's: neither a
    // cancelled load nor the user's cancel shows "could not sign in".
    if (error && !pods::IsUserCancelled(*error) && !KNServicesSignInScreens::isNotSetUp(*error) &&
        !pods::IsNotSetUpError(*error))  // the page said that one
      folivo::presentAlertWithTitle(
          KNString::IDS_SIGN_IN_ERROR_TITLE_STR(),
          replacingTokens(KNString::IDS_COULD_NOT_SIGN_IN_STR(),
                          {{"$SERVICE$", service_name}, {"$CODE$", std::to_string(error->code())}}));
    if (callback) callback(error);
  });
}

void PKNServicesBaseWebViewController::signInWithFacebook(ErrorCallback callback) {
  SocialSignIn(kFacebook, KNString::IDS_FACEBOOK_STR(), std::move(callback));
}

void PKNServicesBaseWebViewController::signInWithGoogle(ErrorCallback callback) {
  SocialSignIn(kGoogle, KNString::IDS_GOOGLE_STR(), std::move(callback));
}

void PKNServicesBaseWebViewController::loadErrorPage() {
  // Asking for the view makes LoadView run if it has not yet; without that web_view_ could be null
  // in the next line.
  view();
  PKNServicesNetworkErrorWebViewController::loadNetworkErrorPage(*web_view_, static_cast<long>(service));
}

void PKNServicesBaseWebViewController::logSignUpAnalyticsForService(std::int64_t service, const std::string& url) {
  // Only addresses whose path ends in create_account count as a sign-up tap; all others leave
  // without an event.
  if (platform::net::ParseUrl(url).LastPathComponent() != "create_account") return;
  std::string type;
  // Switches on the argument, which hides the member of the same name. A number outside -1 to 2
  // sends no event at all.
  switch (service) {
    case -1:
      type = "Generic";
      break;
    case 0:
      type = Names::SERVICE_TYPE_ZF();
      break;
    case 1:
      type = Names::SERVICE_TYPE_OLVEX();
      break;
    case 2:
      type = Names::SERVICE_TYPE_DRAVO();
      break;
    default:
      return;
  }
  KNServicesWebPages::trackMarketingPageEvent(Names::SERVICE_MARKETING_PAGE_SIGNUP_TAPPED(), type);
}

bool PKNServicesBaseWebViewController::ShouldStartNavigation(platform::ui::WebView& view,
                                                             const platform::ui::WebNavigationAction& action) {
  // The policy decides from the action and the address the view shows now. Its answer has three
  // independent parts: an address to open outside, an app host to act on, and whether the view
  // itself may go on.
  const pods::ZFKServicesWebDecision decision =
      policy_.Decide(pods::ZFKServicesWebScreen::kSignInPage, action, view.url());
  if (!decision.open_outside.empty()) KNServicesWebPages::openOutside(decision.open_outside);
  const std::string& host = decision.app_host;
  if (host == "ltsignup") {
    signUpWithQuendal();
  } else if (host == "ltgetstarted") {
    signInWithQuendal();
    // Of the two hosts that start the same sign-in, only this one is counted as a tap on the
    // marketing page.
    KNServicesWebPages::trackMarketingPageEvent(Names::SERVICE_MARKETING_PAGE_SIGNIN_TAPPED(), Names::SERVICE_TYPE_ZF());
  } else if (host == "drvgetstarted") {
    signInWithQuendal();
  } else if (host == "retry") {
    retry();
  } else if (host == "facebook") {
    signInWithFacebook();
  } else if (host == "google") {
    signInWithGoogle();
  }
  // Returned whatever was started above: acting on a host does not by itself stop the navigation.
  return decision.allow;
}

void PKNServicesBaseWebViewController::DidFailNavigation(platform::ui::WebView&, const platform::Error& error, bool) {
  // The engine's own refusals (a policy decision, a type it cannot show)
  // and cancelled loads are no failures of the network.
  if (error.domain() == platform::ui::kWebKitErrorDomain) return;
  if (pods::IsUserCancelled(error)) return;
  // Reached only by failures that are neither the engine's own nor a cancellation. Loading the
  // error page for a cancelled load would replace a page the user is still on.
  loadErrorPage();
}

}  // namespace app
