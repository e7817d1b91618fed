// Keeping the display awake while a document is read: lock sets the
// application's idle switch to the preference screenBrightnessLock and,
// with the preference on, lets the display sleep again 600 seconds after
// the last lock (each lock restarts that wait); unlock lets it sleep now.
// The document screen locks when it shows and at every gesture, and
// unlocks when it goes.
#pragma once

#include "platform/dispatch/main_loop.h"

namespace app {

class KNScreenBrightnessLock {
 public:
  static constexpr double kUnlockDelay = 600;
  ~KNScreenBrightnessLock();
  void lockScreenBrightness();
  void unlockScreenBrightness();

 private:
  platform::dispatch::MainLoop::TaskId pending_unlock_ = 0;
};

}  // namespace app
