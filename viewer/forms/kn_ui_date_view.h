// The view laid over a date-formatted field's editor: it takes the focus
// instead of the editor (with the forms bar as its keyboard-area bar), and
// a tap on it or its taking the focus shows the field's date picker.
#pragma once

#include <memory>

#include "platform/ui/view.h"

class KNUIDateInput;
class PKNFormsKeyboardToolbarViewController;

class KNUIDateView final : public platform::ui::View {
 public:
  // None may be null (a broken invariant otherwise); the view is added
  // over the parent, as large as it.
  static std::shared_ptr<KNUIDateView> initWithParent(
      platform::ui::View* parent, const std::shared_ptr<PKNFormsKeyboardToolbarViewController>& toolbar,
      const std::shared_ptr<KNUIDateInput>& dateInput);
  std::string DebugName() const override { return "KNUIDateView"; }

  // Always in the keyboard area; in a popover only while a keyboard shows.
  bool CanBecomeFirstResponder() const override;
  void DidBecomeFirstResponder() override;
  // The editor's: the picker of the keyboard area shows while this view
  // stands in for the editor.
  std::shared_ptr<platform::ui::View> input_view() const override {
    return superview() ? superview()->input_view() : nullptr;
  }

 private:
  KNUIDateView() = default;
  std::weak_ptr<KNUIDateInput> date_input_;
};
