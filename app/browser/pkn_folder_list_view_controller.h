// The move dialog's folder chooser: a plain list (no edit mode, index,
// search or top bar) of the Documents folder and every visible folder
// below it, depth first, in the tree's order, each row indented by its
// depth. The tree is walked on a background queue each time the chooser
// comes on screen and shown when it is ready. A tap chooses the folder;
// Cancel closes the dialog.
#pragma once

#include <memory>
#include <string>

#include "app/browser/pkn_file_list_view_controller.h"
#include "app/files/pkn_folder.h"

namespace app {

class PKNFolderBrowserViewController;

// The folder and its sub-folders as local folder entries with their
// depths (0 for the folder itself), walked off the main loop (bounded in
// depth and count by the file model), delivered on the main loop.
class PKNDirectoryOnlyLocalFolderContentProvider final : public PKNFolderContentsProviderBase {
 public:
  void generateFileList() override;
  std::string folderName() const override;
};

class PKNFolderListViewController : public PKNFileListViewController {
 public:
  static std::shared_ptr<PKNFolder> rootFolder();
  explicit PKNFolderListViewController(std::shared_ptr<PKNFolder> folder);

  std::shared_ptr<PKNFolderContentsProviderBase> makeContentsProvider(
      std::shared_ptr<PKNFolder> folder, std::weak_ptr<PKNFolderContentsProviderDelegate> delegate) override;
  void folderContentsProviderContentsAvailable(PKNFolderContentsProvider& provider,
                                               const std::vector<PKNFileInfoPtr>& contents) override;
  void ViewDidLoad() override;
  void ViewWillAppear(bool animated) override;
  std::shared_ptr<platform::ui::ListCell> CellForItem(platform::ui::CellListView& list,
                                                      const platform::ui::IndexPath& path) override;
  void DidSelectItem(platform::ui::CellListView& list, const platform::ui::IndexPath& path) override;
  std::vector<std::shared_ptr<KNFileEditAction>> fileEditActionsForRowAtIndexPath(const platform::ui::IndexPath&) override {
    return {};
  }
  void cancel();

 private:
  PKNFolderBrowserViewController* dialog() const;
};

}  // namespace app
