// The social sign-in row's button: with an image, its title starts where
// centring the image and title together over the button puts it.
#pragma once

#include <string>

#include "platform/ui/button.h"

namespace app {

class KNSocialButton : public platform::ui::Button {
 public:
  using Button::Button;
  std::string DebugName() const override { return "KNSocialButton"; }
  // The title's left inset: (image left inset + bounds width - title width
  // - image width) / 2, with an image; none without.
  static double titleLeftInset(double image_left_inset, double bounds_width, double title_width, double image_width);
};

}  // namespace app
