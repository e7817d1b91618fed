// The part every persistent transfer queue shares: an ordered list of
// entries (index 0 the newest, the last the oldest) with queueing, removal,
// path updates, the classification of failures, retry bookkeeping, status
// queries and the restart when the network returns. Loading, storing, the
// retry limit, network failures, interruptions and execution are each
// concrete queue's. Main loop only.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/error.h"
#include "services/workflows/kn_services_queue_file_info.h"

namespace folivo {

class KNServicesQueueManager : public std::enable_shared_from_this<KNServicesQueueManager> {
 public:
  using EntryPtr = std::shared_ptr<KNServicesQueueFileInfo>;
  using Indexes = std::set<std::size_t>;

  virtual ~KNServicesQueueManager();
  KNServicesQueueManager(const KNServicesQueueManager&) = delete;
  KNServicesQueueManager& operator=(const KNServicesQueueManager&) = delete;

  // Running: 1, 5, 6.
  static bool inProgressTransfer(std::int64_t status);

  const std::vector<EntryPtr>& filesInQueue() const { return fileInfoArray_; }

  // ---- What each concrete queue supplies
  virtual void commit() = 0;
  virtual std::uint64_t maxRetryAttempts() const = 0;
  virtual void networkErrorForFile(const EntryPtr& entry, const platform::Error& error) = 0;
  virtual void fileTransferInterruptedForFileInfo(const EntryPtr& entry) = 0;
  virtual void executePendingQueue() = 0;

  // ---- The list
  void insertObjectInFileInfoArray(EntryPtr entry, std::size_t index);
  void removeObjectFromFileInfoArrayAtIndex(std::size_t index);
  // Replaces the first equal entry, puts the new one first, runs the queue.
  virtual void queueFile(EntryPtr entry);
  void dequeueFile(const KNServicesQueueFileInfo& entry);
  // Removes all the asset's entries (YES), or none (NO) when, without
  // force, one of them is pending or running; YES when it has none.
  virtual bool dequeueFileWithAssetID(const std::string& asset_id, bool force_remove);
  Indexes indexesOfFilesWithAssetID(const std::string& asset_id) const;
  Indexes indexesOfFilesWithFilepath(const std::string& path) const;
  void updateFilepathForAssetID(const std::string& new_path, const std::string& asset_id);
  void updateFilepathForOldFilepath(const std::string& new_path, const std::string& old_path);

  // ---- Transfers
  virtual void setFileInfoInProgress(const EntryPtr& entry);
  // Cancelled: interrupted and the queue runs again. The services' and the
  // file system's errors, and errors of any domain not named here, fail
  // the entry for good; network errors go to networkErrorForFile.
  void transferFailedForFile(const EntryPtr& entry, const platform::Error& error);
  virtual void successfulTransferForFile(const EntryPtr& entry);
  void resetAutoRetryAttemptCount();

  // ---- Queries
  std::optional<std::size_t> indexOfFileWithTransferStatus(std::int64_t status) const;
  bool hasInProgressFiles() const;
  bool hasPendingFiles() const;
  bool hasCompletedFiles() const;
  bool hasPermanentlyFailedFiles() const;
  std::uint64_t numberOfPendingAndInProgressFiles() const;
  bool isTransferInProgressOrPendingForFileWithAssetID(const std::string& asset_id) const;
  void clearCompletedFilesFromQueue();
  void clearQueue();
  // The entry in the list that is the same object, if it still is there.
  EntryPtr entryInQueue(const KNServicesQueueFileInfo& entry) const;

  // A reachability notice: sender must be the platform's monitor (any
  // other notice is ignored); reachable runs the queue.
  void reachabilityChanged(const void* sender, bool reachable);

 protected:
  KNServicesQueueManager() = default;
  // Loads the list (populateFileInfoArrayFromPrefs) and follows the
  // network; called once, by the concrete queue's maker.
  void setUp();
  virtual void populateFileInfoArrayFromPrefs() = 0;

  std::vector<EntryPtr> fileInfoArray_;

 private:
  int reachability_token_ = 0;
};

}  // namespace folivo
