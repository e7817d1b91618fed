/*
 * Shows a small card holding a message, an animation and a close button, centred over whatever it
 * is presented on. A layout pass on the card's view runs back through the controller:
 * viewWillLayoutSubviews sizes and centres the card, arrangeStackSubviews puts message and
 * animation in order, and LayOutStack sets the frames inside. The vertical size class picks both
 * the card's size and that order, so a trait change only has to request a new layout. The
 * animation starts when the card appears and stops when the close button is tapped.
 */
#include "app/docscreen/kn_two_finger_animation_view_controller.h"

#include <algorithm>

#include "app/strings/kn_string.h"

namespace app {
namespace {

namespace ui = platform::ui;

constexpr double kMargin = 16;
constexpr double kCloseSize = 32;
// The card above (message over animation) and beside (animation first).
constexpr ui::Size kTallCard{300, 340};
constexpr ui::Size kWideCard{480, 200};

// The controller's view: it lays itself out through its controller, which
// centres it and arranges the stack first.
class HintCardView final : public ui::View {
 public:
  explicit HintCardView(KNTwoFingerAnimationViewController* controller) : controller_(controller) {}
  std::string DebugName() const override { return "KNTwoFingerAnimationCard"; }
  void LayoutSubviews() override {
    if (controller_) controller_->viewWillLayoutSubviews();
  }

