// The persistent queue of outbox tasks (uploads to storage back ends,
// stores back to a source, conversions), stored in the preference
// "outboxTaskList". It runs one task at a time, oldest first, and follows
// the running task's "taskStatus": a task that failed on the network is
// tried again, each retry counted, and after three retries it waits 60 s
// before its next attempt. Queueing an exclusive task replaces an equal
// task already queued, cancelling it when it runs. Main loop only.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/dispatch/main_loop.h"
#include "platform/dispatch/observation.h"
#include "pods/building-blocks/prefs.h"
#include "services/workflows/kn_outbox_task_base.h"

namespace folivo {

inline const pods::BBPref<pods::PrefKind::kData> kOutboxTaskList{"outboxTaskList"};

class KNOutboxQueue : public std::enable_shared_from_this<KNOutboxQueue> {
 public:
  static constexpr std::int64_t maxRetryCountBeforeThrottle = 3;
  static constexpr double throttleDelayInSeconds = 60.0;
  static std::string notificationTaskOutboxQueueModified() { return "KNOutboxQueue.notificationTaskOutboxQueueModified"; }
  static std::string notificationTaskOutboxStatusChanged() { return "KNOutboxQueue.notificationTaskOutboxStatusChanged"; }

  using TaskPtr = std::shared_ptr<KNOutboxTaskBase>;
  struct Options {
    // Seconds since 1970 (the tasks' retry dates); empty: the clock.
    std::function<double()> now;
    // Whether the app is in the background (then nothing starts); empty:
    // the application's state.
    std::function<bool()> in_background;
  };

  // A queue loaded from the preference.
  static std::shared_ptr<KNOutboxQueue> make(Options options = {});
  // The app's queue (installed at start; none before).
  static std::shared_ptr<KNOutboxQueue> shared();
  static void setShared(std::shared_ptr<KNOutboxQueue> queue);

  const std::vector<TaskPtr>& tasks() const { return tasks_; }
  const TaskPtr& currentTask() const { return current_; }
  // How far the running task is (0 when none runs).
  double currentTaskProgressFraction() const { return current_ ? current_->runFractionCompleted() : 0; }

  // Appends the task (its retry date now), replacing an equal queued one
  // when it is exclusive, stores the list and runs the queue.
  void queueTask(const TaskPtr& task);
  // Removes the task (cancelling it when it runs) and stores the list.
  void dequeueTask(const KNOutboxTaskBase& task);
  // Starts the oldest task that may run and whose retry date has come,
  // unless one runs or the app is in the background.
  void executeQueue();
  // Every task may run at once again.
  void releaseThrottledTasks();
  void clearCompletedTasks();
  void clearQueue();

  bool hasPendingFiles() const;
  bool hasInProgressFiles() const;
  bool hasCompletedFiles() const;
  bool hasPermanentlyFailedFiles() const;

  std::string archivedList() const;
  // The tasks an archive holds (running ones read back interrupted); the
  // number unread in *dropped.
  static std::vector<TaskPtr> tasksFromArchive(std::string_view data, std::size_t* dropped = nullptr);

 private:
  explicit KNOutboxQueue(Options options);
  void load();
  void store();
  void taskStatusChanged(const TaskPtr& task);
  void retryOrFinish(const TaskPtr& task);
  void scheduleWake();
  void postModified();

  Options options_;
  std::vector<TaskPtr> tasks_;
  TaskPtr current_;
  std::optional<platform::dispatch::Observation> current_observation_;
  platform::dispatch::Observation dirty_observation_;
  platform::dispatch::MainLoop::TaskId wake_ = 0;
  double wake_time_ = 0;
};

}  // namespace folivo
