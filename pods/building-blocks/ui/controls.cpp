/*
 * Works out a button's colours from its style, its highlight and its superview's tint, and scales
 * a system switch to the size a view asks for. One routine computes the button's colours, run by
 * the style and highlight setters, the touch callbacks and the entry into a window. The toggle
 * leaves the on/off state to its inner switch; recognisers installed by the factory flip it and
 * send its value-changed event by hand.
 */
#include "pods/building-blocks/ui/controls.h"

#include <algorithm>

#include "pods/building-blocks/timers_and_folders.h"
#include "pods/building-blocks/ui/image_utilities.h"
#include "pods/building-blocks/ui/ui_categories.h"

namespace pods {

namespace ui = platform::ui;

void BBRectangleButton::setStyle(unsigned style) {
  style_ = style;
  updateColors();
}

void BBRectangleButton::setCornerRadius(double radius) {
  corner_radius_ = radius;
  set_corner_radius(radius);
  set_clips_to_bounds(true);
}

void BBRectangleButton::setHighlighted(bool highlighted) {
  set_highlighted(highlighted);
  updateColors();
}

void BBRectangleButton::updateColors() {
  // A button without a superview takes the default tint for now; entering a window computes the
  // colours again.
  const ui::Color tint = superview() ? superview()->tint_color() : ui::DefaultTintColor();
  // These values stay for a style number other than the two below: no background, and the default
  // tint as title even if the superview has its own.
  ui::Color background = ui::Color::Clear(), title = ui::DefaultTintColor();
  if (style_ == kLight) {
    background = ui::Color::White(), title = tint;
  } else if (style_ == kFilled) {
    background = tint, title = ui::Color::White();
  }
  // The background is rebuilt on each call, so a repeated call while highlighted does not darken
  // it twice.
  if (highlighted() && !background.IsClear()) background = darkerColor(background);
  set_background_color(background);
  SetTitleColor(title, ui::kStateNormal);
}

ui::Size BBRectangleButton::IntrinsicContentSize() const {
  ui::Size size = Button::IntrinsicContentSize();
  // The pad counts twice before the minimum applies: 20 wide with a pad of 10 makes 40, raised to
  // 44.
  size.width += 2 * pad_;
  return {std::max(size.width, kMinimumSide), std::max(size.height, kMinimumSide)};
}

void BBRectangleButton::DidMoveToWindow() {
  if (window()) updateColors();
}

void BBRectangleButton::TouchesBegan(const ui::TouchEvent& event) {
  // The base class goes first, so the colours follow the highlight it leaves behind.
  Button::TouchesBegan(event);
  updateColors();
}
void BBRectangleButton::TouchesMoved(const ui::TouchEvent& event) {
  Button::TouchesMoved(event);
  updateColors();
}
void BBRectangleButton::TouchesEnded(const ui::TouchEvent& event) {
  Button::TouchesEnded(event);
  updateColors();
}
void BBRectangleButton::TouchesCancelled(const ui::TouchEvent& event) {
  Button::TouchesCancelled(event);
  updateColors();
}

// ---- The resizable switch

BBResizableSwitch::BBResizableSwitch(const ui::Rect& frame) : View(frame) {}

std::shared_ptr<BBResizableSwitch> BBResizableSwitch::Create(const ui::Rect& frame) {
  auto view = std::make_shared<BBResizableSwitch>(frame);
  // Kept out of the constructor because shared_from_this needs an owning shared_ptr; until it has
  // run, control_ is null and the accessors must not be used.
  view->commonInit();
  return view;
}

void BBResizableSwitch::commonInit() {
  control_ = std::make_shared<ui::Switch>();
  // Touches go to this view's recognisers, wherever they land.
  control_->set_user_interaction_enabled(false);
  AddSubview(control_);
  switchSize = {};
  const auto self = std::static_pointer_cast<BBResizableSwitch>(shared_from_this());
  auto tap = std::make_shared<ui::TapGestureRecognizer>();
  tap->AddTarget<BBResizableSwitch>(self, [](BBResizableSwitch& s, ui::GestureRecognizer&) { s.handleTapGesture(); });
  AddGestureRecognizer(tap);
  for (int direction : {ui::SwipeGestureRecognizer::kRight, ui::SwipeGestureRecognizer::kLeft}) {
    auto swipe = std::make_shared<ui::SwipeGestureRecognizer>();
    swipe->direction = direction;
    swipe->AddTarget<BBResizableSwitch>(
        self, [direction](BBResizableSwitch& s, ui::GestureRecognizer&) { s.handleSwipeGesture(direction); });
    AddGestureRecognizer(swipe);
  }
}

double BBResizableSwitch::ScaleFor(ui::Size target) const {
  // 64 × 40 gives min(1.255, 1.290): the switch fits both ways and keeps its proportions.
  return std::min(target.width / ui::Switch::kWidth, target.height / ui::Switch::kHeight);
}

void BBResizableSwitch::LayoutSubviews() {
  const ui::Size target = switchSize == ui::Size{} ? bounds().size : switchSize;
  const double scale = ScaleFor(target);
  control_->set_transform(ui::AffineTransform::Scale(scale, scale));
  // center() is in the superview's coordinates, the inner switch needs this view's: for a 64 × 40
  // frame at (100, 100), (132, 120) becomes (32, 20).
  control_->set_center(superview() ? ConvertPointFrom(center(), superview()) : bounds().Center());
}

void BBResizableSwitch::setOffTintColor(const ui::Color& color) {
  off_tint_ = color;
  control_->set_tint_color(color);
  control_->set_background_color(color);
  control_->set_corner_radius(ui::Switch::kHeight / 2);
}

void BBResizableSwitch::handleTapGesture() {
  control_->set_on(!control_->on(), true);
  // Sent after the change, so listeners read the new value.
  control_->SendActions(ui::ControlEvent::kValueChanged);
}

void BBResizableSwitch::handleSwipeGesture(int direction) {
  // Starting from the present state makes other directions, like a swipe to the side already set,
  // return below without an event.
  bool wanted = control_->on();
  if (direction == ui::SwipeGestureRecognizer::kRight) wanted = true;
  if (direction == ui::SwipeGestureRecognizer::kLeft) wanted = false;
  if (wanted == control_->on()) return;
  control_->set_on(wanted, true);
  control_->SendActions(ui::ControlEvent::kValueChanged);
}

// ---- The palette

#define FOLIVO_BB_COLOUR(name, value) \
  ui::Color BBZFAppearance::name() { return colorFromHexRGB(value, 1); }
FOLIVO_BB_COLOUR(mineshaftColor, 0x333333)
FOLIVO_BB_COLOUR(boulderColor, 0x797979)
FOLIVO_BB_COLOUR(silverColor, 0xcacaca)
FOLIVO_BB_COLOUR(galleryColor, 0xebebeb)
FOLIVO_BB_COLOUR(wildSandColor, 0xf5f5f5)
FOLIVO_BB_COLOUR(whiteColor, 0xffffff)
FOLIVO_BB_COLOUR(trevixBlueColor, 0x2175c8)
FOLIVO_BB_COLOUR(apricotColor, 0xeb776e)
FOLIVO_BB_COLOUR(outrageousOrangeColor, 0xf9673d)
FOLIVO_BB_COLOUR(shakespereColor, 0x58acd6)
FOLIVO_BB_COLOUR(pictonBlueColor, 0x50a3e7)
FOLIVO_BB_COLOUR(turquoiseBlueColor, 0x69d5e7)
FOLIVO_BB_COLOUR(malibuColor, 0x908ffe)
FOLIVO_BB_COLOUR(lavenderMagentaColor, 0xec89dc)
FOLIVO_BB_COLOUR(tapestryColor, 0xb260a3)
FOLIVO_BB_COLOUR(appleColor, 0x34af95)
FOLIVO_BB_COLOUR(goldenRodColor, 0xfad16a)
FOLIVO_BB_COLOUR(trevixRedColor, 0x8d040b)
FOLIVO_BB_COLOUR(darkRedColor, 0xd84315)
FOLIVO_BB_COLOUR(brightRedColor, 0xf11f06)
FOLIVO_BB_COLOUR(secondaryNavigationBarBackgroundColor, 0xfbfbfb)
#undef FOLIVO_BB_COLOUR

namespace {

ui::Image BundleImage(const char* name) {
  const auto& bundle = BBResources::bundle();
  // Without a bundle the result is an empty image.
  return bundle ? imageNamed(name, bundle->folder()) : ui::Image();
}

}  // namespace

ui::Image BBZFAppearance::checkMarkSelected() { return BundleImage(kCheckMarkSelectedImageName); }
ui::Image BBZFAppearance::checkMarkUnselected() { return BundleImage(kCheckMarkUnselectedImageName); }

void BBZFAppearance::configureNavigationBarAppearance(ui::BarView& bar) {
  bar.set_background_color(navigationBarBackgroundColor());
  bar.set_border_color(silverColor());
}

}  // namespace pods
