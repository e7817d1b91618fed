// TextView: editable text of several lines, wrapped at word boundaries
// within its text container. It edits as TextField does (every edit is
// offered to the delegate first), except that Return types a line break
// and Tab a tab character: both reach the delegate as any typed text, which
// may take them as commands instead. When its text is taller than its
// bounds it scrolls vertically (unless scrolling is off).
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "platform/ui/text_field.h"

namespace platform::ui {

class TextView : public TextField {
 public:
  // A laid-out line: bytes [start, end) of the text, its line break (if
  // any) not included.
  struct Line {
    std::size_t start = 0;
    std::size_t end = 0;
  };

  using TextField::TextField;
  std::string DebugName() const override { return "TextView"; }

  // Space between the bounds and the text container.
  EdgeInsets text_container_inset;
  // Space at either end of every line, inside the container.
  double line_fragment_padding = 0;
  bool scroll_enabled = true;
  // Whether a back end that shows the text in a widget of its own keeps
  // that widget's font and colour (the default) or takes font and
  // text_color, as a text typed onto a page must.
  bool native_look = true;
  // How far the text has scrolled up within the view (points).
  double content_offset_y() const { return content_offset_y_; }
  void set_content_offset_y(double offset);

  // The text's lines within width: broken at line feeds, wrapped between
  // words (a word wider than the line is cut between characters).
  std::vector<Line> LayOutLines(const std::string& text, double width) const;
  // The height text takes laid out within width.
  double TextHeight(const std::string& text, double width) const;
  // Scrolls the least that shows the range's carets.
  void ScrollRangeToVisible(TextRange range);

  Rect TextRectForBounds(const Rect& bounds) const override { return bounds.Inset(text_container_inset); }
  Rect CaretRectForOffset(std::size_t offset) const override;
  std::size_t OffsetClosestToPoint(Point point) const override;
  bool InsertText(const std::string& text) override;
  bool KeyPressed(const std::string& key) override;
  void Draw(DrawContext& context, const Rect& rect) override;

 private:
  // The width lines are laid out in.
  double LineWidth() const;
  double content_offset_y_ = 0;
};

}  // namespace platform::ui
