// The printed paragraph's measured scale and placement.
#include "viewer/textedit/pv_pdf_edit_print_geometry.h"

#include <charconv>
#include <cmath>
#include <exception>
#include <string>
#include <vector>

#include "engine/authoring/printed_page.h"

namespace folivo {

namespace {

bool IsWhite(char c) {
  return c == ' ' || c == '\n' || c == '\r' || c == '\t' || c == '\f' || c == '\0';
}

// The next whitespace-separated token at pos, pos moved past it.
std::string_view NextToken(std::string_view text, std::size_t& pos) {
  while (pos < text.size() && IsWhite(text[pos])) ++pos;
  // At the end of the text start equals its size and the result is empty. Callers take an empty
  // token as the end, since no other token can be empty.
  const std::size_t start = pos;
  while (pos < text.size() && !IsWhite(text[pos])) ++pos;
  return text.substr(start, pos - start);
}

// The whole token must be a number: "12x" is refused because parsing stops early, and "1e999"
// because it is out of range. from_chars takes no leading plus sign, so it is removed first. It
// does accept "nan" and "inf", which callers must reject themselves.
std::optional<double> Number(std::string_view token) {
  if (!token.empty() && token.front() == '+') token.remove_prefix(1);
  double value = 0;
  const auto [end, error] = std::from_chars(token.data(), token.data() + token.size(), value);
  if (token.empty() || error != std::errc() || end != token.data() + token.size())
    return std::nullopt;
  return value;
}

// Row vectors, as PDF writes them: a point is transformed by first, then
// by second.
PDFEditPrintMatrix Multiply(const PDFEditPrintMatrix& first, const PDFEditPrintMatrix& second) {
  // Order matters. Scale 0.8 with offset 18,18, followed by the flip {1, 0, 0, -1, 0, 842}, gives
  // d = -0.8 and ty = -18 + 842 = 824.
  return {first.a * second.a + first.b * second.c,
          first.a * second.b + first.b * second.d,
          first.c * second.a + first.d * second.c,
          first.c * second.b + first.d * second.d,
          first.tx * second.a + first.ty * second.c + second.tx,
          first.tx * second.b + first.ty * second.d + second.ty};
}

std::optional<PDFEditPrintMatrix> Inverse(const PDFEditPrintMatrix& m) {
  const double det = m.a * m.d - m.b * m.c;
  if (!std::isfinite(det) || det == 0) return std::nullopt;
  const double a = m.d / det, b = -m.b / det, c = -m.c / det, d = m.a / det;
  // The translation is undone after the linear part, so it goes through the inverse and is
  // negated. For {0.8, 0, 0, -0.8, 18, 824} this gives a = 1.25, d = -1.25, tx = -22.5 and ty =
  // 1030.
  return PDFEditPrintMatrix{a, b, c, d, -(m.tx * a + m.ty * c), -(m.tx * b + m.ty * d)};
}

struct PrintMarker {
  // The cm's own first operand, without the transformations before it; those enter only the frame.
  double scale = 0;
  // The transformation in force after the marker's cm.
  PDFEditPrintMatrix frame;
};

// After a whole-token "rg q" (or "sc q"): six numbers and cm, the first
// of them the scale. The transformation is followed through q, Q and cm
// on the way.
std::optional<PrintMarker> MarkerAfter(std::string_view content, std::string_view colourOperator) {
  std::size_t pos = 0;
  std::string_view previous;
  // The bottom entry starts as the identity and is never popped, so back() stays valid even when
  // the content has more Q than q.
  std::vector<PDFEditPrintMatrix> stack{PDFEditPrintMatrix{}};
  std::vector<double> numbers;
  for (std::string_view token = NextToken(content, pos); !token.empty();
       token = NextToken(content, pos)) {
    if (const std::optional<double> value = Number(token)) {
      numbers.push_back(*value);
      // A number counts as the previous token too, so the colour operator and q must be directly
      // adjacent to match.
      previous = token;
      continue;
    }
    if (token == "cm" && numbers.size() >= 6) {
      const std::size_t n = numbers.size();
      // The new matrix goes first because cm acts on coordinates before the transformation already
      // in force. With more than six numbers pending, the last six are used.
      stack.back() = Multiply({numbers[n - 6], numbers[n - 5], numbers[n - 4], numbers[n - 3],
                               numbers[n - 2], numbers[n - 1]},
                              stack.back());
    } else if (token == "Q" && stack.size() > 1) {
      stack.pop_back();
    }
    // Operands belong to a single operator, so they are dropped after each one, but only once cm
    // has read them.
    numbers.clear();
    if (token == "q" && previous == colourOperator) {
      std::size_t at = pos;
      double operands[6];
      bool numbers6 = true;
      for (double& operand : operands) {
        const std::optional<double> value = Number(NextToken(content, at));
        if (!value) {
          numbers6 = false;
          break;
        }
        operand = *value;
      }
      // The first adjacent pair decides: if no complete cm follows it, the search for this
      // operator ends without trying later pairs.
      if (!numbers6 || NextToken(content, at) != "cm") return std::nullopt;
      if (!std::isfinite(operands[0]) || !(operands[0] > 0)) return std::nullopt;
      const PDFEditPrintMatrix marker{operands[0], operands[1], operands[2],
                                      operands[3], operands[4], operands[5]};
      // The q just read would only copy the top of the stack, so the top can be used without
      // pushing.
      return PrintMarker{operands[0], Multiply(marker, stack.back())};
    }
    if (token == "q") stack.push_back(stack.back());
    previous = token;
  }
  return std::nullopt;
}

std::optional<PrintMarker> ReadMarker(std::string_view content) {
  // Each attempt scans from the start, so a usable "rg q" late in the content wins over an earlier
  // "sc q" or "n q". An attempt that fails for any reason falls through to the next.
  if (std::optional<PrintMarker> marker = MarkerAfter(content, "rg")) return marker;
  if (std::optional<PrintMarker> marker = MarkerAfter(content, "sc")) return marker;
  // WebKit's print on the desktop clips to the printable area first.
  return MarkerAfter(content, "n");
}

}  // namespace

std::optional<double> ReadPDFEditPrintScale(std::string_view content) {
  const std::optional<PrintMarker> marker = ReadMarker(content);
  if (!marker) return std::nullopt;
  return marker->scale;
}

std::optional<PDFEditPrintMatrix> ReadPDFEditPrintFrame(std::string_view content) {
  const std::optional<PrintMarker> marker = ReadMarker(content);
  // A marker can have a scale but no frame: "0.5 0 0 0 0 0 cm" reads as 0.5, yet its determinant
  // is 0.
  if (!marker || !Inverse(marker->frame)) return std::nullopt;
  return marker->frame;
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
  // The remainder keeps the sign in C++, so -90 stays -90 and needs the added turn to become 270;
  // 450 becomes 90.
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
  // These are the sines of the negated rotation, hence -1 at 90.
  static constexpr double kSin[] = {0, -1, 0, 1};
  // Undoes the print's scaling: a print made at 0.5 is enlarged by 2.
  const double k = 1 / scale;
  const double cosT = kCos[rotation / 90];
  const double sinT = kSin[rotation / 90];
  return PDFEditPrintMatrix{k * cosT, k * sinT, -k * sinT, k * cosT, anchor.x,
                            paperHeight - anchor.y};
}

}  // namespace folivo

