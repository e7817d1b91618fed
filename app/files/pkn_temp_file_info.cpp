/*
 * Rebuilds temporary and attachment file informations from an archived path and answers their name
 * and size from that path at each request. The icon alone is kept once made. Storing answers at
 * once: a plain temporary file reports success, an attachment the unsupported-feature error.
 */
#include "app/files/pkn_temp_file_info.h"

#include "app/files/current_date.h"
#include "app/files/file_open_utils.h"
#include "app/files/kn_file_system_registry.h"
#include "app/files/pkn_file_info_utils.h"
#include "pods/building-blocks/file_utilities.h"

namespace app {

void PKNTempFileInfo::registerKind() {
  // One decoder serves both kinds, the flag choosing the class. Only the path is archived, so an
  // attachment read back has an empty attachment name and displays its file's name.
  auto decoder = [](bool attachment) {
    return [attachment](pods::BBKeyedUnarchiver& coder) -> pods::BBCodingPtr {
      const std::optional<std::string> path = coder.decodeString("path");
      if (!path) return nullptr;
      if (attachment) return std::make_shared<PKNAttachmentFileInfo>(*path);
      return std::make_shared<PKNTempFileInfo>(*path);
    };
  };
  pods::BBArchiveKinds::shared().registerKind(kKind, decoder(false));
  pods::BBArchiveKinds::shared().registerKind(PKNAttachmentFileInfo::kKind, decoder(true));
}

std::string PKNTempFileInfo::name() const { return pods::lastPathComponent(path_); }

platform::settings::Date PKNTempFileInfo::displayDate() const { return KNCurrentDate(); }

std::uint64_t PKNTempFileInfo::size() const { return pods::fileSizeForPath(path_); }

std::shared_ptr<const platform::ui::Image> PKNTempFileInfo::icon() const {
  if (!icon_) {
    if (const std::optional<std::string> png = FileOpenUtils::shared().pngThumnailForPath(path_))
      icon_ = PKNFileInfoUtils::imageFromPNG(*png);
    // Reached when there is no thumbnail or its bytes gave no image; the icon then follows the
    // file's name.
    if (!icon_) icon_ = PKNFileInfoUtils::fileBrowserImageForFileWithName(path_);
  }
  return icon_;
}

std::string PKNTempFileInfo::sourceDisplayName() const {
  // The back end may not be registered; the source name is then empty.
  const auto file_system = KNFileSystemRegistry::shared().fileSystemByUniqueId(fileSystemUniqueId());
  return file_system ? file_system->displayName() : std::string();
}

void PKNTempFileInfo::storeWithSuccess(KNSuccessBlock success, KNFailureBlock, KNProgressBlock,
                                       const std::shared_ptr<const KNPersistentFileMetadata>&) {
  if (success) success();
}

void PKNAttachmentFileInfo::storeWithSuccess(KNSuccessBlock, KNFailureBlock failure, KNProgressBlock,
                                             const std::shared_ptr<const KNPersistentFileMetadata>&) {
  if (failure) failure(errorForUnsupportedFeature());
}

}  // namespace app
