// A controller shown as a modal child inside another controller's view
// (the tablet idiom), instead of presented over the whole window: centred
// over a dimming curtain, optionally sliding up from the window's bottom
// edge and down again when removed, and kept centred in what the docked
// keyboard area leaves free. Main loop only.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "platform/dispatch/observation.h"
#include "platform/ui/geometry.h"
#include "platform/ui/view_controller.h"

namespace folivo {

struct PVModalViewControllerConstants {
  static float curtainAlpha() { return 0.3f; }
  static double slideUpSlideDownAnimationDuration() { return 0.25; }
  static double keyboardShowHideAdjustmentAnimationDuration() { return 0.25; }
};

// 0: no animation; 1: slide up when shown, down when removed.
inline constexpr std::uint64_t kPVModalAnimationNone = 0;
inline constexpr std::uint64_t kPVModalAnimationSlide = 1;

class PVModalViewController final : public platform::ui::ViewController {
 public:
  // Observes the keyboard's notices for its life.
  static std::shared_ptr<PVModalViewController> initWithChildController(
      std::shared_ptr<platform::ui::ViewController> child, std::uint64_t animation, std::function<void()> completion);
  PVModalViewController(std::shared_ptr<platform::ui::ViewController> child, std::uint64_t animation,
                        std::function<void()> completion);

  void LoadView() override;
  // Shows the child, once.
  void ViewDidAppear(bool animated) override;
  void ViewWillTransitionToSize(platform::ui::Size size) override;

  // Hides the child and removes the wrapper; the completion after it is gone.
  void removeFromParentViewControllerWithAnimation(std::uint64_t animation, std::function<void()> completion);

  // The view's bounds above the keyboard's top edge.
  platform::ui::Rect boundsNotObscuredByKeyboard();
  // The keyboard's area at the window's bottom, in the wrapper's view.
  platform::ui::Rect keyboardFrame();

  const std::shared_ptr<platform::ui::ViewController>& childController() const { return child_; }
  std::uint64_t animation() const { return animation_; }
  double keyboardHeight() const { return keyboard_height_; }
  platform::ui::View* curtain() const { return curtain_.get(); }

 private:
  void keyboardChanged(const platform::dispatch::Notification& note);
  // The child's frame centred in the free area, its size kept.
  platform::ui::Rect centredChildFrame();
  double windowHeight() const;

  std::shared_ptr<platform::ui::ViewController> child_;
  std::uint64_t animation_;
  std::function<void()> completion_;
  double keyboard_height_ = 0;
  bool shown_ = false;
  std::shared_ptr<platform::ui::View> curtain_;
  platform::dispatch::Observation keyboard_will_show_;
  platform::dispatch::Observation keyboard_will_hide_;
};

// Shows child as the modal child of parent (a tablet only: a broken
// invariant elsewhere); the completion once it is shown.
void addModalChildViewController(platform::ui::ViewController& parent,
                                 std::shared_ptr<platform::ui::ViewController> child, std::uint64_t animation,
                                 std::function<void()> completion);
// Sent to the child: its wrapper hides it and goes. Without a parent
// nothing happens and the completion is not run; a parent that is not a
// wrapper is a broken invariant.
void removeModalChildViewControllerFromParentViewControllerWithAnimation(platform::ui::ViewController& child,
                                                                        std::uint64_t animation,
                                                                        std::function<void()> completion);

}  // namespace folivo