namespace folivo {

std::optional<PDFEditPrintMatrix> PDFEditPrintPlacement(const nq::RealRect& box,
                                                        std::int32_t rotation,
                                                        double pageUnitsPerPixel,
                                                        const PDFEditPrintMatrix& cssToPrint,
                                                        double textTop) {
  if (!std::isfinite(pageUnitsPerPixel) || !(pageUnitsPerPixel > 0) || !std::isfinite(textTop))
    return std::nullopt;
  rotation %= 360;
  if (rotation < 0) rotation += 360;
  // Needed before the division below, which would otherwise turn 45 into index 0 and place the
  // text unrotated.
  if (rotation % 90 != 0) return std::nullopt;
  // Screen right and screen down in page space, and the page corner at the
  // screen's top left.
  static constexpr double kRight[4][2] = {{1, 0}, {0, 1}, {-1, 0}, {0, -1}};
  static constexpr double kDown[4][2] = {{0, -1}, {1, 0}, {0, 1}, {-1, 0}};
  const int turn = rotation / 90;
  const nq::RealPoint anchors[4] = {
      {box.xMin, box.yMax}, {box.xMin, box.yMin}, {box.xMax, box.yMin}, {box.xMax, box.yMax}};
  // With k 0.5, textTop 28, rotation 0 and yMax 260, the CSS origin lands at y = 260 + 14 = 274,
  // and 28 pixels down bring the text to 260.
  const double k = pageUnitsPerPixel;
  // The CSS origin lies textTop pixels above the text, up on screen.
  const PDFEditPrintMatrix cssToPage{k * kRight[turn][0],
                                     k * kRight[turn][1],
                                     k * kDown[turn][0],
                                     k * kDown[turn][1],
                                     anchors[turn].x - k * textTop * kDown[turn][0],
                                     anchors[turn].y - k * textTop * kDown[turn][1]};
  const std::optional<PDFEditPrintMatrix> printToCss = Inverse(cssToPrint);
  if (!printToCss) return std::nullopt;
  // Print space goes back to CSS pixels first, then on to the page; cssToPage expects CSS input.
  const PDFEditPrintMatrix placement = Multiply(*printToCss, cssToPage);
  // The determinant check in Inverse does not look at tx and ty, so a translation that is not
  // finite is caught only here.
  for (const double v : {placement.a, placement.b, placement.c, placement.d, placement.tx,
                         placement.ty})
    if (!std::isfinite(v)) return std::nullopt;
  return placement;
}

}  // namespace folivo
