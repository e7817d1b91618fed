// The identity service's own sign-in and sign-up screen: its authorization
// page in a web view, the page's redirect caught (ZFKRedirectCatcher) and
// turned into a signed-in session by the device-token exchange, or into an
// error. The outcome goes to a delegate; the screen never dismisses
// itself. A page that fails to load (a refused host, a blocked port), or
// has not loaded within kPageTimeoutSeconds (a host that does not answer, a
// load the engine ended on its empty page or never started), is the network's
// failure: the app's offline page shows (showUnreachable), whose retry
// loads a fresh page. For automated tests it can wait for the page's user-name field
// and fill in and submit the sign-in form.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "platform/error.h"
#include "platform/ui/activity_indicator.h"
#include "platform/ui/kn_safe_wk_web_view.h"
#include "platform/ui/view_controller.h"
#include "pods/ims/ui/zfk_redirect_catcher.h"
#include "pods/ims/ui/zfk_services_web_policy.h"
#include "pods/ims/zfk_ims.h"

namespace pods {

class ZFKIMSWebLoginViewController;

class ZFKIMSWebLoginDelegate {
 public:
  virtual ~ZFKIMSWebLoginDelegate() = default;
  virtual void imsWebLoginSuccess(const std::shared_ptr<ZFKIMSSession>& session,
                                  ZFKIMSWebLoginViewController& controller) = 0;
  virtual void imsWebLoginFailure(const platform::Error& error, ZFKIMSWebLoginViewController& controller) = 0;
};

class ZFKIMSWebLoginViewController : public platform::ui::ViewController, public platform::ui::WebViewDelegate {
 public:
  static constexpr char kUsernameField[] = "quendalid_username";
  static constexpr char kPasswordField[] = "quendalid_password";
  static constexpr char kSignInForm[] = "quendalid_signin";
  static constexpr double kPuppetWaitSeconds = 5;
  // The page's name to a screen reader (the offline page standing in for
  // it may name it otherwise: its message).
  static constexpr char kPageLabel[] = "Sign-in page";
  // How long the sign-in page may take to load before its host counts as
  // not reachable: a host that takes the connection and never answers
  // gives way to the offline page within ten seconds, as a refused port
  // gives way at once.
  static constexpr double kPageTimeoutSeconds = 8;

  // api outlives the screen; the delegate is held weakly.
  ZFKIMSWebLoginViewController(ZFKIMS& api, std::weak_ptr<ZFKIMSWebLoginDelegate> delegate,
                               ZFKServicesWebPolicy policy = ZFKServicesWebPolicy::Configured());
  ~ZFKIMSWebLoginViewController() override;

  // A social network's authorisation page shown in this screen in place of
  // the identity service's: its redirect (caught like the service's) hands
  // its query items to result instead of ending the identity flow. Set
  // before the view loads.
  struct ProviderPage {
    std::string url, title;
    std::function<void(const std::map<std::string, std::string>&)> result;
  };
  void setProviderPage(ProviderPage page) { provider_page_ = std::move(page); }
  // A redirect handed to the app from outside: true when it is this
  // screen's (taken, and the flow goes on as if the page had reached it),
  // or its redirect address with another state (dropped).
  bool takeRedirect(const std::string& url);

  ZFKIMS& api() { return api_; }
  platform::ui::KNSafeWKWebView* webView() const { return web_view_.get(); }
  const ZFKRedirectCatcher& catcher() const { return catcher_; }
  bool spinnerShown() const { return spinner_ != nullptr; }

  // Shows the app's offline page in this screen's web view when the
  // sign-in page cannot be reached, told why as the network's code
  // (kNetTimedOut, kNetCannotConnectToHost, kNetServerCertificateUntrusted
  // ...); its retry link (decided as the offline page's) calls retry(),
  // and Cancel stays. Unset, the flow ends with the network's error instead.
  std::function<void(ZFKIMSWebLoginViewController&, int net_error)> showUnreachable;
  // Loads the page again (a fresh authorize page and state).
  void retry();
  bool unreachableShown() const { return unreachable_; }

  void doCancel();
  // The redirect's query items end the flow.
  void handleResult(const std::map<std::string, std::string>& result);
  // completion(timed out) once the page shows the user-name field, or
  // after timeout seconds of re-checking once a second on the main loop.
  void waitForUsernameWithTimeout(double timeout, std::function<void(bool)> completion);
  void puppetSignInWithUsername(const std::string& username, const std::string& password,
                                std::function<void(bool)> completion);
  // The script the puppet runs: the values as JavaScript string literals.
  static std::string PuppetScript(const std::string& username, const std::string& password);

  void LoadView() override;
  void ViewDidLoad() override;
  bool ShouldStartNavigation(platform::ui::WebView& view, const platform::ui::WebNavigationAction& action) override;
  void DidStartNavigation(platform::ui::WebView& view, const std::string& url) override;
  void DidFinishNavigation(platform::ui::WebView& view, const std::string& url) override;
  void DidFailNavigation(platform::ui::WebView& view, const platform::Error& error, bool provisional) override;

 private:
  void ReportFailure(const platform::Error& error);
  void ReportSuccess();
  void Check(double remaining, std::function<void(bool)> completion);
  void HideSpinner();
  void LoadPage();
  void PageUnreachable(int net_error);

  ZFKIMS& api_;
  std::weak_ptr<ZFKIMSWebLoginDelegate> delegate_;
  ZFKServicesWebPolicy policy_;
  ZFKRedirectCatcher catcher_;
  std::shared_ptr<platform::ui::KNSafeWKWebView> web_view_;
  std::shared_ptr<platform::ui::ActivityIndicator> spinner_;
  bool spinner_first_load_ = true;
  std::optional<ProviderPage> provider_page_;
  // The load under way (each page counts its own time-out), whether it has
  // shown, whether the offline page stands for it, whether the flow ended.
  int load_ = 0;
  bool page_shown_ = false, unreachable_ = false, ended_ = false;
};

// A text as a JavaScript string literal: JSON's escapes, and U+2028 and
// U+2029 escaped too (they end a line in older script engines).
std::string JavaScriptStringLiteral(const std::string& text);

}  // namespace pods
