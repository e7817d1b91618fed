// The breadcrumb log: a short trail of what the app did, written as text
// lines into one file of fixed size used as a ring (the newest lines always
// survive), with the previous run's file kept beside it for crash reports.
// The write position lives in an extended attribute of the file, so the
// previous run's trail can be read in order: from the position to the end
// (older), then from the start up to the position (newer).
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "platform/dispatch/dispatch_queue.h"

namespace pods {

struct BBBreadcrumbLogConstants {
  static constexpr std::uint64_t defaultLogSize = 10240;
  // Kept in the "user." namespace of extended attributes.
  static constexpr const char* xattrNextWritePosKey = "com.quendal.breadcrumbs.writepos";
};

class BBBreadcrumbLog {
 public:
  // The app's log, in its Application Support folder, made on first use.
  static BBBreadcrumbLog& shared();
  // A log in folder: moves folder/breadcrumbs.log to breadcrumbs-previous.log
  // (dropping the older one) and starts an empty current file.
  explicit BBBreadcrumbLog(const std::string& folder);
  ~BBBreadcrumbLog();
  BBBreadcrumbLog(const BBBreadcrumbLog&) = delete;
  BBBreadcrumbLog& operator=(const BBBreadcrumbLog&) = delete;

  // One line, when enabled: "PREFIX" MESSAGE "\n", the prefix the local
  // date and time in the user's short form and ": " when timestamp is set.
  // async: queued, the call returns at once; else the call waits for its
  // line (never call it so from the logging queue).
  void logAsync(bool async, bool timestamp, std::string message);
  // Writes bytes at the write position; past the preferred size the file
  // is cut after them and the next write starts at 0. On the logging queue.
  void logData(std::string_view bytes);
  void setNextWritePosition(std::uint64_t position);
  // The previous run's trail in order, or nothing without a previous file.
  std::optional<std::string> getLogDataForPreviousRun() const;
  // Waits until every line queued so far is written (before the process ends).
  void drain();

  bool enabled() const { return enabled_; }
  void setEnabled(bool enabled) { enabled_ = enabled; }
  std::uint64_t preferredLogSize() const { return preferred_log_size_; }
  void setPreferredLogSize(std::uint64_t size) { preferred_log_size_ = size; }
  platform::dispatch::DispatchQueue& loggingQueue() { return logging_queue_; }
  const std::string& currentLogPath() const { return current_log_path_; }
  const std::string& previousLogPath() const { return previous_log_path_; }
  std::uint64_t nextWritePosition() const { return next_write_position_; }

 private:
  std::atomic<bool> enabled_{false};
  std::atomic<std::uint64_t> preferred_log_size_{BBBreadcrumbLogConstants::defaultLogSize};
  std::string current_log_path_;
  std::string previous_log_path_;
  std::atomic<std::uint64_t> next_write_position_{0};
  // Last: its destructor finishes the queued lines while the rest lives.
  platform::dispatch::DispatchQueue logging_queue_{"com.quendal.breadcrumbs"};
};

}  // namespace pods
