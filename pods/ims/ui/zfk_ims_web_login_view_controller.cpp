// The identity web sign-in screen.
#include "pods/ims/ui/zfk_ims_web_login_view_controller.h"

#include <cmath>

#include "platform/dispatch/main_loop.h"
#include "platform/net/net_error.h"
#include "platform/ui/application.h"
#include "pods/building-blocks/categories.h"

namespace pods {

namespace {
// The web engine's refusal to connect to a port it keeps from pages (its
// code as the web view reports it): the page never loads.
constexpr long kWebKitErrorRestrictedPort = 103;
}  // namespace

std::string JavaScriptStringLiteral(const std::string& text) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out = "\"";
  for (std::size_t i = 0; i < text.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    if (c == 0xE2 && i + 2 < text.size() && static_cast<unsigned char>(text[i + 1]) == 0x80 &&
        (static_cast<unsigned char>(text[i + 2]) == 0xA8 || static_cast<unsigned char>(text[i + 2]) == 0xA9)) {
      out += static_cast<unsigned char>(text[i + 2]) == 0xA8 ? "\\u2028" : "\\u2029";
      i += 2;
    } else if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c == '\n') {
      out += "\\n";
    } else if (c == '\r') {
      out += "\\r";
    } else if (c == '\t') {
      out += "\\t";
    } else if (c < 0x20 || c == 0x7F || c == '<' || c == '>') {
      // Angle brackets too, so no value can close a script element.
      out += "\\u00";
      out += kHex[c >> 4];
      out += kHex[c & 15];
    } else {
      out += static_cast<char>(c);
    }
  }
  return out + "\"";
}

ZFKIMSWebLoginViewController::ZFKIMSWebLoginViewController(ZFKIMS& api, std::weak_ptr<ZFKIMSWebLoginDelegate> delegate,
                                                           ZFKServicesWebPolicy policy)
    : api_(api), delegate_(std::move(delegate)), policy_(std::move(policy)) {}

ZFKIMSWebLoginViewController::~ZFKIMSWebLoginViewController() {
  if (web_view_) web_view_->delegate = nullptr;
}

void ZFKIMSWebLoginViewController::LoadView() {
  ViewController::LoadView();
  web_view_ = std::make_shared<platform::ui::KNSafeWKWebView>(view()->bounds(),
                                                               ZFKServicesWebPolicy::WebViewConfiguration());
  web_view_->set_accessibility_label(kPageLabel);
  web_view_->set_accessibility_identifier("IMSWebLoginWebView");
  view()->AddSubview(web_view_);
  web_view_->PinEdges();
}

void ZFKIMSWebLoginViewController::ViewDidLoad() {
  ViewController::ViewDidLoad();
  set_title("Sign In");
  auto cancel = std::make_shared<platform::ui::BarButtonItem>("Cancel");
  cancel->set_accessibility_identifier("IMSWebLoginCancelButton");
  cancel->SetTarget<ZFKIMSWebLoginViewController>(
      std::static_pointer_cast<ZFKIMSWebLoginViewController>(shared_from_this()),
      [](ZFKIMSWebLoginViewController& screen, platform::ui::BarButtonItem&) { screen.doCancel(); });
  cancel->set_answers_escape(true);
  navigation_item().left_items = {cancel};
  web_view_->delegate = this;
  if (provider_page_) set_title(provider_page_->title);
  LoadPage();
}

void ZFKIMSWebLoginViewController::LoadPage() {
  spinner_first_load_ = true;
  page_shown_ = false;
  std::string page;
  if (provider_page_) {
    page = provider_page_->url;
  } else if (const std::optional<std::string> request = api_.webLoginRequest()) {
    page = *request;
  } else {
    // Not set up: say so once, after this call, and load nothing.
    std::weak_ptr<ViewController> weak = weak_from_this();
    platform::dispatch::MainLoop::Main().Post([weak, this, error = api_.manager().notConfiguredError()] {
      if (weak.lock()) ReportFailure(error);
    }, "identity web sign-in not set up");
    return;
  }
  // The page's own redirect URI and state: each page gets a fresh state.
  catcher_ = ZFKRedirectCatcher::ForAuthorizationPage(page);
  web_view_->set_accessibility_label(kPageLabel);
  web_view_->LoadUrl(page);
  // A host that takes the connection and never answers leaves the page
  // loading for good: past the time-out it counts as not reachable.
  std::weak_ptr<ViewController> weak = weak_from_this();
  const int load = ++load_;
  platform::dispatch::MainLoop::Main().PostAfter(kPageTimeoutSeconds, [weak, this, load] {
    if (weak.lock() && load == load_ && !page_shown_) PageUnreachable(platform::net::kNetTimedOut);
  }, "identity sign-in page time-out");
}

