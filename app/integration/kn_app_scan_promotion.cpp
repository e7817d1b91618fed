/*
 * Passes the scan tool's questions on to whatever can answer them: the integration utilities for
 * the companion app, the installed feature set for scanning, the download screen and the target
 * for the promotion. It keeps no state of its own, so the answers are asked for anew on every
 * call.
 */
#include "app/integration/kn_app_scan_promotion.h"

#include "app/analytics/kn_zfk_analytics.h"
#include "app/files/kn_emm_feature_trevix.h"
#include "app/integration/kn_app_integration_utils.h"
#include "app/integration/kn_scan_app_download_view_controller.h"
#include "app/integration/kn_zfk_target.h"
#include "pods/building-blocks/ui/view_controller_utilities.h"

namespace app {

bool KNAppScanPromotion::isScanAppInstalled() { return KNAppIntegrationUtils::shared()->isScanAppInstalled(); }

bool KNAppScanPromotion::scanIsEnabled() {
  const KNEMMFeatureTrevix* features = KNEMMFeatureTrevix::installed();
  // No installed feature set counts as scanning being off.
  return features && features->scanIsEnabled();
}

void KNAppScanPromotion::launchScanApp() { KNAppIntegrationUtils::shared()->launchScanApp(); }

bool KNAppScanPromotion::shouldShowScanAppDownloadScreen() {
  // Without a store page the target's switch is not even asked.
  return KNScanAppDownloadViewController::isPromotionAvailable() &&
         KNZFKTarget::shared()->scanAppIntegrationFeatureEnabled();
}

void KNAppScanPromotion::presentScanAppDownloadFromViewController(platform::ui::ViewController& from,
                                                                  std::function<void()> skip) {
  // The skip action moves into the new controller, which runs it after its skip button has
  // dismissed the screen.
  pods::presentViewController(
      from, KNScanAppDownloadViewController::scanAppDownloadViewControllerWithSkipDownloadAction(std::move(skip)), true,
      __FILE__, __LINE__, true);
  KNZFKAnalytics::Track(KNZFKAnalytics::SCAN_SCAN_PROMOTION_SCAN_PROMOTION_SHOWN());
}

}  // namespace app
