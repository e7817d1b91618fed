// The cloud's get-started page: shown when a service call failed because
// nobody is signed in. Its HTML, fetched from the localized get-started
// address, gets its social sign-in blocks revealed for the providers the
// identity service enables, and is shown with its own address as base
// (its links then act as the site's). A progress overlay covers the page
// while it navigates; the page's retry signs in. Without the address (the
// web site not set) the sheet offers Sign In where the identity service is
// set up, else says what the services configuration lacks; a failed fetch
// or provider request shows the offline page.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "app/account/pkn_services_base_web_view_controller.h"
#include "viewer/ui/pkn_progress_view_controller.h"

namespace app {

class PKNLanthorWebViewController : public PKNServicesBaseWebViewController,
                                    public folivo::PKNProgressCancelRequestProtocol {
 public:
  // What fetching the page gives: its body, or none when it failed.
  using Fetcher = std::function<void(const std::string& url, std::function<void(std::optional<std::string>)> done)>;

  static std::shared_ptr<PKNLanthorWebViewController> presentWithCompletion(std::function<void()> completion,
                                                                            std::function<void()> cancel);
  PKNLanthorWebViewController(Completion completion, std::function<void()> cancel);

  // The page's HTML with the social blocks revealed as the providers say.
  static std::string revealedHTML(std::string html, bool facebook, bool google, bool signed_in);
  static void setFetcherForTesting(Fetcher fetcher);
  // What the services configuration lacks for the store to be used here
  // ("services.json names no identity host"); empty when it lacks nothing.
  static std::string whatTheStoreLacks();

  const std::shared_ptr<folivo::PKNProgressViewController>& progressViewController() const { return progress_; }
  void showProgressController();
  void hideProgressController();
  void retry() override;

  void ViewDidLoad() override;
  bool ShouldStartNavigation(platform::ui::WebView& view, const platform::ui::WebNavigationAction& action) override;
  void DidFinishNavigation(platform::ui::WebView& view, const std::string& url) override;
  void DidFailNavigation(platform::ui::WebView& view, const platform::Error& error, bool provisional) override;

 private:
  void LoadPageContent();

  std::shared_ptr<folivo::PKNProgressViewController> progress_;
};

}  // namespace app
