/*
 * Keeps a list of recent entries in memory and mirrors it to one archive. Make reads the archive,
 * registers for activation and validates; after that an edit changes the list, saves it and,
 * except in updateFileInfo, posts a notice. Loading and saving both go through plistPath, whose
 * empty answer turns persistence off while the list goes on working in memory. Validation removes
 * missing files through the same save and post steps. Once keeps_file_ is set, later saves are
 * skipped for the life of the handler.
 */
#include "app/files/kn_standard_recent_files_handler.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>

#include "app/files/current_date.h"
#include "app/files/kn_file_system_registry.h"
#include "platform/dispatch/notification_center.h"
#include "platform/files/files.h"
#include "platform/ui/application.h"
#include "pods/building-blocks/file_utilities.h"
#include "pods/building-blocks/keyed_archive.h"

namespace app {

namespace {

std::vector<std::shared_ptr<const pods::BBCoding>> Archived(const std::vector<std::shared_ptr<KNRecentFilesEntry>>& entries) {
  return {entries.begin(), entries.end()};
}

}  // namespace

const std::string& KNStandardRecentFilesHandler::defaultFolder() {
  // The lambda runs once per process, so an empty support path is remembered too; handlers made
  // with that empty folder keep their list in memory alone.
  static const std::string folder = [] {
    const std::string support = pods::BBApplicationSupportDirectoryPath();
    if (support.empty()) return std::string();
    return platform::files::PrivateFolder(support + "/RecentFiles");
  }();
  return folder;
}

std::shared_ptr<KNStandardRecentFilesHandler> KNStandardRecentFilesHandler::Make(const std::string& identifier) {
  return Make(identifier, defaultFolder());
}

std::shared_ptr<KNStandardRecentFilesHandler> KNStandardRecentFilesHandler::Make(const std::string& identifier,
                                                                                 const std::string& folder) {
  // The work is done after construction because weak_from_this is empty inside a constructor, and
  // a validation answer would then find no handler.
  auto handler = std::make_shared<KNStandardRecentFilesHandler>(identifier, folder);
  handler->loadEntries();
  handler->became_active_ = platform::dispatch::NotificationCenter::Default().AddObserver<KNStandardRecentFilesHandler>(
      handler, platform::ui::kDidBecomeActiveNotification, nullptr, nullptr,
      [](KNStandardRecentFilesHandler& self, const platform::dispatch::Notification&) { self.validateEntries(); });
  handler->validateEntries();
  return handler;
}

KNStandardRecentFilesHandler::KNStandardRecentFilesHandler(std::string identifier, std::string folder)
    : identifier_(std::move(identifier)), folder_(std::move(folder)) {}

std::string KNStandardRecentFilesHandler::plistPath() const {
  // An identifier is one file name: another would write elsewhere.
  if (folder_.empty() || identifier_.empty() || identifier_ == "." || identifier_ == ".." ||
      identifier_.find('/') != std::string::npos || identifier_.find('\0') != std::string::npos)
    return "";
  return folder_ + "/" + identifier_;
}

void KNStandardRecentFilesHandler::loadEntries() {
  cached_entries_.clear();
  const std::string path = plistPath();
  if (path.empty()) return;
  int error = 0;
  const std::optional<std::string> data = pods::BBReadFileLimited(path, pods::BBKeyedUnarchiver::kMaxArchiveSize, &error);
  if (!data) {
    // Nothing there yet: an empty list. Anything else (too large,
    // unreadable) is kept aside, never written over.
    if (error != ENOENT) setAside();
    return;
  }
  std::size_t dropped = 0;
  const auto objects = pods::BBKeyedUnarchiver::unarchiveRootObjects(*data, &dropped);
  if (!objects) {
    setAside();
    return;
  }
  for (const pods::BBCodingPtr& object : *objects) {
    auto entry = std::dynamic_pointer_cast<KNRecentFilesEntry>(object);
    if (entry && entry->fileInfo()) cached_entries_.push_back(std::move(entry));
    else ++dropped;
  }
  // The newest entries sit at the front, so cutting the tail loses the oldest: with a limit of
  // 200, 203 loaded entries keep the first 200. The cut is not counted in dropped, so it causes no
  // rewrite by itself.
  if (cached_entries_.size() > KNRecentFilesEntryProtocolConstants::maxRecentsSize)
    cached_entries_.resize(KNRecentFilesEntryProtocolConstants::maxRecentsSize);
  // Entries of kinds this run cannot read would be lost at the next save:
  // the archive as it was is kept aside first.
  if (dropped) {
    setAside();
    // After a successful rename this writes a fresh archive of the readable entries; if the rename
    // failed, keeps_file_ makes it return without touching the old one.
    saveEntries();
  }
}

void KNStandardRecentFilesHandler::setAside() {
  const std::string path = plistPath();
  // rename replaces an existing target, so a unique name is asked for to keep an archive set aside
  // earlier.
  const std::optional<std::string> aside = pods::uniquePathInDirectoryPath(folder_, identifier_ + ".unreadable");
  if (!aside) {
    keeps_file_ = true;
    return;
  }
  if (std::rename(path.c_str(), aside->c_str()) == 0)
    set_aside_ = *aside;
  else
    keeps_file_ = true;
}

void KNStandardRecentFilesHandler::saveEntries() {
  const std::string path = plistPath();
  if (path.empty() || keeps_file_) return;
  // Failures leave the old archive whole; the list in memory stays the
  // run's.
  pods::BBWriteFileAtomically(path, pods::BBKeyedArchiver::archivedDataWithRootObjects(Archived(cached_entries_)));
}

void KNStandardRecentFilesHandler::postChange() {
  platform::dispatch::NotificationCenter::Default().Post(KNRecentFilesEntryProtocolConstants::notificationRecentsChanged,
                                                         this);
}

// Erases the first match and returns at once, as erase invalidates the iterator. Saving and
// posting are left to the callers, so several removals can share one save.
bool KNStandardRecentFilesHandler::findAndRemoveEntryFor(const PKNFileInfo& info) {
  for (auto it = cached_entries_.begin(); it != cached_entries_.end(); ++it) {
    if ((*it)->fileInfo() && (*it)->fileInfo()->isSameFileAs(info)) {
      cached_entries_.erase(it);
      return true;
    }
  }
  return false;
}

std::vector<KNRecentFilesEntryPtr> KNStandardRecentFilesHandler::recentEntries() {
  // A back end that answers before validateFiles returns, as KNTempFileSystemManager does, has its
  // missing files left out of the copy made below. Reading the list can therefore also save and
  // post.
  validateEntries();
  return {cached_entries_.begin(), cached_entries_.end()};
}

void KNStandardRecentFilesHandler::addFileInfo(const PKNFileInfoPtr& info) {
  if (!info) return;
  // Removing the old entry first avoids a duplicate: adding B to A, B, C gives B, A, C, with a new
  // date on B.
  findAndRemoveEntryFor(*info);
  cached_entries_.insert(cached_entries_.begin(), std::make_shared<KNRecentFilesEntry>(info, KNCurrentDate()));
  if (cached_entries_.size() > KNRecentFilesEntryProtocolConstants::maxRecentsSize) cached_entries_.pop_back();
  saveEntries();
  postChange();
}

void KNStandardRecentFilesHandler::removeFileInfo(const PKNFileInfoPtr& info, KNRecentsCompletion completion) {
  // A null or unlisted info still goes on to the save, the notice and the completion.
  if (info) findAndRemoveEntryFor(*info);
  saveEntries();
  postChange();
  // Callers waiting on the removal (a spinner, a queue) hear of its end.
  if (completion) completion(std::nullopt);
}

void KNStandardRecentFilesHandler::replaceFileInfo(const PKNFileInfoPtr& old_info, const PKNFileInfoPtr& new_info) {
  if (!old_info || !new_info) return;
  for (auto& entry : cached_entries_) {
    if (entry->fileInfo() && entry->fileInfo()->isSameFileAs(*old_info)) {
      // The entry keeps its place in the list, whereas removing and adding would move it to the
      // front.
      entry->setFileInfo(new_info);
      saveEntries();
      postChange();
      return;
    }
  }
}

void KNStandardRecentFilesHandler::updateFileInfo(const PKNFileInfoPtr& info) {
  for (const auto& entry : cached_entries_) {
    // Compares pointers rather than using isSameFileAs: the listed object already carries its new
    // state, so the list needs no edit, just a new archive.
    if (entry->fileInfo() == info && info) {
      saveEntries();
      return;
    }
  }
}

void KNStandardRecentFilesHandler::clearRecentsWithCompletion(KNRecentsCompletion completion) {
  cached_entries_.clear();
  saveEntries();
  if (completion) completion(std::nullopt);
  postChange();
}

void KNStandardRecentFilesHandler::setRecentEntries(const std::vector<std::shared_ptr<KNRecentFilesEntry>>& entries) {
  cached_entries_.clear();
  for (const auto& entry : entries)
    if (entry && entry->fileInfo()) cached_entries_.push_back(entry);
  saveEntries();
  postChange();
}

void KNStandardRecentFilesHandler::purge() {
  cached_entries_.clear();
  const std::string path = plistPath();
  if (!path.empty()) ::unlink(path.c_str());
  postChange();
}

void KNStandardRecentFilesHandler::validateEntries() {
  if (cached_entries_.empty() || !cached_entries_.front()->fileInfo()) return;
  // The front entry's back end checks the whole list, which relies on the entries sharing one file
  // system.
  const std::shared_ptr<KNFileSystemProtocol> back_end =
      KNFileSystemRegistry::shared().fileSystemByUniqueId(cached_entries_.front()->fileInfo()->fileSystemUniqueId());
  if (!back_end) return;
  std::vector<PKNFileInfoPtr> files;
  for (const auto& entry : cached_entries_) files.push_back(entry->fileInfo());
  // The answer may come after the handler is gone, and the weak pointer lets it be dropped then.
  // Removals are batched into one save and one notice.
  back_end->validateFiles(files, [weak = weak_from_this()](const std::vector<PKNFileInfoPtr>& invalid) {
    auto self = weak.lock();
    if (!self || invalid.empty()) return;
    for (const auto& info : invalid)
      if (info) self->findAndRemoveEntryFor(*info);
    self->saveEntries();
    self->postChange();
  });
}

}  // namespace app
