/*
 * Collects buttons and text fields on an alert controller made at construction, then presents it
 * from the frontmost controller. Each button runs its own action and then the completion. Along
 * the way it notes whether some button does nothing but dismiss, and show uses that to let the
 * application take the alert away.
 */
#include "viewer/ui/kn_alert_view.h"

#include "pods/building-blocks/ui/view_controller_utilities.h"
#include "viewer/ui/pkn_base_ui.h"
#include "viewer/ui/pv_string.h"

namespace folivo {

using platform::ui::AlertAction;

void KNAlertView::showAlertWithTitle(const std::string& title, const std::string& message) {
  KNAlertView(title, message).show();
}

KNAlertView::KNAlertView(const std::string& title, const std::string& message, Action completion)
    : completion(std::move(completion)), alert_(platform::ui::AlertController::Make(title, message)) {}

// The completion is copied now, so changing it later does not affect buttons already added.
void KNAlertView::addButton(const std::string& title, AlertAction::Style style, Action action) {
  Action captured = completion;
  // Worked out before both functions are moved into the handler, which leaves them unspecified.
  const bool does_nothing = !action && !captured;
  const bool added = alert_->AddAction({title, style, [action = std::move(action), captured = std::move(captured)](const AlertAction&) {
                       if (action) action();
                       if (captured) captured();
                     }});
  // The toolkit refuses a second cancel button: it counts for nothing.
  if (added && style != AlertAction::Style::kDestructive && does_nothing) has_do_nothing_button_ = true;
}

void KNAlertView::addCancelButtonWithTitle(const std::string& title, Action action) {
  addButton(title, AlertAction::Style::kCancel, std::move(action));
}

void KNAlertView::addButtonWithTitle(const std::string& title, Action action) {
  addButton(title, AlertAction::Style::kDefault, std::move(action));
}

void KNAlertView::addDestructiveButtonWithTitle(const std::string& title, Action action) {
  addButton(title, AlertAction::Style::kDestructive, std::move(action));
}

void KNAlertView::addTextFieldWithConfigurationHandler(const std::function<void(platform::ui::TextField&)>& configure) {
  alert_->AddTextField(configure);
}

void KNAlertView::show() {
  // Goes through addButton, so this OK also runs the completion. Without one it counts as a
  // do-nothing button, which is why the flag is read only afterwards.
  if (alert_->actions().empty()) addButtonWithTitle(PVString::IDS_OK_STR(), nullptr);
  UIApplicationKNUtils::forceDismissPopovers();
  if (has_do_nothing_button_) alert_->set_may_be_dismissed(true);
  pods::frontmostPresentViewController(alert_, true, __FILE__, __LINE__, true);
}

}  // namespace folivo
