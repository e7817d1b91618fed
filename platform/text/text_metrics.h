// The size of a text laid out in a platform font: on one line (line ends
// still begin new lines), or wrapped at a width; its baseline and ink.
#pragma once

#include <optional>
#include <string>

namespace platform::text {

struct TextExtent {
  double width = 0;
  double height = 0;
  // From the top of the extent: the first line's baseline, and the box of
  // the inked pixels (y downward; all 0 for text that inks nothing).
  double baseline = 0;
  double inkX = 0;
  double inkY = 0;
  double inkWidth = 0;
  double inkHeight = 0;
};

// The PostScript name of the installed face that measures for a platform
// font name (the name itself, or the URW face a fallback name reaches);
// none when no installed face stands for it.
std::optional<std::string> resolvedFontName(const std::string& platformFontName);

// The logical extent, in points, of the text in the platform font (a name
// the font-name mapping answers) at size points, wrapped at wrapWidth
// points when given; with commonLigatures off, only the ligatures the
// script requires are formed. A size that is not a positive number
// measures 0 x 0.
TextExtent measureText(const std::string& platformFontName, float size, const std::string& text,
                       std::optional<double> wrapWidth = std::nullopt,
                       bool commonLigatures = true);

}  // namespace platform::text
