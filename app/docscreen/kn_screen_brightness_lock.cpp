/*
 * Keeps the screen from idling off for a limited time when the preference asks for it. Each lock
 * call drops the pending unlock and, with the preference on, starts the delay anew;
 * pending_unlock_ is 0 while none is waiting.
 */
#include "app/docscreen/kn_screen_brightness_lock.h"

#include "platform/ui/application.h"
#include "viewer/core/kn_prefs.h"

namespace app {

KNScreenBrightnessLock::~KNScreenBrightnessLock() {
  // The waiting callback captures this, so it must not outlive the object.
  if (pending_unlock_) platform::dispatch::MainLoop::Main().Cancel(pending_unlock_);
}

void KNScreenBrightnessLock::lockScreenBrightness() {
  platform::dispatch::MainLoop& main = platform::dispatch::MainLoop::Main();
  if (pending_unlock_) main.Cancel(pending_unlock_);
  pending_unlock_ = 0;
  const bool lock = folivo::KNPrefs::shared().get_screenBrightnessLock();
  platform::ui::Application::Shared().idle_timer_disabled = lock;
  if (lock)
    pending_unlock_ = main.PostAfter(
        kUnlockDelay,
        [this] {
          // This timer has fired, so its id is cleared and unlockScreenBrightness has nothing to
          // cancel.
          pending_unlock_ = 0;
          unlockScreenBrightness();
        },
        "screen brightness unlock");
}

void KNScreenBrightnessLock::unlockScreenBrightness() {
  if (pending_unlock_) platform::dispatch::MainLoop::Main().Cancel(pending_unlock_);
  pending_unlock_ = 0;
  platform::ui::Application::Shared().idle_timer_disabled = false;
}

}  // namespace app
