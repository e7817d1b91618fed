// The cloud's get-started page.
#include "app/account/pkn_lanthor_web_view_controller.h"

#include <algorithm>

#include "app/account/pkn_base_web_view_controller.h"
#include "app/analytics/kn_zfk_analytics.h"
#include "app/strings/kn_string.h"
#include "app/tools/kn_localized_urls.h"
#include "platform/dispatch/main_loop.h"
#include "platform/net/http_session.h"
#include "platform/ui/navigation_controller.h"
#include "pods/building-blocks/ui/view_controller_utilities.h"
#include "pods/networking/services_configuration.h"
#include "services/cloud/sv_services.h"

namespace app {

namespace {

// Fetches the get-started page, adapts its HTML to the sign-in providers and shows it in a sheet
// that can lead on to sign-in. presentWithCompletion builds the sheet; loading its view starts
// LoadPageContent, which gets the body through FetchPage, then the enabled providers, and passes
// both to revealedHTML. Without an address it shows a message worked out by whatTheStoreLacks
// instead. The navigation callbacks raise and remove the one overlay in progress_. Callbacks that
// arrive later check a weak reference before they touch the screen. The fetcher kept here is
// shared by all instances and, once set, replaces the network.
PKNLanthorWebViewController::Fetcher& InstalledFetcher() {
  static PKNLanthorWebViewController::Fetcher fetcher;
  return fetcher;
}

// Replaces from left to right and goes on searching behind the inserted text, so a replacement
// that contains the searched text is not matched again. The searched text must not be empty: an
// empty one is found at every position and the loop would not end.
void ReplaceAll(std::string& text, const std::string& from, const std::string& to) {
  for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
    text.replace(at, from.size(), to);
}

// A plain GET of the page through the network layer, answered on the main loop.
void FetchPage(const std::string& url, std::function<void(std::optional<std::string>)> done) {
  // An installed fetcher takes over the whole request, and no session is created.
  if (InstalledFetcher()) {
    InstalledFetcher()(url, std::move(done));
    return;
  }
  platform::net::HttpSession::Configuration configuration;
  // The answer ends in changes to views, which belong to the main loop.
  configuration.completion_queue = &platform::dispatch::MainLoop::Main();
  auto session = std::make_shared<platform::net::HttpSession>(configuration);
  platform::net::HttpRequest request;
  request.url = url;
  request.timeout = 30;
  // 2 shifted left by 20 is 2,097,152 bytes, or 2 MiB.
  request.max_response_bytes = 2u << 20;
  // The completion holds the session, because this function returns long before the answer and
  // nothing else here keeps it. It is mutable so that it can let its copy go at the end.
  session->Start(request, [session, done](const platform::net::HttpResponse& response) mutable {
    // A completed exchange is not enough: the status must be from 200 to 299. A 404 with a body
    // gives none, just as a failed connection does.
    done(response.ok() && response.status >= 200 && response.status < 300 ? std::optional(response.body)
                                                                             : std::nullopt);
    // The session goes after its completion, on the next pass.
    platform::dispatch::MainLoop::Main().Post([session] {}, "get-started session end");
    // Leaves the reference in the posted function to outlast this one, so the session is not
    // destroyed while it is still running its completion.
    session.reset();
  });
}

}  // namespace

std::shared_ptr<PKNLanthorWebViewController> PKNLanthorWebViewController::presentWithCompletion(
    std::function<void()> completion, std::function<void()> cancel) {
  auto navigation = std::make_shared<platform::ui::NavigationController>();
  // Weak, because the navigation holds the page and the page holds the completion; a strong
  // reference would tie them in a cycle that is never freed.
  std::weak_ptr<platform::ui::NavigationController> weak_navigation = navigation;
  auto page = std::make_shared<PKNLanthorWebViewController>(
      [weak_navigation, completion](PKNServicesBaseWebViewController&) {
        // With the navigation alive, the caller's completion goes along with the dismissal. With
        // it gone there is nothing to dismiss, so the completion runs at once and the caller still
        // hears.
        if (auto navigation = weak_navigation.lock())
          navigation->Dismiss(true, completion);
        else if (completion)
          completion();
      },
      std::move(cancel));
  navigation->Push(page, false);
  // Reported when the sheet is requested, before it is presented and whether or not its content
  // loads later.
  KNServicesWebPages::trackMarketingPageEvent(KNZFKAnalytics::SERVICE_MARKETING_PAGE_SHOWN(),
                                              KNZFKAnalytics::SERVICE_TYPE_ZF());
  pods::frontmostPresentViewController(navigation, true, __FILE__, __LINE__, true);
  return page;
}

PKNLanthorWebViewController::PKNLanthorWebViewController(Completion completion, std::function<void()> cancel)
    : PKNServicesBaseWebViewController(std::move(completion), std::move(cancel)) {
  // Set in the body because service is inherited, and an initializer list cannot name a base
  // class's member. ShouldStartNavigation logs with the same 0.
  service = 0;
}

// Setting an empty fetcher brings the network back, since FetchPage tests it before use.
void PKNLanthorWebViewController::setFetcherForTesting(Fetcher fetcher) { InstalledFetcher() = std::move(fetcher); }

// Reveals a block by cutting " hide" out of its class text. With Facebook alone, "sign-in-with
// hide" becomes "sign-in-with" and "facebook-sign-in hide" becomes "facebook-sign-in", while
// Google's block stays hidden. Someone signed in, or no provider, gets the HTML unchanged. The
// match is literal, so another spacing or class order in the page leaves the block hidden.
std::string PKNLanthorWebViewController::revealedHTML(std::string html, bool facebook, bool google, bool signed_in) {
  if ((facebook || google) && !signed_in) {
    ReplaceAll(html, "sign-in-with hide", "sign-in-with");
    if (facebook) ReplaceAll(html, "facebook-sign-in hide", "facebook-sign-in");
    if (google) ReplaceAll(html, "google-sign-in hide", "google-sign-in");
  }
  return html;
}

void PKNLanthorWebViewController::ViewDidLoad() {
  PKNServicesBaseWebViewController::ViewDidLoad();
  // Set before LoadPageContent, so that the first load's callbacks already arrive here and the
  // overlay follows it.
  webView()->delegate = this;
  set_title(KNString::IDS_ZEFIRA_SHORT_LABEL());
  navigation_item().hides_back_button = true;
  webView()->set_accessibility_identifier("ZefiraMarketingWebView");
  LoadPageContent();
}

void PKNLanthorWebViewController::LoadPageContent() {
  const std::optional<std::string> address = KNLocalizedURLs::shared().URL_MARKETING_ZEFIRA_GET_STARTED();
  if (!address) {
    // No get-started page on this computer: Sign In where it is set up,
    // else what the services configuration lacks.
    const std::string store = KNString::IDS_ZEFIRA_SHORT_LABEL();
    // Decides both the message and the button: an empty answer means that sign-in can work, so
    // Sign In is offered; otherwise the answer becomes the reason shown.
    const std::string lacks = whatTheStoreLacks();
    const std::string message =
        lacks.empty() ? replacingTokens(KNString::IDS_STORE_SIGN_IN_STR(), {{"$CONNECTOR_NAME$", store}})
                      : replacingTokens(KNString::IDS_STORE_NOT_SET_UP_STR(),
                                        {{"$CONNECTOR_NAME$", store}, {"$REASON$", lacks}});
    webView()->set_accessibility_label(message);
    webView()->LoadHtml(PKNBaseWebViewController::notAvailableHTML(message), "");
    if (lacks.empty()) {
      auto sign_in = std::make_shared<platform::ui::BarButtonItem>(KNString::IDS_SIGN_IN_STR());
      sign_in->set_accessibility_identifier("StoreSignInButton");
      // The button belongs to this screen's navigation item, so a strong reference in its action
      // would keep the screen alive.
      std::weak_ptr<ViewController> weak = weak_from_this();
      sign_in->set_action([weak, this](platform::ui::BarButtonItem&) {
        if (weak.lock()) signInWithQuendal();
      });
      navigation_item().right_items.push_back(sign_in);
    }
    return;
  }
  std::weak_ptr<ViewController> weak = weak_from_this();
  // The address is copied into the callback because the local optional ends with this method. The
  // weak reference is checked before the first use of this.
  FetchPage(*address, [weak, this, address = *address](std::optional<std::string> body) {
    if (!weak.lock()) return;
    // Without a body the providers are not asked for, as there is nothing to reveal.
    if (!body) {
      loadErrorPage();
      return;
    }
    KNServicesWebPages::authManager().enabledSocialSignInProviderIDs(
        [weak, this, address, html = std::move(*body)](const std::vector<std::string>& ids) {
          // Checked a second time, because the screen may have been closed while the providers
          // were being fetched.
          if (!weak.lock()) return;
          const auto has = [&ids](const char* id) { return std::find(ids.begin(), ids.end(), id) != ids.end(); };
          const bool facebook = has(folivo::SVServicesAuthManagerConstants::facebookProviderID);
          const bool google = has(folivo::SVServicesAuthManagerConstants::googleProviderID);
          // Its own address as base: relative links and the policy see the site.
          webView()->LoadHtml(
              revealedHTML(html, facebook, google, KNServicesWebPages::authManager().isSignedIn()), address);
        },
        [weak, this](const platform::Error&) {
          if (weak.lock()) loadErrorPage();
        });
  });
}

// Returns the first thing lacking, in the order in which it matters: a configuration that does not
// load, then the identity service, then the file host. Later checks would mean little while an
// earlier one fails.
std::string PKNLanthorWebViewController::whatTheStoreLacks() {
  std::string problem;
  const pods::ServicesConfiguration configuration = pods::ServicesConfiguration::Load(&problem);
  if (!problem.empty()) return problem;
  const pods::ServiceHosts hosts = configuration.hosts();
  const std::string file = std::string(pods::ServicesConfiguration::kFileName);
  // Sign-in needs both a host and a client. If it is not set up although a host is named, the
  // client is what the message reports.
  if (!KNServicesWebPages::authManager().signInIsSetUp())
    return hosts.identity.empty() ? file + " names no identity host"
                                  : file + " names no identity client (identity_client_id and identity_client_secret)";
  // A missing file host counts only when SVServices has no server name to give either.
  if (hosts.file.empty() && !folivo::SVServices::lanthorServerName()) return file + " names no file host";
  return "";
}

void PKNLanthorWebViewController::retry() {
  signInWithQuendal();
}

void PKNLanthorWebViewController::showProgressController() {
  // One overlay at a time: a second navigation replaces the first's.
  if (progress_ && progress_->visible()) progress_->dismissProgressView();
  // The protocol is a second base, unrelated to the type shared_from_this gives, so only a dynamic
  // cast can cross over to it. The screen must already be owned by a shared pointer.
  auto owner = std::dynamic_pointer_cast<folivo::PKNProgressCancelRequestProtocol>(shared_from_this());
  progress_ = folivo::PKNProgressViewController::initWithController(owner, view()->shared_from_this());
  progress_->showProgressViewShowingBackground(true, 0);
}

void PKNLanthorWebViewController::hideProgressController() {
  // Does nothing without a visible overlay, so each way a navigation can end may call it without
  // checking first.
  if (!progress_ || !progress_->visible()) return;
  progress_->dismissProgressView();
  progress_.reset();
}

// The address is logged and the overlay raised before the base class decides, so a refused
// navigation is logged too.
bool PKNLanthorWebViewController::ShouldStartNavigation(platform::ui::WebView& view,
                                                        const platform::ui::WebNavigationAction& action) {
  logSignUpAnalyticsForService(0, action.url);
  showProgressController();
  const bool allowed = PKNServicesBaseWebViewController::ShouldStartNavigation(view, action);
  // A refused navigation never finishes or fails: its overlay would stay
  // over the page for good.
  if (!allowed) hideProgressController();
  return allowed;
}

void PKNLanthorWebViewController::DidFinishNavigation(platform::ui::WebView&, const std::string&) {
  hideProgressController();
}

// Takes the overlay away first, then leaves the error itself to the base class.
void PKNLanthorWebViewController::DidFailNavigation(platform::ui::WebView& view, const platform::Error& error,
                                                    bool provisional) {
  hideProgressController();
  PKNServicesBaseWebViewController::DidFailNavigation(view, error, provisional);
}

}  // namespace app
