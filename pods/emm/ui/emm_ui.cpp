/*
 * Builds one-button alerts and decides what the restart button does. The restart and error alerts
 * both go through presentFromViewController, which makes, fills and presents the alert and returns
 * it to the caller. The restart action sits in process-wide storage behind a mutex and is read
 * when the button is tapped, so an action set while the alert is showing still counts.
 */
#include "pods/emm/ui/emm_ui.h"

#include <mutex>

#include "pods/emm/emm_application.h"
#include "pods/emm/emm_support.h"

namespace pods {

namespace {

std::mutex& QuitMutex() {
  static std::mutex mutex;
  return mutex;
}

std::function<void()>& QuitAction() {
  static std::function<void()> quit;
  return quit;
}

}  // namespace

void EMMUI::SetQuitAction(std::function<void()> quit) {
  std::lock_guard<std::mutex> lock(QuitMutex());
  // An empty function puts the default back, because the restart button tests for one before
  // calling.
  QuitAction() = std::move(quit);
}

std::shared_ptr<platform::ui::AlertController> EMMUI::presentFromViewController(
    platform::ui::ViewController& controller, const std::string& title, const std::string& message,
    std::function<void()> handler) {
  auto alert = platform::ui::AlertController::Make(title, message);
  alert->AddAction({EMMResources::STR_OK(), platform::ui::AlertAction::Style::kDefault,
                    [handler = std::move(handler)](const platform::ui::AlertAction&) {
                      // The error alert passes nullptr, and calling an empty std::function would
                      // throw std::bad_function_call.
                      if (handler) handler();
                    }});
  controller.Present(alert, true);
  return alert;
}

std::shared_ptr<platform::ui::AlertController> EMMUI::presentRestartThenQuitFromViewController(
    platform::ui::ViewController& controller) {
  EMMAnalytics::shared().trackPresentRestartThenQuitFromViewController();
  return presentFromViewController(controller, EMMResources::STR_RESTART_REQUIRED_HEADER(),
                                   EMMResources::STR_RESTART_REQUIRED_CONTENT(), [] {
                                     std::function<void()> quit;
                                     {
                                       // The action is copied under the lock and called after it
                                       // is released: an action that itself calls SetQuitAction
                                       // would otherwise lock the same non-recursive mutex twice.
                                       std::lock_guard<std::mutex> lock(QuitMutex());
                                       quit = QuitAction();
                                     }
                                     if (quit)
                                       quit();
                                     else
                                       EMMRestartThenQuit(EMMApplication::LaunchArguments());
                                   });
}

std::shared_ptr<platform::ui::AlertController> EMMUI::presentEMMErrorFromViewController(
    platform::ui::ViewController& controller, const platform::Error& error) {
  return presentFromViewController(controller, EMMResources::STR_EMM_ACTION_NOT_PERMITTED_ALERT_TITLE(),
                                   LocalizedDescription(error), nullptr);
}

}  // namespace pods
