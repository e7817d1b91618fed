/*
 * Drives the queue with a manual clock and a counted file whose stores end only when a test says
 * so. The fixture gives queue and loop the same time, so retry delays are checked to the second
 * without waiting. Finish() ends the latest store and runs the loop, because the queue handles
 * status changes in posted work. The tests cover order, retries and throttling, replacement of
 * equal tasks, the background rule, and reading the stored list back.
 */
#include "services/workflows/kn_outbox_queue.h"

#include <gtest/gtest.h>

#include "platform/dispatch/notification_center.h"
#include "platform/net/net_error.h"
#include "services/workflows/kn_outbox_task_store.h"
#include "services/workflows/kn_outbox_upload_task.h"
#include "services/workflows/kn_workflows_log.h"
#include "services/workflows/testing/private_documents.h"
#include "services/workflows/testing/counted_file.h"

namespace folivo {
namespace task_queue_test {
namespace {

using platform::dispatch::MainLoop;
using testing::CountedFile;

// Member order matters: the queue is declared last and so destroyed first, while the loop and
// clock it uses still exist.
class TaskQueue : public ::testing::Test {
 protected:
  void SetUp() override {
    CountedFile::registerKind();
    // The preference outlives a single test, so it is cleared before Relaunch() loads from it; the
    // log sink is also set first, to catch lines written while loading.
    kOutboxTaskList.set(std::nullopt);
    KNSetWorkflowsLogSinkForTesting([this](const std::string& line) { log_.push_back(line); });
    queue_ = Relaunch();
  }
  // The sink captures this fixture and must not outlive it.
  void TearDown() override { KNSetWorkflowsLogSinkForTesting({}); }

  std::shared_ptr<KNOutboxQueue> Relaunch() {
    KNOutboxQueue::Options options;
    // Dates start at 1.7e9 and move only with the loop, so they can be compared exactly.
    options.now = [this] { return 1.7e9 + loop_.Now(); };
    options.in_background = [this] { return background_; };
    return KNOutboxQueue::make(options);
  }
  // Each call makes a new task object; two with the same path are different pointers, which the
  // replacement test relies on.
  std::shared_ptr<KNOutboxTaskStore> Task(const std::string& path) {
    return std::make_shared<KNOutboxTaskStore>(std::make_shared<CountedFile>(path, shared_),
                                               std::make_shared<app::KNPersistentFileMetadata>());
  }
  // Ends the last store started.
  void Finish(std::optional<platform::Error> error) {
    ASSERT_FALSE(shared_->stores.empty());
    auto store = shared_->stores.back();
    if (error)
      store.failure(*error);
    else
      store.success();
    // Lets the queue see the outcome, and start the next due task, before the test goes on.
    loop_.RunUntilIdle();
  }

