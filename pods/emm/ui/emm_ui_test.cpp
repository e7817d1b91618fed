/*
 * Presents the alerts from a real controller on a recording screen, steps the main loop by hand
 * and taps the buttons through TriggerAction. The quit action, the analytics client, the launch
 * arguments and the resources variable are process-wide, so the tests put them back before they
 * end.
 */
#include "pods/emm/ui/emm_ui.h"

#include <gtest/gtest.h>

#include "platform/ui/recording_back_end.h"
#include "platform/ui/ui_test_support.h"
#include "pods/building-blocks/test_folders.h"
#include "pods/emm/emm_application.h"
#include "pods/emm/emm_support.h"

namespace pods {
namespace {

// Gives the alerts a bare root controller in a recorded window to be presented from; a new scene
// per test starts with nothing presented.
struct AlertScene {
  platform::ui::testing::ManualMainLoop m;
  platform::ui::RecordingBackEnd screen{{1024, 768}};
  std::shared_ptr<platform::ui::ViewController> root = std::make_shared<platform::ui::ViewController>();
  AlertScene() {
    screen.window()->set_root_view_controller(root);
    m.loop.AdvanceBy(1);
  }
};

TEST(EMMAlerts, RestartThenQuitReportsAndQuitsOnTheButton) {
  testing::TestFolders folders;
  userOptInStatus.set(true);  // events leave only with the user's consent
  AlertScene s;
  auto client = std::make_shared<RecordingAnalyticsClient>();
  EMMAnalytics::shared().setAnalytics(ZFKAnalytics::Create(client));
  int quits = 0;
  EMMUI::SetQuitAction([&] { ++quits; });
  auto alert = EMMUI::presentRestartThenQuitFromViewController(*s.root);
  s.m.loop.AdvanceBy(1);
  EXPECT_EQ(s.root->presented_view_controller(), alert.get());
  EXPECT_EQ(alert->title(), EMMResources::STR_RESTART_REQUIRED_HEADER());
  EXPECT_EQ(alert->message(), EMMResources::STR_RESTART_REQUIRED_CONTENT());
  ASSERT_EQ(alert->actions().size(), 1u);
  EXPECT_EQ(alert->actions()[0].title, "OK");
  EXPECT_EQ(client->names("trackAction").back(), "ZFKEMM:Workflow:Workflow:RestartAndQuitAlert");
  // Presenting alone must not quit: the count stays 0 until the tap and is 1 after it.
  EXPECT_EQ(quits, 0);
  EXPECT_TRUE(alert->TriggerAction("OK"));
  s.m.loop.AdvanceBy(1);
  EXPECT_EQ(quits, 1);
  // The stored action refers to the local quits and would outlive it; clearing it also brings back
  // the default that the next test relies on.
  EMMUI::SetQuitAction(nullptr);
  EMMAnalytics::shared().setAnalytics(nullptr);
}

TEST(EMMAlerts, UnderTheInterfaceTestMarkerTheButtonOnlyCloses) {
  testing::TestFolders folders;
  AlertScene s;
  // With no quit action set, the tap reaches EMMRestartThenQuit with these arguments. Without the
  // marker it would end the test process itself.
  EMMApplication::SetLaunchArguments({"folivo", EMMApplication::kInterfaceTestMarker});
  auto alert = EMMUI::presentRestartThenQuitFromViewController(*s.root);
  s.m.loop.AdvanceBy(1);
  EXPECT_TRUE(alert->TriggerAction("OK"));
  s.m.loop.AdvanceBy(1);
  // Still running: the process did not end.
  EXPECT_EQ(s.root->presented_view_controller(), nullptr);
  EMMApplication::SetLaunchArguments({});
}

TEST(EMMAlerts, TheForbiddenActionAlert) {
  testing::TestFolders folders;
  AlertScene s;
  const platform::Error error = errorWithEMMNotPermittedWhenPerformingAction("Share", "sharing");
  auto alert = EMMUI::presentEMMErrorFromViewController(*s.root, error);
  s.m.loop.AdvanceBy(1);
  EXPECT_EQ(alert->title(), EMMResources::STR_EMM_ACTION_NOT_PERMITTED_ALERT_TITLE());
  EXPECT_EQ(alert->message(), LocalizedDescription(error));
  // Without the pod's texts the button shows its key.
  setenv("FOLIVO_RESOURCES", (folders.root() + "/none").c_str(), 1);
  s.m.loop.AdvanceBy(1);
  // This alert was given no handler, so the tap also covers the empty-handler check.
  EXPECT_TRUE(alert->TriggerAction("OK"));
  s.m.loop.AdvanceBy(1);
  auto second = EMMUI::presentFromViewController(*s.root, "t", "m", nullptr);
  // The button's title was looked up while the alert was being built, so the variable can go
  // before the title is compared.
  unsetenv("FOLIVO_RESOURCES");
  EXPECT_EQ(second->actions()[0].title, "STR_OK");
}

}  // namespace
}  // namespace pods
