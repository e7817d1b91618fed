/*
 * Keeps an ordered list of transfer entries and tells the concrete queue, through virtual methods,
 * when to store the list and when to run it. Entries enter at the front through queueFile, change
 * status as transfers start, fail or finish, and stay listed after completion until cleared or
 * dequeued. Adding, removing and re-pathing entries end in commit, while setFileInfoInProgress and
 * resetAutoRetryAttemptCount do not commit. setUp loads the list before it subscribes to network
 * changes, which arrive through the main loop.
 */
#include "services/workflows/kn_services_queue_manager.h"

#include <algorithm>

#include "platform/dispatch/main_loop.h"
#include "platform/net/net_error.h"
#include "platform/net/reachability.h"
#include "services/cloud/sv_services_constants.h"

namespace folivo {

namespace {

// Narrower than PendingStatus below: an entry stopped by a network failure does not count here, so
// it does not prevent removal of its asset's entries.
bool PendingOrRunningForAsset(std::int64_t status) {
  return status == KNFileTransferStatusPending || KNServicesQueueManager::inProgressTransfer(status);
}

}  // namespace

KNServicesQueueManager::~KNServicesQueueManager() {
  // Token 0 means setUp never subscribed, so there is nothing to remove.
  if (reachability_token_) platform::net::Reachability::Shared().RemoveObserver(reachability_token_);
}

// Interrupted and resuming entries count as running, so an unforced dequeueFileWithAssetID refuses
// to remove them.
bool KNServicesQueueManager::inProgressTransfer(std::int64_t status) {
  return status == KNFileTransferStatusInProgress || status == KNFileTransferStatusInterrupted ||
         status == KNFileTransferStatusResuming;
}

// Needs a live shared_ptr to the queue and the concrete class fully built, because it uses
// weak_from_this and a pure virtual method; it cannot run from this class's constructor.
void KNServicesQueueManager::setUp() {
  populateFileInfoArrayFromPrefs();
  // The monitor tells on the thread of the change; the queue lives on the
  // main loop.
  std::weak_ptr<KNServicesQueueManager> weak = weak_from_this();
  // The observer holds only a weak reference, so the subscription does not keep the queue alive.
  reachability_token_ = platform::net::Reachability::Shared().AddObserver([weak](bool reachable) {
    platform::dispatch::MainLoop::Main().Post(
        [weak, reachable] {
          // The queue may be gone by the time the posted task runs; the notice is then dropped.
          if (auto queue = weak.lock()) queue->reachabilityChanged(&platform::net::Reachability::Shared(), reachable);
        },
        "transfer queue: network change");
  });
}

void KNServicesQueueManager::insertObjectInFileInfoArray(EntryPtr entry, std::size_t index) {
  if (!entry) return;
  // An index past the end appends: 9 in a list of 3 becomes 3.
  index = std::min(index, fileInfoArray_.size());
  // Also relinks an entry that came from another queue.
  entry->setQueue(weak_from_this());
  fileInfoArray_.insert(fileInfoArray_.begin() + static_cast<std::ptrdiff_t>(index), std::move(entry));
  commit();
}

void KNServicesQueueManager::removeObjectFromFileInfoArrayAtIndex(std::size_t index) {
  if (index >= fileInfoArray_.size()) return;
  fileInfoArray_.erase(fileInfoArray_.begin() + static_cast<std::ptrdiff_t>(index));
  commit();
}

void KNServicesQueueManager::queueFile(EntryPtr entry) {
  if (!entry) return;
  auto equal = std::find_if(fileInfoArray_.begin(), fileInfoArray_.end(),
                            [&](const EntryPtr& other) { return entry->isEqual(*other); });
  // Erased without its own commit, since the insertion below commits once for both changes.
  // Queueing an object already listed moves it to the front, as the entry parameter keeps it alive
  // through the erase.
  if (equal != fileInfoArray_.end()) fileInfoArray_.erase(equal);
  insertObjectInFileInfoArray(std::move(entry), 0);
  executePendingQueue();
}

void KNServicesQueueManager::dequeueFile(const KNServicesQueueFileInfo& entry) {
  for (std::size_t i = 0; i < fileInfoArray_.size(); ++i)
    if (entry.isEqual(*fileInfoArray_[i])) {
      // The argument may be the listed object itself, and erasing may release its last reference,
      // so the method returns without reading it again.
      removeObjectFromFileInfoArrayAtIndex(i);
      return;
    }
}

bool KNServicesQueueManager::dequeueFileWithAssetID(const std::string& asset_id, bool force_remove) {
  const Indexes found = indexesOfFilesWithAssetID(asset_id);
  if (found.empty()) return true;
  // The whole set is checked before anything is erased, so a refusal leaves the list untouched.
  if (!force_remove)
    for (std::size_t index : found)
      if (PendingOrRunningForAsset(fileInfoArray_[index]->fileTransferStatus())) return false;
  // Erases from the highest index down so that the remaining indexes stay valid: with 1 and 3
  // found, erasing 1 first would shift the entry at 3 to 2.
  for (auto it = found.rbegin(); it != found.rend(); ++it)
    fileInfoArray_.erase(fileInfoArray_.begin() + static_cast<std::ptrdiff_t>(*it));
  commit();
  return true;
}

// An empty asset id matches the entries that have none.
KNServicesQueueManager::Indexes KNServicesQueueManager::indexesOfFilesWithAssetID(const std::string& asset_id) const {
  Indexes found;
  for (std::size_t i = 0; i < fileInfoArray_.size(); ++i)
    if (fileInfoArray_[i]->assetID() == asset_id) found.insert(i);
  return found;
}

KNServicesQueueManager::Indexes KNServicesQueueManager::indexesOfFilesWithFilepath(const std::string& path) const {
  Indexes found;
  for (std::size_t i = 0; i < fileInfoArray_.size(); ++i)
    if (fileInfoArray_[i]->path() == path) found.insert(i);
  return found;
}

namespace {

void MovePaths(std::vector<KNServicesQueueManager::EntryPtr>& list, const KNServicesQueueManager::Indexes& found,
               const std::string& new_path) {
  for (std::size_t index : found) {
    const auto& entry = list[index];
    entry->setPath(new_path);
    // The name is set along with the path so that the two stay in step.
    entry->setName(pods::lastPathComponent(new_path));
  }
}

}  // namespace

void KNServicesQueueManager::updateFilepathForAssetID(const std::string& new_path, const std::string& asset_id) {
  // Indexes are collected before any path changes, and re-pathing does not reorder the list, so
  // they hold throughout. The list is stored only when something matched.
  const Indexes found = indexesOfFilesWithAssetID(asset_id);
  MovePaths(fileInfoArray_, found, new_path);
  if (!found.empty()) commit();
}

void KNServicesQueueManager::updateFilepathForOldFilepath(const std::string& new_path, const std::string& old_path) {
  const Indexes found = indexesOfFilesWithFilepath(old_path);
  MovePaths(fileInfoArray_, found, new_path);
  if (!found.empty()) commit();
}

void KNServicesQueueManager::setFileInfoInProgress(const EntryPtr& entry) {
  if (!entry) return;
  entry->setFileTransferStatus(KNFileTransferStatusInProgress);
  // Counts the start as an attempt but stops at the limit: with a limit of 3, 2 becomes 3 and 3
  // stays 3.
  if (entry->autoRetryAttempts() < maxRetryAttempts()) entry->setAutoRetryAttempts(entry->autoRetryAttempts() + 1);
}

void KNServicesQueueManager::transferFailedForFile(const EntryPtr& entry, const platform::Error& error) {
  if (!entry) return;
  // Tested first, because a cancellation belongs to the network domain too and would otherwise be
  // counted as a failed attempt and passed to networkErrorForFile.
  if (error.domain() == platform::net::kNetErrorDomain && error.code() == platform::net::kNetCancelled) {
    fileTransferInterruptedForFileInfo(entry);
    executePendingQueue();
    return;
  }
  entry->setAutoRetryAttempts(entry->autoRetryAttempts() + 1);
  if (error.domain() == SVServicesConstants::servicesNetworkErrorDomain ||
      error.domain() == platform::net::kNetErrorDomain) {
    // No status change, commit or run happens here on this path; all three are left to the
    // concrete queue's handler.
    networkErrorForFile(entry, error);
    return;
  }
  // The services' and the file system's errors fail the entry for good,
  // and so does an error of any other domain: left running, it would hold
  // back every entry queued after it.
  entry->setFileTransferStatus(KNFileTransferStatusFailed);
  // Stored before the next run, so the failure is recorded before another entry starts.
  commit();
  executePendingQueue();
}

// Does not run the queue, unlike the failure path, and leaves the entry listed as completed.
void KNServicesQueueManager::successfulTransferForFile(const EntryPtr& entry) {
  if (!entry) return;
  entry->setFileTransferStatus(KNFileTransferStatusCompleted);
  commit();
}

void KNServicesQueueManager::resetAutoRetryAttemptCount() {
  for (const EntryPtr& entry : fileInfoArray_) entry->resetRetryAttempts();
}

std::optional<std::size_t> KNServicesQueueManager::indexOfFileWithTransferStatus(std::int64_t status) const {
  // Scans from the front, so of several matches the newest entry's index is returned.
  for (std::size_t i = 0; i < fileInfoArray_.size(); ++i)
    if (fileInfoArray_[i]->fileTransferStatus() == status) return i;
  return std::nullopt;
}

namespace {

template <class Test>
bool Any(const std::vector<KNServicesQueueManager::EntryPtr>& list, Test test) {
  return std::any_of(list.begin(), list.end(),
                     [&](const KNServicesQueueManager::EntryPtr& e) { return test(e->fileTransferStatus()); });
}

// For the queue-wide queries, entries stopped by a network failure are still waiting, unlike
// entries that failed for good.
bool PendingStatus(std::int64_t s) {
  return s == KNFileTransferStatusPending || s == KNFileTransferStatusNetworkFailed ||
         s == KNFileTransferStatusResumeNetworkFailed;
}

}  // namespace

bool KNServicesQueueManager::hasInProgressFiles() const { return Any(fileInfoArray_, inProgressTransfer); }
bool KNServicesQueueManager::hasPendingFiles() const { return Any(fileInfoArray_, PendingStatus); }
bool KNServicesQueueManager::hasCompletedFiles() const {
  return Any(fileInfoArray_, [](std::int64_t s) { return s == KNFileTransferStatusCompleted; });
}
bool KNServicesQueueManager::hasPermanentlyFailedFiles() const {
  return Any(fileInfoArray_, [](std::int64_t s) { return s == KNFileTransferStatusFailed; });
}

std::uint64_t KNServicesQueueManager::numberOfPendingAndInProgressFiles() const {
  // The two tests share no status, so no entry is counted twice.
  return static_cast<std::uint64_t>(std::count_if(fileInfoArray_.begin(), fileInfoArray_.end(), [](const EntryPtr& e) {
    return PendingStatus(e->fileTransferStatus()) || inProgressTransfer(e->fileTransferStatus());
  }));
}

bool KNServicesQueueManager::isTransferInProgressOrPendingForFileWithAssetID(const std::string& asset_id) const {
  return std::any_of(fileInfoArray_.begin(), fileInfoArray_.end(), [&](const EntryPtr& e) {
    return e->assetID() == asset_id && PendingOrRunningForAsset(e->fileTransferStatus());
  });
}

// Also drops entries that failed for good, but keeps those stopped by a network failure. Commits
// even when nothing was removed.
void KNServicesQueueManager::clearCompletedFilesFromQueue() {
  std::erase_if(fileInfoArray_, [](const EntryPtr& e) {
    return e->fileTransferStatus() == KNFileTransferStatusCompleted ||
           e->fileTransferStatus() == KNFileTransferStatusFailed;
  });
  commit();
}

void KNServicesQueueManager::clearQueue() {
  fileInfoArray_.clear();
  commit();
}

KNServicesQueueManager::EntryPtr KNServicesQueueManager::entryInQueue(const KNServicesQueueFileInfo& entry) const {
  for (const EntryPtr& other : fileInfoArray_)
    if (other.get() == &entry) return other;
  return nullptr;
}

void KNServicesQueueManager::reachabilityChanged(const void* sender, bool reachable) {
  if (sender != &platform::net::Reachability::Shared()) return;
  if (reachable) executePendingQueue();
}

}  // namespace folivo
