// Whether the flows behind two tools exist in this build: the app's own
// scan flow and the hand-off to the sibling fill-and-sign app. The screens
// that provide them install an answer at start; until then neither exists
// and both tools are unavailable whatever the managed configuration says.
#pragma once

#include <memory>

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
};

}  // namespace app
