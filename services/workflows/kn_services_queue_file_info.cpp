/*
 * Builds queue entries for local files, compares them and moves them through keyed archives. The
 * constructor and the older archive form both reduce file details to one attributes struct, from
 * which RecordFor makes the metadata record. Decoding restores the path first, then takes the
 * stored record or makes one, and sets the transfer fields last. Progress is not archived.
 */
#include "services/workflows/kn_services_queue_file_info.h"

#include <sys/stat.h>

#include "pods/building-blocks/file_utilities.h"
#include "services/cloud/sv_bookmark_utils.h"

namespace folivo {

namespace {

using Keys = KNServicesQueueFileInfoConstants;
using platform::settings::Date;
using platform::settings::Dictionary;
using platform::settings::Value;

struct FileAttributes {
  std::optional<Date> modified;
  std::uint64_t size = 0;
  bool directory = false;
};

// A failed stat is not reported: the result is then no date, size 0 and not a directory.
// Directories also get size 0, whatever stat gives for them.
FileAttributes AttributesOfPath(const std::string& path) {
  FileAttributes attributes;
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) return attributes;
  // Joins whole seconds and nanoseconds into one real number: 10 s and 500000000 ns give 10.5.
  attributes.modified = Date{static_cast<double>(info.st_mtim.tv_sec) + info.st_mtim.tv_nsec / 1e9};
  attributes.size = S_ISDIR(info.st_mode) ? 0 : static_cast<std::uint64_t>(info.st_size);
  attributes.directory = S_ISDIR(info.st_mode);
  return attributes;
}

// The older archives' dictionary of file-system attributes.
FileAttributes AttributesOfDictionary(const Dictionary& stored) {
  FileAttributes attributes;
  // Each key is optional, and a value of an unexpected type leaves that attribute at its default
  // instead of refusing the entry.
  if (auto it = stored.find("NSFileModificationDate"); it != stored.end()) {
    if (const auto* date = it->second.date()) attributes.modified = *date;
    else if (it->second.is_number()) attributes.modified = Date{it->second.AsReal()};
  }
  // The test for a positive number comes before the cast because converting a negative real to an
  // unsigned integer is undefined. A fraction is dropped: 12.9 becomes 12.
  if (auto it = stored.find("NSFileSize"); it != stored.end() && it->second.is_number() && it->second.AsReal() > 0)
    attributes.size = static_cast<std::uint64_t>(it->second.AsReal());
  if (auto it = stored.find("NSFileType"); it != stored.end())
    if (const auto* type = it->second.string()) attributes.directory = *type == "NSFileTypeDirectory";
  return attributes;
}

std::shared_ptr<SVLanthorFileMetadata> RecordFor(const std::string& path, const std::optional<std::string>& asset_id,
                                                 const FileAttributes& attributes, std::int32_t page,
                                                 const std::optional<std::string>& bookmarks, bool is_shared,
                                                 const std::optional<std::string>& source) {
  auto record = std::make_shared<SVLanthorFileMetadata>(
      asset_id.value_or(""), std::string(Keys::outBoxPlaceHolderParentID), pods::lastPathComponent(path),
      attributes.modified, attributes.size, attributes.directory, page, bookmarks, is_shared, source, 0.0);
  // Set after construction so that a file without a known date ends up with a default Date in its
  // record.
  if (!attributes.modified) record->modifiedDate = Date{};
  return record;
}

}  // namespace

std::string KNRebasedQueuePath(const std::string& stored) {
  // An unchanged result means the path has no portable form, so it is returned as stored and not
  // expanded.
  const std::string trimmed = pods::trimmedPathFromFullPath(stored);
  return trimmed == stored ? stored : pods::fullPathFromTrimmedPath(trimmed);
}

// The base is built first, with a fresh record and the path as given, not re-based. Only the type
// is set here; status, attempts and progress keep their initial values.
KNServicesQueueFileInfo::KNServicesQueueFileInfo(const std::string& path, const std::optional<std::string>& asset_id,
                                                 std::int64_t transfer_type, std::int32_t last_viewed_page_index,
                                                 const std::optional<std::string>& bookmarks, bool is_shared,
                                                 const std::optional<std::string>& source)
    : PKNLanthorFileInfo(RecordFor(path, asset_id, AttributesOfPath(path), last_viewed_page_index, bookmarks,
                                   is_shared, source),
                         std::nullopt, path),
      type_(transfer_type) {}

void KNServicesQueueFileInfo::setFileTransferStatus(std::int64_t status) {
  // Goes through SetObserved under the property's name, whereas decodeQueueFields and
  // copyQueueFieldsTo assign the member directly.
  SetObserved(fileTransferStatusPropertyName(), status_, status);
}

void KNServicesQueueFileInfo::setFileTransferProgressFractionCompleted(double fraction) {
  SetObserved(fileTransferProgressFractionCompletedPropertyName(), progress_, fraction);
}

