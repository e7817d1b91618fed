// The e-sign service's OAuth authorisation screen: the service's
// authorisation page in a web view; the navigation to the redirect URI
// (told by the identity component's one catcher: its exact scheme, host
// and path) is never loaded, its query ends the flow through the OAuth API
// (an error, a state that is not the one sent, or a code exchanged for a
// session), and the outcome goes to a delegate, once per caught redirect.
// The owner presents and dismisses the screen. Without an e-sign client id
// the page says e-sign is not set up, nothing is sent, and the delegate
// hears the not-set-up error. No URL is logged: it carries the client id
// and the state.
#pragma once

#include <memory>

#include "platform/error.h"
#include "platform/ui/kn_safe_wk_web_view.h"
#include "platform/ui/view_controller.h"
#include "pods/esign/zfk_esign_oauth_api.h"
#include "pods/esign/zfk_esign_oauth_authorization.h"
#include "pods/ims/ui/zfk_redirect_catcher.h"

namespace pods {

class ZFKESignOAuthViewController;

class ZFKESignOAuthViewControllerDelegate {
 public:
  virtual ~ZFKESignOAuthViewControllerDelegate() = default;
  virtual void eSignOAuthWebLoginSuccess(const std::shared_ptr<ZFKESignOAuthSession>& session,
                                         ZFKESignOAuthViewController& controller) = 0;
  virtual void eSignOAuthWebLoginFailure(const platform::Error& error, ZFKESignOAuthViewController& controller) = 0;
};

class ZFKESignOAuthViewController : public platform::ui::ViewController, public platform::ui::WebViewDelegate {
 public:
  // The delegate is held weakly.
  ZFKESignOAuthViewController(std::shared_ptr<ZFKESignOAuthAPI> api,
                              std::weak_ptr<ZFKESignOAuthViewControllerDelegate> delegate);
  ~ZFKESignOAuthViewController() override;

  const std::shared_ptr<ZFKESignOAuthAPI>& api() const { return api_; }
  platform::ui::KNSafeWKWebView* webView() const { return web_view_.get(); }
  const ZFKRedirectCatcher& catcher() const { return catcher_; }

  void LoadView() override;
  void ViewDidLoad() override;
  bool ShouldStartNavigation(platform::ui::WebView& view, const platform::ui::WebNavigationAction& action) override;

 private:
  void Report(const std::shared_ptr<ZFKESignOAuthSession>& session, const std::optional<platform::Error>& error);

  std::shared_ptr<ZFKESignOAuthAPI> api_;
  std::weak_ptr<ZFKESignOAuthViewControllerDelegate> delegate_;
  ZFKESignOAuthAuthorization authorization_;
  ZFKRedirectCatcher catcher_;
  std::shared_ptr<platform::ui::KNSafeWKWebView> web_view_;
};

}  // namespace pods
