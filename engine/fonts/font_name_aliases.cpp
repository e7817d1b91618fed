/*
 * Translates font names found in documents into names of platform fonts, using a fixed list of
 * pairs. The list is turned into a sorted map on the first request, and later lookups share that
 * map. A lookup is a single step: the alias it finds is not looked up again. Some pairs merely
 * respell a name, such as "Arial,Bold" to "Arial-BoldMT", while others name a different typeface,
 * such as "Calibri" to "Helvetica".
 */
#include "engine/fonts/font_name_aliases.h"

#include <utility>

namespace morvane::pdf::text {
namespace {

// In list order; a repeated key keeps its first value (map insertion).
constexpr std::pair<const char*, const char*> kFontNameAliasPairs[] = {
    {"Arial", "ArialMT"},
    {"Arial,Bold", "Arial-BoldMT"},
    {"Arial,BoldItalic", "Arial-BoldItalicMT"},
    {"Arial,Italic", "Arial-ItalicMT"},
    {"Baskerville,Bold", "Baskerville-Bold"},
    {"Baskerville,BoldItalic", "Baskerville-BoldItalic"},
    {"Baskerville,Italic", "Baskerville-Italic"},
    {"CopperplateGothic", "Copperplate"},
    {"CopperplateGothicBold", "Copperplate-Bold"},
    {"CopperplateGothicLight", "Copperplate-Light"},
    {"CourierNew", "CourierNewPSMT"},
    {"CourierNew,Bold", "CourierNewPS-BoldMT"},
    {"CourierNew,BoldItalic", "CourierNewPS-BoldItalicMT"},
    {"CourierNew,Italic", "CourierNewPS-ItalicMT"},
    {"Courier New", "CourierNewPSMT"},
    {"Courier New,Bold", "CourierNewPS-BoldMT"},
    {"Courier New,BoldItalic", "CourierNewPS-BoldItalicMT"},
    {"Courier New,Italic", "CourierNewPS-ItalicMT"},
    {"Georgia,Bold", "Georgia-Bold"},
    {"Georgia,BoldItalic", "Georgia-BoldItalic"},
    {"Georgia,Italic", "Georgia-Italic"},
    {"GillSansMT", "GillSans"},
    {"GillSansMT,Bold", "GillSans-Bold"},
    {"GillSansMT,BoldItalic", "GillSans-BoldItalic"},
    {"GillSansMT,Italic", "GillSans-Italic"},
    {"HelveticaNeueLTStd", "HelveticaNeue"},
    {"HelveticaNeueLTStd-Bd", "HelveticaNeue-Bold"},
    {"HelveticaNeueLTStd-BdCn", "HelveticaNeue-CondensedBold"},
    {"HelveticaNeueLTStd-BdIt", "HelveticaNeue-BoldItalic"},
    {"HelveticaNeueLTStd-BlkCn", "HelveticaNeue-CondensedBlack"},
    {"HelveticaNeueLTStd-It", "HelveticaNeue-Italic"},
    {"HelveticaNeueLTStd-Lt", "HelveticaNeue-Light"},
    {"HelveticaNeueLTStd-LtIt", "HelveticaNeue-LightItalic"},
    {"HelveticaNeueLTStd-Md", "HelveticaNeue-Medium"},
    {"HelveticaNeueLTStd-UltLt", "HelveticaNeue-UltraLight"},
    {"HelveticaNeueLTStd-UltLtIt", "HelveticaNeue-UltraLightItalic"},
    {"PalatinoLinotype", "Palatino-Roman"},
    {"PalatinoLinotype,Bold", "Palatino-Bold"},
    {"PalatinoLinotype,BoldItalic", "Palatino-BoldItalic"},
    {"PalatinoLinotype,Italic", "Palatino-Italic"},
    {"TimesNewRoman", "TimesNewRomanPSMT"},
    {"TimesNewRoman,Bold", "TimesNewRomanPS-BoldMT"},
    {"TimesNewRoman,BoldItalic", "TimesNewRomanPS-BoldItalicMT"},
    {"TimesNewRoman,Italic", "TimesNewRomanPS-ItalicMT"},
    {"Times New Roman", "TimesNewRomanPSMT"},
    {"Times New Roman,Bold", "TimesNewRomanPS-BoldMT"},
    {"Times New Roman,BoldItalic", "TimesNewRomanPS-BoldItalicMT"},
    {"Times New Roman,Italic", "TimesNewRomanPS-ItalicMT"},
    {"Times-Roman", "TimesNewRomanPSMT"},
    {"Times-Italic", "TimesNewRomanPS-ItalicMT"},
    {"Times-Bold", "TimesNewRomanPS-BoldMT"},
    {"Times-BoldItalic", "TimesNewRomanPS-BoldItalicMT"},
    {"TrebuchetMS,Bold", "TrebuchetMS-Bold"},
    {"TrebuchetMS,BoldItalic", "Trebuchet-BoldItalic"},
    {"TrebuchetMS,Italic", "TrebuchetMS-Italic"},
    {"Verdana,Bold", "Verdana-Bold"},
    {"Verdana,BoldItalic", "Verdana-BoldItalic"},
    {"Verdana,Italic", "Verdana-Italic"},
    {"Arial-Black", "Verdana-Bold"},
    {"ArialBlack", "Verdana-Bold"},
    {"ZapfDingbats", "ZapfDingbatsITC"},
    {"SymbolMT", "Symbol"},
    {"ArialNarrow", "AvenirNextCondensed-Regular"},
    {"ArialNarrow-Italic", "AvenirNextCondensed-Italic"},
    {"Tahoma", "Verdana"},
    {"Tahoma-Bold", "Verdana Bold"},
    {"Garamond-Bold", "Baskerville-Bold"},
    {"ComicSansMS", "ChalkboardSE-Regular"},
    {"BookAntiqua", "Palatino"},
    {"BookAntiqua-Bold", "Palatino-Bold"},
    {"HelveticaNeue-Roman", "HelveticaNeue"},
    {"Impact", "HelveticaNeue-CondensedBlack"},
    {"Helvetica-Condensed", "AvenirNextCondensed-Regular"},
    {"Helvetica-Condensed-Bold", "HelveticaNeue-CondensedBold"},
    {"Frutiger-Bold", "Arial-BoldMT"},
    {"Frutiger-Roman", "Avenir-Medium"},
    {"Frutiger-Light", "Avenir-Light"},
    {"Frutiger-Light", "Avenir-Black"},  // listed twice: the first pairing holds
    {"ComicSansMS-Bold", "ChalkboardSE-Bold"},
    {"Garamond", "Baskerville"},
    {"Garamond-Italic", "Baskerville-Italic"},
    {"Calibri", "Helvetica"},
    {"Univers-Bold", "Helvetica-Bold"},
    {"Univers", "Helvetica"},
    {"BookmanOldStyle", "Georgia"},
    {"CenturyGothic-Bold", "Helvetica-Bold"},
    {"Futura-Book", "Avenir-Book"},
    {"HelveticaNeue-BoldCond", "HelveticaNeue-CondensedBold"},
    {"ArialUnicodeMS", "Helvetica"},
    {"FranklinGothic-Demi", "HelveticaNeue-CondensedBold"},
};

}  // namespace

const FontNameAliasMap& GetFontNameAliases() {
  // Initialization of a function-local static runs once even when several threads arrive together,
  // and the map is const afterwards, so lookups need no lock.
  static const FontNameAliasMap map = [] {
    FontNameAliasMap m;
    // emplace leaves an existing key alone, which is what makes the first pairing win:
    // "Frutiger-Light" stays "Avenir-Light" and the later "Avenir-Black" is dropped. Assigning
    // through operator[] would reverse that. The map stores the pointers, not copies of the text,
    // so an entry must be a string literal or live as long as the map does.
    for (const auto& [key, value] : kFontNameAliasPairs) m.emplace(key, value);
    return m;
  }();
  return map;
}

// The name must be a non-null, null-terminated string, because the map's comparison passes it
// straight to strcmp. Matching is exact: "Arial,Bold" is found, while "arial,bold" and "Arial,
// Bold" are not.
const char* FindFontNameAlias(const char* name) {
  const FontNameAliasMap& map = GetFontNameAliases();
  // The comparison looks at the characters, not the addresses, so a name in the caller's own
  // buffer finds the literal in the list. The buffer is used only during the search and may be
  // released afterwards.
  auto it = map.find(name);
  // Null means that the list has no entry, not that the font is unavailable: "ArialMT" gives null
  // because it appears only as an alias, never as a key. A non-null result points to a string
  // literal, so the caller must not free it and may keep it.
  return it == map.end() ? nullptr : it->second;
}

}  // namespace morvane::pdf::text
