// Application access, the frontmost searches, presentation with
// breadcrumbs and pinned passthrough views, and the navigation base's
// notifications.
#include <gtest/gtest.h>

#include <thread>

#include "platform/ui/alert_controller.h"
#include "platform/ui/application.h"
#include "platform/ui/popover_presentation_controller.h"
#include "platform/ui/recording_back_end.h"
#include "platform/ui/ui_test_support.h"
#include "pods/building-blocks/breadcrumb_log.h"
#include "pods/building-blocks/test_folders.h"
#include "pods/building-blocks/ui/extension_api_support.h"
#include "pods/building-blocks/ui/navigation_base.h"
#include "pods/building-blocks/ui/view_controller_utilities.h"

namespace pods {
namespace {

namespace ui = platform::ui;

// Two empty types, told apart by class name in the breadcrumb texts that the tests expect.
class ListController : public ui::ViewController {};
class DetailController : public ui::ViewController {};

// A window with a root controller, made the application's key window for the length of one test.
// The loop is declared before the screen, so it exists first and is destroyed last.
struct PresentationScene {
  ui::testing::ManualMainLoop m;
  ui::RecordingBackEnd screen{{1024, 768}};
  std::shared_ptr<ui::ViewController> root = std::make_shared<ListController>();
  PresentationScene() {
    screen.window()->set_root_view_controller(root);
    ui::Application::Shared().set_key_window(screen.window());
    // Lets the loop take in the new root before the test begins.
    m.loop.AdvanceBy(1);
  }
  // The application outlives the test, so its key window is cleared here. Tests that expect no
  // root depend on this.
  ~PresentationScene() { ui::Application::Shared().set_key_window(nullptr); }
  // Moves the manual loop forward so that a presentation or dismissal just begun is complete.
  // Leaving it out, as one test does on purpose, shows the state in between.
  void Settle() { m.loop.AdvanceBy(1); }
};

TEST(BBApplicationAccess, TheRootTheIdleTimerAndOpeningURLsGoThroughTheApplication) {
  // Has to come before the scene is made, since the scene sets the key window.
  EXPECT_EQ(BBExtensionAPIOnlySupport::shared().rootViewController(), nullptr);  // no window yet
  PresentationScene s;
  auto& access = BBExtensionAPIOnlySupport::shared();
  EXPECT_EQ(access.rootViewController(), s.root.get());
  access.setIdleTimerDisabled(true);
  EXPECT_TRUE(ui::Application::Shared().idle_timer_disabled);
  // The flags live in the shared Application, so each is put back for the tests that follow.
  access.setIdleTimerDisabled(false);
  access.setStatusBarHidden(true);
  EXPECT_TRUE(ui::Application::Shared().status_bar_hidden);
  access.setStatusBarHidden(false);
  // Filled by the completions. They run before openURL returns, so no loop step is needed before
  // the comparison.
  std::vector<bool> answers;
  access.openURL("https://example.org/a;b", [&](bool opened) { answers.push_back(opened); });
  // From here on the back end refuses to open URLs, which makes the second answer false.
  s.screen.set_opens_urls(false);
  access.openURL("mailto:x@example.org", [&](bool opened) { answers.push_back(opened); });
  // A null completion must be skipped, not called; the list of answers therefore stays at two.
  access.openURL("file:///nothing", nullptr);
  // The real answer (it used to be yes whatever happened).
  EXPECT_EQ(answers, (std::vector<bool>{true, false}));
  // The semicolon must arrive unchanged, as part of the URL.
  EXPECT_EQ(s.screen.opened_urls().front(), "https://example.org/a;b");
}

TEST(BBApplicationAccess, RacingFirstCallsGetOneInstance) {
  // Each thread writes its own slot, so the threads share nothing but the call being tested.
  BBExtensionAPIOnlySupport* seen[2] = {};
  std::thread a([&] { seen[0] = &BBExtensionAPIOnlySupport::shared(); });
  std::thread b([&] { seen[1] = &BBExtensionAPIOnlySupport::shared(); });
  // Both joins come before the comparison, which makes the two writes visible here.
  a.join();
  b.join();
  EXPECT_EQ(seen[0], seen[1]);
}

TEST(BBPresentation, TheFrontmostSearches) {
  PresentationScene s;
  auto alert = ui::AlertController::Make("t", "m");
  s.root->Present(alert, false);
  s.Settle();
  // The two searches part here: the alert is the frontmost controller presented, but it can't be a
  // parent, so the root remains the one to present from.
  EXPECT_EQ(frontmostPresentedViewController(), alert.get());
  EXPECT_EQ(frontmostParentForPresentingViewController(), s.root.get());
  // Clears the root, so that it can present again below.
  alert->Dismiss(false);
  s.Settle();
  // A presenting B, B being dismissed: both searches stop at A.
  auto a = std::make_shared<DetailController>();
  auto b = std::make_shared<ListController>();
  s.root->Present(a, false);
  s.Settle();
  a->Present(b, false);
  s.Settle();
  EXPECT_EQ(frontmostPresentedViewController(), b.get());
  // Animated and not settled, so b is still on its way out while the next two checks run.
  b->Dismiss(true);
  EXPECT_EQ(frontmostPresentedViewController(), a.get());
  EXPECT_EQ(frontmostParentForPresentingViewController(), a.get());
  // Completes the dismissal, so that a is free to present the popover.
  s.Settle();
  // A popover is never a parent; what it presents is never visited.
  auto popover = std::make_shared<DetailController>();
  // The style is set before the popover's presentation controller is asked for and given its
  // source view.
  popover->modal_presentation_style = ui::PresentationStyle::kPopover;
  popover->popover_presentation_controller()->set_source_view(a->shared_view());
  a->Present(popover, false);
  s.Settle();
  // The refusals follow the kind of controller: popover and alert are turned down, while a,
  // presented in the ordinary way, is accepted.
  EXPECT_FALSE(canBeParent(*popover));
  EXPECT_FALSE(canBeParent(*alert));
  EXPECT_TRUE(canBeParent(*a));
  // The popover is the frontmost presented, yet the parent found is the controller beneath it.
  EXPECT_EQ(frontmostParentForPresentingViewController(), a.get());
  EXPECT_EQ(frontmostPresentedViewController(), popover.get());
  // Ancestry: outermost first; alone when nobody presents it.
  EXPECT_EQ(controllerAncestry(*popover), (std::vector<ui::ViewController*>{s.root.get(), a.get(), popover.get()}));
  // Never presented, so its ancestry is itself and nothing more.
  auto alone = std::make_shared<ListController>();
  EXPECT_EQ(controllerAncestry(*alone), std::vector<ui::ViewController*>{alone.get()});
}

TEST(BBPresentation, ABreadcrumbNamesWhatFromWhereOverWhich) {
  PresentationScene s;
  auto navigation = std::make_shared<ui::NavigationController>(std::make_shared<ListController>());
  // The source path is cut down to its file name, and a navigation controller lists its stack in
  // brackets. The DetailController is a temporary used for its type name and isn't presented.
  EXPECT_EQ(PresentationBreadcrumb(*navigation, DetailController(), "/src/app/Screens/Library.cpp", 42),
            "Presenting DetailController(Library.cpp:42) from NavigationController:[ListController]");
  auto a = std::make_shared<DetailController>();
  s.root->Present(a, false);
  s.Settle();
  // The root comes first, then the controller it presents, each followed by a colon.
  EXPECT_EQ(PresentationBreadcrumb(*a, ListController(), "x.cpp", 7),
            "Presenting ListController(x.cpp:7) from ListController:DetailController:");
}

TEST(BBPresentation, PresentingGoesToTheFrontmostParentAndKeepsThePassthroughViews) {
  testing::TestFolders folders;
  PresentationScene s;
  // Not on the screen: nobody presents it. It serves as the receiver only.
  auto a = std::make_shared<DetailController>();
  // The receiver names the ancestry; the frontmost parent presents.
  presentViewController(*a, std::make_shared<ListController>(), true, __FILE__, __LINE__, false);
  s.Settle();
  // The root has presented the new controller, although the call named a.
  EXPECT_EQ(s.root->presented_view_controller() != nullptr, true);
  // Frees the root for the cases below.
  s.root->Dismiss(false);
  s.Settle();
  // Passthrough views are tried with and without a breadcrumb, so that keeping them can't depend
  // on writing one. The last case starts with no views at all.
  const struct {
    bool breadcrumb;
    bool with_views;
  } kCases[] = {{true, true}, {false, true}, {false, false}};
  for (const auto& c : kCases) {
    auto popover = std::make_shared<DetailController>();
    popover->modal_presentation_style = ui::PresentationStyle::kPopover;
    auto* pc = popover->popover_presentation_controller();
    pc->set_source_view(s.root->shared_view());
    // Held by the test and added to the root's view, so it is a live view when it is named as a
    // passthrough.
    auto pinned = std::make_shared<ui::View>();
    s.root->view()->AddSubview(pinned);
    if (c.with_views) pc->set_passthrough_views({pinned});
    // Comes after the views are assigned, because the set in place at this call is the one to be
    // kept.
    frontmostPresentViewController(popover, c.breadcrumb, "x.cpp", 1, false);
    // Whatever is assigned later is set back.
    pc->set_passthrough_views({std::make_shared<ui::View>(), pinned});
    s.Settle();
    // The assignment above put in two views. A count of 1, or of 0 in the last case, can only mean
    // that the earlier set was restored.
    EXPECT_EQ(pc->passthrough_views().size(), c.with_views ? 1u : 0u);
    // Each case presents from the same root, so its popover has to be gone before the next round.
    popover->Dismiss(false);
    s.Settle();
  }
}

TEST(BBPresentation, NothingIsPresentedWithoutARootAndSwapReplacesTheTop) {
  // Only a loop and no scene: the application has no key window, so there is no root to present
  // from.
  ui::testing::ManualMainLoop m;
  bool completed = false;
  frontmostPresentViewController(std::make_shared<ListController>(), false, "x.cpp", 1, false,
                                 [&] { completed = true; });
  m.loop.AdvanceBy(1);
  // Checked after the loop has run, so a completion that was merely delayed would show up too.
  EXPECT_FALSE(completed);
  auto first = std::make_shared<ListController>(), second = std::make_shared<ListController>(),
       third = std::make_shared<ListController>();
  std::shared_ptr<ui::ViewController> next = std::make_shared<DetailController>();
  ui::NavigationController navigation;
  navigation.SetViewControllers({first, second, third}, false);
  // Only the top is exchanged: third gives way to next, while first and second keep their places.
  swapTopViewControllerWith(navigation, next, false);
  EXPECT_EQ(navigation.view_controllers(), (std::vector<std::shared_ptr<ui::ViewController>>{first, second, next}));
  // With nothing to replace, the swap simply puts the controller on the stack.
  ui::NavigationController empty;
  empty.SetViewControllers({}, false);
  swapTopViewControllerWith(empty, next, false);
  EXPECT_EQ(empty.view_controllers().size(), 1u);
}

// --- the navigation base

class Recorder : public BBPushPopNotifyingNavigationControllerDelegate {
 public:
  // One entry for each call, in order of arrival; the tests compare the order as well as the
  // contents.
  std::vector<std::string> log;
  // Keyed by address, so that the expected logs can be written with letters.
  std::map<const ui::ViewController*, std::string> names;
  // Looks before indexing, because operator[] would add an empty name for an unknown controller.
  std::string Name(ui::ViewController& c) { return names.count(&c) ? names[&c] : "?"; }
  void willPushViewController(NavigationController&, ViewController& c, bool) override { log.push_back("willPush " + Name(c)); }
  void didPushViewController(NavigationController&, ViewController& c, bool) override { log.push_back("didPush " + Name(c)); }
  void willPopViewController(NavigationController&, ViewController& c, bool) override { log.push_back("willPop " + Name(c)); }
  void didPopViewController(NavigationController&, ViewController& c, bool) override { log.push_back("didPop " + Name(c)); }
  void willBecomeTopViewController(NavigationController&, ViewController& c, bool) override { log.push_back("willTop " + Name(c)); }
  void didBecomeTopViewController(NavigationController&, ViewController& c, bool) override { log.push_back("didTop " + Name(c)); }
};

class DidOnly : public BBPushPopNotifyingNavigationControllerDelegate {
 public:
  // Only two methods are overridden below; the others keep the empty bodies of the base and leave
  // no trace here.
  std::vector<std::string> log;
  void didPushViewController(NavigationController&, ViewController&, bool) override { log.push_back("didPush"); }
  void didBecomeTopViewController(NavigationController&, ViewController&, bool) override { log.push_back("didTop"); }
};

TEST(BBNavigationBase, EveryStackChangeIsWrappedInItsNotifications) {
  ui::testing::ManualMainLoop m;
  auto a = std::make_shared<ListController>(), b = std::make_shared<ListController>(),
       c = std::make_shared<ListController>(), d = std::make_shared<ListController>();
  auto recorder = std::make_shared<Recorder>();
  recorder->names = {{a.get(), "A"}, {b.get(), "B"}, {c.get(), "C"}, {d.get(), "D"}};
  auto navigation = std::make_shared<BBPushPopNotifyingNavigationController>(a);
  // The navigation controller holds its delegate weakly, so it is the local variable that keeps
  // the recorder alive.
  navigation->delegate = recorder;
  // Clears the log first, so each result holds one change only and plain calls between the checks
  // don't disturb it. The log is returned as a copy.
  const auto run = [&](const std::function<void()>& change) {
    recorder->log.clear();
    change();
    m.loop.AdvanceBy(1);
    return recorder->log;
  };
  using Log = std::vector<std::string>;
  // A stack of one: the pop is still told, with no new top but the old.
  EXPECT_EQ(run([&] { EXPECT_EQ(navigation->popViewControllerAnimated(false), nullptr); }),
            (Log{"willPop A", "didTop A", "didPop A"}));
  // The notifications nest: becoming the top lies between willPush and didPush.
  EXPECT_EQ(run([&] { navigation->pushViewController(b, false); }), (Log{"willPush B", "willTop B", "didTop B", "didPush B"}));
  // Replacing the list reports only the new top. C and D arrive without a push being told.
  EXPECT_EQ(run([&] { navigation->setViewControllers({a, b, c, d}, false); }), (Log{"willTop D", "didTop D"}));
  // D leaves and C, the one beneath it, is announced before the pop and confirmed after it.
  EXPECT_EQ(run([&] { navigation->popViewControllerAnimated(false); }), (Log{"willPop D", "willTop C", "didTop C", "didPop D"}));
  // Pop to the top itself: no pops.
  EXPECT_EQ(run([&] { navigation->popToViewController(c.get(), false); }), (Log{"willTop C", "didTop C"}));
  // Puts D back, so the stack is A, B, C, D and the next step has two controllers to remove.
  navigation->pushViewController(d, false);
  // Both wills come before any change and both dids after the last, each group topmost first.
  EXPECT_EQ(run([&] { navigation->popToViewController(b.get(), false); }),
            (Log{"willPop D", "willPop C", "willTop B", "didTop B", "didPop D", "didPop C"}));
  // The stack is A, B, C again, which gives the pop to the root two controllers to report.
  navigation->pushViewController(c, false);
  EXPECT_EQ(run([&] { navigation->popToRootViewControllerAnimated(false); }),
            (Log{"willPop C", "willPop B", "willTop A", "didTop A", "didPop C", "didPop B"}));
  // A delegate of the did-methods only hears those; one that does not adopt
  // the protocol hears nothing of it.
  auto did_only = std::make_shared<DidOnly>();
  // Replaces the recorder, which hears nothing from here on.
  navigation->delegate = did_only;
  navigation->pushViewController(b, false);
  // The top is reported before the push is, the same order as in the full log above.
  EXPECT_EQ(did_only->log, (std::vector<std::string>{"didTop", "didPush"}));
  // An ordinary delegate without the finer protocol. The cast to that protocol gives null, and the
  // pop goes ahead unannounced.
  auto plain = std::make_shared<BBNavigationControllerDelegate>();
  navigation->delegate = plain;
  recorder->log.clear();
  navigation->popViewControllerAnimated(false);
  EXPECT_TRUE(recorder->log.empty());
}

TEST(BBNavigationBase, ABarAnswersAnEventWithTheButtonThatWonIt) {
  // Made with make_shared because a hit calls shared_from_this on the button.
  auto button = std::make_shared<BBNoSlopUIButton>(ui::Rect(0, 0, 44, 44));
  auto bar = std::make_shared<BBNoSlopUINavigationBar>();
  // Much wider than the button, so the point (200, 10) lies in the bar but outside the button.
  bar->set_frame({0, 0, 320, 44});
  // The hit writes time 5.0 and the button into the shared record, on which the following lines
  // depend.
  EXPECT_EQ(button->HitTestAt({10, 10}, 5.0), button.get());
  EXPECT_EQ(bar->HitTestAt({200, 10}, 5.0), button.get());  // the same event
  // The time differs from the recorded 5.0, so the bar tests the point against itself and wins.
  EXPECT_EQ(bar->HitTestAt({200, 10}, 5.25), bar.get());    // a new one tests again
  EXPECT_EQ(button->HitTestAt({100, 100}, 6.0), nullptr);   // a miss keeps the record
  // The view is still the button and its time still 5.0, although the last test was at 6.0.
  EXPECT_EQ(NoSlopHitRecord().view.get(), button.get());
  // The point misses the button, but 5.0 is the recorded event, so the record answers before any
  // geometry is tested.
  EXPECT_EQ(button->HitTestAt({100, 100}, 5.0), button.get());
  // The record belongs to the whole process. Resetting it releases the button and keeps this win
  // from answering in another test.
  NoSlopHitRecord() = {};
}

}  // namespace
}  // namespace pods
