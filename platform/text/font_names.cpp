/*
 * Turns the font name written in a PDF into the name of a platform font, trying the closest names
 * first and falling back to a stock family. platformFontName drives the work: it asks an
 * installed-test about the name, its hyphenated spelling and its alias from the fixed pair table,
 * then classes the name by family list and style word. splitFontName serves both the family lookup
 * and the style choice, so they agree on where the family ends. The name sets and the alias map
 * are built on first use, shared by later calls and searched by exact, case-sensitive match.
 */
#include "platform/text/font_names.h"

#include <array>
#include <map>
#include <set>
#include <vector>

#include "platform/font_locator.h"

namespace folivo::utils {

namespace {

// Symbol goes to a face of the symbol character set: a dingbats face would
// turn every Greek letter and mathematical sign into an ornament.
constexpr std::array<FontNameMapEntry, 56> kFontNameMap{{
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
    {"Courier", "CourierNewPSMT"},
    {"Courier-Bold", "CourierNewPS-BoldMT"},
    {"Courier-BoldOblique", "CourierNewPS-BoldItalicMT"},
    {"Courier-Oblique", "CourierNewPS-ItalicMT"},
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
    {"Symbol", "StandardSymbolsPS"},
    {"TimesNewRoman", "TimesNewRomanPSMT"},
    {"TimesNewRoman,Bold", "TimesNewRomanPS-BoldMT"},
    {"TimesNewRoman,BoldItalic", "TimesNewRomanPS-BoldItalicMT"},
    {"TimesNewRoman,Italic", "TimesNewRomanPS-ItalicMT"},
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
    {"ZapfDingbats", "ZapfDingbatsITC"},
}};

}  // namespace

// Points into static storage, so the entries stay valid for the whole run and the caller frees
// nothing. The array has no terminating entry: valid indexes run from 0 to
// getFontNameMapEntryCount() - 1, which is 55 here.
const FontNameMapEntry* getFontNameMapEntries() { return kFontNameMap.data(); }
std::size_t getFontNameMapEntryCount() { return kFontNameMap.size(); }

}  // namespace folivo::utils

