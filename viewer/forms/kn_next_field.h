// Zero-size views placed after and before the form's editors: when the
// focus reaches one (the key-view loop of a keyboard), it moves the form
// to the next or the previous field through the widget handler.
#pragma once

#include "platform/ui/view.h"

namespace folivo {
class KNWidgetHandler;
}

class KNNextField final : public platform::ui::View {
 public:
  // forward: the next field, else the previous one.
  KNNextField(folivo::KNWidgetHandler* widgetHandler, bool forward)
      : View({0, 0, 0, 0}), widget_handler_(widgetHandler), forward_(forward) {}
  std::string DebugName() const override { return forward_ ? "KNNextField" : "KNPreviousField"; }
  bool CanBecomeFirstResponder() const override { return widget_handler_ != nullptr; }
  void DidBecomeFirstResponder() override;

 private:
  folivo::KNWidgetHandler* widget_handler_;
  bool forward_;
};
