#include "app/cloudfiles/pkn_lanthor_file_info.h"

#include "app/files/file_open_utils.h"
#include "app/files/pkn_file_info_utils.h"
#include "app/strings/kn_string.h"
#include "pods/building-blocks/file_utilities.h"

namespace app {

namespace {

// Only the file name counts: the cloud store refuses none of the characters
// a local file may not have, but a local copy has to be writable under it.
bool SingleComponent(const std::string& name) { return pods::isSinglePathComponent(name); }

}  // namespace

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

std::string PKNLanthorFileInfo::sourceDisplayName() const { return KNString::IDS_ZEFIRA_SHORT_LABEL(); }

bool PKNLanthorFileInfo::fileTypeSupportedForService(KNFileServiceType) const { return false; }

bool PKNLanthorFileInfo::filenameHasValidCharacters(const std::string& name) const {
  return SingleComponent(name) && FileOpenUtils::shared().filenameHasValidCharacters(name);
}

bool PKNLanthorFileInfo::filenameIsValidLength(const std::string& name) const { return SingleComponent(name); }

void PKNLanthorFileInfo::deleteWithSuccess(KNSuccessBlock, KNFailureBlock failure) {
  if (failure) failure(errorForUnsupportedFeature());
}

void PKNLanthorFileInfo::renameWithFilename(const std::string&, KNSuccessBlock, KNFailureBlock failure) {
  if (failure) failure(errorForUnsupportedFeature());
}

void PKNLanthorFileInfo::duplicateWithSuccess(KNSuccessBlock, KNFailureBlock failure) {
  if (failure) failure(errorForUnsupportedFeature());
}

void PKNLanthorFileInfo::storeWithSuccess(KNSuccessBlock, KNFailureBlock failure, KNProgressBlock,
                                          const std::shared_ptr<const KNPersistentFileMetadata>&) {
  if (failure) failure(errorForUnsupportedFeature());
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
  if (!path) return false;
  path_ = pods::fullPathFromTrimmedPath(*path);
  metadata_ = coder.decodeObjectOfKind<folivo::SVLanthorFileMetadata>("metadata");
  if (coder.containsValueForKey("metadata") && !metadata_) return false;
  display_date_ = coder.decodeDate("displayDate");
  return true;
}

void PKNLanthorFileInfo::encodeWithCoder(pods::BBKeyedArchiver& coder) const { encodeLanthorFields(coder); }

}  // namespace app
