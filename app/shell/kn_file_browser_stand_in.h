// The home tool's screen until the file browser lands: a plain page under
// the standard top bar (its tools button opens the switcher), saying where
// the documents live and how to open one.
#pragma once

#include <memory>

#include "app/docscreen/kn_standard_top_bar_view_controller.h"
#include "app/tools/kn_tools_aware_protocol.h"
#include "platform/ui/view_controller.h"

namespace app {

class KNFileBrowserStandIn : public platform::ui::ViewController,
                             public KNToolPrimaryControllerProtocol,
                             public KNStandardTopBarViewControllerDelegate {
 public:
  static std::shared_ptr<KNFileBrowserStandIn> make();
  void LoadView() override;
  std::shared_ptr<platform::ui::View> topBarView() override;
  const KNTool& tool() const override;
  bool respondsToTopBarAction(KNTopBarAction action) const override { return action == KNTopBarAction::kTools; }
  void topBarTools(platform::ui::View* sender) override;

 private:
  std::shared_ptr<KNStandardTopBarViewController> top_bar_;
};

}  // namespace app
