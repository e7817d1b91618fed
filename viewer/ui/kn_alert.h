// Messages put in front of the user: KNAlert, a question with a title, a
// message and up to two buttons each with a callback, shown as an alert;
// and displayErrorDialogIOS, the screen end of the application object's
// error display: a toast for an error the user need not answer, else an
// alert whose OK closes a document that failed to open.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "platform/ui/alert_controller.h"

namespace folivo {

class KNDocument;

struct KNAlert {
  KNAlert(std::string title, std::string message) : title(std::move(title)), message(std::move(message)) {}
  void setButton(std::string button_title, std::function<void()> callback) {
    actionTitle = std::move(button_title);
    actionCallback = std::move(callback);
  }
  void setCancelButton(std::string button_title, std::function<void()> callback) {
    cancelTitle = std::move(button_title);
    cancelCallback = std::move(callback);
  }
  // Main loop. The shown alert keeps copies of the callbacks: the record
  // may go as soon as this returns.
  void show() const;

  std::string title;
  std::string message;
  std::string actionTitle;
  std::function<void()> actionCallback;
  std::string cancelTitle;
  std::function<void()> cancelCallback;
};

class KNAlertIOS {
 public:
  // Presents the alert from the top presenting controller: the cancel
  // button (cancel style) first, then the action button; without either,
  // one OK button that only dismisses. The controller, or null when
  // nothing could present it.
  static std::shared_ptr<platform::ui::AlertController> show(const KNAlert& alert);
};

// One-call alerts, presented from the top presenting controller: with
// one OK button that only dismisses, or with the caller's action as its
// only button. The controller, or null when nothing could present it.
std::shared_ptr<platform::ui::AlertController> presentAlertWithTitle(const std::string& title,
                                                                     const std::string& message);
std::shared_ptr<platform::ui::AlertController> presentAlertWithTitle(const std::string& title,
                                                                     const std::string& message,
                                                                     platform::ui::AlertAction action);
// A notice whose message says it all (no heading), its window named by
// what it is about, with one OK button.
std::shared_ptr<platform::ui::AlertController> presentNoticeInWindowTitled(const std::string& window_title,
                                                                           const std::string& message);

// Display kind 0: an alert titled with the error's message (its format
// from the strings table, the detail its one argument); its OK reports
// the load failure to the document's loader manager, only while the
// document still exists and only when it failed to open. Any other kind:
// a toast with the error's message.
void displayErrorDialogIOS(KNDocument* document, std::int32_t error_id, std::int32_t display_kind,
                           const std::string& detail);

}  // namespace folivo
