/*
 * Checks the tasks' common behaviour through store and upload tasks: reference holding, archiving,
 * equality, error sorting and how a run ends. CountedFile reports into a Shared object that the
 * test keeps, where the reference count and the requested stores can be read. A store does not
 * finish by itself; the test calls the recorded success or failure callback to end it.
 */
#include "services/workflows/kn_outbox_task_base.h"

#include <gtest/gtest.h>

#include "platform/net/net_error.h"
#include "services/cloud/sv_services_constants.h"
#include "services/workflows/kn_outbox_queue.h"
#include "services/workflows/kn_outbox_task_store.h"
#include "services/workflows/kn_outbox_upload_task.h"
#include "services/workflows/testing/private_documents.h"
#include "services/workflows/testing/counted_file.h"

namespace folivo {
namespace task_base_test {
namespace {

using testing::CountedFile;

// The task wraps a copy of this file, so the tests watch the Shared object rather than the file
// they pass in.
std::shared_ptr<CountedFile> File(const std::string& path, std::shared_ptr<CountedFile::Shared> shared) {
  return std::make_shared<CountedFile>(path, std::move(shared));
}

std::shared_ptr<KNOutboxTaskStore> Store(const app::PKNFileInfoPtr& file) {
  return std::make_shared<KNOutboxTaskStore>(file, std::make_shared<app::KNPersistentFileMetadata>());
}

// Walks one task through the statuses and compares the file's count with the task's own flag after
// each step. Neighbouring steps such as 5, 1, 2, 0 must keep the count at 1 rather than add to it.
TEST(OutboxTaskBase, HoldsOneReferenceWhileItNeedsTheFile) {
  auto shared = std::make_shared<CountedFile::Shared>();
  const struct {
    std::int64_t status;
    // The last step returns to 2, so the task still holds its reference when the block ends and
    // the destructor has one to give back.
    int references;
  } steps[] = {{3, 0}, {5, 1}, {1, 1}, {2, 1}, {0, 1}, {4, 0}, {6, 0}, {-1, 0}, {2, 1}};
  {
    auto task = Store(File("/x/a.pdf", shared));
    EXPECT_EQ(shared->references, 1) << "a new task is pending";
    EXPECT_TRUE(task->fileInfoIsReferenced());
    for (const auto& step : steps) {
      task->setTaskStatus(step.status);
      EXPECT_EQ(shared->references, step.references) << step.status;
      EXPECT_EQ(task->fileInfoIsReferenced(), step.references == 1) << step.status;
    }
  }
  EXPECT_EQ(shared->references, 0) << "a task that goes gives its reference back";

  // A file that does not count is never referenced.
  auto plain = std::make_shared<app::PKNLanthorFileInfo>(nullptr, std::nullopt, "/x/b.pdf");
  auto task = Store(plain);
  EXPECT_FALSE(task->fileInfoIsReferenced());
  EXPECT_FALSE(task->isReferenced());
  // Forwarding finds no counter in the wrapped file, so the call has no effect and isReferenced
  // stays false.
  task->addReference();
  EXPECT_FALSE(task->isReferenced());
}

// Replaces the file once while the task is pending and once after it has completed. The first swap
// moves the reference, taking the counts from 1 and 0 to 0 and 1; the second moves nothing,
// because completing already gave it back.
TEST(OutboxTaskBase, TheReferenceMovesWithANewFile) {
  auto first = std::make_shared<CountedFile::Shared>(), second = std::make_shared<CountedFile::Shared>();
  auto task = Store(File("/x/a.pdf", first));
  task->setFileInfo(File("/x/b.pdf", second));
  EXPECT_EQ(first->references, 0);
  EXPECT_EQ(second->references, 1);
  EXPECT_EQ(task->path(), "/x/b.pdf");
  task->setTaskStatus(KNOutboxTaskStatusCompleted);
  auto third = std::make_shared<CountedFile::Shared>();
  task->setFileInfo(File("/x/c.pdf", third));
  EXPECT_EQ(second->references, 0);
  EXPECT_EQ(third->references, 0) << "a finished task takes none";
}

// Round trip of two task classes in one archive, with the reference count followed through the
// lifetimes of the originals and the read-back tasks.
TEST(OutboxTaskBase, ArchivesAndReadsBackWithItsCategory) {
  CountedFile::registerKind();
  // Files made by decoding cannot be given a test's own counter, so originals and read-back files
  // both count in this one. It is set to zero first because other use may have left a count in it.
  auto shared = CountedFile::Registry();
  shared->references = 0;
  {
    auto running = Store(File("/x/a.pdf", shared));
    running->setTaskStatus(KNOutboxTaskStatusInProgress);
    running->setRetryCount(2);
    running->setNextRetryDate(1000.5);
    // The destination is only stored and compared here; the task is not run, so no such back end
    // has to be registered.
    auto done = std::make_shared<KNOutboxUploadTask>(File("/x/b.pdf", shared), "dropbox:1");
    done->setTaskStatus(KNOutboxTaskStatusCompleted);
    const std::string archive = pods::BBKeyedArchiver::archivedDataWithRootObjects({running, done});
    // Only the running task holds one. The upload took one as a new pending task and gave it back
    // on completion.
    EXPECT_EQ(shared->references, 1);
    {
      const auto tasks = KNOutboxQueue::tasksFromArchive(archive);
      ASSERT_EQ(tasks.size(), 2u);
      // Stored as running, but no work is attached to the read-back task, so it must come back in
      // a state from which it can be run again.
      EXPECT_EQ(tasks[0]->taskStatus(), KNOutboxTaskStatusInterrupted);
      EXPECT_EQ(tasks[0]->retryCount(), 2);
      EXPECT_EQ(tasks[0]->nextRetryDate(), std::optional<double>(1000.5));
      EXPECT_TRUE(tasks[0]->exclusive());
      EXPECT_EQ(tasks[1]->taskStatus(), KNOutboxTaskStatusCompleted);
      EXPECT_EQ(std::dynamic_pointer_cast<KNOutboxUploadTask>(tasks[1])->destinationFileSystem(), "dropbox:1");
      // Read-back tasks know their category from their class.
      EXPECT_EQ(tasks[0]->taskCategory(), KNOutboxTaskConstants::taskCategoryUpload());
      EXPECT_EQ(tasks[1]->taskCategory(), KNOutboxTaskConstants::taskCategoryUpload());
      // One for the original running task, which is still alive, and one for its read-back twin;
      // the two completed tasks add none.
      EXPECT_EQ(shared->references, 2) << "the interrupted one holds one";
    }
    // The read-back tasks went out of scope and returned their share; the original's remains until
    // the outer block ends.
    EXPECT_EQ(shared->references, 1);
  }
  EXPECT_EQ(shared->references, 0);
  // An archive without a wrapped file gives no task.
  std::size_t dropped = 0;
  // The entry names a known kind and a status but has no "fileInfo", so its decoder returns null
  // and the entry is counted as dropped.
  EXPECT_TRUE(KNOutboxQueue::tasksFromArchive(
                  R"({"archive": "keyed", "version": 1, "root": [{"$kind": "KNOutboxTaskStore", "taskStatus": 0}]})", &dropped)
                  .empty());
  EXPECT_EQ(dropped, 1u);
}

// In the URL-loading domain the code does not matter, so even kNetCancelled is transient here.
// Whether the user asked for the cancel is decided in finishWithError, before this check. In the
// services' network domain the code does matter: an authentication failure is not worth another
// attempt.
TEST(OutboxTaskBase, TransientNetworkFailures) {
  const struct {
    const char* domain;
    long code;
    bool transient;
  } rows[] = {
      {platform::net::kNetErrorDomain, platform::net::kNetTimedOut, true},
      {platform::net::kNetErrorDomain, -1003, true},
      {platform::net::kNetErrorDomain, platform::net::kNetCancelled, true},
      {SVServicesConstants::servicesNetworkErrorDomain, SVServicesConstants::servicesErrorCode_networkFailure, true},
      {SVServicesConstants::servicesNetworkErrorDomain, SVServicesConstants::servicesErrorCode_authenticationFailure, false},
      {SVServicesConstants::servicesErrorDomain, 1, false},
      {platform::kCocoaErrorDomain, 4, false},
  };
  for (const auto& row : rows)
    EXPECT_EQ(KNOutboxTaskBase::errorIsTrainsientNetworkFailure(platform::Error(row.domain, row.code)), row.transient)
        << row.domain << " " << row.code;
}

TEST(OutboxTaskBase, EqualityIsTheClassAndTheFile) {
  auto shared = std::make_shared<CountedFile::Shared>();
  auto a = Store(File("/x/a.pdf", shared)), b = Store(File("/x/a.pdf", shared)), c = Store(File("/x/c.pdf", shared));
  auto upload = std::make_shared<KNOutboxUploadTask>(File("/x/a.pdf", shared), "d");
  // A different status must not affect equality.
  b->setTaskStatus(KNOutboxTaskStatusFailed);
  EXPECT_TRUE(a->isEqual(*b));
  EXPECT_FALSE(a->isEqual(*c));
  // Same path but another class. Both directions are tried because the upload task overrides
  // isEqual and rejects the store task by its own cast, while the store task relies on the base's
  // type check.
  EXPECT_FALSE(a->isEqual(*upload));
  EXPECT_FALSE(upload->isEqual(*a));
  // File requests go to the wrapped file.
  EXPECT_EQ(a->name(), "a.pdf");
  // The task answers this itself instead of asking the wrapped file.
  EXPECT_TRUE(a->credentialsAreValid());
  EXPECT_EQ(a->fileSystemUniqueId(), app::PKNLanthorFileInfo::kFileSystemUniqueId);
}

// Runs a store for each outcome and checks the final status. The two cancellation rows take
// different routes: errorForUserCancelled is enough by itself, while kNetCancelled gives a
// cancelled task only because cancelRun marked the progress object first.
TEST(OutboxTaskBase, AStoreEndsByItsOutcome) {
  const struct {
    std::optional<platform::Error> error;
    bool cancel;
    std::int64_t status;
  } rows[] = {
      {std::nullopt, false, KNOutboxTaskStatusCompleted},
      {platform::Error(platform::net::kNetErrorDomain, -1009), false, KNOutboxTaskStatusNetworkFailed},
      {app::errorForUserCancelled(), false, KNOutboxTaskStatusCancelled},
      {platform::Error(platform::net::kNetErrorDomain, platform::net::kNetCancelled), true, KNOutboxTaskStatusCancelled},
      {platform::Error(SVServicesConstants::servicesErrorDomain, 500), false, KNOutboxTaskStatusFailed},
  };
  for (const auto& row : rows) {
    auto shared = std::make_shared<CountedFile::Shared>();
    auto task = Store(File("/x/a.pdf", shared));
    std::shared_ptr<app::KNProgress> seen;
    task->executeTaskWithProgressMonitor([&](const std::shared_ptr<app::KNProgress>& p) { seen = p; });
    EXPECT_EQ(task->taskStatus(), KNOutboxTaskStatusInProgress);
    ASSERT_EQ(shared->stores.size(), 1u);
    // The monitor must get the very object the work handed out, since the task passes it on
    // through its own wrapper.
    EXPECT_EQ(seen, shared->stores[0].progress);
    // This marks the progress object and sets no status; the status is settled when the failure
    // callback runs.
    if (row.cancel) task->cancelRun();
    EXPECT_EQ(shared->stores[0].progress->isCancelled(), row.cancel);
    if (row.error)
      shared->stores[0].failure(*row.error);
    else
      shared->stores[0].success();
    EXPECT_EQ(task->taskStatus(), row.status);
    EXPECT_FALSE(task->statusText().empty());
    EXPECT_EQ(task->statusText().find('$'), std::string::npos) << task->statusText();
  }
  // An upload to a back end that is not registered fails.
  auto upload = std::make_shared<KNOutboxUploadTask>(File("/x/a.pdf", std::make_shared<CountedFile::Shared>()), "gone");
  // The empty monitor is allowed, as the wrapper tests it before calling. The lookup fails inside
  // the call, so the final status is there when it returns.
  upload->executeTaskWithProgressMonitor({});
  EXPECT_EQ(upload->taskStatus(), KNOutboxTaskStatusFailed);
}

}  // namespace
}  // namespace task_base_test
}  // namespace folivo
