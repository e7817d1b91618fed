// A file or folder of the Documents tree as the file lists, the recents,
// the viewer and the outbox hold it, and its operations on the local file
// system: delete (to the desktop trash), rename, duplicate and move, each
// keeping the item's thumbnail, the recents and the attributes in step.
// Archived under its own kind with its path relative to Documents, so an
// archive reads back under another Documents folder; a stored path that
// would lead out of Documents is dropped.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "app/files/kn_recent_files_protocols.h"
#include "app/files/pkn_file_info.h"
#include "platform/dispatch/observation.h"

namespace app {

class PKNLocalFileInfo final : public PKNFileInfo {
 public:
  static constexpr const char* kKind = "PKNLocalFileInfo";
  // The attribute that names a row for UI automation.
  static constexpr const char* kAccessibilityIdentifierAttribute = "accessibilityIdentifier";
  static void registerKind();

  // A file: the identifier read from its attribute, the date now when none
  // is given, thumbnail updates followed for a PDF.
  static std::shared_ptr<PKNLocalFileInfo> Make(const std::string& name, const std::string& path,
                                                std::optional<platform::settings::Date> display_date,
                                                std::uint64_t size);
  static std::shared_ptr<PKNLocalFileInfo> MakeDirectory(const std::string& path, std::uint64_t level = 0);
  PKNLocalFileInfo() = default;

  // The archive's form of a path: relative to Documents, beginning with "/".
  static std::string encodedPath(const std::string& path, const std::string& documents);
  // Joined to Documents and standardised; nothing when that leaves
  // Documents or is too long a path.
  static std::optional<std::string> decodedPath(const std::string& stored, const std::string& documents);
  // The app's own read-only documents (the getting-started one) live among
  // its resources, not in Documents: their archive names them relative to
  // the resources folder, read back only when inside it.
  static std::optional<std::string> encodedResourcePath(const std::string& path, const std::string& resources);
  static std::optional<std::string> decodedResourcePath(const std::string& stored, const std::string& resources);

  // Where a rename removes the cloud name of the file (the cloud client
  // installs it; nothing before).
  static void setCloudAttributeRemover(std::function<void(const std::string& path)> remover);

  // ---- BBCoding
  std::string archiveKind() const override { return kKind; }
  void encodeWithCoder(pods::BBKeyedArchiver& coder) const override;

  // ---- PKNFileInfo
  std::string fileSystemUniqueId() const override;
  std::string name() const override { return name_; }
  void setName(const std::string& name) override { name_ = name; }
  std::string path() const override { return path_; }
  void setPath(const std::string& path) override { path_ = path; }
  std::string parentName() const { return parent_name_; }
  platform::settings::Date displayDate() const override { return display_date_; }
  std::uint64_t size() const override { return size_; }
  bool isDirectory() const override { return is_directory_; }
  std::uint64_t levelFromRootFolder() const { return level_; }
  std::shared_ptr<const platform::ui::Image> icon() const override;
  std::string sourceDisplayName() const override;
  std::optional<std::string> analyticsFileSourceType() const override { return "Local"; }
  bool credentialsAreValid() const override { return true; }
  bool shouldAddToRoamlink() const override { return true; }
  bool isReadOnly() const override { return false; }
  bool canAddToRecents() const override { return true; }
  bool usesOutbox() const override { return false; }
  bool canMail() const override { return !is_directory_; }
  // The print operation reads PDFs only: other files are not offered.
  bool canPrint() const override;
  bool canDelete() const override { return true; }
  bool canRename() const override { return true; }
  bool canDuplicate() const override { return !is_directory_; }
  bool canMove() const override { return !is_directory_; }
  bool canSharePublicLink() const override { return !is_directory_; }
  bool canMoveToPath(const std::string& folder) const override;
  bool canUploadToFileSystem(const KNFileSystemProtocol&) const override { return !is_directory_; }
  bool fileTypeSupportedForService(KNFileServiceType service) const override;
  bool filenameHasValidCharacters(const std::string& name) const override;
  bool filenameIsValidLength(const std::string& name) const override;
  bool filenameExists(const std::string& name) const override;
  // A place without a trash fails with isNoTrashError; the alert is then
  // the failure block's (the file list asks to delete for good).
  void deleteWithSuccess(KNSuccessBlock success, KNFailureBlock failure) override;
  // Removes the item from disk: only after the user's yes to that question.
  bool deleteForGoodWithSuccess(KNSuccessBlock success, KNFailureBlock failure) override;
  void renameWithFilename(const std::string& name, KNSuccessBlock success, KNFailureBlock failure) override;
  void duplicateWithSuccess(KNSuccessBlock success, KNFailureBlock failure) override;
  bool moveToPath(const std::string& folder) override;
  void storeWithSuccess(KNSuccessBlock success, KNFailureBlock, KNProgressBlock,
                        const std::shared_ptr<const KNPersistentFileMetadata>&) override;
  bool loadWithSuccess(KNSuccessBlock success, KNFailureBlock, KNProgressBlock) override;
  std::shared_ptr<folivo::PKNUserBookmarkManager> makeUserBookmarkManagerWithController(
      std::weak_ptr<folivo::PKNDocControllerProtocol> controller) override;
  std::shared_ptr<PKNFileInfo> copy() const override;
  bool isSameFileAs(const PKNFileInfo& other) const override { return other.path() == path_; }
  bool returnToSourceAppWithPendingChanges(bool) override;
  std::optional<std::string> accessibilityIdentifier() const override { return accessibility_identifier_; }
  // For files whose attribute cannot be written (the app's resources).
  void setAccessibilityIdentifier(std::optional<std::string> identifier) {
    accessibility_identifier_ = std::move(identifier);
  }

  // Makes the icon again (the thumbnail, else the file type's).
  void updateIcon() const;
  // Whether the object follows thumbnail updates (copies do not).
  bool observesThumbnails() const { return thumbnails_.active(); }

 private:
  void observeThumbnails();
  std::shared_ptr<KNRecentFilesHandlerProtocol> recents() const;

  std::string name_;
  std::string path_;
  std::string parent_name_;
  platform::settings::Date display_date_{};
  std::uint64_t size_ = 0;
  bool is_directory_ = false;
  std::uint64_t level_ = 0;
  std::optional<std::string> accessibility_identifier_;
  mutable std::shared_ptr<const platform::ui::Image> icon_;
  platform::dispatch::Observation thumbnails_;
};

}  // namespace app
