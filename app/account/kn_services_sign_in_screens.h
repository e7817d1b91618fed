// The sign-in screens the services layer reaches through its interface,
// installed at start: the identity service's web sign-in (in a navigation
// stack presented over the frontmost screen), the cloud's get-started page
// and the social networks' sign-in (pods/ims's managers, the network's own
// page shown in the identity sign-in screen). A social network whose
// client id (a setting, empty by default) is not set, or whose sign-in
// addresses the services configuration does not give, says "Sign-in with
// PROVIDER is not set up on this computer" and opens nothing.
#pragma once

#include <memory>
#include <string>

#include "pods/ims/quendal_social_auth_manager.h"
#include "pods/ims/ui/zfk_ims_web_login_view_controller.h"
#include "services/cloud/sv_services_auth_manager.h"

namespace app {

class KNServicesSignInScreens : public folivo::SVSignInScreens,
                                public std::enable_shared_from_this<KNServicesSignInScreens> {
 public:
  // Where the identity page sends the browser once done; the web view
  // catches it, so nothing is ever loaded from it.
  static constexpr char kRedirectURISetting[] = "identityRedirectURI";
  static constexpr char kDefaultRedirectURI[] = "https://signin.folivo.invalid/done";
  static constexpr char kFacebookClientIDSetting[] = "facebookClientID";
  static constexpr char kGoogleClientIDSetting[] = "googleClientID";
  // Where a network's sign-in page ends (PROVIDER replaced by its id); the
  // web view catches it, so nothing is loaded from it.
  static constexpr char kSocialRedirectURISetting[] = "socialRedirectURI";
  static constexpr char kDefaultSocialRedirectURI[] = "https://signin.folivo.invalid/social/PROVIDER";
  // The error a social sign-in ends with when it is not set up: its
  // message has been shown already.
  static constexpr const char* kSocialErrorDomain = pods::kQuendalAuthErrorDomain;
  static constexpr long kSocialNotSetUpCode = pods::kQuendalAuthErrorCodeSocialNotSetUp;
  static bool isNotSetUp(const platform::Error& error);
  // After the identity service's sign-in ended with error: says why, in
  // an alert ("Cloud services are not set up on this computer", with what
  // is wrong with services.json, or the service's own words); the user's
  // cancel, and a social sign-in not set up (said already), say nothing.
  static void presentSignInFailure(const platform::Error& error);

  explicit KNServicesSignInScreens(pods::ZFKIMS& ims);
  // Installs the app's screens into the app's sign-in manager.
  static void install();

  void presentSignIn(bool sign_up, folivo::SVCompletion completion) override;
  void presentCloudWebPage(folivo::SVSuccess completion, folivo::SVSuccess cancel) override;
  void presentSocialSignIn(const std::string& provider, folivo::SVCompletion completion) override;

  // The provider's client id; empty when not set.
  static std::string clientIDForProvider(const std::string& provider);
  // The network's redirect for its sign-in page.
  static std::string redirectURIForProvider(const std::string& provider);

 private:
  pods::ZFKIMS& ims_;
};

}  // namespace app
