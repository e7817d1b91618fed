// The 14 standard PDF fonts: their index, the matching of a BaseFont name to
// an index, and the metrics every viewer must know without a font program
// (font box, ascent, descent; the advance widths are the foundation's
// standard widths table).
//
// Index: 0-3 Courier, Courier-Bold, Courier-Oblique, Courier-BoldOblique;
// 4-7 Helvetica and its styles in the same order; 8-11 Times-Roman,
// Times-Bold, Times-Italic, Times-BoldItalic; 12 Symbol; 13 ZapfDingbats;
// 14 not a standard font.
#pragma once

#include <cstdint>
#include <string_view>

namespace morvane::pdf::store {
class Dictionary;
}

namespace morvane::pdf::text {

inline constexpr int kStandardFontCount = 14;
inline constexpr int kNotStandardFont = 14;
// Symbol (12) and ZapfDingbats (13) follow the Latin families.
inline constexpr int kFirstSymbolicStandardFont = 12;

// The index of a BaseFont text. A standard name (or one of its usual
// aliases: Arial, TimesNewRoman, CourierNew with their styles) matches when
// the text equals it or is a leading part of it, compared as C strings over
// the text's length; names are tried Times first, then Symbol, Helvetica,
// Courier and ZapfDingbats, the first match winning. So "Times" is
// Times-Roman and an empty text too; a subset tag ("ABCDEF+Arial") matches
// nothing.
int MatchStandardFontName(std::string_view base_font);

// The index for a font dictionary's BaseFont, a name or a string (its bytes
// as they are); mvk::corrupt_data when BaseFont is missing.
int StandardFontIndex(const store::Dictionary& font);

// Metrics in 1000-unit glyph space.
struct StandardFontMetrics {
  double x0, y0, x1, y1;  // FontBBox
  double ascent;
  double descent;
};

// The metrics of index 0 to 13; callers decide what a font that is not
// standard uses (any other index gets Helvetica's row, as the widths do).
const StandardFontMetrics& GetStandardFontMetrics(int index);

// The advance widths (1/1000 em) of the 230-glyph standard Latin set of a
// standard font; glyphs above 229 have width 0.
const std::uint16_t* GetStandardWidths(int index);

}  // namespace morvane::pdf::text
