/*
 * Builds a toolbar with a previous/next control, a clear button and a done button, and turns each
 * press into a call on the widget handler it was created with. It keeps no state about the fields:
 * updateButtonState asks the handler again each time, so it has to be called whenever the current
 * widget changes.
 */
#include "viewer/forms/pkn_forms_keyboard_toolbar_view_controller.h"

#include "platform/dispatch/notification_center.h"
#include "pods/building-blocks/invariant.h"
#include "pods/building-blocks/ui/ui_categories.h"
#include "viewer/forms/kn_widget_handler.h"
#include "viewer/ui/pv_string.h"

using folivo::PVString;

std::shared_ptr<PKNFormsKeyboardToolbarViewController> PKNFormsKeyboardToolbarViewController::initWithWidgetHandler(
    folivo::KNWidgetHandler* widgetHandler) {
  pods::CheckInvariant(widgetHandler != nullptr, "the forms toolbar works through a widget handler");
  // The object must be owned by a shared_ptr from the start: ViewDidLoad calls shared_from_this,
  // which throws on an object without such an owner.
  return std::shared_ptr<PKNFormsKeyboardToolbarViewController>(
      new PKNFormsKeyboardToolbarViewController(widgetHandler));
}

void PKNFormsKeyboardToolbarViewController::LoadView() { set_view(std::make_shared<folivo::PKNKeyboardToolbar>()); }

folivo::PKNKeyboardToolbar& PKNFormsKeyboardToolbarViewController::toolbar() {
  // The cast gives null if the view is of another class than the one LoadView sets, and the check
  // then stops the program.
  auto* bar = dynamic_cast<folivo::PKNKeyboardToolbar*>(view());
  pods::CheckInvariant(bar != nullptr, "the forms toolbar's view is a keyboard toolbar");
  return *bar;
}

void PKNFormsKeyboardToolbarViewController::ViewDidLoad() {
  previous_next_button_ = std::make_shared<platform::ui::SegmentedControl>(
      std::vector<std::string>{PVString::IDS_WIDGET_TOOLBAR_PREVIOUS(), PVString::IDS_WIDGET_TOOLBAR_NEXT()});
  previous_next_button_->set_momentary(true);
  // The controller owns the control and the control owns this action; a shared_ptr captured here
  // would close a cycle and keep both alive.
  const std::weak_ptr<PKNFormsKeyboardToolbarViewController> weak =
      std::static_pointer_cast<PKNFormsKeyboardToolbarViewController>(shared_from_this());
  previous_next_button_->AddAction(platform::ui::ControlEvent::kValueChanged, [weak](platform::ui::Control& c) {
    if (auto self = weak.lock()) self->previousNextValueChanged(static_cast<platform::ui::SegmentedControl&>(c));
  });
  auto segments = std::make_shared<platform::ui::BarButtonItem>();
  segments->set_custom_view(previous_next_button_);
  auto clear = std::make_shared<platform::ui::BarButtonItem>(PVString::IDS_WIDGET_TOOLBAR_CLEAR_FIELD());
  clear->SetTarget<PKNFormsKeyboardToolbarViewController>(
      std::static_pointer_cast<PKNFormsKeyboardToolbarViewController>(shared_from_this()),
      [](PKNFormsKeyboardToolbarViewController& self, platform::ui::BarButtonItem&) { self.clearButtonPressed(); });
  auto done = std::make_shared<platform::ui::BarButtonItem>(PVString::IDS_DONE_BUTTON());
  done->SetTarget<PKNFormsKeyboardToolbarViewController>(
      std::static_pointer_cast<PKNFormsKeyboardToolbarViewController>(shared_from_this()),
      [](PKNFormsKeyboardToolbarViewController& self, platform::ui::BarButtonItem&) { self.doneButtonPressed(); });
  toolbar().setItems({segments, clear, pods::flexibleSpace(), done});
  PKNBaseUIViewController::ViewDidLoad();
}

void PKNFormsKeyboardToolbarViewController::updateButtonState() {
  view();  // the control is made with the view
  // Segment 0 is previous and 1 is next, in the order of the titles. On the last widget Next is
  // disabled, although nextWidget itself would wrap to the first.
  previous_next_button_->SetEnabledForSegment(widget_handler_->hasPreviousWidget(), 0);
  previous_next_button_->SetEnabledForSegment(widget_handler_->hasNextWidget(), 1);
}

void PKNFormsKeyboardToolbarViewController::previousNextValueChanged(platform::ui::SegmentedControl& control) {
  switch (control.selected_segment_index()) {
    case 0:
      widget_handler_->previousWidget();
      break;
    case 1:
      widget_handler_->nextWidget();
      break;
    // An index that is neither segment, such as no selection, moves nothing.
    default:
      break;
  }
}

void PKNFormsKeyboardToolbarViewController::clearButtonPressed() {
  widget_handler_->clearWidget();
  // Posted after the clearing, so observers run once clearWidget has returned.
  platform::dispatch::NotificationCenter::Default().Post(
      PKNFormsKeyboardToolbarViewControllerConstants::notificationFormsClearFieldButtonPressed());
}

// A field that refuses its value stays current, so editing can go on after Done.
void PKNFormsKeyboardToolbarViewController::doneButtonPressed() { widget_handler_->deactivateWidget(); }
