// The choice input of a combo-box or list-box editor: it shows its owner's
// options and writes the user's picks into the owner's selection, always
// in ascending order. In the keyboard area the list is the owner's input
// view (KNUIChoiceInputView) and shows with its focus; otherwise each
// presentation shows a new popover table pointing at the owner's view, and
// a Clear Field press while it shows presents a fresh one.
//
// Popovers of all choice inputs come and go strictly one after the other
// through one queue, so that a new popover is never shown while an old one
// is still going. A presentation that fails, or whose completion never
// comes, frees the queue (after kPresentTimeout at the latest): later
// choice inputs still open.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>

#include "platform/ui/popover_presentation_controller.h"
#include "viewer/forms/kn_ui_autoscroll_aware_input.h"
#include "viewer/forms/kn_ui_choice_input_delegate.h"
#include "viewer/ui/table_popover.h"

class KNUIChoiceInput final : public KNUIAutoscrollAwareInput,
                              public platform::ui::PopoverPresentationController::Delegate {
 public:
  // Gets the queue's completion, which it calls once its presenting or
  // dismissing is done.
  using PresentBlock = std::function<void(std::function<void()> completion)>;
  // How long (main-loop seconds) a queued block may hold the queue.
  static constexpr double kPresentTimeout = 2;

  static std::shared_ptr<KNUIChoiceInput> choiceInputWithDelegate(
      const std::shared_ptr<KNUIChoiceInputDelegate>& delegate);
  ~KNUIChoiceInput() override;

  void presentNow() override;
  bool dismissNow() override;
  bool isPresented() const;
  bool isInputVisible() override;
  bool isTargetVisible() override;
  void clearFieldPressed();
  void detach() override;
  // A popover in every size class.
  platform::ui::PresentationStyle AdaptivePresentationStyle(const platform::ui::TraitCollection&) override {
    return platform::ui::PresentationStyle::kPopover;
  }

  // The list's questions (the keyboard area's table): rows, titles,
  // checks, and a tapped row (toggled when several may be chosen, else the
  // only one).
  std::size_t numberOfRows();
  std::string titleForRow(std::size_t row);
  bool rowIsChecked(std::size_t row);
  void didTapRow(std::size_t row);

  folivo::TablePopover* choicePopoverController() const { return choice_popover_controller_.get(); }

  // The class's queue: the block runs at once when nothing else runs, else
  // after those before it.
  static void scheduleOrExecutePresentBlock(PresentBlock block);
  // Whether a queued block is running now (for the tests).
  static bool presentQueueBusy();

 private:
  KNUIChoiceInput() = default;
  static void processQueue();
  // Queues the dismissal of the popover shown, if any.
  void queueDismissal();

  std::weak_ptr<KNUIChoiceInputDelegate> choice_input_delegate_;
  std::shared_ptr<folivo::TablePopover> choice_popover_controller_;
  std::weak_ptr<pods::BBManagedObserver> clear_field_button_pressed_observer_;
};
