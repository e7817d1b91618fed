// The move dialog: a form sheet holding the folder chooser (every folder of
// the Documents tree, the Documents folder first, each indented by its
// depth). Choosing a folder closes the dialog and then starts the mover
// with the dialog's entries; choosing a folder that directly holds one of
// them, or Cancel, closes it without moving. A folder that is one of the
// moved folders, or lies inside one, is not offered at all (the move would
// fail half-way). While the dialog is up, files that other apps send wait
// (the external-open hold, let go when the dialog closes, however it goes).
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/browser/pkn_file_list_view_controller.h"
#include "app/files/pkn_file_info.h"
#include "platform/ui/navigation_controller.h"

namespace app {

class PKNFolderBrowserViewController : public platform::ui::NavigationController {
 public:
  // Makes the dialog, takes the external-open hold and hands the dialog
  // to present (over the front-most controller).
  static std::shared_ptr<PKNFolderBrowserViewController> presentBrowserDialogForSelectedFiles(
      const std::vector<PKNFileInfoPtr>& files, std::shared_ptr<PKNFileListViewController> folder_list_controller,
      const std::function<void(const std::shared_ptr<platform::ui::ViewController>&)>& present);

  PKNFolderBrowserViewController(std::vector<PKNFileInfoPtr> files,
                                 std::shared_ptr<PKNFileListViewController> folder_list_controller);
  ~PKNFolderBrowserViewController() override;

  const std::vector<PKNFileInfoPtr>& fileInfoArray() const { return file_info_array_; }
  const std::shared_ptr<PKNFileListViewController>& folderListController() const { return folder_list_controller_; }
  // Lets the hold go, closes the dialog and, once it is gone, moves the
  // entries there (nothing without a path).
  void folderChosen(const std::optional<std::string>& path);
  void dismiss() { folderChosen(std::nullopt); }
  // No for the folder of any entry, and for a moved folder or one inside it.
  bool canMoveToFolder(const std::string& path) const;
  // Whether the chooser lists the folder (not a moved one nor inside one).
  bool offersFolder(const std::string& path) const;

 private:
  std::vector<PKNFileInfoPtr> file_info_array_;
  std::shared_ptr<PKNFileListViewController> folder_list_controller_;
  bool holding_ = false;
  bool chosen_ = false;
};

}  // namespace app
