// What the paragraph editor says to its editing page and reads back: the
// script texts of the formatting commands, with every argument a script
// literal, and the parsers of the page's answers and messages. Answers
// come from a page that shows text of the document, so every parser takes
// any text and falls back to a plain value instead of trusting it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace folivo {

// The page's two messages, and what any other text is.
enum class PDFEditPageMessage : std::int32_t { None = 0, SizeChanged = 1, HeightChanged = 2 };

struct PDFEditRGB {
  std::int32_t red = 0, green = 0, blue = 0;
  bool operator==(const PDFEditRGB&) const = default;
};

struct PDFEditSelectionRect {
  double x = 0, y = 0, width = 0, height = 0;
};

// text as a double-quoted script string literal (JSON's form, with the
// two line separators escaped too): a name with a quote, backslash or line
// break stays one string.
std::string PDFEditScriptLiteral(std::string_view text);

// `document.execCommand("fontName", false, NAME);` with the name a literal.
std::string PDFEditFontNameScript(std::string_view name);
// The font size step, kept within the editor's 1 to 7.
std::string PDFEditFontSizeScript(std::int32_t step);
// Components 0 to 1 (out of range ones clamped, NaN as 0), each times 255
// to the nearest integer with halves away from zero: (0.5, 0, 1) is
// #8000FF.
std::string PDFEditForeColorScript(double red, double green, double blue);
// A number argument of a page function, "name(%f);", always a finite
// number.
std::string PDFEditNumberCall(std::string_view function, double value);
std::string PDFEditNumberCall(std::string_view function, double first, double second);

// One installed face as the editing page is told of it: the page names
// faces as the document's fonts are named (PostScript names), the web
// engine finds fonts by family, weight and slant.
struct PDFEditFaceStyle {
  std::string name, family;
  int weight = 400;
  bool italic = false;
};

// "setFaceStyles([[NAME, FAMILY, WEIGHT, ITALIC], ...]);" with the names
// literals safe inside the page's markup (no "<" in them), for a script
// element of the page as loaded.
std::string PDFEditFaceStylesScript(const std::vector<PDFEditFaceStyle>& faces);

// "rgb(R, G, B)": components not read stay 0, each clamped to 0-255.
PDFEditRGB ParsePDFEditColor(std::string_view text);
// The integer value of a script answer ("3", "3.0"); 0 for anything else.
std::int32_t ParsePDFEditInteger(std::string_view text);
// A finite number within +-1e7 of a script answer, else none.
std::optional<double> ParsePDFEditNumber(std::string_view text);
// "X/Y/W/H": none unless all four are such numbers and the extents are not
// negative.
std::optional<PDFEditSelectionRect> ParsePDFEditSelection(std::string_view text);

// A message the page posts: "pdfedit:sizeChanged" or "pdfedit:heightChanged"
// from the main frame; anything else, or any text from a subframe, is
// None.
PDFEditPageMessage ParsePDFEditPageMessage(std::string_view text, bool fromMainFrame);

}  // namespace folivo
