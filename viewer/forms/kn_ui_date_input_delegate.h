// What a text-entry editor tells its date picker: whether its field has a
// date pattern and which, its text (never null), its custom input view,
// the view a popover points at, and an optional hook after the picker
// wrote a new text. The text is named for the picker, as the editors'
// own text() answers their field protocol.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "platform/ui/view.h"

class KNUIDateInputDelegate {
 public:
  virtual ~KNUIDateInputDelegate() = default;
  virtual bool hasDateFormat() = 0;
  // The pattern in the platform formatter's syntax; none without one.
  virtual std::optional<std::string> pdfDateFormat() = 0;
  virtual std::string dateInputText() = 0;
  virtual void setDateInputText(const std::string& text) = 0;
  virtual std::shared_ptr<platform::ui::View> inputView() = 0;
  virtual void setInputView(std::shared_ptr<platform::ui::View> view) = 0;
  virtual platform::ui::View* dateSpawningView() = 0;
  virtual void datePickerValueChanged() {}
};
