// A plain-text paragraph printed to a one-page PDF with Pango and cairo
// (cairo's PDF surface), as a web view prints its page: the text wrapped
// to a box, in one family, size and colour, aligned in the box. The page
// has the user space of the page the box lies on (its lower left corner at
// the origin, y up), so that its content drawn on that page lands in the
// box.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace platform::text {

struct PlainTextStyle {
  // A fontconfig family or PostScript name; empty: "Helvetica".
  std::string family;
  // Points.
  double size = 12;
  std::uint8_t red = 0, green = 0, blue = 0;
  // 0 left, 1 right, 2 centre.
  int alignment = 0;
};

// The box in page space: its lower left corner and size. pageWidth and
// pageHeight are the printed page's extent from the origin (at least the
// box's far corner). UTF-8 text; a line feed breaks the line. Throws
// std::runtime_error when cairo fails, std::invalid_argument for a box or
// page that is empty, negative or not finite.
std::string PrintPlainTextPdf(std::string_view text, const PlainTextStyle& style, double x,
                              double y, double width, double height, double pageWidth,
                              double pageHeight);

// The height, in points, the text takes wrapped to the width as
// PrintPlainTextPdf wraps it. Throws as PrintPlainTextPdf does.
double PlainTextHeight(std::string_view text, const PlainTextStyle& style, double width);

}  // namespace platform::text
