// One linked Dropbox account as a storage back end and a file-browser
// source ("dropbox_" + account id): its recents, its root list, the
// validation of its recents (a file is dropped only when the server says
// it is gone), upload into its top folder, and the access token the
// conversion service reads the account's files with.
#pragma once

#include <memory>
#include <string>

#include "app/files/kn_file_system_protocol.h"
#include "app/files/kn_standard_recent_files_handler.h"
#include "services/workflows/kn_vrc_third_party_authenticating.h"

namespace app {

class KNDropboxFileSystemManager;

// What the conversion service is given to read a Dropbox file: the access
// token only (never the refresh token), handed to it alone.
using KNDropboxThirdPartyAuthentication = pods::ZFKVRCThirdPartyAuthentication;

class KNDropboxFileSystem : public KNFileSystemProtocol,
                            public folivo::KNVRCThirdPartyAuthenticating,
                            public KNFileBrowserSourceProtocol,
                            public std::enable_shared_from_this<KNDropboxFileSystem> {
 public:
  KNDropboxFileSystem(KNDropboxFileSystemManager* manager, std::string account_id);

  const std::string& accountId() const { return account_id_; }
  // Its recents' archive goes.
  void wasUnlinked();

  // ---- KNFileSystemProtocol and KNFileBrowserSourceProtocol
  std::string uniqueId() const override;
  KNFileSystemManagerProtocol* manager() const override;
  std::shared_ptr<KNRecentFilesHandlerProtocol> recentFilesHandler() override;
  std::string displayName() const override;
  std::string name() const override { return displayName(); }
  std::string accessibilityIdentifier() const override { return displayName(); }
  bool supportsUploading() const override { return true; }
  // Into the account's top folder, beside a same-named file (the server
  // picks a free name); the new file opens from the cache.
  void uploadFileInfo(const PKNFileInfoPtr& info, UploadCompletion completion,
                      KNProgressBlock progress) override;
  void validateFiles(
      const std::vector<PKNFileInfoPtr>& files,
      std::function<void(const std::vector<PKNFileInfoPtr>&)> remove_invalid_files) override;
  bool supportsService(KNFileServiceType service,
                       std::optional<std::string>* unsupported_reason) const override;
  std::string analyticsFileListType() const override { return "Dropbox"; }
  std::shared_ptr<platform::ui::ViewController> fileListViewController() override;
  void sendAnalyticsEvent() override;
  void wasChosenFromView(platform::ui::View*, std::function<void()> activate) override {
    if (activate) activate();
  }

  // The conversion tasks' credential for this account's files; answers
  // before it returns: the access token, or the unsupported error (3328)
  // without a credential.
  void fetchVRCThirdPartyAuthenticationWithCompletion(Completion completion) override;

 private:
  KNDropboxFileSystemManager* manager_;
  std::string account_id_;
  std::shared_ptr<platform::ui::ViewController> file_list_view_controller_;
  std::shared_ptr<KNStandardRecentFilesHandler> standard_recent_files_handler_;
};

}  // namespace app
