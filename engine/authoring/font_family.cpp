/*
 * Picks an installed font to stand in for a PDF font by name, alias, style and glyph widths.
 * ChooseHtmlFontFamily is the entry: it tries exact names first, then hands over to
 * GuessSystemFont, which takes the wanted style from a known-font row or from the name, flags,
 * weight and angle. ScoreSystemFont then rates each face considered, and the smallest width
 * difference wins. The platform's faces, script lists and alias function arrive through
 * FontFamilyServices, whose process-wide instance is built once in function-local statics and then
 * only read.
 */
#include "engine/authoring/font_family.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <mutex>

#include "engine/fonts/font_name_aliases.h"
#include "engine/fonts/platform_fonts.h"
#include "engine/foundation/base/morvane_context.h"
#include "platform/font_locator.h"

namespace morvane::pdf::authoring {

namespace {

std::string Lowered(std::string_view name) {
  std::string lower(name);
  // The cast to unsigned char matters because std::tolower is undefined for negative values, which
  // a plain char can hold for bytes above 127.
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return lower;
}

// The search is case-sensitive and ignores word boundaries, so callers pass a name through Lowered
// first, and "semibold" counts as "bold".
bool Contains(std::string_view text, std::string_view word) {
  return text.find(word) != std::string_view::npos;
}

// The 62 characters a system font's widths are kept for, in order.
constexpr char kWidthCharacters[] =
    "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";

std::string EngineAlias(std::string_view name) {
  // A string_view need not end in a null, and the lookup takes a C string, hence the copy. A null
  // result becomes an empty string, which callers read as "no alias".
  const std::string copy(name);
  const char* alias = text::FindFontNameAlias(copy.c_str());
  return alias ? std::string(alias) : std::string();
}

// One installed face as a system font record: the advances of our font
// program for it, and traits from its metrics and its name (fontconfig's
// slant and spacing reach us through the metrics' flags and slant).
std::optional<SystemFontRecord> MakeSystemFontRecord(MorvaneContext& context,
                                                     const std::string& name) {
  const std::unique_ptr<text::PlatformUnicodeFont> font =
      text::CreatePlatformUnicodeFont(context, name, false);
  // Without a font program there is nothing to measure, and PlatformFontServices leaves the face
  // out of its table.
  if (!font) return std::nullopt;
  SystemFontRecord record;
  for (std::size_t i = 0; i < record.widths.size(); ++i) {
    const text::PlatformGlyphMetrics metrics =
        font->GetGlyphMetrics(static_cast<unsigned char>(kWidthCharacters[i]));
    // An advance of 0.556 em is kept as 556. A missing glyph is kept as 0, and ScoreSystemFont
    // still compares that 0, so against a PDF width of 556 it adds 556 to the sum and counts
    // against the face.
    const double advance = metrics.found ? metrics.advance * 1000 : 0;
    // The range is checked before rounding because lround has no defined result for NaN, infinity
    // or values too large for a long.
    record.widths[i] = std::isfinite(advance) && advance > 0 && advance < 1e6
                           ? static_cast<std::uint32_t>(std::lround(advance))
                           : 0;
  }
  const text::PlatformFontMetrics& metrics = font->metrics();
  const std::string lower = Lowered(name);
  if ((metrics.flags & 64) || metrics.slant != 0 || Contains(lower, "italic") ||
      Contains(lower, "oblique"))
    record.traits |= kTraitItalic;
  // GuessSystemFont looks for the same words in the PDF font's name, so both sides must change
  // together or equal names would stop matching. There is no trait for light: ScoreSystemFont
  // reads that from the face's name.
  if (Contains(lower, "bold") || Contains(lower, "black") || Contains(lower, "heavy"))
    record.traits |= kTraitBold;
  if (Contains(lower, "condensed") || Contains(lower, "narrow")) record.traits |= kTraitCondensed;
  if (metrics.flags & 1) record.traits |= kTraitMonospaced;
  // Serif faces are of class 1, the others sans serif.
  record.traits |= (metrics.flags & 2 ? 1u : kClassSansSerif) << kClassShift;
  // The excluded field keeps its default of 0, so no record made here is turned away by the first
  // test in ScoreSystemFont.
  return record;
}

}  // namespace

// Row order decides the result, since GuessSystemFont stops at the first hit on either name. A
// family's regular row, where it has one, comes before its styled rows, so plain "Arial" resolves
// to ArialMT and not to a bold or italic row. The table is a static that is never changed, so
// pointers to its rows stay valid.
const std::vector<KnownPdfFont>& KnownPdfFontTable() {
  static const std::vector<KnownPdfFont> table = {
      {"Arial", "ArialMT", false, false, kFamilySansSerif, 1},
      {"Arial", "Arial-ItalicMT", false, true, kFamilySansSerif, 1},
      {"Arial", "Arial-BoldMT", true, false, kFamilySansSerif, 1},
      {"Arial", "Arial-BoldItalicMT", true, true, kFamilySansSerif, 1},
      {"Arial Black", "Arial-Black", false, false, kFamilySansSerif, 1},
      {"Arial Black", "Arial-BlackItalic", false, true, kFamilySansSerif, 1},
      {"Arial Narrow", "ArialNarrow", false, false, kFamilySansSerif, 1},
      {"Arial Narrow", "ArialNarrow-Italic", false, true, kFamilySansSerif, 1},
      {"Arial Narrow", "ArialNarrow-Bold", true, false, kFamilySansSerif, 1},
      {"Arial Narrow", "ArialNarrow-BoldItalic", true, true, kFamilySansSerif, 1},
      {"Book Antiqua", "BookAntiqua", false, false, kFamilySerif, 1},
      {"Book Antiqua", "BookAntiqua-Italic", false, true, kFamilySerif, 1},
      {"Book Antiqua", "BookAntiqua-Bold", true, false, kFamilySerif, 1},
      {"Book Antiqua", "BookAntiqua-BoldItalic", true, true, kFamilySerif, 1},
      {"Bookman Old Style", "BookmanOldStyle", false, false, kFamilySerif, 1},
      {"Bookman Old Style", "BookmanOldStyle-Italic", false, true, kFamilySerif, 1},
      {"Bookman Old Style", "BookmanOldStyle-Bold", true, false, kFamilySerif, 1},
      {"Bookman Old Style", "BookmanOldStyle-BoldItalic", true, true, kFamilySerif, 1},
      {"Century Gothic", "CenturyGothic", false, false, kFamilySansSerif, 1},
      {"Century Gothic", "CenturyGothic-Italic", false, true, kFamilySansSerif, 1},
      {"Century Gothic", "CenturyGothic-Bold", true, false, kFamilySansSerif, 1},
      {"Century Gothic", "CenturyGothic-BoldItalic", true, true, kFamilySansSerif, 1},
      {"Comic Sans MS", "ComicSansMS", false, false, kFamilySansSerif, 1},
      {"Comic Sans MS", "ComicSansMS-Bold", true, false, kFamilySansSerif, 1},
      {"Courier New", "CourierNewPSMT", false, false, kFamilyMonospaced, 1},
      {"Courier New", "CourierNewPS-ItalicMT", false, true, kFamilyMonospaced, 1},
      {"Courier New", "CourierNewPS-BoldMT", true, false, kFamilyMonospaced, 1},
      {"Courier New", "CourierNewPS-BoldItalicMT", true, true, kFamilyMonospaced, 1},
      {"Estrangelo Edessa", "EstrangeloEdessa", false, false, kFamilySansSerif, 0},
      {"Franklin Gothic Medium", "FranklinGothic-MediumItalic", false, true, kFamilySansSerif, 1},
      {"Garamond", "Garamond", false, false, kFamilySerif, 1},
      {"Garamond", "Garamond-Italic", false, true, kFamilySerif, 1},
      {"Gautami", "Gautami", false, false, kFamilySansSerif, 12},
      {"Georgia", "Georgia", false, false, kFamilySerif, 1},
      {"Georgia", "Georgia-Italic", false, true, kFamilySerif, 1},
      {"Georgia", "Georgia-Bold", true, false, kFamilySerif, 1},
      {"Georgia", "Georgia-BoldItalic", true, true, kFamilySerif, 1},
      {"Impact", "Impact", false, false, kFamilySansSerif, 1},
      {"Latha", "Latha", false, false, kFamilySansSerif, 11},
      {"Lucida Console", "LucidaConsole", false, false, kFamilyMonospaced, 1},
      {"Lucida Sans Unicode", "LucidaSansUnicode", false, false, kFamilySansSerif, 1},
      {"MS Outlook", "MSOutlook", false, false, kFamilySansSerif, 15},
      {"MV Boli", "MVBoli", false, false, kFamilySansSerif, 9},
      {"Marlett", "Marlett", false, false, kFamilySansSerif, 15},
      {"Microsoft Sans Serif", "MicrosoftSansSerif", false, false, kFamilySansSerif, 1},
      {"Monotype Corsiva", "MonotypeCorsiva", false, true, kFamilySerif, 1},
      {"Palatino Linotype", "PalatinoLinotype-Roman", false, false, kFamilySerif, 1},
      {"Palatino Linotype", "PalatinoLinotype-Italic", false, true, kFamilySerif, 1},
      {"Palatino Linotype", "PalatinoLinotype-Bold", true, false, kFamilySerif, 1},
      {"Palatino Linotype", "PalatinoLinotype-BoldItalic", true, true, kFamilySerif, 1},
      {"Sylfaen", "Sylfaen", false, false, kFamilySerif, 2},
      {"Tahoma", "Tahoma", false, false, kFamilySansSerif, 1},
      {"Tahoma", "Tahoma-Bold", true, false, kFamilySansSerif, 1},
      {"Times New Roman", "TimesNewRomanPSMT", false, false, kFamilySerif, 1},
      {"Times New Roman", "TimesNewRomanPS-ItalicMT", false, true, kFamilySerif, 1},
      {"Times New Roman", "TimesNewRomanPS-BoldMT", true, false, kFamilySerif, 1},
      {"Times New Roman", "TimesNewRomanPS-BoldItalicMT", true, true, kFamilySerif, 1},
      {"Trebuchet MS", "TrebuchetMS", false, false, kFamilySansSerif, 1},
      {"Trebuchet MS", "TrebuchetMS-Italic", false, true, kFamilySansSerif, 1},
      {"Trebuchet MS", "TrebuchetMS-Bold", true, false, kFamilySansSerif, 1},
      {"Trebuchet MS", "Trebuchet-BoldItalic", true, true, kFamilySansSerif, 1},
      {"Tunga", "Tunga-Regular", false, false, kFamilySansSerif, 7},
      {"Verdana", "Verdana", false, false, kFamilySansSerif, 1},
      {"Verdana", "Verdana-Italic", false, true, kFamilySansSerif, 1},
      {"Verdana", "Verdana-Bold", true, false, kFamilySansSerif, 1},
      {"Verdana", "Verdana-BoldItalic", true, true, kFamilySansSerif, 1},
      {"Webdings", "Webdings", false, false, kFamilySansSerif, 15},
      {"Wingdings", "Wingdings-Regular", false, false, kFamilySansSerif, 15},
      {"Wingdings 2", "Wingdings2", false, false, kFamilySansSerif, 15},
      {"Wingdings 3", "Wingdings3", false, false, kFamilySansSerif, 15},
      {"MS Gothic", "MS-Gothic", false, false, kFamilySansSerif, 6},
      {"MS Mincho", "MS-Mincho", false, false, kFamilySerif, 6},
      {"MS PGothic", "MS-PGothic", false, false, kFamilySansSerif, 6},
      {"MS PMincho", "MS-PMincho", false, false, kFamilySerif, 6},
      {"MS UI Gothic", "MS-UIGothic", false, false, kFamilySansSerif, 6},
      {"Meiryo", "Meiryo", false, false, kFamilySansSerif, 6},
      {"Batang", "Batang", false, false, kFamilySerif, 8},
      {"BatangChe", "BatangChe", false, false, kFamilySerif, 8},
      {"Gungsuh", "Gungsuh", false, false, kFamilySerif, 8},
      {"GungsuhChe", "GungsuhChe", false, false, kFamilySerif, 8},
      {"MingLiU", "MingLiU", false, false, kFamilySerif, 14},
      {"PMingLiU", "PMingLiU", false, false, kFamilySerif, 14},
      {"NSimSun", "NSimSun", false, false, kFamilySerif, 10},
      {"SimSun", "SimSun", false, false, kFamilySerif, 10},
      {"Dotum", "Dotum", false, false, kFamilySansSerif, 8},
      {"DotumChe", "DotumChe", false, false, kFamilySansSerif, 8},
      {"Gulim", "Gulim", false, false, kFamilySansSerif, 8},
      {"GulimChe", "GulimChe", false, false, kFamilySansSerif, 8},
      {"Courier", "Courier", false, false, kFamilyMonospaced, 1},
      {"Courier", "Courier-Oblique", false, true, kFamilyMonospaced, 1},
      {"Courier", "Courier-Bold", true, false, kFamilyMonospaced, 1},
      {"Courier", "Courier-BoldOblique", true, true, kFamilyMonospaced, 1},
      {"Helvetica", "Helvetica", false, false, kFamilySansSerif, 1},
      {"Helvetica", "Helvetica-Oblique", false, true, kFamilySansSerif, 1},
      {"Helvetica", "Helvetica-Bold", true, false, kFamilySansSerif, 1},
      {"Helvetica", "Helvetica-BoldOblique", true, true, kFamilySansSerif, 1},
      {"Times", "Times-Roman", false, false, kFamilySerif, 1},
      {"Times", "Times-Italic", false, true, kFamilySerif, 1},
      {"Times", "Times-Bold", true, false, kFamilySerif, 1},
      {"Times", "Times-BoldItalic", true, true, kFamilySerif, 1},
      {"Symbol", "Symbol", false, false, kFamilySymbol, 15},
      {"ZapfDingbats", "ZapfDingbats", false, false, kFamilySymbol, 15},
      {"ITC Zapf Dingbats", "ZapfDingbats", false, false, kFamilySymbol, 15},
      {"Shusha", "Shusha", false, false, kFamilySymbol, 5},
      {"Mangal", "Mangal", false, false, kFamilySymbol, 5},
  };
  return table;
}

// These names are the keys of ScriptFontLists, and their order is tied to both the script column
// of the known-font table and the language list in PlatformFontServices. An id outside 0 to 15
// gives an empty view instead of reading past the array.
std::string_view ScriptName(std::int32_t id) {
  static const char* const kNames[] = {"Arabic", "English",   "Georgian",           "Greek",
                                       "Hebrew", "Hindi",     "Japanese",           "Kannada",
                                       "Korean", "Maldivian", "SimplifiedChinese",  "Tamil",
                                       "Telugu", "Thai",      "TraditionalChinese", ""};
  return id >= 0 && id < 16 ? kNames[id] : "";
}

PlatformFontTable InstalledPlatformFonts() {
  PlatformFontTable table;
  std::int32_t index = 0;
  // If a name is listed twice, emplace keeps the first entry while the index still advances, so
  // indexes may have gaps.
  for (std::string& name : platform::ListPostScriptNames()) table.emplace(std::move(name), index++);
  return table;
}

// The statics are initialised in order, each once even with several threads, and services holds
// pointers to the two before it. Fonts installed after the first call do not show up in these
// tables, whereas InstalledPlatformFonts asks the locator on each call.
const FontFamilyServices& PlatformFontServices() {
  static const SystemFontTable systemFonts = [] {
    SystemFontTable table;
    MorvaneContext& context = GetMorvaneContext();
    for (const std::string& name : platform::ListPostScriptNames()) {
      // The try block sits inside the loop so that one failing face costs only itself. An
      // exception leaving the lambda would abandon the whole table, and the next call would start
      // building it again.
      try {
        if (std::optional<SystemFontRecord> record = MakeSystemFontRecord(context, name))
          table.emplace(name, *record);
      } catch (...) {
        // A face our font programs cannot read is not offered.
      }
    }
    return table;
  }();
  static const ScriptFontLists scriptLists = [] {
    // Each script's faces are those whose language coverage includes its
    // language, in fontconfig's order for it.
    static const char* const kLanguages[] = {"ar", "en", "ka", "el",    "he", "hi", "ja",    "kn",
                                             "ko", "dv", "zh-cn", "ta", "te", "th", "zh-tw"};
    ScriptFontLists lists;
    // The index pairs each language with its script name: 10 joins "zh-cn" to SimplifiedChinese
    // and 14 joins "zh-tw" to TraditionalChinese. Id 15 gets no list.
    for (std::int32_t id = 0; id < 15; ++id) {
      std::vector<std::string> names = platform::ListPostScriptNamesForLanguage(kLanguages[id]);
      // An empty list is left out so that GuessSystemFont finds no entry and walks the whole
      // system table, instead of walking zero candidates.
      if (!names.empty()) lists.emplace(std::string(ScriptName(id)), std::move(names));
    }
    return lists;
  }();
  static const FontFamilyServices services{&systemFonts, &scriptLists, &EngineAlias};
  return services;
}

// The table's transparent comparator lets find take the string_view without building a string. The
// name must match exactly, including case.
bool IsInstalledFont(const PlatformFontTable& fonts, std::string_view name) {
  return fonts.find(name) != fonts.end();
}

// There are three outcomes: no match, a match with count 0 when the PDF font gives no usable
// widths, and a match with a sum of differences. The widths array is indexed by character code, so
// it must reach at least 'z', code 122.
FontScore ScoreSystemFont(const SystemFontRecord& record, std::string_view systemName,
                          const double* widths, const WantedStyle& wanted) {
  FontScore score;
  if (record.excluded) return score;
  const std::uint32_t t = record.traits;
  // The class tests below work one way only: a wanted serif rejects sans serif faces, but a face
  // with serifs still passes when none are wanted. The other traits must be equal both ways.
  const std::uint32_t fontClass = t >> kClassShift;
  // Traits compare as booleans: a bold face's bit is 2, a wanted bold 1.
  const bool matches = ((t & kTraitMonospaced) != 0) == wanted.monospaced &&
                       ((t & kTraitItalic) != 0) == wanted.italic &&
                       ((t & kTraitBold) != 0) == wanted.bold &&
                       (!wanted.serif || fontClass != kClassSansSerif) &&
                       (!wanted.script || fontClass == kClassScripts) &&
                       ((t & kTraitCondensed) != 0) == wanted.condensed &&
                       Contains(Lowered(systemName), "light") == wanted.light;
  if (!matches) return score;
  score.matches = true;
  for (std::size_t i = 0; i < record.widths.size(); ++i) {
    const double pdf = widths[static_cast<unsigned char>(kWidthCharacters[i])] * 1000;
    // Converting NaN or an oversized double to an integer is undefined, so such widths are skipped
    // before the cast.
    if (!std::isfinite(pdf) || std::fabs(pdf) > 1e9) continue;
    const auto w = static_cast<std::int64_t>(pdf);
    // A zero means the PDF font has no width for this character, so it says nothing about the fit.
    // Which characters are skipped depends only on the PDF widths, so every matching face gets the
    // same count and sums can be compared without averaging.
    if (w == 0) continue;
    // Both sides are signed 64-bit here, because unsigned subtraction would wrap when the face is
    // narrower: 500 against 556 must give 56.
    const std::int64_t difference = std::llabs(static_cast<std::int64_t>(record.widths[i]) - w);
    // The addition is done in 64 bits and capped at the int32 maximum, so huge widths cannot
    // overflow the sum.
    score.sum =
        static_cast<std::int32_t>(std::min<std::int64_t>(score.sum + difference, 2147483647));
    ++score.count;
  }
  return score;
}

// The result is empty when there is no system table, or when no face matches and no script list
// supplied a fallback.
std::string GuessSystemFont(std::string_view name, const double* widths, std::int32_t flags,
                            const PlatformFontTable& fonts, std::int32_t weight,
                            std::int32_t italicAngle, const FontFamilyServices& services) {
  const std::string lower = Lowered(name);
  const bool italicWord = Contains(lower, "italic");
  WantedStyle wanted;
  wanted.bold = weight >= 700 || Contains(lower, "bold") || Contains(lower, "black") ||
                Contains(lower, "heavy");
  wanted.condensed = Contains(lower, "condensed") || Contains(lower, "narrow");
  wanted.light = Contains(lower, "light");
  // Calling an empty std::function throws, so the alias is asked for only when one is set.
  const std::string alias = services.alias ? services.alias(name) : std::string();
  const KnownPdfFont* row = nullptr;
  for (const KnownPdfFont& known : KnownPdfFontTable()) {
    // Both names are tested on each row together, so an earlier row reached through the alias wins
    // over a later row that matches the name itself.
    if (name == known.postscriptName || name == known.family ||
        (!alias.empty() && (alias == known.postscriptName || alias == known.family))) {
      row = &known;
      break;
    }
  }
  // Null means no script list applies, and the whole system table is walked.
  const std::vector<std::string>* candidates = nullptr;
  if (row) {
    // A known row overrides the name's words and the weight: "Arial-Black" at weight 900 is wanted
    // as not bold, because its row says so. Condensed and light still come from the name.
    wanted.bold = row->bold;
    wanted.italic = row->italic;
    wanted.monospaced = row->familyClass == kFamilyMonospaced;
    wanted.serif = row->familyClass == kFamilySerif;
    if (services.scriptLists) {
      const auto list = services.scriptLists->find(std::string(ScriptName(row->script)));
      if (list != services.scriptLists->end()) candidates = &list->second;
    }
  } else {
    // These bits follow the PDF font descriptor flags: 1 is fixed pitch, 2 serif, 8 script and 64
    // italic.
    wanted.monospaced = flags & 1;
    wanted.serif = flags & 2;
    wanted.italic = italicWord || italicAngle != 0 || (flags & 64);
  }
  wanted.script = flags & 8;
  if (!services.systemFonts) return {};
  const SystemFontTable& system = *services.systemFonts;

  std::string result, fallback;
  std::int32_t best = 2147483647;
  // Only installed system fonts are offered.
  const auto consider = [&](const std::string& font, const SystemFontRecord& record) {
    // The lambda returns true to end the walk. With count 0 no later face could be told apart by
    // widths, so the first match is final.
    const FontScore score = ScoreSystemFont(record, font, widths, wanted);
    if (!score.matches) return false;
    if (score.count == 0) {
      result = font;
      return true;
    }
    // The strict comparison keeps the earlier face on a tie, so the order of the walk decides
    // between equal sums.
    if (score.sum < best) {
      best = score.sum;
      result = font;
    }
    return false;
  };
  if (!candidates) {
    // The map is walked in name order, so ties go to the name that sorts first.
    for (const auto& [font, record] : system) {
      if (IsInstalledFont(fonts, font) && consider(font, record)) break;
    }
  } else {
    for (const std::string& font : *candidates) {
      const auto it = system.find(font);
      // A script list can name a face that has no system record, such as one whose font program
      // failed to load, so both tables are checked.
      if (it == system.end() || !IsInstalledFont(fonts, font)) continue;
      // The fallback is set before scoring, so it is the first usable candidate whatever its
      // style. A walk over the whole table sets none.
      if (fallback.empty()) fallback = font;
      if (consider(font, it->second)) break;
    }
  }
  return result.empty() ? fallback : result;
}

std::string ChooseHtmlFontFamily(std::string_view name, const PlatformFontTable& fonts,
                                 const double* widths, std::int32_t flags, std::int32_t weight,
                                 std::int32_t italicAngle, const FontFamilyServices& services) {
  if (IsInstalledFont(fonts, name)) return std::string(name);
  const std::string alias = services.alias ? services.alias(name) : std::string();
  // An alias that is not installed is still useful, because GuessSystemFont looks it up again to
  // find a known row. If "Arial,Bold" has the alias Arial-BoldMT and that face is absent, its row
  // still asks for a bold sans serif.
  if (!alias.empty() && IsInstalledFont(fonts, alias)) return alias;
  return GuessSystemFont(name, widths, flags, fonts, weight, italicAngle, services);
}

}  // namespace morvane::pdf::authoring
