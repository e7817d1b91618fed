/*
 * Builds the viewer's alerts and hands them to presentAlert, which shows one on the top presenting
 * controller or gives up with null. Plain notices get an OK button and may be dismissed by the
 * application; alerts that carry callbacks are not marked so. The error display picks a toast or
 * an alert, and its OK handler runs later, so it looks the document up again by id before touching
 * it.
 */
#include "viewer/ui/kn_alert.h"

#include "platform/ui/alert_controller.h"
#include "viewer/core/kn_doc_loader_manager.h"
#include "viewer/core/kn_document.h"
#include "viewer/core/kn_errors.h"
#include "viewer/core/kn_thread_manager.h"
#include "viewer/ui/kn_ui_utils.h"
#include "viewer/ui/pkn_toast.h"
#include "viewer/ui/pv_string.h"

namespace folivo {
namespace {

using platform::ui::AlertAction;
using platform::ui::AlertController;

// Null means the alert was not shown: there is no controller to present from, or that controller
// already presents something. Alerts are neither queued nor stacked, so a caller that must be seen
// has to check the result.
std::shared_ptr<AlertController> presentAlert(std::shared_ptr<AlertController> alert) {
  platform::ui::ViewController* from = utils::topPresentingViewController();
  if (!from || from->presented_view_controller()) return nullptr;
  from->Present(alert, true);
  return alert;
}

std::shared_ptr<AlertController> presentNotice(const std::string& title, const std::string& message,
                                               const std::string& window_title) {
  auto alert = AlertController::Make(title, message);
  alert->window_title = window_title;
  alert->AddAction({viewerString("IDS_OK_STR"), AlertAction::Style::kDefault, nullptr});
  // Only a plain notice: the application may take it away for a file.
  alert->set_may_be_dismissed(true);
  return presentAlert(std::move(alert));
}

}  // namespace

std::shared_ptr<AlertController> presentAlertWithTitle(const std::string& title, const std::string& message) {
  return presentNotice(title, message, "");
}

std::shared_ptr<AlertController> presentNoticeInWindowTitled(const std::string& window_title,
                                                             const std::string& message) {
  return presentNotice("", message, window_title);
}

std::shared_ptr<AlertController> presentAlertWithTitle(const std::string& title, const std::string& message,
                                                       AlertAction action) {
  // Not marked as dismissible, unlike a plain notice: the button carries the caller's action.
  auto alert = AlertController::Make(title, message);
  alert->AddAction(std::move(action));
  return presentAlert(std::move(alert));
}

void KNAlert::show() const { KNAlertIOS::show(*this); }

std::shared_ptr<AlertController> KNAlertIOS::show(const KNAlert& alert) {
  auto controller = AlertController::Make(alert.title, alert.message);
  // Each handler owns a copy of its callback, so nothing points back into the KNAlert. An empty
  // callback is tested for at the tap, and such a button only dismisses.
  const auto handler = [](const std::function<void()>& callback) {
    return [held = std::make_shared<std::function<void()>>(callback)](const AlertAction&) {
      if (*held) (*held)();
    };
  };
  // A button exists by its title alone: a callback set under an empty title is never added.
  if (!alert.cancelTitle.empty())
    controller->AddAction({alert.cancelTitle, AlertAction::Style::kCancel, handler(alert.cancelCallback)});
  if (!alert.actionTitle.empty())
    controller->AddAction({alert.actionTitle, AlertAction::Style::kDefault, handler(alert.actionCallback)});
  if (controller->actions().empty())
    controller->AddAction({viewerString("IDS_OK_STR"), AlertAction::Style::kDefault, nullptr});
  return presentAlert(std::move(controller));
}

void displayErrorDialogIOS(KNDocument* document, std::int32_t error_id, std::int32_t display_kind,
                           const std::string& detail) {
  if (display_kind != kDisplayAlert) {
    // An id without a message key gives an empty text instead of a null key lookup.
    const char* key = errorMessageKeyForID(error_id);
    PKNToast::initWithText(formatWithArgument(key ? viewerString(key) : std::string(), detail))->show();
    return;
  }
  const char* key = errorMessageKeyForID(error_id);
  const std::string title = formatWithArgument(key ? viewerString(key) : std::string(), detail);
  // The document is named by its entry in the state table: once that says
  // closed, the pointer may be gone and OK does nothing.
  const DocID id = document ? document->getDocID() : kNoDocument;
  presentAlertWithTitle(title, "",
                        {viewerString("IDS_OK_STR"), AlertAction::Style::kDefault, [id, document](const AlertAction&) {
                           // The id is checked before the pointer is used, since the document may
                           // have been deleted while the alert was up. It was read when the alert
                           // was made for the same reason.
                           if (!document || !isRunnableAliveOnMainThread(id)) return;
                           // A document that opened stays open: the error was
                           // about one of its pages or its form.
                           if (document->getLoadStatus() != KNDocument::kOpenFailed) return;
                           if (KNDocLoaderManager* manager = document->getLoaderManager())
                             manager->documentLoadFailed(document);
                         }});
}

}  // namespace folivo
