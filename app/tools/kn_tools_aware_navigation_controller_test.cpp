/*
 * Runs the tool stack with small screens whose bars are compared by address, and checks that the
 * bar area holds the top screen's bar after each push, pop, replacement and Back press. One kind
 * of screen logs what it is asked, so a test can tell which screen on the stack a question
 * reached; the other keeps the protocol's default answers. The last test needs no stack: it checks
 * the transition durations and the tool error.
 */
#include "app/tools/kn_tools_aware_navigation_controller.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "app/tools/kn_tool.h"

namespace app {
namespace {

// A tool screen with a bar of its own that notes the questions it hears.
class ToolScreen : public platform::ui::ViewController, public KNToolsAwareProtocol {
 public:
  // One flag sets both answers: true takes the comment tool and keeps the switcher closed, false
  // refuses every tool and lets the switcher open.
  explicit ToolScreen(bool takes_tools = true) : takes_tools_(takes_tools) {}
  std::shared_ptr<platform::ui::View> topBarView() override { return bar_; }
  void willShowToolSwitcher() override { heard.push_back("willShowToolSwitcher"); }
  bool canChooseTool(const KNTool& tool, std::optional<platform::Error>* error) override {
    heard.push_back("canChooseTool");
    // Only a screen that takes no tools fills in the error; one that takes the comment tool but
    // refuses another leaves it untouched.
    if (!takes_tools_ && error) *error = platform::Error(KNAppErrorDomain, KNAppErrorAlreadyHandled);
    // Tools are compared by address, which relies on KNTool::comment() returning the same object
    // on each call.
    return takes_tools_ && &tool == &KNTool::comment();
  }
  void chooseTool(const KNTool&) override { heard.push_back("chooseTool"); }
  // Not noted in heard, so a test comparing the whole list must not expect an entry for it.
  bool shouldPreventShowingToolSwitcher() override { return takes_tools_; }

  std::vector<std::string> heard;
  // Made once and never replaced, so a test can compare its raw address for as long as the screen
  // lives.
  const std::shared_ptr<platform::ui::View> bar_ = std::make_shared<platform::ui::View>();

