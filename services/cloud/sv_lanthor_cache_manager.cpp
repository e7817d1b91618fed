/*
 * Keeps an ordered list of cached entries in step with the copies on disk and with the archive in
 * the user defaults. An add puts its entry in front, purges from the back while the copies exceed
 * the limit, then commits; a commit first drops entries whose copy is gone and then writes the
 * rest. Lookups scan by asset ID and hand out the listed object itself, so a change made through
 * the pointer is in the list at once but is stored only by a commit. The mutex covers the shared
 * slot, not the list.
 */
#include "services/cloud/sv_lanthor_cache_manager.h"

#include <sys/stat.h>

#include <filesystem>
#include <mutex>

#include "pods/building-blocks/keyed_archive.h"
#include "services/cloud/sv_lanthor_file_metadata.h"
#include "services/cloud/sv_services.h"

namespace folivo {

namespace fs = std::filesystem;
using platform::settings::Date;
using platform::settings::Value;

namespace {

// The slot owns the manager and is reached only with SharedMutex() held.
std::unique_ptr<SVLanthorCacheManager>& SharedSlot() {
  static std::unique_ptr<SVLanthorCacheManager> manager;
  return manager;
}
std::mutex& SharedMutex() {
  static std::mutex mutex;
  return mutex;
}

// lstat does not follow links, so a symlink counts as existing even when its target is gone.
bool Exists(const std::string& path) {
  struct stat info {};
  return ::lstat(path.c_str(), &info) == 0;
}

}  // namespace

// The default manager is built while the lock is held, so its constructor must not call shared()
// or setShared(): std::mutex is not recursive.
SVLanthorCacheManager& SVLanthorCacheManager::shared() {
  const std::lock_guard lock(SharedMutex());
  if (!SharedSlot()) SharedSlot() = std::make_unique<SVLanthorCacheManager>();
  return *SharedSlot();
}

// The manager held before is destroyed here, so a reference obtained earlier from shared() must
// not be used after this call.
void SVLanthorCacheManager::setShared(std::unique_ptr<SVLanthorCacheManager> manager) {
  const std::lock_guard lock(SharedMutex());
  SharedSlot() = std::move(manager);
}

SVLanthorCacheManager::SVLanthorCacheManager(platform::settings::UserDefaults& defaults, std::function<double()> now)
    : defaults_(defaults), now_(now ? std::move(now) : SVCurrentTime) {
  // The kinds are registered before the list is read, because the archived roots are turned back
  // into entries through them.
  SVRegisterServicesArchiveKinds();
  // Entries archived under the earlier class's name read as entries of this list.
  pods::BBArchiveKinds::shared().registerKind(
      "PKNLanthorCacheEntry", [](pods::BBKeyedUnarchiver& coder) { return SVLanthorCacheEntry::initWithCoder(coder); });
  populateCachedFileListFromPrefs();
}

// The list is emptied first, so a missing preference, one that is not bytes, or bytes that do not
// unarchive all end in an empty list. Roots of another type are skipped one by one.
void SVLanthorCacheManager::populateCachedFileListFromPrefs() {
  list_.clear();
  const std::optional<Value> stored = defaults_.ObjectForKey(kCachedFileListKey);
  const platform::settings::Bytes* data = stored ? stored->bytes() : nullptr;
  if (!data) return;
  // The view borrows the stored bytes without copying them, so `stored` has to stay alive until
  // the call returns.
  const auto roots = pods::BBKeyedUnarchiver::unarchiveRootObjects(
      std::string_view(reinterpret_cast<const char*>(data->data()), data->size()));
  if (!roots) return;
  for (const auto& root : *roots)
    if (auto entry = std::dynamic_pointer_cast<SVLanthorCacheEntry>(root)) list_.push_back(std::move(entry));
}

// A folder entry passes no name and so gets the asset's folder; a file entry gets the path of its
// file inside that folder.
std::optional<std::string> SVLanthorCacheManager::localCopyPath(const SVLanthorCacheEntry& entry) {
  return SVServices::lanthorCachedPathForAssetID(entry.assetID, entry.isParent ? std::nullopt : std::optional(entry.name),
                                                 false);
}

// The copy must be on disk before its entry is committed, or the entry is dropped. This check
// covers the whole list, so a commit made for one asset can also drop another whose copy has
// vanished. The order of the remaining entries is kept.
void SVLanthorCacheManager::commit() {
  std::vector<EntryPtr> kept;
  for (const EntryPtr& entry : list_) {
    const std::optional<std::string> path = localCopyPath(*entry);
    if (path && Exists(*path)) kept.push_back(entry);
  }
  list_ = std::move(kept);
  std::vector<std::shared_ptr<const pods::BBCoding>> roots(list_.begin(), list_.end());
  const std::string archive = pods::BBKeyedArchiver::archivedDataWithRootObjects(roots);
  defaults_.SetObject(kCachedFileListKey, Value(platform::settings::Bytes(archive.begin(), archive.end())));
}

// Entries are equal when their asset IDs are, so adding a known asset replaces its entry and moves
// it to the front. The same pointer may be passed again, as the setters below do.
void SVLanthorCacheManager::addFileToCacheWithEntry(EntryPtr entry) {
  if (!entry) return;
  std::vector<EntryPtr> list{entry};
  for (const EntryPtr& other : list_)
    if (!other->isEqual(*entry)) list.push_back(other);
  list_ = std::move(list);
  // Walks from the oldest entry down to index 1, so the new one at 0 is not purged even if it
  // alone exceeds the limit. With copies of 10, 60, 60 and 60 MiB the total is 190; purging the
  // last gives 130, the next 70, and the loop stops. A purge commits and may shorten the list by
  // more than one; an index then past the end just returns false.
  for (std::int64_t i = static_cast<std::int64_t>(list_.size()) - 1; i >= 1 && size() > kCacheSizeLimit; --i)
    purgeFromCacheFileWithIndex(i);
  commit();
}

void SVLanthorCacheManager::addFileToCacheWithFilename(const std::string& filename, const std::string& asset_id,
                                                       std::optional<Date> modified, bool page_index_dirty,
                                                       bool bookmarks_dirty, bool shared, bool rooted,
                                                       const std::optional<std::string>& source) {
  // The literal false before `rooted` is the parent flag: this entry is a file.
  addFileToCacheWithEntry(std::make_shared<SVLanthorCacheEntry>(filename, asset_id, modified, page_index_dirty,
                                                                bookmarks_dirty, shared, false, rooted, source));
}

void SVLanthorCacheManager::addFolderToCacheWithName(const std::string& name, const std::string& asset_id,
                                                     const std::optional<std::string>& source) {
  // The date is the time of the add, from the injected clock. The flags read: page index and
  // bookmarks not dirty, not shared, a parent, rooted.
  addFileToCacheWithEntry(
      std::make_shared<SVLanthorCacheEntry>(name, asset_id, Date{now_()}, false, false, false, true, true, source));
}

void SVLanthorCacheManager::clearCache() {
  // Works on a copy, since each successful removal replaces list_.
  const std::vector<EntryPtr> entries = list_;
  for (const EntryPtr& entry : entries) removeFromCacheFileWithAssetID(entry->assetID, true);
  commit();
  const std::string root = SVServices::pathToLanthorRootFolder();
  std::error_code ignored;
  // Removes what no entry listed as well. A root that is itself a symlink is left alone, because
  // remove_all would delete the link.
  if (!fs::is_symlink(fs::symlink_status(root, ignored))) fs::remove_all(root, ignored);
}

// Returns false and leaves the list as it was when the index is out of range, the copy has no path
// or does not exist, or its deletion fails.
bool SVLanthorCacheManager::purgeFromCacheFileWithIndex(std::int64_t index) {
  if (index < 0 || static_cast<std::size_t>(index) >= list_.size()) return false;
  const EntryPtr entry = list_[static_cast<std::size_t>(index)];
  const std::optional<std::string> path = localCopyPath(*entry);
  if (!path || !Exists(*path)) return false;
  std::error_code error;
  if (entry->isParent) {
    fs::remove_all(*path, error);
    if (error) return false;
  } else {
    // remove also returns false when there was nothing to delete. Once the file is gone its asset
    // folder goes too, with whatever else it holds; an error in that second step does not undo the
    // purge.
    if (!fs::remove(*path, error) || error) return false;
    fs::remove_all(fs::path(*path).parent_path(), error);
  }
  std::vector<EntryPtr> list;
  for (const EntryPtr& other : list_)
    if (other != entry) list.push_back(other);
  list_ = std::move(list);
  commit();
  return true;
}

// The unnamed flag has no effect in this base version. The result is that of the purge, so an
// entry whose copy is missing gives false and stays listed until the next commit.
bool SVLanthorCacheManager::removeFromCacheFileWithAssetID(const std::string& asset_id, bool) {
  for (std::size_t i = 0; i < list_.size(); ++i)
    if (list_[i]->assetID == asset_id) return purgeFromCacheFileWithIndex(static_cast<std::int64_t>(i));
  return false;
}

// The file moves first and the entry takes the name only after that succeeds. The name must be set
// before the entry is added again, since the commit looks for the copy under the entry's current
// name.
void SVLanthorCacheManager::renameFileWithAssetID(const std::string& asset_id, const std::string& new_filename) {
  const EntryPtr entry = entryWithAssetID(asset_id);
  if (!entry) return;
  const auto from = SVServices::lanthorCachedPathForAssetID(asset_id, entry->name, false);
  const auto to = SVServices::lanthorCachedPathForAssetID(asset_id, new_filename, false);
  if (!from || !to) return;
  std::error_code error;
  // The new name must not take another file's place.
  if (*from != *to && Exists(*to)) return;
  fs::rename(*from, *to, error);
  if (error) return;
  entry->name = new_filename;
  addFileToCacheWithEntry(entry);
}

// The asset keeps a single entry, which takes the new name and moves to the front; the file under
// the old name stays beside it in the asset's folder.
void SVLanthorCacheManager::duplicateFileWithAssetID(const std::string& asset_id, const std::string& new_filename) {
  const EntryPtr entry = entryWithAssetID(asset_id);
  if (!entry) return;
  const auto from = SVServices::lanthorCachedPathForAssetID(asset_id, entry->name, true);
  const auto to = SVServices::lanthorCachedPathForAssetID(asset_id, new_filename, true);
  if (!from || !to) return;
  std::error_code error;
  if (Exists(*to)) {
    fs::remove(*to, error);
    if (error) return;
  }
  fs::copy_file(*from, *to, error);
  entry->name = new_filename;
  addFileToCacheWithEntry(entry);
}

// Nothing moves on disk, because a folder's path comes from its asset ID alone. The entry also
// keeps its place in the list.
void SVLanthorCacheManager::renameFolderWithAssetID(const std::string& asset_id, const std::string& new_name) {
  const EntryPtr entry = entryWithAssetID(asset_id);
  if (!entry) return;
  entry->name = new_name;
  commit();
}

SVLanthorCacheManager::EntryPtr SVLanthorCacheManager::entryWithAssetID(const std::string& asset_id) const {
  for (const EntryPtr& entry : list_)
    if (entry->assetID == asset_id) return entry;
  return nullptr;
}

// An empty result means either an unknown asset or an entry without a date.
std::optional<Date> SVLanthorCacheManager::dateForEntryWithAssetID(const std::string& asset_id) const {
  const EntryPtr entry = entryWithAssetID(asset_id);
  return entry ? entry->modifiedDate : std::nullopt;
}

bool SVLanthorCacheManager::isRootedAssetWithAssetID(const std::string& asset_id) const {
  const EntryPtr entry = entryWithAssetID(asset_id);
  return entry && entry->isRooted;
}

// With commit_now false the change stays in memory until some later commit, which allows several
// changes to share one write. False is returned only for an unknown asset.
bool SVLanthorCacheManager::setIsRooted(bool rooted, const std::string& asset_id, bool commit_now) {
  const EntryPtr entry = entryWithAssetID(asset_id);
  if (!entry) return false;
  entry->isRooted = rooted;
  if (commit_now) commit();
  return true;
}

bool SVLanthorCacheManager::setModifiedDate(std::optional<Date> date, const std::string& asset_id, bool commit_now) {
  const EntryPtr entry = entryWithAssetID(asset_id);
  if (!entry) return false;
  entry->modifiedDate = date;
  if (commit_now) commit();
  return true;
}

// Adds the entry again instead of just committing, so the asset becomes the newest and the last to
// be purged. setIsRooted and setModifiedDate leave the order alone.
void SVLanthorCacheManager::setDirtyPageIndexForEntryWithAssetID(const std::string& asset_id, bool dirty) {
  if (const EntryPtr entry = entryWithAssetID(asset_id)) {
    entry->isPageIndexDirty = dirty;
    addFileToCacheWithEntry(entry);
  }
}

void SVLanthorCacheManager::setDirtyBookmarksForEntryWithAssetID(const std::string& asset_id, bool dirty) {
  if (const EntryPtr entry = entryWithAssetID(asset_id)) {
    entry->isBookmarksDirty = dirty;
    addFileToCacheWithEntry(entry);
  }
}

// Asks the file system on every call, so copies that grew since they were added are counted and
// missing ones add nothing. For a folder entry this is the directory's own size, not that of its
// contents.
std::uint64_t SVLanthorCacheManager::size() const {
  std::uint64_t total = 0;
  for (const EntryPtr& entry : list_) {
    const std::optional<std::string> path = localCopyPath(*entry);
    struct stat info {};
    if (path && ::lstat(path->c_str(), &info) == 0) total += static_cast<std::uint64_t>(info.st_size);
  }
  return total;
}

// A missing value, or one that is not a number, reads as not migrated.
bool SVLanthorCacheManager::cacheMigrated() const {
  const std::optional<Value> value = defaults_.ObjectForKey(kCacheMigratedKey);
  return value && value->is_number() && value->AsBool();
}

void SVLanthorCacheManager::setCacheMigrated(bool migrated) { defaults_.SetObject(kCacheMigratedKey, Value(migrated)); }

}  // namespace folivo
