// Advance widths of the 14 standard PDF fonts, in thousandths of the em,
// for the 230-glyph standard Latin set (the CFF ISOAdobe charset followed by
// "Euro"). The one table both the foundation and the font layer use.
#pragma once

#include <cstdint>

namespace mvk {

inline constexpr int kStandardGlyphCount = 230;

// Standard font indexes: 0-3 Courier, Courier-Bold, Courier-Oblique,
// Courier-BoldOblique; 4-7 Helvetica, -Bold, -Oblique, -BoldOblique; 8-11
// Times-Roman, -Bold, -Italic, -BoldItalic; 12 Symbol; 13 ZapfDingbats.
// Any other index gets the Helvetica table. Callers treat glyph indexes
// above 229 as width 0.
const std::uint16_t* standard_font_widths(int index);

// The width of one glyph, 0 outside the set.
std::uint16_t standard_font_width(int index, int glyph);

}  // namespace mvk
