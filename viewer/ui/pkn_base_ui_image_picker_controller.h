// PKNBaseUIImagePickerController: the base of the viewer's picture
// pickers, a navigation controller with black bar tints and a shadow under
// its navigation bar, that closes itself, without animation, when the app
// asks every modal screen to go (and on a tablet, where it shows as a
// popover, every popover) and it was set up to allow it
// (dismissOnForceDismissUIElement). A phone ignores the popovers' notice.
// A bar switched to the black style loses its tint (black on black); a
// switch back leaves it as it is.
//
// Main loop only.
#pragma once

#include <vector>

#include "platform/dispatch/observation.h"
#include "platform/ui/geometry.h"
#include "viewer/ui/pkn_base_ui.h"

namespace folivo {

class PKNBaseUIImagePickerControllerConstants {
 public:
  // The navigation bar's shadow.
  static platform::ui::Size shadowOffset() { return {0, 1}; }
  static float shadowRadius() { return 4; }
  static float shadowOpacity() { return 0.65f; }
};

class PKNBaseUIImagePickerController : public platform::ui::NavigationController {
 public:
  using NavigationController::NavigationController;
  bool dismissOnForceDismissUIElement = false;

  void ViewDidLoad() override;
  // Dismisses without animation when allowed; otherwise nothing.
  virtual void forceDismiss();
  void handleBarStyleChanged();

 private:
  std::vector<platform::dispatch::Observation> observations_;
};

}  // namespace folivo
