/*
 * Archives the viewer's per-file state under named keys and rebuilds it from them. The kind must
 * be registered before an archive holding such an object is read, since the reader finds
 * initWithCoder through that registration.
 */
#include "app/files/kn_persistent_file_metadata.h"

#include <limits>

namespace app {

void KNPersistentFileMetadata::registerKind() {
  pods::BBArchiveKinds::shared().registerKind(kKind, [](pods::BBKeyedUnarchiver& coder) { return initWithCoder(coder); });
}

void KNPersistentFileMetadata::encodeWithCoder(pods::BBKeyedArchiver& coder) const {
  coder.encodeInt64("lastViewedPageIndex", lastViewedPageIndex);
  if (userBookmarksJSONString) coder.encodeString("userBookmarksJSONString", *userBookmarksJSONString);
}

std::shared_ptr<KNPersistentFileMetadata> KNPersistentFileMetadata::initWithCoder(pods::BBKeyedUnarchiver& coder) {
  auto metadata = std::make_shared<KNPersistentFileMetadata>();
  // Read at 64 bits so the range can be tested before narrowing: 3000000000 exceeds the 32-bit
  // maximum of 2147483647 and gives 0, while -1 is in range and stays -1.
  const std::int64_t page = coder.decodeInt64("lastViewedPageIndex");
  // An int in the archive: a value out of its range reads as none.
  metadata->lastViewedPageIndex =
      page < std::numeric_limits<std::int32_t>::min() || page > std::numeric_limits<std::int32_t>::max()
          ? 0
          : static_cast<std::int32_t>(page);
  metadata->userBookmarksJSONString = coder.decodeString("userBookmarksJSONString");
  return metadata;
}

}  // namespace app
