/*
 * Lays out, scrolls and draws text of several lines on top of TextField's editing. LayOutLines is
 * the base of it all: caret placement, hit testing, height and drawing each call it afresh, so no
 * cached layout can go stale. A line's position is its index times the font's line height, less
 * content_offset_y_, so caret rectangles are already scrolled. Typed text goes through Replace and
 * then scrolls the new caret into view.
 */
#include "platform/ui/text_view.h"

#include <algorithm>
#include <cmath>

#include "platform/ui/draw_context.h"

namespace platform::ui {

namespace {

bool IsContinuation(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

// The byte after the UTF-8 character at offset.
std::size_t NextCharacter(const std::string& text, std::size_t offset) {
  // The first step is unconditional, so offset must be below the text's size.
  ++offset;
  while (offset < text.size() && IsContinuation(text[offset])) ++offset;
  return offset;
}

}  // namespace

void TextView::set_content_offset_y(double offset) {
  // Negative offsets, and any offset while scrolling is off, become 0. There is no upper limit
  // here.
  content_offset_y_ = scroll_enabled && offset > 0 ? offset : 0;
  SetNeedsDisplay();
}

double TextView::LineWidth() const {
  // Padding is taken from both ends: a 100 point container with padding 5 leaves 90.
  return std::max(0.0, TextRectForBounds(bounds()).width() - 2 * line_fragment_padding);
}

// Returns at least one line even for empty text, which lets callers index the result unchecked.
std::vector<TextView::Line> TextView::LayOutLines(const std::string& text, double width) const {
  std::vector<Line> lines;
  std::size_t start = 0;
  while (true) {
    const std::size_t feed = text.find('\n', start);
    const std::size_t paragraph_end = feed == std::string::npos ? text.size() : feed;
    // Greedy wrapping: the line ends after the last space that still fits,
    // else before the first character that does not.
    std::size_t line_start = start;
    // Each pass cuts one line off the paragraph and moves line_start on by at least a character,
    // so the loop ends. With "word word word" and room for ten characters, the first line is [0,
    // 10) and the remaining [10, 14) fits.
    while (font.Width(std::string_view(text).substr(line_start, paragraph_end - line_start)) > width) {
      std::size_t fits = line_start, last_space = std::string::npos;
      for (std::size_t i = line_start; i < paragraph_end; i = NextCharacter(text, i)) {
        const std::size_t next = NextCharacter(text, i);
        if (font.Width(std::string_view(text).substr(line_start, next - line_start)) > width) break;
        fits = next;
        // Just past the space, so the space stays on the line it ends and the next line starts
        // exactly at this one's end. CaretRectForOffset and OffsetClosestToPoint rely on wrapped
        // lines leaving no gap.
        if (text[i] == ' ') last_space = next;
      }
      std::size_t end = last_space != std::string::npos ? last_space : fits;
      // At least one character a line, however narrow.
      if (end == line_start) end = NextCharacter(text, line_start);
      lines.push_back({line_start, end});
      line_start = end;
    }
    // What is left; an empty paragraph is an empty line.
    if (line_start < paragraph_end || line_start == start) lines.push_back({line_start, paragraph_end});
    if (feed == std::string::npos) break;
    // A feed as the last byte starts one more, empty paragraph: "a\n" gives [0, 1) and [2, 2), so
    // the caret has a line to stand on.
    start = feed + 1;
  }
  return lines;
}

double TextView::TextHeight(const std::string& text, double width) const {
  return static_cast<double>(LayOutLines(text, width).size()) * font.line_height();
}

Rect TextView::CaretRectForOffset(std::size_t offset) const {
  const Rect r = TextRectForBounds(bounds());
  const std::string& t = text();
  offset = std::min(offset, t.size());
  const std::vector<Line> lines = LayOutLines(t, LineWidth());
  // A wrapped line's end is the next line's start: the caret goes there.
  std::size_t index = 0;
  while (index + 1 < lines.size() && lines[index + 1].start <= offset) ++index;
  // In "a\nb" the lines are [0, 1) and [2, 3): offset 1, at the feed, stays after a, and offset 2
  // opens the second line.
  const Line& line = lines[index];
  const double x = r.MinX() + line_fragment_padding +
                   font.Width(std::string_view(t).substr(line.start, std::min(offset, line.end) - line.start));
  const double y = r.MinY() + static_cast<double>(index) * font.line_height() - content_offset_y_;
  return {x, y, 2, font.line_height()};
}

std::size_t TextView::OffsetClosestToPoint(Point point) const {
  const Rect r = TextRectForBounds(bounds());
  const std::string& t = text();
  const std::vector<Line> lines = LayOutLines(t, LineWidth());
  const double row = std::floor((point.y - r.MinY() + content_offset_y_) / font.line_height());
  // Points above the text take the first line and points below it the last. The sign is tested
  // before the cast because a negative double has no valid size_t value.
  const std::size_t index = row < 0 ? 0 : std::min(lines.size() - 1, static_cast<std::size_t>(row));
  const Line& line = lines[index];
  std::size_t best = line.start;
  double best_distance = std::abs(CaretRectForOffset(best).MinX() - point.x);
  for (std::size_t i = line.start; i < line.end;) {
    i = NextCharacter(t, i);
    // A wrapped line's last offset belongs to the next line.
    if (i == line.end && index + 1 < lines.size() && lines[index + 1].start == i) break;
    // Only x counts, the line being settled already. The break above matters because the caret for
    // a wrapped line's end is at the left of the next line, and its x would mislead this
    // comparison.
    const double d = std::abs(CaretRectForOffset(i).MinX() - point.x);
    if (d < best_distance) best = i, best_distance = d;
  }
  return best;
}

void TextView::ScrollRangeToVisible(TextRange range) {
  if (!scroll_enabled) return;
  const Rect visible = TextRectForBounds(bounds());
  const Rect start = CaretRectForOffset(range.location);
  const Rect end = CaretRectForOffset(range.location + range.length);
  double offset = content_offset_y_;
  // The end is brought in first and the start after it, so the start wins when the range is taller
  // than the view. With 30 points visible and a caret line from 48 to 60, the offset grows by 30.
  if (end.MaxY() > visible.MaxY()) offset += end.MaxY() - visible.MaxY();
  // The rectangles were measured at the old offset, so the shift just made is subtracted first.
  if (start.MinY() - (offset - content_offset_y_) < visible.MinY())
    offset -= visible.MinY() - (start.MinY() - (offset - content_offset_y_));
  if (offset != content_offset_y_) set_content_offset_y(offset);
}

bool TextView::InsertText(const std::string& text) {
  if (!IsFirstResponder()) return false;
  const TextRange selection = selected_range();
  // Read again because Replace has moved the caret. A refused edit does not scroll.
  if (Replace(selection.location, selection.length, text)) ScrollRangeToVisible(selected_range());
  return true;
}

bool TextView::KeyPressed(const std::string& key) {
  if (!IsFirstResponder()) return false;
  // Handled before the base class, so ShouldReturn and kPrimaryAction play no part here.
  if (key == "Return") return InsertText("\n");
  if (key == "Tab") return InsertText("\t");
  return TextField::KeyPressed(key);
}

void TextView::Draw(DrawContext& context, const Rect&) {
  const Rect r = TextRectForBounds(bounds());
  const std::string& t = text();
  context.ClipToRect(bounds());
  const std::vector<Line> lines = LayOutLines(t, LineWidth());
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const double top = r.MinY() + static_cast<double>(i) * font.line_height() - content_offset_y_;
    // Skips lines wholly above or below the bounds.
    if (top + font.line_height() < 0 || top > bounds().height()) continue;
    context.DrawText(std::string_view(t).substr(lines[i].start, lines[i].end - lines[i].start),
                     {r.MinX() + line_fragment_padding, top + font.ascender()}, font, text_color);
  }
  if (!IsFirstResponder()) return;
  const TextRange selection = selected_range();
  const Rect from = CaretRectForOffset(selection.location);
  if (selection.length == 0) {
    context.FillRect(from, tint_color());
    return;
  }
  // The selection line by line.
  const Rect to = CaretRectForOffset(selection.location + selection.length);
  // The half point absorbs rounding from repeated addition, which could otherwise lose the last
  // line. From 10 to 50 with a line height of 20, the rows are 10, 30 and 50.
  for (double y = from.MinY(); y <= to.MinY() + 0.5; y += font.line_height()) {
    // The exact comparison holds on the first pass, as y starts from this very value. Later rows
    // begin at the container's left edge, and rows before the last run to its right edge.
    const double x0 = y == from.MinY() ? from.MinX() : r.MinX();
    const double x1 = y + 0.5 >= to.MinY() ? to.MinX() : r.MaxX();
    context.FillRect(Rect(x0, y, x1 - x0, font.line_height()), tint_color().WithAlpha(0.3));
  }
}

}  // namespace platform::ui
