/*
 * Shows a prompt over a dimming curtain and takes it away again, with both moving in step. The
 * presentation drives two parts for each transition: the controller, which fades the curtain, and
 * the animator, which moves the prompt through a Context. When the animator completes the Context,
 * its callback settles the curtain, updates presented_ and then runs the caller's completion. The
 * curtain goes in before the animator starts, which keeps it beneath the prompt.
 */
#include "app/account/kn_standard_prompt_presentation_controller.h"

#include <utility>

namespace app {

namespace ui = platform::ui;

namespace {

ui::AnimationOptions promptCurve() {
  // The prompt animator's spring, so that curtain and prompt move as one.
  ui::AnimationOptions spring;
  // Damping of 1 lets the spring settle without overshooting.
  spring.spring_damping = 1.0;
  spring.spring_velocity = 0;
  return spring;
}

}  // namespace

KNStandardPromptPresentationController::KNStandardPromptPresentationController(
    std::shared_ptr<ui::ViewController> presented, ui::ViewController* presenting)
    : presented_(std::move(presented)), presenting_(presenting), curtain_(std::make_shared<ui::View>()) {
  curtain_->set_background_color(curtainViewColor());
  // The 25 % lies in the colour, while the alpha only runs from 0 to 1. Halfway through the fade
  // the curtain therefore darkens by 12.5 %.
  curtain_->set_alpha(0);
  curtain_->set_accessibility_identifier("KNStandardPromptCurtain");
}

void KNStandardPromptPresentationController::presentationTransitionWillBegin(ui::View& container, double duration) {
  container.AddSubview(curtain_);
  curtain_->set_frame(container.bounds());
  // Pinned, so it covers the container at any size.
  curtain_->PinEdges();
  // The animation block holds its own reference to the curtain, not to the controller.
  ui::View::Animate(duration, [curtain = curtain_] { curtain->set_alpha(1); }, nullptr, promptCurve());
}

void KNStandardPromptPresentationController::presentationTransitionDidEnd(bool completed) {
  if (!completed) curtain_->RemoveFromSuperview();
}

void KNStandardPromptPresentationController::dismissalTransitionWillBegin(double duration) {
  ui::View::Animate(duration, [curtain = curtain_] { curtain->set_alpha(0); }, nullptr, promptCurve());
}

void KNStandardPromptPresentationController::dismissalTransitionDidEnd(bool completed) {
  // A dismissal given up keeps the screen behind dimmed.
  if (completed) curtain_->RemoveFromSuperview();
  else curtain_->set_alpha(1);
}

// ---- One presentation

class KNStandardPromptPresentation::Context final : public KNTransitionContext {
 public:
  // One of the two views is null: dismissed when presenting, presented when dismissing. The
  // container is held by reference, so it must outlive the transition.
  Context(std::shared_ptr<ui::View> presented, std::shared_ptr<ui::View> dismissed, ui::View& container, ui::Rect rest,
          std::function<void(bool)> done)
      : presented_(std::move(presented)),
        dismissed_(std::move(dismissed)),
        container_(container),
        rest_(rest),
        done_(std::move(done)) {}
  std::shared_ptr<ui::View> presentedView() const override { return presented_; }
  std::shared_ptr<ui::View> dismissedView() const override { return dismissed_; }
  ui::View& containerView() const override { return container_; }
  ui::Rect finalFrameForPresentedView() const override { return rest_; }
  void completeTransition(bool finished) override {
    // Taking the callback out first means it runs at most once, even if completion is reported
    // again. It also drops the references the callback holds, which kept the presentation alive
    // during the transition.
    if (auto done = std::exchange(done_, nullptr)) done(finished);
  }

 private:
  std::shared_ptr<ui::View> presented_, dismissed_;
  ui::View& container_;
  ui::Rect rest_;
  std::function<void(bool)> done_;
};

ui::Rect KNStandardPromptPresentation::restingFrame(const ui::ViewController& prompt, const ui::View& container) {
  ui::Size size = prompt.preferred_content_size();
  // One missing dimension replaces both, so 320 × 0 becomes 300 × 200. A 320 × 180 prompt in a
  // 1024 × 768 container rests at x = 512 - 160 = 352 and y = 384 - 90 = 294.
  if (size.width <= 0 || size.height <= 0) size = {300, 200};
  const ui::Rect b = container.bounds();
  return {b.MidX() - size.width / 2, b.MidY() - size.height / 2, size.width, size.height};
}

// The container is held weakly, so a presentation does not prolong its life. It must be owned by a
// shared_ptr, or dismiss would find nothing to lock.
KNStandardPromptPresentation::KNStandardPromptPresentation(std::shared_ptr<ui::ViewController> prompt, ui::View& container)
    : controller_(std::move(prompt), nullptr), container_(container.weak_from_this()) {}

std::shared_ptr<KNStandardPromptPresentation> KNStandardPromptPresentation::present(
    std::shared_ptr<ui::ViewController> prompt, ui::View& container, std::function<void()> completion) {
  std::shared_ptr<KNStandardPromptPresentation> presentation(new KNStandardPromptPresentation(std::move(prompt), container));
  KNStandardPromptPresentationController& controller = presentation->controller_;
  const double duration = KNStandardPromptPresentationAnimationController::transitionDuration();
  controller.presentationTransitionWillBegin(container, duration);
  ui::View* prompt_view = controller.presentedViewController()->view();
  auto context = std::make_shared<Context>(
      prompt_view->shared_from_this(), nullptr, container, restingFrame(*controller.presentedViewController(), container),
      [presentation, completion](bool finished) {
        presentation->controller_.presentationTransitionDidEnd(finished);
        // Set before completion runs, so that completion may already call dismiss. Completion also
        // runs after a cancelled presentation; presented() tells the two apart.
        presentation->presented_ = finished;
        if (!finished) presentation->controller_.presentedViewController()->view()->RemoveFromSuperview();
        if (completion) completion();
      });
  presentation->animator_.animateTransition(context);
  return presentation;
}

void KNStandardPromptPresentation::dismiss(std::function<void()> completion) {
  auto container = container_.lock();
  // With the container gone, or the prompt not fully presented, nothing animates and completion
  // runs at once.
  if (!container || !presented_) {
    if (completion) completion();
    return;
  }
  controller_.dismissalTransitionWillBegin(KNStandardPromptPresentationAnimationController::transitionDuration());
  ui::View* prompt_view = controller_.presentedViewController()->view();
  auto self = shared_from_this();
  // A dismissal starts from the prompt's current frame, not from a newly computed resting frame.
  auto context = std::make_shared<Context>(nullptr, prompt_view->shared_from_this(), *container, prompt_view->frame(),
                                           [self, completion](bool finished) {
                                             self->controller_.dismissalTransitionDidEnd(finished);
                                             if (finished) {
                                               // Cleared only when finished, so after a cancelled
                                               // dismissal the prompt still counts as presented and
                                               // dismiss can be tried again.
                                               self->presented_ = false;
                                               self->controller_.presentedViewController()->view()->RemoveFromSuperview();
                                             }
                                             if (completion) completion();
                                           });
  animator_.animateTransition(context);
}

}  // namespace app
