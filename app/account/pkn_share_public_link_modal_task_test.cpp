// The public link task with a scripted storage back end: the store only
// with unsaved changes (or the caller's own save instead), the progress
// display over the window and its words, the link offered in the share
// sheet with the account's name, each failure's alert and completion, a
// cancellation without alert, and a back end that makes no links ending
// at once instead of leaving the display up.
#include "app/account/pkn_share_public_link_modal_task.h"

#include <gtest/gtest.h>

#include "app/account/pkn_share_action.h"
#include "app/cloudfiles/pkn_lanthor_file_info.h"
#include "app/files/kn_file.h"
#include "app/files/kn_progress.h"
#include "app/strings/kn_string.h"
#include "platform/ui/application.h"
#include "platform/ui/recording_back_end.h"
#include "platform/ui/ui_test_support.h"
#include "services/workflows/pkn_progress_hud.h"
#include "pods/ims/quendal_ux_auth_manager.h"

namespace app {
namespace {

namespace ui = platform::ui;

// A file whose back end stores and links when the test says.
class LinkedFile final : public PKNLanthorFileInfo {
 public:
  LinkedFile() : PKNLanthorFileInfo(nullptr, std::nullopt, "/docs/linked.pdf") {}
  void storeWithSuccess(KNSuccessBlock success, KNFailureBlock failure, KNProgressBlock progress,
                        const std::shared_ptr<const KNPersistentFileMetadata>&) override {
    ++stores;
    store_progress = std::make_shared<KNProgress>();
    progress(store_progress);
    store_success = std::move(success);
    store_failure = std::move(failure);
  }
  bool createPublicLinkWithCompletion(std::function<void(std::optional<std::string>, std::optional<platform::Error>)> done,
                                      KNProgressBlock progress) override {
    ++links;
    if (!makes_links) return false;
    link_progress = std::make_shared<KNProgress>();
    link_progress->setCancellationHandler([this] {
      if (link_done) std::exchange(link_done, nullptr)(std::nullopt, errorForUserCancelled());
    });
    progress(link_progress);
    link_done = std::move(done);
    return true;
  }
  std::optional<std::string> userDisplayName() const override { return "Ada"; }

  bool makes_links = true;
  int stores = 0, links = 0;
  std::shared_ptr<KNProgress> store_progress, link_progress;
  KNSuccessBlock store_success;
  KNFailureBlock store_failure;
  std::function<void(std::optional<std::string>, std::optional<platform::Error>)> link_done;
};

class PublicLink : public ::testing::Test {
 protected:
  void SetUp() override {
    root_->view()->set_frame({0, 0, 1024, 768});
    back_end_.window()->set_root_view_controller(root_);
    ui::Application::Shared().set_key_window(back_end_.window());
    back_end_.window()->LayoutIfNeeded();
  }
  void TearDown() override { ui::Application::Shared().set_key_window(nullptr); }

  std::shared_ptr<PKNSharePublicLinkModalTask> Start(bool needs_saving, std::function<void()> save_handler = nullptr) {
    auto task = PKNSharePublicLinkModalTask::initWithFile(
        KNFile::create(file_), nullptr, "PDF", needs_saving, std::move(save_handler), [this] { events_.push_back("saved"); },
        [this](bool shared) { results_.push_back(shared); });
    task->presentFromView(*root_->view());
    return task;
  }
  std::string AlertTitle() {
    auto* alert = dynamic_cast<ui::AlertController*>(root_->presented_view_controller());
    return alert ? alert->title() : "(none)";
  }

