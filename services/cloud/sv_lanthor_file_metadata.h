// The record of one file or folder of the cloud store, made from one JSON
// object of the file service (the only place that names its keys), kept in
// the cache's and queues' archives, copied whole. A value of another JSON
// type than the expected one, null included, counts as absent.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "platform/settings/value.h"
#include "pods/building-blocks/keyed_archive.h"

namespace folivo {

struct SVLanthorFileMetadataConstants {
  static constexpr const char* folderMimeType = "application/vnd.quendal.cirrion.folder";
  static constexpr const char* Id = "id";
  static constexpr const char* parentID = "parent_id";
  static constexpr const char* name = "name";
  static constexpr const char* contentType = "content_type";
  static constexpr const char* modified = "modified";
  static constexpr const char* size = "size";
  static constexpr const char* isFolder = "isFolder";
  static constexpr const char* lastPageIndex = "last_pagenum";
  static constexpr const char* bookmarks = "bookmarks";
  static constexpr const char* source = "source";
  static constexpr const char* isShared = "shared";
  static constexpr const char* lastAccess = "last_access";
  static constexpr const char* md5Digest = "md5_digest";
  static constexpr const char* sourceNative = "native";
};

// The asset id of the root folder before its real id is known.
inline constexpr const char* kLanthorPlaceholderRootID = "Lanthor_Placeholder_Root_ID";

// Page indexes are archived as 32-bit integers.
inline void EncodePageIndex(pods::BBKeyedArchiver& coder, std::int64_t index, const std::string& key) {
  coder.encodeInt64(key, static_cast<std::int32_t>(index));
}
inline std::int32_t DecodePageIndex(const pods::BBKeyedUnarchiver& coder, const std::string& key,
                                    std::int32_t fallback = 0) {
  return coder.containsValueForKey(key) ? static_cast<std::int32_t>(coder.decodeInt64(key)) : fallback;
}

class SVLanthorFileMetadata : public pods::BBCoding {
 public:
  static constexpr const char* kKind = "SVLanthorFileMetadata";

  std::string assetID;
  std::optional<std::string> parentID;
  std::string name;
  platform::settings::Date modifiedDate;
  std::uint64_t size = 0;
  bool isFolder = false;
  std::int64_t lastPageIndex = -1;
  std::optional<std::string> userBookmarksJSONString;
  bool isShared = false;
  std::string source = SVLanthorFileMetadataConstants::sourceNative;

  SVLanthorFileMetadata() = default;
  // The designated form: a missing modification date is now, a missing
  // source the store's own.
  SVLanthorFileMetadata(std::string asset_id, std::optional<std::string> parent_id, std::string name,
                        std::optional<platform::settings::Date> modified, std::uint64_t size, bool is_folder,
                        std::int64_t last_page_index, std::optional<std::string> bookmarks, bool is_shared,
                        std::optional<std::string> source, double now);

  // From the service's JSON object; now: the time a missing or unreadable
  // "modified" stands for.
  static SVLanthorFileMetadata initWithAttributes(const platform::settings::Dictionary& attributes, double now);
  static SVLanthorFileMetadata initAsRootWithName(const std::string& name, double now);
  static SVLanthorFileMetadata initWithDirectoryPath(const std::string& path);

  std::string archiveKind() const override { return kKind; }
  void encodeWithCoder(pods::BBKeyedArchiver& coder) const override;
  static std::shared_ptr<SVLanthorFileMetadata> initWithCoder(pods::BBKeyedUnarchiver& coder);

  // Records are the same asset when their ids are.
  bool isEqual(const SVLanthorFileMetadata& other) const { return assetID == other.assetID; }
};

// The current time as seconds since 1970 (the models' fallback date).
double SVCurrentTime();

// Makes the services' archived kinds known to the archive registry (once).
void SVRegisterServicesArchiveKinds();

}  // namespace folivo
