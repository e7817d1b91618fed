// The e-sign OAuth authorisation screen.
#include "pods/esign/ui/zfk_esign_oauth_view_controller.h"

#include "platform/dispatch/main_loop.h"
#include "platform/net/url_components.h"
#include "pods/ims/ui/zfk_services_web_policy.h"

namespace pods {

// The authorization is built from the member api_, not the parameter, which has been moved from by
// then. This relies on api_ being declared before authorization_ in the class.
ZFKESignOAuthViewController::ZFKESignOAuthViewController(std::shared_ptr<ZFKESignOAuthAPI> api,
                                                         std::weak_ptr<ZFKESignOAuthViewControllerDelegate> delegate)
    : api_(std::move(api)), delegate_(std::move(delegate)), authorization_(api_) {}

ZFKESignOAuthViewController::~ZFKESignOAuthViewController() {
  // The web view is shared and may outlive the screen, while its delegate is a plain pointer to
  // the screen. It is null here if the view was never loaded.
  if (web_view_) web_view_->delegate = nullptr;
}

void ZFKESignOAuthViewController::LoadView() {
  ViewController::LoadView();
  // The services' web views trust the configured authority as the
  // identity page's do.
  web_view_ = std::make_shared<platform::ui::KNSafeWKWebView>(view()->bounds(),
                                                               ZFKServicesWebPolicy::WebViewConfiguration());
  web_view_->set_accessibility_label("E-sign authorisation page");
  web_view_->set_accessibility_identifier("ESignOAuthWebView");
  view()->AddSubview(web_view_);
  web_view_->PinEdges();
}

void ZFKESignOAuthViewController::ViewDidLoad() {
  ViewController::ViewDidLoad();
  set_title("E-sign");
  // Set before either load below, so that the first navigation already passes through
  // ShouldStartNavigation.
  web_view_->delegate = this;
  const std::optional<std::string> page = authorization_.authorizationPage();
  if (!page) {
    web_view_->LoadHtml(std::string("<!DOCTYPE html><html><body><p>") + kESignNotConfiguredText + ".</p></body></html>",
                        platform::ui::KNSafeWKWebView::kDefaultBaseUrl);
    std::weak_ptr<ViewController> weak = weak_from_this();
    // Posted so that the delegate is not called from inside ViewDidLoad, while the owner may still
    // be putting the screen up. The task does nothing if the screen has gone by then.
    platform::dispatch::MainLoop::Main().Post([weak, this] {
      if (weak.lock()) Report(nullptr, ZFKESignOAuthAPI::notConfiguredError());
    }, "e-sign authorisation not set up");
    return;
  }
  // Filled before the page loads, so a redirect arriving straight away is compared with the
  // configured URI. A missing URI or state becomes an empty string.
  catcher_ = ZFKRedirectCatcher(api_->configuration()->redirectURI.value_or(""),
                                api_->lastAuthorizationState().value_or(""));
  web_view_->LoadUrl(*page);
}

bool ZFKESignOAuthViewController::ShouldStartNavigation(platform::ui::WebView&,
                                                        const platform::ui::WebNavigationAction& action) {
  // Only the main frame can end the flow; a frame inside the page is judged by its scheme alone.
  if (action.main_frame && catcher_.IsRedirect(action.url)) {
    // The pending token request keeps the screen until its answer is told.
    auto self = std::static_pointer_cast<ZFKESignOAuthViewController>(shared_from_this());
    authorization_.handleNavigation(action.url, [self](std::shared_ptr<ZFKESignOAuthSession> session,
                                                       const std::optional<platform::Error>& error) {
      self->Report(session, error);
    });
    return false;
  }
  // The service's pages load as they are, but never in clear text: the
  // page carries the client's state and, once signed in, the code.
  const std::string scheme = platform::net::ParseUrl(action.url).scheme;
  return scheme == "https" || scheme == "about";
}

void ZFKESignOAuthViewController::Report(const std::shared_ptr<ZFKESignOAuthSession>& session,
                                         const std::optional<platform::Error>& error) {
  // The lock keeps the delegate alive during the call; if the owner has dropped it, the outcome is
  // discarded.
  auto delegate = delegate_.lock();
  if (!delegate) return;
  // The error decides, not the session: the not-set-up path passes a null session together with
  // its error.
  if (error)
    delegate->eSignOAuthWebLoginFailure(*error, *this);
  else
    delegate->eSignOAuthWebLoginSuccess(session, *this);
}

}  // namespace pods
