// The scan promotion's rules, banner factory and analytics.
#include "app/account/kn_scan_promotion_utils.h"

#include "app/account/kn_scan_banner_view.h"
#include "app/analytics/kn_zfk_analytics.h"
#include "app/browser/pkn_file_list_view_controller.h"
#include "app/files/kn_emm_feature_trevix.h"
#include "platform/dispatch/notification_center.h"
#include "platform/net/reachability.h"

namespace app {
namespace {

// Without a managed configuration every switch reads off.
bool Managed(bool (KNEMMFeatureTrevix::*allowed)() const) {
  // Looked up on every call, so installing or removing the feature set counts from the next
  // question on. The null test must come before the member call.
  const KNEMMFeatureTrevix* features = KNEMMFeatureTrevix::installed();
  return features && (features->*allowed)();
}

// Calling an empty std::function throws, so an unset answer becomes the fallback here.
bool Ask(const std::function<bool()>& answer, bool fallback) { return answer ? answer() : fallback; }

}  // namespace

KNScanPromotionUtils& KNScanPromotionUtils::shared() {
  static KNScanPromotionUtils utils;
  return utils;
}

bool KNScanPromotionUtils::isScanAppInstalled() const { return Ask(environment_.isScanAppInstalled, false); }
bool KNScanPromotionUtils::isTablet() const { return Ask(environment_.isTablet, false); }
bool KNScanPromotionUtils::remoteSwitchOn() const { return Ask(environment_.scanAppIntegrationFeatureEnabled, false); }

// Says nothing about the remote switch or the remaining count: with the switch off it can still be
// true, and callers add those conditions themselves.
bool KNScanPromotionUtils::canInstallScanApp() const {
  // The brackets round the network choice matter: the conditional operator binds looser than &&,
  // so without them the managed switch would apply to one branch only.
  return !isScanAppInstalled() && scanAppSystemRequirementsAreMet() &&
         (environment_.networkReachable ? environment_.networkReachable()
                                        : platform::net::Reachability::Shared().IsReachable()) &&
         Managed(&KNEMMFeatureTrevix::scanIsEnabled);
}

bool KNScanPromotionUtils::canShowBanner() const {
  // The last fallback is true, unlike the other answers, so an environment that leaves it unset
  // does not hide the banner.
  return !scanBannerVersion2Dismissed.get() && Managed(&KNEMMFeatureTrevix::scanToPDFIsEnabled) &&
         Ask(environment_.updatedScanAppIntegrationFeatureSwitchInThisSession, true);
}

// The order of the rules decides. The remote switch comes first, so with it off even an installed
// scan app gets the built-in scanner's banner. The built-in scanner is also the fallback of the
// later rules.
KNScanBannerPromotionType KNScanPromotionUtils::scanBannerPromotionType() const {
  if (!remoteSwitchOn()) return KNScanBannerPromotionTypeScanTool;
  if (canInstallScanApp() && scanAppDownloadScreenDisplayRemainingCount.get() > 0)
    return KNScanBannerPromotionTypeDownloadScanApp;
  // Also reached when the app could be installed but the count is spent: not installed, count 0
  // gives the scanner.
  if (!isScanAppInstalled()) return KNScanBannerPromotionTypeScanTool;
  return Managed(&KNEMMFeatureTrevix::scanAppIntegrationIsEnabled) ? KNScanBannerPromotionTypeOpenScanApp
                                                                   : KNScanBannerPromotionTypeScanTool;
}

// The same three conditions that make scanBannerPromotionType() answer with the download kind, so
// screen and banner agree.
bool KNScanPromotionUtils::shouldShowScanAppDownloadScreen() const {
  return scanAppDownloadScreenDisplayRemainingCount.get() > 0 && canInstallScanApp() && remoteSwitchOn();
}

void KNScanPromotionUtils::presentScanAppDownloadFromViewController(platform::ui::ViewController& from,
                                                                    std::function<void()> skip) {
  if (environment_.presentDownloadScreen) environment_.presentDownloadScreen(from, std::move(skip));
  // Starting from the default 3, three showings leave 0. Nothing here checks the count, so callers
  // ask shouldShowScanAppDownloadScreen() first.
  scanAppDownloadScreenDisplayRemainingCount.set(scanAppDownloadScreenDisplayRemainingCount.get() - 1);
  KNZFKAnalytics::Track("Scan:Scan Promotion:Scan Promotion Shown");
}

std::shared_ptr<KNScanBannerView> KNScanPromotionUtils::bannerView() {
  if (!canShowBanner()) return nullptr;
  // The closures capture nothing and go through shared() when tapped, so an environment set after
  // the banner was made is the one used.
  auto banner = KNScanBannerView::initWithScanButtonCompletion(
      [] {
        analyticsScanBannerScanButtonTapped.set(true);
        const auto& scan = KNScanPromotionUtils::shared().environment().handleScanToPDFWorkflow;
        if (scan) scan();
      },
      [] {
        // Stored before the notification goes out, so a list that asks for a banner in response
        // gets none.
        scanBannerVersion2Dismissed.set(true);
        platform::dispatch::NotificationCenter::Default().Post(PKNFileListViewController::notificationBottomBannerRemoval());
        // The kind is worked out afresh at closing. A banner shown as "Learn More" can be reported
        // closed as "Scan Now" if the network went away in between.
        KNScanPromotionUtils::shared().trackAnalyticsForBannerClosed();
      });
  // Counted when the banner is made, which need not be when it appears; a refused banner returned
  // earlier and is not counted.
  trackAnalyticsForBannerShown();
  return banner;
}

void KNScanPromotionUtils::trackAnalyticsForBannerShown() const {
  switch (scanBannerPromotionType()) {
    case KNScanBannerPromotionTypeDownloadScanApp:
      KNZFKAnalytics::Track("Scan:Scan Promotion:Learn More Banner Shown");
      break;
    case KNScanBannerPromotionTypeOpenScanApp:
      KNZFKAnalytics::Track("Scan:Scan Promotion:Scan Now Banner Shown For Scan App");
      break;
    case KNScanBannerPromotionTypeScanTool:
      KNZFKAnalytics::Track("Scan:Scan Promotion:Scan Now Banner Shown For Scan Component");
      break;
  }
}

void KNScanPromotionUtils::trackAnalyticsForBannerClosed() const {
  switch (scanBannerPromotionType()) {
    case KNScanBannerPromotionTypeDownloadScanApp:
      KNZFKAnalytics::Track("Scan:Scan Promotion:Learn More Banner Closed");
      break;
    case KNScanBannerPromotionTypeOpenScanApp:
    case KNScanBannerPromotionTypeScanTool:
      // Here the text depends on whether the scan app is installed, not on the kind: the built-in
      // scanner's banner reports "Installed" when the app is there but the remote switch is off.
      KNZFKAnalytics::Track(isScanAppInstalled() ? "Scan:Scan Promotion:Scan Now Banner Closed When Scan App Installed"
                                                 : "Scan:Scan Promotion:Scan Now Banner Closed When Scan App Not Installed");
      break;
  }
}

}  // namespace app
