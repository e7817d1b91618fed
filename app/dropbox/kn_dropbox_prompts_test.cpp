#include <gtest/gtest.h>

#include "app/dropbox/kn_dropbox_add_account_source.h"
#include "app/dropbox/kn_dropbox_file_system_manager.h"
#include "app/dropbox/kn_dropbox_prompt_promotion_view_controller.h"
#include "app/dropbox/testing/dropbox_fixture.h"
#include "app/files/current_date.h"
#include "app/files/kn_file_system_registry.h"
#include "app/files/kn_shell_services.h"
#include "app/strings/kn_string.h"
#include "platform/ui/ui_test_support.h"

namespace app {
namespace dropbox_prompts_test {
namespace {

// A shell whose session the test sets.
class SessionShell final : public KNShellServices {
 public:
  platform::settings::Date currentSessionDate() override { return session; }
  // Runs the block at once, as if launch were already over.
  void dispatchPostLaunch(std::function<void()> block) override { block(); }
  bool shouldSuppressExternalOpenRequests() override { return false; }
  bool runningUIAutomation() override { return false; }
  void returnToSourceAppForFile(const std::string&) override {}
  bool toolsMenuVisible() override { return tools_menu_open; }
  platform::settings::Date session{1000};
  bool tools_menu_open = false;
};

class KNDropboxPrompts : public testing::DropboxFixture {
 protected:
  // The registry is emptied before the one Dropbox manager goes in, so nothing registered earlier
  // can answer for it. The earlier shell and clock are kept for TearDown.
  void SetUp() override {
    Install("");
    shell_ = std::make_shared<SessionShell>();
    previous_shell_ = KNShellServices::install(shell_);
    previous_clock_ = KNSetCurrentDateSource([this] { return platform::settings::Date{now_}; });
    KNFileSystemRegistry::shared().resetForTesting();
    KNFileSystemRegistry::shared().registerFileSystemManager(
        std::make_shared<KNDropboxFileSystemManager>());
    KNDropboxPromptPromotionViewController::setScreen(
        {nullptr, [this] { ++switcher_shown_; }});
  }
  // The clock and the switcher hook both capture this fixture, so they must be gone before it is
  // destroyed.
  void TearDown() override {
    KNDropboxPromptPromotionViewController::setScreen({});
    KNFileSystemRegistry::shared().resetForTesting();
    KNSetCurrentDateSource(previous_clock_);
    KNShellServices::install(previous_shell_);
    DropboxFixture::TearDown();
  }
  // A new app session at that many hours from the start.
  void NewSessionAt(double hours) {
    // Clock and session get the same instant: hour 26 gives 1,000,000 + 93,600 = 1,093,600
    // seconds.
    now_ = 1'000'000 + hours * 3600;
    shell_->session = platform::settings::Date{now_};
  }

