/*
 * Keeps a refreshing flag and a spinner child view in step: beginning and ending change both, and
 * do nothing when already in that state.
 */
#include "platform/ui/refresh_control.h"

namespace platform::ui {

RefreshControl::RefreshControl() : spinner_(std::make_shared<ActivityIndicator>()) {
  AddSubview(spinner_);
  set_accessibility_label("Refresh");
  set_is_accessibility_element(true);
}

void RefreshControl::BeginRefreshing() {
  if (refreshing_) return;
  refreshing_ = true;
  spinner_->StartAnimating();
}

void RefreshControl::EndRefreshing() {
  if (!refreshing_) return;
  refreshing_ = false;
  spinner_->StopAnimating();
}

void RefreshControl::Trigger() {
  if (refreshing_ || !enabled()) return;
  // Begun before the event goes out, so a handler that calls EndRefreshing at once finds the flag
  // set and stops the spinner.
  BeginRefreshing();
  SendActions(ControlEvent::kValueChanged);
}

void RefreshControl::LayoutSubviews() { spinner_->set_center(bounds().Center()); }

}  // namespace platform::ui
