// The colour popover's swatches.
#include "viewer/comments/pv_color_picker.h"

#include "viewer/ui/pv_string.h"

namespace folivo {

// Built on the first call and shared from then on. The constructor takes both the popover's width
// and the order of its buttons from this list, so a new entry needs no change there.
const std::vector<PVColorPicker::Swatch>& PVColorPicker::swatches() {
  static const std::vector<Swatch> list = {
      {"IDS_BLACK_COLOR_COMMAND_LABEL", {0, 0, 0, 1}},
      {"IDS_RED_COLOR_COMMAND_LABEL", {1, 0, 0, 1}},
      {"IDS_ORANGE_COLOR_COMMAND_LABEL", {1, 0.5, 0, 1}},
      {"IDS_YELLOW_COLOR_COMMAND_LABEL", {1, 0.85, 0, 1}},
      {"IDS_GREEN_COLOR_COMMAND_LABEL", {0, 0.6, 0, 1}},
      {"IDS_BLUE_COLOR_COMMAND_LABEL", {0, 0.3, 1, 1}},
  };
  return list;
}

// Six swatches give a width of 6 * (32 + 8) + 8 = 248 and a height of 32 + 2 * 8 = 48.
PVColorPicker::PVColorPicker(PVCommentsPropertiesProtocol* handler, int pickerType)
    : View({0, 0, swatches().size() * (kSwatchSize + kSpacing) + kSpacing, kSwatchSize + 2 * kSpacing}),
      handler_(handler),
      pickerType_(pickerType) {
  set_accessibility_label(viewerString("IDS_COLOR_COMMAND_LABEL"));
  double x = kSpacing;
  for (const Swatch& swatch : swatches()) {
    auto button = std::make_shared<platform::ui::Button>(platform::ui::Rect{x, kSpacing, kSwatchSize, kSwatchSize});
    button->set_background_color(swatch.color);
    // Half the side as radius makes the square button a circle.
    button->set_corner_radius(kSwatchSize / 2);
    button->set_accessibility_label(viewerString(swatch.labelKey));
    const platform::ui::Color color = swatch.color;
    // The colour is captured by value, so each button reports its own; without a handler a tap
    // does nothing.
    button->AddAction(platform::ui::ControlEvent::kTouchUpInside, [this, color](platform::ui::Control&) {
      if (handler_) handler_->colorChanged(color);
    });
    buttons_.push_back(button);
    AddSubview(button);
    x += kSwatchSize + kSpacing;
  }
}

}  // namespace folivo
