/*
 * Maps the 14 font indexes onto nine width tables, the Courier styles sharing one and the
 * Helvetica obliques their upright ones.
 */
#include "engine/foundation/base/standard_font_widths.h"

namespace mvk {
namespace {
#include "engine/foundation/base/standard_font_widths_table.inc"
}  // namespace

const std::uint16_t* standard_font_widths(int index) {
  static constexpr const std::uint16_t* kByIndex[14] = {
      kCourier,    kCourier,    kCourier,     kCourier,          // Courier family
      kHelvetica,  kHelveticaBold, kHelvetica, kHelveticaBold,  // Helvetica family
      kTimesRoman, kTimesBold,  kTimesItalic, kTimesBoldItalic,  // Times family
      kSymbol,     kZapfDingbats,
  };
  return index >= 0 && index < 14 ? kByIndex[index] : kHelvetica;
}

std::uint16_t standard_font_width(int index, int glyph) {
  // A bad font index falls back to Helvetica but a bad glyph gives 0: (14, 34) answers 667, (14,
  // 230) answers 0.
  return glyph >= 0 && glyph < kStandardGlyphCount ? standard_font_widths(index)[glyph] : 0;
}

}  // namespace mvk
