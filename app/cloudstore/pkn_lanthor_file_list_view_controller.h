// The list of one folder of the cloud store or of one of its connectors:
// the folder's contents from its cache, then from the service, fetched
// again each time the screen shows, when the app comes back and on pull
// to refresh, one request at a time. A failed listing of the service
// empties the list without the empty-folder text (a lost connection keeps
// the rows); a sign-out puts a fresh list of the store's root in place of
// the whole stack.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "app/browser/pkn_file_list_view_controller.h"
#include "platform/dispatch/observation.h"
#include "platform/settings/value.h"

namespace app {

class PKNLanthorFileListViewController : public PKNFileListViewController {
 public:
  // The store's own top folder, under the store's label.
  static std::shared_ptr<PKNFolder> rootFolder();
  // A connector's top folder (the store's for "native").
  static std::shared_ptr<PKNFolder> rootFolderForConnectorInfo(const platform::settings::Dictionary& connector_info);
  static std::shared_ptr<PKNLanthorFileListViewController> make(std::shared_ptr<PKNFolder> folder);
  explicit PKNLanthorFileListViewController(std::shared_ptr<PKNFolder> folder);

  const std::string& connectorName() const { return connector_name_; }
  bool loadRequestQueued() const { return load_request_queued_; }
  bool suppressEmptyListText = false;

  // ---- Hooks
  std::shared_ptr<PKNFolderContentsProviderBase> makeContentsProvider(
      std::shared_ptr<PKNFolder> folder, std::weak_ptr<PKNFolderContentsProviderDelegate> delegate) override;
  bool wantsIndex() const override { return true; }
  bool wantsSearch() const override { return true; }
  bool wantsEditMode() const override { return true; }
  bool canDuplicateFiles() const override { return false; }
  bool canRenameFile() const override { return true; }
  bool canDeleteFiles() const override { return true; }
  bool canPerformServicesOnFiles() const override { return false; }
  std::optional<std::string> emptyListText() const override;

  // ---- Loading
  void reloadFileList() override;
  void userRefresh() override { reloadFileList(); }
  void folderContentsProviderContentsAvailable(PKNFolderContentsProvider& provider,
                                               const std::vector<PKNFileInfoPtr>& contents) override;
  void folderContentsProviderFailedToLoad(PKNFolderContentsProvider& provider, const platform::Error& error) override;
  // A finished listing of this screen's folder (with rows or without).
  void folderListGenerated(const std::string& folder_id);
  void signOut();

 private:
  void observe();

  std::string connector_name_;
  bool load_request_queued_ = false;
  std::optional<platform::dispatch::Observation> listed_, signed_out_, foreground_;
};

}  // namespace app
