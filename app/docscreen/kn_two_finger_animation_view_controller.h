// The card that teaches scrolling with two fingers while a comment tool is
// on: the two-finger animation beside or above its message, and a close
// button. It is centred over the screen; a window of compact height puts
// the animation first and side by side with the message, any other puts
// the message above the animation. Closing stops the animation before the
// card goes. The commenting mode shows it once.
#pragma once

#include <memory>
#include <vector>

#include "app/tools/kn_two_finger_animation_view.h"
#include "platform/ui/button.h"
#include "platform/ui/label.h"
#include "platform/ui/view_controller.h"

namespace app {

class KNTwoFingerAnimationViewController : public platform::ui::ViewController {
 public:
  static float outerViewCornerRadius() { return 8; }
  static double animationDuration() { return 0.5; }

  KNTwoFingerAnimationViewController();

  void LoadView() override;
  void ViewDidLoad() override;
  void ViewDidAppear(bool animated) override;
  void ViewWillTransitionToSize(platform::ui::Size size) override;
  void TraitCollectionDidChange(const platform::ui::TraitCollection& previous) override;
  // Centres the card on what it is shown over and arranges the stack.
  void viewWillLayoutSubviews();
  // Message and animation in the order the vertical size class asks.
  void arrangeStackSubviews();
  void closeButtonTapped();

  platform::ui::Label* messageLabel() const { return message_label_.get(); }
  platform::ui::View* messageView() const { return message_view_.get(); }
  platform::ui::View* mainView() const { return main_view_.get(); }
  platform::ui::View* stackView() const { return stack_view_.get(); }
  KNTwoFingerAnimationView* animationView() const { return animation_view_.get(); }
  platform::ui::Button* closeButton() const { return close_button_.get(); }
  // The stack's views in their order.
  const std::vector<std::shared_ptr<platform::ui::View>>& arrangedSubviews() const {
    return arranged_;
  }

 private:
  // The card's size for the present traits.
  platform::ui::Size CardSize() const;
  void LayOutStack();

  std::shared_ptr<platform::ui::View> main_view_;
  std::shared_ptr<platform::ui::View> stack_view_;
  std::shared_ptr<platform::ui::View> message_view_;
  std::shared_ptr<platform::ui::Label> message_label_;
  std::shared_ptr<KNTwoFingerAnimationView> animation_view_;
  std::shared_ptr<platform::ui::Button> close_button_;
  std::vector<std::shared_ptr<platform::ui::View>> arranged_;
};

}  // namespace app
