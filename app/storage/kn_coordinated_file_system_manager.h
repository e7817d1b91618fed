// The back end of picked files ("coordinated"): at once the registered
// manager, its one instance and the file browser's source. It has no list
// of its own: choosing the source shows the desktop's chooser. It keeps
// the recents of picked files (the archive "coordinated") and drops an
// entry only once its location answers that the file is gone: an
// unmounted share or a server that does not answer keeps it.
#pragma once

#include <memory>
#include <string>

#include "app/files/kn_file_system_manager_base.h"
#include "app/files/kn_file_system_protocol.h"
#include "app/files/kn_standard_recent_files_handler.h"

namespace app {

class KNCoordinatedFileSystemManager final : public KNFileSystemManagerBase,
                                             public KNFileSystemProtocol,
                                             public KNFileBrowserSourceProtocol,
                                             public std::enable_shared_from_this<KNCoordinatedFileSystemManager> {
 public:
  static std::string fileSystemIdentifier() { return "coordinated"; }
  static std::string coordinatedFileInstanceId() { return "coordinated"; }

  KNCoordinatedFileSystemManager() : KNFileSystemManagerBase("coordinated") {}
  // The recents in another folder (tests).
  explicit KNCoordinatedFileSystemManager(std::string recents_folder)
      : KNFileSystemManagerBase("coordinated"), recents_folder_(std::move(recents_folder)) {}

  // ---- Manager
  std::vector<std::shared_ptr<KNFileSystemProtocol>> sources() const override {
    return {std::const_pointer_cast<KNCoordinatedFileSystemManager>(shared_from_this())};
  }
  std::shared_ptr<KNFileSystemProtocol> instanceForUniqueId(const std::string& unique_id) const override {
    return unique_id == uniqueId() ? sources().front() : nullptr;
  }
  void managerWasRegistered() override {}

  // ---- Back-end instance
  std::string uniqueId() const override { return coordinatedFileInstanceId(); }
  KNFileSystemManagerProtocol* manager() const override { return const_cast<KNCoordinatedFileSystemManager*>(this); }
  std::shared_ptr<KNRecentFilesHandlerProtocol> recentFilesHandler() override;
  std::string displayName() const override;
  bool supportsUploading() const override { return false; }
  void uploadFileInfo(const PKNFileInfoPtr&, UploadCompletion completion, KNProgressBlock) override;
  // Asks the locations on the presenter queue (a share may be slow to
  // answer) and calls back on the main loop with those that are gone.
  void validateFiles(const std::vector<PKNFileInfoPtr>& files,
                     std::function<void(const std::vector<PKNFileInfoPtr>&)> remove_invalid_files) override;
  bool supportsService(KNFileServiceType service, std::optional<std::string>* unsupported_reason) const override;

  // ---- File-browser source
  std::string name() const override;
  std::string accessibilityIdentifier() const override { return "DocPicker"; }
  std::string analyticsFileListType() const override { return "DocPicker"; }
  std::shared_ptr<platform::ui::ViewController> fileListViewController() override { return nullptr; }
  void sendAnalyticsEvent() override;
  // Shows the chooser; there is no list to activate.
  void wasChosenFromView(platform::ui::View* view, std::function<void()> activate) override;

 private:
  std::string recents_folder_;
  std::shared_ptr<KNStandardRecentFilesHandler> standard_recent_files_handler_;
};

}  // namespace app
