/*
 * Lists the folder tree as rows and turns a tap on one into a choice for the dialog around it. The
 * provider asks for the tree asynchronously and hands the entries on; the screen drops those the
 * dialog does not offer before the base list shows them. The dialog is found through the
 * navigation controller each time it is needed, so the screen keeps no pointer to it. Without a
 * dialog the list still shows, but taps and Cancel do nothing.
 */
#include "app/browser/pkn_folder_list_view_controller.h"

#include "app/browser/directory_entry_cell_view.h"
#include "app/browser/pkn_folder_browser_view_controller.h"
#include "app/files/file_open_utils.h"
#include "app/files/pkn_local_file_info.h"
#include "app/strings/kn_string.h"
#include "pods/building-blocks/file_utilities.h"

namespace app {

void PKNDirectoryOnlyLocalFolderContentProvider::generateFileList() {
  const std::optional<std::string> path = folder() ? folder()->path() : std::nullopt;
  if (!path) {
    // Without a path an empty list is still delivered, so whoever waits for the result gets an
    // answer.
    fileListGenerated({});
    return;
  }
  // The walk may outlast the screen. A weak pointer lets the provider go meanwhile, and a late
  // result is then dropped.
  std::weak_ptr<PKNFolderContentsProviderBase> weak = shared_from_this();
  FileOpenUtils::shared().subdirectoriesInPathAsync(*path, [weak](std::vector<std::pair<std::string, unsigned>> tree) {
    auto provider = weak.lock();
    if (!provider) return;
    std::vector<PKNFileInfoPtr> folders;
    folders.reserve(tree.size());
    // The level travels with the entry from here, and CellForItem reads it back to indent the row.
    // The order of the tree is kept, which is what places sub-folders under their parent.
    for (const auto& [folder, level] : tree) folders.push_back(PKNLocalFileInfo::MakeDirectory(folder, level));
    provider->fileListGenerated(folders);
  });
}

std::string PKNDirectoryOnlyLocalFolderContentProvider::folderName() const {
  const std::optional<std::string> path = folder() ? folder()->path() : std::nullopt;
  return path ? PKNFolder::displayNameForPath(*path) : std::string();
}

std::shared_ptr<PKNFolder> PKNFolderListViewController::rootFolder() {
  return PKNFolder::folderWithPath(pods::BBDocumentsDirectoryPath());
}

PKNFolderListViewController::PKNFolderListViewController(std::shared_ptr<PKNFolder> folder)
    : PKNFileListViewController(std::move(folder), std::nullopt) {}

std::shared_ptr<PKNFolderContentsProviderBase> PKNFolderListViewController::makeContentsProvider(
    std::shared_ptr<PKNFolder> folder, std::weak_ptr<PKNFolderContentsProviderDelegate> delegate) {
  return PKNFolderContentsProviderBase::Make<PKNDirectoryOnlyLocalFolderContentProvider>(std::move(folder),
                                                                                         std::move(delegate));
}

// Null while the screen is in no navigation controller, or in one of another type, so callers have
// to check.
PKNFolderBrowserViewController* PKNFolderListViewController::dialog() const {
  return dynamic_cast<PKNFolderBrowserViewController*>(navigation_controller());
}

void PKNFolderListViewController::folderContentsProviderContentsAvailable(PKNFolderContentsProvider& provider,
                                                                         const std::vector<PKNFileInfoPtr>& contents) {
  // The filter has to run before the base class gets the contents, so that the rows and the index
  // paths both refer to the filtered list. With /d, /d/a and /d/a/b in the tree and /d/a being
  // moved, only /d is left.
  std::vector<PKNFileInfoPtr> offered;
  PKNFolderBrowserViewController* d = dialog();
  for (const auto& entry : contents)
    if (!d || d->offersFolder(entry->path())) offered.push_back(entry);
  PKNFileListViewController::folderContentsProviderContentsAvailable(provider, offered);
}

void PKNFolderListViewController::ViewDidLoad() {
  PKNFileListViewController::ViewDidLoad();
  set_title(KNString::IDS_MOVE_FILES_DIALOG());
  auto cancel_item = std::make_shared<platform::ui::BarButtonItem>();
  cancel_item->set_title(KNString::IDS_CANCEL_STR());
  cancel_item->set_accessibility_identifier("MoveDialogCancel");
  // The item belongs to the screen through its navigation item, so a strong pointer in the action
  // would make a cycle and keep the screen alive.
  cancel_item->set_action([weak = std::weak_ptr<PKNFolderListViewController>(
                               std::static_pointer_cast<PKNFolderListViewController>(self()))](platform::ui::BarButtonItem&) {
    if (auto s = weak.lock()) s->cancel();
  });
  cancel_item->set_answers_escape(true);
  navigation_item().right_items = {cancel_item};
  tableView().set_accessibility_identifier("MoveDialogFolders");
}

void PKNFolderListViewController::ViewWillAppear(bool animated) {
  PKNFileListViewController::ViewWillAppear(animated);
  // Done after the base class call, so that the bar with the title and the Cancel item is visible
  // whatever the base class set.
  if (platform::ui::NavigationController* navigation = navigation_controller()) navigation->set_navigation_bar_hidden(false);
}

std::shared_ptr<platform::ui::ListCell> PKNFolderListViewController::CellForItem(platform::ui::CellListView& list,
                                                                                const platform::ui::IndexPath& path) {
  auto cell = PKNFileListViewController::CellForItem(list, path);
  if (auto folder_cell = std::dynamic_pointer_cast<DirectoryEntryCellView>(cell)) {
    // An entry that is not a local one has no level and is drawn without indent, as the top folder
    // is with its level 0.
    const auto entry = std::dynamic_pointer_cast<PKNLocalFileInfo>(fileInfoForIndexPath(path));
    folder_cell->setLayoutMode(1);
    folder_cell->setLevel(entry ? entry->levelFromRootFolder() : 0);
  }
  return cell;
}

void PKNFolderListViewController::DidSelectItem(platform::ui::CellListView&, const platform::ui::IndexPath& path) {
  // Checked before the lookup, so a tap on a path that the list no longer has is ignored.
  if (!isValidForTableView(path)) return;
  const PKNFileInfoPtr entry = fileInfoForIndexPath(path);
  PKNFolderBrowserViewController* d = dialog();
  if (!d || !entry) return;
  // Tapping the folder that already holds one of the entries closes the dialog just as Cancel
  // does, without a message.
  if (d->canMoveToFolder(entry->path())) d->folderChosen(entry->path());
  else d->dismiss();
}

void PKNFolderListViewController::cancel() {
  if (PKNFolderBrowserViewController* d = dialog()) d->dismiss();
}

}  // namespace app
