// A standard prompt's curtain on the recording back end: it covers the
// container (also after a resize), fades in with the prompt over the
// animator's 0.4 s to 25 % black and out again on dismissal; a cancelled
// presentation leaves no curtain, a cancelled dismissal leaves it dimming.
#include "app/account/kn_standard_prompt_presentation_controller.h"

#include <gtest/gtest.h>

#include "platform/ui/recording_back_end.h"
#include "platform/ui/ui_test_support.h"

namespace app {
namespace {

namespace ui = platform::ui;

class Prompt : public ::testing::Test {
 protected:
  Prompt() {
    prompt_->set_preferred_content_size({320, 180});
    container_ = screen_.window();
  }
  ui::testing::ManualMainLoop main_;
  ui::RecordingBackEnd screen_{{1024, 768}};
  std::shared_ptr<ui::View> container_;
  std::shared_ptr<ui::ViewController> prompt_ = std::make_shared<ui::ViewController>();
};

TEST_F(Prompt, TheCurtainFadesInAndOutWithThePrompt) {
  bool presented = false;
  auto presentation = KNStandardPromptPresentation::present(prompt_, *container_, [&] { presented = true; });
  ui::View& curtain = presentation->presentationController().curtainView();
  EXPECT_EQ(curtain.superview(), container_.get());
  EXPECT_EQ(curtain.background_color(), KNStandardPromptPresentationController::curtainViewColor());
  EXPECT_DOUBLE_EQ(curtain.background_color().alpha, 0.25);
  EXPECT_DOUBLE_EQ(curtain.presentation_alpha(), 0);
  main_.loop.AdvanceBy(0.2);
  EXPECT_GT(curtain.presentation_alpha(), 0);
  EXPECT_LT(curtain.presentation_alpha(), 1);
  EXPECT_FALSE(presented);
  main_.loop.AdvanceBy(0.25);
  EXPECT_DOUBLE_EQ(curtain.presentation_alpha(), 1);
  EXPECT_TRUE(presented);
  EXPECT_TRUE(presentation->presented());
  EXPECT_EQ(prompt_->view()->frame(), ui::Rect(352, 294, 320, 180));
  // Prompt over curtain.
  EXPECT_EQ(container_->subviews().back().get(), prompt_->view());

  // The container grows: the curtain still covers it.
  container_->set_frame({0, 0, 1280, 800});
  container_->LayoutIfNeeded();
  EXPECT_EQ(curtain.frame(), container_->bounds());

  bool dismissed = false;
  presentation->dismiss([&] { dismissed = true; });
  main_.loop.AdvanceBy(0.2);
  EXPECT_LT(curtain.presentation_alpha(), 1);
  main_.loop.AdvanceBy(0.25);
  EXPECT_TRUE(dismissed);
  EXPECT_EQ(curtain.superview(), nullptr);
  EXPECT_EQ(prompt_->view()->superview(), nullptr);
}

TEST_F(Prompt, CancelledTransitions) {
  KNStandardPromptPresentationController controller(prompt_, nullptr);
  EXPECT_DOUBLE_EQ(controller.curtainView().alpha(), 0);
  controller.presentationTransitionWillBegin(*container_, 0.4);
  main_.loop.AdvanceBy(0.1);
  controller.presentationTransitionDidEnd(false);
  EXPECT_EQ(controller.curtainView().superview(), nullptr);

  controller.presentationTransitionWillBegin(*container_, 0.4);
  main_.loop.AdvanceBy(0.5);
  controller.presentationTransitionDidEnd(true);
  controller.dismissalTransitionWillBegin(0.4);
  main_.loop.AdvanceBy(0.1);
  controller.dismissalTransitionDidEnd(false);
  EXPECT_EQ(controller.curtainView().superview(), container_.get());
  main_.loop.AdvanceBy(0.5);
  EXPECT_DOUBLE_EQ(controller.curtainView().alpha(), 1);
}

}  // namespace
}  // namespace app
