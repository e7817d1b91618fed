// The web authorisation-code flow of the e-sign service without its
// screen: the page to show (with a fresh state) and the judgement of every
// navigation of the web view that shows it. The redirect is told by its
// parsed scheme, host and path (never by a prefix of the text, so a page
// that merely carries the redirect URI in its query is loaded); its query
// (the last of a repeated name counts) is an error, a state that is not the
// one sent, or a code that is exchanged for tokens. One result per caught
// redirect; the redirect itself is never loaded, and no URL is logged (it
// carries the client id and the state).
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/error.h"
#include "platform/settings/value.h"
#include "pods/esign/zfk_esign_oauth_api.h"

namespace pods {

class ZFKESignOAuthAuthorization {
 public:
  using Result = std::function<void(std::shared_ptr<ZFKESignOAuthSession>, const std::optional<platform::Error>&)>;

  explicit ZFKESignOAuthAuthorization(std::shared_ptr<ZFKESignOAuthAPI> api) : api_(std::move(api)) {}

  // The authorisation page's URL; none when e-sign is not set up.
  std::optional<std::string> authorizationPage();
  // Whether the navigation is the redirect: then the load is to be refused
  // and result is called once (after this returns when a token request is
  // sent); otherwise the web view loads it and result is not called.
  bool handleNavigation(const std::string& url, Result result);

  // Whether url is the redirect URI's scheme, host (and port) and path.
  static bool IsRedirect(const std::string& url, const std::string& redirect_uri);
  // The query's items, decoded; a later item replaces an earlier one.
  static platform::settings::Dictionary QueryItems(const std::string& url);

 private:
  std::shared_ptr<ZFKESignOAuthAPI> api_;
};

}  // namespace pods
