#include "platform/ui/label.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "platform/text/text_metrics.h"

namespace platform::ui {

void Label::set_text(std::string text) {
  text_ = std::move(text);
  SetNeedsDisplay();
  if (superview()) superview()->SetNeedsLayout();
}

void Label::set_font(const Font& font) {
  font_ = font;
  SetNeedsDisplay();
}

void Label::set_text_color(const Color& color) {
  text_color_ = color;
  SetNeedsDisplay();
}

void Label::set_shadow(const Color& color, Size offset) {
  shadow_color_ = color;
  shadow_offset_ = offset;
  SetNeedsDisplay();
}

void Label::set_alignment(TextAlignment alignment) {
  alignment_ = alignment;
  SetNeedsDisplay();
}

void Label::set_number_of_lines(int lines) {
  number_of_lines_ = std::max(0, lines);
  SetNeedsDisplay();
}

std::vector<std::string> Label::Lines(double width) const {
  if (text_.empty()) return {};
  if (number_of_lines_ == 1) {
    // One line: the text as it is, ellipsized when wider than the label.
    std::string line = text_;
    std::replace(line.begin(), line.end(), '\n', ' ');
    return {font_.Truncated(line, width)};
  }
  std::vector<std::string> lines = font_.BreakLines(text_, width);
  if (number_of_lines_ > 0 && lines.size() > static_cast<std::size_t>(number_of_lines_)) {
    // The last line shown ends in an ellipsis: the text goes on.
    const std::string rest = lines[number_of_lines_ - 1] + " " + lines[number_of_lines_];
    lines.resize(number_of_lines_);
    lines.back() = font_.Truncated(rest, width);
  }
  return lines;
}

Size Label::SizeThatFits(Size size) const {
  const double width = size.width > 0 ? size.width : std::numeric_limits<double>::max();
  const std::vector<std::string> lines = Lines(width);
  double w = 0;
  for (const std::string& line : lines) w = std::max(w, font_.Width(line));
  double height = lines.empty() ? 0 : font_.line_height();
  for (const double advance : LineAdvances(lines)) height += advance;
  return {std::ceil(std::min(w, width)), std::ceil(height)};
}

std::vector<double> Label::LineAdvances(const std::vector<std::string>& lines) const {
  const double line = font_.line_height();
  std::vector<double> advances;
  if (lines.size() < 2) return advances;
  // Each line's ink above and below its baseline (none without Pango).
  std::vector<std::pair<double, double>> ink;
  for (const std::string& text : lines) {
    const platform::text::TextExtent extent =
        platform::text::measureText(font_.FaceName(), static_cast<float>(font_.size()), text);
    if (extent.inkHeight <= 0) ink.emplace_back(0, 0);
    else ink.emplace_back(extent.baseline - extent.inkY, extent.inkY + extent.inkHeight - extent.baseline);
  }
  // The face's plain letters keep within about its line: the lines' ink
  // boxes overlap by a fraction of a point at most, where a descender and
  // a tall letter seldom meet. Marks stacked higher (or hung lower) move
  // the lines apart, a point clear between their ink.
  constexpr double kClear = 1;
  for (std::size_t i = 0; i + 1 < lines.size(); ++i) {
    const double ink_across = ink[i].second + ink[i + 1].first;
    advances.push_back(ink_across > line + kClear ? ink_across + kClear : line);
  }
  return advances;
}

Size Label::IntrinsicContentSize() const { return SizeThatFits({0, 0}); }

double Label::InkHeight() const {
  const double line = font_.line_height();
  const platform::text::TextExtent extent =
      platform::text::measureText(font_.FaceName(), static_cast<float>(font_.size()), text_);
  if (extent.inkHeight <= 0) return line;
  // Drawn with its baseline at the font's ascender below the line's top,
  // the line centred: the ink's reach above and below that centre.
  const double above = line / 2 - font_.ascender() + (extent.baseline - extent.inkY);
  const double below = font_.ascender() - line / 2 + (extent.inkY + extent.inkHeight - extent.baseline);
  // And a point on each side for the ink's smoothed edge.
  return std::max(line, 2 * (std::max(above, below) + 1));
}

void Label::Draw(DrawContext& context, const Rect& rect) {
  const std::vector<std::string> lines = Lines(bounds().width());
  if (lines.empty()) return;
  const std::vector<double> advances = LineAdvances(lines);
  double height = font_.line_height();
  for (const double advance : advances) height += advance;
  double y = bounds().MidY() - height / 2 + font_.ascender();
  context.ClipToRect(bounds());
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const std::string& line = lines[i];
    const double w = font_.Width(line);
    double x = bounds().MinX();
    if (alignment_ == TextAlignment::kCenter) x = bounds().MidX() - w / 2;
    else if (alignment_ == TextAlignment::kRight) x = bounds().MaxX() - w;
    if (shadow_color_.alpha > 0)
      context.DrawText(line, {x + shadow_offset_.width, y + shadow_offset_.height}, font_, shadow_color_);
    context.DrawText(line, {x, y}, font_, text_color_);
    if (i < advances.size()) y += advances[i];
  }
}

}  // namespace platform::ui