 private:
  bool takes_tools_;
};

// Answers none of the optional questions.
class QuietScreen : public platform::ui::ViewController, public KNToolsAwareProtocol {
 public:
  std::shared_ptr<platform::ui::View> topBarView() override { return bar_; }
  const std::shared_ptr<platform::ui::View> bar_ = std::make_shared<platform::ui::View>();
};

// What the bar area holds: the one bar shown.
platform::ui::View* Shown(KNToolsAwareNavigationController& nav) {
  const auto& views = nav.topBarView()->subviews();
  // A non-fatal check: with two bars in the area the test is marked failed, yet the first bar is
  // still returned and the run goes on.
  EXPECT_LE(views.size(), 1u);
  return views.empty() ? nullptr : views.front().get();
}

TEST(ToolsAwareNavigation, TheRootsBarIsInPlaceAtOnce) {
  auto root = std::make_shared<ToolScreen>();
  KNToolsAwareNavigationController nav(root);
  nav.topBarView()->set_frame({{0, 0}, {320, 50}});
  EXPECT_EQ(Shown(nav), root->bar_.get());
  EXPECT_EQ(nav.view_controllers().size(), 1u);
  // The area itself stays the same view for the whole run.
  const auto area = nav.topBarView();
  nav.pushViewController(std::make_shared<ToolScreen>(), false);
  EXPECT_EQ(nav.topBarView(), area);
}

TEST(ToolsAwareNavigation, PushPopAndReplaceSwapTheBarAtOnce) {
  auto first = std::make_shared<ToolScreen>();
  auto second = std::make_shared<ToolScreen>();
  auto third = std::make_shared<QuietScreen>();
  KNToolsAwareNavigationController nav;
  // The area has its size before the first bar arrives, so each step can check that the bar was
  // fitted to 400 by 60.
  nav.topBarView()->set_frame({{0, 0}, {400, 60}});
  EXPECT_EQ(Shown(nav), nullptr);

  // shown is null when the area must be empty, which also skips the size check; depth is the
  // number of screens left on the stack after the step.
  struct Step {
    const char* label;
    std::function<void()> act;
    platform::ui::View* shown;
    std::size_t depth;
  };
  // The steps share one stack and build on each other, so their order matters. The replacement
  // puts second below third, which is why popping to the root then brings second's bar and not
  // first's.
  const std::vector<Step> steps = {
      {"push the first", [&] { nav.pushViewController(first, true); }, first->bar_.get(), 1},
      {"push the second", [&] { nav.pushViewController(second, true); }, second->bar_.get(), 2},
      {"pop", [&] { nav.popViewControllerAnimated(true); }, first->bar_.get(), 1},
      {"replace", [&] { nav.setViewControllers({second, third}, true); }, third->bar_.get(), 2},
      {"pop to the root", [&] { nav.popToRootViewControllerAnimated(true); }, second->bar_.get(), 1},
      {"replace with nothing", [&] { nav.setViewControllers({}, false); }, nullptr, 0},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.label);
    step.act();
    EXPECT_EQ(Shown(nav), step.shown);
    EXPECT_EQ(nav.view_controllers().size(), step.depth);
    // Without animation: the bar is in the area's bounds now.
    if (step.shown) {
      EXPECT_EQ(step.shown->frame().size.width, 400);
      EXPECT_EQ(step.shown->frame().size.height, 60);
    }
  }
  // A bar that left is in no view any more.
  EXPECT_EQ(first->bar_->superview(), nullptr);
  // third's bar left through the pop to the root, while first's left through the replacement, so
  // both ways out are covered.
  EXPECT_EQ(third->bar_->superview(), nullptr);
}

// The navigation bar's back button pops as popViewControllerAnimated does:
// the screen beneath brings its bar back, and the popped screen's bar (whose
// buttons act on that screen, gone) leaves.
TEST(ToolsAwareNavigation, TheBarsBackButtonSwapsTheBarAsAPopDoes) {
  auto first = std::make_shared<ToolScreen>();
  auto second = std::make_shared<ToolScreen>();
  auto nav = std::make_shared<KNToolsAwareNavigationController>(first);
  nav->topBarView()->set_frame({{0, 0}, {400, 60}});
  nav->pushViewController(second, false);
  // Fatal, because the checks after the Back press mean nothing unless second's bar was in place
  // before it.
  ASSERT_EQ(Shown(*nav), second->bar_.get());
  platform::ui::BarView* bar = nav->navigation_bar();
  bar->set_frame({0, 0, 400, platform::ui::BarView::kHeight});
  bar->LayoutIfNeeded();
  const auto items = bar->ItemFrames();
  // Found by its title, so the test does not depend on where the bar places the button.
  const auto back = std::find_if(items.begin(), items.end(), [](const auto& i) { return i.first->title() == "Back"; });
  // Must stop the test on failure, since the iterator is dereferenced next.
  ASSERT_NE(back, items.end());
  back->first->Trigger();
  EXPECT_EQ(nav->top_view_controller(), first.get());
  EXPECT_EQ(Shown(*nav), first->bar_.get());
  EXPECT_EQ(second->bar_->superview(), nullptr);
}

TEST(ToolsAwareNavigation, AScreenWithoutTheToolProtocolIsIgnored) {
  auto root = std::make_shared<ToolScreen>();
  KNToolsAwareNavigationController nav(root);
  nav.pushViewController(std::make_shared<platform::ui::ViewController>(), false);
  nav.pushViewController(nullptr, false);
  EXPECT_EQ(nav.view_controllers().size(), 1u);
  EXPECT_EQ(nav.top_view_controller(), root.get());
  EXPECT_EQ(Shown(nav), root->bar_.get());
}

TEST(ToolsAwareNavigation, QuestionsGoToTheTopScreen) {
  // The two screens answer in opposite ways, so the answer itself tells who was asked: root
  // refuses the comment tool, top takes it.
  auto root = std::make_shared<ToolScreen>(false);
  auto top = std::make_shared<ToolScreen>(true);
  KNToolsAwareNavigationController nav(root);
  nav.pushViewController(top, false);
  std::optional<platform::Error> error;
  EXPECT_TRUE(nav.canChooseTool(KNTool::comment(), &error));
  // top refuses the edit tool without giving an error, so error is still empty when root is asked
  // after the pop.
  EXPECT_FALSE(nav.canChooseTool(KNTool::edit(), &error));
  nav.chooseTool(KNTool::comment());
  nav.willShowToolSwitcher();
  EXPECT_TRUE(nav.shouldPreventShowingToolSwitcher());
  EXPECT_EQ(top->heard, (std::vector<std::string>{"canChooseTool", "canChooseTool", "chooseTool",
                                                   "willShowToolSwitcher"}));
  // Checked before the pop, because from then on root is the one being asked.
  EXPECT_TRUE(root->heard.empty());
  nav.popViewControllerAnimated(false);
  EXPECT_FALSE(nav.canChooseTool(KNTool::comment(), &error));
  // Filled by root's refusal, which shows that the stack passes the caller's error pointer through
  // to the screen.
  ASSERT_TRUE(error);
  EXPECT_EQ(error->domain(), KNAppErrorDomain);
  EXPECT_EQ(error->code(), KNAppErrorAlreadyHandled);
}

TEST(ToolsAwareNavigation, AnEmptyStackOrAQuietScreenAnswersNo) {
  KNToolsAwareNavigationController empty;
  std::optional<platform::Error> error;
  EXPECT_FALSE(empty.canChooseTool(KNTool::comment(), &error));
  // With no screen to ask, the refusal comes without a reason, so a caller cannot count on an
  // error whenever the answer is false.
  EXPECT_FALSE(error);
  EXPECT_FALSE(empty.shouldPreventShowingToolSwitcher());
  // These two have no result to check; it is enough that they return with no top screen.
  empty.chooseTool(KNTool::comment());
  empty.willShowToolSwitcher();

  // Here a top screen exists but keeps the protocol's defaults, and the outcome must match that of
  // the empty stack.
  KNToolsAwareNavigationController quiet(std::make_shared<QuietScreen>());
  EXPECT_FALSE(quiet.canChooseTool(KNTool::comment(), &error));
  EXPECT_FALSE(error);
  EXPECT_FALSE(quiet.shouldPreventShowingToolSwitcher());
}

TEST(PrimaryTransitions, AnimatedOnesTakeTheBarDuration) {
  using T = KNPrimaryViewControllerTransition;
  EXPECT_EQ(KNPrimaryViewControllerTransitionDuration(T::KNPrimaryViewControllerTransitionNone), 0);
  EXPECT_EQ(KNPrimaryViewControllerTransitionDuration(T::KNPrimaryViewControllerTransitionCrossDissolve), 0.35);
  EXPECT_EQ(KNPrimaryViewControllerTransitionDuration(T::KNPrimaryViewControllerTransitionSlideFromRight), 0.35);
  EXPECT_EQ(KNPrimaryViewControllerTransitionDuration(T::KNPrimaryViewControllerTransitionSlideFromLeft), 0.35);
  // The enum's underlying type is fixed as long, so 7 is a valid value without an enumerator; it
  // must last 0 seconds.
  EXPECT_EQ(KNPrimaryViewControllerTransitionDuration(static_cast<T>(7)), 0);
  const platform::Error error = KNToolUnavailableError("No document is open.", "Open one first.");
  EXPECT_EQ(error.code(), KNAppErrorToolUnavailable);
  ASSERT_TRUE(error.UserInfoEntry<std::string>(KNLocalizedDescriptionKey));
  EXPECT_EQ(*error.UserInfoEntry<std::string>(KNLocalizedFailureReasonKey), "Open one first.");
}

}  // namespace
}  // namespace app
