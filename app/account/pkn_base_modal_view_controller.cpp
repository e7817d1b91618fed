// The modal base.
#include "app/account/pkn_base_modal_view_controller.h"

#include "app/tools/kn_tool.h"
#include "pods/building-blocks/ui/view_controller_utilities.h"

namespace app {

// A replaceable function rather than a stored answer, so the device is asked at each presentation
// and a test can play either kind.
PKNBaseModalViewController::PKNBaseModalViewController() : isTablet([] { return KNTool::deviceIsPad(); }) {}

// The new stack takes this screen as its root through shared_from_this, so the screen must already
// be owned by a shared_ptr. The size has to be set before the stack is presented.
std::shared_ptr<folivo::PKNBaseUINavigationController> PKNBaseModalViewController::presentInNavigationControllerWithSize(
    platform::ui::Size size, std::function<void()> completion) {
  auto navigation = std::make_shared<folivo::PKNBaseUINavigationController>(shared_from_this());
  navigation->modal_presentation_style = platform::ui::PresentationStyle::kFormSheet;
  // A tablet's sheet takes the size asked for; a phone's keeps the toolkit's.
  if (isTablet && isTablet()) navigation->set_preferred_content_size(size);
  pods::frontmostPresentViewController(navigation, true, __FILE__, __LINE__, true, std::move(completion));
  return navigation;
}

// The hold begins before the screen appears and ends after it has gone, so both transitions are
// covered. Each override calls the base first, and a subclass overriding either must call this one
// or the pair is broken.
void PKNBaseModalViewController::ViewWillAppear(bool animated) {
  PKNBaseUIViewController::ViewWillAppear(animated);
  folivo::PKNPreventExternalOpen::beginFor(shared_from_this());
}

void PKNBaseModalViewController::ViewDidDisappear(bool animated) {
  PKNBaseUIViewController::ViewDidDisappear(animated);
  folivo::PKNPreventExternalOpen::endFor(this);
}

}  // namespace app
