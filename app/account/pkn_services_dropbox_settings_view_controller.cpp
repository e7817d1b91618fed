// The Dropbox account settings screen.
#include "app/account/pkn_services_dropbox_settings_view_controller.h"

#include "services/workflows/kn_dropbox_accounts.h"
#include "app/strings/kn_string.h"
#include "app/tools/kn_tool.h"
#include "platform/ui/label.h"
#include "platform/ui/navigation_controller.h"
#include "pods/building-blocks/ui/ui_categories.h"
#include "pods/building-blocks/ui/view_controller_utilities.h"

namespace app {

// Shows one Dropbox account as a two-section list, the email address above a button that
// disconnects it. The account id must be set before the view loads, as the screen otherwise leaves
// its navigation stack at once. Cells are built from that id on request; a tap in the second
// section brings up a prompt, and only its destructive action unlinks the account and pops the
// screen.
platform::ui::Color PKNServicesDropboxSettingsViewController::servicesDropboxSettingsBackgroundColor() {
  return pods::colorFromHexRGB(0xF1F1F1);
}

platform::ui::Color PKNServicesDropboxSettingsViewController::servicesDropboxSettingsDisconnectButtonColor() {
  return pods::colorFromHexRGB(0xFF0000);
}

// Held as a function, so it is asked whenever the prompt is shown and can be replaced by another
// answer.
PKNServicesDropboxSettingsViewController::PKNServicesDropboxSettingsViewController()
    : isTablet([] { return KNTool::deviceIsPad(); }) {}

void PKNServicesDropboxSettingsViewController::ViewDidLoad() {
  PKNBaseUITableViewController::ViewDidLoad();
  // Requires that a shared pointer already owns the controller, which is why this is done on
  // loading and not in the constructor.
  auto self = std::static_pointer_cast<PKNServicesDropboxSettingsViewController>(shared_from_this());
  tableView().set_background_color(servicesDropboxSettingsBackgroundColor());
  tableView().set_accessibility_label("Dropbox");
  tableView().set_data_source(self);
  tableView().set_list_delegate(self);
  // Outside a navigation stack there is nothing to pop, and the list then shows an empty email
  // address.
  if (!dropboxAccountId) {
    if (auto* navigation = navigation_controller()) navigation->Pop(true);
  }
}

std::shared_ptr<platform::ui::ListCell> PKNServicesDropboxSettingsViewController::CellForItem(
    platform::ui::CellListView&, const platform::ui::IndexPath& path) {
  auto cell = std::make_shared<platform::ui::TableViewCell>();
  if (path.section == 0) {
    cell->set_accessibility_identifier("DropboxSettingsCellIdentifier");
    const std::string email =
        dropboxAccountId ? folivo::KNDropboxAccounts::shared()->emailAddressForAccountId(*dropboxAccountId) : "";
    cell->text_label().set_text(KNString::IDS_DROPBOX_ACCOUNT_INFO_EMAIL());
    // The address is a label of its own beside the cell's text, so the accessibility label below
    // joins the two into one phrase.
    auto detail = std::make_shared<platform::ui::Label>(platform::ui::Rect{160, 0, 300, 44});
    detail->set_text(email);
    detail->set_text_color(platform::ui::Color::Gray(0.45));
    cell->AddSubview(detail);
    cell->set_accessibility_label(KNString::IDS_DROPBOX_ACCOUNT_INFO_EMAIL() + " " + email);
    // This row only informs, so it takes no taps.
    cell->set_user_interaction_enabled(false);
  } else {
    cell->set_accessibility_identifier("DropboxRemoveAccountCellIdentifier");
    cell->text_label().set_text(KNString::IDS_DROPBOX_ACCOUNT_DISCONNECT_FROM_DEVICE());
    cell->text_label().set_alignment(platform::ui::TextAlignment::kCenter);
    cell->text_label().set_text_color(servicesDropboxSettingsDisconnectButtonColor());
    cell->set_accessibility_label(KNString::IDS_DROPBOX_ACCOUNT_DISCONNECT_FROM_DEVICE());
  }
  return cell;
}

void PKNServicesDropboxSettingsViewController::DidSelectItem(platform::ui::CellListView&,
                                                             const platform::ui::IndexPath& path) {
  if (path.section == 1) showDisconnectPrompt();
}

// Returns the alert it has presented, so a caller can act on it.
std::shared_ptr<platform::ui::AlertController> PKNServicesDropboxSettingsViewController::showDisconnectPrompt() {
  auto alert = platform::ui::AlertController::Make(
      "", KNString::IDS_DROPBOX_ACCOUNT_DISCONNECT_FROM_DEVICE_PROMPT(),
      isTablet() ? platform::ui::AlertController::Style::kAlert : platform::ui::AlertController::Style::kActionSheet);
  // What the prompt was about when it was shown.
  const std::optional<std::string> account = dropboxAccountId;
  // Weak, so an open prompt does not keep the stack alive. If the stack is gone when the user
  // confirms, the account is still unlinked and only the pop is left out.
  std::weak_ptr<ViewController> weak_navigation;
  if (auto* navigation = navigation_controller()) weak_navigation = navigation->weak_from_this();
  alert->AddAction({KNString::IDS_DROPBOX_ACCOUNT_DISCONNECT_FROM_DEVICE(), platform::ui::AlertAction::Style::kDestructive,
                    [account, weak_navigation](const platform::ui::AlertAction&) {
                      if (account) folivo::KNDropboxAccounts::shared()->unlinkAccountId(*account);
                      if (auto navigation = std::dynamic_pointer_cast<platform::ui::NavigationController>(
                              weak_navigation.lock()))
                        navigation->Pop(true);
                    }});
  // With no handler, cancelling changes nothing and the screen stays.
  alert->AddAction({KNString::IDS_CANCEL_STR(), platform::ui::AlertAction::Style::kCancel, nullptr});
  pods::frontmostPresentViewController(alert, true, __FILE__, __LINE__, true);
  return alert;
}

}  // namespace app
