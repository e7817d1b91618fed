// A remote message's full-screen page in the window: presented over the
// frontmost screen, drawn over all of the window. The page is sealed: no
// scripts run, nothing loads over the network, its own document has an
// opaque origin (about:blank), and its cached assets are put into it as
// data: addresses, so it reads no file either. Every navigation it starts
// goes to the message (which consumes all and acts on "qnlinapp" links);
// the Close button is the page's cancel link.
#pragma once

#include <memory>
#include <string>

#include "platform/ui/button.h"
#include "platform/ui/view_controller.h"
#include "platform/ui/web_view.h"
#include "pods/analytics-client/app_only_func_bridge.h"

namespace pods {

// The page with every "file://FOLDER/NAME" reference to a file of the
// assets folder replaced by a data: address of its bytes (a name with no
// "/" and no leading ".", a regular file of at most kQNLRemoteAssetLimit
// bytes); other references are left as written, and load nothing.
std::string QNLInlineCachedAssets(const std::string& html, const std::string& asset_folder);

class QNLFullScreenPageController final : public platform::ui::ViewController,
                                          public platform::ui::WebViewDelegate {
 public:
  static constexpr char kCloseTitle[] = "Close";
  explicit QNLFullScreenPageController(QNLFullScreenPage page);

  void LoadView() override;
  void ViewDidLoad() override;
  bool ShouldStartNavigation(platform::ui::WebView& view, const platform::ui::WebNavigationAction& action) override;

  platform::ui::WebView* web_view() const { return web_.get(); }
  platform::ui::Button* close_button() const { return close_.get(); }
  // The page as loaded (its assets inlined).
  const std::string& loaded_html() const { return html_; }

 private:
  QNLFullScreenPage page_;
  std::string html_;
  bool loaded_own_page_ = false;
  std::shared_ptr<platform::ui::WebView> web_;
  std::shared_ptr<platform::ui::Button> close_;
};

}  // namespace pods
