// The storage back end of the Documents folder: at once its registered
// manager ("local"), its one instance, the file browser's local source and
// the switcher section that holds it (section()). Registered first at launch, so every
// look-up tries it first. Its recents are a standard handler ("local").
#pragma once

#include <memory>
#include <string>

#include "app/files/kn_file_system_manager_base.h"
#include "app/files/kn_file_system_protocol.h"
#include "app/files/kn_standard_recent_files_handler.h"

namespace app {

class KNLocalFileSystemManager final : public KNFileSystemManagerBase,
                                       public KNFileSystemProtocol,
                                       public KNFileBrowserSourceProtocol,
                                       public std::enable_shared_from_this<KNLocalFileSystemManager> {
 public:
  static constexpr const char* kFileSystemId = "local";
  static std::string fileSystemIdentifier() { return kFileSystemId; }
  static std::string localFileInstanceId() { return kFileSystemId; }

  KNLocalFileSystemManager() : KNFileSystemManagerBase(kFileSystemId) {}

  // ---- Manager
  // Its own instance, answered rather than held (no cycle).
  std::vector<std::shared_ptr<KNFileSystemProtocol>> sources() const override;
  std::shared_ptr<KNFileSystemProtocol> instanceForUniqueId(const std::string& unique_id) const override;
  void managerWasRegistered() override {}

  // ---- Back-end instance
  std::string uniqueId() const override { return localFileInstanceId(); }
  KNFileSystemManagerProtocol* manager() const override { return const_cast<KNLocalFileSystemManager*>(this); }
  std::shared_ptr<KNRecentFilesHandlerProtocol> recentFilesHandler() override;
  std::string displayName() const override;
  bool supportsUploading() const override { return false; }
  void uploadFileInfo(const PKNFileInfoPtr& info, UploadCompletion completion, KNProgressBlock progress) override;
  // Those whose path is gone or names a folder now.
  void validateFiles(const std::vector<PKNFileInfoPtr>& files,
                     std::function<void(const std::vector<PKNFileInfoPtr>&)> remove_invalid_files) override;
  bool supportsService(KNFileServiceType service, std::optional<std::string>* unsupported_reason) const override;
  // Whether files of this computer are taken by the service: the managed
  // switch, and a back end serving it.
  static bool servesService(KNFileServiceType service, std::optional<std::string>* unsupported_reason);

  // ---- File-browser source
  std::string name() const override { return displayName(); }
  std::string accessibilityIdentifier() const override { return "Local"; }
  std::string analyticsFileListType() const override { return "Local"; }
  // The Documents list, once its screen exists; none until then.
  std::shared_ptr<platform::ui::ViewController> fileListViewController() override { return file_list_; }
  void setFileListViewController(std::shared_ptr<platform::ui::ViewController> controller) {
    file_list_ = std::move(controller);
  }
  void sendAnalyticsEvent() override;
  // The local list needs no sign-in.
  void wasChosenFromView(platform::ui::View*, std::function<void()> activate) override {
    if (activate) activate();
  }

  // ---- The switcher section that holds the source (a section's sources()
  // would clash with the manager's).
  std::shared_ptr<KNFileBrowserSourceSectionProtocol> section() const;

 private:
  std::shared_ptr<KNStandardRecentFilesHandler> local_recents_;
  std::shared_ptr<platform::ui::ViewController> file_list_;
};

}  // namespace app
