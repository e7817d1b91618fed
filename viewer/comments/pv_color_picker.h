// PVColorPicker: the colour popover of the comment and paragraph-editing
// toolbars: one swatch a colour, each a button named after its colour; a
// tap reports colorChanged to the handler.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/ui/button.h"
#include "platform/ui/view.h"

namespace folivo {

// What a property picker reports; the comment tools' other properties
// (size, thickness, opacity) are theirs to take or leave.
class PVCommentsPropertiesProtocol {
 public:
  virtual ~PVCommentsPropertiesProtocol() = default;
  virtual void colorChanged(const platform::ui::Color& color) = 0;
  virtual void fontSizeChanged(double) {}
  virtual void thicknessChanged(double) {}
  virtual void opacityChanged(double) {}
};

class PVColorPicker : public platform::ui::View {
 public:
  struct Swatch {
    const char* labelKey;
    platform::ui::Color color;
  };
  // The swatches in their order.
  static const std::vector<Swatch>& swatches();
  static constexpr double kSwatchSize = 32;
  static constexpr double kSpacing = 8;

  // The handler outlives the picker (it presents it). pickerType 1 is the
  // paragraph editor's text colour.
  PVColorPicker(PVCommentsPropertiesProtocol* handler, int pickerType);
  std::string DebugName() const override { return "PVColorPicker"; }
  int pickerType() const { return pickerType_; }
  const std::vector<std::shared_ptr<platform::ui::Button>>& buttons() const { return buttons_; }

 private:
  PVCommentsPropertiesProtocol* handler_;
  int pickerType_;
  std::vector<std::shared_ptr<platform::ui::Button>> buttons_;
};

}  // namespace folivo
