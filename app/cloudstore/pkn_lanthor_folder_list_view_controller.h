// The move dialog's chooser for cloud files: the folders of one connector,
// from its top folder down, one level a screen (a row pushes the chooser
// of that folder). Move hands the items and the listed folder's asset id
// to the cloud list that asked, unless the folder already holds one of
// them or is one of them (then the dialog just closes); Cancel closes the
// dialog. A network failure of the listing closes it once the user read
// the alert; other failures leave what is shown.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "app/browser/pkn_file_list_view_controller.h"
#include "app/cloudfiles/pkn_lanthor_folder_contents.h"

namespace app {

class PKNFolderBrowserViewController;
class PKNLanthorFileListViewController;

// The folders only, from the folder's cached listing and then the service.
class PKNDirectoryOnlyLanthorFolderContentProvider final : public PKNLanthorFolderContents {
 protected:
  bool shows(const PKNLanthorFileInfo& info) const override { return info.isDirectory(); }
  bool showsCached(const PKNLanthorFileInfo& info) const override { return info.isDirectory(); }
};

class PKNLanthorFolderListViewController : public PKNFileListViewController {
 public:
  PKNLanthorFolderListViewController(std::shared_ptr<PKNFolder> folder, std::vector<PKNFileInfoPtr> files,
                                     std::weak_ptr<PKNLanthorFileListViewController> delegate);

  const std::vector<PKNFileInfoPtr>& selectedFilesArray() const { return selected_files_; }
  std::string folderName() const;
  // Whether the items may go to the listed folder (asset ids compared).
  bool canMoveToListedFolder() const;
  void cancel();
  void moveFiles();

  std::shared_ptr<PKNFolderContentsProviderBase> makeContentsProvider(
      std::shared_ptr<PKNFolder> folder, std::weak_ptr<PKNFolderContentsProviderDelegate> delegate) override;
  void folderContentsProviderFailedToLoad(PKNFolderContentsProvider& provider, const platform::Error& error) override;
  void ViewDidLoad() override;
  void ViewWillAppear(bool animated) override;
  void DidSelectItem(platform::ui::CellListView& list, const platform::ui::IndexPath& path) override;
  std::vector<std::shared_ptr<KNFileEditAction>> fileEditActionsForRowAtIndexPath(const platform::ui::IndexPath&) override {
    return {};
  }
  // Where the network alert goes (null: over the front-most screen).
  std::function<void(const std::shared_ptr<platform::ui::AlertController>&)> present_alert;

 private:
  PKNFolderBrowserViewController* dialog() const;

  std::vector<PKNFileInfoPtr> selected_files_;
  std::weak_ptr<PKNLanthorFileListViewController> delegate_;
  // Shared by the choosers of one dialog: a lost network fails the listing
  // of every chooser still waiting, yet the dialog says so once.
  std::shared_ptr<bool> network_alert_up_ = std::make_shared<bool>(false);
};

}  // namespace app
