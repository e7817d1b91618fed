/*
 * Builds date pickers set up from a field's pattern and carries dates between the picker and the
 * field's text. Both ways of showing one, input view and popover, go through initWithFrame, which
 * wires value changes and taps to the same write. The text is read when the picker enters a window
 * and at each clear notice while it stays there; the picker never owns its delegate.
 */
#include "viewer/forms/kn_ui_date_picker.h"

#include <chrono>

#include "platform/ui/gesture_recognizer.h"
#include "pods/building-blocks/invariant.h"
#include "viewer/forms/pkn_forms_keyboard_toolbar_view_controller.h"
#include "viewer/forms/pkn_input_view_container_view.h"

namespace {

KNUIDatePicker::Clock& testClock() {
  // Built at first use, so it doesn't depend on the order in which statics are set up. An empty
  // function means the system clock.
  static KNUIDatePicker::Clock c;
  return c;
}

std::string patternOf(const std::shared_ptr<KNUIDateInputDelegate>& delegate) {
  // A null delegate is treated as a missing pattern, so it fails the same check; callers may use
  // the delegate after this returns.
  const std::optional<std::string> pattern = delegate ? delegate->pdfDateFormat() : std::nullopt;
  pods::CheckInvariant(pattern.has_value(), "a date picker's field has a date pattern");
  return *pattern;
}

}  // namespace

void KNUIDatePicker::setClock(Clock c) { testClock() = std::move(c); }

double KNUIDatePicker::now() {
  if (testClock()) return testClock()();
  return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
}

KNUIDatePicker::Mode KNUIDatePicker::modeForPattern(const std::string& pattern) {
  // This test must come first, because "HH:mm" would also match the search below and become a date
  // with a time.
  if (!pattern.empty() && (pattern[0] == 'H' || pattern[0] == 'h')) return Mode::kTime;
  if (pattern.find_first_of("hH") != std::string::npos) return Mode::kDateAndTime;
  return Mode::kDate;
}

std::shared_ptr<KNUIDatePicker> KNUIDatePicker::initWithFrame(const platform::ui::Rect& frame,
                                                              const std::shared_ptr<KNUIDateInputDelegate>& delegate) {
  std::shared_ptr<KNUIDatePicker> picker(new KNUIDatePicker);
  picker->set_frame(frame);
  picker->delegate_ = delegate;
  picker->set_mode(modeForPattern(patternOf(delegate)));
  picker->set_accessibility_label(delegate->dateSpawningView() ? delegate->dateSpawningView()->accessibility_label()
                                                               : std::string());
  // The picker keeps this function, so a shared pointer in it would hold the picker alive for
  // good.
  picker->set_text_for_date([weak = std::weak_ptr<KNUIDatePicker>(picker)](double date) {
    auto self = weak.lock();
    const auto formatter = self ? self->dateFormatter() : nullptr;
    return formatter ? formatter->format(date) : std::string();
  });
  picker->AddAction(platform::ui::ControlEvent::kValueChanged, [](platform::ui::Control& c) {
    static_cast<KNUIDatePicker&>(c).datePickerValueChanged();
  });
  // A plain tap writes the date shown, as a turn of the wheels does.
  auto tap = std::make_shared<platform::ui::TapGestureRecognizer>();
  // Touches still reach the wheels, so the recognizer adds to turning them and doesn't replace it.
  tap->cancels_touches_in_view = false;
  tap->AddTarget<KNUIDatePicker>(picker, [](KNUIDatePicker& self, platform::ui::GestureRecognizer& r) {
    if (r.state() == platform::ui::GestureState::kEnded) self.datePickerValueChanged();
  });
  picker->AddGestureRecognizer(tap);
  return picker;
}

std::shared_ptr<platform::ui::View> KNUIDatePicker::inputViewWithDelegate(
    const std::shared_ptr<KNUIDateInputDelegate>& delegate) {
  auto container = PKNInputViewContainerView::initWithOverlayPortraitImage(std::nullopt, std::nullopt);
  // The frame starts as the container's bounds, and the pinned edges below make the picker follow
  // when the container is resized.
  auto picker = initWithFrame(container->bounds(), delegate);
  container->AddSubview(picker);
  picker->PinEdges();
  return container;
}

std::shared_ptr<platform::ui::ViewController> KNUIDatePicker::popoverControllerWithDelegate(
    const std::shared_ptr<KNUIDateInputDelegate>& delegate) {
  auto controller = std::make_shared<KNUIDatePickerViewController>(delegate);
  controller->modal_presentation_style = platform::ui::PresentationStyle::kPopover;
  // Asking for the view runs LoadView now, while the caller still holds the delegate that the
  // controller keeps only weakly. A time pattern gives 214 x 162, the others 320 x 162.
  controller->set_preferred_content_size(controller->view()->bounds().size);
  return controller;
}

std::unique_ptr<KNDateFormatter> KNUIDatePicker::dateFormatter() const {
  const auto delegate = delegate_.lock();
  const std::optional<std::string> pattern = delegate ? delegate->pdfDateFormat() : std::nullopt;
  if (!pattern) return nullptr;
  return std::make_unique<KNDateFormatter>(*pattern);
}

void KNUIDatePicker::datePickerValueChanged() {
  const auto delegate = delegate_.lock();
  const auto formatter = dateFormatter();
  // A pattern the formatter can't use leaves the field's text alone and the hook silent.
  if (!delegate || !formatter || !formatter->valid()) return;
  // The text goes in before the hook runs, so the hook sees the new text.
  delegate->setDateInputText(formatter->format(date()));
  delegate->datePickerValueChanged();
}

bool KNUIDatePicker::setDateFromDelegate() {
  const auto delegate = delegate_.lock();
  const auto formatter = dateFormatter();
  // A missing delegate, a missing pattern and a text that doesn't parse all end as no date. With
  // "MM/dd/yyyy", "02/29/2000" sets that day and gives true, while "soon" sets now and gives
  // false.
  const std::optional<double> parsed = delegate && formatter ? formatter->parse(delegate->dateInputText()) : std::nullopt;
  set_date(parsed.value_or(now()));
  return parsed.has_value();
}

void KNUIDatePicker::DidMoveToWindow() {
  // Outside a window the picker doesn't listen; the text is read afresh when it comes back.
  if (!window()) {
    if (auto observer = clear_field_button_pressed_observer_.lock()) observer->remove();
    clear_field_button_pressed_observer_.reset();
    return;
  }
  // A date the field names is shown and written back in the pattern; an
  // empty or foreign text is kept until the user picks.
  if (setDateFromDelegate()) datePickerValueChanged();
  // A move straight from one window to another finds the observer still there and must not add a
  // second one.
  if (!clear_field_button_pressed_observer_.lock())
    clear_field_button_pressed_observer_ = observers_.addManagedObserverForName(
        PKNFormsKeyboardToolbarViewControllerConstants::notificationFormsClearFieldButtonPressed(),
        [this](const platform::dispatch::Notification&) { setDateFromDelegate(); });
}

void KNUIDatePickerViewController::LoadView() {
  const auto delegate = delegate_.lock();
  const std::string pattern = patternOf(delegate);
  // The size comes from the same mode function that initWithFrame uses, so frame and mode can't
  // disagree.
  const platform::ui::Rect frame = KNUIDatePicker::modeForPattern(pattern) == KNUIDatePicker::Mode::kTime
                                       ? KNUIDatePickerViewControllerConstants::timePickerRect()
                                       : KNUIDatePickerViewControllerConstants::datePickerRect();
  set_view(KNUIDatePicker::initWithFrame(frame, delegate));
}
