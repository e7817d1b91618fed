// The app's services helpers beside SVServicesUtils' tests: the display
// name of a conversion locale code (ICU's, in that locale's own language:
// "Deutsch (Deutschland)" for de-de) and the rounded background of the
// account buttons.
#pragma once

#include <memory>
#include <string>

#include "platform/ui/view.h"
#include "services/cloud/sv_services.h"

namespace folivo {

class KNServicesUtils : public SVServicesUtils {
 public:
  // code: two lower-case letters, "-", two lower-case letters.
  static std::string displayNameForLocale(const std::string& code);
  static std::shared_ptr<platform::ui::View> roundedButtonViewWithBackgroundColor(const platform::ui::Color& color);
};

}  // namespace folivo
