// How a standard prompt sits over the screen behind it: a curtain of 25 %
// black pinned to the whole container fades in while the prompt comes
// (the prompt's own animator places and animates the prompt) and fades out
// while it goes. A presentation that does not complete takes its curtain
// away; a dismissal that does not complete leaves it in place.
//
// KNStandardPromptPresentation runs one prompt's presentation and
// dismissal in a container view with the app's prompt animator. Main loop
// only.
#pragma once

#include <functional>
#include <memory>

#include "app/tools/kn_standard_prompt_presentation_animation_controller.h"
#include "platform/ui/view.h"
#include "platform/ui/view_controller.h"

namespace app {

class KNStandardPromptPresentationController {
 public:
  static platform::ui::Color curtainViewColor() { return platform::ui::Color::Gray(0, 0.25); }

  KNStandardPromptPresentationController(std::shared_ptr<platform::ui::ViewController> presented,
                                         platform::ui::ViewController* presenting);

  platform::ui::View& curtainView() { return *curtain_; }
  const std::shared_ptr<platform::ui::ViewController>& presentedViewController() const { return presented_; }

  // The transition's hooks; the curtain's fade takes the transition's duration.
  void presentationTransitionWillBegin(platform::ui::View& container, double duration);
  void presentationTransitionDidEnd(bool completed);
  void dismissalTransitionWillBegin(double duration);
  void dismissalTransitionDidEnd(bool completed);

 private:
  std::shared_ptr<platform::ui::ViewController> presented_;
  platform::ui::ViewController* presenting_;
  std::shared_ptr<platform::ui::View> curtain_;
};

class KNStandardPromptPresentation : public std::enable_shared_from_this<KNStandardPromptPresentation> {
 public:
  // The prompt's resting frame in the container (centred at its preferred
  // size, else 300 × 200).
  static platform::ui::Rect restingFrame(const platform::ui::ViewController& prompt, const platform::ui::View& container);

  static std::shared_ptr<KNStandardPromptPresentation> present(std::shared_ptr<platform::ui::ViewController> prompt,
                                                               platform::ui::View& container,
                                                               std::function<void()> completion = nullptr);
  void dismiss(std::function<void()> completion = nullptr);
  KNStandardPromptPresentationController& presentationController() { return controller_; }
  bool presented() const { return presented_; }

 private:
  class Context;
  KNStandardPromptPresentation(std::shared_ptr<platform::ui::ViewController> prompt, platform::ui::View& container);
  KNStandardPromptPresentationController controller_;
  std::weak_ptr<platform::ui::View> container_;
  KNStandardPromptPresentationAnimationController animator_;
  bool presented_ = false;
};

}  // namespace app
