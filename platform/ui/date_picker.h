// DatePicker: a control holding an instant (seconds since 1970, UTC) shown
// as a date, a time of day, or both. Setting the date in code sends
// nothing; the user's choice (UserSelectDate, which the back end calls
// when its date widgets change) sets it and sends kValueChanged. What it
// shows in words comes from its owner's text function (none: nothing).
#pragma once

#include <functional>
#include <string>

#include "platform/ui/control.h"
#include "platform/ui/font.h"

namespace platform::ui {

class DatePicker : public Control {
 public:
  enum class Mode { kTime, kDate, kDateAndTime };

  using Control::Control;
  std::string DebugName() const override { return "DatePicker"; }

  Mode mode() const { return mode_; }
  void set_mode(Mode mode);
  double date() const { return date_; }
  void set_date(double seconds);
  void UserSelectDate(double seconds);

  // The words shown for the date (and read to a screen reader).
  void set_text_for_date(std::function<std::string(double)> text) {
    text_for_date_ = std::move(text);
    SetNeedsDisplay();
  }
  std::string DisplayedText() const { return text_for_date_ ? text_for_date_(date_) : std::string(); }

  void Draw(DrawContext& context, const Rect& rect) override;

 private:
  Mode mode_ = Mode::kDateAndTime;
  double date_ = 0;
  std::function<std::string(double)> text_for_date_;
};

}  // namespace platform::ui
