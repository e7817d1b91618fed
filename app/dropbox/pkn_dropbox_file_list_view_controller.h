// The list of one folder of one linked Dropbox account: files are opened
// from it, nothing more (no edit mode, no file operations). Its switcher
// label follows the account's name; pull to refresh follows the network.
// A listing that fails shows the empty list with the failure's text.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "app/browser/pkn_file_list_view_controller.h"
#include "platform/dispatch/observation.h"

namespace app {

class PKNDropboxFileListViewController : public PKNFileListViewController {
 public:
  // An account's root: "" as remote path and text; none without the integration.
  static std::shared_ptr<PKNFolder> rootFolderForAccountId(const std::string& account_id);
  static std::shared_ptr<PKNDropboxFileListViewController> make(std::shared_ptr<PKNFolder> folder);
  explicit PKNDropboxFileListViewController(std::shared_ptr<PKNFolder> folder);

  std::shared_ptr<PKNFolderContentsProviderBase> makeContentsProvider(
      std::shared_ptr<PKNFolder> folder,
      std::weak_ptr<PKNFolderContentsProviderDelegate> delegate) override;
  bool wantsIndex() const override { return true; }
  bool wantsSearch() const override { return true; }
  bool wantsEditMode() const override { return false; }
  bool canDuplicateFiles() const override { return false; }
  bool canRenameFile() const override { return false; }
  bool canDeleteFiles() const override { return false; }
  bool canPerformServicesOnFiles() const override { return false; }
  std::optional<std::string> emptyListText() const override;
  void folderContentsProviderContentsAvailable(
      PKNFolderContentsProvider& provider, const std::vector<PKNFileInfoPtr>& contents) override;
  void folderContentsProviderFailedToLoad(PKNFolderContentsProvider& provider,
                                          const platform::Error& error) override;

  bool suppressEmptyListText = false;
  // The failure of the last listing, shown in place of the empty text.
  const std::optional<std::string>& failureText() const { return failure_text_; }

 private:
  void observeAccount();
  std::optional<std::string> failure_text_;
  platform::dispatch::Observation account_observation_;
};

}  // namespace app
