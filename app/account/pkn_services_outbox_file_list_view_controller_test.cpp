// The outbox list on the recording back end with both queues in memory:
// the rows of either queue in every state as snapshots (marks, second
// line, its indent, badge, highlight), the swipe actions and what they
// remove, the Clear button, pull to refresh, coming back to the app, and
// the uploading bar at the window's bottom when a document closes.
#include "app/account/pkn_services_outbox_file_list_view_controller.h"

#include <gtest/gtest.h>

#include <sstream>
#include <thread>

#include "app/account/outbox_file_entry_cell_view.h"
#include "app/browser/kn_connector_labels.h"
#include "app/cloudfiles/pkn_lanthor_file_info.h"
#include "app/docscreen/pkn_doc_loader_manager_reader.h"
#include "app/strings/kn_string.h"
#include "platform/dispatch/notification_center.h"
#include "platform/settings/user_defaults.h"
#include "platform/ui/application.h"
#include "platform/ui/navigation_controller.h"
#include "platform/ui/recording_back_end.h"
#include "platform/ui/ui_test_support.h"
#include "services/workflows/kn_outbox_queue.h"
#include "services/workflows/kn_services_outbox_queue_manager.h"
#include "services/workflows/testing/fake_outbox_task.h"
#include "viewer/ui/pkn_base_ui_table_view_controller.h"

namespace app {
namespace {

namespace ui = platform::ui;
using folivo::KNOutboxQueue;
using folivo::KNOutboxTaskConstants;
using folivo::KNServicesOutboxQueueFileInfo;
using folivo::KNServicesOutboxQueueManager;
using folivo::testing::FakeOutboxTask;

// A document the viewer closes: an attachment or not.
class ClosedFile final : public PKNLanthorFileInfo {
 public:
  ClosedFile(bool attachment) : PKNLanthorFileInfo(nullptr, std::nullopt, "/docs/closed.pdf"), attachment_(attachment) {}
  std::optional<bool> isAttachment() const override { return attachment_; }

 private:
  bool attachment_;
};

class OutboxList : public ::testing::Test {
 protected:
  void SetUp() override {
    KNOutboxQueue::Options options;
    options.in_background = [] { return true; };  // nothing starts by itself
    tasks_ = KNOutboxQueue::make(options);
    KNServicesOutboxQueueManager::Options upload_options;
    upload_options.in_background = [] { return true; };
    uploads_ = KNServicesOutboxQueueManager::make(upload_options);
    KNOutboxQueue::setShared(tasks_);
    KNServicesOutboxQueueManager::setShared(uploads_);
    KNUploadingFilesBottomStatusBar::installAuxiliaryBarHost(
        {[this](const std::shared_ptr<ui::View>& view, double height) { shown_bars_.emplace_back(view, height); },
         [this] { ++hidden_bars_; }});
    ui::Application::Shared().set_key_window(back_end_.window());
  }
  void TearDown() override {
    navigation_.reset();
    list_.reset();
    KNUploadingFilesBottomStatusBar::installAuxiliaryBarHost({});
    KNOutboxQueue::setShared(nullptr);
    KNServicesOutboxQueueManager::setShared(nullptr);
    ui::Application::Shared().set_key_window(nullptr);
  }

