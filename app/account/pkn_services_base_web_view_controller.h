// The base of the services' sign-in and sign-up web pages. A subclass
// loads a page introducing a service; the page asks the app, through links
// in the app's own scheme, to sign up or in with the identity service or
// a social network, or to retry. Those links act only on pages of the
// services' hosts (and the offline page); links for a new window open
// outside; other navigations follow the services' policy. A page that
// fails shows the offline page. The outcome goes to the presenter: the
// completion once signed in (the presenter dismisses), the cancel callback
// when the flow is cancelled (the page dismisses its navigation stack).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "app/account/kn_services_web_pages.h"
#include "platform/dispatch/observation.h"
#include "platform/ui/kn_safe_wk_web_view.h"
#include "platform/ui/view_controller.h"

namespace app {

class PKNServicesBaseWebViewController : public platform::ui::ViewController, public platform::ui::WebViewDelegate {
 public:
  using Completion = std::function<void(PKNServicesBaseWebViewController&)>;
  using ErrorCallback = std::function<void(const std::optional<platform::Error>&)>;
  // The sign-in actions of performSUSIAction.
  enum SUSIAction : std::int32_t { kSignUp = 0, kSignIn = 1, kFacebook = 2, kGoogle = 3 };

  PKNServicesBaseWebViewController(Completion completion, std::function<void()> cancel);
  ~PKNServicesBaseWebViewController() override;

  Completion completionBlock;
  std::function<void()> cancelBlock;
  // -1 generic, 0 the cloud, 1 Olvex, 2 Dravo.
  std::int64_t service = 0;
  platform::dispatch::Observation signedInObserver;

  platform::ui::KNSafeWKWebView* webView() const { return web_view_.get(); }
  const std::shared_ptr<platform::ui::BarButtonItem>& cancelButton() const { return cancel_button_; }
  bool observingReachability() const { return reachability_ != nullptr; }

  void cancel() { cancelLoad(); }
  void cancelLoad();
  void signInCompleted();
  virtual void retry() {}
  void performSUSIAction(std::int32_t action, ErrorCallback callback = nullptr);
  void signUpWithQuendal(ErrorCallback callback = nullptr) { performSUSIAction(kSignUp, std::move(callback)); }
  void signInWithQuendal(ErrorCallback callback = nullptr) { performSUSIAction(kSignIn, std::move(callback)); }
  void signInWithFacebook(ErrorCallback callback = nullptr);
  void signInWithGoogle(ErrorCallback callback = nullptr);
  void loadErrorPage();
  static void logSignUpAnalyticsForService(std::int64_t service, const std::string& url);
  void reachabilityChanged(bool reachable);

  void LoadView() override;
  void ViewWillAppear(bool animated) override;
  void ViewDidDisappear(bool animated) override;
  bool ShouldStartNavigation(platform::ui::WebView& view, const platform::ui::WebNavigationAction& action) override;
  void DidFailNavigation(platform::ui::WebView& view, const platform::Error& error, bool provisional) override;

 protected:
  pods::ZFKServicesWebPolicy policy_ = KNServicesWebPages::policy();

 private:
  void SocialSignIn(std::int32_t action, const std::string& service_name, ErrorCallback callback);

  std::shared_ptr<platform::ui::KNSafeWKWebView> web_view_;
  std::shared_ptr<platform::ui::BarButtonItem> cancel_button_;
  std::unique_ptr<KNReachabilityObservation> reachability_;
};

}  // namespace app
