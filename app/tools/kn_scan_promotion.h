// What the scan tool asks before it starts the app's own scan flow: is
// the companion scan app there to launch, and is its download screen due
// first. The app integration answers the first two; the promotion's rules
// (how often the screen may come, the banner that leads to it) belong to
// the service screens, which install their answer at start. Until then
// the default answers: no scan app, no screen due.
#pragma once

#include <functional>
#include <memory>

namespace platform::ui {
class ViewController;
}

namespace app {

class KNScanPromotion {
 public:
  virtual ~KNScanPromotion() = default;
  // The installed answer, else the default.
  static KNScanPromotion& shared();
  // Installs it (null: the default again); answers the previous one.
  static std::shared_ptr<KNScanPromotion> install(std::shared_ptr<KNScanPromotion> promotion);

  virtual bool isScanAppInstalled() { return false; }
  // Scanning and the scan app's integration allowed by the managed
  // configuration.
  virtual bool scanIsEnabled() { return false; }
  virtual void launchScanApp() {}
  // Whether the scan banner's button led here (the flag is cleared).
  virtual bool takeScanBannerButtonTapped() { return false; }
  virtual bool shouldShowScanAppDownloadScreen() { return false; }
  // Presents the download screen over the controller; skip runs once the
  // user chose to scan without the app.
  virtual void presentScanAppDownloadFromViewController(platform::ui::ViewController& from,
                                                        std::function<void()> skip) {}
};

}  // namespace app
