/*
 * Works out the path root/bundle/outbox once, at construction, then copies files into that folder,
 * lists them and erases them. Each step of the path hands on an empty string when the one before
 * it failed, so a refused identifier or a missing root ends as an empty outbox_, which the copy,
 * the listing and the erasure each check before they touch the disk. The folder is made by the
 * first copy rather than by the constructor, and erasing removes it whole, so a later copy makes
 * it anew.
 */
#include "pods/file-staging/zfk_file_staging_shared_container.h"

#include <filesystem>

#include "platform/files/files.h"

namespace pods {
namespace {

namespace fs = std::filesystem;

}  // namespace

std::shared_ptr<ZFKFileStagingSharedContainer> ZFKFileStagingSharedContainer::sharedContainerWithApplicationGroupIdentifier(
    const std::string& group, const std::string& bundle_identifier) {
  return std::make_shared<ZFKFileStagingSharedContainer>(group, bundle_identifier);
}

ZFKFileStagingSharedContainer::ZFKFileStagingSharedContainer(const std::string& group,
                                                             const std::string& bundle_identifier)
    : outbox_(sharedContainerForOutboxWithApplicationGroupIdentifier(group, bundle_identifier)) {}

std::string ZFKFileStagingSharedContainer::sharedContainerRootWithApplicationGroupIdentifier(const std::string& group) {
  if (group.empty()) {
    const std::string caches = platform::files::CachesFolder();
    if (caches.empty()) return "";
    const std::string dummy = caches + "/" + dummySharedContainer();
    platform::files::PrivateFolder(dummy);
    return dummy;
  }
  return platform::files::ApplicationGroupContainer(group);
}

std::string ZFKFileStagingSharedContainer::sharedContainerForApplicationWithApplicationGroupIdentifier(
    const std::string& group, const std::string& bundle_identifier) {
  // Checked before the root is sought, so a refused identifier ends here without PrivateFolder
  // being called.
  if (!platform::files::IsReverseDNSName(bundle_identifier)) return "";
  const std::string root = sharedContainerRootWithApplicationGroupIdentifier(group);
  return root.empty() ? "" : root + "/" + bundle_identifier;
}

std::string ZFKFileStagingSharedContainer::sharedContainerForOutboxWithApplicationGroupIdentifier(
    const std::string& group, const std::string& bundle_identifier) {
  const std::string app = sharedContainerForApplicationWithApplicationGroupIdentifier(group, bundle_identifier);
  return app.empty() ? "" : app + "/" + outboxFolderName();
}

bool ZFKFileStagingSharedContainer::copyToSharedContainerFromFilePaths(const std::vector<std::string>& paths) {
  if (outbox_.empty() || paths.empty()) return false;
  std::error_code error;
  fs::create_directories(outbox_, error);
  if (error || !fs::is_directory(outbox_)) return false;
  bool every = true;
  for (const std::string& source : paths) {
    // Only the last component is kept: "/x/a/b.pdf" lands as outbox/b.pdf, and of two sources with
    // one name the later stays. "a/" gives an empty name and "a/.." gives "..", which would name a
    // folder and not a file in the outbox.
    const std::string name = fs::path(source).filename().string();
    if (name.empty() || name == "." || name == "..") {
      every = false;
      continue;
    }
    const std::string target = outbox_ + "/" + name;
    std::error_code failure;
    // copy_file without options fails on an existing target, so the old one goes first.
    // symlink_status looks at a link itself, so even a dangling link is found, and remove deletes
    // the link and not what it points to.
    if (fs::exists(fs::symlink_status(target)) && !fs::remove(target, failure)) {
      every = false;
      continue;
    }
    // A failed copy is remembered but does not end the loop, so one missing source does not hold
    // back the rest.
    fs::copy_file(source, target, failure);
    every = every && !failure;
  }
  return every;
}

void ZFKFileStagingSharedContainer::enumerateFilesInSharedContainerWithAutoErase(
    bool auto_erase, const std::function<bool(const std::string&, bool& stop)>& block) {
  std::error_code error;
  if (outbox_.empty() || !fs::is_directory(outbox_, error)) return;
  // The paths are gathered before the first call of the block, since erasing entries while a
  // directory_iterator is running leaves it unspecified what it still visits.
  std::vector<std::string> entries;
  for (fs::directory_iterator it(outbox_, error), end; !error && it != end; it.increment(error))
    entries.push_back(it->path().string());
  for (const std::string& entry : entries) {
    bool stop = false;
    const bool taken = block(entry, stop);
    // Comes before the look at stop, so a file taken in the same call that ends the listing is
    // erased too.
    if (auto_erase && taken) {
      std::error_code ignored;
      fs::remove(entry, ignored);
    }
    if (stop) break;
  }
}

void ZFKFileStagingSharedContainer::eraseAllFilesOnSharedContainer() {
  if (outbox_.empty()) return;
  std::error_code ignored;
  fs::remove_all(outbox_, ignored);
}

}  // namespace pods
