// The bar over the keyboard area while a form field is edited: Previous
// and Next (a momentary segmented control, each segment enabled when the
// form has a field that way), Clear Field and Done, all through the
// document's widget handler. Clear Field also posts the clear notice that
// the picker inputs follow, at once, whatever the user then answers to
// the confirmation.
#pragma once

#include <memory>
#include <string>

#include "platform/ui/segmented_control.h"
#include "viewer/ui/pkn_base_ui.h"
#include "viewer/ui/pkn_keyboard_toolbar.h"

namespace folivo {
class KNWidgetHandler;
}

struct PKNFormsKeyboardToolbarViewControllerConstants {
  static constexpr char kClassName[] = "PKNFormsKeyboardToolbarViewControllerConstants";
  static std::string notificationFormsClearFieldButtonPressed() {
    return std::string(kClassName) + ".notificationFormsClearFieldButtonPressed";
  }
};

class PKNFormsKeyboardToolbarViewController final : public folivo::PKNBaseUIViewController {
 public:
  // The widget handler must be given (a broken invariant otherwise) and
  // outlive the controller.
  static std::shared_ptr<PKNFormsKeyboardToolbarViewController> initWithWidgetHandler(
      folivo::KNWidgetHandler* widgetHandler);

  void LoadView() override;
  void ViewDidLoad() override;

  // Previous and Next as the widget handler answers now.
  void updateButtonState();
  void previousNextValueChanged(platform::ui::SegmentedControl& control);
  void clearButtonPressed();
  void doneButtonPressed();

  folivo::KNWidgetHandler* widgetHandler() const { return widget_handler_; }
  platform::ui::SegmentedControl* previousNextButton() const { return previous_next_button_.get(); }
  folivo::PKNKeyboardToolbar& toolbar();

 private:
  explicit PKNFormsKeyboardToolbarViewController(folivo::KNWidgetHandler* widgetHandler)
      : widget_handler_(widgetHandler) {}

  folivo::KNWidgetHandler* widget_handler_;
  std::shared_ptr<platform::ui::SegmentedControl> previous_next_button_;
};