  std::shared_ptr<SessionShell> shell_;
  std::shared_ptr<KNShellServices> previous_shell_;
  std::function<platform::settings::Date()> previous_clock_;
  platform::ui::testing::ManualMainLoop loop_;
  double now_ = 1'000'000;
  int switcher_shown_ = 0;
};

// The promotion and the add-account row through a user's days, on the manual clock.
TEST_F(KNDropboxPrompts, ThePromotionAndTheAddAccountRowFollowTheirRulesDayByDay) {
  enum class Tap { kNone, kRemind, kClose };
  struct Step {
    double hours;
    bool switcher_opened_itself;  // in this session, before the check
    bool shows;
    bool remind_button;
    Tap tap;
    std::int64_t remaining;  // after the tap
    bool row_ipm;            // the add-account row's promotion text afterwards
  };
  // The interval is measured from the last showing: hour 24 is 82,800 seconds after hour 1, short
  // of 86,400, while hour 26 is 90,000 seconds after it. The row does not simply mirror the card:
  // at hour 0 it has its text though the card stays away.
  const std::vector<Step> steps = {
      {0, true, false, false, Tap::kNone, 3, true},     // the switcher opened itself this session
      {1, false, true, true, Tap::kRemind, 2, true},    // next session: shown, deferred
      {24, false, false, false, Tap::kNone, 2, false},  // 23 hours later: not yet
      {26, false, true, true, Tap::kRemind, 1, true},   // a day later: shown again
      {51, false, true, false, Tap::kClose, 0, true},   // the last showing has no remind button
      {90, false, false, false, Tap::kNone, 0, false},  // closed: never again
  };
  for (const Step& step : steps) {
    NewSessionAt(step.hours);
    // Equal to this session's date only, so the next step's new session lifts the block without a
    // reset.
    if (step.switcher_opened_itself) fileBrowserSourceSwitcherFirstSessionDate.set(shell_->session);
    const bool shows = KNDropboxPromptPromotionViewController::shouldShow();
    EXPECT_EQ(shows, step.shows) << step.hours;
    if (shows) {
      auto prompt = std::make_shared<KNDropboxPromptPromotionViewController>();
      // Loading the view is what brings on ViewDidLoad, where the showing is counted and dated;
      // the later steps depend on that date.
      prompt->view();  // the card is made
      EXPECT_EQ(prompt->remindButtonShown(), step.remind_button) << step.hours;
      EXPECT_EQ(!prompt->remindButton().hidden(), step.remind_button) << step.hours;
      if (step.tap == Tap::kRemind) prompt->remindMeLater();
      if (step.tap == Tap::kClose) prompt->close();
      // Lets work left on the main loop by the tap finish before the count is read.
      loop_.loop.RunUntilIdle();
    }
    EXPECT_EQ(dropboxPromptShowRemainingCount.get(), step.remaining) << step.hours;
    const auto& row = KNDropboxAddAccountSource::shared();
    EXPECT_EQ(row->shouldShowIPM(), step.row_ipm) << step.hours;
    EXPECT_EQ(row->ipmText().has_value(), step.row_ipm) << step.hours;
    EXPECT_EQ(row->name(), KNString::IDS_DROPBOX_LABEL());
    EXPECT_EQ(row->showsAddButton(), true);
  }
  // Three cards were tapped away in the run but the switcher opened once, so not every dismissal
  // opens it.
  EXPECT_EQ(switcher_shown_, 1);
}

TEST_F(KNDropboxPrompts, TheToolSwitcherAnAccountEverLinkedASuppressionOrNoBackEndKeepThePromotionAway) {
  EXPECT_TRUE(KNDropboxPromptPromotionViewController::shouldShow());
  // Not over the open tool switcher; once it has closed, again.
  shell_->tools_menu_open = true;
  EXPECT_FALSE(KNDropboxPromptPromotionViewController::shouldShow());
  shell_->tools_menu_open = false;
  EXPECT_TRUE(KNDropboxPromptPromotionViewController::shouldShow());
  // The preference alone turns the answer; the test links no account.
  dropboxHasAnyAccountEverLinked.set(true);
  EXPECT_FALSE(KNDropboxPromptPromotionViewController::shouldShow());
  // Suppression goes up before the preference is cleared, so at the next check it is the condition
  // left to hold the card back. It is lifted again before the registry is emptied, for the same
  // reason.
  utils_->suppressDropboxPromotionalPrompt = true;
  dropboxHasAnyAccountEverLinked.set(false);
  EXPECT_FALSE(KNDropboxPromptPromotionViewController::shouldShow());
  utils_->suppressDropboxPromotionalPrompt = false;
  KNFileSystemRegistry::shared().resetForTesting();
  EXPECT_FALSE(KNDropboxPromptPromotionViewController::shouldShow());  // no Dropbox back end
}

TEST_F(KNDropboxPrompts, WhileDropboxIsNotSetUpTheRowSaysSoAndLinksNothing) {
  folivo::DropboxClient::Options client;
  client.secrets = &secrets_;  // no app key
  KNDropboxUtils::Options options;
  options.client = std::make_shared<folivo::DropboxClient>(client);
  options.main = &main_;
  options.worker = &worker_;
  int opened = 0;
  // Counts the call and reports success, so a page opened by mistake would show in the counter.
  options.open_url = [&opened](const std::string&) { return ++opened > 0; };
  utils_ = KNDropboxUtils::make(options);
  KNDropboxUtils::setShared(utils_);
  const auto& row = KNDropboxAddAccountSource::shared();
  EXPECT_EQ(row->name(), "Dropbox is not set up on this computer");
  EXPECT_EQ(row->showsAddButton(), false);
  EXPECT_FALSE(row->ipmText());
  // The callback must not run, as nothing gets linked.
  row->wasChosenFromView(nullptr, [] { FAIL(); });
  EXPECT_EQ(opened, 0);
  EXPECT_FALSE(KNDropboxPromptPromotionViewController::shouldShow());
}

}  // namespace
}  // namespace dropbox_prompts_test
}  // namespace app
