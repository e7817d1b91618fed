// What the outbox screen and the queue of outbox tasks know of a task: its
// category, state and retry bookkeeping, and how to run it. The upload
// outbox's entries are tasks too, so the screen lists both alike.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "app/files/pkn_file_info.h"

namespace folivo {

struct KNOutboxTaskConstants {
  static std::string taskStatusPropertyName() { return "taskStatus"; }
  static std::string taskCategoryUnknown() { return "KNOutboxTaskConstants.taskCategoryUnknown"; }
  static std::string taskCategoryUpload() { return "KNOutboxTaskConstants.taskCategoryUpload"; }
  static std::string taskCategoryConversion() { return "KNOutboxTaskConstants.taskCategoryConversion"; }
  // A task's stored state changed without a status change (the queue stores itself again).
  static std::string notificationTaskStateDirty() { return "KNOutboxTaskConstants.notificationTaskStateDirty"; }
};

class KNOutboxTask {
 public:
  virtual ~KNOutboxTask() = default;
  // Runs the task; the progress object it hands out cancels the run.
  virtual void executeTaskWithProgressMonitor(app::KNProgressBlock monitor) = 0;
  virtual std::optional<std::string> taskCategory() const = 0;
  virtual std::string fileSystemUniqueId() const = 0;
  virtual std::int64_t taskStatus() const = 0;
  virtual bool canExecute() const = 0;
  // Queueing it replaces an equal task already queued.
  virtual bool exclusive() const = 0;
  virtual std::int64_t retryCount() const = 0;
  virtual void setRetryCount(std::int64_t count) = 0;
  // Seconds on the main loop's clock; none: at once.
  virtual std::optional<double> nextRetryDate() const = 0;
  virtual void setNextRetryDate(std::optional<double> date) = 0;
  virtual bool statusInProgress() const = 0;
  virtual bool statusPending() const = 0;
  virtual bool statusPermanentFailure() const = 0;
  virtual bool statusRecoverableFailure() const = 0;
  // The second line of the task's row.
  virtual std::string statusText() const = 0;
};

}  // namespace folivo
