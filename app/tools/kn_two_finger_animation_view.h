// The animation of the comment mode's first-time hint: two fingertips
// press on a page and drag it up and down, to show that two fingers
// scroll while one draws. The fingertips are views drawing ovals on the
// page's view, so they move with it; a press scales each oval by 0.7
// about the page's origin and moves it (its frame is the oval so
// transformed). A cycle is a circle step (lift, fade in, press), the page
// up, a circle step, the page down; cycles follow each other until
// stopAnimation, which lets the cycle under way end. All timing is the
// main loop's clock: at steps of 0.5 s the first cycle lasts 6.0 s (its
// fade-in has no delay), every later one 7.0 s.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "platform/ui/button.h"
#include "platform/ui/view.h"

namespace app {

class KNTwoFingerAnimationView : public platform::ui::View {
 public:
  static float circleOpacity() { return 0.55f; }
  static float circleDownScaleFactor() { return 0.7f; }
  static float circleUpScaleFactor() { return 1.0f; }
  static double circleFadeInDelayAnimation() { return 1.0; }
  static double circleFadeInInitialDelayAnimation() { return 0; }
  static double circleDownScaleDelayAnimation() { return 0.25; }
  static float rightCircleTranslationOffset() { return 10; }
  // RGB 0x8E9EB0; its alpha is the fingertip view's.
  static platform::ui::Color circleColor();
  static float circleDiameterCoefficient() { return 5; }
  static float circleTopMarginCoefficient() { return 2.4f; }
  static float spaceBetweenCirclesCoefficient() { return 5.73f; }
  static float translationOffsetXCoefficient() { return 3.75f; }
  static float translationOffsetYCoefficient() { return 4.5f; }
  static float backgroundImageViewXOffsetCoefficient() { return 4; }

  explicit KNTwoFingerAnimationView(const platform::ui::Rect& frame = {});
  std::string DebugName() const override { return "KNTwoFingerAnimationView"; }

  // d: the duration of each animated change, seconds.
  void startAnimationWithDuration(double d);
  void stopAnimation() { animation_started_ = false; }
  void animateWithDuration(double d);
  void beginCircleAnimationWithDuration(double d, std::function<void()> completion);
  void beginBackgroundAnimationWithDirection(std::int32_t direction, double d, std::function<void()> completion);
  // Waits the delay on the main loop, then animates.
  void animateWithDuration(double duration, double delay, std::function<void()> animations,
                           std::function<void(bool finished)> completion);
  void LayoutSubviews() override;

  platform::ui::ImageView& backgroundImageView() const { return *background_; }
  platform::ui::View& leftCircle() const { return *left_; }
  platform::ui::View& rightCircle() const { return *right_; }
  double fadeInDelay() const { return fade_in_delay_; }
  bool animationStarted() const { return animation_started_; }
  // Cycles run to their end since the view was made.
  int completedCycles() const { return completed_cycles_; }

 private:
  // The fingertips' ovals in the page's coordinates, lifted.
  platform::ui::Rect leftOval() const;
  platform::ui::Rect rightOval() const;
  // The oval scaled by 0.7 about the page's origin, then moved.
  static platform::ui::Rect pressed(const platform::ui::Rect& oval, double dx, double dy);
  void placeCircles();
  std::shared_ptr<KNTwoFingerAnimationView> self();

  std::shared_ptr<platform::ui::ImageView> background_;
  std::shared_ptr<platform::ui::View> left_, right_;
  double fade_in_delay_ = circleFadeInInitialDelayAnimation();
  bool animation_started_ = false;
  bool pressed_ = false;
  // The press's moves, fixed at the step's start.
  double press_dx_ = 0, press_dy_ = 0;
  int completed_cycles_ = 0;
};

}  // namespace app
