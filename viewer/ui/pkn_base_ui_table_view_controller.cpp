/*
 * Builds a table as the controller's whole view, settles its row height after loading, and lets
 * the force-dismiss-modals notice close the screen if the flag allows it.
 */
#include "viewer/ui/pkn_base_ui_table_view_controller.h"

#include "platform/dispatch/notification_center.h"
#include "pods/building-blocks/ui/ui_categories.h"
#include "viewer/ui/pkn_base_ui.h"

namespace folivo {

platform::ui::Color PKNBaseUITableViewControllerConstants::cellSelectedColor() {
  return pods::colorFromHexRGB(0xF5F5F5, 1);
}

void PKNBaseUITableViewController::LoadView() {
  table_ = std::make_shared<platform::ui::TableView>();
  table_->row_height = initial_row_height_;
  set_view(table_);
}

void PKNBaseUITableViewController::ViewDidLoad() {
  ViewController::ViewDidLoad();
  // Only the automatic value is replaced: an initial row height of 60 set in LoadView stays 60.
  if (table_->row_height == platform::ui::TableView::kAutomaticDimension)
    table_->row_height = PKNBaseUITableViewControllerConstants::defaultRowHeight();
  // Needs a shared owner, so it is done here and not in a constructor.
  force_dismiss_ = platform::dispatch::NotificationCenter::Default().AddObserver<PKNBaseUITableViewController>(
      std::static_pointer_cast<PKNBaseUITableViewController>(shared_from_this()),
      UIApplicationConstants::notificationForceDismissModals(), nullptr, nullptr,
      [](PKNBaseUITableViewController& c, const platform::dispatch::Notification&) { c.forceDismiss(); });
}

void PKNBaseUITableViewController::forceDismiss() {
  if (dismissOnForceDismissUIElement) Dismiss(false);
}

}  // namespace folivo
