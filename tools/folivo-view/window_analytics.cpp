/*
 * Seeds the window's settings with the stored analytics keys, then installs a process-wide
 * function bridge and builds the analytics object over a new client; the finish call undoes the
 * bridge.
 */
#include "tools/folivo-view/window_analytics.h"

#include "platform/net/http_client.h"
#include "pods/analytics-client/analytics_helpers.h"
#include "pods/analytics-client/mobile_config.h"
#include "pods/analytics-client/qnl_mobile.h"
#include "pods/analytics-client/ui/qnl_toolkit_application_functionality.h"

namespace folivo {

void CopyAnalyticsSettings(const platform::settings::UserDefaults& stored, platform::settings::UserDefaults& window) {
  // A key absent from the stored settings is skipped, so whatever the window's store holds for it
  // stays.
  for (const char* key : {pods::userOptInStatus.name().c_str(), pods::kAnalyticsConfigPathSetting,
                          platform::net::kCAFileSetting, app::KNZFKAnalytics::kCohortGroupDefaultsKey,
                          app::ZFKAnalaytics3OptInStatusMigrated.name().c_str(), app::previousUserOptInStatus.name().c_str()})
    if (const auto value = stored.ObjectForKey(key)) window.SetObject(key, *value);
}

std::shared_ptr<app::KNZFKAnalytics> MakeWindowAnalytics() {
  pods::QNLAppOnlyFuncBridge::install(std::make_shared<pods::QNLToolkitApplicationFunctionality>());
  return app::KNZFKAnalytics::Make(std::make_shared<pods::QNLMobileClient>());
}

void FinishWindowAnalytics() {
  // Without a shared analytics object there is no wait.
  if (app::KNZFKAnalytics::shared()) pods::QNLMobile::waitUntilIdle(5);
  // Removed only after the wait, so the bridge stays installed while the client drains.
  pods::QNLAppOnlyFuncBridge::install(nullptr);
}

}  // namespace folivo
