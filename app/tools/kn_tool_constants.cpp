/*
 * Gives each tool its colour from a 24-bit hex value, red in the high byte and blue in the low
 * one; the catalogue's rows point at these functions.
 */
#include "app/tools/kn_tool_constants.h"

#include "pods/building-blocks/ui/ui_categories.h"

namespace app {

// 0xD84315 splits into D8, 43 and 15, that is 216, 67 and 21 out of 255.
platform::ui::Color KNToolConstants::homeColor() { return pods::colorFromHexRGB(0xD84315); }
platform::ui::Color KNToolConstants::viewerColor() { return pods::colorFromHexRGB(0x82BAF7); }
platform::ui::Color KNToolConstants::commentColor() { return pods::colorFromHexRGB(0xF6B93F); }
platform::ui::Color KNToolConstants::editColor() { return pods::colorFromHexRGB(0xEC89DC); }
platform::ui::Color KNToolConstants::organizePagesColor() { return pods::colorFromHexRGB(0x6CD6E6); }
// The tests expect this to equal the app's button text colour, so change the two together.
platform::ui::Color KNToolConstants::scanToPDFColor() { return pods::colorFromHexRGB(0x2175C8); }
platform::ui::Color KNToolConstants::dravoColor() { return pods::colorFromHexRGB(0xED7569); }
platform::ui::Color KNToolConstants::olvexColor() { return pods::colorFromHexRGB(0x34AF95); }
platform::ui::Color KNToolConstants::pennetColor() { return pods::colorFromHexRGB(0x928AFF); }

}  // namespace app
