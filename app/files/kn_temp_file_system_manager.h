// The back end of temporary and attachment files: registered so that their
// "temp-file" finds an owner, never a file-browser source, with no recents
// and no services; its kind is "temp-files".
#pragma once

#include <memory>
#include <string>

#include "app/files/kn_file_system_manager_base.h"
#include "app/files/kn_local_file_system_manager.h"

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
  std::shared_ptr<KNRecentFilesHandlerProtocol> recentFilesHandler() override { return nullptr; }
  std::string displayName() const override { return ""; }
  bool supportsUploading() const override { return false; }
  void uploadFileInfo(const PKNFileInfoPtr&, UploadCompletion completion, KNProgressBlock) override {
    if (completion) completion(nullptr, false, errorForUnsupportedFeature());
  }
  // Nothing to check: the block is not called.
  void validateFiles(const std::vector<PKNFileInfoPtr>&, std::function<void(const std::vector<PKNFileInfoPtr>&)>) override {}
  // A file opened where it lies is the user's own: it is exported and
  // converted as a file of the documents folder is.
  bool supportsService(KNFileServiceType service, std::optional<std::string>* unsupported_reason) const override {
    return KNLocalFileSystemManager::servesService(service, unsupported_reason);
  }
};

}  // namespace app
