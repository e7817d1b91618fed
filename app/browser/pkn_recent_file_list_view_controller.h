// The Recent source's list: the documents the user opened lately, from
// every storage source, newest first (".form" files left out), each row
// dated by when it joined the recents. A Clear button (enabled while the
// list has rows) empties the recents after a confirmation; a row's one
// action, Remove, takes the file off the list (never off the disk). The
// list follows the recents as they change, and offers pull to refresh
// exactly while the network can be reached.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/browser/pkn_file_list_view_controller.h"
#include "app/files/kn_recent_files_protocols.h"
#include "app/files/pkn_folder_watcher.h"

namespace app {

// The recents of every back end as the list's entries, read and delivered
// at once, with their records kept to date the rows.
class PKNRecentFilesContents final : public PKNFolderContentsProviderBase {
 public:
  void generateFileList() override;
  std::string folderName() const override;
  // The first record of the last listing for that entry; none without one.
  KNRecentFilesEntryPtr entryForFileInfo(const PKNFileInfoPtr& info) const;
  const std::vector<KNRecentFilesEntryPtr>& recentFileEntries() const { return recent_file_entries_; }

 private:
  std::vector<KNRecentFilesEntryPtr> recent_file_entries_;
};

class PKNRecentFileListViewController : public PKNFileListViewController, public PKNFolderWatcherDelegate {
 public:
  static std::shared_ptr<PKNFolder> rootFolder();
  explicit PKNRecentFileListViewController(std::shared_ptr<PKNFolder> folder,
                                           const KNFileListCollation* collation = nullptr);
  ~PKNRecentFileListViewController() override;

  std::shared_ptr<PKNFolderContentsProviderBase> makeContentsProvider(
      std::shared_ptr<PKNFolder> folder, std::weak_ptr<PKNFolderContentsProviderDelegate> delegate) override;
  bool wantsSearch() const override { return true; }
  bool wantsScanPromotion() const override { return true; }
  bool wantsScrollToTopOnContentsChange() const override { return true; }
  std::optional<std::string> emptyListText() const override;

  void ViewDidLoad() override;
  // Relists, then enables Clear exactly while there are rows.
  void folderContentChanged() override;
  void userRefresh() override { folderContentChanged(); }
  // Pull to refresh follows the services' reachability first.
  void reloadFileList() override;
  void folderContentsProviderContentsAvailable(PKNFolderContentsProvider& provider,
                                               const std::vector<PKNFileInfoPtr>& contents) override;
  const std::shared_ptr<PKNRecentFilesContents>& recentFilesContents() const { return recent_files_contents_; }

  const std::shared_ptr<platform::ui::Button>& clearButton();
  std::vector<std::shared_ptr<platform::ui::View>> compactRightBarItems() override;
  std::vector<std::shared_ptr<platform::ui::View>> regularRightBarItems() override;
  // The confirmation, then every source clears its recents.
  void clear();
  std::vector<std::shared_ptr<KNFileEditAction>> fileEditActionsForRowAtIndexPath(
      const platform::ui::IndexPath& path) override;
  std::shared_ptr<platform::ui::ListCell> CellForItem(platform::ui::CellListView& list,
                                                      const platform::ui::IndexPath& path) override;
  void DidSelectItem(platform::ui::CellListView& list, const platform::ui::IndexPath& path) override;
  // What a removal or a clear reports: its description shown, when it has one.
  const std::function<void(const std::optional<platform::Error>&)>& lanthorNetworkCompletionBlock() const {
    return lanthor_network_completion_block_;
  }

 private:
  std::shared_ptr<PKNRecentFilesContents> recent_files_contents_;
  std::shared_ptr<platform::ui::Button> clear_button_;
  std::function<void(const std::optional<platform::Error>&)> lanthor_network_completion_block_;
  std::vector<platform::dispatch::Observation> recents_observers_;
  int reachability_token_ = 0;
};

}  // namespace app
