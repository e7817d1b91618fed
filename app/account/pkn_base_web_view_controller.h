// The simple web page: one https address in a web view with an activity
// indicator while pages load; the user's links are followed on the page's
// own hosts (another host's page opens outside the app); a failed load
// shows the offline page, whose retry reloads the last page the user
// chose. An address the settings do not give (none) says the page is not
// available.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "app/account/kn_services_web_pages.h"
#include "platform/ui/activity_indicator.h"
#include "platform/ui/kn_safe_wk_web_view.h"
#include "viewer/ui/pkn_base_ui.h"

namespace app {

class PKNBaseWebViewController : public folivo::PKNBaseUIViewController, public platform::ui::WebViewDelegate {
 public:
  PKNBaseWebViewController(std::optional<std::string> initial_url, const std::string& title);
  ~PKNBaseWebViewController() override;

  const std::optional<std::string>& initialURL() const { return initial_url_; }
  const std::string& currentURL() const { return current_url_; }
  platform::ui::KNSafeUIWebView* webView() const { return web_view_.get(); }
  platform::ui::ActivityIndicator& activityIndicatorView() { return *indicator_; }

  void LoadView() override;
  void ViewDidLoad() override;
  bool ShouldStartNavigation(platform::ui::WebView& view, const platform::ui::WebNavigationAction& action) override;
  void DidStartNavigation(platform::ui::WebView& view, const std::string& url) override;
  void DidFinishNavigation(platform::ui::WebView& view, const std::string& url) override;
  void DidFailNavigation(platform::ui::WebView& view, const platform::Error& error, bool provisional) override;

  // The page shown for an address the settings do not give: its words
  // (by default that the page is not available on this computer).
  static std::string notAvailableHTML(const std::string& message = {});

 private:
  std::optional<std::string> initial_url_;
  std::string current_url_;
  std::shared_ptr<platform::ui::KNSafeUIWebView> web_view_;
  std::shared_ptr<platform::ui::ActivityIndicator> indicator_;
  pods::ZFKServicesWebPolicy policy_;
};

}  // namespace app
