// The scan banner at the bottom of the Recent and Documents lists: a
// camera icon, a title and description, an action button and a close
// button, with the content of the current promotion kind. It refreshes
// itself when a list is about to show its banners and when the network
// comes or goes, until the download screen's count is used up.
#pragma once

#include <functional>
#include <memory>

#include "app/account/kn_services_web_pages.h"
#include "platform/ui/button.h"
#include "platform/ui/label.h"
#include "platform/ui/view.h"
#include "pods/building-blocks/managed_observers.h"
#include "pods/building-blocks/ui/controls.h"
#include "pods/building-blocks/ui/navigation_base.h"

namespace app {

class KNScanBannerView : public platform::ui::View {
 public:
  static constexpr double cornerRadius = 18;
  static constexpr double bannerHeight = 88;
  static platform::ui::Color scanAppCameraIconColor() { return platform::ui::Color::Rgb(0x70 / 255.0, 0x70 / 255.0, 0x70 / 255.0); }
  static platform::ui::Color scanToolCameraIconColor() { return platform::ui::Color::Rgb(0x21 / 255.0, 0x75 / 255.0, 0xc8 / 255.0); }
  static platform::ui::Color closeButtonIconColor() { return platform::ui::Color::Rgb(0x97 / 255.0, 0x97 / 255.0, 0x97 / 255.0); }
  static platform::ui::Color bannerBackgroundColor() { return platform::ui::Color::Rgb(0xee / 255.0, 0xf7 / 255.0, 1.0); }

  static std::shared_ptr<KNScanBannerView> initWithScanButtonCompletion(std::function<void()> scan,
                                                                        std::function<void()> close);
  std::string DebugName() const override { return "KNScanBannerView"; }

  void updateBannerContent();
  void scanButtonTapped();
  void closeButtonTapped();

  std::shared_ptr<platform::ui::ImageView> cameraIcon;
  std::shared_ptr<platform::ui::Label> bannerTitleLabel;
  std::shared_ptr<platform::ui::Label> bannerDescriptionLabel;
  std::shared_ptr<pods::BBRectangleButton> scanButton;
  std::shared_ptr<pods::BBNoSlopUIButton> closeButton;
  std::shared_ptr<platform::ui::View> topSeparator;
  // The icon's name as last set ("S_ScanCamera_22" or "Icon_R7Scan").
  const std::string& cameraIconName() const { return icon_name_; }
  bool observingBannerWillAppear() const { return banner_will_appear_ != nullptr; }
  bool observingReachability() const { return reachability_ != nullptr; }

 private:
  KNScanBannerView();
  void refreshFromObserver(bool reachability);

  std::function<void()> scan_button_completion_;
  std::function<void()> close_button_completion_;
  std::string icon_name_;
  pods::BBObserverManager observers_{this};
  std::shared_ptr<pods::BBManagedObserver> banner_will_appear_;
  std::unique_ptr<KNReachabilityObservation> reachability_;
};

}  // namespace app
