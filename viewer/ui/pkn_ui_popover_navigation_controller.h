// The navigation controller in the outline menu's popover: it stacks the
// drill-down tables, starting with the root level's. In a compact size
// class it is shown full screen, with the root table's Close button; as a
// popover the button is hidden (a tap outside closes it).
#pragma once

#include <memory>

#include "platform/ui/bar_button_item.h"
#include "platform/ui/popover_presentation_controller.h"
#include "viewer/ui/pkn_base_ui.h"
#include "viewer/ui/pkn_ui_table_view_controller.h"

namespace folivo {

class PKNUIPopoverNavigationController final : public PKNBaseUINavigationController,
                                               public PKNUITableViewDelegate,
                                               public platform::ui::PopoverPresentationController::Delegate {
 public:
  static std::shared_ptr<PKNUIPopoverNavigationController> initWithCookie(
      PKNUITableViewOpaqueCookie cookie, std::weak_ptr<PKNCookieTableViewDelegate> delegate);

  const std::shared_ptr<PKNUITableViewController>& tableViewController() const { return table_; }
  // As a popover pointing down at the item, through the frontmost
  // presenting controller, without animation.
  void presentFromBarButtonItem(const std::shared_ptr<platform::ui::BarButtonItem>& item);
  void resize();
  void dismiss() override;

  void ViewDidLoad() override;
  platform::ui::PresentationStyle AdaptivePresentationStyle(const platform::ui::TraitCollection& traits) override;

 private:
  using PKNBaseUINavigationController::PKNBaseUINavigationController;
  std::shared_ptr<PKNUITableViewController> table_;
};

}  // namespace folivo
