// The alert wrapper: OK only when no button was added; a button that does
// nothing (cancel or default, without action or completion) lets a
// hand-over throw the alert away, a destructive one never; a button's
// action runs before the completion, and a completion set later reaches
// only the buttons added after it.
#include "viewer/ui/kn_alert_view.h"

#include <gtest/gtest.h>

#include "platform/ui/application.h"
#include "platform/ui/recording_back_end.h"
#include "platform/ui/ui_test_support.h"
#include "pods/building-blocks/test_folders.h"
#include "viewer/core/testing/viewer_testing.h"
#include "viewer/ui/pv_string.h"

namespace folivo {
namespace {

using platform::ui::AlertAction;
using platform::ui::AlertController;

// The destructor body runs before any member is destroyed, so an alert still up is dismissed while
// the loop, the screen and the root controller exist.
struct AlertViewScene {
  pods::testing::TestFolders folders;
  platform::ui::testing::ManualMainLoop m;
  platform::ui::RecordingBackEnd screen{{1024, 768}};
  std::shared_ptr<platform::ui::ViewController> root = std::make_shared<platform::ui::ViewController>();
  // The root controller goes into the key window, so it is the frontmost one that show can present
  // from. The tests then find the alert as the controller presented by root.
  AlertViewScene() {
    KNApp::Register(new folivo::testing::TestApp);
    screen.window()->set_root_view_controller(root);
    platform::ui::Application::Shared().set_key_window(screen.window());
  }
  ~AlertViewScene() {
    // Some tests end with their alert still up, as each row of the table below does. It is
    // dismissed without animation, and the loop runs once more before the key window is withdrawn.
    if (root->presented_view_controller()) root->Dismiss(false);
    m.loop.AdvanceBy(1);
    platform::ui::Application::Shared().set_key_window(nullptr);
    KNApp::Destroy();
  }
  // Advances the loop before it looks, so a presentation still pending is carried out. Gives null
  // when nothing is presented or when the presented controller is no alert. The pointer does not
  // own the alert.
  AlertController* shown() {
    m.loop.AdvanceBy(1);
    return dynamic_cast<AlertController*>(root->presented_view_controller());
  }
  void tap(const std::string& title) {
    // A failed ASSERT leaves only this helper, not the test that called it.
    ASSERT_NE(shown(), nullptr);
    EXPECT_TRUE(shown()->TriggerAction(title));
    m.loop.AdvanceBy(1);
  }
};

TEST(AlertView, WithoutButtonsOneOKThatRunsTheCompletion) {
  AlertViewScene s;
  int completions = 0;
  {
    KNAlertView alert("Saved", "The copy is in your documents.", [&completions] { ++completions; });
    EXPECT_TRUE(alert.textFields().empty());
    alert.show();
  }  // the wrapper goes; the alert stays up
  AlertController* shown = s.shown();
  ASSERT_NE(shown, nullptr);
  EXPECT_EQ(shown->title(), "Saved");
  // Stops the test here unless there is exactly one action, since the next lines index the first.
  ASSERT_EQ(shown->actions().size(), 1u);
  EXPECT_EQ(shown->actions()[0].title, PVString::IDS_OK_STR());
  EXPECT_EQ(shown->actions()[0].style, AlertAction::Style::kDefault);
  // With a completion OK does something: no hand-over may throw it away.
  EXPECT_FALSE(shown->may_be_dismissed());
  s.tap(PVString::IDS_OK_STR());
  EXPECT_EQ(completions, 1);
  EXPECT_EQ(s.root->presented_view_controller(), nullptr);

  // This route passes no completion, so its OK does nothing and the alert may be dismissed, unlike
  // the one above. The check before it showed that the first alert is gone, so what shown finds
  // now is the new one.
  KNAlertView::showAlertWithTitle("", "A message alone");
  ASSERT_NE(s.shown(), nullptr);
  EXPECT_EQ(s.shown()->actions().size(), 1u);
  EXPECT_TRUE(s.shown()->may_be_dismissed());
}

// Each row adds its buttons in order, then compares the flag on the wrapper and the mark on the
// presented alert with the same expected value. In the last row B0 is destructive and leaves the
// flag false, then B1, a cancel without action or completion, turns it true: one such button is
// enough.
TEST(AlertView, OnlyAButtonThatDoesNothingMarksTheAlertMayBeDismissed) {
  enum Kind { kCancel, kDefault, kDestructive };
  struct Row {
    const char* what;
    std::vector<std::pair<Kind, bool>> buttons;  // kind, with an action
    bool completion;
    bool may_be_dismissed;
  };
  const Row rows[] = {
      {"cancel, no action, no completion", {{kCancel, false}}, false, true},
      {"cancel, no action, a completion", {{kCancel, false}}, true, false},
      {"cancel with an action", {{kCancel, true}}, false, false},
      {"default, no action", {{kDefault, false}}, false, true},
      {"destructive buttons only, no actions", {{kDestructive, false}, {kDestructive, false}}, false, false},
      {"destructive and a do-nothing cancel", {{kDestructive, false}, {kCancel, false}}, false, true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    // A new scene for each row: its destructor takes down the alert that the row leaves up.
    AlertViewScene s;
    // The nullptr branch becomes an empty Action, which counts as no completion.
    KNAlertView alert("Title", "Message", row.completion ? KNAlertView::Action([] {}) : nullptr);
    int n = 0;
    for (const auto& [kind, with_action] : row.buttons) {
      const std::string title = "B" + std::to_string(n++);
      KNAlertView::Action action = with_action ? KNAlertView::Action([] {}) : nullptr;
      if (kind == kCancel) alert.addCancelButtonWithTitle(title, action);
      if (kind == kDefault) alert.addButtonWithTitle(title, action);
      if (kind == kDestructive) alert.addDestructiveButtonWithTitle(title, action);
    }
    EXPECT_EQ(alert.hasDoNothingButton(), row.may_be_dismissed);
    alert.show();
    ASSERT_NE(s.shown(), nullptr);
    // Every row adds at least one button, so an equal count also shows that no OK was slipped in.
    EXPECT_EQ(s.shown()->actions().size(), row.buttons.size());
    EXPECT_EQ(s.shown()->may_be_dismissed(), row.may_be_dismissed);
  }
}

TEST(AlertView, TheActionRunsBeforeTheCompletionSetWhenTheButtonWasAdded) {
  AlertViewScene s;
  std::vector<std::string> ran;
  KNAlertView alert("Title", "Message");
  alert.addButtonWithTitle("Early", [&ran] { ran.push_back("early"); });
  // Set between the two buttons on purpose: Early was added with no completion, Late with this
  // one.
  alert.completion = [&ran] { ran.push_back("completion"); };
  alert.addButtonWithTitle("Late", [&ran] { ran.push_back("late"); });
  alert.addTextFieldWithConfigurationHandler([](platform::ui::TextField& field) { field.placeholder = "Name"; });
  ASSERT_EQ(alert.textFields().size(), 1u);
  alert.show();
  s.tap("Late");
  EXPECT_EQ(ran, (std::vector<std::string>{"late", "completion"}));

  ran.clear();
  KNAlertView again("Title", "Message");
  again.addButtonWithTitle("Early", [&ran] { ran.push_back("early"); });
  again.completion = [&ran] { ran.push_back("completion"); };
  again.show();
  s.tap("Early");
  // The completion came after the button: it does not reach it.
  EXPECT_EQ(ran, std::vector<std::string>{"early"});
}

}  // namespace
}  // namespace folivo
