// The offline page.
#include "app/account/pkn_services_network_error_web_view_controller.h"

#include <fstream>
#include <iterator>

#include "app/strings/kn_string.h"
#include "platform/net/net_error.h"
#include "platform/net/trusted_authorities.h"
#include "platform/net/url_components.h"
#include "services/cloud/sv_services_constants.h"

namespace app {

std::shared_ptr<PKNServicesNetworkErrorWebViewController>
PKNServicesNetworkErrorWebViewController::pushErrorPageOntoNavigationController(
    platform::ui::NavigationController& navigation, const std::string& title, std::function<void()> network_available) {
  auto page = std::make_shared<PKNServicesNetworkErrorWebViewController>(title, std::move(network_available));
  navigation.Push(page, false);
  return page;
}

PKNServicesNetworkErrorWebViewController::PKNServicesNetworkErrorWebViewController(
    const std::string& title, std::function<void()> network_available)
    : networkAvailable(std::move(network_available)) {
  set_title(title);
  navigation_item().hides_back_button = true;
  auto cancel = std::make_shared<platform::ui::BarButtonItem>(KNString::IDS_CANCEL_STR());
  cancel->set_action([this](platform::ui::BarButtonItem&) { this->cancel(); });
  cancel->set_answers_escape(true);
  navigation_item().right_items = {cancel};
}

PKNServicesNetworkErrorWebViewController::~PKNServicesNetworkErrorWebViewController() {
  if (web_view_) web_view_->delegate = nullptr;
}

namespace {

// Text as the page's HTML holds it (a path in the message may hold any
// character).
std::string ForOfflinePage(const std::string& text) {
  std::string out;
  for (const char c : text) {
    switch (c) {
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '&': out += "&amp;"; break;
      case '"': out += "&quot;"; break;
      default: out += c;
    }
  }
  return out;
}

}  // namespace

std::optional<std::string> PKNServicesNetworkErrorWebViewController::networkErrorHTMLForService(
    long, const std::string& message) {
  const std::string path = KNServicesWebPages::offlinePagePath();
  if (path.empty()) return std::nullopt;
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  const std::string html((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const std::string error = message.empty() ? KNString::IDS_NETWORK_ERROR() : message;
  const std::string retry = KNString::IDS_CLOUD_TAP_TO_RETRY_STR();
  return replacingTokens(html, {{"$ERROR_STRING$", ForOfflinePage(error)}, {"$RETRY_STRING$", retry}});
}

void PKNServicesNetworkErrorWebViewController::loadNetworkErrorPage(platform::ui::WebView& web_view, long service,
                                                                    const std::string& message) {
  const std::optional<std::string> html = networkErrorHTMLForService(service, message);
  web_view.LoadHtml(html.value_or(""), html ? KNServicesWebPages::offlinePageUrl() : "");
}

std::string PKNServicesNetworkErrorWebViewController::unreachableMessage(const std::string& service,
                                                                         const std::string& url, int net_error) {
  const platform::net::UrlComponents parts = platform::net::ParseUrl(url);
  const std::string host = parts.port.empty() ? parts.host : parts.host + ":" + parts.port;
  const bool untrusted = net_error == platform::net::kNetServerCertificateUntrusted ||
                         net_error == platform::net::kNetSecureConnectionFailed;
  std::string message = replacingTokens(
      untrusted ? KNString::IDS_SERVICE_NOT_TRUSTED() : KNString::IDS_SERVICE_UNREACHABLE(),
      {{"$SERVICE$", service}, {"$HOST$", host}});
  // The likely cause, which the person can mend: the file named and why.
  if (const std::string refused = platform::net::RefusedCAFileReason(); untrusted && !refused.empty())
    message += " The" + refused.substr(3) + ".";
  return message;
}

void PKNServicesNetworkErrorWebViewController::LoadView() {
  web_view_ = std::make_shared<platform::ui::KNSafeWKWebView>(platform::ui::Rect{},
                                                               pods::ZFKServicesWebPolicy::WebViewConfiguration());
  web_view_->set_accessibility_label(KNString::IDS_NETWORK_ERROR());
  web_view_->set_accessibility_identifier("ServicesNetworkErrorWebView");
  set_view(web_view_);
}

void PKNServicesNetworkErrorWebViewController::ViewDidLoad() {
  ViewController::ViewDidLoad();
  web_view_->delegate = this;
  loadNetworkErrorPage(*web_view_, 0);
}

void PKNServicesNetworkErrorWebViewController::ViewWillAppear(bool animated) {
  ViewController::ViewWillAppear(animated);
  if (reachability_) return;
  std::weak_ptr<ViewController> weak = weak_from_this();
  reachability_ = std::make_unique<KNReachabilityObservation>([weak, this](bool reachable) {
    if (weak.lock()) reachabilityChanged(reachable);
  });
}

void PKNServicesNetworkErrorWebViewController::ViewWillDisappear(bool animated) {
  ViewController::ViewWillDisappear(animated);
  reachability_.reset();
}

void PKNServicesNetworkErrorWebViewController::cancel() {
  if (auto* navigation = navigation_controller()) navigation->Dismiss(true);
}

void PKNServicesNetworkErrorWebViewController::retry() {
  if (KNServicesWebPages::authManager().networkReachable()) dismissController();
}

// Any way of reaching the network counts: a metered connection is still one.
void PKNServicesNetworkErrorWebViewController::reachabilityChanged(bool reachable) {
  if (reachable) dismissController();
}

void PKNServicesNetworkErrorWebViewController::dismissController() {
  // Keeps this page alive through the pop and the pusher's callback.
  auto self = shared_from_this();
  reachability_.reset();
  if (auto* navigation = navigation_controller()) navigation->Pop(false);
  if (networkAvailable) networkAvailable();
}

bool PKNServicesNetworkErrorWebViewController::ShouldStartNavigation(platform::ui::WebView& view,
                                                                     const platform::ui::WebNavigationAction& action) {
  const pods::ZFKServicesWebDecision decision =
      policy_.Decide(pods::ZFKServicesWebScreen::kOfflinePage, action, view.url());
  if (!decision.open_outside.empty()) KNServicesWebPages::openOutside(decision.open_outside);
  if (decision.app_host == "retry") retry();
  return decision.allow;
}

}  // namespace app
