// The standard prompt's coming and going on the manual clock: a
// presentation starts faded out at 1.25 with its top at the container's
// top and rests, after 0.4 s, where the presentation controller put it;
// a dismissal ends faded out at 0.75 with its bottom at the container's
// bottom; an animation cut short completes the transition unfinished.
#include "app/tools/kn_standard_prompt_presentation_animation_controller.h"

#include <gtest/gtest.h>

#include "platform/ui/ui_test_support.h"

namespace app {
namespace {

namespace ui = platform::ui;

class Transition final : public KNTransitionContext {
 public:
  std::shared_ptr<ui::View> presentedView() const override { return presented; }
  std::shared_ptr<ui::View> dismissedView() const override { return dismissed; }
  ui::View& containerView() const override { return *container; }
  ui::Rect finalFrameForPresentedView() const override { return rest; }
  void completeTransition(bool finished) override { completions.push_back(finished); }

  std::shared_ptr<ui::View> presented, dismissed;
  std::shared_ptr<ui::View> container = std::make_shared<ui::View>(ui::Rect{0, 0, 800, 600});
  ui::Rect rest{250, 200, 300, 200};
  std::vector<bool> completions;
};

class PromptAnimation : public ::testing::Test {
 protected:
  ui::testing::ManualMainLoop m_;
  KNStandardPromptPresentationAnimationController controller_;
};

TEST_F(PromptAnimation, APresentationDropsInFromTheTop) {
  auto transition = std::make_shared<Transition>();
  transition->presented = std::make_shared<ui::View>();
  EXPECT_EQ(controller_.transitionDuration(*transition), 0.4);
  controller_.animateTransition(transition);
  const auto& prompt = *transition->presented;
  EXPECT_EQ(prompt.superview(), transition->container.get());
  EXPECT_EQ(prompt.presentation_alpha(), 0);
  EXPECT_NEAR(prompt.presentation_frame().y(), 0, 1e-6);
  EXPECT_NEAR(prompt.presentation_frame().width(), 300 * 1.25, 1e-6);
  m_.loop.AdvanceBy(0.39);
  EXPECT_TRUE(transition->completions.empty());
  m_.loop.AdvanceBy(0.02);
  EXPECT_EQ(transition->completions, std::vector<bool>{true});
  EXPECT_EQ(prompt.presentation_alpha(), 1);
  EXPECT_EQ(prompt.frame(), transition->rest);
}

TEST_F(PromptAnimation, ADismissalFallsToTheBottom) {
  auto transition = std::make_shared<Transition>();
  transition->dismissed = std::make_shared<ui::View>(transition->rest);
  transition->container->AddSubview(transition->dismissed);
  controller_.animateTransition(transition);
  m_.loop.AdvanceBy(0.41);
  EXPECT_EQ(transition->completions, std::vector<bool>{true});
  const auto& prompt = *transition->dismissed;
  EXPECT_EQ(prompt.presentation_alpha(), 0);
  EXPECT_NEAR(prompt.frame().MaxY(), 600, 1e-6);
  EXPECT_NEAR(prompt.frame().width(), 300 * 0.75, 1e-6);
  EXPECT_NEAR(prompt.frame().MidX(), 400, 1e-6);
}

TEST_F(PromptAnimation, NeitherViewStillCompletes) {
  auto transition = std::make_shared<Transition>();
  controller_.animateTransition(transition);
  m_.loop.AdvanceBy(0.41);
  EXPECT_EQ(transition->completions, std::vector<bool>{true});
}

TEST_F(PromptAnimation, AnAnimationCutShortCompletesUnfinished) {
  auto transition = std::make_shared<Transition>();
  transition->presented = std::make_shared<ui::View>();
  controller_.animateTransition(transition);
  m_.loop.AdvanceBy(0.1);
  ui::View::Animate(0.1, [&] { transition->presented->set_alpha(0.5); });
  m_.loop.AdvanceBy(0.5);
  ASSERT_EQ(transition->completions.size(), 1u);
  EXPECT_FALSE(transition->completions[0]);
}

}  // namespace
}  // namespace app
