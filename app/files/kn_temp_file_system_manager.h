// The back end of temporary and attachment files: registered so that their
// "temp-file" finds an owner, never a file-browser source, with no
// services; its recents are the files opened where they lie (handed over
// from outside the documents folder); its kind is "temp-files".
#pragma once

#include <filesystem>
#include <memory>
#include <string>

#include "app/files/kn_file_system_manager_base.h"
#include "app/files/kn_local_file_system_manager.h"
#include "app/files/kn_standard_recent_files_handler.h"

namespace app {

class KNTempFileSystemManager final : public KNFileSystemManagerBase,
                                      public KNFileSystemProtocol,
                                      public std::enable_shared_from_this<KNTempFileSystemManager> {
 public:
  static std::string fileSystemIdentifier() { return "temp-files"; }
  static std::string tempFileInstanceId() { return "temp-file"; }

  KNTempFileSystemManager() : KNFileSystemManagerBase("temp-files") {}

  // Its own instance, answered rather than held (no cycle).
  std::vector<std::shared_ptr<KNFileSystemProtocol>> sources() const override {
    return {std::const_pointer_cast<KNTempFileSystemManager>(shared_from_this())};
  }
  std::shared_ptr<KNFileSystemProtocol> instanceForUniqueId(const std::string& unique_id) const override {
    return unique_id == uniqueId() ? sources().front() : nullptr;
  }
  void managerWasRegistered() override {}

  std::string uniqueId() const override { return tempFileInstanceId(); }
  KNFileSystemManagerProtocol* manager() const override { return const_cast<KNTempFileSystemManager*>(this); }
  std::shared_ptr<KNRecentFilesHandlerProtocol> recentFilesHandler() override {
    if (!recents_) recents_ = KNStandardRecentFilesHandler::Make(uniqueId());
    return recents_;
  }
  std::string displayName() const override { return ""; }
  bool supportsUploading() const override { return false; }
  void uploadFileInfo(const PKNFileInfoPtr&, UploadCompletion completion, KNProgressBlock) override {
    if (completion) completion(nullptr, false, errorForUnsupportedFeature());
  }
  // The block gets the files gone from where they lay (not called when
  // none has gone).
  void validateFiles(const std::vector<PKNFileInfoPtr>& files,
                     std::function<void(const std::vector<PKNFileInfoPtr>&)> block) override {
    std::vector<PKNFileInfoPtr> gone;
    for (const auto& file : files) {
      std::error_code error;
      if (file && !std::filesystem::exists(file->path(), error)) gone.push_back(file);
    }
    if (!gone.empty() && block) block(gone);
  }
  // A file opened where it lies is the user's own: it is exported and
  // converted as a file of the documents folder is.
  bool supportsService(KNFileServiceType service, std::optional<std::string>* unsupported_reason) const override {
    return KNLocalFileSystemManager::servesService(service, unsupported_reason);
  }

 private:
  std::shared_ptr<KNStandardRecentFilesHandler> recents_;
};

}  // namespace app
