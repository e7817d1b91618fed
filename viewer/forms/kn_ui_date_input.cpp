/*
 * Shows and hides the date picker of one editor, either as the editor's input view or in a popover
 * built anew for each presentation. Presenting runs through dismissThen, so the old popover has
 * gone before showPopover builds the next one. The editor is held weakly and looked up again at
 * each use, so a step that finds it gone does nothing with it. Teardown undoes what the factory
 * set up, and the destructor runs it too.
 */
#include "viewer/forms/kn_ui_date_input.h"

#include "platform/ui/window.h"
#include "pods/building-blocks/ui/view_controller_utilities.h"
#include "viewer/forms/kn_ui_date_picker.h"
#include "viewer/forms/pkn_forms_keyboard_toolbar_view_controller.h"

std::shared_ptr<KNUIDateInput> KNUIDateInput::dateInputWithDelegate(
    const std::shared_ptr<KNUIDateInputDelegate>& delegate) {
  std::shared_ptr<KNUIDateInput> input(new KNUIDateInput);
  input->date_input_delegate_ = delegate;
  if (inKeyboardArea() && delegate && delegate->hasDateFormat())
    delegate->setInputView(KNUIDatePicker::inputViewWithDelegate(delegate));
  // The callback holds a raw pointer, so detach must remove the observer before the input dies.
  input->clear_field_button_pressed_observer_ = input->observers().addManagedObserverForName(
      PKNFormsKeyboardToolbarViewControllerConstants::notificationFormsClearFieldButtonPressed(),
      [raw = input.get()](const platform::dispatch::Notification&) { raw->clearFieldPressed(); });
  return input;
}

KNUIDateInput::~KNUIDateInput() { detach(); }

bool KNUIDateInput::popoverIsFrontmost() const {
  return date_popover_controller_ && pods::frontmostPresentedViewController() == date_popover_controller_.get();
}

void KNUIDateInput::presentNow() {
  // A popover still up goes first: a new one can be shown once it is gone.
  std::weak_ptr<KNUIDateInput> weak = std::static_pointer_cast<KNUIDateInput>(shared_from_this());
  // The input may die while the popover is still being dismissed; the weak pointer then lets the
  // continuation end without showing anything.
  dismissThen([weak] {
    if (auto self = weak.lock()) self->showPopover();
  });
}

void KNUIDateInput::showPopover() {
  const auto delegate = date_input_delegate_.lock();
  // The last test keeps a second popover from going up when one appeared while this call waited
  // for a dismissal.
  if (!delegate || !delegate->hasDateFormat() || date_popover_controller_) return;
  date_popover_controller_ = KNUIDatePicker::popoverControllerWithDelegate(delegate);
  platform::ui::PopoverPresentationController* popover = date_popover_controller_->popover_presentation_controller();
  popover->set_delegate(std::static_pointer_cast<KNUIDateInput>(shared_from_this()));
  platform::ui::View* source = delegate->dateSpawningView();
  if (source) {
    popover->set_source_view(source->shared_from_this());
    popover->set_source_rect(source->bounds());
  }
  popover->permitted_arrow_directions = platform::ui::kArrowLeft | platform::ui::kArrowRight;
  pods::frontmostPresentViewController(date_popover_controller_, true, __FILE__, __LINE__, true);
}

bool KNUIDateInput::dismissThen(std::function<void()> next) {
  // This must be read before the member is moved out below, since popoverIsFrontmost tests that
  // member.
  const bool shown = popoverIsFrontmost();
  // The local keeps the controller alive through its dismissal while the member is already empty.
  // The continuation needs it empty, or showPopover would return at once.
  const std::shared_ptr<platform::ui::ViewController> controller = std::move(date_popover_controller_);
  date_popover_controller_.reset();
  // A controller that nothing presents any more has no dismissal to wait for, so next runs
  // directly.
  if (controller && controller->presenting_view_controller()) {
    controller->Dismiss(false, std::move(next));
  } else if (next) {
    next();
  }
  return shown;
}

bool KNUIDateInput::dismissNow() { return dismissThen(nullptr); }

bool KNUIDateInput::isInputVisible() {
  if (inPopover()) return popoverIsFrontmost();
  const auto delegate = date_input_delegate_.lock();
  const auto input = delegate ? delegate->inputView() : nullptr;
  return input && input->window();
}

// A null target converts to window coordinates, and a partial overlap is enough to count as
// visible.
bool KNUIDateInput::isTargetVisible() {
  const auto delegate = date_input_delegate_.lock();
  platform::ui::View* view = delegate ? delegate->dateSpawningView() : nullptr;
  platform::ui::Window* window = view ? view->window() : nullptr;
  if (!window) return false;
  return view->ConvertRectTo(view->bounds(), nullptr).Intersects(window->bounds());
}

void KNUIDateInput::clearFieldPressed() {
  if (!popoverIsFrontmost()) return;
  const auto delegate = date_input_delegate_.lock();
  if (delegate && !delegate->dateInputText().empty())
    presentNow();
  else
    dismissNow();
}

// The delegate is released only after its input view is taken back, since that step still needs
// it.
void KNUIDateInput::detach() {
  if (auto observer = clear_field_button_pressed_observer_.lock()) observer->remove();
  clear_field_button_pressed_observer_.reset();
  dismissThen(nullptr);
  const auto delegate = date_input_delegate_.lock();
  if (inKeyboardArea() && delegate && delegate->hasDateFormat()) delegate->setInputView(nullptr);
  date_input_delegate_.reset();
  KNUIAutoscrollAwareInput::detach();
}
