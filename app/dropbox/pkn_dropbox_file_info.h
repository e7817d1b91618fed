// The file model of one file or folder of one linked Dropbox account: its
// identity (account id and the server's lower-case path), the display data
// the server reported, and an optional local copy in the account's folder
// of the Dropbox file cache. Every copy lives in a slot folder of its own
// (account folder / UUID / name); its bookkeeping is stamped on the copy as
// extended attributes (remote path, revision, reference count), so every
// object pointing at one copy shares it. Transfers (load, store, status,
// shared link) are in pkn_dropbox_file_info_transfers.cpp.
//
// Names from the server and from archives become local paths only when
// every component is a plain name, so a copy never lands outside its
// account's folder. One account's files are never taken for another's:
// identity, copies and the metadata fan-out all key on account and path.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "app/files/pkn_file_info.h"
#include "app/files/pkn_file_info_without_file_operations.h"
#include "platform/dispatch/observation.h"
#include "services/dropbox/dropbox_types.h"

namespace app {

inline const pods::BBPref<pods::PrefKind::kBoolean> aggressiveDropboxPurging{
    "aggressiveDropboxPurging", false};

class PKNDropboxFileInfo : public PKNFileInfoWithoutFileOperations, public PKNFileInfoRefCounting {
 public:
  static constexpr const char* kKind = "PKNDropboxFileInfo";
  static constexpr const char* kFileSystemUniqueIdPrefix = "dropbox_";
  static constexpr std::uint64_t kTrimThreshold = 10u << 20;  // 10 MiB
  static constexpr long kFileExistsErrorCode = 516;
  static constexpr long kWriteFailedErrorCode = 512;
  static constexpr const char* kDropboxErrorDomain = "DropboxErrorDomain";
  static std::string notificationDBMetadataChanged() {
    return "PKNDropboxFileInfo.notificationDBMetadataChanged";
  }
  // Posted when a save could not replace the file (it changed elsewhere)
  // and went to a copy beside it; "newNameKey" names the copy.
  static std::string notificationSavedBesideConflict() {
    return "PKNDropboxFileInfo.notificationSavedBesideConflict";
  }
  static constexpr const char* kOldRemotePathKey = "oldRemotePathKey";
  static constexpr const char* kAccountIdKey = "accountIdKey";
  static constexpr const char* kNewMetadataKey = "newMetadataKey";
  static constexpr const char* kNewNameKey = "newNameKey";
  static std::string vrcDropboxURIPrefix() { return "vnd-quendal-sharedcloud.x-dropbox://path"; }
  // How the conversion service names a folder of the account ("" the root).
  static std::string vrcFolderURIForRemotePath(std::string folder_path);

  static void registerKind();

  // ---- Attributes of a local copy (values: UTF-8 text)
  static std::string dropbox_remotePath() { return "PKNDropboxFileInfodropbox_remotePath"; }
  static std::string dropbox_revison() { return "PKNDropboxFileInfodropbox_revison"; }
  static std::string dropbox_refCount() { return "PKNDropboxFileInfodropbox_refCount"; }
  static std::optional<std::string> remotePathAtPath(const std::string& path);
  static void setRemotePath(const std::optional<std::string>& remote_path, const std::string& path);
  static std::optional<std::string> revisionAtPath(const std::string& path);
  static void setRevision(const std::optional<std::string>& revision, const std::string& path);
  static std::int64_t refCountAtPath(const std::string& path);
  static void setRefCount(std::int64_t count, const std::string& path);

  // ---- Creation: none while the Dropbox integration is unavailable.
  static std::shared_ptr<PKNDropboxFileInfo> make(const std::string& account_id,
                                                  const folivo::DropboxMetadata& metadata);
  static std::shared_ptr<PKNDropboxFileInfo> decode(pods::BBKeyedUnarchiver& coder);
  static std::string addSlashPrefixToPath(const std::string& path);
  void updateFromMetadata(const folivo::DropboxMetadata& metadata);

  // ---- The cache
  // Zeroes every count below the root (a new process holds no references).
  static void resetReferenceCounts(const std::string& root);
  struct TrimResult {
    std::uint64_t total_before = 0, total_after = 0;
    std::size_t slots_removed = 0;
  };
  // Brings the cache below kTrimThreshold (or empty, when aggressive) by
  // removing the oldest unreferenced copies' slots. Only slot folders
  // (root / account / UUID) go: files elsewhere stay, and so does every
  // account folder. Meant for a worker thread.
  // keep: copies that must stay besides the referenced ones (waiting in
  // the outbox); null: none.
  static TrimResult trimFileCache(
      const std::string& root, bool aggressive,
      const std::function<bool(const std::string& path)>& keep = nullptr);
  static bool isSlotName(const std::string& name);

  bool cachedFileExists() const;
  std::optional<std::string> findCachedFilePath() const;
  // A new slot's file path (the folder made); none when the name or the
  // account id cannot be a path component.
  std::optional<std::string> createNewCachedFilePath() const;
  bool populateFileCacheWithDataFromFilePath(const std::string& source,
                                             std::optional<platform::Error>* error);

  // ---- PKNFileInfoRefCounting (on the copy; nothing without one)
  void addReference() override;
  // Never below zero.
  void removeReference() override;
  bool isReferenced() const override;

