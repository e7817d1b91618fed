// The outbox's contents: the upload outbox's entries first, then the
// queue of outbox tasks, each queue in its own order, a document once; a
// queue not installed adds nothing; the folder's name is the outbox's.
#include "services/workflows/pkn_services_outbox_folder_contents.h"

#include <gtest/gtest.h>

#include "app/strings/kn_string.h"
#include "platform/ui/ui_test_support.h"
#include "services/workflows/kn_outbox_queue.h"
#include "services/workflows/kn_outbox_task_store.h"
#include "services/workflows/kn_services_outbox_queue_manager.h"
#include "services/workflows/testing/fake_outbox_task.h"

namespace folivo {
namespace {

// Keeps the names of the latest list only, but counts every call, so a test can tell a single
// answer from none, a repeated one or a failure.
class Listener final : public app::PKNFolderContentsProviderDelegate {
 public:
  void folderContentsProviderContentsAvailable(app::PKNFolderContentsProvider&,
                                               const std::vector<app::PKNFileInfoPtr>& contents) override {
    names.clear();
    for (const auto& entry : contents) names.push_back(entry->name());
    ++lists;
  }
  void folderContentsProviderFailedToLoad(app::PKNFolderContentsProvider&, const platform::Error&) override { ++failures; }
  std::vector<std::string> names;
  int lists = 0, failures = 0;
};

// Makes both queues but installs neither: each test calls setShared for the queues it wants, which
// lets a missing queue be tested as well.
class OutboxContents : public ::testing::Test {
 protected:
  void SetUp() override {
    // The settings are emptied before the queues are made, so that a queue does not begin with
    // entries from an earlier test.
    kLanthorOutboxList.set(std::nullopt);
    kOutboxTaskList.set(std::nullopt);
    KNOutboxQueue::Options options;
    options.in_background = [] { return true; };  // nothing runs
    tasks_ = KNOutboxQueue::make(options);
    KNServicesOutboxQueueManager::Options upload_options;
    // Holds the uploads back in the same way as the tasks, so entries stay where a test queued
    // them while it reads the list.
    upload_options.in_background = [] { return true; };
    uploads_ = KNServicesOutboxQueueManager::make(upload_options);
  }
  void TearDown() override {
    // The installed queues are process-wide, and the tests leave theirs in place, so they are
    // taken out here.
    KNOutboxQueue::setShared(nullptr);
    KNServicesOutboxQueueManager::setShared(nullptr);
  }
  // The second argument, the asset ID, is left unset, so such an entry can match a store only
  // through uploadedAssetID.
  static std::shared_ptr<KNServicesOutboxQueueFileInfo> Upload(const std::string& name) {
    return std::make_shared<KNServicesOutboxQueueFileInfo>("/outbox/" + name, std::nullopt, KNFileTransferTypeUpload, -1,
                                                           std::string("[]"), false, std::nullopt);
  }
  // Builds a new provider for each call and returns the names it delivered. Nothing waits on the
  // main loop between Make and the checks, so the one list has to arrive before Make returns.
  std::vector<std::string> List() {
    auto listener = std::make_shared<Listener>();
    auto provider = app::PKNFolderContentsProviderBase::Make<PKNServicesOutboxFolderContents>(
        app::PKNFolder::folderWithPath("/outbox"), listener);
    EXPECT_EQ(provider->folderName(), app::KNString::IDS_OUTBOX_LABEL());
    EXPECT_EQ(listener->lists, 1);
    EXPECT_EQ(listener->failures, 0);
    return listener->names;
  }

