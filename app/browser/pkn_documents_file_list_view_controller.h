// The list of the Documents folder and of each folder below it: the local
// source of the file browser, with edit mode and the file operations, the
// letter index, search and the scan promotion. One folder watcher for the
// screen's life relists the folder whenever its entries change on disk
// (by this app or another); it is stopped, its descriptors closed, when
// the screen goes. New folders are made here; moves go through the move
// dialog rooted at Documents.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "app/browser/pkn_file_list_view_controller.h"
#include "app/files/pkn_folder_watcher.h"

namespace app {

class PKNDocumentsFileListViewController : public PKNFileListViewController, public PKNFolderWatcherDelegate {
 public:
  static std::shared_ptr<PKNFolder> rootFolder();
  // The source name is the local storage's label.
  explicit PKNDocumentsFileListViewController(std::shared_ptr<PKNFolder> folder,
                                              const KNFileListCollation* collation = nullptr);
  ~PKNDocumentsFileListViewController() override;

  std::shared_ptr<PKNFolderContentsProviderBase> makeContentsProvider(
      std::shared_ptr<PKNFolder> folder, std::weak_ptr<PKNFolderContentsProviderDelegate> delegate) override;
  bool wantsEditMode() const override { return true; }
  bool wantsIndex() const override { return true; }
  bool wantsSearch() const override { return true; }
  bool wantsScanPromotion() const override { return true; }
  std::optional<std::string> emptyListText() const override;

  void ViewDidLoad() override;
  void folderContentChanged() override { reloadFileList(); }
  void DidSelectItem(platform::ui::CellListView& list, const platform::ui::IndexPath& path) override;
  void moveFiles(const std::vector<PKNFileInfoPtr>& files) override;
  void addFolderWithName(const std::string& name) override;

  const PKNFolderWatcher* folderWatcher() const { return folder_watcher_.get(); }

 private:
  std::unique_ptr<PKNFolderWatcher> folder_watcher_;
};

}  // namespace app
