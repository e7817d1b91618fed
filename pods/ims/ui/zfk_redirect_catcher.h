// The one catcher of web sign-in redirects: made from the authorization
// page a screen loads (or from a redirect URI and the state sent), it
// tells which navigation is that page's redirect (exactly its scheme, host,
// port and path, and the state sent) and gives the redirect's query items,
// the last value of a repeated name winning.
#pragma once

#include <map>
#include <optional>
#include <string>

namespace pods {

class ZFKRedirectCatcher {
 public:
  ZFKRedirectCatcher() = default;
  ZFKRedirectCatcher(std::string redirect_uri, std::string state)
      : redirect_uri_(std::move(redirect_uri)), state_(std::move(state)) {}
  // The redirect_uri and state items of an authorization page's address.
  static ZFKRedirectCatcher ForAuthorizationPage(const std::string& page_url);

  // The redirect's query items when url is the redirect with the state sent.
  std::optional<std::map<std::string, std::string>> Catch(const std::string& url) const;
  // Whether url is the redirect URI's address, whatever its query: for a
  // flow that judges the query (an error, a wrong state) itself.
  bool IsRedirect(const std::string& url) const;
  const std::string& redirect_uri() const { return redirect_uri_; }
  const std::string& state() const { return state_; }

 private:
  std::string redirect_uri_, state_;
};

}  // namespace pods
