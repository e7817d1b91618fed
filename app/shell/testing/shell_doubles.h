// Test support only: stand-ins the app's start needs, for the tests of its
// delegate and its wiring.
#pragma once

#include <memory>

#include "app/shell/pkn_reachability.h"
#include "app/tools/kn_tool.h"
#include "app/tools/kn_tools_aware_protocol.h"
#include "platform/ui/view.h"
#include "platform/ui/view_controller.h"

namespace app::testing {

// Reachability that never watches the network.
class NoReachability final : public PKNReachability {
 public:
  void startMonitoring() override {}
};

// The home tool's screen, with no top bar of its own.
class HomePage final : public platform::ui::ViewController, public KNToolPrimaryControllerProtocol {
 public:
  std::shared_ptr<platform::ui::View> topBarView() override { return nullptr; }
  const KNTool& tool() const override { return KNTool::home(); }
};

}  // namespace app::testing
