// The home tool's primary screen (the file browser), reached by the root
// screen through this interface: the library that builds the file browser
// installs how to make it at start; it is made once, on first use, and
// kept for the run. Until one is installed there is none.
#pragma once

#include <functional>
#include <memory>

#include "app/tools/kn_tools_aware_protocol.h"
#include "platform/ui/view_controller.h"

namespace app {

class KNHomeToolScreen {
 public:
  using Maker = std::function<std::shared_ptr<platform::ui::ViewController>()>;
  KNHomeToolScreen() = delete;

  // The screen, made on first use; null when nothing is installed. What
  // the maker makes must answer the primary screen's protocol.
  static std::shared_ptr<platform::ui::ViewController> shared();
  // Main thread, at start (a new maker also drops the screen made before).
  static void install(Maker maker);
  // The screen's side of the protocol.
  static KNToolPrimaryControllerProtocol* primary(platform::ui::ViewController* screen);
};

}  // namespace app
