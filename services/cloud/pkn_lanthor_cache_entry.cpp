#include "services/cloud/pkn_lanthor_cache_entry.h"

#include "services/cloud/sv_lanthor_file_metadata.h"

namespace folivo {

void PKNLanthorCacheEntry::encodeWithCoder(pods::BBKeyedArchiver& coder) const {
  coder.encodeString("path", path);
  coder.encodeString("assetID", assetID);
  if (modifiedDate) coder.encodeDate("modifiedDate", *modifiedDate);
  coder.encodeBool("isDirtyForPageNumUpdate", isDirtyForPageIndexUpdate);
  EncodePageIndex(coder, lastPageIndex, "last_pagenum");
}

std::shared_ptr<PKNLanthorCacheEntry> PKNLanthorCacheEntry::initWithCoder(pods::BBKeyedUnarchiver& coder) {
  auto entry = std::make_shared<PKNLanthorCacheEntry>();
  entry->path = coder.decodeString("path").value_or("");
  entry->assetID = coder.decodeString("assetID").value_or("");
  entry->modifiedDate = coder.decodeDate("modifiedDate");
  entry->isDirtyForPageIndexUpdate = coder.containsValueForKey("isDirtyForPageNumUpdate")
                                         ? coder.decodeBool("isDirtyForPageNumUpdate")
                                         : coder.decodeBool("isDirty");
  entry->lastPageIndex = DecodePageIndex(coder, "last_pagenum", -1);
  return entry;
}

}  // namespace folivo
