// The sibling app's marketing page and its install link.
#include "app/account/kn_pennet_marketing_view_controller.h"

#include "app/account/kn_pennet_controller_constants.h"
#include "app/account/pkn_base_web_view_controller.h"
#include "app/analytics/kn_zfk_analytics.h"
#include "app/strings/kn_string.h"
#include "app/files/kn_document_viewer.h"
#include "app/files/kn_shell_services.h"
#include "app/tools/kn_localized_urls.h"
#include "app/tools/kn_tool.h"
#include "app/tools/kn_viewer_tool_screen.h"
#include "platform/net/url_components.h"
#include "platform/settings/user_defaults.h"
#include "platform/ui/alert_controller.h"
#include "platform/ui/application.h"

namespace app {

namespace ui = platform::ui;

KNPennetMarketingViewController::KNPennetMarketingViewController(std::optional<std::string> page)
    : page_(std::move(page)) {}

// The way to get a screen with a bar. One built through the constructor alone has no top_bar_,
// which is why the methods below test for it.
std::shared_ptr<KNPennetMarketingViewController> KNPennetMarketingViewController::make() {
  auto screen = std::make_shared<KNPennetMarketingViewController>(KNLocalizedURLs::shared().URL_MARKETING_PENNET());
  // The bar's delegate is held weakly: made once the screen is shared.
  screen->top_bar_ = std::make_shared<KNStandardTopBarViewController>(
      std::static_pointer_cast<KNStandardTopBarViewControllerDelegate>(screen));
  screen->top_bar_->updateState();
  return screen;
}

const KNTool& KNPennetMarketingViewController::tool() const { return KNTool::pennet(); }

std::shared_ptr<ui::View> KNPennetMarketingViewController::topBarView() {
  return top_bar_ ? top_bar_->shared_view() : nullptr;
}

void KNPennetMarketingViewController::ViewDidAppear(bool animated) {
  ViewController::ViewDidAppear(animated);
  // The bar is no child of this screen: it learns of the width here.
  if (top_bar_) top_bar_->updateState();
}

void KNPennetMarketingViewController::topBarTools(ui::View*) { KNShellServices::shared().showToolsMenu(); }

// An open document counts only if its viewer screen exists as well; when either is absent, control
// falls through to the home tool.
void KNPennetMarketingViewController::topBarBack(ui::View*) {
  // Back to the open document, else home.
  if (KNDocumentViewer::shared().documentOpened())
    if (const auto viewer = KNViewerToolScreen::shared()) {
      KNShellServices::shared().activatePrimaryViewController(
          viewer, static_cast<long>(KNPrimaryViewControllerTransition::KNPrimaryViewControllerTransitionSlideFromLeft));
      return;
    }
  KNShellServices::shared().activateHomeTool();
}

void KNPennetMarketingViewController::LoadView() {
  web_view_ = std::make_shared<ui::KNSafeUIWebView>(ui::Rect(0, 0, 320, 480));
  web_view_->set_background_color(ui::Color::White());
  web_view_->set_accessibility_identifier("PennetMarketingWebView");
  web_view_->set_accessibility_label(KNString::IDS_SWITCHER_ENTRY_PENNET_TITLE());
  set_view(web_view_);
}

void KNPennetMarketingViewController::ViewDidLoad() {
  ViewController::ViewDidLoad();
  // Set before either load, so that ShouldStartNavigation is in place for whatever navigation the
  // load starts.
  web_view_->delegate = this;
  if (page_)
    web_view_->LoadUrl(*page_);
  else
    web_view_->LoadHtml(PKNBaseWebViewController::notAvailableHTML(), "");
}

// Decides without side effects; the install link is refused here too, but only
// ShouldStartNavigation acts on it.
bool KNPennetMarketingViewController::allowsNavigationTo(const std::string& url) const {
  const platform::net::UrlComponents target = platform::net::ParseUrl(url);
  if (target.scheme == KNPennetControllerConstants::continueScheme()) return false;
  // With no page, the built-in text is on show, and its base address is the one target let
  // through.
  if (!page_) return url == ui::KNSafeWKWebView::kDefaultBaseUrl;
  // The page itself passes whatever its scheme; the https rule below is for links that lead on
  // from it.
  if (url == *page_) return true;
  const platform::net::UrlComponents own = platform::net::ParseUrl(*page_);
  // Another path on the page's own host passes; a different host or port, plain http, or a user
  // name in the address does not. The test for an empty host matters because two addresses without
  // one would otherwise compare as equal.
  return target.scheme == "https" && own.scheme == "https" && !own.host.empty() && target.host == own.host &&
         target.port == own.port && target.user_info.empty();
}

// A link with the continue scheme is a command and not an address: it starts the install and is
// then refused, so the page stays where it is.
bool KNPennetMarketingViewController::ShouldStartNavigation(ui::WebView&, const ui::WebNavigationAction& action) {
  if (platform::net::ParseUrl(action.url).scheme == KNPennetControllerConstants::continueScheme()) {
    install();
    return false;
  }
  return allowsNavigationTo(action.url);
}

void KNPennetMarketingViewController::install() {
  KNZFKAnalytics::Track(KNZFKAnalytics::PENNET_MARKETING_PAGE_INSTALL_BUTTON_TAPPED());
  const std::string product =
      platform::settings::UserDefaults::Standard().StringForKey(kPennetProductPageSetting).value_or("");
  // The scheme is checked first, so nothing but an https address is handed to the desktop. An
  // unset setting reads as empty text and fails that check; it ends at the alert below, as does an
  // address that couldn't be opened.
  if (platform::net::ParseUrl(product).scheme == "https" && ui::Application::Shared().OpenUrl(product)) return;
  auto alert = ui::AlertController::Make(KNString::IDS_PAGE_NOT_AVAILABLE_STR(), "");
  alert->AddAction({KNString::IDS_OK_STR(), ui::AlertAction::Style::kDefault, nullptr});
  // Presented only while the view is in a window; if the screen has already been taken down, the
  // attempt ends without an alert.
  if (view()->window()) Present(alert, true);
}

}  // namespace app
