// Test support only: a storage whose files the conversion service takes
// (or refuses, with its own reason or none), for the preview's conversion.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/files/kn_file_system_manager_base.h"

namespace app::testing {

// Both the manager and the one file system it lists, so a test holds a single object. It has to be
// owned by a shared pointer before sources() or a matching instanceForUniqueId() is called:
// shared_from_this() throws otherwise.
class ConvertingStorage final : public KNFileSystemManagerBase,
                                public KNFileSystemProtocol,
                                public std::enable_shared_from_this<ConvertingStorage> {
 public:
  explicit ConvertingStorage(std::string name, bool converts = true, std::optional<std::string> reason = std::nullopt)
      : KNFileSystemManagerBase("converting"), name_(std::move(name)), converts_(converts), reason_(std::move(reason)) {}
  std::vector<std::shared_ptr<KNFileSystemProtocol>> sources() const override {
    // In a const method shared_from_this() gives a pointer to const, which the list cannot hold.
    return {std::const_pointer_cast<ConvertingStorage>(shared_from_this())};
  }
  std::shared_ptr<KNFileSystemProtocol> instanceForUniqueId(const std::string& id) const override {
    return id == name_ ? sources().front() : nullptr;
  }
  std::string uniqueId() const override { return name_; }
  KNFileSystemManagerProtocol* manager() const override { return const_cast<ConvertingStorage*>(this); }
  std::shared_ptr<KNRecentFilesHandlerProtocol> recentFilesHandler() override { return nullptr; }
  std::string displayName() const override { return name_; }
  bool supportsUploading() const override { return false; }
  // Refuses before it returns, so the caller's completion runs inside the call.
  void uploadFileInfo(const PKNFileInfoPtr&, UploadCompletion completion, KNProgressBlock) override {
    completion(nullptr, false, errorForUnsupportedFeature());
  }
  // The completion is dropped unrun; a test must not wait for it.
  void validateFiles(const std::vector<PKNFileInfoPtr>&,
                     std::function<void(const std::vector<PKNFileInfoPtr>&)>) override {}
  // The reason is written whatever the answer and the service, so std::nullopt clears what the
  // caller had there. With converts false and the reason "too big", the answer is false and the
  // reason "too big".
  bool supportsService(KNFileServiceType service, std::optional<std::string>* reason) const override {
    if (reason) *reason = reason_;
    return converts_ && service == KNFileServiceTypeDravo;
  }

 private:
  std::string name_;
  bool converts_;
  std::optional<std::string> reason_;
};

}  // namespace app::testing
