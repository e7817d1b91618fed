// A font as views use it: one of the standard faces (the URW Latin faces)
// at a size in points. Text is shaped by Pango and HarfBuzz in that face,
// a character it lacks taken from the face fontconfig falls back to for
// its script, right-to-left runs in their visual order. Lines break where
// Pango breaks them (the Unicode line-breaking rules).
//
// Widths are those of the faces' advances without kerning or optional
// ligatures (the ones a script requires still form): layouts built
// against the standard faces keep their measures.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/ui/geometry.h"

namespace platform::ui {

// One glyph's outline, in points from its origin on the baseline (y down),
// as the content that fills it; box is what it covers.
struct GlyphOutline {
  std::string content;
  Rect box;
};

// A line of text as shaped: its advance, and each inked glyph where it
// stands from the line's start on its baseline, left to right as drawn.
struct ShapedLine {
  struct Glyph {
    std::shared_ptr<const GlyphOutline> outline;
    Point origin;
  };
  double width = 0;
  // The line's height as Pango lays it out (its faces' ascents and
  // descents, a fallen-back face's included); ShapeWhole's only.
  double height = 0;
  std::vector<Glyph> glyphs;
};

class Font {
 public:
  enum class Family { kSans, kSerif, kMono };
  enum class Weight { kRegular, kBold };

  Font() = default;
  Font(double size, Family family = Family::kSans, Weight weight = Weight::kRegular, bool italic = false)
      : size_(size), family_(family), weight_(weight), italic_(italic) {}
  static Font System(double size) { return Font(size); }
  static Font Bold(double size) { return Font(size, Family::kSans, Weight::kBold); }

  double size() const { return size_; }
  Family family() const { return family_; }
  Weight weight() const { return weight_; }
  bool italic() const { return italic_; }
  // The index of the face among the standard fonts (0-11).
  int StandardIndex() const;
  // The face's PostScript name in the font locator.
  std::string FaceName() const;

  double ascender() const;
  double descender() const;  // negative
  double line_height() const { return ascender() - descender(); }

  // The text on one line (line feeds and tabs as spaces; malformed bytes
  // as U+FFFD), shaped. Shaped lines are kept for the next ask of the
  // same text; empty without Pango.
  std::shared_ptr<const ShapedLine> Shape(std::string_view utf8) const;
  // The text shaped as one by Pango, never put together from each
  // character's shape as Shape does for text that allows it (which must
  // come to the same).
  ShapedLine ShapeWhole(std::string_view utf8) const;
  // How tall a line of the text is as Pango (and so a text widget) lays
  // it out in this font: at least line_height, taller where a face fallen
  // back to is (Greek, Chinese).
  double LineHeightOf(std::string_view utf8) const;
  // The advance of the text on one line, in points.
  double Width(std::string_view utf8) const;
  // The text, or its start and "…" when it is wider than width.
  std::string Truncated(std::string_view utf8, double width) const;

  // The lines the text breaks into within width (whole words; a word wider
  // than the width stands on a line of its own, cut between characters),
  // without the spaces they end with. Mandatory breaks (line feeds)
  // always break.
  std::vector<std::string> BreakLines(std::string_view utf8, double width) const;

 private:
  double size_ = 17;
  Family family_ = Family::kSans;
  Weight weight_ = Weight::kRegular;
  bool italic_ = false;
};

}  // namespace platform::ui
