/*
 * Edits one line of UTF-8 text held as bytes, with a selection that doubles as the caret when its
 * length is zero. Typed text, Backspace, cut and paste all end in Replace, which asks the
 * delegate, changes the text, moves the caret and then sends kEditingChanged; set_text and
 * set_selected_range write the state directly and ask nobody. Offsets count bytes of text_ even
 * under secure entry, where CaretRectForOffset converts them to bullets for measuring. Draw and
 * OffsetClosestToPoint both take their positions from that method.
 */
#include "platform/ui/text_field.h"

#include <algorithm>
#include <cmath>
#include <optional>

#include "platform/dispatch/executor.h"
#include "platform/ui/pasteboard.h"

namespace platform::ui {

namespace {

// Back to the start of the UTF-8 character holding offset.
std::size_t CharacterStart(const std::string& text, std::size_t offset) {
  // The end of the text counts as a boundary: an offset at or past it comes back as size() without
  // a byte being read.
  offset = std::min(offset, text.size());
  while (offset > 0 && offset < text.size() && (static_cast<unsigned char>(text[offset]) & 0xC0) == 0x80) --offset;
  return offset;
}

}  // namespace

void TextField::set_text(std::string text) {
  text_ = std::move(text);
  // The old range could lie past the end of the new text.
  selection_ = {text_.size(), 0};
  SetNeedsDisplay();
}

void TextField::set_selected_range(TextRange range) {
  const std::size_t start = CharacterStart(text_, range.location);
  // Limiting the length before adding lets a huge one mean "to the end" without wrapping: location
  // 2 with the largest length in 5 bytes gives 7, clamped to 5. Both ends round back, so {1, 1} on
  // a lone two-byte character selects {0, 2}.
  const std::size_t end = CharacterStart(text_, range.location + std::min(range.length, text_.size()));
  selection_ = {start, std::max(start, end) - start};
  SetNeedsDisplay();
}

Rect TextField::CaretRectForOffset(std::size_t offset) const {
  const Rect r = TextRectForBounds(bounds());
  const std::string shown = DisplayText();
  // Secure text shows three bytes a character.
  std::size_t shown_offset = CharacterStart(text_, offset);
  if (secure_text_entry) {
    std::size_t characters = 0;
    for (std::size_t i = 0; i < shown_offset; ++i)
      if ((static_cast<unsigned char>(text_[i]) & 0xC0) != 0x80) ++characters;
    // With "aé" (3 bytes), offset 3 covers two characters and becomes byte 6 of the bullets.
    shown_offset = 3 * characters;
  }
  const double x = r.MinX() + font.Width(shown.substr(0, shown_offset));
  // Centres the ascent-to-descent box on MidY, taking descender as negative: 12 and -4 put the
  // baseline at MidY + 4 and the box from 8 above to 8 below. Draw repeats this formula; change
  // both together or the caret leaves the text.
  const double baseline = r.MidY() + (font.ascender() + font.descender()) / 2;
  return {x, baseline - font.ascender(), 2, font.line_height()};
}

std::size_t TextField::OffsetClosestToPoint(Point point) const {
  std::size_t best = 0;
  double best_distance = std::abs(CaretRectForOffset(0).MinX() - point.x);
  for (std::size_t i = 1; i <= text_.size(); ++i) {
    if (i < text_.size() && (static_cast<unsigned char>(text_[i]) & 0xC0) == 0x80) continue;
    const double d = std::abs(CaretRectForOffset(i).MinX() - point.x);
    // Strictly nearer, so a tie keeps the earlier offset.
    if (d < best_distance) best = i, best_distance = d;
  }
  return best;
}

bool TextField::CanBecomeFirstResponder() const {
  if (!enabled()) return false;
  auto d = delegate_.lock();
  // No delegate, or one already destroyed, means yes. The cast is there because the delegate takes
  // a non-const field.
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
  // Written as a subtraction because location + length could wrap round and pass: 2 plus the
  // largest size_t is 1.
  if (location > text_.size() || length > text_.size() - location) return false;
  auto d = delegate_.lock();
  bool allowed = true;
  if (d) {
    dispatch::RunReportingErrors("text field delegate",
                                 [&] { allowed = d->ShouldChangeCharacters(*this, location, length, replacement); });
  }
  if (!allowed) return false;
  text_.replace(location, length, replacement);
  selection_ = {location + replacement.size(), 0};
  SetNeedsDisplay();
  // Sent last, so that handlers read the new text and caret.
  SendActions(ControlEvent::kEditingChanged);
  return true;
}

bool TextField::InsertText(const std::string& text) {
  if (!IsFirstResponder()) return false;
  // One line: line breaks become spaces.
  std::string line = text;
  // Byte for byte, so "\r\n" turns into two spaces.
  for (char& ch : line)
    if (ch == '\n' || ch == '\r') ch = ' ';
  // The result is dropped: text the delegate refuses still counts as handled.
  Replace(selection_.location, selection_.length, line);
  return true;
}

bool TextField::KeyPressed(const std::string& key) {
  if (!IsFirstResponder()) return false;
  if (key == "Backspace") {
    if (selection_.length > 0) {
      Replace(selection_.location, selection_.length, "");
      return true;
    }
    if (selection_.location == 0) return true;
    // Back over one UTF-8 character.
    const std::size_t start = CharacterStart(text_, selection_.location - 1);
    // In "aé" with the caret at 3, byte 2 is inside the character, so start is 1 and two bytes go.
    Replace(start, selection_.location - start, "");
    return true;
  }
  // The comma discards the result, so the shortcut is consumed even when nothing was copied; the
  // next two do the same.
  if (key == "Ctrl+C") return Copy(), true;
  if (key == "Ctrl+X") return Cut(), true;
  if (key == "Ctrl+V") return Paste(), true;
  if (key == "Return") {
    auto d = delegate_.lock();
    bool ok = true;
    if (d) dispatch::RunReportingErrors("text field delegate", [&] { ok = d->ShouldReturn(*this); });
    if (ok) SendActions(ControlEvent::kPrimaryAction);
    return true;
  }
  return false;
}

bool TextField::Copy() {
  if (!CanCopy() || selection_.length == 0) return false;
  Pasteboard::General().SetString(text_.substr(selection_.location, selection_.length));
  return true;
}

bool TextField::Cut() {
  if (!CanCopy() || selection_.length == 0) return false;
  // Copied first, since Replace resets selection_ and removes the bytes.
  const TextRange cut = selection_;
  const std::string taken = text_.substr(cut.location, cut.length);
  // The pasteboard keeps the text only once the field let it go.
  if (!Replace(cut.location, cut.length, "")) return false;
  Pasteboard::General().SetString(taken);
  return true;
}

bool TextField::Paste() {
  if (!CanPaste()) return false;
  const std::optional<std::string> text = Pasteboard::General().String();
  if (!text || text->empty()) return false;
  // A virtual call: TextView keeps the line breaks that this class turns into spaces.
  return InsertText(*text);
}

bool TextField::CanPerformAction(const std::string& action) const {
  if (action == "copy:" || action == "cut:") return CanCopy() && selection_.length > 0;
  if (action == "paste:") return CanPaste() && IsFirstResponder();
  return false;
}

void TextField::PerformAction(const std::string& action) {
  if (action == "copy:") {
    Copy();
  } else if (action == "cut:") {
    Cut();
  } else if (action == "paste:") {
    Paste();
  }
}

std::string TextField::DisplayText() const {
  if (!secure_text_entry) return text_;
  std::string bullets;
  // Continuation bytes add nothing, which gives one bullet a character.
  for (unsigned char ch : text_)
    if ((ch & 0xC0) != 0x80) bullets += "\xE2\x80\xA2";
  return bullets;
}

void TextField::Draw(DrawContext& context, const Rect& rect) {
  const std::string shown = DisplayText();
  const Rect r = TextRectForBounds(bounds());
  const double baseline = r.MidY() + (font.ascender() + font.descender()) / 2;
  context.ClipToRect(bounds());
  if (shown.empty()) {
    if (!placeholder.empty()) context.DrawText(placeholder, {r.MinX(), baseline}, font, Color::Gray(0.7));
  } else {
    context.DrawText(shown, {r.MinX(), baseline}, font, text_color);
  }
  if (IsFirstResponder()) {
    const Rect from = CaretRectForOffset(selection_.location);
    if (selection_.length > 0) {
      const Rect to = CaretRectForOffset(selection_.location + selection_.length);
      // Drawn over the text, which shows through the 0.3 alpha.
      context.FillRect(Rect(from.MinX(), from.MinY(), to.MinX() - from.MinX(), from.height()),
                       tint_color().WithAlpha(0.3));
    } else {
      context.FillRect(from, tint_color());
    }
  }
}

}  // namespace platform::ui
