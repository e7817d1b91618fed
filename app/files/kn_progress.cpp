/*
 * Holds the counts, description and cancelled state of one operation behind a single mutex, so
 * that the thread doing the work and the one watching it can share the object. Cancelling is
 * final: the flag is never cleared.
 */
#include "app/files/kn_progress.h"

#include <algorithm>
#include <utility>

namespace app {

void KNProgress::setTotalUnitCount(std::int64_t count) {
  std::lock_guard lock(mutex_);
  total_ = std::max<std::int64_t>(0, count);
}

void KNProgress::setCompletedUnitCount(std::int64_t count) {
  std::lock_guard lock(mutex_);
  completed_ = std::max<std::int64_t>(0, count);
}

std::int64_t KNProgress::totalUnitCount() const {
  std::lock_guard lock(mutex_);
  return total_;
}

std::int64_t KNProgress::completedUnitCount() const {
  std::lock_guard lock(mutex_);
  return completed_;
}

double KNProgress::fractionCompleted() const {
  std::lock_guard lock(mutex_);
  // A completed count beyond the total is capped: 150 of 100 gives 1.0, and 25 of 100 gives 0.25.
  return total_ > 0 ? std::min(1.0, static_cast<double>(completed_) / static_cast<double>(total_)) : 0.0;
}

void KNProgress::cancel() {
  std::function<void()> handler;
  {
    std::lock_guard lock(mutex_);
    if (cancelled_) return;
    cancelled_ = true;
    // Taken out under the lock but called after it, so the handler may use this object again
    // without locking the mutex twice.
    handler = std::move(handler_);
  }
  if (handler) handler();
}

bool KNProgress::isCancelled() const {
  std::lock_guard lock(mutex_);
  return cancelled_;
}

void KNProgress::setCancellationHandler(std::function<void()> handler) {
  {
    std::lock_guard lock(mutex_);
    // Tested under the same lock as in cancel(), so a handler set while another thread cancels is
    // either stored in time for cancel() to take it or run here.
    if (!cancelled_) {
      handler_ = std::move(handler);
      return;
    }
  }
  if (handler) handler();
}

void KNProgress::setLocalizedDescription(std::string text) {
  std::lock_guard lock(mutex_);
  description_ = std::move(text);
}

std::string KNProgress::localizedDescription() const {
  std::lock_guard lock(mutex_);
  return description_;
}

}  // namespace app
