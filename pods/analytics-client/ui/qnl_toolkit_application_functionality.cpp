/*
 * Carries the analytics client's requests to the view toolkit and feeds application state and
 * notification clicks back. Methods that touch the screen copy their arguments into a main-loop
 * block and return at once, so the frontmost controller is looked up when the block runs, not when
 * the call is made. State used across threads is either atomic or held under a mutex: the
 * background flag, the notification counter, the open tasks and the record shared by a page and
 * its closer.
 */
#include "pods/analytics-client/ui/qnl_toolkit_application_functionality.h"

#include <algorithm>

#include "platform/dispatch/main_loop.h"
#include "platform/ui/alert_controller.h"
#include "platform/ui/application.h"
#include "pods/analytics-client/analytics_helpers.h"
#include "pods/analytics-client/qnl_mobile.h"
#include "pods/analytics-client/ui/qnl_full_screen_page.h"
#include "pods/building-blocks/ui/view_controller_utilities.h"

namespace pods {

QNLToolkitApplicationFunctionality::QNLToolkitApplicationFunctionality() {
  using platform::ui::Application;
  // Read once here, since the observers below report only later changes.
  background_ = Application::Shared().state() == Application::State::kBackground;
  auto& centre = platform::dispatch::NotificationCenter::Default();
  // The flag follows the notices, posted on the main thread as the state
  // changes; the functionality lives as long as the bridge holds it.
  for (const char* name : {platform::ui::kDidEnterBackgroundNotification, platform::ui::kWillEnterForegroundNotification,
                           platform::ui::kDidBecomeActiveNotification})
    observations_.push_back(centre.AddObserver(name, nullptr, nullptr, [this](const platform::dispatch::Notification&) {
      // The state is read again rather than inferred from the notice's name, so one handler serves
      // all three notices.
      background_ = Application::Shared().state() == Application::State::kBackground;
    }));
  // The notifications the app sends are the messages'; a click hands their
  // user info to the client.
  Application::Shared().set_notification_click_handler([](const platform::ui::SystemNotification& notification) {
    platform::settings::Dictionary info;
    for (const auto& [key, value] : notification.user_info) info[key] = platform::settings::Value(value);
    QNLMobile::trackLocalNotificationClickThrough(info);
  });
}

QNLToolkitApplicationFunctionality::~QNLToolkitApplicationFunctionality() {
  platform::ui::Application::Shared().set_notification_click_handler(nullptr);
}

void QNLToolkitApplicationFunctionality::openURL(const std::string& url) {
  platform::dispatch::MainLoop::Main().Post([url] { platform::ui::Application::Shared().OpenUrl(url); },
                                            "analytics open URL");
}

// The handler is dropped, as no task expires. Identifiers start at 1 and are not reused: begin,
// begin, end 1, begin gives 1, 2, 3, so 0 is never handed out.
long QNLToolkitApplicationFunctionality::initializeBackgroundTaskWithHandler(std::function<void()>) {
  std::lock_guard lock(tasks_mutex_);
  const long task = next_task_++;
  tasks_.insert(task);
  return task;
}

void QNLToolkitApplicationFunctionality::endBackgroundTaskWithIdentifier(long identifier) {
  std::lock_guard lock(tasks_mutex_);
  // Ending an unknown or already ended task changes nothing.
  tasks_.erase(identifier);
}

std::size_t QNLToolkitApplicationFunctionality::openBackgroundTasks() const {
  std::lock_guard lock(tasks_mutex_);
  return tasks_.size();
}

void QNLToolkitApplicationFunctionality::showAlert(const std::string& title, const std::string& message,
                                                   const std::string& cancel, const std::string& confirm) {
  platform::dispatch::MainLoop::Main().Post(
      [title, message, cancel, confirm] {
        platform::ui::ViewController* top = frontmostPresentedViewController();
        // With no screen to present over, the alert is dropped and the caller is not told;
        // presentMessageAlert reports that case instead.
        if (!top) return;
        auto alert = platform::ui::AlertController::Make(title, message);
        alert->AddAction({cancel, platform::ui::AlertAction::Style::kCancel, nullptr});
        if (!confirm.empty()) alert->AddAction({confirm, platform::ui::AlertAction::Style::kDefault, nullptr});
        top->Present(alert, true);
      },
      "analytics alert");
}

// Reports through presented once the main loop reaches the block, and through answer only when a
// button is chosen. Both callbacks must be set, as they are called without a test.
void QNLToolkitApplicationFunctionality::presentMessageAlert(const QNLMessageAlertContent& content,
                                                             std::function<void(bool shown)> presented,
                                                             std::function<void(bool confirmed)> answer) {
  platform::dispatch::MainLoop::Main().Post(
      [content, presented = std::move(presented), answer = std::move(answer)] {
        platform::ui::ViewController* top = frontmostPresentedViewController();
        if (!top) {
          presented(false);
          return;
        }
        using platform::ui::AlertAction;
        auto alert = platform::ui::AlertController::Make(content.title, content.content);
        // Each button holds its own copy of answer, so it outlives this block.
        if (!content.confirm.empty())
          alert->AddAction({content.confirm, AlertAction::Style::kDefault, [answer](const AlertAction&) { answer(true); }});
        alert->AddAction({content.cancel, AlertAction::Style::kCancel, [answer](const AlertAction&) { answer(false); }});
        top->Present(alert, true);
        presented(true);
      },
      "analytics message alert");
}

}  // namespace pods

