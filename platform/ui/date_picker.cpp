/*
 * Keeps the chosen instant and draws its words centred; a user's choice goes through the same
 * setter as code does, then sends the event.
 */
#include "platform/ui/date_picker.h"

#include <cmath>

namespace platform::ui {

void DatePicker::set_mode(Mode mode) {
  mode_ = mode;
  SetNeedsDisplay();
}

void DatePicker::set_date(double seconds) {
  if (!std::isfinite(seconds)) return;
  date_ = seconds;
  SetNeedsDisplay();
}

void DatePicker::UserSelectDate(double seconds) {
  if (!enabled() || !std::isfinite(seconds)) return;
  set_date(seconds);
  SendActions(ControlEvent::kValueChanged);
}

void DatePicker::Draw(DrawContext& context, const Rect&) {
  const std::string text = DisplayedText();
  if (text.empty()) return;
  const Font font(20);
  // With an ascender of 15 and a descender of -5 the baseline falls 5 below the middle, so the
  // text reaches 10 either way.
  const double baseline = bounds().MidY() + (font.ascender() + font.descender()) / 2;
  context.DrawText(text, {bounds().MidX() - font.Width(text) / 2, baseline}, font, Color::Black());
}

}  // namespace platform::ui
