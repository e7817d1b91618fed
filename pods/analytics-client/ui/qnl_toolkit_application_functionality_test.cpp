#include "pods/analytics-client/ui/qnl_toolkit_application_functionality.h"

#include <gtest/gtest.h>

#include <thread>

#include "platform/ui/alert_controller.h"
#include "platform/ui/application.h"
#include "platform/ui/recording_back_end.h"
#include "platform/ui/ui_test_support.h"

namespace pods {
namespace {

namespace ui = platform::ui;

struct Scene {
  ui::testing::ManualMainLoop m;
  ui::RecordingBackEnd screen{{1024, 768}};
  std::shared_ptr<ui::ViewController> root = std::make_shared<ui::ViewController>();
  Scene() {
    screen.window()->set_root_view_controller(root);
    ui::Application::Shared().set_key_window(screen.window());
    m.loop.AdvanceBy(1);
  }
  ~Scene() {
    ui::Application::Shared().SetState(ui::Application::State::kActive);
    ui::Application::Shared().set_key_window(nullptr);
    QNLAppOnlyFuncBridge::install(nullptr);
  }
};

TEST(QNLToolkitApplicationFunctionality, TheBackgroundStateFollowsTheApplication) {
  Scene scene;
  auto functionality = std::make_shared<QNLToolkitApplicationFunctionality>();
  QNLAppOnlyFuncBridge::install(functionality);
  EXPECT_FALSE(QNLAppOnlyFuncBridge::isRunningAsExtension());
  EXPECT_FALSE(functionality->isRunningOnBackground());
  ui::Application::Shared().SetState(ui::Application::State::kBackground);
  // Read from another thread, as the client's queues read it.
  bool seen = false;
  std::thread([&] { seen = QNLAppOnlyFuncBridge::isRunningOnBackgroundPrivate(); }).join();
  EXPECT_TRUE(seen);
  ui::Application::Shared().SetState(ui::Application::State::kActive);
  EXPECT_FALSE(functionality->isRunningOnBackground());
}

TEST(QNLToolkitApplicationFunctionality, URLsAndAlertsGoToTheMainLoop) {
  Scene scene;
  QNLAppOnlyFuncBridge::install(std::make_shared<QNLToolkitApplicationFunctionality>());
  std::thread([] {
    QNLAppOnlyFuncBridge::openURL("https://example.org/offer");
    QNLAppOnlyFuncBridge::showAlert("A title", "A message", "Not now", "Open");
  }).join();
  EXPECT_TRUE(scene.screen.opened_urls().empty());
  scene.m.loop.AdvanceBy(1);
  EXPECT_EQ(scene.screen.opened_urls(), std::vector<std::string>{"https://example.org/offer"});
  auto* alert = dynamic_cast<ui::AlertController*>(scene.root->presented_view_controller());
  ASSERT_NE(alert, nullptr);
  EXPECT_EQ(alert->title(), "A title");
  EXPECT_EQ(alert->message(), "A message");
  ASSERT_EQ(alert->actions().size(), 2u);
  EXPECT_EQ(alert->actions()[0].title, "Not now");
  EXPECT_EQ(alert->actions()[0].style, ui::AlertAction::Style::kCancel);
  EXPECT_EQ(alert->actions()[1].title, "Open");
}

TEST(QNLToolkitApplicationFunctionality, AMessageAlertAnswersFromTheMainLoop) {
  Scene scene;
  QNLAppOnlyFuncBridge::install(std::make_shared<QNLToolkitApplicationFunctionality>());
  std::vector<std::string> events;
  const auto present = [&](const std::string& confirm) {
    std::thread([&] {
      QNLAppOnlyFuncBridge::presentMessageAlert(
          {"Offer", "A new tool", "No thanks", confirm},
          [&](bool shown) { events.push_back(shown ? "shown" : "not shown"); },
          [&](bool confirmed) { events.push_back(confirmed ? "confirmed" : "cancelled"); });
    }).join();
    scene.m.loop.AdvanceBy(1);
  };
  present("Show me");
  auto* alert = dynamic_cast<ui::AlertController*>(scene.root->presented_view_controller());
  ASSERT_NE(alert, nullptr);
  EXPECT_EQ(alert->title(), "Offer");
  ASSERT_EQ(alert->actions().size(), 2u);
  EXPECT_EQ(alert->actions()[0].title, "Show me");
  EXPECT_TRUE(alert->TriggerAction("Show me"));
  scene.m.loop.AdvanceBy(5);
  EXPECT_EQ(events, (std::vector<std::string>{"shown", "confirmed"}));

  // No window: nothing shows, and the caller hears so.
  events.clear();
  ui::Application::Shared().set_key_window(nullptr);
  present("");
  EXPECT_EQ(events, std::vector<std::string>{"not shown"});
}

TEST(QNLToolkitApplicationFunctionality, BackgroundTasksAreCountedAndNeverExpire) {
  Scene scene;
  auto functionality = std::make_shared<QNLToolkitApplicationFunctionality>();
  QNLAppOnlyFuncBridge::install(functionality);
  bool expired = false;
  const long first = QNLAppOnlyFuncBridge::initializeBackgroundTaskWithHandler([&] { expired = true; });
  const long second = QNLAppOnlyFuncBridge::initializeBackgroundTaskWithHandler(nullptr);
  EXPECT_NE(first, 0);
  EXPECT_NE(first, second);
  EXPECT_EQ(functionality->openBackgroundTasks(), 2u);
  QNLAppOnlyFuncBridge::endBackgroundTaskWithIdentifier(first);
  QNLAppOnlyFuncBridge::endBackgroundTaskWithIdentifier(first);
  EXPECT_EQ(functionality->openBackgroundTasks(), 1u);
  scene.m.loop.AdvanceBy(3600);
  EXPECT_FALSE(expired);
}

}  // namespace
}  // namespace pods
