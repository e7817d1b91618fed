// The predefined simple-font encodings by name, as the PDF specification's
// character-set annex gives them: 256 glyph names per encoding (null for an
// unassigned code), and the code-to-Unicode tables of the three encodings
// that have one. Simple fonts start their code-to-glyph table from these
// (simple_glyph_info.h); fonts drawn by a platform font through Unicode use
// the Unicode tables.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace morvane::pdf::text {

using EncodingNames = std::array<const char*, 256>;

// StandardEncoding (the Type 1 standard, that of CFF's Standard Encoding),
// MacRomanEncoding (without the Mac OS symbols PDF does not encode: 0xAD
// notequal, 0xB0 infinity, ...), WinAnsiEncoding (with the annex's notes:
// 127, 129, 141, 143, 144 and 157 "bullet", 160 "space", 173 "hyphen") and
// MacExpertEncoding.
const EncodingNames& StandardEncoding();
const EncodingNames& MacRomanEncoding();
const EncodingNames& WinAnsiEncoding();
const EncodingNames& MacExpertEncoding();

// The names table of "StandardEncoding", "MacRomanEncoding",
// "MacExpertEncoding", "WinAnsiEncoding" or "PDFDocEncoding" (which simple
// fonts read as WinAnsiEncoding); null for any other name.
const EncodingNames* GetPredefinedEncoding(std::string_view name);

// 256 UTF-16 values by code (0 for unassigned codes and codes 0 to 31) for
// "MacRomanEncoding", "WinAnsiEncoding" and "MacExpertEncoding" (exact
// names); null for any other. MacExpertEncoding maps the small capitals at
// 0x61 to 0x7A to "a" to "z", and its other glyphs to the standard glyph
// list's values (private-use values for the expert-only glyphs).
const std::uint16_t* GetEncodingUnicodeTable(std::string_view name);

}  // namespace morvane::pdf::text
