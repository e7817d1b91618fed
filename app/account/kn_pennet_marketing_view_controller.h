// The sibling form-filling app's page, shown as that tool's screen when
// the app is missing: the app's marketing page in a safe web view, which
// follows only the page itself and https pages of its host. The page's
// install link (scheme "continue") opens the product address the settings
// give ("pennetProductPage", empty by default: then the page says the app
// is not available here). It is the tool's primary screen, under the
// tool's bar: the switcher, and Back to the open document or else home.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "app/docscreen/kn_standard_top_bar_view_controller.h"
#include "app/tools/kn_tools_aware_protocol.h"
#include "platform/ui/kn_safe_wk_web_view.h"
#include "platform/ui/view_controller.h"

namespace app {

inline constexpr char kPennetProductPageSetting[] = "pennetProductPage";

class KNPennetMarketingViewController : public platform::ui::ViewController,
                                        public platform::ui::WebViewDelegate,
                                        public KNToolPrimaryControllerProtocol,
                                        public KNStandardTopBarViewControllerDelegate {
 public:
  // The page (none: the not-available page).
  explicit KNPennetMarketingViewController(std::optional<std::string> page);
  // The localized marketing page, with its bar.
  static std::shared_ptr<KNPennetMarketingViewController> make();

  // ---- The tool's screen and its bar
  const KNTool& tool() const override;
  std::shared_ptr<platform::ui::View> topBarView() override;
  bool respondsToTopBarAction(KNTopBarAction action) const override {
    return action == KNTopBarAction::kTools || action == KNTopBarAction::kBack;
  }
  void topBarTools(platform::ui::View* sender) override;
  void topBarBack(platform::ui::View* sender) override;
  void ViewDidAppear(bool animated) override;

  platform::ui::KNSafeUIWebView* webView() const { return web_view_.get(); }
  const std::optional<std::string>& page() const { return page_; }
  // Whether the page may go to the URL (the install link never loads).
  bool allowsNavigationTo(const std::string& url) const;

  void LoadView() override;
  void ViewDidLoad() override;
  bool ShouldStartNavigation(platform::ui::WebView& view, const platform::ui::WebNavigationAction& action) override;

 private:
  void install();

  std::optional<std::string> page_;
  std::shared_ptr<platform::ui::KNSafeUIWebView> web_view_;
  std::shared_ptr<KNStandardTopBarViewController> top_bar_;
};

}  // namespace app
