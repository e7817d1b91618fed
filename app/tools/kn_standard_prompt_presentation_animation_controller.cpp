#include "app/tools/kn_standard_prompt_presentation_animation_controller.h"

namespace app {

namespace ui = platform::ui;

void KNStandardPromptPresentationAnimationController::animateTransition(
    const std::shared_ptr<KNTransitionContext>& context) const {
  if (!context) return;
  ui::View& container = context->containerView();
  std::function<void()> changes = [] {};
  if (const auto presented = context->presentedView()) {
    // Scaled about its centre: the frame's top is at the container's top
    // when the centre is half the scaled height below it.
    const ui::Rect rest = context->finalFrameForPresentedView();
    const double before = transitionBeforeScale();
    presented->set_frame(rest);
    presented->set_alpha(0);
    presented->set_transform(ui::AffineTransform::Scale(before, before));
    presented->set_center({rest.MidX(), container.bounds().MinY() + before * rest.height() / 2});
    container.AddSubview(presented);
    changes = [presented, rest] {
      presented->set_alpha(1);
      presented->set_transform(ui::AffineTransform::Identity());
      presented->set_center(rest.Center());
    };
  } else if (const auto dismissed = context->dismissedView()) {
    changes = [dismissed, &container] {
      const double after = transitionAfterScale();
      const double height = dismissed->bounds().height();
      dismissed->set_alpha(0);
      dismissed->set_transform(ui::AffineTransform::Scale(after, after));
      dismissed->set_center({dismissed->center().x, container.bounds().MaxY() - after * height / 2});
    };
  }
  ui::AnimationOptions spring;
  spring.spring_damping = 1.0;
  spring.spring_velocity = 0;
  ui::View::Animate(transitionDuration(*context), changes,
                    [context](bool finished) { context->completeTransition(finished); }, spring);
}

}  // namespace app
