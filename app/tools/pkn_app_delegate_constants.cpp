/*
 * Gives out the app's colours and notice names, building each value anew on every call. The
 * class-name prefix is the only thing the getters share.
 */
#include "app/tools/pkn_app_delegate_constants.h"

#include "pods/building-blocks/ui/ui_categories.h"

namespace app {

namespace {
// Notice names are the class's name, a full stop and the getter's name.
constexpr const char kConstantsClass[] = "PKNAppDelegateConstants";
}  // namespace

platform::ui::Color PKNAppDelegateConstants::buttonTextColor() { return pods::colorFromHexRGB(0x2175C8); }
platform::ui::Color PKNAppDelegateConstants::buttonIconColor() { return pods::colorFromHexRGB(0x333333); }
platform::ui::Color PKNAppDelegateConstants::selectedButtonIconColor() { return pods::colorFromHexRGB(0x2175C8); }
platform::ui::Color PKNAppDelegateConstants::toolbarBackgroundColor() { return pods::colorFromHexRGB(0xF5F5F5); }
platform::ui::Color PKNAppDelegateConstants::labelTextColor() { return pods::colorFromHexRGB(0x333333); }

// Gives "PKNAppDelegateConstants.notificationDismissTransientUI". The getter's name is repeated as
// text, so renaming the function does not change the string; posters and observers stay matched by
// both calling the getter.
std::string PKNAppDelegateConstants::notificationDismissTransientUI() {
  return std::string(kConstantsClass) + ".notificationDismissTransientUI";
}

std::string PKNAppDelegateConstants::notificationBetaFeaturesEnabledStateChanged() {
  return std::string(kConstantsClass) + ".notificationBetaFeaturesEnabledStateChanged";
}

}  // namespace app
