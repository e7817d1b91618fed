// What the launch needs of the network's reachability monitor: that it
// starts. The network library's monitor is installed as this at start;
// until then nothing is watched.
#pragma once

#include <memory>

namespace app {

class PKNReachability {
 public:
  virtual ~PKNReachability() = default;
  virtual void startMonitoring() = 0;
};

}  // namespace app
