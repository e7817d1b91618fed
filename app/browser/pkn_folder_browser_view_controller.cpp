/*
 * Runs the dialog in which the user picks a destination for a set of entries. Presenting it takes
 * the external-open hold, and folderChosen or the destructor gives it back, with holding_ keeping
 * that to one release. The list inside asks offersFolder which rows to show and canMoveToFolder
 * when a row is tapped. The move itself starts from the dismissal callback.
 */
#include "app/browser/pkn_folder_browser_view_controller.h"

#include "app/browser/pkn_move_files_delegate.h"
#include "pods/building-blocks/file_utilities.h"
#include "viewer/ui/pkn_base_ui.h"

namespace app {

namespace {

std::string standardized(const std::string& path) { return pods::stringByStandardizingPath(path); }

// The path is the folder or lies below it.
bool isAtOrInside(const std::string& path, const std::string& folder) {
  // The character after the prefix has to be a slash: with the folder /a/b, the path /a/b/c is
  // inside, while /a/bc shares the prefix and is not.
  const std::string p = standardized(path), f = standardized(folder);
  return p == f || (p.size() > f.size() && p.compare(0, f.size(), f) == 0 && p[f.size()] == '/');
}

}  // namespace

std::shared_ptr<PKNFolderBrowserViewController> PKNFolderBrowserViewController::presentBrowserDialogForSelectedFiles(
    const std::vector<PKNFileInfoPtr>& files, std::shared_ptr<PKNFileListViewController> folder_list_controller,
    const std::function<void(const std::shared_ptr<platform::ui::ViewController>&)>& present) {
  auto dialog = std::make_shared<PKNFolderBrowserViewController>(files, std::move(folder_list_controller));
  folivo::PKNPreventExternalOpen::beginFor(dialog);
  // Set here and not in the constructor: a dialog built directly has taken no hold, so its
  // destructor must not end one.
  dialog->holding_ = true;
  present(dialog);
  return dialog;
}

PKNFolderBrowserViewController::PKNFolderBrowserViewController(
    std::vector<PKNFileInfoPtr> files, std::shared_ptr<PKNFileListViewController> folder_list_controller)
    : NavigationController(folder_list_controller),
      file_info_array_(std::move(files)),
      folder_list_controller_(std::move(folder_list_controller)) {
  modal_presentation_style = platform::ui::PresentationStyle::kFormSheet;
}

PKNFolderBrowserViewController::~PKNFolderBrowserViewController() {
  // A dialog that went without a choice never keeps the hold.
  if (holding_) folivo::PKNPreventExternalOpen::endFor(this);
}

void PKNFolderBrowserViewController::folderChosen(const std::optional<std::string>& path) {
  // A second tap, or Cancel after a choice, is ignored, so the entries are moved once at most.
  if (chosen_) return;
  chosen_ = true;
  if (holding_) {
    holding_ = false;
    folivo::PKNPreventExternalOpen::endFor(this);
  }
  // The callback gets its own copy of the entries, so it needs nothing from the dialog when it
  // runs.
  auto files = file_info_array_;
  Dismiss(true, [files, path] {
    if (path) PKNMoveFilesDelegate::moveFileInfoArray(files, *path);
  });
}

bool PKNFolderBrowserViewController::offersFolder(const std::string& path) const {
  for (const auto& entry : file_info_array_)
    if (entry && entry->isDirectory() && isAtOrInside(path, entry->path())) return false;
  return true;
}

bool PKNFolderBrowserViewController::canMoveToFolder(const std::string& path) const {
  if (!offersFolder(path)) return false;
  // The parents of the entries are compared: /d/a.pdf already lies in /d, so /d is refused for the
  // whole set, even when other entries come from elsewhere.
  const std::string target = standardized(path);
  for (const auto& entry : file_info_array_)
    if (entry && standardized(pods::stringByDeletingLastPathComponent(entry->path())) == target) return false;
  return true;
}

}  // namespace app
