/*
 * Passes calls to the functionality the application installed, or gives a neutral answer when none
 * is. Each forwarding call takes its own shared copy of the pointer under the mutex and uses it
 * after the lock is released. The background flag is kept apart as an atomic, so reading it asks
 * nothing of the application.
 */
#include "pods/analytics-client/app_only_func_bridge.h"

#include <atomic>
#include <mutex>

namespace pods {
namespace {

std::mutex& BridgeMutex() {
  static std::mutex mutex;
  return mutex;
}

// Returns a reference, so the caller must hold BridgeMutex for as long as it uses it.
std::shared_ptr<QNLApplicationOnlyFunctionality>& Installed() {
  static std::shared_ptr<QNLApplicationOnlyFunctionality> installed;
  return installed;
}

// The copy keeps the object alive through a call even if another one is installed meanwhile, and
// with the lock released the application may call the bridge back without deadlock.
std::shared_ptr<QNLApplicationOnlyFunctionality> Application() {
  std::lock_guard lock(BridgeMutex());
  return Installed();
}

std::atomic<bool> running_in_background{false};

}  // namespace

void QNLAppOnlyFuncBridge::install(std::shared_ptr<QNLApplicationOnlyFunctionality> functionality) {
  std::lock_guard lock(BridgeMutex());
  Installed() = std::move(functionality);
}

bool QNLAppOnlyFuncBridge::isRunningAsExtension() { return Application() == nullptr; }

bool QNLAppOnlyFuncBridge::isRunningOnBackgroundPrivate() {
  const auto application = Application();
  return application && application->isRunningOnBackground();
}

// The flag is stored before the logic runs, so isRunningOnBackground inside it gives the fresh
// state; between refreshes it gives the last stored one.
void QNLAppOnlyFuncBridge::runLogicAfterUpdateBackgroundState(const std::function<void()>& logic) {
  running_in_background = isRunningOnBackgroundPrivate();
  if (logic) logic();
}

bool QNLAppOnlyFuncBridge::isRunningOnBackground() { return running_in_background; }
void QNLAppOnlyFuncBridge::setRunningInBackground(bool background) { running_in_background = background; }

void QNLAppOnlyFuncBridge::openURL(const std::string& url) {
  if (const auto application = Application()) application->openURL(url);
}

long QNLAppOnlyFuncBridge::initializeBackgroundTaskWithHandler(std::function<void()> handler) {
  const auto application = Application();
  return application ? application->initializeBackgroundTaskWithHandler(std::move(handler)) : 0;
}

void QNLAppOnlyFuncBridge::endBackgroundTaskWithIdentifier(long identifier) {
  // 0 is what initializeBackgroundTaskWithHandler gives when no task began, so there is nothing to
  // end.
  if (identifier == 0) return;
  if (const auto application = Application()) application->endBackgroundTaskWithIdentifier(identifier);
}

void QNLAppOnlyFuncBridge::showAlert(const std::string& title, const std::string& message,
                                     const std::string& cancel, const std::string& confirm) {
  if (const auto application = Application()) application->showAlert(title, message, cancel, confirm);
}

bool QNLAppOnlyFuncBridge::isScreenReaderRunning() {
  const auto application = Application();
  return application && application->isScreenReaderRunning();
}

void QNLAppOnlyFuncBridge::presentMessageAlert(const QNLMessageAlertContent& alert,
                                               std::function<void(bool shown)> presented,
                                               std::function<void(bool confirmed)> answer) {
  if (const auto application = Application()) {
    application->presentMessageAlert(alert, std::move(presented), std::move(answer));
  } else {
    // Tells the caller that nothing was shown, so it need not wait; answer is never called on this
    // path.
    presented(false);
  }
}

std::function<void(bool animated)> QNLAppOnlyFuncBridge::presentFullScreenPage(const QNLFullScreenPage& page) {
  const auto application = Application();
  // Without an application the result is an empty function, which must be tested before it is
  // called.
  return application ? application->presentFullScreenPage(page) : nullptr;
}

void QNLAppOnlyFuncBridge::scheduleLocalNotification(const QNLLocalNotificationContent& notification) {
  if (const auto application = Application()) application->scheduleLocalNotification(notification);
}

int QNLAppOnlyFuncBridge::statusBarOrientation() {
  const auto application = Application();
  return application ? application->statusBarOrientation() : 0;
}

}  // namespace pods
