/*
 * Walks the user down a tree of cloud folders to the one the selected files should move to. Every
 * level is a controller of its own: a tapped row builds the next one with a copy of the selection
 * and the same delegate, alert hook and alert flag, then pushes it. The bar buttons set up in
 * ViewDidLoad end the walk, either by handing the selection to the delegate list or by dismissing
 * the enclosing dialog. A listing that fails for network reasons ends it too, once its alert is
 * answered.
 */
#include "app/cloudstore/pkn_lanthor_folder_list_view_controller.h"

#include "app/browser/pkn_folder_browser_view_controller.h"
#include "app/cloudfiles/pkn_lanthor_folder.h"
#include "app/cloudstore/pkn_lanthor_file_list_view_controller.h"
#include "app/strings/kn_string.h"
#include "platform/net/net_error.h"
#include "platform/ui/alert_controller.h"
#include "platform/ui/navigation_controller.h"
#include "pods/building-blocks/invariant.h"
#include "services/cloud/sv_services.h"
#include "services/cloud/sv_services_constants.h"

namespace app {

PKNLanthorFolderListViewController::PKNLanthorFolderListViewController(
    std::shared_ptr<PKNFolder> folder, std::vector<PKNFileInfoPtr> files,
    std::weak_ptr<PKNLanthorFileListViewController> delegate)
    : PKNFileListViewController(std::move(folder), std::nullopt),
      selected_files_(std::move(files)),
      delegate_(std::move(delegate)) {}

// The directory-only provider is what keeps plain files out of the rows, so DidSelectItem can open
// a tapped row as a level without asking isDirectory.
std::shared_ptr<PKNFolderContentsProviderBase> PKNLanthorFolderListViewController::makeContentsProvider(
    std::shared_ptr<PKNFolder> folder, std::weak_ptr<PKNFolderContentsProviderDelegate> delegate) {
  return PKNFolderContentsProviderBase::Make<PKNDirectoryOnlyLanthorFolderContentProvider>(std::move(folder),
                                                                                           std::move(delegate));
}

std::string PKNLanthorFolderListViewController::folderName() const {
  pods::CheckInvariant(folder() != nullptr, "a folder chooser without folder");
  return PKNLanthorFolder::name(*folder()).value_or(std::string());
}

// Null when the chooser sits in no navigation controller or in one of another type; cancel then
// does nothing.
PKNFolderBrowserViewController* PKNLanthorFolderListViewController::dialog() const {
  return dynamic_cast<PKNFolderBrowserViewController*>(navigation_controller());
}

void PKNLanthorFolderListViewController::ViewDidLoad() {
  PKNFileListViewController::ViewDidLoad();
  set_title(folderName());
  view()->set_accessibility_hint(KNString::IDS_MOVE_FILES_DIALOG());
  // The buttons are kept by this controller's own navigation item, so an action holding it
  // strongly would form a cycle and keep it alive.
  const auto weak = std::weak_ptr<PKNLanthorFolderListViewController>(
      std::static_pointer_cast<PKNLanthorFolderListViewController>(self()));
  auto cancel_item = std::make_shared<platform::ui::BarButtonItem>();
  cancel_item->set_title(KNString::IDS_CANCEL_STR());
  cancel_item->set_accessibility_identifier("MoveDialogCancel");
  cancel_item->set_action([weak](platform::ui::BarButtonItem&) {
    if (auto s = weak.lock()) s->cancel();
  });
  auto move_item = platform::ui::BarButtonItem::System(platform::ui::BarButtonItem::SystemItem::kDone);
  move_item->set_title(KNString::IDS_MOVE_FILES_MENU());
  move_item->set_accessibility_identifier("MoveDialogMove");
  move_item->set_action([weak](platform::ui::BarButtonItem&) {
    if (auto s = weak.lock()) s->moveFiles();
  });
  cancel_item->set_answers_escape(true);
  navigation_item().left_items = {cancel_item};
  navigation_item().right_items = {move_item};
  tableView().set_accessibility_identifier("MoveDialogFolders");
}

void PKNLanthorFolderListViewController::ViewWillAppear(bool animated) {
  PKNFileListViewController::ViewWillAppear(animated);
  // Cancel and Move live in the navigation bar, so it is shown on each appearance, also when the
  // user comes back from a deeper level.
  if (platform::ui::NavigationController* navigation = navigation_controller())
    navigation->set_navigation_bar_hidden(false);
}

void PKNLanthorFolderListViewController::cancel() {
  if (PKNFolderBrowserViewController* d = dialog()) d->dismiss();
}

bool PKNLanthorFolderListViewController::canMoveToListedFolder() const {
  const std::optional<std::string> target = folder() ? PKNLanthorFolder::assetID(*folder()) : std::nullopt;
  // Without a target id there is nothing to compare or to move to, so a missing folder, a missing
  // id and an empty id all refuse the move.
  if (!target || target->empty()) return false;
  // One match refuses the whole selection: with target "f1", a file whose parent is "f1" gives
  // false even if the others lie in "f2".
  for (const PKNFileInfoPtr& file : selected_files_) {
    const auto item = std::dynamic_pointer_cast<PKNLanthorFileInfo>(file);
    // Items that are not cloud files or carry no metadata are passed over; they do not block the
    // move.
    if (!item || !item->metadata()) continue;
    // Already there, or the folder itself.
    if (item->metadata()->parentID == *target || item->assetID() == *target) return false;
  }
  return true;
}

void PKNLanthorFolderListViewController::moveFiles() {
  const auto list = delegate_.lock();
  if (!list || !canMoveToListedFolder()) {
    cancel();
    return;
  }
  // The check above has established a folder with a non-empty id, so the dereference holds and the
  // empty fallback is not used. This path does not dismiss the dialog itself.
  list->moveSelectedFilesToFolderWithAssetID(selected_files_, PKNLanthorFolder::assetID(*folder()).value_or(""));
}

void PKNLanthorFolderListViewController::DidSelectItem(platform::ui::CellListView&, const platform::ui::IndexPath& path) {
  if (!isValidForTableView(path)) return;
  const auto item = std::dynamic_pointer_cast<PKNLanthorFileInfo>(fileInfoForIndexPath(path));
  pods::CheckInvariant(item != nullptr, "a chooser row that is no cloud folder");
  platform::ui::NavigationController* navigation = navigation_controller();
  if (!navigation) return;
  // One cache folder per cloud folder, however it was listed.
  auto below = std::make_shared<PKNLanthorFolderListViewController>(
      PKNLanthorFolder::folderWithMetadata(item->metadata(),
                                           folivo::SVServices::lanthorCachedPathForAssetID(item->assetID(), std::nullopt, false)),
      selected_files_, delegate_);
  below->present_alert = present_alert;
  // Replaces the flag the new controller made for itself, so both levels read and set one bool. It
  // is assigned before Push, ahead of any listing that showing the level starts.
  below->network_alert_up_ = network_alert_up_;
  navigation->Push(below, true);
}

void PKNLanthorFolderListViewController::folderContentsProviderFailedToLoad(PKNFolderContentsProvider&,
                                                                           const platform::Error& error) {
  // The services' own network failure, or the transport's (the service not
  // answering while the machine is online); a cancel is no failure.
  const bool network = error.domain() == folivo::SVServicesConstants::servicesNetworkErrorDomain ||
                       (error.domain() == platform::net::kNetErrorDomain && !isUserCancelled(error));
  // One alert, however many listings of the dialog fail while it is up.
  if (!network || *network_alert_up_) return;
  *network_alert_up_ = true;
  auto alert = platform::ui::AlertController::Make("", KNString::IDS_NETWORK_ERROR());
  const auto weak = std::weak_ptr<PKNLanthorFolderListViewController>(
      std::static_pointer_cast<PKNLanthorFolderListViewController>(self()));
  // The action owns the flag as well as a weak controller: OK clears it for the remaining levels
  // even if the level that raised the alert is gone by then.
  alert->AddAction({KNString::IDS_OK_STR(), platform::ui::AlertAction::Style::kDefault,
                    [weak, up = network_alert_up_](const platform::ui::AlertAction&) {
                      *up = false;
                      if (auto s = weak.lock()) s->cancel();
                    }});
  if (present_alert) present_alert(alert);
  else presentFromFrontmost(alert);
}

}  // namespace app
