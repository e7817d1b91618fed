// Comment text split into runs of one encoding, the CMap probe that picks a
// CJK collection for Han text, the tables that tie encodings, fonts and
// resource names together, and the document's test of whether a text can
// be drawn with the fonts at hand.
#include <array>
#include <cstring>
#include <memory>

#include "docapi/empdf/comment_fonts.h"
#include "docapi/empdf/document_services.h"
#include "engine/fonts/cmap.h"
#include "engine/fonts/platform_fonts.h"
#include "engine/foundation/base/morvane_context.h"
#include "engine/textextract/character_tables.h"

namespace empdf {

namespace {

// These numbers are compared with what GetScriptCode returns, so they must stay in its numbering.
// A script with no constant here gets the unknown encoding in encodingOfScript.
constexpr std::int32_t kScriptBopomofo = 5;
constexpr std::int32_t kScriptHan = 17;
constexpr std::int32_t kScriptHangul = 18;
constexpr std::int32_t kScriptHiragana = 20;
constexpr std::int32_t kScriptKatakana = 22;
constexpr std::int32_t kScriptLatin = 25;
// Stands in a run's code points for a byte that did not decode. Being above U+10FFFF, it is
// refused by appendUTF16BE, so a run holding one can't take a neighbour's encoding.
constexpr std::uint32_t kIllFormed = 0xFFFFFFFFu;

struct CJKCMap {
  std::string_view name;
  std::int32_t collection;  // 1 Japan1, 2 GB1, 3 CNS1, 4 Korea1
  std::string_view font;
};
// The probe's order: Japanese first, so Han text any collection holds is
// drawn with the Japanese font.
constexpr std::array<CJKCMap, 4> kCJKCMaps = {{
    {"UniJIS-UTF16-H", 1, kJapaneseFallbackFont},
    {"UniKS-UTF16-H", 4, kKoreanFallbackFont},
    {"UniGB-UTF16-H", 2, kSimplifiedChineseFallbackFont},
    {"UniCNS-UTF16-H", 3, kTraditionalChineseFallbackFont},
}};

// Gives a pointer to the element of kCJKCMaps itself, not to a copy: cmapEncodesCodePoints
// subtracts the array's start from it to get the index into CMapSet. Null means the encoding is
// not one of the four.
const CJKCMap* cjkCMapOf(std::string_view encoding) {
  for (const CJKCMap& c : kCJKCMaps)
    if (c.name == encoding) return &c;
  return nullptr;
}

struct ResourceNameRow {
  const char* resource;
  // A row with fewer than four names leaves the rest null, and getFontResourceName skips those
  // before comparing.
  std::array<const char*, 4> names;
};
constexpr ResourceNameRow kResourceNames[] = {
    {"TiRo", {"Times-Roman", "TimesNewRoman", "TimesNewRomanPSMT", "Times New Roman"}},
    {"TiBo", {"Times-Bold", "TimesNewRoman,Bold", "Times New Roman,Bold"}},
    {"TiIt", {"Times-Italic", "TimesNewRoman,Italic", "Times New Roman,Italic"}},
    {"TiBI", {"Times-BoldItalic", "TimesNewRoman,BoldItalic", "Times New Roman,BoldItalic"}},
    {"Symb", {"Symbol"}},
    {"Helv", {"Helvetica", "Arial"}},
    {"HeBl", {"Helvetica-Bold", "Arial,Bold"}},
    {"HeOb", {"Helvetica-Oblique", "Arial,Italic"}},
    {"HeBO", {"Helvetica-BoldOblique", "Arial,BoldItalic"}},
    {"Cour", {"Courier", "CourierNew", "Courier New"}},
    {"CoBl", {"Courier-Bold", "CourierNew,Bold", "Courier New,Bold"}},
    {"CoOb", {"Courier-Oblique", "CourierNew,Italic", "Courier New,Italic"}},
    {"CoBO", {"Courier-BoldOblique", "CourierNew,BoldItalic", "Courier New,BoldItalic"}},
    {"ZaDb", {"ZapfDingbats"}},
    {"Unic", {"Unknown"}},
};

// The code points as UTF-16 code units laid out big-endian; a value past
// U+10FFFF (or an ill-formed byte) has no units and makes the text
// unencodable.
bool appendUTF16BE(std::uint32_t cp, std::string& out) {
  const auto unit = [&](std::uint32_t u) {
    out += static_cast<char>(u >> 8);
    out += static_cast<char>(u & 0xFF);
  };
  if (cp < 0x10000) {
    unit(cp);
  } else if (cp <= 0x10FFFF) {
    // A surrogate pair, high half first. U+20BB7 less 0x10000 is 0x10BB7: its upper bits 0x42 give
    // D842 and its low ten bits 0x3B7 give DFB7, so the bytes are D8 42 DF B7.
    cp -= 0x10000;
    unit(0xD800 | (cp >> 10));
    unit(0xDC00 | (cp & 0x3FF));
  } else {
    return false;
  }
  return true;
}

std::shared_ptr<const morvane::pdf::cmap::CMapCharCodeMap> cjkCMap(const CJKCMap& c) {
  return morvane::pdf::cmap::GetPredefinedCMap(morvane::GetMorvaneContext(), c.name,
                                                 c.collection, 0);
}

// Whether the CMap maps every code of the UTF-16BE bytes to a single
// nonzero CID (a code mapping to several CIDs passes, but not as the first).
bool cmapEncodesAll(const morvane::pdf::cmap::CMapCharCodeMap& map, const std::string& bytes) {
  const auto* cursor = reinterpret_cast<const std::uint8_t*>(bytes.data());
  const auto* end = cursor + bytes.size();
  // True only for the first code, where a list of CIDs fails the whole text; from the second code
  // on a list is accepted. Empty bytes pass, since no code is there to fail.
  bool first = true;
  while (cursor < end) {
    const auto* before = cursor;
    const morvane::pdf::text::CharCodeMapResult r = map.Map(cursor, end, nullptr);
    // Map moves the cursor past the code it read. If it did not move, the loop would never end, so
    // the text counts as not encodable.
    if (cursor <= before) return false;
    if (r.is_list()) {
      if (first) return false;
    } else if (r.value == 0) {
      return false;
    }
    first = false;
  }
  return true;
}

// The four CMaps, each taken from the engine's cache once per split.
class CMapSet {
 public:
  // The pointer belongs to maps_ and is good only while this set lives. It may be null, which
  // callers check.
  const morvane::pdf::cmap::CMapCharCodeMap* get(std::size_t i) {
    // A flag apart from the pointer, so that a CMap that came back null is remembered too and not
    // asked for again.
    if (!fetched_[i]) {
      maps_[i] = cjkCMap(kCJKCMaps[i]);
      fetched_[i] = true;
    }
    return maps_[i].get();
  }

