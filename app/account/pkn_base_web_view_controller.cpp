// The simple web page.
#include "app/account/pkn_base_web_view_controller.h"

#include "app/account/pkn_services_network_error_web_view_controller.h"
#include "app/strings/kn_string.h"
#include "platform/net/net_error.h"
#include "platform/net/url_components.h"

namespace app {

namespace {

// Works character by character on the input, so the ampersands it writes are not escaped again:
// a<b & c becomes a&lt;b &amp; c. Single quotes pass unchanged, so the result suits element text,
// not a single-quoted attribute.
std::string HtmlEscaped(const std::string& text) {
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

// Only https addresses open here.
std::optional<std::string> HttpsOnly(std::optional<std::string> url) {
  if (url && platform::net::ParseUrl(*url).scheme != "https") return std::nullopt;
  return url;
}

}  // namespace

// The argument is moved into initial_url_, and current_url_ and policy_ are then built from that
// member. Members are initialised in declaration order, so initial_url_ must stay declared before
// both.
PKNBaseWebViewController::PKNBaseWebViewController(std::optional<std::string> initial_url, const std::string& title)
    : initial_url_(HttpsOnly(std::move(initial_url))),
      current_url_(initial_url_.value_or("")),
      indicator_(std::make_shared<platform::ui::ActivityIndicator>()),
      policy_(KNServicesWebPages::policy(initial_url_ ? platform::net::ParseUrl(*initial_url_).Origin() : "")) {
  set_title(title);
  indicator_->set_accessibility_label("Loading");
}

PKNBaseWebViewController::~PKNBaseWebViewController() {
  // The web view is shared and may outlive this page, so it must not keep a pointer to it. There
  // is no web view if the view was never loaded.
  if (web_view_) web_view_->delegate = nullptr;
}

std::string PKNBaseWebViewController::notAvailableHTML(const std::string& message) {
  return "<!DOCTYPE html><html><head><meta charset=\"utf-8\"></head><body style=\"font-family: sans-serif; "
         "text-align: center; color: #333333; margin: 40vh 24px 0\"><p>" +
         HtmlEscaped(message.empty() ? KNString::IDS_PAGE_NOT_AVAILABLE_STR() : message) + "</p></body></html>";
}

void PKNBaseWebViewController::LoadView() {
  web_view_ = std::make_shared<platform::ui::KNSafeUIWebView>(platform::ui::Rect{0, 0, 1024, 768},
                                                               pods::ZFKServicesWebPolicy::WebViewConfiguration());
  web_view_->set_accessibility_label(title());
  // Set before ViewDidLoad starts the first load, so that load is reported to this page too.
  web_view_->delegate = this;
  web_view_->set_background_color(platform::ui::Color::White());
  set_view(web_view_);
}

void PKNBaseWebViewController::ViewDidLoad() {
  PKNBaseUIViewController::ViewDidLoad();
  if (initial_url_)
    web_view_->LoadUrl(*initial_url_);
  else
    web_view_->LoadHtml(notAvailableHTML(), "");
}

// Handles the policy's decision in order: an outside address is opened first, then a retry is
// served, and only then may the address be remembered. With no current address, as on the
// not-available page, a retry loads nothing; the retry link itself is refused in either case.
bool PKNBaseWebViewController::ShouldStartNavigation(platform::ui::WebView& view,
                                                     const platform::ui::WebNavigationAction& action) {
  const pods::ZFKServicesWebDecision decision =
      policy_.Decide(pods::ZFKServicesWebScreen::kSimplePage, action, view.url());
  if (!decision.open_outside.empty()) KNServicesWebPages::openOutside(decision.open_outside);
  if (decision.app_host == "retry") {
    if (!current_url_.empty()) web_view_->LoadUrl(current_url_);
    return false;
  }
  // Only a link the user followed in the main frame is remembered. If a link to /chapter2
  // redirects to /chapter2b, the redirect has another navigation type and a retry goes back to
  // /chapter2. The rfind from position 0 is a prefix test that leaves out about:blank.
  if (decision.allow && action.type == platform::ui::WebNavigationType::kLinkActivated && action.main_frame &&
      action.url.rfind("about:blank", 0) != 0)
    current_url_ = action.url;
  return decision.allow;
}

void PKNBaseWebViewController::DidStartNavigation(platform::ui::WebView& view, const std::string&) {
  // The indicator joins the web view at the first load and is then left there; its centre is set
  // at every start because the bounds may have changed.
  if (indicator_->superview() != &view) view.AddSubview(indicator_);
  indicator_->set_center(view.bounds().Center());
  indicator_->StartAnimating();
}

void PKNBaseWebViewController::DidFinishNavigation(platform::ui::WebView&, const std::string&) {
  indicator_->StopAnimating();
}

void PKNBaseWebViewController::DidFailNavigation(platform::ui::WebView&, const platform::Error& error, bool) {
  // A load cancelled (by a newer one, or by this page's policy) is no failure.
  if (error.code() == platform::net::kNetCancelled) return;
  // Reached only for real failures: the return above leaves the indicator turning for a newer load
  // that replaced the cancelled one.
  indicator_->StopAnimating();
  PKNServicesNetworkErrorWebViewController::loadNetworkErrorPage(*web_view_, -1);
}

}  // namespace app
