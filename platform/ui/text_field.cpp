#include "platform/ui/text_field.h"

#include "platform/dispatch/executor.h"

namespace platform::ui {

void TextField::set_text(std::string text) {
  text_ = std::move(text);
  SetNeedsDisplay();
}

bool TextField::CanBecomeFirstResponder() const {
  if (!enabled()) return false;
  auto d = delegate_.lock();
  return !d || d->ShouldBeginEditing(const_cast<TextField&>(*this));
}

bool TextField::CanResignFirstResponder() {
  auto d = delegate_.lock();
  return !d || d->ShouldEndEditing(*this);
}

void TextField::DidBecomeFirstResponder() {
  if (auto d = delegate_.lock()) d->DidBeginEditing(*this);
  SendActions(ControlEvent::kEditingDidBegin);
  SetNeedsDisplay();
}

void TextField::DidResignFirstResponder() {
  if (auto d = delegate_.lock()) d->DidEndEditing(*this);
  SendActions(ControlEvent::kEditingDidEnd);
  SetNeedsDisplay();
}

bool TextField::Replace(std::size_t location, std::size_t length, const std::string& replacement) {
  if (location > text_.size() || length > text_.size() - location) return false;
  auto d = delegate_.lock();
  bool allowed = true;
  if (d) {
    dispatch::RunReportingErrors("text field delegate",
                                 [&] { allowed = d->ShouldChangeCharacters(*this, location, length, replacement); });
  }
  if (!allowed) return false;
  text_.replace(location, length, replacement);
  SetNeedsDisplay();
  SendActions(ControlEvent::kEditingChanged);
  return true;
}

bool TextField::InsertText(const std::string& text) {
  if (!IsFirstResponder()) return false;
  // One line: line breaks become spaces.
  std::string line = text;
  for (char& ch : line)
    if (ch == '\n' || ch == '\r') ch = ' ';
  Replace(text_.size(), 0, line);
  return true;
}

bool TextField::KeyPressed(const std::string& key) {
  if (!IsFirstResponder()) return false;
  if (key == "Backspace") {
    if (text_.empty()) return true;
    // Back over one UTF-8 character.
    std::size_t start = text_.size() - 1;
    while (start > 0 && (static_cast<unsigned char>(text_[start]) & 0xC0) == 0x80) --start;
    Replace(start, text_.size() - start, "");
    return true;
  }
  if (key == "Return") {
    auto d = delegate_.lock();
    bool ok = true;
    if (d) dispatch::RunReportingErrors("text field delegate", [&] { ok = d->ShouldReturn(*this); });
    if (ok) SendActions(ControlEvent::kPrimaryAction);
    return true;
  }
  return false;
}

std::string TextField::DisplayText() const {
  if (!secure_text_entry) return text_;
  std::string bullets;
  for (unsigned char ch : text_)
    if ((ch & 0xC0) != 0x80) bullets += "\xE2\x80\xA2";
  return bullets;
}

void TextField::Draw(DrawContext& context, const Rect& rect) {
  const std::string shown = DisplayText();
  const double baseline = bounds().MidY() + (font.ascender() + font.descender()) / 2;
  context.ClipToRect(bounds());
  if (shown.empty()) {
    if (!placeholder.empty()) context.DrawText(placeholder, {bounds().MinX() + 4, baseline}, font, Color::Gray(0.7));
  } else {
    context.DrawText(shown, {bounds().MinX() + 4, baseline}, font, text_color);
  }
  if (IsFirstResponder()) {
    const double x = bounds().MinX() + 4 + font.Width(shown);
    context.FillRect(Rect(x, baseline - font.ascender(), 2, font.line_height()), tint_color());
  }
}

}  // namespace platform::ui
