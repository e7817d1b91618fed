// The progress of one file operation: the operation makes it and reports
// through it; the caller may cancel it, which cancels the operation.
#pragma once

#include <cstdint>
#include <functional>
#include <mutex>
#include <string>

namespace app {

class KNProgress {
 public:
  void setTotalUnitCount(std::int64_t count);
  void setCompletedUnitCount(std::int64_t count);
  std::int64_t totalUnitCount() const;
  std::int64_t completedUnitCount() const;
  // 0 to 1; 0 while the total is unknown.
  double fractionCompleted() const;

  // Runs the cancellation handler once (outside the lock).
  void cancel();
  bool isCancelled() const;
  // Runs at once when the progress is already cancelled.
  void setCancellationHandler(std::function<void()> handler);

  // What the operation is doing now, in words for people (a progress
  // display shows it; empty: nothing said).
  void setLocalizedDescription(std::string text);
  std::string localizedDescription() const;

 private:
  mutable std::mutex mutex_;
  std::int64_t total_ = 0;
  std::int64_t completed_ = 0;
  bool cancelled_ = false;
  std::function<void()> handler_;
  std::string description_;
};

}  // namespace app
