// The viewer tool's primary screen (the document viewer), reached by the
// root screen through this interface, and the record of which document
// was open, which the application delegate writes when the window closes
// and reads at launch. The document screen installs both at start; until
// it does there is no viewer screen and the record calls do nothing. The
// documents themselves are opened through the file model's
// KNDocumentViewer.
#pragma once

#include <functional>
#include <memory>

#include "app/tools/kn_tools_aware_protocol.h"
#include "platform/ui/view_controller.h"

namespace app {

class KNViewerToolScreen {
 public:
  using Maker = std::function<std::shared_ptr<platform::ui::ViewController>()>;
  struct StateRecord {
    // Writes the record of the open document (and that the run ended
    // cleanly); reads it at launch; reopens what it names.
    std::function<void()> encode;
    std::function<void()> decode;
    std::function<void()> restore;
  };
  KNViewerToolScreen() = delete;

  // The screen, made on first use; null when nothing is installed. What
  // the maker makes must answer the primary screen's protocol.
  static std::shared_ptr<platform::ui::ViewController> shared();
  // Main thread, at start (a new maker also drops the screen made before).
  static void install(Maker maker, StateRecord record = {});
  static KNToolPrimaryControllerProtocol* primary(platform::ui::ViewController* screen);

  static void encodeStateInfo();
  static void decodeStateInfo();
  static void restoreState();
};

}  // namespace app
