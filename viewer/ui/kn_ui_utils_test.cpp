// Presenting from the top controller, and errors shown as alerts with the
// viewer's generic texts where the error has none.
#include "viewer/ui/kn_ui_utils.h"

#include <gtest/gtest.h>

#include "platform/ui/alert_controller.h"
#include "platform/ui/application.h"
#include "platform/ui/recording_back_end.h"
#include "platform/ui/ui_test_support.h"

namespace folivo::utils {
namespace {

using platform::ui::AlertController;
using platform::ui::ViewController;

struct Scene {
  platform::ui::testing::ManualMainLoop m;
  platform::ui::RecordingBackEnd screen{{1024, 768}};
  std::shared_ptr<ViewController> root = std::make_shared<ViewController>();
  Scene() {
    screen.window()->set_root_view_controller(root);
    platform::ui::Application::Shared().set_key_window(screen.window());
  }
  ~Scene() { platform::ui::Application::Shared().set_key_window(nullptr); }
};

TEST(ViewerPresentation, TheTopControllerStopsBeforeAlertsAndPopovers) {
  EXPECT_EQ(topPresentingViewController(), nullptr);
  Scene s;
  EXPECT_EQ(topPresentingViewController(), s.root.get());
  auto sheet = std::make_shared<ViewController>();
  s.root->Present(sheet, false);
  s.m.loop.RunUntilIdle();
  EXPECT_EQ(topPresentingViewController(), sheet.get());
  auto popover = std::make_shared<ViewController>();
  popover->modal_presentation_style = platform::ui::PresentationStyle::kPopover;
  sheet->Present(popover, false);
  s.m.loop.RunUntilIdle();
  EXPECT_EQ(topPresentingViewController(), sheet.get());
}

TEST(ViewerPresentation, AnErrorIsAnAlertWithItsTextsOrTheViewersOwn) {
  Scene s;
  presentErrorAlert(platform::Error("domain", 1,
                                    {{kLocalizedDescriptionKey, std::string("Cannot rename")},
                                     {kLocalizedFailureReasonKey, std::string("The name is taken.")}}));
  s.m.loop.AdvanceBy(1);
  auto* alert = dynamic_cast<AlertController*>(s.root->presented_view_controller());
  ASSERT_NE(alert, nullptr);
  EXPECT_EQ(alert->title(), "Cannot rename");
  EXPECT_EQ(alert->message(), "The name is taken.");
  ASSERT_EQ(alert->actions().size(), 1u);
  // The next error waits for no one: the top controller presents the alert
  // already, so nothing more is shown over it.
  presentErrorAlert(platform::Error("domain", 2));
  s.m.loop.AdvanceBy(1);
  EXPECT_EQ(alert->presented_view_controller(), nullptr);
  s.root->Dismiss(false);
  s.m.loop.AdvanceBy(1);
  ASSERT_EQ(s.root->presented_view_controller(), nullptr);
  presentErrorAlert(platform::Error("domain", 2));
  s.m.loop.AdvanceBy(1);
  alert = dynamic_cast<AlertController*>(s.root->presented_view_controller());
  ASSERT_NE(alert, nullptr);
  // Without an application object the keys stand for their texts.
  EXPECT_EQ(alert->title(), "IDS_ERROR_TITLE_STR");
  EXPECT_EQ(alert->message(), "IDS_ERR_GENERIC_ERROR");
}

}  // namespace
}  // namespace folivo::utils
