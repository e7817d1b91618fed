// The two notices by which a storage back end tells the file browser that
// one of its sources wants to be shown, or has gone away. Each carries the
// source as its sender and nothing else; both go to the default centre.
#pragma once

#include <string>

namespace app {

class KNFileBrowserSourceConstants {
 public:
  KNFileBrowserSourceConstants() = delete;
  static std::string notificationSourceWantsToBeMadeActive() {
    return "KNFileBrowserSourceConstants.notificationSourceWantsToBeMadeActive";
  }
  static std::string notificationSourceRemoved() { return "KNFileBrowserSourceConstants.notificationSourceRemoved"; }
};

}  // namespace app
