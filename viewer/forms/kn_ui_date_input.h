// The date input of a text-entry editor whose field has a date pattern.
// In the keyboard area the picker is the editor's input view from the
// start and shows with its focus; otherwise each presentation shows a new
// picker in a popover pointing left or right of the editor, and a Clear
// Field press while it shows presents a fresh one (text left) or hides it
// (text cleared).
#pragma once

#include <functional>
#include <memory>

#include "platform/ui/popover_presentation_controller.h"
#include "platform/ui/view_controller.h"
#include "viewer/forms/kn_ui_autoscroll_aware_input.h"
#include "viewer/forms/kn_ui_date_input_delegate.h"

class KNUIDateInput final : public KNUIAutoscrollAwareInput, public platform::ui::PopoverPresentationController::Delegate {
 public:
  static std::shared_ptr<KNUIDateInput> dateInputWithDelegate(const std::shared_ptr<KNUIDateInputDelegate>& delegate);
  ~KNUIDateInput() override;

  void presentNow() override;
  bool dismissNow() override;
  bool isInputVisible() override;
  bool isTargetVisible() override;
  void clearFieldPressed();
  void detach() override;
  // A popover in every size class.
  platform::ui::PresentationStyle AdaptivePresentationStyle(const platform::ui::TraitCollection&) override {
    return platform::ui::PresentationStyle::kPopover;
  }

  platform::ui::ViewController* datePopoverController() const { return date_popover_controller_.get(); }

 private:
  KNUIDateInput() = default;
  bool popoverIsFrontmost() const;
  void showPopover();
  // Dismisses the popover, not animated; next once it is gone (at once
  // without one). Whether it was the frontmost controller.
  bool dismissThen(std::function<void()> next);

  std::weak_ptr<KNUIDateInputDelegate> date_input_delegate_;
  std::shared_ptr<platform::ui::ViewController> date_popover_controller_;
  std::weak_ptr<pods::BBManagedObserver> clear_field_button_pressed_observer_;
};
