// One linked Dropbox account: its e-mail address, and disconnecting it from
// this computer after a confirmation. Opened from the account's row of the
// My Account screen; without an account it leaves at once.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "platform/ui/alert_controller.h"
#include "platform/ui/table_view.h"
#include "viewer/ui/pkn_base_ui_table_view_controller.h"

namespace app {

class PKNServicesDropboxSettingsViewController : public folivo::PKNBaseUITableViewController,
                                                 public platform::ui::CellListView::DataSource,
                                                 public platform::ui::CellListView::Delegate {
 public:
  static platform::ui::Color servicesDropboxSettingsBackgroundColor();
  static platform::ui::Color servicesDropboxSettingsDisconnectButtonColor();

  std::optional<std::string> dropboxAccountId;
  std::function<bool()> isTablet;

  PKNServicesDropboxSettingsViewController();
  void ViewDidLoad() override;
  // The disconnect prompt: an alert on a tablet, an action sheet on a phone.
  std::shared_ptr<platform::ui::AlertController> showDisconnectPrompt();

  int NumberOfSections(platform::ui::CellListView&) override { return 2; }
  int NumberOfItems(platform::ui::CellListView&, int) override { return 1; }
  std::shared_ptr<platform::ui::ListCell> CellForItem(platform::ui::CellListView&,
                                                      const platform::ui::IndexPath& path) override;
  void DidSelectItem(platform::ui::CellListView&, const platform::ui::IndexPath& path) override;
};

}  // namespace app