  // ---- Fields
  const std::string& accountId() const { return account_id_; }
  const std::string& remotePath() const { return remote_path_; }
  const std::string& pathDisplay() const { return path_display_; }
  const std::optional<std::string>& rev() const { return rev_; }
  const std::optional<std::string>& originalRev() const { return original_rev_; }
  const std::optional<std::string>& cachedFilePath() const { return cached_file_path_; }
  void setCachedFilePath(std::optional<std::string> path) { cached_file_path_ = std::move(path); }
  const std::optional<std::string>& sessionId() const { return session_id_; }
  bool wasFromOpenWith() const { return session_id_ && !session_id_->empty(); }
  bool tryToLoadDropboxThumbnail() const { return try_thumbnail_; }
  bool didModalSave() const { return did_modal_save_; }
  void setDidModalSave(bool saved) override { did_modal_save_ = saved; }

  // ---- Thumbnails: the account's thumbnail tree mirrors its folders.
  // The thumbnail's file (its folders made); none when a component of the
  // remote path cannot be a path component.
  std::optional<std::string> cachedIconPath() const;
  // The PNG size asked for a 50-point icon at that screen scale.
  static std::string thumbnailSizeForScale(double scale);
  // Whether the server makes thumbnails of such a file: images of the kinds
  // its thumbnail call takes, at most kMaxThumbnailSourceBytes.
  static bool serverMakesThumbnailFor(const std::string& name, std::uint64_t size);
  static constexpr std::uint64_t kMaxThumbnailSourceBytes = 20u << 20;
  // The longest thumbnail answer kept; a PNG larger than the size asked
  // ("w128h128") is not kept either.
  static constexpr std::uint64_t kMaxThumbnailBytes = 4u << 20;
  static bool pngFitsThumbnailSize(const std::string& path, const std::string& size);

  // ---- Transfers
  // YES (through completion) only when the server says the path is gone.
  void fetchFileStatusWithCompletion(std::function<void(bool gone)> completion);

  // ---- PKNFileInfo
  std::string archiveKind() const override { return kKind; }
  void encodeWithCoder(pods::BBKeyedArchiver& coder) const override;
  std::string fileSystemUniqueId() const override {
    return kFileSystemUniqueIdPrefix + account_id_;
  }
  std::string name() const override;
  void setName(const std::string&) override {}
  std::string path() const override { return cached_file_path_.value_or(""); }
  void setPath(const std::string& path) override { cached_file_path_ = path; }
  platform::settings::Date displayDate() const override {
    return display_date_.value_or(platform::settings::Date{});
  }
  std::uint64_t size() const override { return size_; }
  bool isDirectory() const override { return is_directory_; }
  std::shared_ptr<const platform::ui::Image> icon() const override;
  std::shared_ptr<const platform::ui::Image> badge() const override;
  std::string searchableText() const override;
  std::string sourceDisplayName() const override;
  std::optional<std::string> userDisplayName() const override;
  std::optional<std::string> analyticsFileSourceType() const override;
  bool credentialsAreValid() const override;
  bool isReadOnly() const override { return is_read_only_; }
  bool canAddToRecents() const override { return true; }
  bool canSharePublicLink() const override { return !is_directory_; }
  bool usesOutbox() const override { return true; }
  bool canMail() const override { return false; }
  bool canPrint() const override { return false; }
  bool canUploadToFileSystem(const KNFileSystemProtocol&) const override { return false; }
  // A file other than a PDF may be made into one where the creation
  // service is set up (as a cloud-store file may); export is not offered.
  bool fileTypeSupportedForService(KNFileServiceType service) const override;
  bool filenameHasValidCharacters(const std::string&) const override { return true; }
  bool filenameIsValidLength(const std::string&) const override { return true; }
  void storeWithSuccess(KNSuccessBlock success, KNFailureBlock failure, KNProgressBlock progress,
                        const std::shared_ptr<const KNPersistentFileMetadata>& metadata) override;
  bool loadWithSuccess(KNSuccessBlock success, KNFailureBlock failure,
                       KNProgressBlock progress) override;
  std::shared_ptr<PKNFileInfo> copy() const override;
  std::shared_ptr<PKNFileInfo> copyWithoutTransientState() const override;
  bool isSameFileAs(const PKNFileInfo& other) const override;
  // A folder pushes, animated, the Dropbox list of that folder; a file
  // answers NO.
  bool selectFolderWithController(platform::ui::NavigationController& controller) override;
  std::optional<platform::settings::Dictionary> vrcAssetSpec() const override;
  std::optional<std::string> vrcParentFolderURI() const override;
  bool createPublicLinkWithCompletion(
      std::function<void(std::optional<std::string>, std::optional<platform::Error>)> completion,
      KNProgressBlock progress) override;

  // A file's modification time as the server's client-modified text.
  static std::string clientModifiedOfFile(const std::string& path);
  // The client's error for callers of the file model.
  static platform::Error errorFromDropbox(const folivo::DropboxError& error);

 private:
  PKNDropboxFileInfo() = default;
  // The observer of the metadata fan-out; not for plain copies.
  void sharedInit();
  void startDownload(KNSuccessBlock success, KNFailureBlock failure, KNProgressBlock progress);

  std::string account_id_;
  std::string remote_path_;
  std::string path_display_;
  std::optional<std::string> rev_, original_rev_;
  std::optional<platform::settings::Date> display_date_;
  std::uint64_t size_ = 0;
  bool is_directory_ = false;
  mutable bool try_thumbnail_ = false;
  mutable std::shared_ptr<const platform::ui::Image> icon_;
  std::optional<std::string> cached_file_path_;
  bool is_read_only_ = false;
  std::optional<std::string> session_id_, source_app_;
  bool did_modal_save_ = false;
  platform::dispatch::Observation metadata_observation_;
};

}  // namespace app
