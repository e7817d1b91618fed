// How a standard prompt comes and goes over its curtain: presented, it
// drops in from the top edge of the container while it fades in and
// shrinks from 1.25 to its own size; dismissed, it falls to the bottom
// edge while it fades out and shrinks to 0.75. One spring animation
// (damping 1, no initial velocity) of 0.4 s; the transition is complete
// when it ends, finished or cut short.
#pragma once

#include <memory>

#include "platform/ui/geometry.h"
#include "platform/ui/view.h"

namespace app {

// One presentation or dismissal, as the presenting side sets it up.
class KNTransitionContext {
 public:
  virtual ~KNTransitionContext() = default;
  // The prompt coming on screen (null in a dismissal) and the one leaving.
  virtual std::shared_ptr<platform::ui::View> presentedView() const = 0;
  virtual std::shared_ptr<platform::ui::View> dismissedView() const = 0;
  virtual platform::ui::View& containerView() const = 0;
  // Where the presented prompt rests (the presentation controller decides).
  virtual platform::ui::Rect finalFrameForPresentedView() const = 0;
  virtual void completeTransition(bool finished) = 0;
};

class KNStandardPromptPresentationAnimationController {
 public:
  static double transitionDuration() { return 0.4; }
  static double transitionBeforeScale() { return 1.25; }
  static double transitionAfterScale() { return 0.75; }

  double transitionDuration(const KNTransitionContext&) const { return transitionDuration(); }
  void animateTransition(const std::shared_ptr<KNTransitionContext>& context) const;
};

}  // namespace app
