/*
 * Sizes the bar by device and orientation, and sorts its items onto two sides. An orientation
 * notice leads to SizeToFit(), whose height comes from toolbarHeight() by way of SizeThatFits().
 */
#include "viewer/ui/pkn_keyboard_toolbar.h"

#include "platform/dispatch/notification_center.h"
#include "platform/ui/application.h"
#include "pods/building-blocks/ui/ui_categories.h"
#include "viewer/core/kn_app.h"

namespace folivo {

PKNKeyboardToolbar::PKNKeyboardToolbar()
    : orientation_(platform::dispatch::NotificationCenter::Default().AddObserver(
          platform::ui::kDidChangeStatusBarOrientationNotification, nullptr, nullptr,
          [this](const platform::dispatch::Notification&) { handleOrientationDidChange(); })) {
  // Docked over the page's bottom: the page never shows through the bar,
  // which has the window's other bars' colour.
  set_background_color(platform::ui::Color::Gray(0.97));
  SizeToFit();
}

double PKNKeyboardToolbar::toolbarHeight() {
  // Get() is reached only once an application is registered; before that the orientation alone
  // decides the height.
  if (KNApp::IsRegistered() && KNApp::Get().isTablet()) return PKNKeyboardToolbarConstants::toolbarStandardHeight;
  const int orientation = pods::screenOrientation();
  return orientation == 1 || orientation == 2 ? PKNKeyboardToolbarConstants::toolbarStandardHeight
                                              : PKNKeyboardToolbarConstants::toolbariPhoneLandscapeHeight;
}

platform::ui::Size PKNKeyboardToolbar::SizeThatFits(platform::ui::Size size) const {
  return {BarView::SizeThatFits(size).width, toolbarHeight()};
}

void PKNKeyboardToolbar::handleOrientationDidChange() { SizeToFit(); }

void PKNKeyboardToolbar::setItems(std::vector<std::shared_ptr<platform::ui::BarButtonItem>> items) {
  items_ = std::move(items);
  std::vector<std::shared_ptr<platform::ui::BarButtonItem>> left, right;
  bool past_space = false;
  for (const auto& item : items_) {
    // Only the first flexible space divides the list, and it is dropped; later ones stay as
    // ordinary items on the right. From A, space, B, space, C the left gets A and the right B,
    // space, C; with no space, all go left.
    if (item->system_item() == platform::ui::BarButtonItem::SystemItem::kFlexibleSpace && !past_space) {
      past_space = true;
      continue;
    }
    (past_space ? right : left).push_back(item);
  }
  SetItems({}, std::move(left), std::move(right));
}

}  // namespace folivo