 private:
  KNTwoFingerAnimationViewController* controller_;
};

bool CompactHeight(const ui::TraitCollection& traits) {
  return traits.vertical == ui::SizeClass::kCompact;
}

}  // namespace

KNTwoFingerAnimationViewController::KNTwoFingerAnimationViewController() {
  // Set at construction, so the style is in place before anyone presents the card.
  modal_presentation_style = ui::PresentationStyle::kOverFullScreen;
}

void KNTwoFingerAnimationViewController::LoadView() {
  set_view(std::make_shared<HintCardView>(this));
  main_view_ = std::make_shared<ui::View>();
  main_view_->set_background_color(ui::Color::White());
  stack_view_ = std::make_shared<ui::View>();
  message_view_ = std::make_shared<ui::View>();
  message_label_ = std::make_shared<ui::Label>();
  message_label_->set_number_of_lines(0);
  message_label_->set_alignment(ui::TextAlignment::kCenter);
  message_label_->set_is_accessibility_element(true);
  message_label_->set_accessibility_traits(ui::View::kAccessibilityTraitStaticText);
  message_view_->AddSubview(message_label_);
  animation_view_ = std::make_shared<KNTwoFingerAnimationView>();
  close_button_ = std::make_shared<ui::Button>();
  close_button_->SetTitle("\u2715");
  close_button_->SetTitleColor(ui::Color::Gray(0.35));
  close_button_->set_is_accessibility_element(true);
  close_button_->set_accessibility_label(KNString::IDS_CLOSE_STR());
  close_button_->set_accessibility_traits(ui::View::kAccessibilityTraitButton);
  // The controller owns the button and the button keeps this action, so a strong reference here
  // would form a cycle and neither would be freed.
  const std::weak_ptr<ui::ViewController> weak = weak_from_this();
  close_button_->AddAction(ui::ControlEvent::kTouchUpInside, [weak](ui::Control&) {
    if (const auto self = weak.lock())
      static_cast<KNTwoFingerAnimationViewController&>(*self).closeButtonTapped();
  });
  view()->AddSubview(main_view_);
  main_view_->AddSubview(stack_view_);
  main_view_->AddSubview(close_button_);
  stack_view_->AddSubview(message_view_);
  stack_view_->AddSubview(animation_view_);
  // LayOutStack indexes the first two entries, so this list must hold both views before any
  // layout.
  arranged_ = {message_view_, animation_view_};
}

void KNTwoFingerAnimationViewController::ViewDidLoad() {
  main_view_->set_corner_radius(outerViewCornerRadius());
  main_view_->set_clips_to_bounds(true);
  animation_view_->set_clips_to_bounds(true);
  message_label_->set_text(KNString::IDS_TWO_FINGER_SCROLL_FOR_COMMENT_MESSAGE());
  // A file handed over by another program may take the screen from it.
  set_may_be_dismissed(true);
}

void KNTwoFingerAnimationViewController::ViewDidAppear(bool) {
  animation_view_->startAnimationWithDuration(animationDuration());
}

void KNTwoFingerAnimationViewController::ViewWillTransitionToSize(ui::Size) {
  viewWillLayoutSubviews();
}

void KNTwoFingerAnimationViewController::TraitCollectionDidChange(const ui::TraitCollection&) {
  // Asking for view() would load it, so a trait change that comes before loading is left to the
  // first layout.
  if (is_view_loaded()) view()->SetNeedsLayout();
}

ui::Size KNTwoFingerAnimationViewController::CardSize() const {
  return CompactHeight(trait_collection()) ? kWideCard : kTallCard;
}

void KNTwoFingerAnimationViewController::viewWillLayoutSubviews() {
  ui::View* card = view();
  // The preferred size is only an upper limit. Over an area 280 wide and 500 high, the tall card
  // of 300 by 340 becomes 280 by 340, centred at 140, 250.
  ui::Size size = CardSize();
  if (const ui::View* over = card->superview()) {
    const ui::Rect bounds = over->bounds();
    size = {std::min(size.width, bounds.width()), std::min(size.height, bounds.height())};
    card->set_frame({0, 0, size.width, size.height});
    card->set_center({bounds.x() + bounds.width() / 2, bounds.y() + bounds.height() / 2});
  } else {
    // With nothing to be centred on yet, the card sits at the origin in its full size.
    card->set_frame({0, 0, size.width, size.height});
  }
  arrangeStackSubviews();
}

void KNTwoFingerAnimationViewController::arrangeStackSubviews() {
  // Both views are taken out and added again, so that the order of the stack's children matches
  // arranged_ after a change of size class.
  message_view_->RemoveFromSuperview();
  animation_view_->RemoveFromSuperview();
  const std::shared_ptr<ui::View> message = message_view_;
  const std::shared_ptr<ui::View> animation = animation_view_;
  if (CompactHeight(trait_collection()))
    arranged_ = {animation, message};
  else
    arranged_ = {message, animation};
  for (const auto& arranged : arranged_) stack_view_->AddSubview(arranged);
  LayOutStack();
}

void KNTwoFingerAnimationViewController::LayOutStack() {
  const ui::Rect card = view()->bounds();
  main_view_->set_frame(card);
  // Sits 4 points in from the top right corner: on a card 300 wide its left edge is at 264.
  close_button_->set_frame({card.width() - kCloseSize - 4, 4, kCloseSize, kCloseSize});
  // The top inset is 16 plus half the close button, 32 in all, and the other sides get 16. The 300
  // by 340 card leaves a stack of 268 by 292; the clamps keep a very small card from giving
  // negative sizes.
  const ui::Rect stack(kMargin, kMargin + kCloseSize / 2, std::max(0.0, card.width() - 2 * kMargin),
                       std::max(0.0, card.height() - 2 * kMargin - kCloseSize / 2));
  stack_view_->set_frame(stack);
  const bool beside = CompactHeight(trait_collection());
  // Side by side halves, or a message strip over the animation.
  const double message_height = std::min(stack.height(), 80.0);
  ui::Rect first, second;
  // The wide card's stack is 448 wide, so each half gets 224. In the tall card the message takes
  // 80 of the 292 points and the animation the other 212; a stack lower than 80 goes wholly to the
  // message.
  if (beside) {
    const double half = stack.width() / 2;
    first = {0, 0, half, stack.height()};
    second = {half, 0, stack.width() - half, stack.height()};
  } else {
    first = {0, 0, stack.width(), message_height};
    second = {0, message_height, stack.width(), stack.height() - message_height};
  }
  // The frames go by position, not by view: arranged_ already has the animation first when the two
  // are side by side.
  arranged_[0]->set_frame(first);
  arranged_[1]->set_frame(second);
  // Follows the message view's new frame, so it has to come after the two lines above.
  message_label_->set_frame(message_view_->bounds());
  animation_view_->LayoutSubviews();
}

void KNTwoFingerAnimationViewController::closeButtonTapped() {
  animation_view_->stopAnimation();
  Dismiss(true);
}

}  // namespace app