  void Show() {
    list_ = PKNServicesOutboxFileListViewController::make(PKNServicesOutboxFileListViewController::rootFolder());
    navigation_ = std::make_shared<ui::NavigationController>(list_);
    back_end_.window()->set_root_view_controller(navigation_);
    Settle();
  }
  void Settle() {
    main_.loop.AdvanceBy(0.5);
    back_end_.window()->LayoutIfNeeded();
  }
  std::shared_ptr<KNServicesOutboxQueueFileInfo> Upload(const std::string& name, std::int64_t transfer_status) {
    auto entry = std::make_shared<KNServicesOutboxQueueFileInfo>("/outbox/" + name, std::nullopt,
                                                                 folivo::KNFileTransferTypeUpload, -1,
                                                                 std::string("[]"), false, std::nullopt);
    uploads_->queueFile(entry);
    entry->setFileTransferStatus(transfer_status);
    return entry;
  }
  std::shared_ptr<FakeOutboxTask> Task(const std::string& name, std::int64_t status,
                                       std::string category = KNOutboxTaskConstants::taskCategoryUpload()) {
    auto task = FakeOutboxTask::Make(name, std::move(category), 0);
    tasks_->queueTask(task);
    task->setTaskStatus(status);
    // The queue announces the state of the task it runs; these are set by hand.
    platform::dispatch::NotificationCenter::Default().Post(KNOutboxQueue::notificationTaskOutboxStatusChanged());
    return task;
  }
  ui::TableView& Table() { return list_->tableView(); }
  OutboxFileEntryCellView* Cell(int row) {
    return dynamic_cast<OutboxFileEntryCellView*>(Table().CellForItem({0, row}));
  }
  // One line a row: name, second line, the marks shown, where the second
  // line starts past the name's column, badge, highlight.
  std::string Snapshot() {
    std::ostringstream out;
    for (int row = 0; row < Table().NumberOfItems(0); ++row) {
      OutboxFileEntryCellView* cell = Cell(row);
      if (!cell) {
        out << "(off screen)\n";
        continue;
      }
      out << cell->fileNameLabel().text() << " | " << cell->descriptionLabel().text() << " |";
      if (!cell->activityIndicator().hidden()) out << (cell->activityIndicator().is_animating() ? " spinning" : " still");
      if (!cell->errorIcon().hidden()) out << " error";
      if (!cell->failureIcon().hidden()) out << " failure";
      if (!cell->completedIcon().hidden()) out << " completed";
      out << " | +" << cell->descriptionLabel().frame().x() - cell->fileNameContainer().frame().x();
      if (!cell->cloudIndicator().hidden()) out << " badge";
      if (!cell->highlightable()) out << " no-highlight";
      out << "\n";
    }
    return out.str();
  }
  std::vector<std::string> SwipeTitles(int row) {
    std::vector<std::string> titles;
    for (const auto& action : list_->fileEditActionsForRowAtIndexPath({0, row})) {
      EXPECT_TRUE(action->destructive());
      titles.push_back(action->title());
    }
    return titles;
  }
  void CloseDocument(bool attachment) {
    ClosedFile file(attachment);
    platform::dispatch::NotificationCenter::Default().Post(
        folivo::PKNDocLoaderManagerReaderNotifications::notificationDocumentClosed(), static_cast<const PKNFileInfo*>(&file));
  }

