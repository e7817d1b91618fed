// A font as views use it: one of the standard faces (the engine's built-in
// Latin faces) at a size in points, measured without shaping. Line
// breaking follows the Unicode line-breaking classes.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace platform::ui {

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
  // The advance of the text, in points.
  double Width(std::string_view utf8) const;
  // The text as drawn, in the standard Latin encoding ("?" for a character
  // outside it).
  static std::string Encode(std::string_view utf8);

  // The lines the text breaks into within width (whole words; a word wider
  // than the width stands on a line of its own, cut between characters).
  // Mandatory breaks (line feeds) always break.
  std::vector<std::string> BreakLines(std::string_view utf8, double width) const;

 private:
  double size_ = 17;
  Family family_ = Family::kSans;
  Weight weight_ = Weight::kRegular;
  bool italic_ = false;
};

}  // namespace platform::ui
