// The cached-file entry of the earlier cache format, read only by the
// migration of the old cache: an absolute path under the Documents folder
// of the install that wrote it.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "platform/settings/value.h"
#include "pods/building-blocks/keyed_archive.h"

namespace folivo {

class PKNLanthorCacheEntry : public pods::BBCoding {
 public:
  static constexpr const char* kKind = "PKNLanthorCacheEntry";

  std::string path;
  std::string assetID;
  std::optional<platform::settings::Date> modifiedDate;
  bool isDirtyForPageIndexUpdate = false;
  std::int32_t lastPageIndex = -1;
  bool isDirtyForBookmarksUpdate = false;
  std::optional<std::string> bookmarksJSONString;

  std::string archiveKind() const override { return kKind; }
  void encodeWithCoder(pods::BBKeyedArchiver& coder) const override;
  // "isDirty" stands for the page-index flag in archives without it; no
  // "last_pagenum" reads as -1.
  static std::shared_ptr<PKNLanthorCacheEntry> initWithCoder(pods::BBKeyedUnarchiver& coder);

  bool isEqual(const PKNLanthorCacheEntry& other) const { return path == other.path && assetID == other.assetID; }
};

}  // namespace folivo
