// A file outside Documents that the viewer opens but nothing else may
// touch (a file handed over and opened where it lies, listed in the
// recents as every document opened is; as PKNAttachmentFileInfo, a file
// extracted from a portfolio, which is not): never renamed, moved, mailed
// or uploaded, and never deleted by this object. The reader's save writes
// the file where it lies, so a store has nothing left to do; an
// attachment's edits have nowhere to go back to. Its name, date and size
// follow the file at each request. Owned by the temporary-files back end
// ("temp-file").
#pragma once

#include <memory>
#include <string>

#include "app/files/pkn_file_info.h"
#include "app/files/pkn_file_info_without_file_operations.h"

namespace app {

class PKNTempFileInfo : public PKNFileInfoWithoutFileOperations {
 public:
  static constexpr const char* kKind = "PKNTempFileInfo";
  static void registerKind();

  explicit PKNTempFileInfo(std::string path) : path_(std::move(path)) {}

  std::string archiveKind() const override { return kKind; }
  void encodeWithCoder(pods::BBKeyedArchiver& coder) const override { coder.encodeString("path", path_); }

  std::string fileSystemUniqueId() const override { return "temp-file"; }
  std::string name() const override;
  // The name follows the path: nothing to set.
  void setName(const std::string&) override {}
  std::string path() const override { return path_; }
  void setPath(const std::string& path) override { path_ = path; }
  // Always the present moment.
  platform::settings::Date displayDate() const override;
  // Read at each request; 0 when the file cannot be read.
  std::uint64_t size() const override;
  bool isDirectory() const override { return false; }
  std::shared_ptr<const platform::ui::Image> icon() const override;
  std::string sourceDisplayName() const override;
  bool isReadOnly() const override { return false; }
  bool canAddToRecents() const override { return true; }
  bool canMail() const override { return false; }
  bool canPrint() const override { return false; }
  bool canUploadToFileSystem(const KNFileSystemProtocol&) const override { return false; }
  bool fileTypeSupportedForService(KNFileServiceType) const override { return false; }
  bool filenameHasValidCharacters(const std::string&) const override { return false; }
  bool filenameIsValidLength(const std::string&) const override { return false; }
  void storeWithSuccess(KNSuccessBlock success, KNFailureBlock, KNProgressBlock,
                        const std::shared_ptr<const KNPersistentFileMetadata>&) override;
  // Always a plain temporary file information, also of an attachment; the icon is made again.
  std::shared_ptr<PKNFileInfo> copy() const override { return std::make_shared<PKNTempFileInfo>(path_); }
  bool isSameFileAs(const PKNFileInfo& other) const override { return other.path() == path_; }

 private:
  std::string path_;
  mutable std::shared_ptr<const platform::ui::Image> icon_;
};

// A file extracted from a portfolio: the viewer reports it as an attachment.
// It is shown under the attachment's own name (its extracted copy may be
// named apart from an earlier one), else its copy's.
class PKNAttachmentFileInfo final : public PKNTempFileInfo {
 public:
  static constexpr const char* kKind = "PKNAttachmentFileInfo";
  explicit PKNAttachmentFileInfo(std::string path, std::string attachment_name = {})
      : PKNTempFileInfo(std::move(path)), attachment_name_(std::move(attachment_name)) {}
  std::string archiveKind() const override { return kKind; }
  std::string displayName() const override { return attachment_name_.empty() ? name() : attachment_name_; }
  std::optional<bool> isAttachment() const override { return true; }
  // Its copy lives only as long as the document it came from.
  bool canAddToRecents() const override { return false; }
  std::optional<std::string> analyticsFileSourceType() const override { return "Attachment"; }
  void storeWithSuccess(KNSuccessBlock, KNFailureBlock failure, KNProgressBlock,
                        const std::shared_ptr<const KNPersistentFileMetadata>&) override;

 private:
  std::string attachment_name_;
};

}  // namespace app
