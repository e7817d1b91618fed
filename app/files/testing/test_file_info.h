// For tests: a file information of a kind of its own ("TestFileInfo") over
// a path, and a back end whose validation keeps the files that exist.
#pragma once

#include <sys/stat.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/files/kn_file_system_manager_base.h"
#include "app/files/kn_standard_recent_files_handler.h"
#include "app/files/pkn_file_info.h"
#include "pods/building-blocks/file_utilities.h"

namespace app::testing {

class TestFileInfo : public PKNFileInfo {
 public:
  static constexpr const char* kKind = "TestFileInfo";
  // Must run before an archive holding this kind is read, as the decoder is looked up by the
  // kind's name.
  static void registerKind() {
    pods::BBArchiveKinds::shared().registerKind(kKind, [](pods::BBKeyedUnarchiver& coder) -> pods::BBCodingPtr {
      auto path = coder.decodeString("path");
      auto unique_id = coder.decodeString("fileSystemUniqueId");
      // Both keys are required: an entry with a path but no fileSystemUniqueId decodes to null,
      // not to a half-filled object.
      if (!path || !unique_id) return nullptr;
      return std::make_shared<TestFileInfo>(*path, *unique_id);
    });
  }

  TestFileInfo(std::string path, std::string unique_id) : path_(std::move(path)), unique_id_(std::move(unique_id)) {}

  std::string archiveKind() const override { return kKind; }
  // The keys must stay those the decoder in registerKind reads. The public switches read_only and
  // attachment are not written, so a decoded object has their defaults.
  void encodeWithCoder(pods::BBKeyedArchiver& coder) const override {
    coder.encodeString("path", path_);
    coder.encodeString("fileSystemUniqueId", unique_id_);
  }
  std::string fileSystemUniqueId() const override { return unique_id_; }
  std::string name() const override { return pods::lastPathComponent(path_); }
  // Changes the stored path only, nothing on disk: "/x/a.pdf" given "b.pdf" becomes "/x/b.pdf",
  // and name() follows since it is taken from the path.
  void setName(const std::string& name) override {
    path_ = pods::stringByReplacingLastPathComponentWithComponent(path_, name);
  }
  std::string path() const override { return path_; }
  void setPath(const std::string& path) override { path_ = path; }
  // The same default date at each call, so results do not depend on the clock.
  platform::settings::Date displayDate() const override { return {}; }
  std::uint64_t size() const override { return pods::fileSizeForPath(path_); }
  bool isDirectory() const override { return false; }
  std::shared_ptr<const platform::ui::Image> icon() const override { return nullptr; }
  std::string sourceDisplayName() const override { return "Test"; }
  bool isReadOnly() const override { return read_only; }
  bool canAddToRecents() const override { return true; }
  bool canMail() const override { return true; }
  bool canPrint() const override { return true; }
  bool canDelete() const override { return false; }
  bool canRename() const override { return false; }
  bool canDuplicate() const override { return false; }
  bool canMove() const override { return false; }
  bool canMoveToPath(const std::string&) const override { return false; }
  bool canUploadToFileSystem(const KNFileSystemProtocol&) const override { return false; }
  bool fileTypeSupportedForService(KNFileServiceType) const override { return false; }
  bool filenameHasValidCharacters(const std::string&) const override { return true; }
  bool filenameIsValidLength(const std::string&) const override { return true; }
  bool filenameExists(const std::string&) const override { return false; }
  // Refused before the call returns. The failure block is called without a check, so the caller
  // must pass one; the same holds for rename and duplicate.
  void deleteWithSuccess(KNSuccessBlock, KNFailureBlock failure) override { failure(errorForUnsupportedFeature()); }
  void renameWithFilename(const std::string&, KNSuccessBlock, KNFailureBlock failure) override {
    failure(errorForUnsupportedFeature());
  }
  void duplicateWithSuccess(KNSuccessBlock, KNFailureBlock failure) override { failure(errorForUnsupportedFeature()); }
  bool moveToPath(const std::string&) override { return false; }
  void storeWithSuccess(KNSuccessBlock success, KNFailureBlock, KNProgressBlock,
                        const std::shared_ptr<const KNPersistentFileMetadata>&) override {
    // Reports success at once and writes nothing; the success block must be set.
    success();
  }
  // The copy constructor carries read_only and attachment along with the path and identifier,
  // unlike a trip through the archive.
  std::shared_ptr<PKNFileInfo> copy() const override { return std::make_shared<TestFileInfo>(*this); }
  // Only paths are compared: two informations with one path but different file system identifiers
  // count as the same file.
  bool isSameFileAs(const PKNFileInfo& other) const override { return other.path() == path_; }
  std::optional<bool> isAttachment() const override { return attachment; }