  ui::testing::ManualMainLoop main_;
  ui::RecordingBackEnd back_end_{{1024, 768}};
  std::shared_ptr<ui::ViewController> root_ = std::make_shared<ui::ViewController>();
  std::shared_ptr<LinkedFile> file_ = std::make_shared<LinkedFile>();
  std::vector<std::string> events_;
  std::vector<bool> results_;
};

TEST_F(PublicLink, WithoutChangesTheLinkIsAskedAtOnceAndShared) {
  auto task = Start(false);
  EXPECT_EQ(file_->stores, 0);
  ASSERT_EQ(file_->links, 1);
  ASSERT_TRUE(task->hud()->visible());
  EXPECT_EQ(task->hud()->text(), KNString::IDS_CLOUD_GENERATING_LINK_STR());
  EXPECT_EQ(task->hud()->progress(), file_->link_progress);
  std::weak_ptr<PKNSharePublicLinkModalTask> weak = task;
  task.reset();  // the caller lets go: the task keeps itself
  ASSERT_FALSE(weak.expired());
  file_->link_done("https://example.org/s/abc", std::nullopt);
  EXPECT_FALSE(weak.lock()->hud()->visible());
  main_.loop.AdvanceBy(1);
  auto sheet = PKNShareAction::shared().presentedSheet();
  ASSERT_NE(sheet, nullptr);
  ASSERT_TRUE(sheet->TriggerAction(KNString::IDS_EMAILFILE_COMMAND_LABEL()));
  main_.loop.AdvanceBy(1);
  ASSERT_EQ(back_end_.mails().size(), 1u);
  EXPECT_EQ(back_end_.mails()[0].body, "https://example.org/s/abc");
  EXPECT_EQ(back_end_.mails()[0].subject, replacingTokens(KNString::IDS_SUBJECT_SEND_FILE_STR(), {{"$USERNAME$", "Ada"}}));
  EXPECT_EQ(results_, std::vector<bool>{true});
  EXPECT_TRUE(events_.empty());
  EXPECT_TRUE(weak.expired());
}

TEST_F(PublicLink, UnsavedChangesAreStoredFirst) {
  auto task = Start(true);
  ASSERT_EQ(file_->stores, 1);
  EXPECT_EQ(file_->links, 0);
  main_.loop.AdvanceBy(folivo::PKNProgressHUD::pollInterval);
  EXPECT_EQ(task->hud()->text(), KNString::IDS_DOING_FULL_SAVE_STR());
  file_->store_success();
  EXPECT_EQ(events_, std::vector<std::string>{"saved"});
  EXPECT_EQ(file_->links, 1);
  main_.loop.AdvanceBy(folivo::PKNProgressHUD::pollInterval);
  EXPECT_EQ(task->hud()->text(), KNString::IDS_CLOUD_GENERATING_LINK_STR());
  file_->link_done(std::nullopt, errorForUserCancelled());
  EXPECT_EQ(results_, std::vector<bool>{false});
}

TEST_F(PublicLink, TheCallersSaveReplacesTheStore) {
  bool handled = false;
  auto task = Start(true, [&] {
    handled = true;
    events_.push_back("handler");
  });
  EXPECT_TRUE(handled);
  EXPECT_EQ(file_->stores, 0);
  EXPECT_EQ(events_, (std::vector<std::string>{"handler", "saved"}));
  EXPECT_EQ(file_->links, 1);
  file_->link_done(std::nullopt, errorForUserCancelled());
  EXPECT_FALSE(task->running());
}

TEST_F(PublicLink, FailuresEndWithAnAlertAndFalse) {
  {
    auto task = Start(true);
    file_->store_failure(platform::Error("NSCocoaErrorDomain", 4));
    main_.loop.AdvanceBy(1);
    EXPECT_FALSE(task->hud()->visible());
    EXPECT_FALSE(task->running());
    EXPECT_EQ(AlertTitle(), KNString::IDS_UNSPECIFIED_ERROR());
    root_->Dismiss(false);
    main_.loop.AdvanceBy(1);
  }
  {
    auto task = Start(false);
    file_->link_done(std::nullopt, platform::Error("DropboxErrorDomain", 409));
    main_.loop.AdvanceBy(1);
    EXPECT_EQ(AlertTitle(), KNString::IDS_CLOUD_LINK_GENERATION_FAILED_TITLE());
    root_->Dismiss(false);
    main_.loop.AdvanceBy(1);
  }
  EXPECT_EQ(results_, (std::vector<bool>{false, false}));
}

TEST_F(PublicLink, AClickOnTheDisplayCancelsWithoutAnAlert) {
  auto task = Start(false);
  const ui::Rect box = task->hud()->box().frame();
  back_end_.Tap({box.MidX(), box.MidY()});
  main_.loop.AdvanceBy(1);
  EXPECT_TRUE(file_->link_progress->isCancelled());
  EXPECT_FALSE(task->hud()->visible());
  EXPECT_EQ(AlertTitle(), "(none)");
  EXPECT_EQ(results_, std::vector<bool>{false});
  EXPECT_FALSE(task->running());
}

TEST_F(PublicLink, ABackEndWithoutLinksEndsAtOnce) {
  file_->makes_links = false;
  auto task = Start(false);
  EXPECT_EQ(file_->links, 1);
  EXPECT_FALSE(task->hud()->visible());
  EXPECT_FALSE(task->running());
  main_.loop.AdvanceBy(1);
  EXPECT_EQ(AlertTitle(), KNString::IDS_CLOUD_LINK_GENERATION_FAILED_TITLE());
  // Without the cloud services (no services.json here) it says so.
  auto* alert = dynamic_cast<ui::AlertController*>(root_->presented_view_controller());
  ASSERT_NE(alert, nullptr);
  EXPECT_EQ(alert->message().rfind(pods::kNotConfiguredText, 0), 0u) << alert->message();
  EXPECT_EQ(results_, std::vector<bool>{false});
  task->callCompletionWithSuccess(true);
  EXPECT_EQ(results_, std::vector<bool>{false});
}

}  // namespace
}  // namespace app
