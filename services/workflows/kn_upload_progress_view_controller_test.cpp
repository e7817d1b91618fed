// The upload card on the recording back end: what it shows and names for
// assistive technology, the task states that close it (a permanent
// failure then told in an alert), those that keep it, its bar following
// the transfer, and Cancel, which stops only the waiting.
#include "services/workflows/kn_upload_progress_view_controller.h"

#include <gtest/gtest.h>

#include "app/cloudfiles/pkn_lanthor_file_info.h"
#include "app/strings/kn_string.h"
#include "platform/ui/alert_controller.h"
#include "platform/ui/application.h"
#include "platform/ui/recording_back_end.h"
#include "platform/ui/ui_test_support.h"
#include "services/workflows/testing/fake_outbox_task.h"

namespace folivo {
namespace {

namespace ui = platform::ui;

// Gives each test a window with an empty root controller and a main loop moved by hand. The
// application object is shared by the whole process, so the destructor takes the key window back,
// and a card left by a failed test is dismissed first.
class UploadCard : public ::testing::Test {
 protected:
  UploadCard() {
    screen_.window()->set_root_view_controller(root_);
    ui::Application::Shared().set_key_window(screen_.window());
  }
  ~UploadCard() override {
    if (root_->presented_view_controller()) root_->Dismiss(false);
    ui::Application::Shared().set_key_window(nullptr);
  }
  ui::testing::ManualMainLoop main_;
  ui::RecordingBackEnd screen_{{1024, 768}};
  std::shared_ptr<ui::ViewController> root_ = std::make_shared<ui::ViewController>();
};

TEST_F(UploadCard, ShowsTheFileTheBarAndANamedCancel) {
  const auto file = std::make_shared<app::PKNLanthorFileInfo>(nullptr, std::nullopt, "/store/Report \"Q1\".pdf");
  KNUploadProgressViewController card(file);
  // Asking for the view loads it; the button and the bar are null before that.
  card.view();
  EXPECT_EQ(card.fileName(), "Report \"Q1\".pdf");
  EXPECT_EQ(card.cancelButton()->current_title(), app::KNString::IDS_CANCEL_STR());
  EXPECT_EQ(card.cancelButton()->accessibility_label(), app::KNString::IDS_CANCEL_STR());
  EXPECT_NE(card.progressBar()->accessibility_label().find("Report \"Q1\".pdf"), std::string::npos);
  card.setFractionCompleted(0.4);
  EXPECT_DOUBLE_EQ(card.progressBar()->progress(), 0.4);
  card.setFractionCompleted(7);
  EXPECT_DOUBLE_EQ(card.fractionCompleted(), 1);
  int cancels = 0;
  card.setCancelBlock([&] { ++cancels; });
  // One click through the button and one direct call: the block is given up on first use, so the
  // count stays 1.
  card.cancelButton()->SendActions(ui::ControlEvent::kTouchUpInside);
  card.cancelTapped();
  EXPECT_EQ(cancels, 1);
}

// Each row gives a status, whether it closes the card and whether an alert follows. Status 4 is
// the one row with both.
TEST_F(UploadCard, TheTasksStateClosesOrKeepsItAndAFailureIsTold) {
  const struct {
    std::int64_t status;
    bool closes, alert;
  } rows[] = {{0, true, false}, {1, false, false}, {2, false, false}, {3, true, false},
              {4, true, true},  {5, false, false}, {6, true, false}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.status);
    const auto task = testing::FakeOutboxTask::Make("up.pdf", KNOutboxTaskConstants::taskCategoryUpload(), 1);
    // Captured by reference, so changing it later acts as transfer progress that the next poll
    // picks up.
    double fraction = 0.25;
    std::vector<std::int64_t> ended;
    const auto card = KNWaitWithUploadCard(task->fileInfo(), task, [&fraction] { return fraction; },
                                           [&ended](std::int64_t status) { ended.push_back(status); });
    ASSERT_NE(card, nullptr);
    screen_.Wait(1);
    EXPECT_EQ(root_->presented_view_controller(), card.get());
    EXPECT_DOUBLE_EQ(card->fractionCompleted(), 0.25);
    fraction = 0.5;
    // Two intervals, 0.2 seconds, leave room for at least one tick after the change.
    screen_.Wait(kUploadCardPollInterval * 2);
    EXPECT_DOUBLE_EQ(card->fractionCompleted(), 0.5);

    task->setTaskStatus(row.status);
    screen_.Wait(1);
    if (row.closes) {
      // Comparing the whole vector checks both the value and that the callback ran exactly once.
      EXPECT_EQ(ended, std::vector<std::int64_t>{row.status});
      // After a failure the alert takes the card's place on the root controller, so the cast tells
      // the two apart.
      const auto* alert = dynamic_cast<ui::AlertController*>(root_->presented_view_controller());
      EXPECT_EQ(alert != nullptr, row.alert);
      if (alert) {
        EXPECT_EQ(alert->title(), app::KNString::IDS_CLOUD_UPLOAD_ERROR_TITLE());
        EXPECT_EQ(alert->message(), app::KNString::IDS_CLOUD_UPLOAD_ERROR());
        // The alert has to go before the check below, and so that the next row starts with nothing
        // presented.
        root_->Dismiss(false);
        screen_.Wait(1);
      }
      EXPECT_EQ(root_->presented_view_controller(), nullptr);
    } else {
      EXPECT_TRUE(ended.empty());
      EXPECT_EQ(root_->presented_view_controller(), card.get());
      // The card is still up in these rows, so Cancel clears the screen for the next one.
      card->cancelTapped();
      screen_.Wait(1);
      EXPECT_EQ(root_->presented_view_controller(), nullptr);
    }
    // Later changes reach nobody.
    task->setTaskStatus(3);
    screen_.Wait(1);
    // At most one: closing rows have already heard their status, and cancelled ones must hear
    // nothing, even though 3 would close a card that was still waiting.
    EXPECT_LE(ended.size(), 1u);
  }
}

TEST_F(UploadCard, CancelStopsTheWaitingOnlyAndNothingShowsWithoutAScreen) {
  const auto task = testing::FakeOutboxTask::Make("up.pdf", KNOutboxTaskConstants::taskCategoryUpload(), 1);
  int ended = 0;
  // A null fraction is allowed: the card then opens and polls without its bar being moved.
  auto card = KNWaitWithUploadCard(task->fileInfo(), task, nullptr, [&ended](std::int64_t) { ++ended; });
  ASSERT_NE(card, nullptr);
  screen_.Wait(1);
  card->cancelButton()->SendActions(ui::ControlEvent::kTouchUpInside);
  screen_.Wait(1);
  EXPECT_EQ(root_->presented_view_controller(), nullptr);
  EXPECT_EQ(task->taskStatus(), 1) << "the task itself goes on";
  // This status would close a waiting card and call ended; after Cancel the count must remain 0.
  task->setTaskStatus(3);
  screen_.Wait(1);
  EXPECT_EQ(ended, 0);

  // With neither a key window nor a root controller there is nothing to present on, so the call
  // has to return null.
  ui::Application::Shared().set_key_window(nullptr);
  screen_.window()->set_root_view_controller(nullptr);
  EXPECT_EQ(KNWaitWithUploadCard(task->fileInfo(), task, nullptr, nullptr), nullptr);
  screen_.window()->set_root_view_controller(root_);
}

}  // namespace
}  // namespace folivo
