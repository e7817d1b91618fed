// The outbox's contents: the upload outbox's entries first, then the
// queue of outbox tasks, each queue in its own order; a queue not
// installed adds nothing; the folder's name is the outbox's.
#include "services/workflows/pkn_services_outbox_folder_contents.h"

#include <gtest/gtest.h>

#include "app/strings/kn_string.h"
#include "platform/ui/ui_test_support.h"
#include "services/workflows/kn_outbox_queue.h"
#include "services/workflows/kn_services_outbox_queue_manager.h"
#include "services/workflows/testing/fake_outbox_task.h"

namespace folivo {
namespace {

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

class OutboxContents : public ::testing::Test {
 protected:
  void SetUp() override {
    kLanthorOutboxList.set(std::nullopt);
    kOutboxTaskList.set(std::nullopt);
    KNOutboxQueue::Options options;
    options.in_background = [] { return true; };  // nothing runs
    tasks_ = KNOutboxQueue::make(options);
    KNServicesOutboxQueueManager::Options upload_options;
    upload_options.in_background = [] { return true; };
    uploads_ = KNServicesOutboxQueueManager::make(upload_options);
  }
  void TearDown() override {
    KNOutboxQueue::setShared(nullptr);
    KNServicesOutboxQueueManager::setShared(nullptr);
  }
  static std::shared_ptr<KNServicesOutboxQueueFileInfo> Upload(const std::string& name) {
    return std::make_shared<KNServicesOutboxQueueFileInfo>("/outbox/" + name, std::nullopt, KNFileTransferTypeUpload, -1,
                                                           std::string("[]"), false, std::nullopt);
  }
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
  EXPECT_EQ(List(), (std::vector<std::string>{"newer.pdf", "older.pdf", "first.docx", "second.pdf"}));
}

TEST_F(OutboxContents, AQueueNotInstalledAddsNothing) {
  EXPECT_TRUE(List().empty());
  KNOutboxQueue::setShared(tasks_);
  tasks_->queueTask(testing::FakeOutboxTask::Make("task.pdf", KNOutboxTaskConstants::taskCategoryUpload(), 0));
  EXPECT_EQ(List(), std::vector<std::string>{"task.pdf"});
  KNOutboxQueue::setShared(nullptr);
  KNServicesOutboxQueueManager::setShared(uploads_);
  uploads_->queueFile(Upload("upload.pdf"));
  EXPECT_EQ(List(), std::vector<std::string>{"upload.pdf"});
}

}  // namespace
}  // namespace folivo
