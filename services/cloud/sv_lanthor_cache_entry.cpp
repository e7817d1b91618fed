/*
 * Builds cache entries and moves them into and out of a keyed archive. The key strings form the
 * stored format: the page index flag, for example, is archived as "isPageNumDirty", so changing a
 * key makes entries already archived lose that value. Encoder and decoder must use the same keys,
 * though the order of the calls differs between them.
 */
#include "services/cloud/sv_lanthor_cache_entry.h"

#include "services/cloud/sv_lanthor_file_metadata.h"

namespace folivo {

using EntryKeys = SVLanthorCacheEntryConstants;

// A missing source_ becomes sourceNative here, so the source member always holds a string and can
// be encoded without a check.
SVLanthorCacheEntry::SVLanthorCacheEntry(std::string name_, std::string asset_id,
                                         std::optional<platform::settings::Date> modified, bool page_index_dirty,
                                         bool bookmarks_dirty, bool shared, bool parent, bool rooted,
                                         std::optional<std::string> source_)
    : name(std::move(name_)),
      assetID(std::move(asset_id)),
      modifiedDate(modified),
      isPageIndexDirty(page_index_dirty),
      isBookmarksDirty(bookmarks_dirty),
      isShared(shared),
      isParent(parent),
      isRooted(rooted),
      source(source_ ? std::move(*source_) : std::string(SVLanthorFileMetadataConstants::sourceNative)) {}

void SVLanthorCacheEntry::encodeWithCoder(pods::BBKeyedArchiver& coder) const {
  coder.encodeString(EntryKeys::name, name);
  coder.encodeString(EntryKeys::assetID, assetID);
  // An entry without a date writes no key at all, and the decoder carries that absence back in the
  // optional.
  if (modifiedDate) coder.encodeDate(EntryKeys::modifiedDate, *modifiedDate);
  coder.encodeBool(EntryKeys::isPageIndexDirty, isPageIndexDirty);
  coder.encodeBool(EntryKeys::isBookmarksDirty, isBookmarksDirty);
  coder.encodeBool(EntryKeys::isShared, isShared);
  coder.encodeBool(EntryKeys::isParent, isParent);
  coder.encodeBool(EntryKeys::isRooted, isRooted);
  coder.encodeString(EntryKeys::source, source);
}

std::shared_ptr<SVLanthorCacheEntry> SVLanthorCacheEntry::initWithCoder(pods::BBKeyedUnarchiver& coder) {
  auto entry = std::make_shared<SVLanthorCacheEntry>();
  entry->name = coder.decodeString(EntryKeys::name).value_or("");
  entry->assetID = coder.decodeString(EntryKeys::assetID).value_or("");
  entry->modifiedDate = coder.decodeDate(EntryKeys::modifiedDate);
  entry->isPageIndexDirty = coder.decodeBool(EntryKeys::isPageIndexDirty);
  // An archive without a source gets the same default that the constructor uses.
  entry->source = coder.decodeString(EntryKeys::source).value_or(SVLanthorFileMetadataConstants::sourceNative);
  entry->isBookmarksDirty = coder.decodeBool(EntryKeys::isBookmarksDirty, false);
  entry->isShared = coder.decodeBool(EntryKeys::isShared, false);
  entry->isParent = coder.decodeBool(EntryKeys::isParent, false);
  entry->isRooted = coder.decodeBool(EntryKeys::isRooted, true);
  return entry;
}

}  // namespace folivo
