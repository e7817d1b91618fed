// The app's services helpers.
#include "services/cloud/kn_services_utils.h"

#include <unicode/locid.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <cctype>

#include "services/cloud/sv_services_constants.h"

namespace folivo {

std::string KNServicesUtils::displayNameForLocale(const std::string& code) {
  std::string identifier = code;
  std::replace(identifier.begin(), identifier.end(), '-', '_');
  // The region in upper case, wherever its letters stand (es_es gives
  // ES_ES, which the locale reads as es_ES).
  if (identifier.size() > 3) {
    const std::string region = identifier.substr(3);
    std::string upper = region;
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    for (std::size_t at = identifier.find(region); at != std::string::npos && !region.empty();
         at = identifier.find(region, at + upper.size()))
      identifier.replace(at, region.size(), upper);
  }
  const icu::Locale locale(identifier.c_str());
  icu::UnicodeString name;
  locale.getDisplayName(locale, name);
  std::string text;
  name.toUTF8String(text);
  return text;
}

std::shared_ptr<platform::ui::View> KNServicesUtils::roundedButtonViewWithBackgroundColor(
    const platform::ui::Color& color) {
  auto view = std::make_shared<platform::ui::View>();
  view->set_background_color(color);
  view->set_corner_radius(SVServicesUtilsConstants::serviceAccountSignInOutButtonCornerRadius);
  return view;
}

}  // namespace folivo