void ZFKIMSWebLoginViewController::PageUnreachable(int net_error) {
  if (ended_ || unreachable_) return;
  unreachable_ = true;
  ++load_;  // the load's own time-out is over
  web_view_->StopLoading();
  if (spinner_) {
    spinner_->StopAnimating();
    spinner_->RemoveFromSuperview();
    spinner_.reset();
  }
  if (!showUnreachable) {
    ReportFailure(platform::net::NetErrorObject(net_error));
    return;
  }
  showUnreachable(*this, net_error);
}

void ZFKIMSWebLoginViewController::retry() {
  if (ended_) return;
  unreachable_ = false;
  LoadPage();
}

void ZFKIMSWebLoginViewController::doCancel() { ReportFailure(ErrorForUserCancelled()); }

void ZFKIMSWebLoginViewController::ReportFailure(const platform::Error& error) {
  ended_ = true;
  if (auto delegate = delegate_.lock()) delegate->imsWebLoginFailure(error, *this);
}

void ZFKIMSWebLoginViewController::ReportSuccess() {
  ended_ = true;
  if (auto delegate = delegate_.lock()) delegate->imsWebLoginSuccess(api_.session(), *this);
}

void ZFKIMSWebLoginViewController::handleResult(const std::map<std::string, std::string>& result) {
  page_shown_ = true;  // the page answered: its time-out is over
  if (provider_page_) {
    if (provider_page_->result) provider_page_->result(result);
    return;
  }
  std::weak_ptr<ViewController> weak = weak_from_this();
  const bool ours = api_.finishWebSignIn(result, [weak, this](const std::optional<platform::Error>& error) {
    if (!weak.lock()) return;
    if (error)
      ReportFailure(*error);
    else
      ReportSuccess();
  });
  // A result whose page is no longer the one waiting (a second redirect):
  // the flow already ended or another page started.
  if (!ours) ReportFailure(errorWithIMSFailure("invalid_state", "The sign-in page has expired.", 0));
}

bool ZFKIMSWebLoginViewController::takeRedirect(const std::string& url) {
  if (auto result = catcher_.Catch(url)) {
    catcher_ = ZFKRedirectCatcher();
    handleResult(*result);
    return true;
  }
  return !catcher_.redirect_uri().empty() && catcher_.IsRedirect(url);
}

bool ZFKIMSWebLoginViewController::ShouldStartNavigation(platform::ui::WebView& view,
                                                         const platform::ui::WebNavigationAction& action) {
  if (action.main_frame) {
    if (auto result = catcher_.Catch(action.url)) {
      // Caught once: a replay of the same address is not ours any more.
      catcher_ = ZFKRedirectCatcher();
      handleResult(*result);
      return false;
    }
  }
  // The offline page standing in for the page is decided as the offline
  // page: its own file, and its retry.
  const ZFKServicesWebDecision decision = policy_.Decide(
      unreachable_ ? ZFKServicesWebScreen::kOfflinePage : ZFKServicesWebScreen::kIdentitySignIn, action, view.url());
  if (!decision.open_outside.empty()) platform::ui::Application::Shared().OpenUrl(decision.open_outside);
  if (unreachable_ && decision.app_host == "retry") {
    // After this decision: the new load is not inside the old one's.
    std::weak_ptr<ViewController> weak = weak_from_this();
    platform::dispatch::MainLoop::Main().Post([weak, this] {
      if (weak.lock()) retry();
    }, "identity sign-in retry");
  }
  return decision.allow;
}

