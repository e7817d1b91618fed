/*
 * Builds the bar's one button, wires its tap and keeps its look in step with the start and end of
 * a tool-switcher hold. LoadView makes the button; the tap and both notifications then come back
 * through a weak pointer, so they do nothing once the controller is gone. setEnabled changes touch
 * handling and colour together, so a grey bar is also one that ignores taps.
 */
#include "app/shell/kn_top_auxiliary_bar_view_controller.h"

#include "platform/dispatch/dispatch_queue.h"
#include "pods/building-blocks/ui/ui_categories.h"
#include "viewer/ui/pkn_base_ui.h"

namespace app {

platform::ui::Color KNTopAuxiliaryBarViewController::enabledBackgroundColor() {
  return pods::colorFromHexRGB(0x1081DE, 1.0);
}

platform::ui::Color KNTopAuxiliaryBarViewController::disabledBackgroundColor() {
  return pods::colorFromHexRGB(0xBFBFBF, 1.0);
}

KNTopAuxiliaryBarViewController::KNTopAuxiliaryBarViewController(std::string title) : bar_title_(std::move(title)) {}

void KNTopAuxiliaryBarViewController::LoadView() {
  button_ = std::make_shared<platform::ui::Button>();
  button_->set_font(platform::ui::Font::System(fontSize()));
  button_->SetTitle(bar_title_);
  // White reads on both the blue and the grey background.
  button_->SetTitleColor(platform::ui::Color::White());
  button_->set_accessibility_label(bar_title_);
  // The host may keep the view longer than the bar: both hold it weakly.
  auto weak = std::weak_ptr<ViewController>(weak_from_this());
  button_->AddAction(platform::ui::ControlEvent::kTouchUpInside, [weak](platform::ui::Control&) {
    if (auto self = std::static_pointer_cast<KNTopAuxiliaryBarViewController>(weak.lock())) self->tapped();
  });
  setEnabled(true);
  // The host gives the view its frame and the button fills it.
  set_view(button_);
  using folivo::PKNPreventToolSwitcher;
  // Makes one handler per notification: follow(false) greys the bar when a hold begins,
  // follow(true) brings it back when the hold ends. The flag is captured by value because the
  // handlers outlive this call.
  const auto follow = [weak](bool enabled) {
    return [weak, enabled](const platform::dispatch::Notification&) {
      if (auto self = std::static_pointer_cast<KNTopAuxiliaryBarViewController>(weak.lock())) self->setEnabled(enabled);
    };
  };
  observers_.addManagedObserverForName(PKNPreventToolSwitcher::notificationPreventToolSwitcherBegin(), nullptr,
                                       &platform::dispatch::MainQueue(), follow(false));
  observers_.addManagedObserverForName(PKNPreventToolSwitcher::notificationPreventToolSwitcherEnd(), nullptr,
                                       &platform::dispatch::MainQueue(), follow(true));
}

void KNTopAuxiliaryBarViewController::setEnabled(bool enabled) {
  // A call before LoadView has no button to change and is dropped; LoadView itself then starts the
  // bar enabled.
  if (!button_) return;
  button_->set_user_interaction_enabled(enabled);
  button_->set_tint_color(platform::ui::Color::White());
  button_->set_background_color(enabled ? enabledBackgroundColor() : disabledBackgroundColor());
}

void KNTopAuxiliaryBarViewController::tapped() {
  if (action_block_) action_block_();
}

}  // namespace app
