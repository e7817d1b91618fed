/*
 * Both queries here are forwarded to the shared sign-in manager when asked; no sign-in state is
 * kept.
 */
#include "app/shell/kn_analytics_cloud_account.h"

#include "services/cloud/sv_services_auth_manager.h"

namespace app {

bool KNAnalyticsCloudAccount::isSignedIn() const { return folivo::SVServicesAuthManager::shared().isSignedIn(); }

std::optional<std::string> KNAnalyticsCloudAccount::quendalID() const {
  return folivo::SVServicesAuthManager::shared().quendalID();
}

}  // namespace app
