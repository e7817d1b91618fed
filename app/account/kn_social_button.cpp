// The social sign-in button.
#include "app/account/kn_social_button.h"

namespace app {

// With inset 0, width 200, title 80 and image 20 the result is 50; oversized content makes it
// negative.
double KNSocialButton::titleLeftInset(double image_left_inset, double bounds_width, double title_width,
                                      double image_width) {
  return (image_left_inset + bounds_width - title_width - image_width) / 2;
}

}  // namespace app
