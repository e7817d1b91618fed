/*
 * Plays the two-finger hint as a chain of animations in which each completion starts the next
 * step. The fingertips are subviews of the page, so moving the page carries them along. Their
 * frames come from one place that reads the pressed flag and the stored press offsets, which lets
 * a layout and an animation step agree on where they belong. The queued steps hold the view
 * weakly, so the chain ends by itself once the view is gone.
 */
#include "app/tools/kn_two_finger_animation_view.h"

#include "app/tools/kn_tool.h"
#include "platform/dispatch/main_loop.h"
#include "platform/ui/draw_context.h"
#include "platform/ui/path.h"
#include "pods/building-blocks/ui/image_utilities.h"
#include "pods/building-blocks/ui/ui_categories.h"

namespace app {

namespace ui = platform::ui;

namespace {

// One fingertip: an oval filling the view in the fingertips' colour.
class FingertipView final : public ui::View {
 public:
  // Starts invisible on a clear background, so only the oval shows once a fade-in raises the
  // alpha.
  FingertipView() {
    set_background_color(ui::Color::Clear());
    set_alpha(0);
    set_is_accessibility_element(false);
  }
  std::string DebugName() const override { return "Fingertip"; }
  void Draw(ui::DrawContext& context, const ui::Rect&) override {
    context.FillPath(ui::Path::Ellipse(bounds()), KNTwoFingerAnimationView::circleColor());
  }
};

}  // namespace

ui::Color KNTwoFingerAnimationView::circleColor() { return pods::colorFromHexRGB(0x8E9EB0, 1); }

KNTwoFingerAnimationView::KNTwoFingerAnimationView(const ui::Rect& frame) : ui::View(frame) {
  background_ = std::make_shared<ui::ImageView>(ui::Rect{}, pods::imageNamed("Two_finger_scroll_bg", KNTool::imagesFolder()));
  background_->set_content_mode(ui::ContentMode::kScaleAspectFill);
  AddSubview(background_);
  left_ = std::make_shared<FingertipView>();
  right_ = std::make_shared<FingertipView>();
  background_->AddSubview(left_);
  background_->AddSubview(right_);
  // A picture of a gesture, not a control: the hint's text says it.
  set_is_accessibility_element(false);
}

std::shared_ptr<KNTwoFingerAnimationView> KNTwoFingerAnimationView::self() {
  // The view must already be owned by a shared_ptr, so this cannot be called from the constructor.
  return std::static_pointer_cast<KNTwoFingerAnimationView>(shared_from_this());
}

// Centred on the page's width, then moved left by half the space between the fingertips. For a 300
// x 200 view the diameter is 200 / 5 = 40, the centred x is 150 - 20 = 130 and half the space is
// 300 / 5.73 / 2 = 26.18, which gives x = 103.82 and y = 200 / 2.4 = 83.33.
ui::Rect KNTwoFingerAnimationView::leftOval() const {
  const double h = frame().height(), w = frame().width();
  const double diameter = h / circleDiameterCoefficient();
  const double half_space = (w / spaceBetweenCirclesCoefficient()) / 2;
  const double centre = background_->frame().width() / 2 - diameter / 2;
  return {centre - half_space, h / circleTopMarginCoefficient(), diameter, diameter};
}

ui::Rect KNTwoFingerAnimationView::rightOval() const {
  ui::Rect oval = leftOval();
  // The whole space to the right of the left oval: 103.82 + 52.36 = 156.18 at width 300.
  oval.origin.x += 2 * ((frame().width() / spaceBetweenCirclesCoefficient()) / 2);
  return oval;
}

ui::Rect KNTwoFingerAnimationView::pressed(const ui::Rect& oval, double dx, double dy) {
  const double scale = circleDownScaleFactor();
  // The origin is scaled along with the size, so the oval also drifts towards the page's corner
  // before the move is added. At 300 x 200 the left x goes 103.82 * 0.7 = 72.67, then + 37.33 =
  // 110.0.
  return {oval.x() * scale + dx, oval.y() * scale + dy, oval.width() * scale, oval.height() * scale};
}

void KNTwoFingerAnimationView::placeCircles() {
  if (pressed_) {
    left_->set_frame(pressed(leftOval(), press_dx_, press_dy_));
    // Scaling also narrows the gap between the fingertips, from 52.36 to 36.65 at width 300; the
    // extra offset of 10 widens it again to 46.65.
    right_->set_frame(pressed(rightOval(), press_dx_ + rightCircleTranslationOffset(), press_dy_));
  } else {
    left_->set_frame(leftOval());
    right_->set_frame(rightOval());
  }
}

void KNTwoFingerAnimationView::LayoutSubviews() {
  ui::View::LayoutSubviews();
  const double w = frame().width(), h = frame().height();
  // Must come before placeCircles, because leftOval centres the fingertips on the page's width. At
  // height 200 the page rests at y = 200 / 4 = 50.
  background_->set_frame({0, h / backgroundImageViewXOffsetCoefficient(), w, h});
  placeCircles();
}

void KNTwoFingerAnimationView::startAnimationWithDuration(double d) {
  animation_started_ = true;
  animateWithDuration(d);
}

// Runs one cycle and then calls itself for the next. With d = 0.5 a circle step takes 0.5 + delay
// + 0.5 + 0.25 + 0.5 s and a page move 0.25 + 0.5 s, so the first cycle is 1.75 + 0.75 + 2.75 +
// 0.75 = 6.0 s and later ones are 7.0 s.
void KNTwoFingerAnimationView::animateWithDuration(double d) {
  const std::weak_ptr<KNTwoFingerAnimationView> weak = self();
  beginCircleAnimationWithDuration(d, [weak, d] {
    auto view = weak.lock();
    if (!view) return;
    view->beginBackgroundAnimationWithDirection(-1, d, [weak, d] {
      auto view = weak.lock();
      if (!view) return;
      view->beginCircleAnimationWithDuration(d, [weak, d] {
        auto view = weak.lock();
        if (!view) return;
        view->beginBackgroundAnimationWithDirection(1, d, [weak, d] {
          auto view = weak.lock();
          if (!view) return;
          ++view->completed_cycles_;
          // The one place where the flag is read, so a stop takes effect at the end of a cycle;
          // that cycle has already been counted.
          if (view->animation_started_) view->animateWithDuration(d);
        });
      });
    });
  });
}

void KNTwoFingerAnimationView::beginCircleAnimationWithDuration(double d, std::function<void()> completion) {
  const double h = frame().height();
  const double scale = circleDownScaleFactor();
  // The moves are scaled like the ovals. At height 200, dx = 200 / 3.75 * 0.7 = 37.33 and dy = 200
  // / 4.5 * 0.7 = 31.11.
  const double dx = h / translationOffsetXCoefficient() * scale;
  const double dy = h / translationOffsetYCoefficient() * scale;
  const std::weak_ptr<KNTwoFingerAnimationView> weak = self();
  // Lift: the fingertips fade out and take their full size.
  ui::View::Animate(
      d,
      [this] {
        left_->set_alpha(0);
        right_->set_alpha(0);
        pressed_ = false;
        placeCircles();
      },
      [weak, d, dx, dy, completion = std::move(completion)](bool) {
        auto view = weak.lock();
        if (!view) return;
        // Fade in, after no delay the first time and a second later on.
        view->animateWithDuration(
            d, view->fade_in_delay_,
            [weak] {
              if (auto view = weak.lock()) {
                // Set when the first fade-in begins, after its own delay of 0 was used. Nothing
                // sets it back, so a restart after a stop also waits the full second.
                view->fade_in_delay_ = circleFadeInDelayAnimation();
                view->left_->set_alpha(circleOpacity());
                view->right_->set_alpha(circleOpacity());
              }
            },
            [weak, d, dx, dy, completion](bool) {
              auto view = weak.lock();
              if (!view) return;
              // Press: smaller, and moved down and to the right.
              view->animateWithDuration(
                  d, circleDownScaleDelayAnimation(),
                  [weak, dx, dy] {
                    if (auto view = weak.lock()) {
                      // Recorded in the view and not just applied to the frames, so that a later
                      // layout keeps the fingertips pressed.
                      view->pressed_ = true;
                      view->press_dx_ = dx;
                      view->press_dy_ = dy;
                      view->placeCircles();
                    }
                  },
                  [completion](bool) {
                    if (completion) completion();
                  });
            });
      });
}

void KNTwoFingerAnimationView::beginBackgroundAnimationWithDirection(std::int32_t direction, double d,
                                                                     std::function<void()> completion) {
  ui::AnimationOptions options;
  options.delay = circleDownScaleDelayAnimation();
  const std::weak_ptr<KNTwoFingerAnimationView> weak = self();
  ui::View::Animate(
      d,
      [weak, direction] {
        if (auto view = weak.lock()) {
          // The page keeps its size and x; only y changes. At height 200, direction -1 puts it at
          // -50 and 1 back at 50.
          const ui::Rect page = view->background_->frame();
          view->background_->set_frame(
              {0, direction * view->frame().height() / backgroundImageViewXOffsetCoefficient(), page.width(),
               page.height()});
        }
      },
      [completion = std::move(completion)](bool) {
        if (completion) completion();
      },
      options);
}

void KNTwoFingerAnimationView::animateWithDuration(double duration, double delay, std::function<void()> animations,
                                                   std::function<void(bool finished)> completion) {
  // The animations closure runs only after the delay, so the state it changes, such as pressed_,
  // changes when the step begins and not when it is queued. The task does not keep the view alive,
  // which is why the closures passed in lock a weak pointer themselves.
  platform::dispatch::MainLoop::Main().PostAfter(
      delay,
      [duration, animations = std::move(animations), completion = std::move(completion)] {
        ui::View::Animate(duration, animations, completion);
      },
      "hint animation");
}

}  // namespace app
