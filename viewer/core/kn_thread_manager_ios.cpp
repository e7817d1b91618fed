#include "viewer/core/kn_thread_manager_ios.h"

#include <utility>

#include "platform/dispatch/main_loop.h"
#include "platform/dispatch/notification_center.h"
#include "platform/dispatch/timer.h"
#include "platform/ui/application.h"

namespace folivo {

using platform::dispatch::MainLoop;
using platform::dispatch::NotificationCenter;
using platform::dispatch::Timer;

void KNThreadManagerIOS::MessageTarget::processMessage(const KNRunnableSmartPtr& runnable) {
  if (runnable && isRunnableAliveOnMainThread(runnable->getDocID())) (*runnable)();
}

KNThreadManagerIOS::KNThreadManagerIOS() : target_(std::make_shared<MessageTarget>()) {
  NotificationCenter& center = NotificationCenter::Default();
  foreground_ = center.AddObserver<MessageTarget>(
      target_, platform::ui::kWillEnterForegroundNotification, nullptr, nullptr,
      [](MessageTarget&, const platform::dispatch::Notification&) { resumeBackgroundThread(); });
  background_ = center.AddObserver<MessageTarget>(
      target_, platform::ui::kDidEnterBackgroundNotification, nullptr, nullptr,
      [](MessageTarget&, const platform::dispatch::Notification&) { pauseBackgroundThread(); });
}

KNThreadManagerIOS::~KNThreadManagerIOS() = default;

void KNThreadManagerIOS::postToMainThread(KNRunnableSmartPtr runnable, bool wait_until_done) {
  // The facade never waits for the UI thread; a later pass of the loop runs
  // the runnable, whichever thread posts.
  MainLoop::Main().PostFor(
      target_, [runnable = std::move(runnable)](MessageTarget& target) { target.processMessage(runnable); },
      "viewer runnable");
}

void KNThreadManagerIOS::postToMainThreadDelayed(KNRunnableSmartPtr runnable, int delay_ms) {
  const double seconds = delay_ms > 0 ? delay_ms / 1000.0 : 0.0;
  auto schedule = [seconds, weak = std::weak_ptr<MessageTarget>(target_),
                   runnable = std::move(runnable)]() mutable {
    std::shared_ptr<MessageTarget> target = weak.lock();
    if (!target) return;
    // The loop keeps the scheduled timer alive; it holds the target weakly,
    // so a manager gone before it fires drops the runnable.
    Timer::Schedule<MessageTarget>(
        seconds, false, target,
        [runnable = std::move(runnable)](MessageTarget& target, Timer&) { target.processMessage(runnable); },
        "delayed viewer runnable");
  };
  // Timers are made on the loop's thread: from another thread the delay
  // starts when the loop takes the request.
  if (MainLoop::IsMainThread())
    schedule();
  else
    MainLoop::Main().Post(std::move(schedule), "schedule delayed viewer runnable");
}

bool KNThreadManagerIOS::isMainThread() { return MainLoop::IsMainThread(); }

// Form scripts run on the main loop.
bool KNThreadManagerIOS::isJavaScriptThread() { return MainLoop::IsMainThread(); }

}  // namespace folivo
