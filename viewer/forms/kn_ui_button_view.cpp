/*
 * Turns taps, drags and keys on a form button into the field's mouse-down and mouse-up calls.
 * Entering a window takes the focus and runs the field's focus action, leaving it runs the blur
 * action, and losing the superview disconnects the field. The field is a raw pointer that
 * disconnectField() clears, so it is tested before use, and handlers whose calls may remove the
 * view hold a shared reference to it meanwhile.
 */
#include "viewer/forms/kn_ui_button_view.h"

#include "platform/ui/alert_controller.h"
#include "pods/building-blocks/invariant.h"
#include "pods/building-blocks/ui/view_controller_utilities.h"
#include "viewer/forms/kn_button_field.h"
#include "viewer/forms/kn_next_field.h"
#include "viewer/forms/kn_ui_focus_indicator.h"
#include "viewer/forms/kn_widget_handler.h"
#include "viewer/forms/pkn_forms_keyboard_toolbar_view_controller.h"
#include "viewer/ui/pkn_scroll_into_view.h"

KNUIButtonView::KNUIButtonView(const platform::ui::Rect& frame, KNButtonField* field, bool required)
    : View(frame), field_(field), required_(required) {}

std::shared_ptr<KNUIButtonView> KNUIButtonView::initWithFrame(const platform::ui::Rect& frame, KNButtonField* field,
                                                              bool required) {
  pods::CheckInvariant(field != nullptr, "a button's editor has its field");
  std::shared_ptr<KNUIButtonView> view(new KNUIButtonView(frame, field, required));
  view->set_is_accessibility_element(true);
  view->set_accessibility_label(field->getFullyQualifiedName());
  view->tap_ = std::make_shared<platform::ui::TapGestureRecognizer>();
  // Attached here and not in the constructor, because AddTarget takes the view's shared pointer,
  // which does not exist until construction is over.
  view->tap_->AddTarget<KNUIButtonView>(view, [](KNUIButtonView& v, platform::ui::GestureRecognizer& r) {
    if (r.state() == platform::ui::GestureState::kEnded) v.handleTap();
  });
  view->AddGestureRecognizer(view->tap_);
  view->toolbar_ = PKNFormsKeyboardToolbarViewController::initWithWidgetHandler(field->getWidgetHandler());
  view->set_input_accessory_view(view->toolbar_->shared_view());
  view->set_background_color(platform::ui::Color::Clear());
  view->previous_field_ = std::make_shared<KNNextField>(field->getWidgetHandler(), false);
  return view;
}

KNUIButtonView::~KNUIButtonView() {
  resetTimer();
  if (focus_indicator_) focus_indicator_->detach();
}

nq::IntegralRect KNUIButtonView::getKNRect(folivo::KNDocViewManager&) {
  return field_ ? field_->getFieldScrollBounds() : nq::IntegralRect{};
}

void KNUIButtonView::commit() {
  if (field_) field_->commitValue();
  if (focus_indicator_) focus_indicator_->detach();
}

void KNUIButtonView::setPushButton(bool pushButton) {
  push_button_ = pushButton;
  // pan_ also marks that the recognisers are attached, so a repeated call adds no second pair.
  if (!pushButton || pan_) return;
  const auto self = std::static_pointer_cast<KNUIButtonView>(shared_from_this());
  const auto onDrag = [](KNUIButtonView& v, platform::ui::GestureRecognizer& r) { v.drag(r); };
  pan_ = std::make_shared<platform::ui::PanGestureRecognizer>();
  pan_->AddTarget<KNUIButtonView>(self, onDrag);
  AddGestureRecognizer(pan_);
  press_ = std::make_shared<platform::ui::LongPressGestureRecognizer>();
  press_->AddTarget<KNUIButtonView>(self, onDrag);
  AddGestureRecognizer(press_);
}

void KNUIButtonView::resetTimer() {
  // An id of 0 means that no flash is running; the exchange clears the member in the same step as
  // it hands the old id over.
  if (timer_) platform::dispatch::MainLoop::Main().Cancel(std::exchange(timer_, 0));
}

void KNUIButtonView::beginHighlight() {
  if (highlight_ == KNButtonField::kHighlightNone) return;
  // A press may begin during a tap's flash; without the cancel, the end of that flash would clear
  // the highlight in mid-press.
  resetTimer();
  set_background_color(KNUIButtonViewConstants::highlightColor());
}

void KNUIButtonView::clearHighlight() {
  set_background_color(platform::ui::Color::Clear());
  resetTimer();
}

void KNUIButtonView::blinkHighlight() {
  // Tested here as well as in beginHighlight(), which returns silently; otherwise mode none would
  // still start a timer.
  if (highlight_ == KNButtonField::kHighlightNone) return;
  beginHighlight();
  const auto self = std::static_pointer_cast<KNUIButtonView>(shared_from_this());
  timer_ = platform::dispatch::MainLoop::Main().PostAfterFor(
      KNUIButtonViewConstants::highlightTime, self,
      [](KNUIButtonView& v) {
        // The task has already run, so its id is forgotten before clearHighlight() calls
        // resetTimer(), which would otherwise cancel a spent id.
        v.timer_ = 0;
        v.clearHighlight();
      },
      "button flash end");
}

