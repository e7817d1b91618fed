// A social network's own sign-in run in the identity component's sign-in
// screen: the network's authorisation page (OAuth 2 with a fresh state and
// PKCE, addresses from the services configuration) in a form sheet over
// the frontmost screen, its redirect caught in the web view (or handed to
// the app from outside, QuendalSocialRedirects), the page's code exchanged
// at the network's token endpoint for its access token and user id. Cancel
// and a declined page are a cancelled login; any other failure an error.
// The network's token and user id go only to the login handler: nothing
// here logs or keeps them.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/net/http_session.h"
#include "platform/ui/navigation_controller.h"
#include "pods/ims/quendal_social_auth_manager.h"
#include "pods/ims/ui/zfk_ims_web_login_view_controller.h"
#include "pods/networking/services_configuration.h"

namespace pods {

// The domain of a failure the network's page or token endpoint reported;
// the code is always kQuendalSocialProviderErrorCode, the network's error
// text under kQuendalSocialProviderErrorKey.
inline constexpr char kQuendalSocialProviderErrorDomain[] = "QuendalSocialProviderErrorDomain";
inline constexpr long kQuendalSocialProviderErrorCode = 1;
inline constexpr char kQuendalSocialProviderErrorKey[] = "QuendalSocialProviderError";

class QuendalWebSocialLoginPackage : public QuendalSocialLoginPackage,
                                     public std::enable_shared_from_this<QuendalWebSocialLoginPackage> {
 public:
  struct Options {
    std::string provider_id;  // "google", "facebook"
    std::string title;        // the screen's title
    SocialProviderHosts hosts;
    std::string client_id;
    std::string redirect_uri;  // where the network's page ends; caught, never loaded
    // Shows the screen's stack; the frontmost screen presents it when empty.
    std::function<void(const std::shared_ptr<platform::ui::NavigationController>&)> present;
  };

  // ims outlives the package (the screen reads nothing of it for a network's page).
  QuendalWebSocialLoginPackage(ZFKIMS& ims, Options options);
  ~QuendalWebSocialLoginPackage() override;

  void logOut() override {}
  // A login while another is waiting ends the earlier one as cancelled.
  void logIn(const std::vector<std::string>& permissions,
             std::function<void(const QuendalSocialLoginResult&, const std::optional<platform::Error>&)> handler)
      override;

  // The waiting login's screen, or null.
  std::shared_ptr<ZFKIMSWebLoginViewController> screen() const { return screen_; }
  // The authorisation page of a login: the network's address with the
  // client id, redirect, scopes, state and S256 challenge.
  static std::string AuthorizationURL(const Options& options, const std::vector<std::string>& permissions,
                                      const std::string& state, const std::string& challenge);

 private:
  class Outcome;
  void Result(std::uint64_t flow, const std::map<std::string, std::string>& items);
  void Exchange(std::uint64_t flow, const std::string& code);
  void Finish(std::uint64_t flow, QuendalSocialLoginResult result, std::optional<platform::Error> error);

  ZFKIMS& ims_;
  Options options_;
  platform::net::HttpSession session_;
  std::uint64_t flow_ = 0;  // the waiting login's number; 0 when none waits
  std::string verifier_;
  std::uint64_t waiter_ = 0;
  std::shared_ptr<Outcome> outcome_;
  std::shared_ptr<ZFKIMSWebLoginViewController> screen_;
  std::shared_ptr<platform::ui::NavigationController> navigation_;
  std::function<void(const QuendalSocialLoginResult&, const std::optional<platform::Error>&)> handler_;
};

}  // namespace pods
