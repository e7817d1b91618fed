// The modal base: a screen presented in a form sheet of its own navigation
// stack over the frontmost screen, at a requested size on a tablet (a
// phone keeps the toolkit's sheet). While it is on screen, files handed
// over by other programs wait.
#pragma once

#include <functional>
#include <memory>

#include "platform/ui/geometry.h"
#include "viewer/ui/pkn_base_ui.h"

namespace app {

class PKNBaseModalViewController : public folivo::PKNBaseUIViewController {
 public:
  PKNBaseModalViewController();

  // Presents the screen as the root of a new navigation stack; completion
  // once it is shown. Nothing happens without a window to present over.
  std::shared_ptr<folivo::PKNBaseUINavigationController> presentInNavigationControllerWithSize(
      platform::ui::Size size, std::function<void()> completion = nullptr);

  void ViewWillAppear(bool animated) override;
  void ViewDidDisappear(bool animated) override;

  std::function<bool()> isTablet;
};

}  // namespace app
