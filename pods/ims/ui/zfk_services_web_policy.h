// What the services' web pages may do with a navigation: one policy for the
// identity sign-in page, the services' sign-in pages, the offline page and
// the simple web page, decided by the navigation's type, the target's
// scheme and host and the origin of the page that asks.
//
// Pages of the services' hosts (and the bundled offline page) are trusted:
// only they may drive the app through its own scheme or open a window
// outside. File URLs other than the offline page never load; an https page
// of another host opens outside the app (the desktop's handler, never a
// shell) instead of in a screen that looks like the app's own.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "platform/ui/web_view.h"

namespace pods {

enum class ZFKServicesWebScreen {
  // The identity service's sign-in and sign-up page.
  kIdentitySignIn,
  // A services sign-in page (the cloud's get-started page).
  kSignInPage,
  // The offline page shown as a screen of its own.
  kOfflinePage,
  // The simple web page (help pages).
  kSimplePage,
};

struct ZFKServicesWebDecision {
  bool allow = false;
  // An https address to hand to the desktop's handler.
  std::string open_outside;
  // An app-scheme link from a trusted page: its host, for the screen to act on.
  std::string app_host;
  bool operator==(const ZFKServicesWebDecision&) const = default;
};

class ZFKServicesWebPolicy {
 public:
  static constexpr char kAppScheme[] = "zuvareruzivo";
  static constexpr char kNewWindowComponent[] = "newwindow";

  // origins: "https://host[:port]" of the services' pages; offline_page_url:
  // the bundled offline page's file URL.
  ZFKServicesWebPolicy(std::vector<std::string> origins, std::string offline_page_url);
  // The services configuration's identity, file and conversion hosts, and
  // the extra origins given (the web site of the marketing and help pages).
  static ZFKServicesWebPolicy Configured(const std::vector<std::string>& extra_origins = {},
                                         std::string offline_page_url = {});

  // The web views of these pages: scripts on, and the authority a refused
  // certificate may still verify against (the network setting's, else the
  // services configuration's).
  static platform::ui::WebViewConfiguration WebViewConfiguration();

  ZFKServicesWebDecision Decide(ZFKServicesWebScreen screen, const platform::ui::WebNavigationAction& action,
                                const std::string& page_url) const;
  // Whether url is on a services host (https) or is the offline page.
  bool IsTrustedPage(const std::string& url) const;
  bool IsServicesHost(const std::string& url) const;
  const std::string& offline_page_url() const { return offline_page_url_; }
  const std::vector<std::string>& origins() const { return origins_; }

 private:
  std::vector<std::string> origins_;
  std::string offline_page_url_;
};

}  // namespace pods
