#include "pods/analytics-client/ui/qnl_toolkit_application_functionality.h"

#include "platform/dispatch/main_loop.h"
#include "platform/ui/alert_controller.h"
#include "platform/ui/application.h"
#include "pods/building-blocks/ui/view_controller_utilities.h"

namespace pods {

QNLToolkitApplicationFunctionality::QNLToolkitApplicationFunctionality() {
  using platform::ui::Application;
  background_ = Application::Shared().state() == Application::State::kBackground;
  auto& centre = platform::dispatch::NotificationCenter::Default();
  // The flag follows the notices, posted on the main thread as the state
  // changes; the functionality lives as long as the bridge holds it.
  for (const char* name : {platform::ui::kDidEnterBackgroundNotification, platform::ui::kWillEnterForegroundNotification,
                           platform::ui::kDidBecomeActiveNotification})
    observations_.push_back(centre.AddObserver(name, nullptr, nullptr, [this](const platform::dispatch::Notification&) {
      background_ = Application::Shared().state() == Application::State::kBackground;
    }));
}

void QNLToolkitApplicationFunctionality::openURL(const std::string& url) {
  platform::dispatch::MainLoop::Main().Post([url] { platform::ui::Application::Shared().OpenUrl(url); },
                                            "analytics open URL");
}

long QNLToolkitApplicationFunctionality::initializeBackgroundTaskWithHandler(std::function<void()>) {
  std::lock_guard lock(tasks_mutex_);
  const long task = next_task_++;
  tasks_.insert(task);
  return task;
}

void QNLToolkitApplicationFunctionality::endBackgroundTaskWithIdentifier(long identifier) {
  std::lock_guard lock(tasks_mutex_);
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
        if (!top) return;
        auto alert = platform::ui::AlertController::Make(title, message);
        alert->AddAction({cancel, platform::ui::AlertAction::Style::kCancel, nullptr});
        if (!confirm.empty()) alert->AddAction({confirm, platform::ui::AlertAction::Style::kDefault, nullptr});
        top->Present(alert, true);
      },
      "analytics alert");
}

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
        if (!content.confirm.empty())
          alert->AddAction({content.confirm, AlertAction::Style::kDefault, [answer](const AlertAction&) { answer(true); }});
        alert->AddAction({content.cancel, AlertAction::Style::kCancel, [answer](const AlertAction&) { answer(false); }});
        top->Present(alert, true);
        presented(true);
      },
      "analytics message alert");
}

}  // namespace pods
