/*
 * Converts between UTF-8 and UTF-16 one character at a time, replacing what is malformed instead
 * of failing. Each converter runs the same loop whether or not it has an output buffer, so a
 * counting call and the writing call after it agree on the size. The buffer is not bounds-checked:
 * the caller must size it from the count.
 */
#include "docapi/uft/utf.h"

namespace uft::utf {
namespace {

// With a null out it only returns the length. The caller passes no surrogates and nothing above
// U+10FFFF, as neither is checked here.
std::size_t writeUTF8(char32_t c, char* out) {
  if (c < 0x80) {
    if (out) out[0] = static_cast<char>(c);
    return 1;
  }
  if (c < 0x800) {
    if (out) {
      out[0] = static_cast<char>(0xC0 | (c >> 6));
      out[1] = static_cast<char>(0x80 | (c & 0x3F));
    }
    return 2;
  }
  if (c < 0x10000) {
    if (out) {
      out[0] = static_cast<char>(0xE0 | (c >> 12));
      out[1] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out[2] = static_cast<char>(0x80 | (c & 0x3F));
    }
    return 3;
  }
  if (out) {
    out[0] = static_cast<char>(0xF0 | (c >> 18));
    out[1] = static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out[2] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out[3] = static_cast<char>(0x80 | (c & 0x3F));
  }
  return 4;
}

}  // namespace

char32_t decodeUTF8(const unsigned char* bytes, std::size_t length, std::size_t* position) {
  std::size_t i = *position;
  const unsigned char lead = bytes[i++];
  *position = i;
  if (lead < 0x80) return lead;
  // The continuation bytes a lead takes, and the range its first one must
  // lie in (which excludes overlong forms, surrogates and values above
  // U+10FFFF).
  int more;
  // These bounds hold for the first continuation byte and are widened again after it. E0 80 would
  // be overlong, ED A0 starts a surrogate, F0 80 is overlong, and F4 90 exceeds U+10FFFF.
  unsigned char low = 0x80, high = 0xBF;
  char32_t c;
  if (lead < 0xC2) {
    return kReplacement;  // a continuation byte, or an overlong two-byte lead
  } else if (lead < 0xE0) {
    more = 1;
    c = lead & 0x1F;
  } else if (lead < 0xF0) {
    more = 2;
    c = lead & 0x0F;
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;
  } else if (lead < 0xF5) {
    more = 3;
    c = lead & 0x07;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  } else {
    return kReplacement;
  }
  for (int k = 0; k < more; ++k) {
    // The offending byte is not consumed: E2 82 "z" gives one U+FFFD and leaves the position at
    // "z". The length test comes first, so no byte past the end is read.
    if (i >= length || bytes[i] < low || bytes[i] > high) {
      *position = i;
      return kReplacement;
    }
    // For E2 82 AC, c goes from 0x2 to 0x82 to 0x20AC.
    c = (c << 6) | (bytes[i++] & 0x3F);
    low = 0x80;
    high = 0xBF;
  }
  *position = i;
  return c;
}

std::size_t utf8ToUTF16(const char* text, std::size_t length, char16_t* out) {
  const auto* bytes = reinterpret_cast<const unsigned char*>(text);
  std::size_t units = 0;
  std::size_t i = 0;
  while (i < length) {
    const char32_t c = decodeUTF8(bytes, length, &i);
    if (c < 0x10000) {
      if (out) out[units] = static_cast<char16_t>(c);
      ++units;
    } else {
      if (out) {
        // U+1F600 less 0x10000 is 0xF600, which splits into D83D and DE00. The low unit can use c
        // itself, since the subtraction leaves the lowest ten bits alone.
        out[units] = static_cast<char16_t>(0xD800 | ((c - 0x10000) >> 10));
        out[units + 1] = static_cast<char16_t>(0xDC00 | (c & 0x3FF));
      }
      units += 2;
    }
  }
  return units;
}

std::size_t utf16ToUTF8(const char16_t* units, std::size_t count, char* out) {
  std::size_t bytes = 0;
  std::size_t i = 0;
  while (i < count) {
    const char16_t u = units[i++];
    char32_t c = u;
    if (u >= 0xD800 && u <= 0xDBFF) {
      if (i == count) {
        // A high surrogate that ends the text stands for its pair with
        // 0xDC00.
        c = (((char32_t{u} << 10) & 0xFFFFF) | (0xDC00 & 0x3FF)) + 0x10000;
      } else if (units[i] >= 0xDC00 && units[i] <= 0xDFFF) {
        // The mask removes the surrogate marker bits: D83D gives 0xF400, DE00 adds 0x200, and
        // 0x10000 on top makes U+1F600.
        c = (((char32_t{u} << 10) & 0xFFFFF) | (units[i] & 0x3FF)) + 0x10000;
        ++i;
      } else {
        // The next unit is left unread, so a letter or another high surrogate after this one is
        // still converted.
        c = kReplacement;
      }
    } else if (u >= 0xDC00 && u <= 0xDFFF) {
      c = kReplacement;
    }
    bytes += writeUTF8(c, out ? out + bytes : nullptr);
  }
  return bytes;
}

}  // namespace uft::utf
