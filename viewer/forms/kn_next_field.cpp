/*
 * Turns the arrival of the focus into one step of the form's field walk; the handler pointer is
 * checked once at construction, is not owned, and must outlive the view.
 */
#include "viewer/forms/kn_next_field.h"

#include "pods/building-blocks/invariant.h"
#include "viewer/forms/kn_widget_handler.h"

KNNextField::KNNextField(folivo::KNWidgetHandler* widgetHandler, bool forward)
    : View({0, 0, 0, 0}), widget_handler_(widgetHandler), forward_(forward) {
  pods::CheckInvariant(widgetHandler != nullptr, "a focus-moving view has its widget handler");
}

bool KNNextField::takeFocus() {
  if (forward_) {
    if (widget_handler_->hasNextWidget()) widget_handler_->nextWidget();
  } else if (widget_handler_->hasPreviousWidget()) {
    widget_handler_->previousWidget();
  }
  return true;
}