  bool read_only = false;
  // Unset by default, so isAttachment() then gives no answer rather than false.
  std::optional<bool> attachment;

 private:
  std::string path_;
  std::string unique_id_;
};

// One instance, its own manager, with a standard recents handler (or none).
class TestFileSystem final : public KNFileSystemManagerBase,
                             public KNFileSystemProtocol,
                             public std::enable_shared_from_this<TestFileSystem> {
 public:
  // The two identifiers are separate: the first goes to the manager base, the second names this
  // instance and is what instanceForUniqueId matches. The handler may be null.
  TestFileSystem(std::string file_system_id, std::string unique_id, std::shared_ptr<KNRecentFilesHandlerProtocol> handler)
      : KNFileSystemManagerBase(std::move(file_system_id)), unique_id_(std::move(unique_id)), handler_(std::move(handler)) {}
  // Its own instance: answered, not held (no cycle).
  std::vector<std::shared_ptr<KNFileSystemProtocol>> sources() const override {
    // Needs the object to be owned by a shared_ptr already, else shared_from_this throws. In a
    // const method it yields a pointer to const, hence the cast.
    return {std::const_pointer_cast<TestFileSystem>(shared_from_this())};
  }
  std::shared_ptr<KNFileSystemProtocol> instanceForUniqueId(const std::string& id) const override {
    // A matching identifier goes through sources() and so needs shared ownership too; any other
    // gives null.
    return id == unique_id_ ? sources().front() : nullptr;
  }
  std::string uniqueId() const override { return unique_id_; }
  // A plain pointer to this same object, valid only while the object lives.
  KNFileSystemManagerProtocol* manager() const override { return const_cast<TestFileSystem*>(this); }
  std::shared_ptr<KNRecentFilesHandlerProtocol> recentFilesHandler() override { return handler_; }
  std::string displayName() const override { return unique_id_; }
  bool supportsUploading() const override { return uploading; }
  void uploadFileInfo(const PKNFileInfoPtr& info, UploadCompletion completion, KNProgressBlock) override {
    // Noted before any answer, so refused uploads are recorded too; a null information leaves an
    // empty string, keeping one entry for each request.
    uploads_asked.push_back(info ? info->path() : std::string());
    // Once set, the hook takes over the completion and must call it itself; the progress block is
    // not passed on.
    if (upload) return upload(info, std::move(completion));
    completion(nullptr, false, errorForUnsupportedFeature());
  }
  // Hands back the files to remove, not those to keep, in the order given: for a, b, c with only b
  // missing, the list is b. The callback runs once, before the return, even when the list is
  // empty.
  void validateFiles(const std::vector<PKNFileInfoPtr>& files,
                     std::function<void(const std::vector<PKNFileInfoPtr>&)> remove_invalid_files) override {
    std::vector<PKNFileInfoPtr> invalid;
    for (const auto& f : files) {
      struct stat info {};
      // Any failure of stat counts as missing, and since stat follows links, a link whose target
      // is gone does too.
      if (::stat(f->path().c_str(), &info) != 0) invalid.push_back(f);
    }
    remove_invalid_files(invalid);
  }
  bool supportsService(KNFileServiceType, std::optional<std::string>* reason) const override {
    // Clears the caller's reason so that no text from an earlier query stays beside the refusal.
    if (reason) *reason = std::nullopt;
    return false;
  }
  // Whether it offers uploads (none by default).
  bool uploading = false;
  // How an upload answers (unsupported when unset), and the paths of the
  // files asked to go up, in order.
  std::function<void(const PKNFileInfoPtr&, UploadCompletion)> upload;
  std::vector<std::string> uploads_asked;

 private:
  std::string unique_id_;
  std::shared_ptr<KNRecentFilesHandlerProtocol> handler_;
};

}  // namespace app::testing
