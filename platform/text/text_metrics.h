// The size of a text laid out in a platform font: on one line (line ends
// still begin new lines), or wrapped at a width.
#pragma once

#include <optional>
#include <string>

namespace platform::text {

struct TextExtent {
  double width = 0;
  double height = 0;
};

// The logical extent, in points, of the text in the platform font (a name
// the font-name mapping answers) at size points, wrapped at wrapWidth
// points when given. A size that is not a positive number measures 0 x 0.
TextExtent measureText(const std::string& platformFontName, float size, const std::string& text,
                       std::optional<double> wrapWidth = std::nullopt);

}  // namespace platform::text
