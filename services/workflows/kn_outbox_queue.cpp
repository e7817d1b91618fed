/*
 * Keeps the task list, writes it to the preference when it changes, and gives one task at a time
 * the running slot, current_. executeQueue fills the slot and observes the task's status; each
 * change is posted to the main loop, where taskStatusChanged frees the slot once the run has
 * ended, counts a retry if needed, stores the list and calls executeQueue again. When no task is
 * due, scheduleWake sets a timer that does the same. Callbacks hold the queue weakly, so it must
 * be owned by a shared_ptr, which make() sees to.
 */
#include "services/workflows/kn_outbox_queue.h"

#include <algorithm>
#include <mutex>

#include "app/cloudfiles/pkn_lanthor_file_info.h"
#include "platform/dispatch/notification_center.h"
#include "platform/ui/application.h"
#include "services/cloud/sv_lanthor_file_metadata.h"
#include "services/workflows/kn_outbox_drv_task.h"
#include "services/workflows/kn_outbox_olx_task.h"
#include "services/workflows/kn_outbox_task_store.h"
#include "services/workflows/kn_outbox_upload_task.h"
#include "services/workflows/kn_workflows_log.h"

namespace folivo {

namespace {

std::mutex& TaskQueueSharedMutex() {
  static std::mutex mutex;
  return mutex;
}

std::shared_ptr<KNOutboxQueue>& TheSharedTaskQueue() {
  static std::shared_ptr<KNOutboxQueue> queue;
  return queue;
}

}  // namespace

std::shared_ptr<KNOutboxQueue> KNOutboxQueue::make(Options options) {
  std::shared_ptr<KNOutboxQueue> queue(new KNOutboxQueue(std::move(options)));
  // Only fills the list; no task starts until executeQueue or queueTask is called.
  queue->load();
  std::weak_ptr<KNOutboxQueue> weak = queue;
  // The queue owns this observation, so the callback holds it weakly. A task reporting changed
  // state gets the list stored, without a modified notification.
  queue->dirty_observation_ = platform::dispatch::NotificationCenter::Default().AddObserver(
      KNOutboxTaskConstants::notificationTaskStateDirty(), nullptr, nullptr, [weak](const auto&) {
        if (auto strong = weak.lock()) strong->store();
      });
  return queue;
}

std::shared_ptr<KNOutboxQueue> KNOutboxQueue::shared() {
  std::lock_guard<std::mutex> guard(TaskQueueSharedMutex());
  // Returns a copy made under the lock, so the caller's queue stays alive if setShared replaces it
  // meanwhile.
  return TheSharedTaskQueue();
}

void KNOutboxQueue::setShared(std::shared_ptr<KNOutboxQueue> queue) {
  std::lock_guard<std::mutex> guard(TaskQueueSharedMutex());
  TheSharedTaskQueue() = std::move(queue);
}

KNOutboxQueue::KNOutboxQueue(Options options) : options_(std::move(options)) {
  if (!options_.now) options_.now = SVCurrentTime;
  if (!options_.in_background)
    options_.in_background = [] {
      return platform::ui::Application::Shared().state() == platform::ui::Application::State::kBackground;
    };
}

std::vector<KNOutboxQueue::TaskPtr> KNOutboxQueue::tasksFromArchive(std::string_view data, std::size_t* dropped) {
  // The kinds must be registered before unarchiving, which looks up the factories by kind name.
  app::PKNLanthorFileInfo::registerKind();
  KNOutboxTaskStore::registerKind();
  KNOutboxUploadTask::registerKind();
  KNOutboxDRVTask::registerKind();
  KNOutboxOLXTask::registerKind();
  std::size_t unread = 0;
  std::vector<TaskPtr> tasks;
  const auto roots = pods::BBKeyedUnarchiver::unarchiveRootObjects(data, &unread);
  // Empty data is not logged as unreadable; it simply gives no tasks.
  if (!roots && !data.empty()) KNWorkflowsLog("Outbox tasks: the stored list could not be read; it starts empty");
  for (const pods::BBCodingPtr& root : roots ? *roots : std::vector<pods::BBCodingPtr>{}) {
    if (auto task = std::dynamic_pointer_cast<KNOutboxTaskBase>(root)) {
      tasks.push_back(std::move(task));
    } else {
      // A root that decoded but is no outbox task counts as unread too, beside those the
      // unarchiver reported.
      ++unread;
    }
  }
  if (unread) KNWorkflowsLog("Outbox tasks: " + std::to_string(unread) + " stored tasks could not be read");
  if (dropped) *dropped = unread;
  return tasks;
}

void KNOutboxQueue::load() {
  const std::optional<platform::settings::Bytes> stored = kOutboxTaskList.get();
  if (!stored) return;
  tasks_ = tasksFromArchive(std::string_view(reinterpret_cast<const char*>(stored->data()), stored->size()));
}

std::string KNOutboxQueue::archivedList() const {
  std::vector<std::shared_ptr<const pods::BBCoding>> roots(tasks_.begin(), tasks_.end());
  return pods::BBKeyedArchiver::archivedDataWithRootObjects(roots);
}

void KNOutboxQueue::store() {
  const std::string archive = archivedList();
  kOutboxTaskList.set(platform::settings::Bytes(archive.begin(), archive.end()));
}

void KNOutboxQueue::postModified() {
  store();
  platform::dispatch::NotificationCenter::Default().Post(notificationTaskOutboxQueueModified());
}

void KNOutboxQueue::queueTask(const TaskPtr& task) {
  if (!task) return;
  task->setNextRetryDate(options_.now());
  if (task->exclusive()) {
    auto equal = std::find_if(tasks_.begin(), tasks_.end(), [&](const TaskPtr& other) { return task->isEqual(*other); });
    if (equal != tasks_.end()) {
      // Only the running task needs its run stopped. The observation goes first, so the status
      // change from cancelRun is not taken for the end of a run to be retried.
      if (*equal == current_) {
        current_observation_.reset();
        current_->cancelRun();
        current_.reset();
      }
      tasks_.erase(equal);
    }
  }
  // The replacement goes to the end and does not inherit its equal's place: queueing a new A on
  // [A, B] gives [B, A].
  tasks_.push_back(task);
  postModified();
  executeQueue();
}

void KNOutboxQueue::dequeueTask(const KNOutboxTaskBase& task) {
  // Matches by identity, not isEqual, so an equal but different task is left alone.
  auto it = std::find_if(tasks_.begin(), tasks_.end(), [&](const TaskPtr& other) { return other.get() == &task; });
  if (it == tasks_.end()) return;
  if (*it == current_) {
    current_observation_.reset();
    current_->cancelRun();
    current_.reset();
  }
  // The list may hold the last reference, so the task parameter must not be used after this.
  tasks_.erase(it);
  postModified();
}

// Takes the first due task in list order, so a throttled task does not hold up younger ones. In
// the background it returns before setting a wake-up, so it has to be called again when the app
// comes forward.
void KNOutboxQueue::executeQueue() {
  if (current_ || options_.in_background()) return;
  const double now = options_.now();
  TaskPtr next;
  for (const TaskPtr& task : tasks_)
    if (task->canExecute() && (!task->nextRetryDate() || *task->nextRetryDate() <= now)) {
      next = task;
      break;
    }
  if (!next) {
    scheduleWake();
    return;
  }
  current_ = next;
  std::weak_ptr<KNOutboxQueue> weak = weak_from_this();
  std::weak_ptr<KNOutboxTaskBase> weak_task = next;
  // Observing starts before the run, so a status change made during executeTaskWithProgressMonitor
  // itself is seen.
  current_observation_ = next->Observe(
      KNOutboxTaskConstants::taskStatusPropertyName(), [weak, weak_task](std::string_view, platform::dispatch::Change change) {
        if (change != platform::dispatch::Change::kDid) return;
        // Handled after the task's own work has returned.
        platform::dispatch::MainLoop::Main().Post(
            [weak, weak_task] {
              auto queue = weak.lock();
              auto task = weak_task.lock();
              if (queue && task) queue->taskStatusChanged(task);
            },
            "outbox task status");
      });
  next->executeTaskWithProgressMonitor({});
}

void KNOutboxQueue::taskStatusChanged(const TaskPtr& task) {
  // Posted changes can arrive after the task was removed, replaced or already handled; two changes
  // in one loop turn post twice, and the second must not count another retry.
  if (task != current_) return;
  platform::dispatch::NotificationCenter::Default().Post(notificationTaskOutboxStatusChanged());
  if (task->statusInProgress()) return;
  current_observation_.reset();
  // The slot must be free before executeQueue below, which returns at once while current_ is set.
  current_.reset();
  retryOrFinish(task);
  postModified();
  executeQueue();
}

void KNOutboxQueue::retryOrFinish(const TaskPtr& task) {
  if (!task->statusRecoverableFailure()) return;
  task->setRetryCount(task->retryCount() + 1);
  // The first three failures leave the retry date in the past, so the task is due again at once.
  // The fourth makes the count 4 > 3 and sets the date 60 s ahead, as does each later failure,
  // since the count is not reset here.
  if (task->retryCount() > maxRetryCountBeforeThrottle) task->setNextRetryDate(options_.now() + throttleDelayInSeconds);
}

void KNOutboxQueue::scheduleWake() {
  // One wake-up, for the earliest throttled task.
  std::optional<double> earliest;
  for (const TaskPtr& task : tasks_)
    if (task->canExecute() && task->nextRetryDate() && (!earliest || *task->nextRetryDate() < *earliest))
      earliest = task->nextRetryDate();
  if (!earliest) return;
  auto& loop = platform::dispatch::MainLoop::Main();
  // An earlier wake-up is kept: with one set for 100 and the earliest task due at 130, it fires at
  // 100, finds nothing due and sets the next for 130.
  if (wake_ && wake_time_ <= *earliest) return;
  if (wake_) loop.Cancel(wake_);
  wake_time_ = *earliest;
  std::weak_ptr<KNOutboxQueue> weak = weak_from_this();
  wake_ = loop.PostAfter(
      std::max(0.0, *earliest - options_.now()),
      [weak] {
        if (auto queue = weak.lock()) {
          // Cleared before executeQueue, or scheduleWake would take the fired timer for one still
          // waiting and set no new one.
          queue->wake_ = 0;
          queue->executeQueue();
        }
      },
      "outbox task retry");
}

void KNOutboxQueue::releaseThrottledTasks() {
  const double now = options_.now();
  // Retry counts stay, so a task released at count 4 is throttled again if it fails on the network
  // once more.
  for (const TaskPtr& task : tasks_) task->setNextRetryDate(now);
  store();
  executeQueue();
}

void KNOutboxQueue::clearCompletedTasks() {
  std::erase_if(tasks_, [this](const TaskPtr& task) {
    // The current task may already read completed or failed while its posted status change waits;
    // it stays until taskStatusChanged has freed the slot.
    return task != current_ && (task->taskStatus() == KNOutboxTaskStatusCompleted ||
                                task->taskStatus() == KNOutboxTaskStatusFailed);
  });
  postModified();
}

void KNOutboxQueue::clearQueue() {
  if (current_) {
    // Same order as in dequeueTask: stop observing, cancel, then free the slot.
    current_observation_.reset();
    current_->cancelRun();
    current_.reset();
  }
  tasks_.clear();
  postModified();
}

namespace {

template <class Test>
bool AnyTask(const std::vector<KNOutboxQueue::TaskPtr>& tasks, Test test) {
  // An empty list gives false for each of the queries below.
  return std::any_of(tasks.begin(), tasks.end(), [&](const KNOutboxQueue::TaskPtr& t) { return test(*t); });
}

}  // namespace

bool KNOutboxQueue::hasPendingFiles() const { return AnyTask(tasks_, [](const auto& t) { return t.statusPending(); }); }
bool KNOutboxQueue::hasInProgressFiles() const {
  return AnyTask(tasks_, [](const auto& t) { return t.statusInProgress(); });
}
bool KNOutboxQueue::hasCompletedFiles() const {
  return AnyTask(tasks_, [](const auto& t) { return t.taskStatus() == KNOutboxTaskStatusCompleted; });
}
bool KNOutboxQueue::hasPermanentlyFailedFiles() const {
  return AnyTask(tasks_, [](const auto& t) { return t.taskStatus() == KNOutboxTaskStatusFailed; });
}

}  // namespace folivo
