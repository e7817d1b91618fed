// The date picker of date-formatted form fields: a date, a time or both as
// its field's pattern asks (a pattern beginning with H or h is a time; one
// with an h or H elsewhere is both), set from the field's text when it
// comes into a window (now when the text names no date in the pattern),
// writing the picked date into the field in the pattern at each change or
// tap. Opening it on a field that names no date writes nothing until the
// user picks or taps. The clear-field notice sets it from the text again.
#pragma once

#include <functional>
#include <memory>

#include "platform/ui/date_picker.h"
#include "platform/ui/view_controller.h"
#include "pods/building-blocks/managed_observers.h"
#include "viewer/forms/kn_date_formatter.h"
#include "viewer/forms/kn_ui_date_input_delegate.h"

struct KNUIDatePickerViewControllerConstants {
  static platform::ui::Rect datePickerRect() { return {0, 0, 320, 162}; }
  static platform::ui::Rect timePickerRect() { return {0, 0, 214, 162}; }
};

class KNUIDatePicker final : public platform::ui::DatePicker {
 public:
  // The present instant, seconds since 1970 (the system clock unless a
  // test set another).
  using Clock = std::function<double()>;
  static void setClock(Clock clock);
  static double now();

  // The pattern must be there (a broken invariant otherwise).
  static std::shared_ptr<KNUIDatePicker> initWithFrame(const platform::ui::Rect& frame,
                                                       const std::shared_ptr<KNUIDateInputDelegate>& delegate);
  // A keyboard-area container holding a picker as large as it.
  static std::shared_ptr<platform::ui::View> inputViewWithDelegate(const std::shared_ptr<KNUIDateInputDelegate>& delegate);
  // A popover controller sized to its picker.
  static std::shared_ptr<platform::ui::ViewController> popoverControllerWithDelegate(
      const std::shared_ptr<KNUIDateInputDelegate>& delegate);
  // The mode a pattern asks for.
  static Mode modeForPattern(const std::string& pattern);
  std::string DebugName() const override { return "KNUIDatePicker"; }

  // A formatter of the delegate's pattern, made at each call.
  std::unique_ptr<KNDateFormatter> dateFormatter() const;
  // The shown date into the delegate's text, then the delegate's hook.
  void datePickerValueChanged();
  // The delegate's text into the picker (now when it names no date);
  // whether it named one.
  bool setDateFromDelegate();
  void DidMoveToWindow() override;

 private:
  KNUIDatePicker() = default;

  std::weak_ptr<KNUIDateInputDelegate> delegate_;
  pods::BBObserverManager observers_{this};
  std::weak_ptr<pods::BBManagedObserver> clear_field_button_pressed_observer_;
};

class KNUIDatePickerViewController final : public platform::ui::ViewController {
 public:
  explicit KNUIDatePickerViewController(std::shared_ptr<KNUIDateInputDelegate> delegate)
      : delegate_(std::move(delegate)) {}
  void LoadView() override;
  KNUIDatePicker* picker() { return static_cast<KNUIDatePicker*>(view()); }

 private:
  std::weak_ptr<KNUIDateInputDelegate> delegate_;
};
