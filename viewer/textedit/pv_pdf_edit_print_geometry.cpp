// The printed paragraph's measured scale and placement.
#include "viewer/textedit/pv_pdf_edit_print_geometry.h"

#include <charconv>
#include <cmath>
#include <exception>
#include <string>

#include "engine/authoring/printed_page.h"

namespace folivo {

namespace {

bool IsWhite(char c) {
  return c == ' ' || c == '\n' || c == '\r' || c == '\t' || c == '\f' || c == '\0';
}

// The next whitespace-separated token at pos, pos moved past it.
std::string_view NextToken(std::string_view text, std::size_t& pos) {
  while (pos < text.size() && IsWhite(text[pos])) ++pos;
  const std::size_t start = pos;
  while (pos < text.size() && !IsWhite(text[pos])) ++pos;
  return text.substr(start, pos - start);
}

std::optional<double> Number(std::string_view token) {
  if (!token.empty() && token.front() == '+') token.remove_prefix(1);
  double value = 0;
  const auto [end, error] = std::from_chars(token.data(), token.data() + token.size(), value);
  if (token.empty() || error != std::errc() || end != token.data() + token.size())
    return std::nullopt;
  return value;
}

// After a whole-token "rg q" (or "sc q"): six numbers and cm, the first
// of them the scale.
std::optional<double> ScaleAfter(std::string_view content, std::string_view colourOperator) {
  std::size_t pos = 0;
  std::string_view previous;
  for (std::string_view token = NextToken(content, pos); !token.empty();
       token = NextToken(content, pos)) {
    if (token == "q" && previous == colourOperator) {
      std::size_t at = pos;
      double operands[6];
      bool numbers = true;
      for (double& operand : operands) {
        const std::optional<double> value = Number(NextToken(content, at));
        if (!value) {
          numbers = false;
          break;
        }
        operand = *value;
      }
      if (!numbers || NextToken(content, at) != "cm") return std::nullopt;
      if (!std::isfinite(operands[0]) || !(operands[0] > 0)) return std::nullopt;
      return operands[0];
    }
    previous = token;
  }
  return std::nullopt;
}

}  // namespace

std::optional<double> ReadPDFEditPrintScale(std::string_view content) {
  if (std::optional<double> scale = ScaleAfter(content, "rg")) return scale;
  if (std::optional<double> scale = ScaleAfter(content, "sc")) return scale;
  // WebKit's print on the desktop clips to the printable area first.
  return ScaleAfter(content, "n");
}

std::optional<double> MeasurePDFEditPrintScale(const std::uint8_t* bytes, std::size_t length) {
  if (!bytes || length == 0) return std::nullopt;
  try {
    return ReadPDFEditPrintScale(morvane::pdf::authoring::ReadPrintedPageContent(bytes, length));
  } catch (const std::exception&) {
    // A print our store cannot read measures nothing: the commit stops.
    return std::nullopt;
  }
}

std::optional<PDFEditPrintMatrix> PDFEditPrintMatrixFor(const nq::RealRect& box,
                                                        std::int32_t rotation, double scale,
                                                        double paperHeight) {
  if (!std::isfinite(scale) || !(scale > 0) || !std::isfinite(paperHeight)) return std::nullopt;
  rotation %= 360;
  if (rotation < 0) rotation += 360;
  nq::RealPoint anchor;
  switch (rotation) {
    case 0: anchor = {box.xMin, box.yMax}; break;
    case 90: anchor = {box.xMin, box.yMin}; break;
    case 180: anchor = {box.xMax, box.yMin}; break;
    case 270: anchor = {box.xMax, box.yMax}; break;
    default: return std::nullopt;
  }
  // Exact quarter turns: no rounding residue in the sines and cosines.
  static constexpr double kCos[] = {1, 0, -1, 0};
  static constexpr double kSin[] = {0, -1, 0, 1};
  const double k = 1 / scale;
  const double cosT = kCos[rotation / 90];
  const double sinT = kSin[rotation / 90];
  return PDFEditPrintMatrix{k * cosT, k * sinT, -k * sinT, k * cosT, anchor.x,
                            paperHeight - anchor.y};
}

}  // namespace folivo
