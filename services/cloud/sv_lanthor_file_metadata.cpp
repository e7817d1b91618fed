/*
 * Turns the file service's JSON objects into file records and moves those records in and out of
 * keyed archives. The small readers at the top return nothing for an absent key or a value of the
 * wrong kind, and initWithAttributes replaces each gap with a default before it calls the full
 * constructor. Archives follow a path of their own, with some other defaults, and
 * SVRegisterServicesArchiveKinds ties each archived kind to the function that rebuilds it.
 */
#include "services/cloud/sv_lanthor_file_metadata.h"

#include <chrono>
#include <mutex>
#include <stdexcept>

#include "pods/building-blocks/categories.h"
#include "pods/building-blocks/file_utilities.h"
#include "services/cloud/pkn_lanthor_cache_entry.h"
#include "services/cloud/sv_bookmark_utils.h"
#include "services/cloud/sv_lanthor_cache_entry.h"

namespace folivo {

using platform::settings::Date;
using platform::settings::Dictionary;
using platform::settings::Value;
using MetadataKeys = SVLanthorFileMetadataConstants;

namespace {

// The pointer leads into the dictionary itself, so it is good only while that dictionary lives and
// keeps the entry.
const Value* Member(const Dictionary& dictionary, const char* key) {
  const auto it = dictionary.find(key);
  return it == dictionary.end() ? nullptr : &it->second;
}

// Gives a copy, which may outlive the dictionary; an empty string counts as present.
std::optional<std::string> StringOf(const Dictionary& dictionary, const char* key) {
  const Value* value = Member(dictionary, key);
  return value && value->string() ? std::optional(*value->string()) : std::nullopt;
}

// JSON numbers only; a boolean is not a number here.
const Value* NumberOf(const Dictionary& dictionary, const char* key) {
  const Value* value = Member(dictionary, key);
  return value && (value->kind() == Value::Kind::kInteger || value->kind() == Value::Kind::kReal) ? value : nullptr;
}

// No date is made up here: an empty result travels on to the constructor, which puts the caller's
// time in its place.
std::optional<Date> ModifiedOf(const Dictionary& dictionary) {
  const std::optional<std::string> text = StringOf(dictionary, MetadataKeys::modified);
  if (!text || text->empty()) return std::nullopt;
  return pods::DateWithUTCDateString(*text);
}

// Brings a JSON number into the range of an unsigned size: -3.5 gives 0, 1536.9 gives 1536 and
// 1e20 gives UINT64_MAX.
std::uint64_t UnsignedOf(const Value& value) {
  if (value.kind() == Value::Kind::kReal) {
    const double real = value.AsReal();
    // Converting a double beyond the target's range is undefined, so both ends are cut off first.
    // The literal rounds to 2^64 as a double, which is why the test is >= and not >.
    return real <= 0 ? 0 : real >= 18446744073709551615.0 ? UINT64_MAX : static_cast<std::uint64_t>(real);
  }
  // A negative size is no size (it would count as almost 2^64 bytes).
  const std::int64_t integer = value.AsInteger();
  return integer < 0 ? 0 : static_cast<std::uint64_t>(integer);
}

}  // namespace

// Wall-clock time with its fraction of a second; it can jump back when the system clock is set.
double SVCurrentTime() {
  return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
}

// Only an absent source becomes the native one; an empty string that is present is kept as it is.
SVLanthorFileMetadata::SVLanthorFileMetadata(std::string asset_id, std::optional<std::string> parent_id,
                                             std::string name_, std::optional<Date> modified, std::uint64_t size_,
                                             bool is_folder, std::int64_t last_page_index,
                                             std::optional<std::string> bookmarks, bool is_shared,
                                             std::optional<std::string> source_, double now)
    : assetID(std::move(asset_id)),
      parentID(std::move(parent_id)),
      name(std::move(name_)),
      modifiedDate(modified ? *modified : Date{now}),
      size(size_),
      isFolder(is_folder),
      lastPageIndex(last_page_index),
      userBookmarksJSONString(std::move(bookmarks)),
      isShared(is_shared),
      source(source_ ? std::move(*source_) : std::string(MetadataKeys::sourceNative)) {}

// An object holding just "id" and a "size" of 12 becomes a file with an empty name, 12 bytes, page
// index -1, the native source and the date now. What makes a folder is the content type alone,
// compared exactly; the isFolder key belongs to the archives.
SVLanthorFileMetadata SVLanthorFileMetadata::initWithAttributes(const Dictionary& attributes, double now) {
  const std::optional<std::string> type = StringOf(attributes, MetadataKeys::contentType);
  const bool folder = type && *type == MetadataKeys::folderMimeType;
  // A folder has size 0 whatever number the service sends with it.
  const Value* size = folder ? nullptr : NumberOf(attributes, MetadataKeys::size);
  const Value* page = NumberOf(attributes, MetadataKeys::lastPageIndex);
  return SVLanthorFileMetadata(StringOf(attributes, MetadataKeys::Id).value_or(""), StringOf(attributes, MetadataKeys::parentID),
                               StringOf(attributes, MetadataKeys::name).value_or(""), ModifiedOf(attributes),
                               size ? UnsignedOf(*size) : 0, folder, page ? page->AsInteger() : -1,
                               StringOf(attributes, MetadataKeys::bookmarks), false, StringOf(attributes, MetadataKeys::source), now);
}

// Each such root gets the same placeholder id, so isEqual takes any two of them for one asset,
// whatever their names.
SVLanthorFileMetadata SVLanthorFileMetadata::initAsRootWithName(const std::string& name, double now) {
  return SVLanthorFileMetadata(kLanthorPlaceholderRootID, std::nullopt, name, std::nullopt, 0, true, -1,
                               SVBookmarkUtils::shared().emptyUserBookmarkString(), false, std::nullopt, now);
}

// The path serves as the id. The date stays the default one, not the current time, and there is no
// parent.
SVLanthorFileMetadata SVLanthorFileMetadata::initWithDirectoryPath(const std::string& path) {
  SVLanthorFileMetadata record;
  record.assetID = path;
  record.name = pods::lastPathComponent(path);
  record.isFolder = true;
  return record;
}

// The bookmarks and the shared flag are not written, so a record read back has their defaults.
// Keys written here have to match those in initWithCoder.
void SVLanthorFileMetadata::encodeWithCoder(pods::BBKeyedArchiver& coder) const {
  coder.encodeString(MetadataKeys::Id, assetID);
  // Left out when absent, so that reading gives no parent again and not an empty id.
  if (parentID) coder.encodeString(MetadataKeys::parentID, *parentID);
  coder.encodeString(MetadataKeys::name, name);
  coder.encodeDate(MetadataKeys::modified, modifiedDate);
  // The archive takes signed integers; a size of 2^63 or more goes in as a negative number and the
  // cast in initWithCoder turns it back into the same size.
  coder.encodeInt64(MetadataKeys::size, static_cast<std::int64_t>(size));
  coder.encodeBool(MetadataKeys::isFolder, isFolder);
  coder.encodeInt64(MetadataKeys::lastPageIndex, lastPageIndex);
  coder.encodeString(MetadataKeys::source, source);
}

// Missing keys give defaults and no failure. Two of them differ from a record made from JSON: a
// missing date is Date{} and not now, and a missing page index is 0 and not -1.
std::shared_ptr<SVLanthorFileMetadata> SVLanthorFileMetadata::initWithCoder(pods::BBKeyedUnarchiver& coder) {
  auto record = std::make_shared<SVLanthorFileMetadata>();
  record->assetID = coder.decodeString(MetadataKeys::Id).value_or("");
  record->parentID = coder.decodeString(MetadataKeys::parentID);
  record->name = coder.decodeString(MetadataKeys::name).value_or("");
  record->modifiedDate = coder.decodeDate(MetadataKeys::modified).value_or(Date{});
  record->size = static_cast<std::uint64_t>(coder.decodeInt64(MetadataKeys::size));
  record->isFolder = coder.decodeBool(MetadataKeys::isFolder);
  record->lastPageIndex = DecodePageIndex(coder, MetadataKeys::lastPageIndex);
  record->source = coder.decodeString(MetadataKeys::source).value_or(MetadataKeys::sourceNative);
  return record;
}

// May be called from several places and threads: call_once runs the block a single time, and
// callers arriving meanwhile wait until the registry is filled.
void SVRegisterServicesArchiveKinds() {
  static std::once_flag once;
  std::call_once(once, [] {
    auto& kinds = pods::BBArchiveKinds::shared();
    kinds.registerKind(SVLanthorFileMetadata::kKind,
                       [](pods::BBKeyedUnarchiver& coder) { return SVLanthorFileMetadata::initWithCoder(coder); });
    kinds.registerKind(SVLanthorCacheEntry::kKind,
                       [](pods::BBKeyedUnarchiver& coder) { return SVLanthorCacheEntry::initWithCoder(coder); });
    kinds.registerKind(PKNLanthorCacheEntry::kKind,
                       [](pods::BBKeyedUnarchiver& coder) { return PKNLanthorCacheEntry::initWithCoder(coder); });
  });
}

}  // namespace folivo
