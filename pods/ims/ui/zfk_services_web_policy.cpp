// The services' web pages' navigation policy.
#include "pods/ims/ui/zfk_services_web_policy.h"

#include <algorithm>

#include "platform/net/http_client.h"
#include "platform/net/url_components.h"
#include "pods/networking/services_configuration.h"

namespace pods {

namespace {

using platform::ui::WebNavigationType;

std::string WithoutFragment(const std::string& url) { return url.substr(0, url.find('#')); }

bool ValidNavigationType(WebNavigationType type) {
  return type == WebNavigationType::kOther || type == WebNavigationType::kLinkActivated ||
         type == WebNavigationType::kFormSubmitted;
}

ZFKServicesWebDecision Allow() { return {true, {}, {}}; }
ZFKServicesWebDecision Cancel() { return {}; }
ZFKServicesWebDecision OpenOutside(const std::string& url) { return {false, url, {}}; }
ZFKServicesWebDecision Act(const std::string& host, bool allow) { return {allow, {}, host}; }

}  // namespace

ZFKServicesWebPolicy::ZFKServicesWebPolicy(std::vector<std::string> origins, std::string offline_page_url)
    : offline_page_url_(std::move(offline_page_url)) {
  for (const std::string& origin : origins) {
    const platform::net::UrlComponents parts = platform::net::ParseUrl(origin);
    // Only https hosts are trusted: a page in clear text could be anyone's.
    if (parts.scheme == "https" && !parts.host.empty()) origins_.push_back(parts.Origin());
  }
}

ZFKServicesWebPolicy ZFKServicesWebPolicy::Configured(const std::vector<std::string>& extra_origins,
                                                      std::string offline_page_url) {
  const ServiceHosts hosts = ServicesConfiguration::Load().hosts();
  std::vector<std::string> origins = extra_origins;
  for (const std::string* host : {&hosts.identity, &hosts.file, &hosts.conversion})
    if (!host->empty()) origins.push_back(*host);
  return ZFKServicesWebPolicy(std::move(origins), std::move(offline_page_url));
}

platform::ui::WebViewConfiguration ZFKServicesWebPolicy::WebViewConfiguration() {
  platform::ui::WebViewConfiguration configuration;
  // The authorities every request trusts, decided in one place at start.
  configuration.authorities_pem = platform::net::CurrentTrustedAuthorities()->pem;
  return configuration;
}

bool ZFKServicesWebPolicy::IsServicesHost(const std::string& url) const {
  const platform::net::UrlComponents parts = platform::net::ParseUrl(url);
  if (parts.scheme != "https" || !parts.user_info.empty()) return false;
  const std::string origin = parts.Origin();
  return !origin.empty() && std::find(origins_.begin(), origins_.end(), origin) != origins_.end();
}

bool ZFKServicesWebPolicy::IsTrustedPage(const std::string& url) const {
  if (!offline_page_url_.empty() && WithoutFragment(url) == offline_page_url_) return true;
  return IsServicesHost(url);
}

ZFKServicesWebDecision ZFKServicesWebPolicy::Decide(ZFKServicesWebScreen screen,
                                                    const platform::ui::WebNavigationAction& action,
                                                    const std::string& page_url) const {
  const platform::net::UrlComponents target = platform::net::ParseUrl(action.url);
  const std::string& scheme = target.scheme;
  const bool trusted_page = IsTrustedPage(page_url);
  const bool identity = screen == ZFKServicesWebScreen::kIdentitySignIn;
  const bool simple = screen == ZFKServicesWebScreen::kSimplePage;

  // Back-forward, reload and resubmitted forms never replay a sign-in
  // page's actions; the simple page lets them through (help pages).
  if (!identity && !simple && !ValidNavigationType(action.type)) return Cancel();

  // The schemes a page may go to. The identity page and the simple page
  // show only https pages (and a blank one); the sign-in and offline
  // pages also talk to the app through its own scheme.
  const bool offline_page = !identity && scheme == "file" && !offline_page_url_.empty() &&
                            WithoutFragment(action.url) == offline_page_url_;
  const bool app_link = scheme == kAppScheme && !identity;
  if (!(scheme == "https" || scheme == "about" || offline_page || app_link)) return Cancel();

  // Links meant for a new window: only a services page may open one, and
  // only for an https address; it opens outside the app.
  if (target.LastPathComponent() == kNewWindowComponent) {
    if (trusted_page && scheme == "https") return OpenOutside(action.url);
    return Cancel();
  }

  if (app_link) {
    // A page of another host (or a frame inside a page) may not drive the app.
    if (!trusted_page || !action.main_frame) return Cancel();
    const std::string& host = target.host;
    switch (screen) {
      case ZFKServicesWebScreen::kSignInPage:
        if (host == "ltsignup" || host == "ltgetstarted" || host == "drvgetstarted" || host == "retry")
          return Act(host, false);
        if (host == "facebook" || host == "google") return Act(host, true);
        return Allow();
      case ZFKServicesWebScreen::kOfflinePage:
        if (host == "retry") return Act(host, false);
        return Allow();
      case ZFKServicesWebScreen::kSimplePage:
        if (host == "retry" && action.type == WebNavigationType::kLinkActivated) return Act(host, false);
        return Cancel();
      case ZFKServicesWebScreen::kIdentitySignIn:
        return Cancel();
    }
  }

  if (scheme == "https" && !identity && action.main_frame && !IsServicesHost(action.url)) {
    // A page of another host: the user's link opens it outside; nothing
    // else (a script, a redirect) takes the screen there.
    if (action.type == WebNavigationType::kLinkActivated) return OpenOutside(action.url);
    return Cancel();
  }
  return Allow();
}

}  // namespace pods
