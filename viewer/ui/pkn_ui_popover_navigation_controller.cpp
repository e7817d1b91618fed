// The outline menu's popover navigation controller.
#include "viewer/ui/pkn_ui_popover_navigation_controller.h"

#include "pods/building-blocks/ui/view_controller_utilities.h"

namespace folivo {

namespace ui = platform::ui;

// Builds a navigation controller around the table of one cookie and presents it as a popover from
// a bar button. The controller is both the popover's delegate and the table's dismiss target, so a
// change of size class and a close from the table come back here. It owns the root table, which
// refers back to it only weakly.
std::shared_ptr<PKNUIPopoverNavigationController> PKNUIPopoverNavigationController::initWithCookie(
    PKNUITableViewOpaqueCookie cookie, std::weak_ptr<PKNCookieTableViewDelegate> delegate) {
  std::shared_ptr<PKNUIPopoverNavigationController> navigation(new PKNUIPopoverNavigationController(nullptr));
  // The navigation object is passed twice: as the target of dismiss and as the stack that deeper
  // levels are pushed on. Both need an existing shared_ptr, so this cannot move into the
  // constructor.
  navigation->table_ = PKNUITableViewController::initWithCookie(
      cookie, std::move(delegate), std::static_pointer_cast<PKNUITableViewDelegate>(navigation), navigation);
  navigation->SetViewControllers({navigation->table_}, false);
  return navigation;
}

void PKNUIPopoverNavigationController::ViewDidLoad() {
  PKNBaseUINavigationController::ViewDidLoad();
  // Closed when another application hands over a file.
  set_may_be_dismissed(true);
}

void PKNUIPopoverNavigationController::presentFromBarButtonItem(const std::shared_ptr<ui::BarButtonItem>& item) {
  modal_presentation_style = ui::PresentationStyle::kPopover;
  ui::PopoverPresentationController* popover = popover_presentation_controller();
  popover->permitted_arrow_directions = ui::kArrowDown;
  popover->set_bar_button_item(item);
  popover->set_delegate(std::static_pointer_cast<ui::PopoverPresentationController::Delegate>(
      std::static_pointer_cast<PKNUIPopoverNavigationController>(shared_from_this())));
  resize();
  pods::frontmostPresentViewController(shared_from_this(), true, __FILE__, __LINE__, false);
}

ui::PresentationStyle PKNUIPopoverNavigationController::AdaptivePresentationStyle(const ui::TraitCollection& traits) {
  // One compact dimension is enough: a regular width with a compact height also gives full screen.
  const bool compact = traits.horizontal == ui::SizeClass::kCompact || traits.vertical == ui::SizeClass::kCompact;
  // Full screen has no outside to tap: the Close button is the way out.
  table_->navigation_item().right_items =
      compact ? std::vector<std::shared_ptr<ui::BarButtonItem>>{table_->closeButton()}
              : std::vector<std::shared_ptr<ui::BarButtonItem>>{};
  // The root table's items were replaced just above, in either direction, so the bars are
  // refreshed before the style is returned.
  UpdateBars();
  return compact ? ui::PresentationStyle::kFullScreen : ui::PresentationStyle::kPopover;
}

// Resizes the root table only; a pushed table sizes itself when it is made.
void PKNUIPopoverNavigationController::resize() { table_->resizeTableViewInPopoverAndAdjustBouncing(); }

void PKNUIPopoverNavigationController::dismiss() { Dismiss(true); }

}  // namespace folivo
