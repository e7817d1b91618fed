// PVPDFEditToolbar: the bar at the bottom of the window while a paragraph
// is edited: the font (icon, and its name on wide windows), size down, the
// size, size up, bold, italic and the text colour. It forwards taps to the
// paragraph-edit tool and shows the state the tool reports; it rests on
// the on-screen keyboard, on the bottom edge with a hardware keyboard, and
// below the edge otherwise.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/button.h"
#include "platform/ui/label.h"
#include "platform/ui/view.h"

namespace folivo {

struct PVPDFEditToolbarConstants {
  static constexpr platform::ui::Rect fontColorRect() { return {0, 0, 22, 22}; }
  static constexpr double fontColorRectRadius = 4.0;
  static constexpr double animationTimeFactor = 1.5;
  static constexpr double fontSizeLabelSize = 20.0;
  static constexpr double separatorWidth = 1.0;
  static constexpr double separatorHeight = 18.0;
  static platform::ui::Color separatorColor() {
    return platform::ui::Color::Rgb(222 / 255.0, 222 / 255.0, 222 / 255.0, 1);
  }
  static constexpr double height = 44.0;
};

// The tool's operations the buttons reach.
struct PDFEditToolbarActions {
  std::function<void()> fontName, bold, italic, sizeUp, sizeDown, fontColor;
};

class PVPDFEditToolbar : public platform::ui::View {
 public:
  PVPDFEditToolbar(PDFEditToolbarActions actions, const platform::ui::Color& tint);
  std::string DebugName() const override { return "PVPDFEditToolbar"; }

  // The layouts' items, left to right: a number is a fixed space of that
  // width, "f" the flexible space, "|" a separator, else a control's name.
  static const std::vector<std::string>& compactItems();
  static const std::vector<std::string>& regularItems();
  // Compact windows show no font name.
  void setCompact(bool compact);
  bool compact() const { return compact_; }

  void setFontName(const std::string& name);
  // Without decimals.
  void setFontSize(double size);
  void setFontColor(const platform::ui::Color& color);

  // The keyboard's end frame in the superview (a zero one changes nothing)
  // and its animation: answers the toolbar's animation, 1.5 times as long.
  double handleKeyboardFrameChange(const platform::ui::Rect& endFrame, double duration);
  void handleHardwareKeyboardAttached();
  void handleHardwareKeyboardDetached();
  bool hardwareKeyboardAttached() const { return hardwareKeyboardAttached_; }
  // Places the toolbar across the superview's width at its bottom edge,
  // on the keyboard or below the edge.
  void updatePosition();

  const std::shared_ptr<platform::ui::Button>& fontIconButton() const { return fontIcon_; }
  const std::shared_ptr<platform::ui::Button>& fontNameButton() const { return fontName_; }
  const std::shared_ptr<platform::ui::Button>& boldButton() const { return bold_; }
  const std::shared_ptr<platform::ui::Button>& italicButton() const { return italic_; }
  const std::shared_ptr<platform::ui::Button>& fontSizeUpButton() const { return sizeUp_; }
  const std::shared_ptr<platform::ui::Button>& fontSizeDownButton() const { return sizeDown_; }
  const std::shared_ptr<platform::ui::Label>& fontSizeLabel() const { return sizeLabel_; }
  const std::shared_ptr<platform::ui::View>& fontColorSwatch() const { return swatch_; }
  const std::vector<std::shared_ptr<platform::ui::View>>& separators() const { return separators_; }

  void LayoutSubviews() override;

 private:
  std::shared_ptr<platform::ui::View> control(const std::string& name) const;

  PDFEditToolbarActions actions_;
  std::shared_ptr<platform::ui::Button> fontIcon_, fontName_, bold_, italic_, sizeUp_, sizeDown_,
      color_;
  std::shared_ptr<platform::ui::Label> sizeLabel_;
  std::shared_ptr<platform::ui::View> swatch_;
  std::vector<std::shared_ptr<platform::ui::View>> separators_;
  bool compact_ = false;
  bool hardwareKeyboardAttached_ = false;
  double keyboardRectYMin_ = 0;
};

}  // namespace folivo