 private:
  std::array<std::shared_ptr<const morvane::pdf::cmap::CMapCharCodeMap>, 4> maps_;
  std::array<bool, 4> fetched_{};
};

// One CMap must encode the whole run: a single character it lacks sends the entire run on to the
// next in the table, and to the unknown encoding when all four fail.
std::string probeCMaps(CMapSet& maps, const uft::String& runText) {
  std::size_t length = 0;
  const std::unique_ptr<std::uint8_t[]> utf16 = toUTF16BE(runText, &length);
  if (!utf16) return std::string(kUnknownEncodingName);
  const std::string bytes(reinterpret_cast<const char*>(utf16.get()), length);
  for (std::size_t i = 0; i < kCJKCMaps.size(); ++i) {
    const auto* map = maps.get(i);
    if (map && cmapEncodesAll(*map, bytes)) return std::string(kCJKCMaps[i].name);
  }
  return std::string(kUnknownEncodingName);
}

// Only Bopomofo and Han look at the text; the other scripts are settled by their number alone.
std::string encodingOfScript(CMapSet& maps, std::int32_t script, const uft::String& runText) {
  switch (script) {
    case kScriptHangul: return "UniKS-UTF16-H";
    case kScriptHiragana:
    case kScriptKatakana: return "UniJIS-UTF16-H";
    case kScriptBopomofo:
    case kScriptHan: return probeCMaps(maps, runText);
    case kScriptLatin: return std::string(kPDFDocEncodingName);
    default: return std::string(kUnknownEncodingName);
  }
}

// False for an encoding outside the table, so a run of no script next to Latin text keeps the
// unknown encoding.
bool cmapEncodesCodePoints(CMapSet& maps, std::string_view encoding,
                           const std::vector<std::uint32_t>& cps) {
  const CJKCMap* c = cjkCMapOf(encoding);
  if (!c) return false;
  std::string bytes;
  for (const std::uint32_t cp : cps)
    if (!appendUTF16BE(cp, bytes)) return false;
  const auto* map = maps.get(static_cast<std::size_t>(c - kCJKCMaps.data()));
  return map && cmapEncodesAll(*map, bytes);
}

// The same characters in two forms, appended together: the UTF-8 feeds the CMap probe, the code
// points go into the FontRun.
struct ScriptRun {
  std::int32_t script;
  std::string utf8;
  std::vector<std::uint32_t> codePoints;
};

std::vector<ScriptRun> scriptRuns(const uft::String& text) {
  std::vector<ScriptRun> runs;
  Utf8Cursor cursor{reinterpret_cast<const std::uint8_t*>(text.c_str()),
                    reinterpret_cast<const std::uint8_t*>(text.c_str()), text.length(), 0};
  const std::uint8_t* const end = cursor.start + cursor.size;
  while (cursor.current < end) {
    const std::uint8_t* at = cursor.current;
    const std::int32_t value = decodeUTF8CodePoint(cursor);
    std::uint32_t cp = static_cast<std::uint32_t>(value);
    std::string_view bytes;
    if (value < 0) {
      // Ill-formed: this byte alone, with no script.
      cp = kIllFormed;
      // Stepping one byte from where decoding began, wherever the decoder left the cursor,
      // guarantees progress and lets the next byte start a character of its own. The slice below
      // depends on this being set first.
      cursor.current = at + 1;
    }
    bytes = {reinterpret_cast<const char*>(at), static_cast<std::size_t>(cursor.current - at)};
    const std::int32_t script =
        cp == kIllFormed ? -1 : morvane::pdf::textextract::GetScriptCode(cp);
    // Ill-formed bytes share -1 with characters of no script, so neighbours of both kinds fall
    // into one run. Two runs in a row therefore never have the same script.
    if (runs.empty() || runs.back().script != script) runs.push_back({script, {}, {}});
    runs.back().utf8.append(bytes);
    runs.back().codePoints.push_back(cp);
  }
  return runs;
}

std::unique_ptr<morvane::pdf::text::PlatformUnicodeFont> systemFont(std::string_view name) {
  return morvane::pdf::text::CreatePlatformUnicodeFont(morvane::GetMorvaneContext(), name, true);
}

// The face's own glyphs: its fallback faces would answer for nearly every
// character.
bool fontHasOwnGlyph(const morvane::pdf::text::PlatformUnicodeFont* font, std::uint32_t cp) {
  // Glyph 0 means the face has no glyph for the character; a font that could not be made counts as
  // having none.
  return font && font->face().GlyphOf(cp) != 0;
}

}  // namespace

std::string findCMapForText(const uft::String& runText) {
  CMapSet maps;
  return probeCMaps(maps, runText);
}

std::string getEncodingForScript(std::int32_t script, const uft::String& runText) {
  CMapSet maps;
  return encodingOfScript(maps, script, runText);
}

// Works in three steps: split by script, give each piece an encoding, then join neighbouring
// pieces of equal encoding. The result is appended to what the caller's vector already holds.
void getFontRuns(const uft::String& text, std::vector<FontRun>& runs) {
  const std::vector<ScriptRun> scripts = scriptRuns(text);
  CMapSet maps;
  std::vector<std::string> encodings;
  encodings.reserve(scripts.size());
  for (const ScriptRun& s : scripts)
    encodings.push_back(s.script == -1 ? std::string(kUnknownEncodingName)
                                       : encodingOfScript(maps, s.script, uft::String(s.utf8)));
  // A run of no script (ideographic punctuation, the prolonged sound
  // mark) takes the CJK encoding of its neighbour when that CMap holds it:
  // the one before it, at the start the one after it.
  for (std::size_t i = 0; i < scripts.size(); ++i) {
    // Since runs of script -1 are never adjacent, the neighbour's encoding is always one found
    // from its own script, not a borrowed one.
    if (scripts[i].script != -1) continue;
    const std::string* neighbour =
        i > 0 ? &encodings[i - 1] : (i + 1 < scripts.size() ? &encodings[i + 1] : nullptr);
    if (neighbour && cmapEncodesCodePoints(maps, *neighbour, scripts[i].codePoints))
      encodings[i] = *neighbour;
  }
  // Keeps the first new run from being merged into a run the caller had before, even when their
  // encodings are equal.
  const std::size_t first = runs.size();
  for (std::size_t i = 0; i < scripts.size(); ++i) {
    // Pieces of different scripts join here: Hiragana followed by Katakana is two script runs but
    // one FontRun, both being UniJIS-UTF16-H.
    if (runs.size() == first || runs.back().encoding != encodings[i])
      runs.push_back({encodings[i], getFontNameForEncoding(encodings[i]), {}});
    std::vector<std::uint32_t>& cps = runs.back().codePoints;
    cps.insert(cps.end(), scripts[i].codePoints.begin(), scripts[i].codePoints.end());
  }
}

std::string getFontNameForEncoding(std::string_view encoding) {
  if (encoding == kPDFDocEncodingName) return "Helvetica";
  if (const CJKCMap* c = cjkCMapOf(encoding)) return std::string(c->font);
  return std::string(kUnknownFontName);
}

std::string getEncodingForFontName(std::string_view fontName) {
  if (fontName == "Helvetica") return std::string(kPDFDocEncodingName);
  for (const CJKCMap& c : kCJKCMaps)
    if (c.font == fontName) return std::string(c.name);
  return "Identity-H";
}

bool isFallbackFontName(std::string_view name) {
  if (name == kUnknownFontName) return true;
  for (const CJKCMap& c : kCJKCMaps)
    if (c.font == name) return true;
  return false;
}

// For a name not in the table the result is a view of the caller's own characters, so it lasts no
// longer than they do. Names are matched exactly: "Arial,Bold" gives "HeBl".
std::string_view getFontResourceName(std::string_view fontName) {
  for (const ResourceNameRow& row : kResourceNames)
    for (const char* name : row.names)
      if (name && fontName == name) return row.resource;
  return fontName;
}

bool systemFontHasGlyph(std::string_view fontName, std::uint32_t codePoint) {
  return fontHasOwnGlyph(systemFont(fontName).get(), codePoint);
}

// Returns 1 when everything can be drawn, 2 when only part can, 0 when nothing can. A run with a
// known encoding adds one to the count while other runs add one per code point, which is harmless
// as the totals are only compared with zero.
std::int32_t checkFontEncodings(const uft::String& text, bool tryHelvetica) {
  std::vector<FontRun> runs;
  getFontRuns(text, runs);
  std::size_t supported = 0, unsupported = 0;
  std::unique_ptr<morvane::pdf::text::PlatformUnicodeFont> helvetica;
  for (const FontRun& run : runs) {
    if (run.encoding == kPDFDocEncodingName || cjkCMapOf(run.encoding)) {
      ++supported;
      continue;
    }
    for (const std::uint32_t cp : run.codePoints) {
      // Made at the first code point that needs it, so text made up of known encodings loads no
      // font.
      if (tryHelvetica && !helvetica) helvetica = systemFont("Helvetica");
      if (tryHelvetica && cp != kIllFormed && fontHasOwnGlyph(helvetica.get(), cp))
        ++supported;
      else
        ++unsupported;
    }
  }
  // Tested first so that empty text, with both counts zero, answers 1. A Latin letter followed by
  // an ill-formed byte counts one of each and answers 2.
  if (unsupported == 0) return 1;
  return supported > 0 ? 2 : 0;
}

}  // namespace empdf
