// Base64 (RFC 4648's alphabet, padded, no line breaks) for the search
// results' identifiers, which travel as D-Bus strings.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace platform::search {

std::string Base64Encode(std::string_view bytes);
// Nothing for text that is not exactly such an encoding (a stray
// character, missing or misplaced padding, bits left over).
std::optional<std::string> Base64Decode(std::string_view text);

}  // namespace platform::search
