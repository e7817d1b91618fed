// The staged files already downloaded into the app's caches folder, most
// recently used first, kept in the user defaults so that a file is not
// fetched twice, and trimmed while free disk space is low (the newest
// entry always stays unless everything is erased). One cache object per
// process (shared()); tests make their own with an injected free space.
//
// Hardened: only files inside the staging folder are ever removed, whatever
// the stored list names.
#pragma once

#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "platform/settings/user_defaults.h"

namespace pods {

class ZFKFileStagingFileCache {
 public:
  struct Options {
    platform::settings::UserDefaults* defaults = nullptr;  // the standard ones when null
    // Where cached files live; the caches folder's "staging" when empty.
    std::string folder;
    // Free bytes of the cache's file system; statvfs when empty.
    std::function<std::uint64_t()> free_space;
  };

  static constexpr std::uint64_t kDefaultMinFreeBytes = 20000000;  // decimal, not 20 MiB
  static std::string fileCacheKey() { return "org.folivo.filestaging.filecache"; }
  // The process's one cache.
  static ZFKFileStagingFileCache& shared();

  explicit ZFKFileStagingFileCache(Options options);

  // The folder cached files are written to (made when missing).
  const std::string& folder() const { return folder_; }
  void addFileURL(const std::string& path);
  // A listed entry whose file exists moves to the front; one whose file is
  // gone rebuilds the list.
  bool cacheContainsFileURL(const std::string& path);
  std::uint64_t freeDiskSpace() const;
  void eraseFilesUntilNecessaryFreeDiskSpaceMet(bool erase_everything);
  void eraseAllFilesInFileCache();
  void rebuildCache();
  std::size_t count() const { return count_; }
  std::vector<std::string> cache() const;
  std::uint64_t minFreeBytesOfDiskSpaceToPreserve = kDefaultMinFreeBytes;

 private:
  void Store(bool flush);
  void RemoveFile(const std::string& path) const;

  platform::settings::UserDefaults* defaults_;
  std::string folder_;
  std::function<std::uint64_t()> free_space_;
  mutable std::recursive_mutex mutex_;
  std::vector<std::string> cache_;
  std::size_t count_ = 0;
};

// Free bytes of the file system holding path (statvfs: blocks available to
// the user × fragment size); 0 when it cannot tell.
std::uint64_t ZFKFreeBytesOfFileSystem(const std::string& path);

}  // namespace pods
