// The viewer's state that a store or an upload carries with the file: the
// last viewed page and the user bookmarks as JSON text.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "pods/building-blocks/keyed_archive.h"

namespace app {

class KNPersistentFileMetadata final : public pods::BBCoding {
 public:
  static constexpr const char* kKind = "KNPersistentFileMetadata";
  // Registers the kind with the archive coder (at start; repeated calls are harmless).
  static void registerKind();

  std::int32_t lastViewedPageIndex = 0;
  std::optional<std::string> userBookmarksJSONString;

  std::string archiveKind() const override { return kKind; }
  // "lastViewedPageIndex", and "userBookmarksJSONString" only when there
  // are bookmarks.
  void encodeWithCoder(pods::BBKeyedArchiver& coder) const override;
  // A missing key gives 0 or no bookmarks.
  static std::shared_ptr<KNPersistentFileMetadata> initWithCoder(pods::BBKeyedUnarchiver& coder);
};

}  // namespace app
