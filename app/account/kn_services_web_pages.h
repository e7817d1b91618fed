// What the services' web screens share: the navigation policy with the
// hosts they trust (the services configuration's and the web site of the
// help and marketing pages), the bundled offline page, the sign-in manager
// they ask (the app's, or a test's), reachability changes delivered on
// the main loop, and opening an address outside the app.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "platform/ui/web_view.h"
#include "pods/ims/ui/zfk_services_web_policy.h"
#include "services/cloud/sv_services_auth_manager.h"

namespace app {

class KNServicesWebPages {
 public:
  // The offline page's file and its file URL (empty when not installed).
  static std::string offlinePagePath();
  static std::string offlinePageUrl();
  // The policy for pages of these hosts and of extra_origin (a page's own).
  static pods::ZFKServicesWebPolicy policy(const std::string& extra_origin = {});
  // The app's sign-in manager unless a test installed one.
  static folivo::SVServicesAuthManager& authManager();
  static void setAuthManagerForTesting(folivo::SVServicesAuthManager* manager);
  // Usage events (and marketing-page events, "EVENT:SERVICE TYPE") to the
  // app's analytics; a test may hear them instead.
  static void trackEvent(const std::string& event);
  static void trackMarketingPageEvent(const std::string& event, const std::string& service_type);
  static void setAnalyticsForTesting(std::function<void(const std::string& event)> recorder);
  // Hands an https address to the desktop; false when nothing took it.
  static bool openOutside(const std::string& url);
};

// Reachability changes, delivered on the main loop while the holder lives.
class KNReachabilityObservation {
 public:
  explicit KNReachabilityObservation(std::function<void(bool reachable)> handler);
  ~KNReachabilityObservation();
  KNReachabilityObservation(const KNReachabilityObservation&) = delete;
  KNReachabilityObservation& operator=(const KNReachabilityObservation&) = delete;

 private:
  std::shared_ptr<std::function<void(bool)>> handler_;
  int token_ = 0;
};

}  // namespace app
