// UTF-8 <-> UTF-16 for the value runtime. Both directions count first and
// then write, so a string block is allocated once at its exact size.
//
// UTF-8 in: a sequence that is truncated or malformed (a stray continuation
// byte, a lead byte that cannot start a character, a continuation byte out of
// range, an overlong form, a surrogate, a value above U+10FFFF) becomes one
// U+FFFD for its longest valid prefix, and decoding resumes at the byte that
// broke it. Nothing is read past the end.
//
// UTF-16 in: a high surrogate joins only a following low one; otherwise the
// lone unit becomes U+FFFD and the next unit is read on its own. A high
// surrogate that ends the text is written as if 0xDC00 followed it.
#pragma once

#include <cstddef>
#include <cstdint>

namespace uft::utf {

inline constexpr char32_t kReplacement = 0xFFFD;

// Decodes one character at bytes[*position] (position < length) and
// advances the position past what it consumed.
char32_t decodeUTF8(const unsigned char* bytes, std::size_t length, std::size_t* position);

// UTF-16 units of the UTF-8 text; with out, also writes them.
std::size_t utf8ToUTF16(const char* bytes, std::size_t length, char16_t* out);

// UTF-8 bytes of the UTF-16 text; with out, also writes them.
std::size_t utf16ToUTF8(const char16_t* units, std::size_t count, char* out);

}  // namespace uft::utf
