// Whether the flows behind two tools exist in this build, and the flows
// themselves: the app's own scan flow and the hand-off to the sibling
// fill-and-sign app. The screens that provide them install an answer at
// start; until then neither exists and both tools are unavailable
// whatever the managed configuration says.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

#include "app/files/pkn_file_info.h"
#include "platform/error.h"

namespace platform::ui {
class ViewController;
}

namespace app {

class KNToolFlows {
 public:
  virtual ~KNToolFlows() = default;
  // The installed answer, else one that has neither flow.
  static KNToolFlows& shared();
  // Installs it (null: none again); answers the previous one.
  static std::shared_ptr<KNToolFlows> install(std::shared_ptr<KNToolFlows> flows);

  virtual bool scanFlowAvailable() const { return false; }
  virtual bool pennetHandOffAvailable() const { return false; }

  // The scan flow, started over a screen: once it ends, an error (the
  // user's cancellation among them) or the scanned file and its open
  // options. Without the flow it ends at once as cancelled.
  using ScanCompletion =
      std::function<void(std::optional<platform::Error> error, PKNFileInfoPtr file, std::uint32_t open_options)>;
  virtual void initiateScanWorkflow(platform::ui::ViewController& from, ScanCompletion completion);
  // The sibling fill-and-sign app: whether it is installed, the attempt
  // to open it, and the screen that offers it when it is not (null: none).
  virtual bool pennetAppIsInstalled() const { return false; }
  virtual void attemptToOpenPennetApp() {}
  virtual std::shared_ptr<platform::ui::ViewController> pennetScreen() { return nullptr; }
};

}  // namespace app
