// Catching a web sign-in's redirect.
#include "pods/ims/ui/zfk_redirect_catcher.h"

#include "platform/net/url_components.h"

namespace pods {

// Both values come from the page's own query, so the catcher expects back the state that this very
// page sent.
ZFKRedirectCatcher ZFKRedirectCatcher::ForAuthorizationPage(const std::string& page_url) {
  const platform::net::UrlComponents page = platform::net::ParseUrl(page_url);
  return ZFKRedirectCatcher(page.QueryValue("redirect_uri"), page.QueryValue("state"));
}

// Keeps no record of a catch, so the same address matches again; stopping after the first is the
// caller's task.
std::optional<std::map<std::string, std::string>> ZFKRedirectCatcher::Catch(const std::string& url) const {
  return platform::net::CatchRedirect(redirect_uri_, state_, url);
}

bool ZFKRedirectCatcher::IsRedirect(const std::string& url) const {
  return platform::net::IsRedirectAddress(redirect_uri_, url);
}

}  // namespace pods
