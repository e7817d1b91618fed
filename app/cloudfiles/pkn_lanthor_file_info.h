// A file or folder of the cloud store (or of one of its connectors) as the
// file lists and the persistent transfer queues hold it: its metadata
// record and the path of its local copy. Archived under its own kind with
// the record and the path in the archives' portable form, so it reads back
// under another home folder. Delete, rename, move and the viewer's page go
// to the facade's shared manager; saving back goes through the upload the
// workflows install (until then it fails as not offered).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "app/files/pkn_file_info.h"
#include "services/cloud/sv_lanthor_file_metadata.h"

namespace app {

class PKNLanthorFileInfo : public PKNFileInfo {
 public:
  static constexpr const char* kKind = "PKNLanthorFileInfo";
  // The kind of storage back end every cloud-store file belongs to.
  static constexpr const char* kFileSystemId = "lanthor";
  // The back-end instance of the store's own files.
  static constexpr const char* kFileSystemUniqueId = "connector_native";
  static void registerKind();
  // "connector_" and the connector's name, or "native" for the store itself.
  static std::string fileSystemUniqueIdForConnector(const std::optional<std::string>& source);

  // Puts an upload of the file's local copy into the outbox; none when it
  // is queued, else why it could not be.
  using SaveBack = std::function<std::optional<platform::Error>(const PKNLanthorFileInfo& file,
                                                                 std::int64_t last_viewed_page_index,
                                                                 const std::optional<std::string>& bookmarks)>;
  static void installSaveBack(SaveBack save_back);
  // Opens a folder's list in the navigation (the cloud source installs it).
  using FolderOpener = std::function<void(const PKNLanthorFileInfo& folder, platform::ui::NavigationController& navigation)>;
  static void installFolderOpener(FolderOpener opener);
  // Opens a file in the viewer, its local copy when current, else once
  // downloaded (the cloud source installs it).
  using FileOpener = std::function<void(const PKNLanthorFileInfo& file)>;
  static void installFileOpener(FileOpener opener);

  // An empty file information (before decoding).
  PKNLanthorFileInfo() = default;
  // The record, the display date (the record's date when none) and the
  // local path; the icon of a folder or of the file's type.
  PKNLanthorFileInfo(std::shared_ptr<folivo::SVLanthorFileMetadata> metadata,
                     std::optional<platform::settings::Date> display_date, std::string path);
  // The store's copy of a file just uploaded as the asset: its record read
  // from the copy on disk (name, date, size), in the store's own tree.
  static std::shared_ptr<PKNLanthorFileInfo> uploadedCopy(const std::string& asset_id, const std::string& path);

  const std::shared_ptr<folivo::SVLanthorFileMetadata>& metadata() const { return metadata_; }
  void setMetadata(std::shared_ptr<folivo::SVLanthorFileMetadata> metadata);
  // Makes the icon again (the thumbnail of the local copy, else the type's).
  void updateIcon() const;
  std::string assetID() const { return metadata_ ? metadata_->assetID : std::string(); }
  // A copy of a document opened on another device, kept in the store's
  // automatic-upload folder.
  bool isRoamlinkFile() const;
  // Moves the item into the folder of that asset on the service (no
  // automatic rename: a clash is the service's error).
  virtual void moveToFolderWithAssetID(const std::string& folder_id, KNSuccessBlock success, KNFailureBlock failure);

  // ---- BBCoding
  std::string archiveKind() const override { return kKind; }
  void encodeWithCoder(pods::BBKeyedArchiver& coder) const override;

  // ---- PKNFileInfo
  std::string fileSystemUniqueId() const override;
  std::string name() const override;
  void setName(const std::string& name) override;
  std::string path() const override { return path_; }
  void setPath(const std::string& path) override { path_ = path; }
  platform::settings::Date displayDate() const override;
  std::uint64_t size() const override { return metadata_ ? metadata_->size : 0; }
  bool isDirectory() const override { return metadata_ && metadata_->isFolder; }
  std::shared_ptr<const platform::ui::Image> icon() const override;
  std::shared_ptr<const platform::ui::Image> badge() const override;
  std::string sourceDisplayName() const override;
  std::optional<std::string> userDisplayName() const override;
  std::optional<std::string> analyticsFileSourceType() const override;
  bool credentialsAreValid() const override;
  bool isReadOnly() const override { return false; }
  bool canAddToRecents() const override { return !isDirectory(); }
  bool usesOutbox() const override { return true; }
  bool shouldAddToRoamlink() const override { return true; }
  bool canSharePublicLink() const override { return true; }
  bool canMail() const override { return !isDirectory(); }
  // A PDF by its name, as for the services (the local copy may not be
  // there yet): the print operation reads PDFs only.
  bool canPrint() const override;
  bool canDelete() const override { return true; }
  bool canRename() const override { return true; }
  bool canDuplicate() const override { return false; }
  bool canMove() const override { return !isDirectory(); }
  bool canMoveToPath(const std::string&) const override { return false; }
  bool canUploadToFileSystem(const KNFileSystemProtocol& file_system) const override;
  bool fileTypeSupportedForService(KNFileServiceType service) const override;
  bool filenameHasValidCharacters(const std::string& name) const override;
  bool filenameIsValidLength(const std::string& name) const override;
  bool filenameExists(const std::string&) const override { return false; }
  void deleteWithSuccess(KNSuccessBlock success, KNFailureBlock failure) override;
  void renameWithFilename(const std::string& name, KNSuccessBlock success, KNFailureBlock failure) override;
  void duplicateWithSuccess(KNSuccessBlock success, KNFailureBlock failure) override;
  bool moveToPath(const std::string&) override { return false; }
  void storeWithSuccess(KNSuccessBlock success, KNFailureBlock failure, KNProgressBlock progress,
                        const std::shared_ptr<const KNPersistentFileMetadata>& metadata) override;
  bool updateMetaData(const std::shared_ptr<const KNPersistentFileMetadata>& metadata,
                      std::function<void(std::optional<platform::Error>)> completion) override;
  // A folder pushes its list; a file opens in the viewer.
  bool selectWithDestination(platform::ui::NavigationController& navigation) override;
  std::shared_ptr<PKNFileInfo> copy() const override;
  // The same asset, or the same local copy when neither has an asset id.
  bool isSameFileAs(const PKNFileInfo& other) const override;

 protected:
  // The fields of the archive, for subclasses that archive them too.
  void encodeLanthorFields(pods::BBKeyedArchiver& coder) const;
  // False when the archive's fields do not make a file information.
  bool decodeLanthorFields(pods::BBKeyedUnarchiver& coder);
  void copyLanthorFieldsTo(PKNLanthorFileInfo& other) const;

 private:
  // After the service renamed the item: the record, the local copy and its
  // thumbnail, and the recents entry take the new name together.
  void didRename(const PKNFileInfo& old_info, const std::string& new_name);

  std::shared_ptr<folivo::SVLanthorFileMetadata> metadata_;
  std::optional<platform::settings::Date> display_date_;
  std::string path_;
  mutable std::shared_ptr<const platform::ui::Image> icon_;
};

}  // namespace app
