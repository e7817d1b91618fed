#include "app/tools/kn_tool_constants.h"

namespace app {

namespace {
// Divided in single precision, as the colours were always made.
platform::ui::Color ToolRgb(int r, int g, int b) {
  return platform::ui::Color::Rgb(static_cast<float>(r) / 255.0f, static_cast<float>(g) / 255.0f,
                                  static_cast<float>(b) / 255.0f, 1);
}
}  // namespace

platform::ui::Color KNToolConstants::homeColor() { return ToolRgb(216, 67, 21); }
platform::ui::Color KNToolConstants::viewerColor() { return ToolRgb(130, 186, 247); }
platform::ui::Color KNToolConstants::commentColor() { return ToolRgb(246, 185, 63); }
platform::ui::Color KNToolConstants::editColor() { return ToolRgb(236, 137, 220); }
platform::ui::Color KNToolConstants::organizePagesColor() { return ToolRgb(108, 214, 230); }
platform::ui::Color KNToolConstants::scanToPDFColor() { return ToolRgb(33, 117, 200); }
platform::ui::Color KNToolConstants::dravoColor() { return ToolRgb(237, 117, 105); }
platform::ui::Color KNToolConstants::olvexColor() { return ToolRgb(52, 175, 149); }
platform::ui::Color KNToolConstants::pennetColor() { return ToolRgb(146, 138, 255); }

}  // namespace app
