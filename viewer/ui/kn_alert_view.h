// KNAlertView: a modal alert built in a few calls (title and message,
// buttons with actions, text fields) and presented over whatever is
// frontmost. Beyond the toolkit's alert controller it adds an OK button
// when the caller added none, a completion run after any button's own
// action, and the mark that lets a hand-over from another app throw the
// alert away: only an alert with a button that does nothing (a cancel or
// default button without action or completion) may be dismissed so; any
// other alert up makes the app refuse the hand-over.
//
// Main loop only. The wrapper may go once show returns: the presented
// controller and each button's handler keep what they need.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/alert_controller.h"

namespace folivo {

class KNAlertView {
 public:
  using Action = std::function<void()>;

  // An alert of these texts with one OK button, shown at once.
  static void showAlertWithTitle(const std::string& title, const std::string& message);

  KNAlertView(const std::string& title, const std::string& message, Action completion = nullptr);

  // Runs after the action of every button added while it is set.
  Action completion;
  const std::shared_ptr<platform::ui::AlertController>& alertController() const { return alert_; }
  bool hasDoNothingButton() const { return has_do_nothing_button_; }

  void addCancelButtonWithTitle(const std::string& title, Action action);
  void addButtonWithTitle(const std::string& title, Action action);
  void addDestructiveButtonWithTitle(const std::string& title, Action action);
  void addTextFieldWithConfigurationHandler(const std::function<void(platform::ui::TextField&)>& configure);
  const std::vector<std::shared_ptr<platform::ui::TextField>>& textFields() const { return alert_->text_fields(); }

  // Adds OK when there is no button, closes the popovers, marks the alert
  // may-be-dismissed when it has a do-nothing button, and presents it
  // from the frontmost controller that can present.
  void show();

 private:
  void addButton(const std::string& title, platform::ui::AlertAction::Style style, Action action);

  std::shared_ptr<platform::ui::AlertController> alert_;
  bool has_do_nothing_button_ = false;
};

}  // namespace folivo