  platform::settings::UserDefaults settings_{{}};
  platform::settings::UserDefaults::ScopedStandard own_settings_{settings_};
  ui::testing::ManualMainLoop main_;
  ui::RecordingBackEnd back_end_{{768, 1024}};
  std::shared_ptr<KNOutboxQueue> tasks_;
  std::shared_ptr<KNServicesOutboxQueueManager> uploads_;
  std::shared_ptr<PKNServicesOutboxFileListViewController> list_;
  std::shared_ptr<ui::NavigationController> navigation_;
  std::vector<std::pair<std::shared_ptr<ui::View>, double>> shown_bars_;
  int hidden_bars_ = 0;
};

TEST_F(OutboxList, AnEmptyOutboxSaysSoAndOffersNothing) {
  Show();
  EXPECT_EQ(Table().NumberOfItems(0), 0);
  ASSERT_NE(list_->backgroundLabel(), nullptr);
  EXPECT_EQ(list_->backgroundLabel()->text(), stringReplacingLabelForZefira(KNString::IDS_CLOUD_EMPTY_OUTBOX_STR()));
  EXPECT_EQ(list_->backgroundLabel()->text().find("$CONNECTOR_NAME$"), std::string::npos);
  EXPECT_FALSE(list_->clearButton()->enabled());
  EXPECT_EQ(list_->clearButton()->accessibility_label(), KNString::IDS_LT_CLEAR_ACCESSIBILITY_LABEL());
  EXPECT_FALSE(list_->wantsPullToRefresh());
  ASSERT_NE(list_->bottomStatusBar(), nullptr);
  EXPECT_FALSE(list_->bottomStatusBar()->visible());
  EXPECT_EQ(list_->title(), KNString::IDS_OUTBOX_LABEL());
  // The Clear button leads the bar's items.
  EXPECT_EQ(list_->compactRightBarItems().front(), list_->clearButton());
  EXPECT_EQ(list_->regularRightBarItems().front(), list_->clearButton());
}

TEST_F(OutboxList, RowsOfBothQueuesInEveryState) {
  // The upload outbox: no status, and its transfer states as tasks read them.
  Upload("u-none.pdf", folivo::KNFileTransferStatusNone);
  Upload("u-done.pdf", folivo::KNFileTransferStatusCompleted);
  Upload("u-failed.pdf", folivo::KNFileTransferStatusFailed);
  Upload("u-network.pdf", folivo::KNFileTransferStatusNetworkFailed);
  Upload("u-running.pdf", folivo::KNFileTransferStatusInProgress);
  Upload("u-waiting.pdf", folivo::KNFileTransferStatusPending);
  for (std::int64_t status : {0, 1, 2, 3, 4, 5, 6}) Task("t" + std::to_string(status) + ".pdf", status);
  Show();
  std::string uploads;
  for (const auto& entry : uploads_->filesInQueue()) uploads += entry->name() + " ";
  EXPECT_EQ(uploads, "u-waiting.pdf u-running.pdf u-network.pdf u-failed.pdf u-done.pdf u-none.pdf ");
  std::ostringstream expected;
  const auto row = [&](const std::string& name, const std::string& text, const std::string& marks, int indent,
                       bool highlight = true) {
    expected << name << " | " << text << " |" << marks << " | +" << indent << (highlight ? "" : " no-highlight") << "\n";
  };
  for (const auto& entry : uploads_->filesInQueue()) {
    const auto* task = dynamic_cast<const folivo::KNOutboxTask*>(entry.get());
    const std::int64_t s = task->taskStatus();
    const std::string marks = s == 1 ? " spinning" : task->statusRecoverableFailure() ? " error"
                              : task->statusPermanentFailure()                         ? " failure"
                              : s == 3                                                 ? " completed"
                                                                                       : "";
    row(entry->name(), task->statusText(), marks, marks.empty() ? 0 : 25, s != 0);
  }
  row("t0.pdf", "status 0", "", 0, false);
  row("t1.pdf", "status 1", " spinning", 25);
  row("t2.pdf", "status 2", " error", 25);
  row("t3.pdf", "status 3", " completed", 25);
  row("t4.pdf", "status 4", " failure", 25);
  row("t5.pdf", "status 5", " error", 25);
  row("t6.pdf", "status 6", " failure", 25);
  EXPECT_EQ(Snapshot(), expected.str());
  // Each state reads as the outbox's table says: -1 and 0 plain, 1 running,
  // 2 and 5 worth another try, 3 done, 4 and 6 failed for good.
  EXPECT_NE(Snapshot().find("u-none.pdf | "), std::string::npos);
  EXPECT_NE(Snapshot().find("u-network.pdf | "), std::string::npos);

  // Swipes: none on a running row, Clear on a finished one, Cancel otherwise.
  const std::string clear = KNString::IDS_CLEAR_COMMAND_LABEL(), cancel = KNString::IDS_CANCEL_STR();
  std::vector<std::string> swipes;
  for (int r = 0; r < Table().NumberOfItems(0); ++r) {
    const auto titles = SwipeTitles(r);
    swipes.push_back(titles.empty() ? "-" : titles.front());
  }
  EXPECT_EQ(swipes, (std::vector<std::string>{cancel, "-", cancel, clear, clear, cancel,  // the uploads
                                              cancel, "-", cancel, clear, clear, cancel, clear}));
  // The second line of each row reaches the cell's right edge from where it starts.
  for (int r = 0; r < Table().NumberOfItems(0); ++r) {
    OutboxFileEntryCellView* cell = Cell(r);
    ASSERT_NE(cell, nullptr);
    EXPECT_DOUBLE_EQ(cell->descriptionLabel().frame().MaxX(), cell->bounds().width()) << r;
  }
  // Done and failed-for-good entries of both queues may be cleared.
  EXPECT_TRUE(list_->clearButton()->enabled());
}

TEST_F(OutboxList, ClearRemovesTheFinishedEntriesOfBothQueues) {
  Upload("done.pdf", folivo::KNFileTransferStatusCompleted);
  Upload("waiting.pdf", folivo::KNFileTransferStatusPending);
  Task("t3.pdf", 3);
  Task("t4.pdf", 4);
  Task("t2.pdf", 2);
  Show();
  ASSERT_TRUE(list_->clearButton()->enabled());
  list_->clearButton()->SendActions(ui::ControlEvent::kTouchUpInside);
  Settle();
  std::vector<std::string> rows;
  for (int r = 0; r < Table().NumberOfItems(0); ++r) rows.push_back(list_->fileInfoForIndexPath({0, r})->name());
  EXPECT_EQ(rows, (std::vector<std::string>{"waiting.pdf", "t2.pdf"}));
  EXPECT_FALSE(list_->clearButton()->enabled());
}

TEST_F(OutboxList, ASwipeActsOnTheEntryItWasMadeFor) {
  auto first = Task("first.pdf", 2);
  auto second = Task("second.pdf", 2);
  Show();
  // The action is made for row 0; the rows change before the tap.
  const auto actions = list_->fileEditActionsForRowAtIndexPath({0, 0});
  ASSERT_EQ(actions.size(), 1u);
  tasks_->dequeueTask(*first);
  Settle();
  auto third = Task("third.pdf", 2);
  Settle();
  ASSERT_EQ(list_->fileInfoForIndexPath({0, 0})->name(), "second.pdf");
  actions.front()->handler()();
  Settle();
  // The tap removed nothing else: its entry was already gone.
  EXPECT_EQ(tasks_->tasks().size(), 2u);
  // An upload-queue row goes from the upload outbox.
  auto upload = Upload("u.pdf", folivo::KNFileTransferStatusNetworkFailed);
  Settle();
  ASSERT_EQ(list_->fileInfoForIndexPath({0, 0})->name(), "u.pdf");
  list_->fileEditActionsForRowAtIndexPath({0, 0}).front()->handler()();
  Settle();
  EXPECT_TRUE(uploads_->filesInQueue().empty());
  EXPECT_EQ(Table().NumberOfItems(0), 2);
  // And a task row from the task queue.
  list_->fileEditActionsForRowAtIndexPath({0, 1}).front()->handler()();
  Settle();
  ASSERT_EQ(tasks_->tasks().size(), 1u);
  EXPECT_EQ(tasks_->tasks().front()->name(), "second.pdf");
}

TEST_F(OutboxList, PullToRefreshWhileAQueueWaitsWithNothingRunning) {
  auto waiting = Task("waiting.pdf", 0);
  Show();
  EXPECT_TRUE(list_->wantsPullToRefresh());
  auto running = Task("running.pdf", 1);
  Settle();
  EXPECT_FALSE(list_->wantsPullToRefresh());
  // The other queue waiting with nothing running offers it again.
  Upload("u.pdf", folivo::KNFileTransferStatusPending);
  Settle();
  EXPECT_TRUE(list_->wantsPullToRefresh());

  // A pull releases the tasks held back.
  waiting->setNextRetryDate(1e12);
  list_->userRefresh();
  EXPECT_FALSE(waiting->nextRetryDate() && *waiting->nextRetryDate() > 1e11);
}

TEST_F(OutboxList, ComingBackToTheAppTriesAgain) {
  auto upload = Upload("u.pdf", folivo::KNFileTransferStatusNetworkFailed);
  upload->setAutoRetryAttempts(2);
  auto task = Task("t.pdf", 2);
  task->setNextRetryDate(1e12);
  Show();
  platform::dispatch::NotificationCenter::Default().Post(ui::kDidBecomeActiveNotification);
  Settle();
  EXPECT_EQ(upload->autoRetryAttempts(), 0u);
  EXPECT_FALSE(task->nextRetryDate() && *task->nextRetryDate() > 1e11);
}

TEST_F(OutboxList, ActiveUploadsAndTheBarAtTheBottom) {
  struct Case {
    const char* what;
    std::int64_t status;
    std::string category;
    bool active;
  };
  const Case cases[] = {
      {"a conversion never counts", 0, KNOutboxTaskConstants::taskCategoryConversion(), false},
      {"a running upload counts", 1, KNOutboxTaskConstants::taskCategoryUpload(), true},
      {"an upload waiting its turn does not", 0, KNOutboxTaskConstants::taskCategoryUpload(), false},
      {"an upload parked for the network does not", 2, KNOutboxTaskConstants::taskCategoryUpload(), false},
      {"an interrupted upload does not", 5, KNOutboxTaskConstants::taskCategoryUpload(), false},
      {"a completed upload does not", 3, KNOutboxTaskConstants::taskCategoryUpload(), false},
      {"a cancelled upload does not", 6, KNOutboxTaskConstants::taskCategoryUpload(), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    tasks_->clearQueue();
    Task("t.pdf", c.status, c.category);
    Show();
    EXPECT_EQ(list_->hasActiveUploads(), c.active);
    EXPECT_EQ(list_->bottomStatusBar()->activeUploads(), c.active);
  }
  // The upload outbox's entries are uploads: one parked as offline is
  // not being uploaded, one sent is.
  tasks_->clearQueue();
  const auto parked = Upload("u.pdf", folivo::KNFileTransferStatusNetworkFailed);
  Show();
  EXPECT_FALSE(list_->hasActiveUploads());
  CloseDocument(false);
  EXPECT_FALSE(list_->bottomStatusBar()->visible()) << "nothing says Uploading while nothing goes up";
  parked->setFileTransferStatus(folivo::KNFileTransferStatusInProgress);
  platform::dispatch::NotificationCenter::Default().Post(
      folivo::KNServicesOutboxQueueManagerConstants::notificationOutboxFileTransferStatusChanged());
  Settle();
  EXPECT_TRUE(list_->hasActiveUploads());

  // Closing an attachment shows nothing; closing a document shows the bar.
  CloseDocument(true);
  EXPECT_FALSE(list_->bottomStatusBar()->visible());
  EXPECT_TRUE(shown_bars_.empty());
  CloseDocument(false);
  auto bar = list_->bottomStatusBar();
  EXPECT_TRUE(bar->visible());
  ASSERT_EQ(shown_bars_.size(), 1u);
  EXPECT_EQ(shown_bars_[0].second, KNUploadingFilesBottomStatusBar::barHeight);
  EXPECT_EQ(shown_bars_[0].first.get(), bar->view());
  EXPECT_EQ(bar->label().text(), KNString::IDS_CLOUD_UPLOADING_STATUS_BAR_STR());
  EXPECT_TRUE(bar->turning());
  main_.loop.AdvanceBy(KNUploadingFilesBottomStatusBar::animationDuration * 2.5);
  EXPECT_TRUE(bar->turning());
  // Closing again changes nothing.
  CloseDocument(false);
  EXPECT_EQ(shown_bars_.size(), 1u);

  // The last upload ends: the bar goes.
  uploads_->filesInQueue().front()->setFileTransferStatus(folivo::KNFileTransferStatusCompleted);
  platform::dispatch::NotificationCenter::Default().Post(
      folivo::KNServicesOutboxQueueManagerConstants::notificationOutboxFileTransferStatusChanged());
  Settle();
  EXPECT_FALSE(bar->visible());
  EXPECT_FALSE(bar->turning());
  EXPECT_EQ(hidden_bars_, 1);
  EXPECT_EQ(bar->image().transform(), ui::AffineTransform());
  // With no active upload a closed document shows nothing.
  CloseDocument(false);
  EXPECT_FALSE(bar->visible());
}

TEST_F(OutboxList, ARowFollowsItsEntryFromAnyThreadAndForgetsItOffTheTable) {
  auto task = Task("t.pdf", 0);
  Show();
  OutboxFileEntryCellView* cell = Cell(0);
  ASSERT_NE(cell, nullptr);
  EXPECT_FALSE(cell->highlightable());
  EXPECT_TRUE(cell->followingStatus());
  // A status change announced elsewhere reaches the row on the main loop.
  std::thread([&] { task->setTaskStatus(3); }).join();
  EXPECT_TRUE(cell->completedIcon().hidden());
  main_.loop.AdvanceBy(0);
  EXPECT_FALSE(cell->completedIcon().hidden());
  EXPECT_TRUE(cell->highlightable());
  EXPECT_DOUBLE_EQ(cell->descriptionLabel().frame().x() - cell->fileNameContainer().frame().x(), 25);
  EXPECT_EQ(cell->accessibility_label(), "t.pdf, status 3");
  // A pending row does not take the highlight.
  task->setTaskStatus(0);
  main_.loop.AdvanceBy(0);
  cell->set_selected(true);
  EXPECT_NE(cell->background_color(), folivo::PKNBaseUITableViewControllerConstants::cellSelectedColor());
  // Out of its table the cell forgets its entry.
  auto kept = std::static_pointer_cast<OutboxFileEntryCellView>(cell->shared_from_this());
  kept->RemoveFromSuperview();
  EXPECT_EQ(kept->fileInfo(), nullptr);
  EXPECT_FALSE(kept->followingStatus());
}

}  // namespace
}  // namespace app
