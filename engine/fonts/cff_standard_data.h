// The predefined data of the Compact Font Format, as its published
// specification gives them: the 391 standard strings (string ids 0 to 390,
// shared by every CFF font and never stored in one), the Standard and Expert
// encodings (code to string id) and the three predefined charsets (glyph to
// string id). The PDF layer reads the Standard Encoding's glyph names from
// here too.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace morvane::fonts::parsers {

inline constexpr std::uint32_t kStandardStringCount = 391;

// The standard string of an id below 391, else null.
const char* StandardString(std::uint32_t sid);

// The id of a standard string, by exact name.
std::optional<std::uint16_t> FindStandardString(std::string_view name);

// The string id a predefined encoding assigns to a code; 0 (".notdef") for
// codes it leaves unassigned.
std::uint16_t StandardEncodingSid(std::uint8_t code);
std::uint16_t ExpertEncodingSid(std::uint8_t code);

// The string ids of the predefined charsets, indexed by glyph (glyph 0 is
// ".notdef"): ISOAdobe holds ids 0 to 228 in order; Expert 166 glyphs;
// ExpertSubset 87.
std::span<const std::uint16_t> ExpertCharsetSids();
std::span<const std::uint16_t> ExpertSubsetCharsetSids();
inline constexpr std::uint32_t kIsoAdobeCharsetCount = 229;

}  // namespace morvane::fonts::parsers
