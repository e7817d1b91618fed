// The offline page: a bundled HTML page saying the network cannot be
// reached, with a retry link. Pushed as a screen of its own (it leaves by
// itself once the network is back, then its pusher tries again), and its
// HTML is what other services pages show in place of a page that failed.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "app/account/kn_services_web_pages.h"
#include "platform/ui/kn_safe_wk_web_view.h"
#include "platform/ui/navigation_controller.h"
#include "platform/ui/view_controller.h"

namespace app {

struct PKNServicesNetworkErrorWebViewControllerConstants {
  static constexpr const char* errorPageResource = "www/vdz_errorpage";
};

class PKNServicesNetworkErrorWebViewController : public platform::ui::ViewController,
                                                 public platform::ui::WebViewDelegate {
 public:
  static std::shared_ptr<PKNServicesNetworkErrorWebViewController> pushErrorPageOntoNavigationController(
      platform::ui::NavigationController& navigation, const std::string& title, std::function<void()> network_available);
  PKNServicesNetworkErrorWebViewController(const std::string& title, std::function<void()> network_available);
  ~PKNServicesNetworkErrorWebViewController() override;

  // The offline page's HTML with its texts filled in (message, else "A
  // network error occurred."); none when the page is not installed. The
  // service does not change it.
  static std::optional<std::string> networkErrorHTMLForService(long service, const std::string& message = {});
  // Shows the offline page in a web view: as HTML whose address is the
  // bundled page's, the one file origin the services' policy trusts.
  static void loadNetworkErrorPage(platform::ui::WebView& web_view, long service, const std::string& message = {});
  // What the offline page says of a service (its name, "identity
  // service") at url that failed with the network's code: the host it
  // could not reach, or that its certificate is not trusted, with the
  // authority file refused at start and why when one was.
  static std::string unreachableMessage(const std::string& service, const std::string& url, int net_error);

  std::function<void()> networkAvailable;
  platform::ui::KNSafeWKWebView* webView() const { return web_view_.get(); }
  bool observingReachability() const { return reachability_ != nullptr; }

  void cancel();
  void retry();
  void reachabilityChanged(bool reachable);
  void dismissController();

  void LoadView() override;
  void ViewDidLoad() override;
  void ViewWillAppear(bool animated) override;
  void ViewWillDisappear(bool animated) override;
  bool ShouldStartNavigation(platform::ui::WebView& view, const platform::ui::WebNavigationAction& action) override;

 private:
  std::shared_ptr<platform::ui::KNSafeWKWebView> web_view_;
  std::unique_ptr<KNReachabilityObservation> reachability_;
  pods::ZFKServicesWebPolicy policy_ = KNServicesWebPages::policy();
};

}  // namespace app
