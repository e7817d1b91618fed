// The outbox list: the user's pending and finished transfers, the upload
// outbox's entries first, then the queue of outbox tasks (uploads to other
// storage, stores back, conversions). Each row shows its entry's state;
// a swipe cancels a row that waits or failed for now, or clears one that
// is done or failed for good; the Clear button clears all those. Pull to
// refresh is offered while a queue waits with nothing running, and
// releases the tasks held back after repeated failures. Coming back to
// the app tries the failed transfers again. The screen also owns the bar
// that says uploads go on when the user leaves a document.
//
// Main loop only; observers hold the screen weakly.
#pragma once

#include <memory>
#include <vector>

#include "app/account/kn_uploading_files_bottom_status_bar.h"
#include "app/browser/pkn_file_list_view_controller.h"
#include "platform/dispatch/observation.h"

namespace app {

class PKNServicesOutboxFileListViewController : public PKNFileListViewController {
 public:
  // The cloud store's outbox folder.
  static std::shared_ptr<PKNFolder> rootFolder();
  static std::shared_ptr<PKNServicesOutboxFileListViewController> make(std::shared_ptr<PKNFolder> folder);
  ~PKNServicesOutboxFileListViewController() override;

  // ---- Hooks of the file list
  std::shared_ptr<PKNFolderContentsProviderBase> makeContentsProvider(
      std::shared_ptr<PKNFolder> folder, std::weak_ptr<PKNFolderContentsProviderDelegate> delegate) override;
  bool wantsIndex() const override { return false; }
  bool wantsSearch() const override { return false; }
  std::optional<std::string> emptyListText() const override;
  // Runs both queues, then lists them again.
  void reloadFileList() override;
  void retry() { reloadFileList(); }
  void userRefresh() override;
  // The rows changed: the buttons and the bar follow them.
  void folderContentsProviderContentsAvailable(PKNFolderContentsProvider& provider,
                                               const std::vector<PKNFileInfoPtr>& contents) override;
  std::vector<std::shared_ptr<platform::ui::View>> compactRightBarItems() override;
  std::vector<std::shared_ptr<platform::ui::View>> regularRightBarItems() override;
  std::vector<std::shared_ptr<KNFileEditAction>> fileEditActionsForRowAtIndexPath(
      const platform::ui::IndexPath& path) override;
  void ViewDidLoad() override;

  // ---- Table
  std::shared_ptr<platform::ui::ListCell> CellForItem(platform::ui::CellListView& list,
                                                      const platform::ui::IndexPath& path) override;
  void DidSelectItem(platform::ui::CellListView& list, const platform::ui::IndexPath& path) override;

  // ---- State
  const std::shared_ptr<platform::ui::Button>& clearButton();
  void clear();
  void updateUIState();
  // Whether an upload is waiting, running or failed for now among the rows.
  bool hasActiveUploads();
  const std::shared_ptr<KNUploadingFilesBottomStatusBar>& bottomStatusBar() const { return bottom_status_bar_; }
  void applicationDidBecomeActive();

 private:
  explicit PKNServicesOutboxFileListViewController(std::shared_ptr<PKNFolder> folder);
  void registerObservers();

  std::shared_ptr<platform::ui::Button> clear_button_;
  std::shared_ptr<KNUploadingFilesBottomStatusBar> bottom_status_bar_;
  std::vector<platform::dispatch::Observation> observers_;
};

}  // namespace app
