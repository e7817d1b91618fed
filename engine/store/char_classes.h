// The character classes of PDF syntax: one entry per byte value, shared by
// every reader of PDF syntax (the lexer and its token readers, the
// cross-reference reader, repair, the content-stream parser). A byte is in
// a class when its entry has the class's bit.
#pragma once

#include <cstdint>

#include "engine/foundation/data_io/buffered_stream.h"

namespace morvane::pdf::store {

inline constexpr int kWhiteSpace = 1;
inline constexpr int kDelimiter = 2;
inline constexpr int kNotDecimalDigit = 4;
// Neither a hexadecimal digit nor white space.
inline constexpr int kEndsHexRun = 8;
// Parentheses and the backslash.
inline constexpr int kLiteralStringSpecial = 16;
inline constexpr int kOctalDigit = 32;
inline constexpr int kEndOfLine = 64;
// What ends a token: white space or a delimiter.
inline constexpr int kTokenEnd = kWhiteSpace | kDelimiter;

namespace char_classes_detail {

constexpr data_io::CharClassTable MakeCharClasses() {
  data_io::CharClassTable t{};
  // Every byte not named below: other control bytes, other letters, other
  // punctuation, 0x80 to 0xFE.
  for (int c = 0; c < 256; ++c) t[c] = kNotDecimalDigit | kEndsHexRun;
  for (int c : {0x00, 0x09, 0x0C, 0x20}) t[c] = kWhiteSpace | kNotDecimalDigit;
  for (int c : {0x0A, 0x0D}) t[c] = kWhiteSpace | kNotDecimalDigit | kEndOfLine;
  for (char c : {'%', '/', '<', '>', '[', ']', '{', '}'})
    t[static_cast<std::uint8_t>(c)] = kDelimiter | kNotDecimalDigit | kEndsHexRun;
  for (char c : {'(', ')'})
    t[static_cast<std::uint8_t>(c)] =
        kDelimiter | kNotDecimalDigit | kEndsHexRun | kLiteralStringSpecial;
  t['\\'] = kNotDecimalDigit | kEndsHexRun | kLiteralStringSpecial;  // not a delimiter
  for (int c = '0'; c <= '7'; ++c) t[c] = kOctalDigit;
  t['8'] = 0;
  t['9'] = 0;
  for (int c = 'A'; c <= 'F'; ++c) t[c] = kNotDecimalDigit;
  for (int c = 'a'; c <= 'f'; ++c) t[c] = kNotDecimalDigit;
  t[0xFF] = kNotDecimalDigit;  // counts as a hexadecimal letter
  return t;
}

}  // namespace char_classes_detail

inline constexpr data_io::CharClassTable kCharClasses = char_classes_detail::MakeCharClasses();

constexpr bool HasClass(std::uint8_t c, int mask) { return (kCharClasses[c] & mask) != 0; }

constexpr bool IsDecimalDigit(std::uint8_t c) { return c >= '0' && c <= '9'; }

// The byte at the stream's position, which the caller knows is there.
inline std::uint8_t CursorByte(data_io::BufferedStream& stream) {
  const std::uint8_t* p;
  stream.Peek(p, 1);
  return *p;
}

// A hexadecimal digit (0xFF included) for hexadecimal strings and "#"
// escapes of names.
constexpr bool IsHexDigit(std::uint8_t c) { return !HasClass(c, kEndsHexRun | kWhiteSpace); }

// c − 0x30 for "0" to "9", else (c OR 0x60) − 0x57, so that "A" and "a" are
// 10; the caller truncates the result to the byte it builds.
constexpr int HexDigitValue(std::uint8_t c) {
  return c >= '0' && c <= '9' ? c - 0x30 : (c | 0x60) - 0x57;
}

}  // namespace morvane::pdf::store
