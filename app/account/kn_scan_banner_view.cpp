// The scan banner's views, content by kind, buttons and refreshing.
#include "app/account/kn_scan_banner_view.h"

#include "app/account/kn_scan_promotion_utils.h"
#include "app/browser/pkn_file_list_view_controller.h"
#include "app/strings/kn_string.h"
#include "app/tools/kn_tool.h"
#include "app/tools/pkn_app_delegate_constants.h"
#include "platform/ui/application.h"
#include "pods/building-blocks/ui/image_utilities.h"

namespace app {

namespace ui = platform::ui;

// Builds the banner and keeps its content in step with the promotion's current kind. The factory
// creates the subviews, fills them through updateBannerContent(), and then wires the two buttons
// and the two refresh sources. Both sources lead to refreshFromObserver(), which updates the
// content first and then lets go of the source that fired if the download screen's count is spent.
// Taps go out through the two completions given to the factory; the banner itself neither scans
// nor removes itself.
KNScanBannerView::KNScanBannerView() : ui::View(ui::Rect(0, 0, 320, bannerHeight)) {}

std::shared_ptr<KNScanBannerView> KNScanBannerView::initWithScanButtonCompletion(std::function<void()> scan,
                                                                                 std::function<void()> close) {
  // The constructor is private, so make_shared could not call it.
  std::shared_ptr<KNScanBannerView> banner(new KNScanBannerView);
  banner->set_accessibility_identifier("KNScanBannerView");
  banner->cameraIcon = std::make_shared<ui::ImageView>(ui::Rect(16, 16, 22, 22));
  banner->bannerTitleLabel = std::make_shared<ui::Label>(ui::Rect(50, 12, 200, 20));
  banner->bannerDescriptionLabel = std::make_shared<ui::Label>(ui::Rect(50, 34, 200, 40));
  banner->bannerDescriptionLabel->set_number_of_lines(0);
  banner->scanButton = std::make_shared<pods::BBRectangleButton>(ui::Rect(190, 50, 100, 36));
  banner->closeButton = std::make_shared<pods::BBNoSlopUIButton>(ui::Rect(288, 4, 28, 28));
  // One device pixel high: at a scale of 2 the line is 0.5 points.
  banner->topSeparator = std::make_shared<ui::View>(ui::Rect(0, 0, 320, 1 / ui::Screen::Main().scale()));
  banner->topSeparator->set_background_color(ui::Color::Rgb(0xcc / 255.0, 0xcc / 255.0, 0xcc / 255.0));
  for (const std::shared_ptr<ui::View>& view :
       std::initializer_list<std::shared_ptr<ui::View>>{banner->topSeparator, banner->cameraIcon, banner->bannerTitleLabel,
                                                        banner->bannerDescriptionLabel, banner->scanButton,
                                                        banner->closeButton})
    banner->AddSubview(view);
  // Comes after the subviews are created, since it writes to the icon, the labels and the scan
  // button without checking them for null.
  banner->updateBannerContent();
  banner->bannerTitleLabel->set_text_color(PKNAppDelegateConstants::labelTextColor());
  banner->bannerDescriptionLabel->set_text_color(PKNAppDelegateConstants::labelTextColor());
  banner->scanButton->setStyle(pods::BBRectangleButton::kFilled);
  banner->scanButton->setCornerRadius(cornerRadius);
  banner->closeButton->set_tint_color(closeButtonIconColor());
  banner->closeButton->SetImage(pods::imageNamed("Close", KNTool::imagesFolder()));
  banner->closeButton->set_accessibility_label(KNString::IDS_CLOSE_STR());
  banner->set_background_color(bannerBackgroundColor());
  banner->scan_button_completion_ = std::move(scan);
  banner->close_button_completion_ = std::move(close);
  // The banner owns the buttons and observers that hold these handlers. A strong pointer in them
  // would form a cycle and the banner would never be freed; with the weak one, a late event finds
  // nothing to lock and does nothing.
  const std::weak_ptr<KNScanBannerView> weak = banner;
  banner->scanButton->AddAction(ui::ControlEvent::kTouchUpInside, [weak](ui::Control&) {
    if (auto self = weak.lock()) self->scanButtonTapped();
  });
  banner->closeButton->AddAction(ui::ControlEvent::kTouchUpInside, [weak](ui::Control&) {
    if (auto self = weak.lock()) self->closeButtonTapped();
  });
  // The handle is kept so that refreshFromObserver() can end this subscription on its own; it also
  // answers observingBannerWillAppear().
  banner->banner_will_appear_ = banner->observers_.addManagedObserverForName(
      PKNFileListViewController::notificationBannerWillAppear(), [weak](const platform::dispatch::Notification&) {
        if (auto self = weak.lock()) self->refreshFromObserver(false);
      });
  // The flag passed on says which source fired, not whether the network is up; the handler ignores
  // that value because the promotion rules ask for it again.
  banner->reachability_ = std::make_unique<KNReachabilityObservation>([weak](bool) {
    if (auto self = weak.lock()) self->refreshFromObserver(true);
  });
  return banner;
}

void KNScanBannerView::refreshFromObserver(bool reachability) {
  // Runs before the count is looked at, so the event that ends a subscription still brings the
  // content up to date.
  updateBannerContent();
  // Once the download screen is spent the kind no longer changes.
  if (scanAppDownloadScreenDisplayRemainingCount.get() >= 1) return;
  // Each source ends on its own next event. With the count at 0, a list's notification drops that
  // observer, while the reachability one stays until the network next changes.
  if (reachability) {
    reachability_.reset();
  } else if (banner_will_appear_) {
    banner_will_appear_->remove();
    banner_will_appear_.reset();
  }
}

// Reads the kind once and derives everything from it, so icon, texts and button cannot describe
// different promotions. Calling it again is harmless: it overwrites the same properties and adds
// no views.
void KNScanBannerView::updateBannerContent() {
  const KNScanPromotionUtils& utils = KNScanPromotionUtils::shared();
  const KNScanBannerPromotionType kind = utils.scanBannerPromotionType();
  const bool tool = kind == KNScanBannerPromotionTypeScanTool;
  // A value outside the three kinds leaves the previous content standing.
  if (kind != KNScanBannerPromotionTypeDownloadScanApp && kind != KNScanBannerPromotionTypeOpenScanApp && !tool) return;
  icon_name_ = tool ? "Icon_R7Scan" : "S_ScanCamera_22";
  cameraIcon->set_image(pods::imageNamed(icon_name_, KNTool::imagesFolder()));
  cameraIcon->set_tint_color(tool ? scanToolCameraIconColor() : scanAppCameraIconColor());
  bannerTitleLabel->set_text(tool ? KNString::IDS_SCAN_PROMOTIONAL_BANNER_TITLE()
                                  : KNString::IDS_SCAN_APP_PROMOTIONAL_BANNER_TITLE());
  // The tablet question matters for the scan app's two kinds alone; the built-in scanner has one
  // text for both devices.
  bannerDescriptionLabel->set_text(tool ? KNString::IDS_SCAN_PROMOTIONAL_BANNER_MESSAGE_REGULAR()
                                   : utils.isTablet() ? KNString::IDS_SCAN_APP_PROMOTIONAL_BANNER_MESSAGE_IPAD_REGULAR()
                                                      : KNString::IDS_SCAN_APP_PROMOTIONAL_BANNER_MESSAGE_IPHONE_REGULAR());
  // Opening the scan app and using the built-in scanner share a button text; downloading has its
  // own.
  const std::string button = kind == KNScanBannerPromotionTypeDownloadScanApp
                                 ? KNString::IDS_LEARN_MORE_BUTTON_STR()
                                 : KNString::IDS_SCAN_PROMOTIONAL_BANNER_BUTTON_OTHER_STR();
  scanButton->SetTitle(button);
  scanButton->set_accessibility_label(button);
  // Copied from the labels, so these must follow the set_text() calls above or they would announce
  // the previous kind.
  bannerTitleLabel->set_accessibility_label(bannerTitleLabel->text());
  bannerDescriptionLabel->set_accessibility_label(bannerDescriptionLabel->text());
}

void KNScanBannerView::scanButtonTapped() {
  // An empty std::function throws when called, so a banner made without this completion ignores
  // the tap.
  if (scan_button_completion_) scan_button_completion_();
}

void KNScanBannerView::closeButtonTapped() {
  // Taking the banner off the list is left to the completion; the one bannerView() supplies posts
  // a notification for that.
  if (close_button_completion_) close_button_completion_();
}

}  // namespace app
