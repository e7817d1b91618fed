// The account area's container screen.
#include "app/account/pkn_services_account_container_view_controller.h"

#include "app/strings/kn_string.h"
#include "platform/ui/navigation_controller.h"

namespace app {

// Sets the title and the Done button when the view loads, and Done, which also answers Escape,
// calls dismiss on the screen.
void PKNServicesAccountContainerViewController::ViewDidLoad() {
  PKNBaseUIViewController::ViewDidLoad();
  set_title(KNString::IDS_MY_ACCOUNT_TITLE());
  auto done = std::make_shared<platform::ui::BarButtonItem>(KNString::IDS_DONE_STR());
  done->SetTarget<PKNServicesAccountContainerViewController>(
      std::static_pointer_cast<PKNServicesAccountContainerViewController>(shared_from_this()),
      [](PKNServicesAccountContainerViewController& screen, platform::ui::BarButtonItem&) { screen.dismiss(); });
  done->set_answers_escape(true);
  // Replaces whatever right-hand items were there, rather than adding to them.
  navigation_item().right_items = {done};
}

void PKNServicesAccountContainerViewController::dismiss() {
  // Outside a navigation there is no stack to close, and the call does nothing.
  if (auto* navigation = navigation_controller()) navigation->Dismiss(true);
}

}  // namespace app
