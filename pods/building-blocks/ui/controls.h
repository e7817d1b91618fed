// Two small controls and the product's palette: a rectangular button in a
// light or a filled style taken from its superview's tint, never under
// 44 × 44; a switch shown at any size by scaling, flipped by a tap or a
// swipe anywhere on it; the named colours, the small switch size, the
// check-mark images and the navigation bar's look.
#pragma once

#include <memory>
#include <string>

#include "platform/ui/button.h"
#include "platform/ui/gesture_recognizer.h"
#include "platform/ui/navigation_controller.h"

namespace pods {

class BBRectangleButton : public platform::ui::Button {
 public:
  enum Style : unsigned { kLight = 0, kFilled = 1 };
  static constexpr double kMinimumSide = 44;
  using Button::Button;
  std::string DebugName() const override { return "BBRectangleButton"; }

  unsigned style() const { return style_; }
  void setStyle(unsigned style);
  double cornerRadius() const { return corner_radius_; }
  void setCornerRadius(double radius);
  double horizontalEdgePad() const { return pad_; }
  void setHorizontalEdgePad(double pad) { pad_ = pad; }
  void setHighlighted(bool highlighted);
  // The superview's tint changed (the colours follow only now).
  void tintColorDidChange() { updateColors(); }
  // Light: white with the tint's title; filled: the tint with a white
  // title; highlighted: the background darker; other styles: no background.
  void updateColors();

  platform::ui::Size IntrinsicContentSize() const override;
  void DidMoveToWindow() override;
  void TouchesBegan(const platform::ui::TouchEvent& event) override;
  void TouchesMoved(const platform::ui::TouchEvent& event) override;
  void TouchesEnded(const platform::ui::TouchEvent& event) override;
  void TouchesCancelled(const platform::ui::TouchEvent& event) override;

 private:
  unsigned style_ = kLight;
  double corner_radius_ = 0;
  double pad_ = 0;
};

class BBResizableSwitch : public platform::ui::View {
 public:
  // Made with commonInit; use Create (the recognisers need the view).
  static std::shared_ptr<BBResizableSwitch> Create(const platform::ui::Rect& frame = {});
  explicit BBResizableSwitch(const platform::ui::Rect& frame = {});
  std::string DebugName() const override { return "BBResizableSwitch"; }

  const std::shared_ptr<platform::ui::Switch>& control() const { return control_; }
  const platform::ui::Color& offTintColor() const { return off_tint_; }
  void setOffTintColor(const platform::ui::Color& color);
  // Zero: the bounds' size. Takes effect at the next layout.
  platform::ui::Size switchSize;
  bool on() const { return control_->on(); }
  void setOn(bool on, bool animated = false) { control_->set_on(on, animated); }
  platform::ui::Color onTintColor() const { return control_->on_tint_color; }
  void setOnTintColor(const platform::ui::Color& color) { control_->on_tint_color = color; }
  platform::ui::Color thumbTintColor() const { return thumb_tint_; }
  void setThumbTintColor(const platform::ui::Color& color) { thumb_tint_ = color; }
  void addTarget(platform::ui::ControlEvent event, platform::ui::Control::Action action) {
    control_->AddAction(event, std::move(action));
  }
  // The scale the switch is drawn at (the smaller ratio of the sides).
  double ScaleFor(platform::ui::Size target) const;
  void LayoutSubviews() override;
  void handleTapGesture();
  void handleSwipeGesture(int direction);

 private:
  void commonInit();
  std::shared_ptr<platform::ui::Switch> control_;
  platform::ui::Color off_tint_;
  platform::ui::Color thumb_tint_ = platform::ui::Color::White();
};

class BBZFAppearance {
 public:
  static platform::ui::Color mineshaftColor();
  static platform::ui::Color boulderColor();
  static platform::ui::Color silverColor();
  static platform::ui::Color galleryColor();
  static platform::ui::Color wildSandColor();
  static platform::ui::Color whiteColor();
  static platform::ui::Color trevixBlueColor();
  static platform::ui::Color apricotColor();
  static platform::ui::Color outrageousOrangeColor();
  static platform::ui::Color shakespereColor();
  static platform::ui::Color pictonBlueColor();
  static platform::ui::Color turquoiseBlueColor();
  static platform::ui::Color malibuColor();
  static platform::ui::Color lavenderMagentaColor();
  static platform::ui::Color tapestryColor();
  static platform::ui::Color appleColor();
  static platform::ui::Color goldenRodColor();
  static platform::ui::Color trevixRedColor();
  static platform::ui::Color darkRedColor();
  static platform::ui::Color brightRedColor();
  static platform::ui::Color secondaryNavigationBarBackgroundColor();
  static platform::ui::Color navigationBarBackgroundColor() { return wildSandColor(); }
  static platform::ui::Size smallSwitchSize() { return {32, 20}; }
  // The names are crossed, as the images always were.
  static constexpr const char* kCheckMarkSelectedImageName = "BB_Radio_NotSelected";
  static constexpr const char* kCheckMarkUnselectedImageName = "BB_Radio_Selected";
  static platform::ui::Image checkMarkSelected();
  static platform::ui::Image checkMarkUnselected();
  // The toolkit has no appearance proxy: a bar is given the look itself
  // (the background colour; the hairline under it in silver).
  static void configureNavigationBarAppearance(platform::ui::BarView& bar);
};

}  // namespace pods