void ZFKIMSWebLoginViewController::DidStartNavigation(platform::ui::WebView&, const std::string&) {
  if (!spinner_first_load_) return;
  spinner_first_load_ = false;
  spinner_ = std::make_shared<platform::ui::ActivityIndicator>(view()->bounds().Center());
  spinner_->set_accessibility_label("Loading");
  view()->AddSubview(spinner_);
  spinner_->StartAnimating();
}

void ZFKIMSWebLoginViewController::HideSpinner() {
  if (!spinner_ || web_view_->loading()) return;
  spinner_->StopAnimating();
  spinner_->RemoveFromSuperview();
  spinner_.reset();
}

void ZFKIMSWebLoginViewController::DidFinishNavigation(platform::ui::WebView&, const std::string& url) {
  // The engine ends a load it will not make (a port it keeps from pages)
  // on its empty page, without a failure: that is no page shown, and the
  // time-out stands.
  if (url != "about:blank") page_shown_ = true;
  HideSpinner();
}

// A page that cannot be fetched (the host refusing, no route, a name that
// does not resolve, a port the engine will not connect to) is the
// network's failure, even when the engine reports it after ending the load
// (which counts the page as shown, so the time-out would not catch it).
// The engine's own refusals (a policy decision: the caught redirect, a link
// kept from the screen) and cancelled loads are not.
void ZFKIMSWebLoginViewController::DidFailNavigation(platform::ui::WebView&, const platform::Error& error, bool) {
  const bool engine_refused =
      error.domain() == platform::ui::kWebKitErrorDomain && error.code() != kWebKitErrorRestrictedPort;
  if (engine_refused || IsUserCancelled(error) ||
      (error.domain() == platform::net::kNetErrorDomain && error.code() == platform::net::kNetCancelled))
    return;
  // The network's own reason where it gave one (an untrusted certificate
  // is told apart from a host that refused).
  PageUnreachable(error.domain() == platform::net::kNetErrorDomain && error.code() != platform::net::kNetUnknown
                      ? static_cast<int>(error.code())
                      : platform::net::kNetCannotConnectToHost);
}

void ZFKIMSWebLoginViewController::waitForUsernameWithTimeout(double timeout, std::function<void(bool)> completion) {
  Check(std::max(0.0, timeout), std::move(completion));
}

// remaining: seconds left before the deadline, counted by the one-second
// re-checks of the main loop (whose clock tests drive).
void ZFKIMSWebLoginViewController::Check(double remaining, std::function<void(bool)> completion) {
  std::weak_ptr<ViewController> weak = weak_from_this();
  web_view_->EvaluateScript(
      std::string("document.getElementById('") + kUsernameField + "') ? 'yes' : 'no';",
      [weak, this, remaining, completion](const platform::ui::WebScriptResult& result) {
        if (!weak.lock()) return;
        if (result.ok && result.text == "yes") {
          completion(false);
          return;
        }
        if (remaining <= 0) {
          completion(true);
          return;
        }
        platform::dispatch::MainLoop::Main().PostAfter(1, [weak, this, remaining, completion] {
          if (weak.lock()) Check(remaining - 1, completion);
        }, "identity user-name wait");
      });
}

std::string ZFKIMSWebLoginViewController::PuppetScript(const std::string& username, const std::string& password) {
  return std::string("document.getElementById('") + kUsernameField + "').value = " +
         JavaScriptStringLiteral(username) + "; document.getElementById('" + kPasswordField +
         "').value = " + JavaScriptStringLiteral(password) + "; document.getElementById('" + kSignInForm +
         "').submit();";
}

void ZFKIMSWebLoginViewController::puppetSignInWithUsername(const std::string& username, const std::string& password,
                                                            std::function<void(bool)> completion) {
  std::weak_ptr<ViewController> weak = weak_from_this();
  waitForUsernameWithTimeout(kPuppetWaitSeconds, [weak, this, username, password, completion](bool timed_out) {
    if (!weak.lock()) return;
    if (timed_out) {
      completion(true);
      return;
    }
    web_view_->EvaluateScript(PuppetScript(username, password), [](const platform::ui::WebScriptResult&) {});
    completion(false);
  });
}

}  // namespace pods
