// Button: a control showing a title and an image per state (highlighted,
// disabled, selected fall back to normal), in per-state colours; a tap
// inside sends its actions.
#pragma once

#include <map>
#include <string>

#include "platform/ui/control.h"
#include "platform/ui/font.h"
#include "platform/ui/image.h"

namespace platform::ui {

class Button : public Control {
 public:
  using Control::Control;
  std::string DebugName() const override { return "Button"; }

  void SetTitle(std::string title, int state = kStateNormal);
  void SetTitleColor(const Color& color, int state = kStateNormal);
  // An empty image is none: the state falls back as if never set.
  void SetImage(Image image, int state = kStateNormal);
  void SetBackgroundImage(Image image, int state = kStateNormal);
  // The values for the present state.
  std::string current_title() const;
  Color current_title_color() const;
  Image current_image() const;
  const Font& font() const { return font_; }
  void set_font(const Font& font) { font_ = font; SetNeedsDisplay(); }
  static constexpr double kSpacing = 6;
  // Points between the image and the title when the button shows both.
  double image_title_spacing() const { return image_title_spacing_; }
  void set_image_title_spacing(double spacing) { image_title_spacing_ = spacing; SetNeedsDisplay(); }
  static constexpr double kPadding = 8;

  Size SizeThatFits(Size size) const override;
  Size IntrinsicContentSize() const override { return SizeThatFits({}); }
  void Draw(DrawContext& context, const Rect& rect) override;

 private:
  template <class T>
  static const T* ForState(const std::map<int, T>& values, int state);

  std::map<int, std::string> titles_;
  std::map<int, Color> colors_;
  std::map<int, Image> images_;
  std::map<int, Image> backgrounds_;
  Font font_ = Font(17);
  double image_title_spacing_ = kSpacing;
};

class ImageView : public View {
 public:
  explicit ImageView(const Rect& frame = {}, Image image = {});
  std::string DebugName() const override { return "ImageView"; }
  const Image& image() const { return image_; }
  void set_image(Image image);
  void set_highlighted_image(Image image) { highlighted_image_ = std::move(image); }
  bool highlighted() const { return highlighted_; }
  void set_highlighted(bool highlighted);
  Size SizeThatFits(Size) const override { return image_.size(); }
  Size IntrinsicContentSize() const override { return image_.size(); }

 private:
  void Show();
  Image image_;
  Image highlighted_image_;
  bool highlighted_ = false;
};

// An on-off switch: a tap flips it and sends kValueChanged.
class Switch : public Control {
 public:
  static constexpr double kWidth = 51;
  static constexpr double kHeight = 31;
  explicit Switch(Point origin = {}) : Control(Rect(origin.x, origin.y, kWidth, kHeight)) {}
  std::string DebugName() const override { return "Switch"; }
  bool on() const { return on_; }
  // Sends nothing: only a user's flip does.
  void set_on(bool on, bool animated = false);
  Color on_tint_color = Color::Rgb(0.2, 0.78, 0.35);
  Size SizeThatFits(Size) const override { return {kWidth, kHeight}; }
  void Draw(DrawContext& context, const Rect& rect) override;

 protected:
  void TappedInside() override;

 private:
  bool on_ = false;
};

}  // namespace platform::ui
