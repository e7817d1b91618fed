// Label: text in one font and colour, broken into lines within its width
// (number_of_lines 0: as many as needed; otherwise at most that many, the
// last ending in an ellipsis where the text goes on; one line wider than
// the label is ellipsized too), aligned left, centred or right, vertically centred; with a
// shadow colour that is not clear, each line is first drawn in it, moved by
// the shadow offset.
#pragma once

#include <string>
#include <vector>

#include "platform/ui/font.h"
#include "platform/ui/view.h"

namespace platform::ui {

enum class TextAlignment { kLeft, kCenter, kRight };

class Label : public View {
 public:
  using View::View;
  std::string DebugName() const override { return "Label"; }

  const std::string& text() const { return text_; }
  void set_text(std::string text);
  const Font& font() const { return font_; }
  void set_font(const Font& font);
  const Color& text_color() const { return text_color_; }
  void set_text_color(const Color& color);
  TextAlignment alignment() const { return alignment_; }
  void set_alignment(TextAlignment alignment);
  const Color& shadow_color() const { return shadow_color_; }
  Size shadow_offset() const { return shadow_offset_; }
  void set_shadow(const Color& color, Size offset);
  int number_of_lines() const { return number_of_lines_; }
  void set_number_of_lines(int lines);

  // The lines the text takes within width.
  std::vector<std::string> Lines(double width) const;
  Size SizeThatFits(Size size) const override;
  Size IntrinsicContentSize() const override;
  void Draw(DrawContext& context, const Rect& rect) override;
  // The least height of a one-line label whose text, centred as drawn,
  // keeps all its ink inside: taller than the font's line where an accent
  // rises over a capital (É) or a mark hangs below, as Pango lays out the
  // text's glyphs; the font's line without Pango.
  double InkHeight() const;
  // From each line's baseline to the next's: the font's line, or more
  // where the next line's accents (stacked over a capital, Ấ) would
  // otherwise reach the descenders of the line above: then a point kept
  // clear between the lines' ink (as Pango measures it; the font's line
  // without Pango).
  std::vector<double> LineAdvances(const std::vector<std::string>& lines) const;

 private:
  std::string text_;
  Font font_ = Font(17);
  Color text_color_ = Color::Black();
  Color shadow_color_ = Color::Clear();
  Size shadow_offset_ = {0, -1};
  TextAlignment alignment_ = TextAlignment::kLeft;
  int number_of_lines_ = 1;
};

}  // namespace platform::ui