  platform::ui::testing::ManualMainLoop main_;
  std::shared_ptr<KNOutboxQueue> tasks_;
  std::shared_ptr<KNServicesOutboxQueueManager> uploads_;
};

TEST_F(OutboxContents, UploadsFirstThenTasks) {
  KNOutboxQueue::setShared(tasks_);
  KNServicesOutboxQueueManager::setShared(uploads_);
  EXPECT_TRUE(List().empty());
  uploads_->queueFile(Upload("older.pdf"));
  uploads_->queueFile(Upload("newer.pdf"));
  tasks_->queueTask(testing::FakeOutboxTask::Make("first.docx", KNOutboxTaskConstants::taskCategoryConversion(), 0));
  tasks_->queueTask(testing::FakeOutboxTask::Make("second.pdf", KNOutboxTaskConstants::taskCategoryUpload(), 0));
  // The uploads were queued older first and come back newest first, while the tasks keep the order
  // in which they were queued.
  EXPECT_EQ(List(), (std::vector<std::string>{"newer.pdf", "older.pdf", "first.docx", "second.pdf"}));
}

TEST_F(OutboxContents, AQueueNotInstalledAddsNothing) {
  // With neither queue installed an empty list is still delivered, since List() expects exactly
  // one answer.
  EXPECT_TRUE(List().empty());
  KNOutboxQueue::setShared(tasks_);
  tasks_->queueTask(testing::FakeOutboxTask::Make("task.pdf", KNOutboxTaskConstants::taskCategoryUpload(), 0));
  EXPECT_EQ(List(), std::vector<std::string>{"task.pdf"});
  KNOutboxQueue::setShared(nullptr);
  KNServicesOutboxQueueManager::setShared(uploads_);
  uploads_->queueFile(Upload("upload.pdf"));
  EXPECT_EQ(List(), std::vector<std::string>{"upload.pdf"});
}

// A save of an edited cloud-store copy is a store task that ends once it
// has queued the copy's save-back among the uploads: the document is one
// row, the upload's, from then on; until then, and when the store failed,
// the task's own.
TEST_F(OutboxContents, AStoreHandedToTheUploadsIsTheUploadsRow) {
  KNOutboxQueue::setShared(tasks_);
  KNServicesOutboxQueueManager::setShared(uploads_);
  // The asset ID "urn:7" is what ties the store's file to its upload in the steps below.
  const auto copy = std::make_shared<KNServicesOutboxQueueFileInfo>(
      "/cache/urn:7/Четыре pages.pdf", std::string("urn:7"), KNFileTransferTypeUpdate, -1, std::string("[]"), false,
      std::string("native"));
  auto store = std::make_shared<KNOutboxTaskStore>(copy, nullptr);
  tasks_->queueTask(store);
  EXPECT_EQ(List(), std::vector<std::string>{"Четыре pages.pdf"}) << "waiting: the task's row";
  // Completed hides the task and leaves the upload's row alone. Failed keeps the task beside the
  // upload, so the same name stands twice.
  const std::pair<std::int64_t, std::vector<std::string>> rows[] = {
      {KNOutboxTaskStatusCompleted, {"Четыре pages.pdf"}},
      {KNOutboxTaskStatusFailed, {"Четыре pages.pdf", "Четыре pages.pdf"}},
  };
  // The queue gets a copy, so the upload and the store's file are different objects and the match
  // has to come from the asset ID, not from identity.
  uploads_->queueFile(std::static_pointer_cast<KNServicesOutboxQueueFileInfo>(copy->copy()));
  for (const auto& [status, names] : rows) {
    // The status is set by hand; the store itself never runs in this test.
    store->setTaskStatus(status);
    EXPECT_EQ(List(), names) << status;
  }
  // An upload that became the asset counts as its entry too.
  uploads_->clearQueue();
  auto upload = Upload("Четыре pages.pdf");
  // This entry has no asset ID of its own, so without this line the list would show two rows.
  upload->uploadedAssetID = "urn:7";
  uploads_->queueFile(upload);
  // The last row of the loop left the store failed, which would keep its row in the list.
  store->setTaskStatus(KNOutboxTaskStatusCompleted);
  EXPECT_EQ(List(), std::vector<std::string>{"Четыре pages.pdf"});
}

}  // namespace
}  // namespace folivo
