#include "app/cloudfiles/pkn_lanthor_file_info.h"

#include <sys/stat.h>

#include <mutex>

#include "app/analytics/kn_zfk_analytics.h"
#include "app/files/file_open_utils.h"
#include "app/files/kn_file_system_registry.h"
#include "app/files/kn_persistent_file_metadata.h"
#include "app/files/kn_recent_files_protocols.h"
#include "app/files/pkn_file_info_utils.h"
#include "app/strings/kn_string.h"
#include "pods/building-blocks/breadcrumb_log.h"
#include "pods/building-blocks/file_utilities.h"
#include "services/cloud/sv_lanthor_cache_manager.h"
#include "services/cloud/sv_services.h"
#include "services/cloud/sv_services_auth_manager.h"
#include "services/cloud/sv_services_manager.h"

namespace app {

namespace {

// Only the file name counts: the cloud store refuses none of the characters
// a local file may not have, but a local copy has to be writable under it.
bool SingleComponent(const std::string& name) { return pods::isSinglePathComponent(name); }

std::mutex& SaveBackMutex() {
  static std::mutex mutex;
  return mutex;
}

PKNLanthorFileInfo::SaveBack& InstalledSaveBack() {
  static PKNLanthorFileInfo::SaveBack save_back;
  return save_back;
}

PKNLanthorFileInfo::FolderOpener& InstalledFolderOpener() {
  static PKNLanthorFileInfo::FolderOpener opener;
  return opener;
}

PKNLanthorFileInfo::FileOpener& InstalledFileOpener() {
  static PKNLanthorFileInfo::FileOpener opener;
  return opener;
}

// The error the facade gives while no manager exists (signed out at launch).
platform::Error NoServices() { return errorForUnsupportedFeature(); }

std::shared_ptr<KNRecentFilesHandlerProtocol> RecentsOf(const std::string& unique_id) {
  const auto file_system = KNFileSystemRegistry::shared().fileSystemByUniqueId(unique_id);
  return file_system ? file_system->recentFilesHandler() : nullptr;
}

// An archived path that climbs out of the folder it is re-based to reads
// as no file information.
bool ClimbsOut(const std::string& path) {
  if (path.find('\0') != std::string::npos) return true;
  for (const std::string& component : pods::pathComponents(path))
    if (component == "..") return true;
  return false;
}

}  // namespace

std::string PKNLanthorFileInfo::fileSystemUniqueIdForConnector(const std::optional<std::string>& source) {
  const bool native = !source || source->empty() || *source == folivo::SVLanthorFileMetadataConstants::sourceNative;
  return std::string("connector_") + (native ? folivo::SVLanthorFileMetadataConstants::sourceNative : *source);
}

void PKNLanthorFileInfo::installSaveBack(SaveBack save_back) {
  std::lock_guard lock(SaveBackMutex());
  InstalledSaveBack() = std::move(save_back);
}

void PKNLanthorFileInfo::registerKind() {
  folivo::SVRegisterServicesArchiveKinds();
  pods::BBArchiveKinds::shared().registerKind(kKind, [](pods::BBKeyedUnarchiver& coder) -> pods::BBCodingPtr {
    auto info = std::make_shared<PKNLanthorFileInfo>();
    if (!info->decodeLanthorFields(coder)) return nullptr;
    return info;
  });
}

PKNLanthorFileInfo::PKNLanthorFileInfo(std::shared_ptr<folivo::SVLanthorFileMetadata> metadata,
                                       std::optional<platform::settings::Date> display_date, std::string path)
    : metadata_(std::move(metadata)), display_date_(display_date), path_(std::move(path)) {}

std::shared_ptr<PKNLanthorFileInfo> PKNLanthorFileInfo::uploadedCopy(const std::string& asset_id,
                                                                     const std::string& path) {
  auto metadata = std::make_shared<folivo::SVLanthorFileMetadata>();
  metadata->assetID = asset_id;
  metadata->name = pods::lastPathComponent(path);
  struct stat attributes {};
  if (::stat(path.c_str(), &attributes) == 0) {
    metadata->modifiedDate = platform::settings::Date{static_cast<double>(attributes.st_mtim.tv_sec) +
                                                      attributes.st_mtim.tv_nsec / 1e9};
    metadata->isFolder = S_ISDIR(attributes.st_mode);
    metadata->size = metadata->isFolder ? 0 : static_cast<std::uint64_t>(attributes.st_size);
  }
  metadata->lastPageIndex = 1;
  metadata->source = folivo::SVLanthorFileMetadataConstants::sourceNative;
  return std::make_shared<PKNLanthorFileInfo>(metadata, metadata->modifiedDate, path);
}

void PKNLanthorFileInfo::setMetadata(std::shared_ptr<folivo::SVLanthorFileMetadata> metadata) {
  WillChange(kDisplayNameKey);
  metadata_ = std::move(metadata);
  DidChange(kDisplayNameKey);
}

std::string PKNLanthorFileInfo::name() const {
  if (metadata_ && !metadata_->name.empty()) return metadata_->name;
  return pods::lastPathComponent(path_);
}

void PKNLanthorFileInfo::setName(const std::string& name) {
  if (!metadata_) metadata_ = std::make_shared<folivo::SVLanthorFileMetadata>();
  SetObserved(kDisplayNameKey, metadata_->name, name);
}

platform::settings::Date PKNLanthorFileInfo::displayDate() const {
  if (display_date_) return *display_date_;
  return metadata_ ? metadata_->modifiedDate : platform::settings::Date{};
}

void PKNLanthorFileInfo::updateIcon() const {
  icon_ = nullptr;
  if (isDirectory()) {
    icon_ = PKNFileInfoUtils::imageNamed("m_folder");
    return;
  }
  if (!path_.empty())
    if (const std::optional<std::string> png = FileOpenUtils::shared().pngThumnailForPath(path_))
      icon_ = PKNFileInfoUtils::imageFromPNG(*png);
  if (!icon_) icon_ = PKNFileInfoUtils::fileBrowserImageForFileWithName(name());
}

std::shared_ptr<const platform::ui::Image> PKNLanthorFileInfo::icon() const {
  if (!icon_) updateIcon();
  return icon_;
}

void PKNLanthorFileInfo::installFolderOpener(FolderOpener opener) { InstalledFolderOpener() = std::move(opener); }

void PKNLanthorFileInfo::installFileOpener(FileOpener opener) { InstalledFileOpener() = std::move(opener); }

bool PKNLanthorFileInfo::selectWithDestination(platform::ui::NavigationController& navigation) {
  if (isDirectory()) {
    if (!InstalledFolderOpener()) return false;
    InstalledFolderOpener()(*this, navigation);
    return true;
  }
  if (!InstalledFileOpener()) return false;
  if (assetID().empty())
    pods::BBBreadcrumbLog::shared().logAsync(
        true, true, "opening a cloud file with an empty asset id, source " + (metadata_ ? metadata_->source : ""));
  InstalledFileOpener()(*this);
  return true;
}

std::shared_ptr<const platform::ui::Image> PKNLanthorFileInfo::badge() const {
  return PKNFileInfoUtils::imageNamed("Home_Cloud");
}

std::string PKNLanthorFileInfo::fileSystemUniqueId() const {
  return fileSystemUniqueIdForConnector(metadata_ ? std::optional<std::string>(metadata_->source) : std::nullopt);
}

std::string PKNLanthorFileInfo::sourceDisplayName() const {
  if (const auto file_system = KNFileSystemRegistry::shared().fileSystemByUniqueId(fileSystemUniqueId()))
    return file_system->displayName();
  // Before the source is registered: the store's own label.
  return KNString::IDS_ZEFIRA_SHORT_LABEL();
}

std::optional<std::string> PKNLanthorFileInfo::userDisplayName() const {
  return folivo::SVServicesAuthManager::shared().email();
}

bool PKNLanthorFileInfo::credentialsAreValid() const { return folivo::SVServicesAuthManager::shared().isSignedIn(); }

bool PKNLanthorFileInfo::isRoamlinkFile() const {
  if (!metadata_ || !metadata_->parentID) return false;
  const auto manager = folivo::SVServicesManager::shared();
  return manager && manager->autoUploadID() && !manager->autoUploadID()->empty() &&
         *manager->autoUploadID() == *metadata_->parentID;
}

std::optional<std::string> PKNLanthorFileInfo::analyticsFileSourceType() const {
  if (isRoamlinkFile()) return KNZFKAnalytics::DOCUMENT_SOURCE_TYPE_ROAMLINK_RECENT();
  return sourceDisplayName();
}

bool PKNLanthorFileInfo::canUploadToFileSystem(const KNFileSystemProtocol& file_system) const {
  const KNFileSystemManagerProtocol* manager = file_system.manager();
  if (!manager || manager->fileSystemId() != kFileSystemId) return false;
  const std::string id = assetID();
  folivo::SVLanthorCacheManager& cache = folivo::SVLanthorCacheManager::shared();
  if (!id.empty() && cache.entryWithAssetID(id) && !cache.isRootedAssetWithAssetID(id)) return true;
  return !folivo::SVServices::isLanthorFile(path_);
}

bool PKNLanthorFileInfo::canPrint() const {
  return metadata_ && !metadata_->isFolder && FileOpenUtils::shared().isPDFFile(metadata_->name);
}

// As for a local file, by the name (the local copy may not be there yet).
bool PKNLanthorFileInfo::fileTypeSupportedForService(KNFileServiceType service) const {
  return metadata_ && !isDirectory() && PKNFileInfoUtils::fileWithNameSupportsService(metadata_->name, service);
}

bool PKNLanthorFileInfo::filenameHasValidCharacters(const std::string& name) const {
  return SingleComponent(name) && FileOpenUtils::shared().filenameHasValidCharacters(name);
}

bool PKNLanthorFileInfo::filenameIsValidLength(const std::string& name) const { return SingleComponent(name); }

void PKNLanthorFileInfo::deleteWithSuccess(KNSuccessBlock success, KNFailureBlock failure) {
  const auto manager = folivo::SVServicesManager::shared();
  if (!manager) {
    if (failure) failure(NoServices());
    return;
  }
  std::weak_ptr<PKNFileInfo> weak = weak_from_this();
  const std::string unique_id = fileSystemUniqueId();
  manager->deleteAsset(
      assetID(), isDirectory(),
      [weak, unique_id, success](const std::optional<platform::settings::Value>&) {
        if (const auto self = weak.lock())
          if (const auto recents = RecentsOf(unique_id)) recents->removeFileInfo(self, {});
        if (success) success();
      },
      std::move(failure));
}

void PKNLanthorFileInfo::renameWithFilename(const std::string& name, KNSuccessBlock success, KNFailureBlock failure) {
  const auto manager = folivo::SVServicesManager::shared();
  if (!manager) {
    if (failure) failure(NoServices());
    return;
  }
  const std::shared_ptr<PKNFileInfo> old_info = copyWithoutTransientState();
  std::weak_ptr<PKNFileInfo> weak = weak_from_this();
  manager->putMetadataWithKey(
      folivo::SVLanthorFileMetadataConstants::name, assetID(), isDirectory(), platform::settings::Value(name), false,
      [weak, old_info, name, success](const std::optional<std::string>& renamed_to) {
        const auto self = std::dynamic_pointer_cast<PKNLanthorFileInfo>(weak.lock());
        if (self) self->didRename(*old_info, renamed_to.value_or(name));
        if (success) success();
      },
      std::move(failure));
}

void PKNLanthorFileInfo::didRename(const PKNFileInfo& old_info, const std::string& new_name) {
  const std::string old_path = path_;
  const std::string id = assetID();
  setName(new_name);
  // The cached copy (and its thumbnail) follows under the service's name
  // when that name makes a path inside the asset's cache folder; any other
  // copy keeps its place.
  if (SingleComponent(new_name) && !isDirectory()) {
    const std::optional<std::string> new_path = folivo::SVServices::lanthorCachedPathForAssetID(id, new_name, false);
    const std::optional<std::string> old_cached =
        folivo::SVServices::lanthorCachedPathForAssetID(id, pods::lastPathComponent(old_path), false);
    if (new_path && old_cached == old_path) {
      folivo::SVLanthorCacheManager& cache = folivo::SVLanthorCacheManager::shared();
      if (cache.entryWithAssetID(id)) cache.renameFileWithAssetID(id, new_name);
      const bool moved = !pods::itemExistsAtPath(old_path) ||
                         (!pods::itemExistsAtPath(*new_path) &&
                          FileOpenUtils::shared().moveItemAndThumbnailAtPath(old_path, *new_path) == 0);
      if (moved) {
        FileOpenUtils::shared().moveThumbnailForPath(old_path, *new_path);
        path_ = *new_path;
      }
    }
  } else if (isDirectory() && SingleComponent(new_name)) {
    folivo::SVLanthorCacheManager::shared().renameFolderWithAssetID(id, new_name);
  }
  icon_ = nullptr;
  if (const auto recents = RecentsOf(fileSystemUniqueId()))
    recents->replaceFileInfo(old_info.copy(), std::static_pointer_cast<PKNFileInfo>(shared_from_this()));
}

void PKNLanthorFileInfo::moveToFolderWithAssetID(const std::string& folder_id, KNSuccessBlock success,
                                                 KNFailureBlock failure) {
  const auto manager = folivo::SVServicesManager::shared();
  if (!manager) {
    if (failure) failure(NoServices());
    return;
  }
  manager->moveAssetID(
      assetID(), folder_id, isDirectory(), false,
      [success](const std::optional<std::string>&) {
        if (success) success();
      },
      std::move(failure));
}

void PKNLanthorFileInfo::duplicateWithSuccess(KNSuccessBlock, KNFailureBlock failure) {
  if (failure) failure(errorForUnsupportedFeature());
}

void PKNLanthorFileInfo::storeWithSuccess(KNSuccessBlock success, KNFailureBlock failure, KNProgressBlock,
                                          const std::shared_ptr<const KNPersistentFileMetadata>& metadata) {
  SaveBack save_back;
  {
    std::lock_guard lock(SaveBackMutex());
    save_back = InstalledSaveBack();
  }
  // Success only once the upload is queued: a refused one is the caller's
  // to report, so the user knows the changes have not gone back.
  std::optional<platform::Error> refused = errorForUnsupportedFeature();
  if (save_back)
    refused = save_back(*this, metadata ? metadata->lastViewedPageIndex : (metadata_ ? metadata_->lastPageIndex : -1),
                        metadata ? metadata->userBookmarksJSONString : std::nullopt);
  if (refused) {
    if (failure) failure(*refused);
    return;
  }
  if (success) success();
}

bool PKNLanthorFileInfo::updateMetaData(const std::shared_ptr<const KNPersistentFileMetadata>& metadata,
                                        std::function<void(std::optional<platform::Error>)> completion) {
  const auto manager = folivo::SVServicesManager::shared();
  if (manager && metadata && !assetID().empty()) {
    manager->saveLastViewedPageIndex(metadata->lastViewedPageIndex, assetID());
    if (metadata->userBookmarksJSONString) manager->saveBookmarksJSONString(*metadata->userBookmarksJSONString, assetID());
  }
  if (completion) completion(std::nullopt);
  return true;
}

void PKNLanthorFileInfo::copyLanthorFieldsTo(PKNLanthorFileInfo& other) const {
  other.metadata_ = metadata_ ? std::make_shared<folivo::SVLanthorFileMetadata>(*metadata_) : nullptr;
  other.display_date_ = display_date_;
  other.path_ = path_;
  other.icon_ = icon_;
}

std::shared_ptr<PKNFileInfo> PKNLanthorFileInfo::copy() const {
  auto other = std::make_shared<PKNLanthorFileInfo>();
  copyLanthorFieldsTo(*other);
  return other;
}

bool PKNLanthorFileInfo::isSameFileAs(const PKNFileInfo& other) const {
  const auto* cloud = dynamic_cast<const PKNLanthorFileInfo*>(&other);
  if (!cloud) return false;
  const std::string mine = metadata_ ? metadata_->assetID : std::string();
  const std::string theirs = cloud->metadata_ ? cloud->metadata_->assetID : std::string();
  if (!mine.empty() || !theirs.empty()) return mine == theirs;
  return path_ == cloud->path_;
}

void PKNLanthorFileInfo::encodeLanthorFields(pods::BBKeyedArchiver& coder) const {
  if (metadata_) coder.encodeObject("metadata", metadata_.get());
  coder.encodeString("path", pods::trimmedPathFromFullPath(path_));
  if (display_date_) coder.encodeDate("displayDate", *display_date_);
}

bool PKNLanthorFileInfo::decodeLanthorFields(pods::BBKeyedUnarchiver& coder) {
  const std::optional<std::string> path = coder.decodeString("path");
  if (!path || ClimbsOut(*path)) return false;
  path_ = pods::fullPathFromTrimmedPath(*path);
  metadata_ = coder.decodeObjectOfKind<folivo::SVLanthorFileMetadata>("metadata");
  if (coder.containsValueForKey("metadata") && !metadata_) return false;
  display_date_ = coder.decodeDate("displayDate");
  return true;
}

void PKNLanthorFileInfo::encodeWithCoder(pods::BBKeyedArchiver& coder) const { encodeLanthorFields(coder); }

}  // namespace app
