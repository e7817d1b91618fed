// The paragraph editor's script texts and the parsers of its page's answers.
#include "viewer/textedit/pv_pdf_edit_script.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>

namespace folivo {

namespace {

// Bounds a number's size both ways: WholeNumber refuses an answer beyond it, FiniteNumber clamps
// to it. It lies well inside the int32 range, so the cast in ParsePDFEditInteger cannot overflow.
constexpr double kNumberLimit = 1e7;

std::string_view Trimmed(std::string_view text) {
  const auto space = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; };
  while (!text.empty() && space(text.front())) text.remove_prefix(1);
  while (!text.empty() && space(text.back())) text.remove_suffix(1);
  return text;
}

// A whole text as a number, none when anything else is left.
std::optional<double> WholeNumber(std::string_view text) {
  text = Trimmed(text);
  // std::from_chars takes a minus sign but no plus sign, so a leading plus is dropped by hand.
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  double value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // The parse has to reach the end of the text: "12px" stops at the "p" and gives none.
  if (error != std::errc() || end != text.data() + text.size() || text.empty()) return std::nullopt;
  // std::from_chars also reads "inf" and "nan" without an error, so they are turned away here, as
  // is "1e300", which is finite but over the limit.
  if (!std::isfinite(value) || std::fabs(value) > kNumberLimit) return std::nullopt;
  return value;
}

// Both ends are settled before the multiplication, so lround only sees values between 0 and 255.
// For example 0.5 gives 127.5, which rounds to 128.
std::int32_t ColorByte(double component) {
  if (!(component > 0)) return 0;  // NaN too
  if (component >= 1) return 255;
  return static_cast<std::int32_t>(std::lround(component * 255));
}

std::string FiniteNumber(double value) {
  // NaN has to go before the clamp, whose comparisons are false for NaN and would let it through.
  // Infinities become 0 as well, not the limit.
  if (!std::isfinite(value)) value = 0;
  value = std::clamp(value, -kNumberLimit, kNumberLimit);
  char text[64];
  std::snprintf(text, sizeof text, "%f", value);
  return text;
}

}  // namespace

std::string PDFEditScriptLiteral(std::string_view text) {
  std::string out = "\"";
  for (std::size_t i = 0; i < text.size(); ++i) {
    // Where char is signed, the bytes of UTF-8 text above 0x7F would be negative and pass the test
    // for control characters below; the cast prevents that.
    const auto c = static_cast<unsigned char>(text[i]);
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        if (c < 0x20 || c == 0x7F) {
          char escape[8];
          std::snprintf(escape, sizeof escape, "\\u%04X", c);
          out += escape;
        } else if (c == 0xE2 && i + 2 < text.size() && static_cast<unsigned char>(text[i + 1]) == 0x80 &&
                   (static_cast<unsigned char>(text[i + 2]) == 0xA8 ||
                    static_cast<unsigned char>(text[i + 2]) == 0xA9)) {
          // U+2028 and U+2029 end a line in older script grammars.
          out += static_cast<unsigned char>(text[i + 2]) == 0xA8 ? "\\u2028" : "\\u2029";
          // Steps over two of the separator's three bytes; the loop's own increment takes the
          // third.
          i += 2;
        } else {
          // Other bytes pass unchanged, so a multi-byte UTF-8 character stays whole.
          out += static_cast<char>(c);
        }
    }
  }
  out += '"';
  return out;
}

std::string PDFEditFaceStylesScript(const std::vector<PDFEditFaceStyle>& faces) {
  // In markup a literal holding "</script>" would end the element: "<" is
  // written as its escape, the same character to the script.
  const auto markupSafe = [](std::string_view text) {
    std::string literal = PDFEditScriptLiteral(text);
    std::string out;
    // Runs over the finished literal. None of the escapes PDFEditScriptLiteral writes contains
    // "<", so only characters of the name itself are replaced.
    for (const char c : literal) out += c == '<' ? std::string("\\u003C") : std::string(1, c);
    return out;
  };
  std::string out = "setFaceStyles([";
  for (std::size_t i = 0; i < faces.size(); ++i) {
    const PDFEditFaceStyle& face = faces[i];
    if (i) out += ',';
    // The weight is clamped to 100-900, so 1200 is written as 900.
    out += '[' + markupSafe(face.name) + ',' + markupSafe(face.family) + ',' +
           std::to_string(std::clamp(face.weight, 100, 900)) + ',' + (face.italic ? "true" : "false") +
           ']';
  }
  out += "]);";
  return out;
}

