// URL text as the file service's clients build it: a relative reference
// resolved against a base URL (RFC 3986 section 5.2, the way a browser or
// Python's urljoin resolves it), and an id or key made into exactly one
// path segment, so that a "/", "?", "#" or ".." inside it can never point
// an authorised request somewhere else.
#pragma once

#include <string>
#include <string_view>

namespace folivo {

// The reference resolved against base; the reference itself when it is
// absolute, base itself when the reference is empty.
std::string ResolveURLReference(std::string_view base, std::string_view reference);

// Every byte but letters, digits and "-._~" percent-encoded, and the dots
// of a "." or ".." segment too; an empty text stays empty.
std::string URLPathSegment(std::string_view text);

}  // namespace folivo
