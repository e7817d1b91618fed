#include "viewer/forms/kn_next_field.h"

#include "viewer/forms/kn_widget_handler.h"

void KNNextField::DidBecomeFirstResponder() {
  if (forward_) {
    if (widget_handler_->hasNextWidget()) widget_handler_->nextWidget();
  } else if (widget_handler_->hasPreviousWidget()) {
    widget_handler_->previousWidget();
  }
}