  std::shared_ptr<platform::ManualClock> clock_ = std::make_shared<platform::ManualClock>();
  MainLoop loop_{platform::dispatch::MakeManualDriver(clock_)};
  MainLoop::ScopedMain main_{loop_};
  std::shared_ptr<CountedFile::Shared> shared_ = std::make_shared<CountedFile::Shared>();
  bool background_ = false;
  std::vector<std::string> log_;
  std::shared_ptr<KNOutboxQueue> queue_;
};

TEST_F(TaskQueue, RunsOneAtATimeOldestFirst) {
  int modified = 0, changed = 0;
  auto m = platform::dispatch::NotificationCenter::Default().AddObserver(
      KNOutboxQueue::notificationTaskOutboxQueueModified(), nullptr, nullptr, [&](const auto&) { ++modified; });
  auto c = platform::dispatch::NotificationCenter::Default().AddObserver(
      KNOutboxQueue::notificationTaskOutboxStatusChanged(), nullptr, nullptr, [&](const auto&) { ++changed; });
  auto a = Task("/x/a.pdf"), b = Task("/x/b.pdf");
  queue_->queueTask(a);
  queue_->queueTask(b);
  loop_.RunUntilIdle();
  EXPECT_EQ(shared_->stores.size(), 1u);
  EXPECT_EQ(queue_->currentTask(), a);
  EXPECT_EQ(a->nextRetryDate(), std::optional<double>(1.7e9));
  // One for each queueTask; starting a task posts no modified notification.
  EXPECT_EQ(modified, 2);
  EXPECT_TRUE(queue_->hasInProgressFiles());
  Finish(std::nullopt);
  EXPECT_EQ(a->taskStatus(), KNOutboxTaskStatusCompleted);
  EXPECT_EQ(queue_->currentTask(), b);
  EXPECT_EQ(shared_->stores.size(), 2u);
  // Only a lower bound, as the number of status steps in a run is not what is tested.
  EXPECT_GE(changed, 1);
  // An error outside the network domain is permanent: the task fails without a retry and the slot
  // becomes free.
  Finish(platform::Error(platform::kCocoaErrorDomain, 4));
  EXPECT_EQ(b->taskStatus(), KNOutboxTaskStatusFailed);
  EXPECT_FALSE(queue_->currentTask());
  EXPECT_TRUE(queue_->hasCompletedFiles());
  EXPECT_TRUE(queue_->hasPermanentlyFailedFiles());
  // Removes both the completed and the failed task, so the list ends up empty.
  queue_->clearCompletedTasks();
  EXPECT_TRUE(queue_->tasks().empty());
}

TEST_F(TaskQueue, NetworkFailuresRetryAndAreThrottledAfterThree) {
  auto task = Task("/x/a.pdf");
  queue_->queueTask(task);
  const platform::Error offline(platform::net::kNetErrorDomain, -1009);
  // Attempts 1 to 4 follow at once; after the fourth failure (count 4) it waits 60 s.
  const struct {
    std::int64_t retry_count;
    bool throttled;
  } rows[] = {{1, false}, {2, false}, {3, false}, {4, true}};
  for (const auto& row : rows) {
    ASSERT_EQ(queue_->currentTask(), task);
    // Taken before the failure, so one more store afterwards means a new attempt started within
    // Finish().
    const std::size_t stores = shared_->stores.size();
    Finish(offline);
    EXPECT_EQ(task->retryCount(), row.retry_count);
    if (!row.throttled) {
      EXPECT_EQ(shared_->stores.size(), stores + 1) << "tried again at once";
      continue;
    }
    EXPECT_EQ(shared_->stores.size(), stores) << "throttled";
    // The clock does not move during Finish(), so the date is exactly 60 s from now.
    EXPECT_EQ(task->nextRetryDate(), std::optional<double>(1.7e9 + loop_.Now() + 60));
    loop_.AdvanceBy(59);
    EXPECT_EQ(shared_->stores.size(), stores);
    // At 60 s the date equals the current time, which already counts as due.
    loop_.AdvanceBy(1);
    EXPECT_EQ(shared_->stores.size(), stores + 1) << "tried again after 60 s";
  }
  // The stored list keeps the count and the date.
  const auto stored = KNOutboxQueue::tasksFromArchive(queue_->archivedList());
  ASSERT_EQ(stored.size(), 1u);
  EXPECT_EQ(stored[0]->retryCount(), 4);
  // The screen's release lets a throttled task run at once.
  Finish(offline);
  const std::size_t stores = shared_->stores.size();
  queue_->releaseThrottledTasks();
  EXPECT_EQ(shared_->stores.size(), stores + 1);
}

TEST_F(TaskQueue, AnExclusiveTaskReplacesItsEqualAndCancelsItsRun) {
  auto first = Task("/x/a.pdf");
  queue_->queueTask(first);
  ASSERT_EQ(shared_->stores.size(), 1u);
  auto other = Task("/x/b.pdf");
  queue_->queueTask(other);
  auto second = Task("/x/a.pdf");
  // The list goes from [first, other] to [other, second]. The cancelled run frees the slot, so
  // other starts, being ahead of second.
  queue_->queueTask(second);
  EXPECT_TRUE(shared_->stores[0].progress->isCancelled());
  ASSERT_EQ(queue_->tasks().size(), 2u);
  EXPECT_EQ(queue_->tasks()[0], other);
  EXPECT_EQ(queue_->tasks()[1], second);
  EXPECT_EQ(queue_->currentTask(), other) << "the oldest that may run";
  // The cancelled run's end changes nothing of the queue.
  shared_->stores[0].failure(platform::Error(platform::net::kNetErrorDomain, platform::net::kNetCancelled));
  loop_.RunUntilIdle();
  EXPECT_EQ(first->taskStatus(), KNOutboxTaskStatusCancelled);
  EXPECT_EQ(queue_->currentTask(), other);
  // A waiting equal task is replaced too.
  auto third = Task("/x/a.pdf");
  // Here the equal task only waits, so it is swapped out of the list and the run of other goes on.
  queue_->queueTask(third);
  ASSERT_EQ(queue_->tasks().size(), 2u);
  EXPECT_EQ(queue_->tasks()[1], third);
}

// The same file uploaded to two back ends is two uploads; to the same
// back end again, it replaces the one waiting.
TEST_F(TaskQueue, AnUploadReplacesOnlyTheSameFilesUploadToTheSameBackEnd) {
  background_ = true;  // the tasks are only held
  const auto upload = [this](const std::string& to) {
    return std::make_shared<KNOutboxUploadTask>(std::make_shared<CountedFile>("/x/a.pdf", shared_), to);
  };
  const auto to_drop = upload("drop"), to_box = upload("box"), to_drop_again = upload("drop");
  queue_->queueTask(to_drop);
  queue_->queueTask(to_box);
  ASSERT_EQ(queue_->tasks().size(), 2u);
  // Equal to to_drop but not to to_box: [drop, box] becomes [box, new drop].
  queue_->queueTask(to_drop_again);
  ASSERT_EQ(queue_->tasks().size(), 2u);
  EXPECT_EQ(queue_->tasks()[0], to_box);
  EXPECT_EQ(queue_->tasks()[1], to_drop_again);
}

TEST_F(TaskQueue, NothingStartsInTheBackground) {
  background_ = true;
  queue_->queueTask(Task("/x/a.pdf"));
  // Twice the throttle delay passes and still nothing starts, as no wake-up is set in the
  // background.
  loop_.AdvanceBy(120);
  EXPECT_TRUE(shared_->stores.empty());
  background_ = false;
  // Coming forward starts nothing by itself; this call does.
  queue_->executeQueue();
  EXPECT_EQ(shared_->stores.size(), 1u);
}

TEST_F(TaskQueue, ARelaunchReadsTheListBackAndHostileBytesGiveNone) {
  CountedFile::Registry() = shared_;
  auto a = Task("/x/a.pdf");
  queue_->queueTask(a);
  queue_->queueTask(Task("/x/b.pdf"));
  ASSERT_EQ(a->taskStatus(), KNOutboxTaskStatusInProgress);
  // Clears what queueTask stored, so the list read back below can only come from a later store.
  kOutboxTaskList.set(std::nullopt);
  // Entry 1 is the waiting task for b.pdf; removing it leaves A's run alone and stores A as in
  // progress.
  queue_->dequeueTask(*queue_->tasks()[1]);  // stores the list with A running
  // The old queue goes away with its observer, so it can't write the preference while the new one
  // is tested.
  queue_.reset();
  auto queue = Relaunch();
  ASSERT_EQ(queue->tasks().size(), 1u);
  EXPECT_EQ(queue->tasks()[0]->path(), "/x/a.pdf");
  // A run can't survive a relaunch, so the task stored in progress reads back as interrupted.
  EXPECT_EQ(queue->tasks()[0]->taskStatus(), KNOutboxTaskStatusInterrupted);
  // Needed because loading a queue does not start it.
  queue->executeQueue();
  EXPECT_EQ(queue->currentTask(), queue->tasks()[0]) << "an interrupted task runs again";

  for (const std::string bytes : {"garbage", "{\"archive\": \"keyed\", \"root\": {}}", "[[[[[[[[[[[[[["}) {
    kOutboxTaskList.set(platform::settings::Bytes(bytes.begin(), bytes.end()));
    // Cleared for each input, so a line logged for an earlier one can't satisfy the check.
    log_.clear();
    EXPECT_TRUE(Relaunch()->tasks().empty()) << bytes;
    ASSERT_FALSE(log_.empty()) << bytes;
    // Matches both messages of tasksFromArchive, the one for an unreadable list and the one for
    // unread tasks.
    EXPECT_NE(log_[0].find("could not be read"), std::string::npos);
  }
}

}  // namespace
}  // namespace task_queue_test
}  // namespace folivo