std::string KNServicesQueueFileInfo::serviceConnector() const {
  const auto& record = metadata();
  if (!record || record->source.empty()) return SVLanthorFileMetadataConstants::sourceNative;
  return record->source;
}

std::string KNServicesQueueFileInfo::assetID() const { return metadata() ? metadata()->assetID : std::string(); }

bool KNServicesQueueFileInfo::isEqual(const KNServicesQueueFileInfo& other) const {
  const std::string mine = assetID(), theirs = other.assetID();
  // One id is enough to decide by ids: "A" against an empty id is unequal even when both paths
  // match. Paths count only when both ids are empty.
  if (!mine.empty() || !theirs.empty()) return mine == theirs;
  return path() == other.path();
}

void KNServicesQueueFileInfo::encodeWithCoder(pods::BBKeyedArchiver& coder) const {
  // The key is left out when there is no record, and decodeQueueFields then reads the entry as the
  // older form.
  if (metadata()) coder.encodeObject(Keys::metadata, metadata().get());
  coder.encodeString(Keys::path, path());
  coder.encodeInt64(Keys::fileTransferType, static_cast<std::int32_t>(type_));
  coder.encodeInt64(Keys::fileTransferStatus, static_cast<std::int32_t>(status_));
  coder.encodeInt64(Keys::autoRetryAttempts, static_cast<std::int32_t>(attempts_));
}

// All checks come before the transfer fields are assigned, but a refusal can come after the path
// or metadata has been replaced, so an entry that returns false is not to be used.
bool KNServicesQueueFileInfo::decodeQueueFields(pods::BBKeyedUnarchiver& coder, std::string* why) {
  auto refuse = [why](const char* reason) {
    if (why) *why = reason;
    return false;
  };
  const std::optional<std::string> stored_path = coder.decodeString(Keys::path);
  if (!stored_path) return refuse("its path is not a string");
  // Must precede the metadata step, since RecordFor takes the file name from path().
  setPath(KNRebasedQueuePath(*stored_path));
  if (coder.containsValueForKey(Keys::metadata)) {
    const Value* raw = coder.decodeValue(Keys::metadata);
    // A stored null is accepted and sets no record; it does not lead to the older form, which
    // needs the key to be absent.
    if (raw && !raw->is_null()) {
      auto record = coder.decodeObjectOfKind<SVLanthorFileMetadata>(Keys::metadata);
      if (!record) return refuse("its metadata is not a metadata record");
      setMetadata(std::move(record));
    }
  } else {
    std::optional<std::string> asset_id;
    // An absent id is allowed and becomes an empty one; a present id of another type refuses the
    // entry.
    if (coder.containsValueForKey(Keys::assetID)) {
      asset_id = coder.decodeString(Keys::assetID);
      if (!asset_id) return refuse("its asset id is not a string");
    }
    FileAttributes attributes;
    if (coder.containsValueForKey(Keys::fileAttributes)) {
      const Value* raw = coder.decodeValue(Keys::fileAttributes);
      const auto* dictionary = raw ? raw->dictionary() : nullptr;
      if (!dictionary) return refuse("its file attributes are not a dictionary");
      attributes = AttributesOfDictionary(**dictionary);
    }
    setMetadata(RecordFor(path(), asset_id, attributes, DecodePageIndex(coder, Keys::lastViewedPagenum),
                          SVBookmarkUtils::shared().emptyUserBookmarkString(), false, std::nullopt));
  }
  for (const char* key : {Keys::fileTransferType, Keys::fileTransferStatus, Keys::autoRetryAttempts}) {
    const Value* raw = coder.decodeValue(key);
    // A missing field passes this test; only a present value that is not a number refuses the
    // entry.
    if (raw && !raw->is_number()) return refuse("a transfer field is not a number");
  }
  // Keeps the low 32 bits, as encodeWithCoder does: 4294967297 reads as 1.
  type_ = static_cast<std::int32_t>(coder.decodeInt64(Keys::fileTransferType));
  status_ = static_cast<std::int32_t>(coder.decodeInt64(Keys::fileTransferStatus));
  const std::int64_t attempts = static_cast<std::int32_t>(coder.decodeInt64(Keys::autoRetryAttempts));
  // A negative count becomes 0, because -1 cast to unsigned would be 18446744073709551615 and
  // exceed any sensible retry limit.
  attempts_ = attempts > 0 ? static_cast<std::uint64_t>(attempts) : 0;
  return true;
}

// The queue link is not copied; insertObjectInFileInfoArray sets it when the copy is queued.
void KNServicesQueueFileInfo::copyQueueFieldsTo(KNServicesQueueFileInfo& other) const {
  copyLanthorFieldsTo(other);
  other.type_ = type_;
  other.status_ = status_;
  other.progress_ = progress_;
  other.attempts_ = attempts_;
}

}  // namespace folivo
