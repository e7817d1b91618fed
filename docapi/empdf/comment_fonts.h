// The fonts of comment text the engine writes. Text is split into runs of
// one encoding each: Latin in PDFDocEncoding with Helvetica, CJK through a
// predefined UTF-16 CMap with one of four CJK fallback fonts (none of them
// embedded: a reader substitutes a face of the named character
// collection), anything else "UnknownEncoding" with the "Unknown" font (a
// Helvetica CID font for watermarks; a bitmap for free text). The font
// dictionaries themselves go into the document: Helvetica once, in the
// form's default resources (/AcroForm /DR /Font /Helv, with a shared
// PDFDocEncoding Differences encoding), the CJK fonts as new Type 0 fonts
// each time.
#pragma once

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "docapi/uft/string.h"
#include "engine/store/dictionary.h"
#include "engine/store/object_reference.h"

namespace morvane::pdf::store {
class Store;
}

namespace empdf {

// ---- Text runs and font choice

inline constexpr std::string_view kPDFDocEncodingName = "PDFDocEncoding";
inline constexpr std::string_view kUnknownEncodingName = "UnknownEncoding";
inline constexpr std::string_view kUnknownFontName = "Unknown";

// The four CJK fallback fonts (PostScript names of fonts-noto-cjk faces
// whose collections match the four CMaps).
inline constexpr std::string_view kJapaneseFallbackFont = "NotoSerifCJKjp-Regular";
inline constexpr std::string_view kKoreanFallbackFont = "NotoSerifCJKkr-Regular";
inline constexpr std::string_view kSimplifiedChineseFallbackFont = "NotoSerifCJKsc-Regular";
inline constexpr std::string_view kTraditionalChineseFallbackFont = "NotoSansCJKtc-Bold";

// A run of comment text in one encoding and font.
struct FontRun {
  std::string encoding;
  std::string fontName;
  std::vector<std::uint32_t> codePoints;
};

// Appends the runs of UTF-8 text. An ill-formed byte reads as 0xFFFFFFFF
// (no script). A character of no script (U+3001, U+3002, U+30FC ...) joins
// the CJK run before it (the one after it at the start) when that run's
// CMap maps it to a real CID, so that plain Japanese stays one run.
void getFontRuns(const uft::String& text, std::vector<FontRun>& runs);
// The encoding of a script run (script codes of the script table).
std::string getEncodingForScript(std::int32_t script, const uft::String& runText);
// The first CJK CMap that maps every character of the text to a single
// nonzero CID, else "UnknownEncoding".
std::string findCMapForText(const uft::String& runText);
std::string getFontNameForEncoding(std::string_view encoding);
std::string getEncodingForFontName(std::string_view fontName);
bool isFallbackFontName(std::string_view name);
// The /Resources /Font key of a font name ("Helv" for Helvetica and Arial,
// ...); the name itself when it has none.
std::string_view getFontResourceName(std::string_view fontName);
// Whether the installed font of that name (Helvetica in its place when it
// is not installed) has a glyph of its own for the code point.
bool systemFontHasGlyph(std::string_view fontName, std::uint32_t codePoint);
// 1 when every character of the UTF-8 text can be drawn with the fonts at
// hand, 2 when some can, 0 when none can; with tryHelvetica a character of
// no encoding counts as drawable when Helvetica has a glyph for it.
std::int32_t checkFontEncodings(const uft::String& text, bool tryHelvetica);

// ---- Font dictionaries

struct CIDFontInfo {
  std::string fontName;
  std::string registry;
  std::string ordering;
  std::int32_t supplement = 0;
  std::int32_t italicAngle = 0, ascent = 0, capHeight = 0, descent = 0, flags = 0, stemV = 0,
               xHeight = 0;
  std::int32_t fontBBox[4] = {0, 0, 0, 0};
  std::string descriptorFontName;
  // W ranges {first, last, width} ended by -1; null: no W.
  const std::int32_t* widths = nullptr;
  std::int32_t defaultWidth = 1000;
};

// The record of a CJK fallback font; null for another name.
const CIDFontInfo* cjkFontInfo(std::string_view fontName);
// The Helvetica CID record, from the installed Helvetica's metrics.
CIDFontInfo helveticaCIDFontInfo();
// The text of the identity ToUnicode CMap of the Helvetica CID font.
std::string identityToUnicodeCMap();

// The dictionary under the key, a new empty direct one when the key is
// absent; another kind is mvk::corrupt_data.
morvane::pdf::store::Dictionary getOrCreateSubDictionary(
    const morvane::pdf::store::Dictionary& dictionary, std::string_view key);
// The font dictionary of a font name for an appearance; none when the name
// is neither Helvetica nor a fallback name.
std::optional<morvane::pdf::store::Dictionary> getOrCreateDocumentFont(
    morvane::pdf::store::Store& store, std::string_view fontName, std::string_view encoding);
morvane::pdf::store::ObjectReference getOrCreateDocEncoding(morvane::pdf::store::Store& store);
bool hasDocEncodingDifferences(const morvane::pdf::store::Dictionary& font);
void writeType1FontDictionary(morvane::pdf::store::Store& store,
                              const morvane::pdf::store::Dictionary& font,
                              std::string_view fontName);
void writeType0FontDictionary(morvane::pdf::store::Store& store,
                              const morvane::pdf::store::Dictionary& font,
                              std::string_view fontName, std::string_view encoding);
void writeCIDFontDictionary(const morvane::pdf::store::Array& descendants,
                            const CIDFontInfo& info);
// Enters each font of the set, in ascending byte order, in the form's
// /Resources /Font.
void addFontResources(const morvane::pdf::store::Dictionary& form,
                      morvane::pdf::store::Store& store, const std::set<std::string>& fontNames);
// Enters one font in the stream's /Resources /Font (Resources must exist).
void addFontResource(const morvane::pdf::store::Dictionary& stream,
                     morvane::pdf::store::Store& store, std::string_view fontName);

}  // namespace empdf
