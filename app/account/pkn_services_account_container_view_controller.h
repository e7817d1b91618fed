// The account area's container screen: titled My Account, with a Done
// button that closes the whole stack it sits in.
#pragma once

#include "viewer/ui/pkn_base_ui.h"
#include "viewer/ui/pkn_progress_view_controller.h"

namespace app {

class PKNServicesAccountContainerViewController : public folivo::PKNBaseUIViewController,
                                                  public folivo::PKNProgressCancelRequestProtocol {
 public:
  void ViewDidLoad() override;
  void dismiss();
};

}  // namespace app