void KNUIButtonView::handleTap() {
  if (!field_) return;
  // The button's action may end editing and take the view off the page.
  const auto keep = shared_from_this();
  field_->runMouseDownAction();
  // The mouse-down action may have disconnected the field, so it is tested again before each
  // further step.
  if (push_button_ && field_) blinkHighlight();
  if (field_) field_->mouseUp();
}

// Serves both the pan and the long press recogniser of a push button.
void KNUIButtonView::drag(platform::ui::GestureRecognizer& recognizer) {
  if (!field_) return;
  const auto keep = shared_from_this();
  using platform::ui::GestureState;
  const GestureState state = recognizer.state();
  if (state == GestureState::kBegan) {
    field_->runMouseDownAction();
    if (push_button_) beginHighlight();
    return;
  }
  // Movement changes nothing, so the highlight stays on even while the finger is off the button.
  if (state == GestureState::kChanged) return;
  if (push_button_) clearHighlight();
  // The release point is taken in the view's own coordinates to match bounds(). A press that ends
  // in another state, such as cancelled, only loses its highlight.
  if (state == GestureState::kEnded && bounds().Contains(recognizer.LocationIn(this)) && field_) field_->mouseUp();
}

bool KNUIButtonView::isLastWidget() { return !field_ || !field_->getWidgetHandler()->hasNextWidget(); }

void KNUIButtonView::insertText(const std::string& text) {
  if (!field_) return;
  if (text == " ") return handleTap();
  if (text != "\n" && text != "\t") return;
  // Moving on takes the view off the page: it stays alive until the key
  // is handled.
  const auto keep = shared_from_this();
  folivo::KNWidgetHandler* handler = field_->getWidgetHandler();
  // On the last field a Tab matches neither branch and does nothing, while Return ends editing.
  if (!isLastWidget())
    handler->nextWidget();
  else if (text == "\n")
    handler->deactivateWidget();
}

bool KNUIButtonView::CanResignFirstResponder() {
  // An alert over the page (a button's script may show one) keeps the
  // focus here.
  if (dynamic_cast<platform::ui::AlertController*>(pods::frontmostPresentedViewController())) return false;
  // The handler has a say only while this is the current field; an editor whose field is no longer
  // current gives up the focus freely.
  if (field_ && field_->isCurrentField()) return field_->getWidgetHandler()->canCommitCurrentField();
  return true;
}

void KNUIButtonView::DidBecomeFirstResponder() { folivo::scrollToVisibleInContainingPanAndZoomScrollView(*this); }

void KNUIButtonView::DidResignFirstResponder() {
  // When the handler has already moved on, this field is no longer current, and deactivating here
  // would end the editing of the next one.
  if (field_ && field_->isCurrentField()) {
    const auto keep = shared_from_this();
    field_->getWidgetHandler()->deactivateWidget();
  }
}

void KNUIButtonView::DidMoveToWindow() {
  // Called on entering and on leaving a window; having none means the view has left.
  if (!window()) {
    resetTimer();
    if (field_) field_->runBlurAction();
    return;
  }
  toolbar_->updateButtonState();
  // Index 0 puts this view behind its siblings.
  if (superview()) superview()->InsertSubview(previous_field_, 0);
  // Scrolling is off only for the length of the focus change; the two calls must stay paired, or
  // the page would be left unable to scroll.
  folivo::setScrollEnabledOnContainingPanAndZoomScrollView(*this, false);
  if (CanBecomeFirstResponder()) BecomeFirstResponder();
  folivo::setScrollEnabledOnContainingPanAndZoomScrollView(*this, true);
  if (!focus_indicator_ && superview())
    focus_indicator_ = KNUIFocusIndicator::initWithFieldView(shared_from_this(), required_);
  if (field_) field_->runFocusAction();
}

void KNUIButtonView::DidMoveToSuperview() {
  // Only removal is handled here. The indicator is dropped too, so that a later move to a window
  // makes a new one.
  if (superview()) return;
  if (focus_indicator_) focus_indicator_->detach();
  focus_indicator_.reset();
  if (field_) field_->disconnectPlatformView();
  previous_field_->RemoveFromSuperview();
}

bool KNUIButtonView::InsertText(const std::string& text) {
  if (!IsFirstResponder()) return false;
  insertText(text);
  return true;
}

bool KNUIButtonView::KeyPressed(const std::string& key) {
  // Returning false reports the key as not handled.
  if (!field_ || !IsFirstResponder()) return false;
  const auto keep = shared_from_this();
  if (key == "space" || key == " ") {
    insertText(" ");
  } else if (key == "Return") {
    insertText("\n");
  } else if (key == "Tab") {
    insertText("\t");
  } else if (key == "Shift+Tab") {
    field_->getWidgetHandler()->previousWidget();
  } else if (key == "Escape") {
    field_->getWidgetHandler()->deactivateWidget();
  } else {
    return false;
  }
  return true;
}
