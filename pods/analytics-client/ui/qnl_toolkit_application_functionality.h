// The application's side of the analytics client's bridge, over the view
// toolkit's Application: made and installed on the main thread at start.
// The background state is mirrored from the life-cycle notices into an
// atomic flag, so the client's queues read it without touching the
// toolkit; URLs, alerts, full-screen pages and notifications go to the
// main loop. A desktop application is never suspended, so a background
// task only counts: none ever expires. A click on a message's notification
// is tracked as the message's click-through.
#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <set>
#include <vector>

#include "platform/dispatch/notification_center.h"
#include "pods/analytics-client/app_only_func_bridge.h"

namespace pods {

class QNLToolkitApplicationFunctionality final : public QNLApplicationOnlyFunctionality {
 public:
  // On the main thread: reads the state and follows its changes.
  QNLToolkitApplicationFunctionality();
  ~QNLToolkitApplicationFunctionality() override;

  bool isRunningOnBackground() override { return background_; }
  void openURL(const std::string& url) override;
  long initializeBackgroundTaskWithHandler(std::function<void()> handler) override;
  void endBackgroundTaskWithIdentifier(long identifier) override;
  // An alert over the frontmost screen: the cancel title, then the
  // confirm title as its only other button (none when empty).
  void showAlert(const std::string& title, const std::string& message, const std::string& cancel,
                 const std::string& confirm) override;
  // A remote message's alert, its answer handed back from the main loop.
  void presentMessageAlert(const QNLMessageAlertContent& content, std::function<void(bool shown)> presented,
                           std::function<void(bool confirmed)> answer) override;

  // The page over the frontmost screen (QNLFullScreenPageController); the
  // answer closes it, from any thread. With no screen to show it over, the
  // page's notShown runs on the main loop.
  std::function<void(bool animated)> presentFullScreenPage(const QNLFullScreenPage& page) override;
  // At its fire date by the client's clock (at once when it has passed), a
  // desktop notification titled kNotificationTitle.
  void scheduleLocalNotification(const QNLLocalNotificationContent& notification) override;
  static constexpr char kNotificationTitle[] = "Folivo";

  // The tasks begun and not ended.
  std::size_t openBackgroundTasks() const;

 private:
  std::atomic<bool> background_{false};
  std::vector<platform::dispatch::Observation> observations_;
  mutable std::mutex tasks_mutex_;
  std::set<long> tasks_;
  long next_task_ = 1;
  std::atomic<long> next_notification_{1};
};

}  // namespace pods
