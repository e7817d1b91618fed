// The thread manager's platform side on the desktop: runnables for the UI
// thread are delivered through the main loop (on a later pass, even when
// posted from the main thread), delayed ones by a one-shot timer on the
// loop; the application's background and foreground notices pause and
// resume the engine thread. The class name is kept from the platform the
// viewer was first made for, where the same roles are the run loop's.
#pragma once

#include <memory>

#include "platform/dispatch/observation.h"
#include "viewer/core/kn_thread_manager.h"

namespace folivo {

class KNThreadManagerIOS final : public KNThreadManager {
 public:
  KNThreadManagerIOS();
  ~KNThreadManagerIOS() override;

  void postToMainThread(KNRunnableSmartPtr runnable, bool wait_until_done) override;
  void postToMainThreadDelayed(KNRunnableSmartPtr runnable, int delay_ms) override;
  bool isMainThread() override;
  bool isJavaScriptThread() override;

  // Receives runnables on the main loop; held weakly by every delivery, so
  // nothing runs once the manager is gone.
  struct MessageTarget {
    void processMessage(const KNRunnableSmartPtr& runnable);
  };

 private:
  std::shared_ptr<MessageTarget> target_;
  platform::dispatch::Observation foreground_;
  platform::dispatch::Observation background_;
};

}  // namespace folivo
