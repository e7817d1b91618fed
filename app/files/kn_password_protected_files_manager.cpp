/*
 * Keeps the record of documents that need a password in one stored dictionary, keyed by trimmed
 * path. The class holds no data of its own: a query reads the whole dictionary from the
 * preference, and a change writes the whole of it back. Recording trims the full path it is given,
 * while lookups expect the trimmed form already. The purge walks a snapshot, tests for each file
 * on the calling thread and has each removal done on the main loop.
 */
#include "app/files/kn_password_protected_files_manager.h"

#include <sys/stat.h>

#include <future>

#include "platform/dispatch/main_loop.h"
#include "pods/building-blocks/file_utilities.h"

namespace app {

const pods::BBPref<pods::PrefKind::kDictionary> passwordProtectedFilesDict{"passwordProtectedFilesDict"};

KNPasswordProtectedFilesManager& KNPasswordProtectedFilesManager::shared() {
  static KNPasswordProtectedFilesManager manager;
  return manager;
}

platform::settings::Dictionary KNPasswordProtectedFilesManager::passwordProtectedFiles() const {
  return passwordProtectedFilesDict.get().value_or(platform::settings::Dictionary{});
}

void KNPasswordProtectedFilesManager::setPasswordProtectedFiles(const platform::settings::Dictionary& files) {
  passwordProtectedFilesDict.set(files);
}

void KNPasswordProtectedFilesManager::setPasswordProtectedFile(bool is_protected, const std::string& full_path) {
  platform::settings::Dictionary files = passwordProtectedFiles();
  files[pods::trimmedPathFromFullPath(full_path)] = platform::settings::Value(is_protected);
  setPasswordProtectedFiles(files);
}

// An entry stored as false answers the same as a missing one.
bool KNPasswordProtectedFilesManager::isPasswordProtectedFile(const std::string& trimmed_path) const {
  const platform::settings::Dictionary files = passwordProtectedFiles();
  const auto it = files.find(trimmed_path);
  return it != files.end() && it->second.AsBool();
}

// Reads the dictionary afresh instead of relying on the purge's snapshot, so entries recorded
// since that snapshot survive. An absent key causes no write.
void KNPasswordProtectedFilesManager::purgeOrphanFileInfoForKey(const std::string& trimmed_path) {
  platform::settings::Dictionary files = passwordProtectedFiles();
  if (files.erase(trimmed_path) > 0) setPasswordProtectedFiles(files);
}

void KNPasswordProtectedFilesManager::purgeOrphanFileInfoForDict(const platform::settings::Dictionary& files) {
  for (const auto& [key, value] : files) {
    const std::string full = pods::fullPathFromTrimmedPath(key);
    struct stat info {};
    // A key that gives no full path counts as gone without asking the file system.
    if (!full.empty() && ::stat(full.c_str(), &info) == 0) continue;
    // On the main thread the removal must run directly: a task posted to the loop could not start
    // while this thread waited for it.
    if (platform::dispatch::MainLoop::IsMainThread()) {
      purgeOrphanFileInfoForKey(key);
      continue;
    }
    std::promise<void> done;
    // A structured binding is captured through a plain name: clang takes
    // no binding in a capture list.
    const std::string& trimmed = key;
    // The task borrows the key and the promise from this stack frame; the wait below keeps both
    // alive until it has run.
    platform::dispatch::MainLoop::Main().Post(
        [this, &trimmed, &done] {
          purgeOrphanFileInfoForKey(trimmed);
          done.set_value();
        },
        "password record purge");
    done.get_future().wait();
  }
}

void KNPasswordProtectedFilesManager::purgeOrphanFileInfo() { purgeOrphanFileInfoForDict(passwordProtectedFiles()); }

}  // namespace app