std::string PDFEditFontNameScript(std::string_view name) {
  return "document.execCommand(\"fontName\", false, " + PDFEditScriptLiteral(name) + ");";
}

std::string PDFEditFontSizeScript(std::int32_t step) {
  return "document.execCommand('fontSize', false, '" + std::to_string(std::clamp(step, 1, 7)) +
         "')";
}

std::string PDFEditForeColorScript(double red, double green, double blue) {
  char text[80];
  std::snprintf(text, sizeof text, "document.execCommand(\"foreColor\",false,\"#%02X%02X%02X\")",
                static_cast<unsigned>(ColorByte(red)), static_cast<unsigned>(ColorByte(green)),
                static_cast<unsigned>(ColorByte(blue)));
  return text;
}

// The function name goes in unescaped, so it has to be the plain name of a page function; only the
// number is made fit for the script.
std::string PDFEditNumberCall(std::string_view function, double value) {
  return std::string(function) + "(" + FiniteNumber(value) + ");";
}

std::string PDFEditNumberCall(std::string_view function, double first, double second) {
  return std::string(function) + "(" + FiniteNumber(first) + ", " + FiniteNumber(second) + ");";
}

PDFEditRGB ParsePDFEditColor(std::string_view text) {
  PDFEditRGB rgb;
  text = Trimmed(text);
  // "rgba(" fails this test, its fourth character being "a", and yields black. A text shorter than
  // four characters just compares unequal.
  if (text.substr(0, 4) != "rgb(") return rgb;
  text.remove_prefix(4);
  std::int32_t* parts[] = {&rgb.red, &rgb.green, &rgb.blue};
  for (std::size_t i = 0; i < 3; ++i) {
    if (i > 0) {
      // A missing comma ends the reading and keeps what was read: "rgb(12, 34)" gives 12, 34, 0.
      if (text.empty() || text.front() != ',') break;
      text.remove_prefix(1);
    }
    while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
    long value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error == std::errc::result_out_of_range) {
      // On overflow from_chars leaves value alone but moves end past the digits, so the sign picks
      // the nearer bound and the next component can still be read.
      value = text.front() == '-' ? 0 : 255;
    } else if (error != std::errc()) {
      break;
    }
    *parts[i] = static_cast<std::int32_t>(std::clamp(value, 0L, 255L));
    text.remove_prefix(static_cast<std::size_t>(end - text.data()));
  }
  return rgb;
}

// The cast cuts toward zero, so "5.9" gives 5. An unreadable answer and a real "0" look the same
// here; ParsePDFEditNumber keeps them apart.
std::int32_t ParsePDFEditInteger(std::string_view text) {
  const std::optional<double> value = WholeNumber(text);
  return value ? static_cast<std::int32_t>(*value) : 0;
}

std::optional<double> ParsePDFEditNumber(std::string_view text) { return WholeNumber(text); }

std::optional<PDFEditSelectionRect> ParsePDFEditSelection(std::string_view text) {
  double values[4];
  for (std::size_t i = 0; i < 4; ++i) {
    // The first three fields end at a slash and the last takes all that remains, so in "1/2/3/4/5"
    // the last field is "4/5", which is no number.
    const std::size_t slash = i < 3 ? text.find('/') : text.size();
    if (slash == std::string_view::npos) return std::nullopt;
    const std::optional<double> value = WholeNumber(text.substr(0, slash));
    if (!value) return std::nullopt;
    values[i] = *value;
    text.remove_prefix(std::min(text.size(), slash + (i < 3 ? 1 : 0)));
  }
  // The position may be negative, and an extent of zero is accepted.
  if (values[2] < 0 || values[3] < 0) return std::nullopt;
  return PDFEditSelectionRect{values[0], values[1], values[2], values[3]};
}

// The text must match exactly, case included, so a longer text that starts with a message is None.
PDFEditPageMessage ParsePDFEditPageMessage(std::string_view text, bool fromMainFrame) {
  if (!fromMainFrame) return PDFEditPageMessage::None;
  if (text == "pdfedit:sizeChanged") return PDFEditPageMessage::SizeChanged;
  if (text == "pdfedit:heightChanged") return PDFEditPageMessage::HeightChanged;
  return PDFEditPageMessage::None;
}

}  // namespace folivo
