// One entry of the cloud file-list cache: a locally cached file, or a
// listed folder (isParent), as the cache's preference archives it.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "platform/settings/value.h"
#include "pods/building-blocks/keyed_archive.h"

namespace folivo {

struct SVLanthorCacheEntryConstants {
  static constexpr const char* name = "name";
  static constexpr const char* assetID = "assetID";
  static constexpr const char* modifiedDate = "modifiedDate";
  static constexpr const char* isPageIndexDirty = "isPageNumDirty";
  static constexpr const char* isBookmarksDirty = "isBookmarksDirty";
  static constexpr const char* isShared = "shared";
  static constexpr const char* isParent = "parent";
  static constexpr const char* isRooted = "rooted";
  static constexpr const char* source = "source";
};

class SVLanthorCacheEntry : public pods::BBCoding {
 public:
  static constexpr const char* kKind = "SVLanthorCacheEntry";

  std::string name;
  std::string assetID;
  std::optional<platform::settings::Date> modifiedDate;
  bool isPageIndexDirty = false;
  bool isBookmarksDirty = false;
  bool isShared = false;
  bool isParent = false;
  bool isRooted = true;
  std::string source = "native";

  SVLanthorCacheEntry() = default;
  SVLanthorCacheEntry(std::string name, std::string asset_id, std::optional<platform::settings::Date> modified,
                      bool page_index_dirty, bool bookmarks_dirty, bool shared, bool parent, bool rooted,
                      std::optional<std::string> source);

  std::string archiveKind() const override { return kKind; }
  void encodeWithCoder(pods::BBKeyedArchiver& coder) const override;
  // An entry written without the newer flags reads as rooted, not a
  // folder, not shared, bookmarks not dirty.
  static std::shared_ptr<SVLanthorCacheEntry> initWithCoder(pods::BBKeyedUnarchiver& coder);

  bool isEqual(const SVLanthorCacheEntry& other) const { return assetID == other.assetID; }
};

}  // namespace folivo
