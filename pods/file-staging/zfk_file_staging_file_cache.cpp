/*
 * Keeps a list of file paths, most recently used first, in step with the files on disk and with a
 * copy in the user defaults. Additions and hits move a path to the front, then trim from the back
 * while space is low, then store the list. The public methods call one another with the lock held,
 * which is why the mutex is recursive.
 */
#include "pods/file-staging/zfk_file_staging_file_cache.h"

#include <sys/statvfs.h>

#include <algorithm>
#include <filesystem>

#include "platform/files/files.h"

namespace pods {
namespace {

namespace fs = std::filesystem;
using platform::settings::Value;

bool Exists(const std::string& path) {
  std::error_code ignored;
  return fs::exists(path, ignored);
}

}  // namespace

std::uint64_t ZFKFreeBytesOfFileSystem(const std::string& path) {
  struct statvfs info {};
  // A failure reads as 0 free bytes, which counts as low space, so trimming would then go down to
  // the newest entry.
  if (statvfs(path.c_str(), &info) != 0) return 0;
  return static_cast<std::uint64_t>(info.f_bavail) * static_cast<std::uint64_t>(info.f_frsize);
}

ZFKFileStagingFileCache& ZFKFileStagingFileCache::shared() {
  // Allocated and never destroyed, so it stays usable while other static objects are torn down at
  // exit.
  static ZFKFileStagingFileCache* cache = new ZFKFileStagingFileCache(Options{});
  return *cache;
}

ZFKFileStagingFileCache::ZFKFileStagingFileCache(Options options)
    : defaults_(options.defaults ? options.defaults : &platform::settings::UserDefaults::Standard()),
      folder_(options.folder.empty() ? platform::files::CachesFolder() + "/staging" : options.folder),
      free_space_(std::move(options.free_space)) {
  platform::files::PrivateFolder(folder_);
  // Entries that are not strings are skipped. Whether the files still exist is checked later, on
  // lookup.
  if (const std::optional<Value> stored = defaults_->ObjectForKey(fileCacheKey()); stored && stored->array())
    for (const Value& entry : **stored->array())
      if (entry.string()) cache_.push_back(*entry.string());
  count_ = cache_.size();
}

std::vector<std::string> ZFKFileStagingFileCache::cache() const {
  const std::lock_guard lock(mutex_);
  return cache_;
}

// Callers hold the mutex, since this reads the whole list.
void ZFKFileStagingFileCache::Store(bool flush) {
  platform::settings::Array list;
  for (const std::string& path : cache_) list.push_back(Value(path));
  defaults_->SetObject(fileCacheKey(), Value(std::move(list)));
  if (flush) defaults_->Synchronize();
  count_ = cache_.size();
}

void ZFKFileStagingFileCache::RemoveFile(const std::string& path) const {
  // The stored list could have been changed by anyone who can write the
  // settings: a path outside the staging folder is dropped, never removed.
  const fs::path relative = fs::path(path).lexically_normal().lexically_relative(fs::path(folder_).lexically_normal());
  // With the folder "/c/staging", the path "/c/staging/../x" normalises to "/c/x", whose relative
  // form "../x" starts with ".." and is refused; "." would be the folder itself.
  if (relative.empty() || *relative.begin() == ".." || relative == ".") return;
  std::error_code ignored;
  fs::remove(path, ignored);
}

void ZFKFileStagingFileCache::addFileURL(const std::string& path) {
  const std::lock_guard lock(mutex_);
  if (std::find(cache_.begin(), cache_.end(), path) != cache_.end()) return;
  // In front before trimming, because trimming takes from the back and spares the last one left.
  cache_.insert(cache_.begin(), path);
  eraseFilesUntilNecessaryFreeDiskSpaceMet(false);
  Store(false);
}

bool ZFKFileStagingFileCache::cacheContainsFileURL(const std::string& path) {
  const std::lock_guard lock(mutex_);
  const auto it = std::find(cache_.begin(), cache_.end(), path);
  if (it == cache_.end()) return false;
  if (!Exists(path)) {
    rebuildCache();
    return false;
  }
  // Moves the hit to the front and keeps the order of the others: a hit on c turns [a, b, c] into
  // [c, a, b].
  std::rotate(cache_.begin(), it, it + 1);
  eraseFilesUntilNecessaryFreeDiskSpaceMet(false);
  Store(true);
  return true;
}

std::uint64_t ZFKFileStagingFileCache::freeDiskSpace() const {
  return free_space_ ? free_space_() : ZFKFreeBytesOfFileSystem(folder_);
}

void ZFKFileStagingFileCache::eraseFilesUntilNecessaryFreeDiskSpaceMet(bool erase_everything) {
  const std::lock_guard lock(mutex_);
  // Each pass drops one entry, so the loop ends after at most count passes.
  while (!cache_.empty()) {
    // Measured anew on each pass, since each removal may free space. With three entries and free
    // space staying at 15000000 bytes against the default limit of 20000000, two are dropped and
    // the front one stays.
    const bool space_ok = freeDiskSpace() > minFreeBytesOfDiskSpaceToPreserve || cache_.size() <= 1;
    if (space_ok && !erase_everything) break;
    RemoveFile(cache_.back());
    cache_.pop_back();
  }
  count_ = cache_.size();
}

void ZFKFileStagingFileCache::eraseAllFilesInFileCache() {
  const std::lock_guard lock(mutex_);
  eraseFilesUntilNecessaryFreeDiskSpaceMet(true);
  Store(false);
}

void ZFKFileStagingFileCache::rebuildCache() {
  const std::lock_guard lock(mutex_);
  cache_.erase(std::remove_if(cache_.begin(), cache_.end(), [](const std::string& path) { return !Exists(path); }),
               cache_.end());
  Store(true);
}

}  // namespace pods
