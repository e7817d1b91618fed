/*
 * Presents the recents of separate storage back ends as one list without storing anything itself.
 * Reading asks each registered back end for its handler's entries, then merges, sorts and cuts
 * them. Adding and removing look up a single handler through the file's back end id, and clearing
 * goes to each handler there is.
 */
#include "app/files/kn_recent_files_manager.h"

#include <algorithm>

#include "app/files/kn_file_system_registry.h"

namespace app {

namespace {

// Null when there is no file, no back end with its id, or a back end that keeps no recents;
// callers then do nothing.
std::shared_ptr<KNRecentFilesHandlerProtocol> HandlerOf(const PKNFileInfoPtr& info) {
  if (!info) return nullptr;
  const auto back_end = KNFileSystemRegistry::shared().fileSystemByUniqueId(info->fileSystemUniqueId());
  return back_end ? back_end->recentFilesHandler() : nullptr;
}

}  // namespace

KNRecentFilesManager& KNRecentFilesManager::shared() {
  static auto* manager = new KNRecentFilesManager;  // for the whole run
  return *manager;
}

std::vector<KNRecentFilesEntryPtr> KNRecentFilesManager::recentFiles() const {
  std::vector<KNRecentFilesEntryPtr> merged;
  for (const auto& instance : KNFileSystemRegistry::shared().fileSystemInstances()) {
    const auto handler = instance ? instance->recentFilesHandler() : nullptr;
    if (!handler) continue;
    // The handler returns its list by value, so the pointers can be moved out of it.
    for (auto& entry : handler->recentEntries())
      if (entry) merged.push_back(std::move(entry));
  }
  // Equal dates keep the handlers' order.
  std::stable_sort(merged.begin(), merged.end(), [](const KNRecentFilesEntryPtr& a, const KNRecentFilesEntryPtr& b) {
    return a->dateAdded().seconds > b->dateAdded().seconds;
  });
  // Cut only after sorting: of 150 and 100 entries from two handlers the 50 oldest go, whichever
  // handler they came from.
  if (merged.size() > KNRecentFilesEntryProtocolConstants::maxRecentsSize)
    merged.resize(KNRecentFilesEntryProtocolConstants::maxRecentsSize);
  return merged;
}

void KNRecentFilesManager::addFileInfo(const PKNFileInfoPtr& info) const {
  if (const auto handler = HandlerOf(info)) handler->addFileInfo(info->copyWithoutTransientState());
}

void KNRecentFilesManager::removeFileInfo(const PKNFileInfoPtr& info, KNRecentsCompletion completion) const {
  if (const auto handler = HandlerOf(info)) handler->removeFileInfo(info, std::move(completion));
}

void KNRecentFilesManager::clearRecentsWithCompletion(KNRecentsCompletion completion) const {
  // The completion is copied for each handler, not moved, because the next one needs it too.
  for (const auto& instance : KNFileSystemRegistry::shared().fileSystemInstances())
    if (const auto handler = instance ? instance->recentFilesHandler() : nullptr)
      handler->clearRecentsWithCompletion(completion);
}

}  // namespace app
