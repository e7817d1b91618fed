// The viewer's base transient screens on the recording back end: the two
// gates and their notices, an action sheet giving its gate back whichever
// way it goes, popovers' self-hold, proxy delegate and force dismissal,
// turns of the device, and controllers that ignore force-dismiss-modals.
#include "viewer/ui/pkn_base_ui.h"

#include <gtest/gtest.h>

#include "platform/dispatch/notification_center.h"
#include "platform/ui/application.h"
#include "platform/ui/recording_back_end.h"
#include "platform/ui/ui_test_support.h"
#include "viewer/ui/pkn_toast.h"

namespace folivo {
namespace {

// A root controller on a 1024 by 768 screen whose window is the application's key window. The
// shared application outlives the scene, so the destructor takes the window back out while it
// still exists, after any presented screen has had time to go.
struct BaseScene {
  platform::ui::testing::ManualMainLoop m;
  platform::ui::RecordingBackEnd screen{{1024, 768}};
  std::shared_ptr<platform::ui::ViewController> root = std::make_shared<platform::ui::ViewController>();
  BaseScene() {
    screen.window()->set_root_view_controller(root);
    platform::ui::Application::Shared().set_key_window(screen.window());
    screen.Wait(0.1);
  }
  ~BaseScene() {
    if (root->presented_view_controller()) root->Dismiss(false);
    screen.Wait(1);
    platform::ui::Application::Shared().set_key_window(nullptr);
  }
};

TEST(PreventGates, TheToolSwitcherGateAnnouncesOnlyItsFirstBeginAndItsLastEnd) {
  std::vector<std::string> notices;
  auto& centre = platform::dispatch::NotificationCenter::Default();
  const auto note = [&](const platform::dispatch::Notification& n) { notices.push_back(n.name); };
  const auto a = centre.AddObserver(PKNPreventToolSwitcher::notificationPreventToolSwitcherBegin(), nullptr, nullptr, note);
  const auto b = centre.AddObserver(PKNPreventToolSwitcher::notificationPreventToolSwitcherEnd(), nullptr, nullptr, note);
  // The gates tell holders apart by address, so plain integers serve. A holder is given as a
  // shared pointer at the start and named by raw pointer at the end.
  auto one = std::make_shared<int>(1), two = std::make_shared<int>(2);
  PKNPreventToolSwitcher::beginFor(one);
  PKNPreventToolSwitcher::beginFor(two);
  PKNPreventToolSwitcher::beginFor(one);  // held already
  // A null holder is not recorded: the count below stays at 2 after four calls.
  PKNPreventToolSwitcher::beginFor(nullptr);
  EXPECT_EQ(PKNPreventToolSwitcher::preventingObjects().count(), 2u);
  // One end undoes both begins of one, since a holder is recorded once however often it begins.
  // The second end finds nothing, and two alone keeps the gate held.
  PKNPreventToolSwitcher::endFor(one.get());
  PKNPreventToolSwitcher::endFor(one.get());  // not held any more
  EXPECT_TRUE(PKNPreventToolSwitcher::isPrevented());
  PKNPreventToolSwitcher::endFor(two.get());
  EXPECT_FALSE(PKNPreventToolSwitcher::isPrevented());
  // Four begins and three ends leave two notices: one when the first holder came, one when the
  // last went.
  EXPECT_EQ(notices, (std::vector<std::string>{"PKNPreventToolSwitcher.notificationPreventToolSwitcherBegin",
                                               "PKNPreventToolSwitcher.notificationPreventToolSwitcherEnd"}));
  // The gate keeps its holder alive while held.
  std::weak_ptr<int> weak = one;
  PKNPreventExternalOpen::beginFor(one);
  one.reset();
  EXPECT_FALSE(weak.expired());
  // The pointer from lock() lives until the end of this statement, so the object still exists
  // while endFor() looks for it. It goes right after, as the gate has dropped its own reference.
  PKNPreventExternalOpen::endFor(weak.lock().get());
  EXPECT_TRUE(weak.expired());
  EXPECT_FALSE(PKNPreventExternalOpen::isPrevented());
}

// Every way an action sheet can go gives the external-open gate back.
TEST(PreventGates, TheExternalOpenGateAnnouncesOnlyItsLastEnd) {
  std::vector<std::string> notices;
  auto& centre = platform::dispatch::NotificationCenter::Default();
  const auto note = [&](const platform::dispatch::Notification& n) { notices.push_back(n.name); };
  const auto a = centre.AddObserver(PKNPreventExternalOpen::preventingObjects().notificationBegin(), nullptr, nullptr, note);
  const auto b = centre.AddObserver(PKNPreventExternalOpen::notificationPreventExternalOpenEnd(), nullptr, nullptr, note);
  auto one = std::make_shared<int>(1), two = std::make_shared<int>(2);
  PKNPreventExternalOpen::beginFor(one);
  PKNPreventExternalOpen::beginFor(two);
  PKNPreventExternalOpen::endFor(one.get());
  // Two begins and one end have passed without a notice: this gate announces no begin, and an end
  // is silent while another holder remains.
  EXPECT_TRUE(notices.empty());
  PKNPreventExternalOpen::endFor(two.get());
  EXPECT_EQ(notices, (std::vector<std::string>{"PKNPreventExternalOpen.notificationPreventExternalOpenEnd"}));
}

TEST(BaseActionSheet, EveryDismissalGivesTheExternalOpenGateBack) {
  // One way for a sheet to go. The function gets both the scene and the sheet, because some ways
  // act on the screen or the presenter and others on the sheet itself.
  struct Way {
    const char* name;
    std::function<void(BaseScene&, PKNBaseUIActionSheet&)> go;
  };
  for (const Way& way : std::vector<Way>{
           {"a button", [](BaseScene&, PKNBaseUIActionSheet& s) { s.alert()->TriggerAction("Delete"); }},
           {"the cancel button", [](BaseScene&, PKNBaseUIActionSheet& s) { s.alert()->TriggerAction("Cancel"); }},
           {"escape", [](BaseScene& b, PKNBaseUIActionSheet&) { b.screen.Key("Escape"); }},
           {"a dismissal by the app", [](BaseScene& b, PKNBaseUIActionSheet&) { b.root->Dismiss(false); }},
           {"in code", [](BaseScene&, PKNBaseUIActionSheet& s) { s.dismissWithClickedButtonIndex(0, true); }},
           {"force-dismiss-modals", [](BaseScene&, PKNBaseUIActionSheet&) { UIApplicationKNUtils::forceDismissModals(); }},
       }) {
    // A new scene for each way, declared outside the inner block so that it and clicked outlive
    // the local sheet, whose callback refers to clicked.
    BaseScene b;
    std::vector<std::int64_t> clicked;
    {
      auto sheet = PKNBaseUIActionSheet::Make("Page");
      sheet->addButton("Delete", platform::ui::AlertAction::Style::kDestructive);
      sheet->addButton("Cancel", platform::ui::AlertAction::Style::kCancel);
      sheet->onClickedButton = [&clicked](std::int64_t i) { clicked.push_back(i); };
      sheet->showInView(*b.root);
      b.screen.Wait(1);
      // Checked while the sheet is up; without it the check after the dismissal would also pass
      // for a sheet that had never held the gate.
      ASSERT_TRUE(PKNPreventExternalOpen::isPrevented()) << way.name;
      EXPECT_EQ(PKNBaseUIActionSheet::visibleActionSheet(), sheet);
      way.go(b, *sheet);
      b.screen.Wait(1);
      EXPECT_FALSE(PKNPreventExternalOpen::isPrevented()) << way.name;
      EXPECT_EQ(PKNBaseUIActionSheet::visibleActionSheet(), nullptr) << way.name;
      EXPECT_EQ(b.root->presented_view_controller(), nullptr) << way.name;
    }
    // The ways may differ in whether they report a click, but none may report two.
    EXPECT_LE(clicked.size(), 1u) << way.name;
  }
  BaseScene b;
  // A sheet that ignores dismissVisibleActionSheet stays for it.
  auto stays = PKNBaseUIActionSheet::Make("Stays");
  stays->addButton("Cancel", platform::ui::AlertAction::Style::kCancel);
  stays->ignoreDismissVisibleActionSheet = true;
  stays->showInView(*b.root);
  b.screen.Wait(1);
  UIApplicationKNUtils::forceDismissModals();
  b.screen.Wait(1);
  EXPECT_TRUE(PKNPreventExternalOpen::isPrevented());
  // The flag covers the notice, not a dismissal in code. This closes the sheet and also returns
  // the gate, which is shared by the whole process and would otherwise stay held for later tests.
  stays->dismissWithClickedButtonIndex(stays->cancelButtonIndex(), false);
  b.screen.Wait(1);
  EXPECT_FALSE(PKNPreventExternalOpen::isPrevented());
}

// Agrees to any dismissal and counts the calls. One instance serves two popovers in the test
// below, so told adds up over both.
class PopoverDelegate final : public PKNPopoverControllerDelegate {
 public:
  bool popoverControllerShouldDismissPopover(PKNBaseUIPopoverController&) override {
    ++asked;
    return true;
  }
  void popoverControllerDidDismissPopover(PKNBaseUIPopoverController&) override { ++told; }
  int asked = 0, told = 0;
};

TEST(BasePopover, ItHoldsItselfTellsItsDelegateOnceAndGoesOnTheNoticesUnlessItIgnoresThem) {
  BaseScene b;
  auto source = std::make_shared<platform::ui::View>(platform::ui::Rect(100, 100, 40, 40));
  b.root->view()->AddSubview(source);
  auto delegate = std::make_shared<PopoverDelegate>();
  // The block below ends with just this weak pointer left, so from there on the popover lives by
  // its own hold.
  std::weak_ptr<PKNBaseUIPopoverController> weak;
  {
    auto content = std::make_shared<platform::ui::ViewController>();
    auto popover = PKNBaseUIPopoverController::Make(content);
    // The popover can be found from its content as soon as it is made, before it is shown.
    EXPECT_EQ(popoverAncestor(*content), popover);
    popover->setDelegate(delegate);
    popover->presentPopoverFromRect(source->bounds(), source, platform::ui::kArrowAny, false);
    weak = popover;
  }
  b.screen.Wait(1);
  ASSERT_FALSE(weak.expired()) << "a shown popover holds itself";
  EXPECT_EQ(PKNBaseUIPopoverController::visiblePopover(), weak.lock());
  // Dismissed in code: the delegate is told once, then the popover lets go.
  weak.lock()->dismissPopoverAnimated(false);
  b.screen.Wait(1);
  EXPECT_EQ(delegate->told, 1);
  EXPECT_TRUE(weak.expired());
  EXPECT_EQ(PKNBaseUIPopoverController::visiblePopover(), nullptr);

  // Not on screen: no did-dismiss, but the self-hold goes.
  {
    auto idle = PKNBaseUIPopoverController::Make(std::make_shared<platform::ui::ViewController>());
    idle->setDelegate(delegate);
    // The hold starts in Make(), not with the presentation. A popover that is made and not shown
    // therefore still needs a dismissal to let go of itself.
    EXPECT_TRUE(idle->retainsItself());
    idle->dismissPopoverAnimated(true);
    EXPECT_FALSE(idle->retainsItself());
  }
  // Still 1 from the first popover: a dismissal with nothing on screen does not reach the
  // delegate.
  EXPECT_EQ(delegate->told, 1);

  // One that ignores force dismissal survives both notices and the
  // application resigning.
  auto stubborn = PKNBaseUIPopoverController::Make(std::make_shared<platform::ui::ViewController>());
  stubborn->ignoreDismissVisiblePopover = true;
  stubborn->presentPopoverFromRect(source->bounds(), source, platform::ui::kArrowAny, false);
  b.screen.Wait(1);
  UIApplicationKNUtils::forceDismissPopovers();
  UIApplicationKNUtils::forceDismissModals();
  // Becoming inactive is the third event the popover must outlast. The state is then set back, so
  // the rest of the test runs in an active application.
  platform::ui::Application::Shared().SetState(platform::ui::Application::State::kInactive);
  platform::ui::Application::Shared().SetState(platform::ui::Application::State::kActive);
  b.screen.Wait(1);
  EXPECT_TRUE(stubborn->isPopoverVisible());
  // The flag is read when a notice arrives, not when the popover is shown, so clearing it on a
  // visible popover lets the next notice close it.
  stubborn->ignoreDismissVisiblePopover = false;
  UIApplicationKNUtils::forceDismissPopovers();
  b.screen.Wait(1);
  EXPECT_FALSE(stubborn->isPopoverVisible());
}

TEST(BasePopover, AHalfTurnKeepsItAndATurnToPortraitDismissesIt) {
  using platform::ui::Orientation;
  // A turn from one landscape to the other does not count as a change, one from landscape to
  // portrait does. The popover below follows the same distinction.
  EXPECT_FALSE(isEffectiveOrientationChange(Orientation::kLandscapeLeft, Orientation::kLandscapeRight));
  EXPECT_TRUE(isEffectiveOrientationChange(Orientation::kLandscapeLeft, Orientation::kPortrait));
  BaseScene b;
  auto source = std::make_shared<platform::ui::View>(platform::ui::Rect(100, 100, 40, 40));
  b.root->view()->AddSubview(source);
  auto popover = PKNBaseUIPopoverController::Make(std::make_shared<platform::ui::ViewController>());
  popover->orientationChangeBehavior = 1;
  popover->presentPopoverFromRect(source->bounds(), source, platform::ui::kArrowAny, false);
  b.screen.Wait(1);
  // The turn is reported straight to the popover; the screen itself keeps its size. The second
  // report starts from the orientation in which the first one ended.
  popover->didChangeOrientation(Orientation::kLandscapeLeft, Orientation::kLandscapeRight);
  b.screen.Wait(1);
  EXPECT_TRUE(popover->isPopoverVisible());
  popover->didChangeOrientation(Orientation::kLandscapeRight, Orientation::kPortrait);
  b.screen.Wait(1);
  EXPECT_FALSE(popover->isPopoverVisible());
}

TEST(BaseViewController, ForceDismissModalsTakesOnlyThoseThatAskForIt) {
  for (const bool asks : {false, true}) {
    BaseScene b;
    auto modal = std::make_shared<PKNBaseUIViewController>();
    modal->dismissOnForceDismissUIElement = asks;
    b.root->Present(modal, false);
    b.screen.Wait(1);
    UIApplicationKNUtils::forceDismissModals();
    b.screen.Wait(1);
    // One comparison covers both passes: the controller must be gone when it asked for that and
    // still presented when it did not.
    EXPECT_EQ(b.root->presented_view_controller() == nullptr, asks);
  }
}

}  // namespace
}  // namespace folivo
