// What the launch needs of the network's reachability monitor: that it
// starts. PKNNetworkReachability is the network layer's one monitor (GIO's
// network monitor); tests hand the launch a fake instead.
#pragma once

#include <memory>

namespace app {

class PKNReachability {
 public:
  virtual ~PKNReachability() = default;
  virtual void startMonitoring() = 0;
};

class PKNNetworkReachability final : public PKNReachability {
 public:
  // Connects the network layer's monitor (its first question does).
  void startMonitoring() override;
};

}  // namespace app