namespace platform::text {

namespace {

using NameSet = std::set<std::string, std::less<>>;

// Holds names without their style part, because inFamilyList looks up just the family that
// splitFontName cut off. "Garamond,Italic" is found under Garamond; "garamond" is not found.
const NameSet& serifFamilies() {
  static const NameSet names{
      "Albertus", "Aldus", "Alexandria", "Algerian", "AmericanTypewriter", "Antiqua", "Apex",
      "AppleMyungjo", "Aster", "Aurora", "Baskerville", "BaskervilleOldFace", "Batang",
      "BauerBodoni", "Bell", "BellMT", "Bembo", "BemboSchoolbook", "Benguiat", "BerkeleyOldStyle",
      "BernardMTCondensed", "BernhardModern", "BertholdCity", "BitstreamVera", "Bodoni",
      "BookAntiqua", "Bookman", "BookmanOldStyle", "BordeauxRoman", "CalifornianFB", "Calisto",
      "CalistoMT", "Calvert", "Capitals", "Cambria", "Cartier", "Caslon", "CaslonAntique", "Catull",
      "Centaur", "Century", "CenturyOldStyle", "CenturySchoolbook", "CenturySchoolbookInfant",
      "CharisSIL", "Cheltenham", "ChollaSlab", "Clarendon", "Clearface", "Cochin", "Colonna",
      "ColonnaMT", "ComputerModern", "ConcreteRoman", "Constantia", "CooperBlack", "Corona",
      "DejaVuSerif", "Ecotype", "Egyptienne", "Elephant", "EngraversMT", "EspySerif", "Excelsior",
      "Fairfield", "FFScala", "FifteenthCentury", "Folkard", "Footlight", "FootlightMTLight",
      "FreeSerif", "FrizQuadrata", "Garamond", "Gentium", "Georgia", "Gloucester",
      "GloucesterMTExtraCondensed", "Goudy", "GoudyOldStyle", "GoudyProFont", "GoudySchoolbook",
      "Granjon", "GuardianEgyptian", "Heather", "Hercules", "HighTowerText", "Hiroshige",
      "HoeflerText", "HumanaSerif", "Imprint", "ImprintMTShadow", "IonicNo.5", "Janson", "Jenson",
      "Joanna", "Korinna", "LegacySerif", "Lexicon", "LiberationSerif", "LinuxLibertine",
      "Literaturnaya", "LucidaBright", "LucidaFax", "Melior", "Memphis", "Miller", "Modern",
      "ModernNo.20", "MonaLisa", "MrsEaves", "MSSerif", "MuseoSlab", "NewCenturySchoolbook",
      "NewYork", "News701", "News702", "News705", "News706", "NimbusRoman",
      "NPSRawlinsonRoadway", "Palatino", "Perpetua", "PerpetuaTitlingMT", "Plantin",
      "PlantinSchoolbook", "Playbill", "PoorRichard", "RawlinsonRoadway", "Renault", "Requiem",
      "Rockwell", "RockwellExtraBold", "Roman", "RotisSerif", "Sabon", "Scala", "Seagull",
      "Sistina", "Souvenir", "STIX", "StoneInformal", "StoneSerif", "Sylfaen", "Times",
      "TimesNewRoman", "Trinite", "TrumpMediaeval", "ValeType", "VeraSerif", "Versailles",
      "Wanted", "Weiss", "WideLatin", "Windsor", "Wyld", "XITS"};
  return names;
}

// platformFontName asks the serif list before this one, so a family that stands in both, such as
// BitstreamVera, gets its answer from the serif list there.
const NameSet& monospaceFamilies() {
  static const NameSet names{
      "AndaleMono", "ArialMonospaced", "BitstreamVera", "Consolas", "Courier", "CourierHP",
      "CourierNew", "CourierPS", "FontcraftCourier", "DejaVuSansMono", "DroidSansMono",
      "EversonMono", "EversonMonoUnicode", "FedraMono", "Fixed", "Fixedsys", "FixedsysExcelsior",
      "Inconsolata", "HyperFont", "LetterGothic", "LiberationMono", "LucidaConsole",
      "LucidaSansTypewriter", "LucidaTypewriter", "MICR", "Menlo", "MiriamFixed", "Monaco",
      "Monofur", "Monospace", "MSGothic", "MSMincho", "NimbusMonoL", "OCR-A", "OCR-B", "Orator",
      "Ormaxx", "PragmataPro", "Prestige", "PrestigeElite", "ProFont", "ProggyProgrammingFonts",
      "SmallFonts", "Sydnie", "Terminal", "Terminus", "TexGyreCursor", "UMTypewriter",
      "VeraSansMono", "WilliamMonospace"};
  return names;
}

// Drops empty pieces, so leading, doubled and trailing separators do not count: ",,Arial,,Bold"
// gives Arial and Bold. An empty name, or one made of separators alone, gives no pieces.
std::vector<std::string> piecesOf(std::string_view name, char separator) {
  std::vector<std::string> pieces;
  std::size_t start = 0;
  // After a trailing separator start equals the size; find then returns npos, the empty rest is
  // skipped and the loop ends.
  while (start <= name.size()) {
    const std::size_t at = name.find(separator, start);
    const std::size_t end = at == std::string_view::npos ? name.size() : at;
    if (end > start) pieces.emplace_back(name.substr(start, end - start));
    if (at == std::string_view::npos) break;
    start = at + 1;
  }
  return pieces;
}

// Writes style on a match and leaves it alone otherwise, so a caller can try one list after
// another with the same string.
bool inFamilyList(const NameSet& list, std::string_view name, std::string& style) {
  std::string family, part;
  splitFontName(name, family, part);
  if (list.find(family) == list.end()) return false;
  style = part;
  return true;
}

// Indexes the pair table by PDF name. The static is initialised once, by the first call, with
// concurrent first calls waiting for it; after that the map is only read.
const std::map<std::string, std::string, std::less<>>& aliasMap() {
  static const std::map<std::string, std::string, std::less<>> map = [] {
    std::map<std::string, std::string, std::less<>> m;
    const auto* entries = folivo::utils::getFontNameMapEntries();
    for (std::size_t i = 0; i < folivo::utils::getFontNameMapEntryCount(); ++i)
      m.emplace(entries[i].pdfName, entries[i].platformName);  // the first pair of a key wins
    return m;
  }();
  return map;
}

// Bold, bold italic, italic or plain, tested in that order.
template <std::size_t N>
std::string variantOf(std::string_view style, const std::array<const char*, N>& names) {
  // names needs four entries: bold, bold italic, italic, plain. A style that matches none of the
  // word sets, including an empty one, takes the plain entry: "Roman" gives names[3], "BoldItalic"
  // gives names[1].
  if (isBoldStyle(style)) return names[0];
  if (isBoldItalicStyle(style)) return names[1];
  if (isItalicStyle(style)) return names[2];
  return names[3];
}

}  // namespace

// Counts the pieces to decide: two make a family and a style, any other number means the name is
// not split at all.
void splitFontName(std::string_view name, std::string& family, std::string& style) {
  std::vector<std::string> pieces = piecesOf(name, ',');
  // Hyphens are tried when the commas gave fewer than two pieces. "A,B-C" is therefore split once,
  // into A and B-C, while "Times-Roman" has no comma and splits at its hyphen. Three comma pieces
  // do not fall through to hyphens.
  if (pieces.size() < 2) pieces = piecesOf(name, '-');
  if (pieces.size() == 2) {
    family = pieces[0];
    style = pieces[1];
  } else {
    // style is not written here, so it keeps what the caller passed in; callers hand over an empty
    // string to read "no style" from it.
    family = std::string(name);
  }
}

bool isSerifFontFamily(std::string_view name, std::string& style) {
  return inFamilyList(serifFamilies(), name, style);
}

bool isMonospaceFontFamily(std::string_view name, std::string& style) {
  return inFamilyList(monospaceFamilies(), name, style);
}

bool isBoldStyle(std::string_view style) {
  // Matches the whole word, not a part of it: "BoldItalic" is not found here and is left to
  // isBoldItalicStyle. The three style sets share no word, so at most one of the three tests holds
  // for a style.
  static const NameSet names{"Bold", "Demi", "BoldCn", "Semibold", "SemiboldCn", "Bd"};
  return names.find(style) != names.end();
}

bool isBoldItalicStyle(std::string_view style) {
  // Condensed forms such as "BoldCnIt" are classed by weight and slant alone, so a fallback chosen
  // through them does not keep the narrow width.
  static const NameSet names{"BoldItalic", "BoldIt",   "BoldOblique", "DemiItalic",
                             "BoldCnIt",   "SemiboldCnIt", "SemiboldIt"};
  return names.find(style) != names.end();
}

bool isItalicStyle(std::string_view style) {
  static const NameSet names{"Italic", "It", "Oblique", "CnIt"};
  return names.find(style) != names.end();
}

bool isInstalledFontName(const std::string& postscriptName) {
  // The empty name is answered here, before the font locator is asked.
  return !postscriptName.empty() && platform::FindFontFace(postscriptName).has_value();
}

std::string platformFontName(const std::optional<std::string>& pdfName,
                             const InstalledTest& installed) {
  // An absent name returns before the installed-test is called. An empty name is a different case:
  // it runs through all the steps below and ends at plain Helvetica.
  if (!pdfName) return "Helvetica";
  const std::string& name = *pdfName;
  if (installed(name)) return name;
  std::string hyphens = name;
  for (char& c : hyphens)
    if (c == ',') c = '-';
  // A name without commas is unchanged by the loop, and the comparison saves asking for the same
  // name twice. "Foo,Bar" is asked for as "Foo-Bar".
  if (hyphens != name && installed(hyphens)) return hyphens;
  // The lookup takes the original spelling, since many keys of the table contain a comma:
  // "Arial,Bold" leads to Arial-BoldMT, and the hyphenated copy would miss it. An alias that is
  // not installed is passed over.
  const auto alias = aliasMap().find(name);
  if (alias != aliasMap().end() && installed(alias->second)) return alias->second;

  std::string style;
  // From here on the names are returned without asking installed, so the result can be a name that
  // no installed face bears. With no Times face present, "Times-Roman" splits into Times and
  // Roman, matches the serif list and gives TimesNewRomanPSMT.
  if (isSerifFontFamily(name, style))
    return variantOf(style, std::array{"TimesNewRomanPS-BoldMT", "TimesNewRomanPS-BoldItalicMT",
                                       "TimesNewRomanPS-ItalicMT", "TimesNewRomanPSMT"});
  if (isMonospaceFontFamily(name, style))
    return variantOf(style,
                     std::array{"Courier-Bold", "Courier-BoldOblique", "Courier-Oblique", "Courier"});
  std::string family;
  // splitFontName leaves style untouched for a name it cannot split, so it has to be empty before
  // the call.
  style.clear();
  splitFontName(name, family, style);
  // Any family outside both lists ends here and keeps just its style: "OpenSans-Semibold" gives
  // Helvetica-Bold.
  return variantOf(style, std::array{"Helvetica-Bold", "Helvetica-BoldOblique",
                                     "Helvetica-Oblique", "Helvetica"});
}

}  // namespace platform::text
