/*
 * Styles the picker's bars once the view has loaded and then listens for two things: a change of
 * bar style, which may clear the tints, and the dismissal notices, which end in forceDismiss. The
 * observations of both kinds are kept in one member vector.
 */
#include "viewer/ui/pkn_base_ui_image_picker_controller.h"

#include "platform/dispatch/notification_center.h"
#include "viewer/core/kn_app.h"

namespace folivo {

void PKNBaseUIImagePickerController::ViewDidLoad() {
  NavigationController::ViewDidLoad();
  const auto self = std::static_pointer_cast<PKNBaseUIImagePickerController>(shared_from_this());
  const std::weak_ptr<PKNBaseUIImagePickerController> weak = self;
  for (platform::ui::BarView* bar : {navigation_bar(), toolbar()}) {
    if (!bar) continue;
    bar->set_tint_color(platform::ui::Color::Black());
    // Weak: a bar's observer never keeps the picker alive.
    observations_.push_back(bar->Observe("barStyle", [weak](std::string_view, platform::dispatch::Change change) {
      // Other stages of the change are passed over; only once it is done does bar_style() give the
      // new value.
      if (change != platform::dispatch::Change::kDid) return;
      if (auto picker = weak.lock()) picker->handleBarStyleChanged();
    }));
  }
  if (platform::ui::View* bar = navigation_bar()) {
    using Constants = PKNBaseUIImagePickerControllerConstants;
    platform::ui::View::Shadow shadow;
    shadow.offset = Constants::shadowOffset();
    shadow.radius = Constants::shadowRadius();
    shadow.opacity = Constants::shadowOpacity();
    bar->set_shadow(shadow);
  }
  const auto observe = [&](const std::string& name) {
    observations_.push_back(platform::dispatch::NotificationCenter::Default().AddObserver<PKNBaseUIImagePickerController>(
        self, name, nullptr, nullptr,
        [](PKNBaseUIImagePickerController& c, const platform::dispatch::Notification&) { c.forceDismiss(); }));
  };
  // With no app registered the picker counts as a phone's and listens to the modal notice alone.
  if (KNApp::IsRegistered() && KNApp::Get().isTablet()) observe(UIApplicationConstants::notificationForceDismissPopovers());
  observe(UIApplicationConstants::notificationForceDismissModals());
}

void PKNBaseUIImagePickerController::handleBarStyleChanged() {
  // Both bars are checked whichever one changed. An empty colour removes the tint set in
  // ViewDidLoad.
  for (platform::ui::BarView* bar : {navigation_bar(), toolbar()})
    if (bar && bar->bar_style() == platform::ui::BarView::Style::kBlack) bar->set_tint_color(std::nullopt);
}

void PKNBaseUIImagePickerController::forceDismiss() {
  if (dismissOnForceDismissUIElement) Dismiss(false);
}

}  // namespace folivo
