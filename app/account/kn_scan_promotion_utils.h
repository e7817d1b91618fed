// The promotion of scanning: which banner the file lists show at their
// bottom (learn about the separate scan app, open it, or use this app's
// own scanner), whether it may be shown at all, the download screen's
// rule and count, and the promotion's analytics.
//
// There is no separate scan app on this desktop: unless the app installs
// other answers, the scan app is never installed and the remote switch
// for it is off, so the banner offers the built-in scanner. Main thread
// only.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "platform/ui/view_controller.h"
#include "pods/building-blocks/prefs.h"

namespace app {

class KNScanBannerView;

inline const pods::BBPref<pods::PrefKind::kInteger> scanAppDownloadScreenDisplayRemainingCount{
    "scanAppDownloadScreenDisplayRemainingCount", 3};
inline const pods::BBPref<pods::PrefKind::kBoolean> scanBannerVersion2Dismissed{"scanBannerVersion2Dismissed", false};
inline const pods::BBPref<pods::PrefKind::kBoolean> analyticsScanBannerScanButtonTapped{
    "analyticsScanBannerScanButtonTapped", false};

enum KNScanBannerPromotionType : std::uint32_t {
  KNScanBannerPromotionTypeDownloadScanApp = 0,
  KNScanBannerPromotionTypeOpenScanApp = 1,
  KNScanBannerPromotionTypeScanTool = 2,
};

class KNScanPromotionUtils {
 public:
  // What the layers above know; each answer unset keeps its default.
  struct Environment {
    std::function<bool()> isScanAppInstalled;                                   // default: no
    std::function<bool()> scanAppIntegrationFeatureEnabled;                     // the remote switch; default: off
    std::function<bool()> updatedScanAppIntegrationFeatureSwitchInThisSession;  // default: yes
    std::function<bool()> networkReachable;                                     // default: the monitor's answer
    std::function<bool()> isTablet;                                             // default: no
    // The download screen, with what runs when the user skips it.
    std::function<void(platform::ui::ViewController& from, std::function<void()> skip)> presentDownloadScreen;
    // The app's scan action.
    std::function<void()> handleScanToPDFWorkflow;
  };

  static KNScanPromotionUtils& shared();
  void setEnvironment(Environment environment) { environment_ = std::move(environment); }
  const Environment& environment() const { return environment_; }

  bool scanAppSystemRequirementsAreMet() const { return true; }
  bool canInstallScanApp() const;
  bool canShowBanner() const;
  KNScanBannerPromotionType scanBannerPromotionType() const;
  bool isScanAppInstalled() const;
  bool isTablet() const;
  // A new banner, or none when none may be shown.
  std::shared_ptr<KNScanBannerView> bannerView();
  void trackAnalyticsForBannerShown() const;
  void trackAnalyticsForBannerClosed() const;
  bool shouldShowScanAppDownloadScreen() const;
  void presentScanAppDownloadFromViewController(platform::ui::ViewController& from, std::function<void()> skip);

 private:
  bool remoteSwitchOn() const;
  Environment environment_;
};

}  // namespace app
