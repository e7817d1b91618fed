// AlertController: a title, a message, buttons (actions) and, for alerts,
// text fields, shown as a centred alert or as an action sheet (a popover
// at its source on a regular width when it has one, else at the bottom).
// Choosing an action dismisses the controller; the action's handler runs
// once the dismissal is over. A cancel action is also what "Escape" and a
// tap outside a sheet choose.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/ui/text_field.h"
#include "platform/ui/view_controller.h"

namespace platform::ui {

class AlertController;

struct AlertAction {
  enum class Style { kDefault, kCancel, kDestructive };
  std::string title;
  Style style = Style::kDefault;
  std::function<void(const AlertAction&)> handler;
  bool enabled = true;
};

class AlertController : public ViewController {
 public:
  enum class Style { kAlert, kActionSheet };
  static constexpr double kAlertWidth = 270;
  static constexpr double kButtonHeight = 44;

  static std::shared_ptr<AlertController> Make(std::string title, std::string message, Style style = Style::kAlert);

  const std::string& message() const { return message_; }
  Style style() const { return style_; }
  // At most one cancel action: a second one is refused (false).
  bool AddAction(AlertAction action);
  const std::vector<AlertAction>& actions() const { return actions_; }
  // The actions as they stand, by index into actions(): Cancel first, the
  // default last, the others between them in the order added. The default
  // is the safe choice Return takes and the focus starts on: the last
  // plain (kDefault) action; with none, Cancel; never a destructive one
  // (Close Without Saving, Delete, Sign Out): none when all are.
  std::vector<std::size_t> ShownOrder() const;
  std::optional<std::size_t> DefaultAction() const;
  void SetActionEnabled(const std::string& title, bool enabled);
  // Alerts only; configure runs on the new field.
  void AddTextField(const std::function<void(TextField&)>& configure = nullptr);
  const std::vector<std::shared_ptr<TextField>>& text_fields() const { return text_fields_; }

  // Chooses the enabled action of that title as a tap would; false when
  // there is none.
  bool TriggerAction(const std::string& title);

  void LoadView() override;
  void ViewDidAppear(bool animated) override;
  void ViewDidDisappear(bool animated) override;
  // Called once it is gone, however it went: an action chosen, a cancel,
  // or a dismissal by the app (before the chosen action's handler).
  std::function<void()> on_did_dismiss;
  // What its window is called where it has one of its own, for one with
  // no title to show (a sheet of actions alone, a notice of a message
  // alone): the desktop's window list and a screen reader name it so,
  // with the app's name after it.
  std::string window_title;

 private:
  AlertController(std::string title, std::string message, Style style);
  void Choose(std::size_t index);

  std::string message_;
  Style style_;
  std::vector<AlertAction> actions_;
  std::vector<std::shared_ptr<TextField>> text_fields_;
  bool chosen_ = false;
};

}  // namespace platform::ui
