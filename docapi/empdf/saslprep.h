// SASLprep (RFC 4013), the stringprep profile AES-256 passwords go through
// before they are hashed: a password typed in one form of a character
// (composed, decomposed, a compatibility form) gives the bytes a writer
// that prepared another form stored.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace empdf {

// The UTF-8 text prepared as a query string: non-ASCII spaces become
// U+0020, the characters commonly mapped to nothing go, the rest is
// normalised to NFKC (over Unicode 3.2; later characters stay as they
// are). Empty when the text is no UTF-8, holds a prohibited character
// (controls, private use, non-characters, tags...) or mixes right-to-left
// and left-to-right characters against the bidirectional rule.
std::optional<std::string> saslprep(std::string_view utf8);

}  // namespace empdf
