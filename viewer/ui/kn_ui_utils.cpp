/*
 * Finds the controller that can present something new and shows a platform error from it as an
 * alert. The alert's title and message come from the error's user info, with localized viewer
 * strings in place of missing ones. An error that arrives while an alert or popover is up is
 * dropped, not queued.
 */
#include "viewer/ui/kn_ui_utils.h"

#include <string>

#include "platform/ui/alert_controller.h"
#include "platform/ui/application.h"
#include "viewer/ui/pkn_app.h"

namespace folivo::utils {
namespace {

// Falls back to the key itself when no application is registered or the one registered is not a
// PKNApp, so a caller gets text to show either way.
std::string ViewerString(const char* key) {
  if (KNApp::IsRegistered()) {
    if (dynamic_cast<PKNApp*>(&KNApp::Get())) return PKNApp::getBundle().LocalizedString(key);
  }
  return key;
}

std::string ErrorText(const platform::Error& error, const char* key, const char* fallback) {
  const std::string* text = error.UserInfoEntry<std::string>(key);
  // An entry that is present but empty counts as missing.
  return text && !text->empty() ? *text : ViewerString(fallback);
}

}  // namespace

platform::ui::ViewController* topPresentingViewController() {
  platform::ui::ViewController* current = platform::ui::Application::Shared().root_view_controller();
  while (current && current->presented_view_controller()) {
    platform::ui::ViewController* presented = current->presented_view_controller();
    // The controller under an alert or popover is returned although it is already presenting, so
    // callers must check for that before they present.
    if (dynamic_cast<platform::ui::AlertController*>(presented) ||
        presented->modal_presentation_style == platform::ui::PresentationStyle::kPopover)
      break;
    current = presented;
  }
  return current;
}

void presentErrorAlert(const platform::Error& error) {
  platform::ui::ViewController* from = topPresentingViewController();
  if (!from || from->presented_view_controller()) return;
  auto alert = platform::ui::AlertController::Make(ErrorText(error, kLocalizedDescriptionKey, "IDS_ERROR_TITLE_STR"),
                                                   ErrorText(error, kLocalizedFailureReasonKey, "IDS_ERR_GENERIC_ERROR"));
  alert->AddAction({ViewerString("IDS_OK_STR"), platform::ui::AlertAction::Style::kCancel, nullptr});
  from->Present(alert, true);
}

}  // namespace folivo::utils
