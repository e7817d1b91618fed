/*
 * Packs a cloud record into a general folder description as an archived string and reads it back;
 * the id, name and source getters each unarchive it anew through metadata(), so they answer none
 * together when no record can be read.
 */
#include "app/cloudfiles/pkn_lanthor_folder.h"

#include "pods/building-blocks/keyed_archive.h"

namespace app {

std::shared_ptr<PKNFolder> PKNLanthorFolder::folderWithMetadata(
    const std::shared_ptr<const folivo::SVLanthorFileMetadata>& metadata, const std::optional<std::string>& path) {
  auto folder = std::make_shared<PKNFolder>();
  if (metadata) folder->dict[kMetaKey] = pods::BBKeyedArchiver::archivedDataWithRootObject(*metadata);
  if (path) folder->dict[PKNFolder::kPathKey] = *path;
  return folder;
}

std::shared_ptr<folivo::SVLanthorFileMetadata> PKNLanthorFolder::metadata(const PKNFolder& folder) {
  const auto it = folder.dict.find(kMetaKey);
  if (it == folder.dict.end() || !it->second.string()) return nullptr;
  // The kinds are registered on each read, since this may be the first thing unarchived. The cast
  // then turns an archived object of another type into null, which callers see as no record.
  folivo::SVRegisterServicesArchiveKinds();
  return std::dynamic_pointer_cast<folivo::SVLanthorFileMetadata>(
      pods::BBKeyedUnarchiver::unarchiveRootObject(*it->second.string()));
}

std::optional<std::string> PKNLanthorFolder::assetID(const PKNFolder& folder) {
  const auto record = metadata(folder);
  if (!record) return std::nullopt;
  return record->assetID;
}

std::optional<std::string> PKNLanthorFolder::name(const PKNFolder& folder) {
  const auto record = metadata(folder);
  if (!record) return std::nullopt;
  return record->name;
}

std::optional<std::string> PKNLanthorFolder::source(const PKNFolder& folder) {
  const auto record = metadata(folder);
  if (!record) return std::nullopt;
  return record->source;
}

}  // namespace app
