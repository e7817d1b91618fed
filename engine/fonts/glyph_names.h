// Glyph names to Unicode: the standard list of PostScript glyph names, the
// Zapf Dingbats names ("a1" to "a191") and the supplement of names used by
// TeX fonts, each a table sorted by name and searched by binary search; and
// the "uniXXXX" and "uXXXX" forms. Fonts name their glyphs; text extraction,
// platform-font substitution and ToUnicode maps need the characters.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace morvane::fonts {

// One row of a name table: a NUL-terminated glyph name and its value.
struct GlyphNameRecord {
  const char* name;
  std::uint16_t value;
};

// Binary search of count records sorted by name in byte (strcmp) order; the
// matching record, or null. A null table gives null.
const GlyphNameRecord* FindInNameTable(const GlyphNameRecord* table, std::string_view name,
                                       std::size_t count);

// The three lists, each sorted by name. The first two are generated at build
// time from Debian's aglfn package; the TeX list is committed data.
std::span<const GlyphNameRecord> StandardGlyphList();     // 4,200 names
std::span<const GlyphNameRecord> ZapfDingbatsGlyphList();  // 201 names
std::span<const GlyphNameRecord> TexGlyphList();           // 262 names

}  // namespace morvane::fonts

namespace morvane::pdf::text {

// The Unicode value of a glyph name: the Zapf Dingbats list first when asked
// (text in ZapfDingbats), then the standard list, then the TeX supplement;
// then "uni" + exactly four hexadecimal digits (any value), or "u" + exactly
// four hexadecimal digits outside the surrogates. Anything else (longer
// forms, several code points, suffixes such as ".sc") has none.
std::optional<std::uint16_t> GlyphNameToUnicode(std::string_view name, bool include_zapf_dingbats);

// The characters a glyph name stands for in text, as the glyph-list rules
// read names: the part before the first period ("one.oldstyle", "a.sc"),
// split at underscores into components ("f_f_i"), each by
// GlyphNameToUnicode, or "uni" followed by groups of four hexadecimal
// digits, or "u" followed by five or six; surrogates stand for nothing. A
// component without a value adds nothing; empty when nothing maps.
std::u32string GlyphNameToText(std::string_view name, bool include_zapf_dingbats);

}  // namespace morvane::pdf::text
