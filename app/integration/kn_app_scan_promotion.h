// The scan tool's questions answered by the app integration: the
// companion scan app is there when the desktop has a handler for its
// scheme, and its download screen is due when there is a store page to
// send the user to (the setting "scanAppStorePage") and the remote
// scan-app switch is on. How often the screen may come and the banner
// that leads to it are the service screens' rules, which replace this
// answer once they exist.
#pragma once

#include "app/tools/kn_scan_promotion.h"

namespace app {

class KNAppScanPromotion : public KNScanPromotion {
 public:
  bool isScanAppInstalled() override;
  bool scanIsEnabled() override;
  void launchScanApp() override;
  bool shouldShowScanAppDownloadScreen() override;
  // The download screen, animated over the controller; the event of its showing.
  void presentScanAppDownloadFromViewController(platform::ui::ViewController& from,
                                                std::function<void()> skip) override;
};

}  // namespace app