namespace pods {

// Returns a closer that can run before, during or after the presentation. The page is presented
// and dismissed in main-loop blocks, and the closer posts its block after the presenting one. A
// close that comes too late for the flag check therefore still finds the controller in its own
// block.
std::function<void(bool animated)> QNLToolkitApplicationFunctionality::presentFullScreenPage(
    const QNLFullScreenPage& page) {
  // Made on the main loop; the answer may come first from another thread.
  struct Shown {
    std::mutex mutex;
    // Weak, so a caller that keeps the closer does not keep a finished page alive.
    std::weak_ptr<platform::ui::ViewController> controller;
    bool dismissed = false;
  };
  auto shown = std::make_shared<Shown>();
  platform::dispatch::MainLoop::Main().Post(
      [page, shown] {
        {
          std::lock_guard lock(shown->mutex);
          // Closed before it was presented: nothing appears, and notShown does not run either.
          if (shown->dismissed) return;
        }
        platform::ui::ViewController* top = frontmostPresentedViewController();
        if (!top) {
          if (page.notShown) page.notShown();
          return;
        }
        auto controller = std::make_shared<QNLFullScreenPageController>(page);
        {
          std::lock_guard lock(shown->mutex);
          shown->controller = controller;
        }
        top->Present(controller, true);
      },
      "analytics full-screen page");
  return [shown](bool animated) {
    {
      std::lock_guard lock(shown->mutex);
      // Set on the calling thread at once, so a presenting block still waiting in the loop sees
      // it.
      shown->dismissed = true;
    }
    platform::dispatch::MainLoop::Main().Post(
        [shown, animated] {
          std::shared_ptr<platform::ui::ViewController> controller;
          {
            std::lock_guard lock(shown->mutex);
            controller = shown->controller.lock();
          }
          // The controller is null if the page was never made or is already gone, and one no
          // longer presented has no presenter, so a second close does nothing.
          if (controller && controller->presenting_view_controller()) controller->Dismiss(animated);
        },
        "analytics full-screen page closed");
  };
}

void QNLToolkitApplicationFunctionality::scheduleLocalNotification(const QNLLocalNotificationContent& content) {
  platform::ui::SystemNotification notification;
  // The atomic counter gives each notification its own id, "analytics-message-1", then
  // "analytics-message-2", even when calls come from several threads.
  notification.id = "analytics-message-" + std::to_string(next_notification_++);
  notification.title = kNotificationTitle;
  notification.body = content.text;
  notification.user_info = content.userInfo;
  // The fire date is absolute and the loop takes a delay: at clock 970, a date of 1000 waits 30
  // seconds, while at 1010 the -10 is raised to 0. The delay is worked out once, at the call.
  const double delay = std::max(0.0, content.fireDate - QNLNow());
  platform::dispatch::MainLoop::Main().PostAfter(
      delay, [notification] { platform::ui::Application::Shared().SendNotification(notification); },
      "analytics notification");
}

}  // namespace pods
