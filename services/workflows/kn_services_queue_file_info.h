// One entry of a persistent transfer queue: a cloud file description (its
// metadata record and local path) with the transfer's kind, state,
// progress and automatic attempts. Archived under its own kind with the
// full local path, re-based onto the current home when read; the older
// form without a metadata record is still read. A value of the wrong type
// makes the entry unreadable (the queue drops it), never stops the program.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "app/cloudfiles/pkn_lanthor_file_info.h"
#include "platform/error.h"
#include "services/workflows/kn_file_transfer.h"

namespace folivo {

class KNServicesQueueManager;

struct KNServicesQueueFileInfoConstants {
  static constexpr const char* metadata = "metadata";
  static constexpr const char* path = "path";
  static constexpr const char* fileTransferType = "fileTransferType";
  static constexpr const char* fileTransferStatus = "fileTransferStatus";
  static constexpr const char* autoRetryAttempts = "autoRetryAttempts";
  // The older form.
  static constexpr const char* assetID = "assetID";
  static constexpr const char* fileAttributes = "fileAttributes";
  static constexpr const char* lastViewedPagenum = "lastViewedPagenum";
  // The parent id of every record an entry makes for itself.
  static constexpr const char* outBoxPlaceHolderParentID = "outBoxPlaceHolderParentID";
};

class KNServicesQueueFileInfo : public app::PKNLanthorFileInfo {
 public:
  static std::string fileTransferStatusPropertyName() { return "fileTransferStatus"; }
  static std::string fileTransferProgressFractionCompletedPropertyName() {
    return "fileTransferProgressFractionCompleted";
  }

  KNServicesQueueFileInfo() = default;
  // A pending entry for a local file: its record from the file's attributes
  // (none readable: no date, size 0).
  KNServicesQueueFileInfo(const std::string& path, const std::optional<std::string>& asset_id,
                          std::int64_t transfer_type, std::int32_t last_viewed_page_index,
                          const std::optional<std::string>& bookmarks, bool is_shared,
                          const std::optional<std::string>& source);

  std::int64_t fileTransferType() const { return type_; }
  void setFileTransferType(std::int64_t type) { type_ = type; }
  std::int64_t fileTransferStatus() const { return status_; }
  virtual void setFileTransferStatus(std::int64_t status);
  double fileTransferProgressFractionCompleted() const { return progress_; }
  void setFileTransferProgressFractionCompleted(double fraction);
  std::uint64_t autoRetryAttempts() const { return attempts_; }
  void setAutoRetryAttempts(std::uint64_t attempts) { attempts_ = attempts; }
  void resetRetryAttempts() { attempts_ = 0; }
  // The record's source, "native" when it has none.
  std::string serviceConnector() const;
  std::string assetID() const;
  bool isDirectory() const override { return false; }

  // The same asset; without an asset id on either side, the same local
  // copy. The state does not count: a new transfer of a file replaces the
  // one waiting.
  bool isEqual(const KNServicesQueueFileInfo& other) const;

  // Each entry reports its failure to its queue.
  virtual void saveFailedWithError(const platform::Error& error) = 0;
  virtual void uploadFailedWithError(const platform::Error& error) = 0;

  void encodeWithCoder(pods::BBKeyedArchiver& coder) const override;

  // The queue that holds the entry (set when it is queued or loaded).
  std::shared_ptr<KNServicesQueueManager> queue() const { return queue_.lock(); }
  void setQueue(std::weak_ptr<KNServicesQueueManager> queue) { queue_ = std::move(queue); }

 protected:
  // The entry's archive fields; false (and the reason in *why) when they do
  // not make an entry.
  bool decodeQueueFields(pods::BBKeyedUnarchiver& coder, std::string* why);
  void copyQueueFieldsTo(KNServicesQueueFileInfo& other) const;

 private:
  std::int64_t type_ = KNFileTransferTypeUpload;
  std::int64_t status_ = KNFileTransferStatusPending;
  double progress_ = 0;
  std::uint64_t attempts_ = 0;
  std::weak_ptr<KNServicesQueueManager> queue_;
};

// A stored path made whole under the current home: the portable form of
// the path when it is one (an earlier install's folders), else the path.
std::string KNRebasedQueuePath(const std::string& stored);

}  // namespace folivo
