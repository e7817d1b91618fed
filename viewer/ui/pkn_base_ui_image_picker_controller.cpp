#include "viewer/ui/pkn_base_ui_image_picker_controller.h"

#include "platform/dispatch/notification_center.h"
#include "viewer/core/kn_app.h"

namespace folivo {

void PKNBaseUIImagePickerController::ViewDidLoad() {
  NavigationController::ViewDidLoad();
  if (platform::ui::View* bar = navigation_bar()) bar->set_tint_color(platform::ui::Color::Black());
  if (platform::ui::View* bar = toolbar()) bar->set_tint_color(platform::ui::Color::Black());
  const auto self = std::static_pointer_cast<PKNBaseUIImagePickerController>(shared_from_this());
  const auto observe = [&](const std::string& name) {
    observations_.push_back(platform::dispatch::NotificationCenter::Default().AddObserver<PKNBaseUIImagePickerController>(
        self, name, nullptr, nullptr,
        [](PKNBaseUIImagePickerController& c, const platform::dispatch::Notification&) { c.forceDismiss(); }));
  };
  if (KNApp::IsRegistered() && KNApp::Get().isTablet()) observe(UIApplicationConstants::notificationForceDismissPopovers());
  observe(UIApplicationConstants::notificationForceDismissModals());
}

void PKNBaseUIImagePickerController::forceDismiss() {
  if (dismissOnForceDismissUIElement) Dismiss(false);
}

}  // namespace folivo
