// The tools' colours: each 8-bit component over 255, opaque, a new colour
// on each call.
#pragma once

#include "platform/ui/geometry.h"

namespace app {

class KNToolConstants {
 public:
  KNToolConstants() = delete;
  static platform::ui::Color homeColor();
  static platform::ui::Color viewerColor();
  static platform::ui::Color commentColor();
  static platform::ui::Color editColor();
  static platform::ui::Color organizePagesColor();
  static platform::ui::Color scanToPDFColor();
  static platform::ui::Color dravoColor();
  static platform::ui::Color olvexColor();
  static platform::ui::Color pennetColor();
};

}  // namespace app
