// Zero-size views placed after and before the form's editors: when the
// focus reaches one (a platform's focus chain), it moves the form to the
// next or the previous field through the widget handler.
#pragma once

#include "platform/ui/view.h"

namespace folivo {
class KNWidgetHandler;
}

class KNNextField final : public platform::ui::View {
 public:
  // forward: the next field, else the previous one. The handler must be
  // given (a broken invariant otherwise).
  KNNextField(folivo::KNWidgetHandler* widgetHandler, bool forward);
  std::string DebugName() const override { return forward_ ? "KNNextField" : "KNPreviousField"; }
  // What the focus reaching this view does: the form's focus moves
  // instead, when there is a field that way (asked first, so the walk
  // never wraps past the last or the first field); true either way. The
  // view itself never holds the focus, so the editor before it keeps it
  // unless the move ends its editing.
  bool takeFocus();
  bool CanBecomeFirstResponder() const override { return false; }

 private:
  folivo::KNWidgetHandler* widget_handler_;
  bool forward_;
};
