// The list of cloud files (and listed cloud folders) that have a local
// copy, newest first, archived in a preference after every change, its
// copies kept within 100 MiB by deleting the oldest. A file's copy is
// root/ASSET/NAME, a folder's the folder root/ASSET; ids and names that
// are not one path component have no copy, so nothing of theirs is ever
// written or deleted. Purging, removal and renaming are virtual: the app's
// cache manager (with the upload outbox) replaces them.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/settings/user_defaults.h"
#include "services/cloud/sv_lanthor_cache_entry.h"

namespace folivo {

class SVLanthorCacheManager {
 public:
  static constexpr const char* kCachedFileListKey = "lanthorCachedFileList";
  static constexpr const char* kCacheMigratedKey = "lanthorCacheMigrated";
  static constexpr std::uint64_t kCacheSizeLimit = 104'857'600;

  using EntryPtr = std::shared_ptr<SVLanthorCacheEntry>;

  // The process's one manager (installed by the app; the base one else).
  static SVLanthorCacheManager& shared();
  static void setShared(std::unique_ptr<SVLanthorCacheManager> manager);

  // now: the current time in seconds since 1970 (folder entries' dates).
  explicit SVLanthorCacheManager(platform::settings::UserDefaults& defaults = platform::settings::UserDefaults::Standard(),
                                 std::function<double()> now = {});
  virtual ~SVLanthorCacheManager() = default;

  const std::vector<EntryPtr>& cachedFilesList() const { return list_; }
  void populateCachedFileListFromPrefs();
  void commit();

  void addFileToCacheWithEntry(EntryPtr entry);
  void addFileToCacheWithFilename(const std::string& filename, const std::string& asset_id,
                                  std::optional<platform::settings::Date> modified, bool page_index_dirty,
                                  bool bookmarks_dirty, bool shared, bool rooted, const std::optional<std::string>& source);
  void addFolderToCacheWithName(const std::string& name, const std::string& asset_id,
                                const std::optional<std::string>& source);
  void clearCache();

  virtual bool purgeFromCacheFileWithIndex(std::int64_t index);
  virtual bool removeFromCacheFileWithAssetID(const std::string& asset_id, bool force_remove);
  // Nothing changes when the new name is no single component or the move fails.
  virtual void renameFileWithAssetID(const std::string& asset_id, const std::string& new_filename);
  void duplicateFileWithAssetID(const std::string& asset_id, const std::string& new_filename);
  void renameFolderWithAssetID(const std::string& asset_id, const std::string& new_name);

  EntryPtr entryWithAssetID(const std::string& asset_id) const;
  std::optional<platform::settings::Date> dateForEntryWithAssetID(const std::string& asset_id) const;
  bool isSharedAssetWithAssetID(const std::string&) const { return false; }
  bool setIsShared(bool, const std::string&, bool) { return true; }
  bool isRootedAssetWithAssetID(const std::string& asset_id) const;
  bool setIsRooted(bool rooted, const std::string& asset_id, bool commit);
  bool setModifiedDate(std::optional<platform::settings::Date> date, const std::string& asset_id, bool commit);
  void setDirtyPageIndexForEntryWithAssetID(const std::string& asset_id, bool dirty);
  void setDirtyBookmarksForEntryWithAssetID(const std::string& asset_id, bool dirty);

  // The bytes of the entries' local copies.
  std::uint64_t size() const;
  // An entry's local copy (a file, or a folder entry's folder), when it can have one.
  static std::optional<std::string> localCopyPath(const SVLanthorCacheEntry& entry);

  bool cacheMigrated() const;
  void setCacheMigrated(bool migrated);

 protected:
  platform::settings::UserDefaults& defaults_;

 private:
  std::function<double()> now_;
  std::vector<EntryPtr> list_;
};

}  // namespace folivo
