// uft::String: the runtime's immutable, counted byte string (UTF-8 by
// convention), and uft::UTF16String, its UTF-16 sibling.
//
// A string block (kind 0 or 1) holds {header, size = 4 + length + 1, 32-bit
// atom id, the bytes, a NUL}; kind 1 when every byte is below 0x80, else 0.
// Any string can be interned into an atom: the one block that stands for its
// text, with a small integer id. Atoms compare by word, so dictionaries and
// type look-ups never read their bytes. A UTF-16 block (kind 3) holds
// {header, size = 2 * units + 2, the units, a 0 unit}.
//
// Searches take byte indices; an end of -1 means the string's end, and -1
// as a result means not found.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "docapi/uft/value.h"

namespace uft {

class String;
class StringBuffer;

namespace detail {
// The fields of a string block.
inline std::atomic_ref<std::uint32_t> atomIdOf(BlockHeader* block) {
  return std::atomic_ref<std::uint32_t>(*reinterpret_cast<std::uint32_t*>(block->payload()));
}
inline char* stringBytes(BlockHeader* block) {
  return reinterpret_cast<char*>(block->payload()) + 4;
}
inline std::size_t stringLength(const BlockHeader* block) {
  return static_cast<std::size_t>(block->word) - 5;
}
// A new string block of length bytes (count 1, kind 1, not interned, a NUL
// after the bytes); the caller writes the bytes and then sets the kind.
BlockHeader* newStringBlock(std::size_t length);
// Kind 0 when any of the block's bytes is >= 0x80, else 1. Only for a block
// nobody else can see yet, or one its only holder edits.
void setStringKind(BlockHeader* block);
// printf into a new string (at most 95 bytes).
String formatString(const char* format, ...) __attribute__((format(printf, 1, 2)));
}  // namespace detail

class String : public Value {
 public:
  String() = default;
  // From a NUL-terminated string; a null pointer gives the null string.
  String(const char* text);  // NOLINT(google-explicit-constructor)
  // From a byte range. A null pointer leaves length bytes for the caller to
  // fill through mutableBytesOfNew (then call finishNew).
  String(const char* bytes, std::size_t length);
  explicit String(std::string_view bytes) : String(bytes.data(), bytes.size()) {}
  // The value's string form (Value::toString): a string value is shared.
  explicit String(const Value& value);

  static String fromInt(std::int32_t v);   // "%d"
  static String fromFloat(double v);       // "%g"
  static String fromInt64(std::int64_t v);  // "%lld"
  // The UTF-8 form of a UTF-16 string value.
  static String fromUTF16(const Value& utf16);

  // Bytes of a string built from a null pointer, and the kind fix-up once
  // they are written.
  char* mutableBytesOfNew() { return detail::stringBytes(block()); }
  void finishNew() { detail::setStringKind(block()); }

  // Null for the null string.
  const char* data() const { return isNull() ? nullptr : detail::stringBytes(block()); }
  // NUL-terminated; "" for the null string.
  const char* c_str() const { return isNull() ? "" : detail::stringBytes(block()); }
  std::size_t length() const { return isNull() ? 0 : detail::stringLength(block()); }
  bool isEmpty() const { return length() == 0; }
  std::string_view view() const { return {c_str(), length()}; }

  // Atoms.
  bool isAtom() const { return !isNull() && atomId() != 0; }
  std::uint32_t atomId() const {
    return isNull() ? 0 : detail::atomIdOf(block()).load(std::memory_order_relaxed);
  }
  // The atom for this text: this block when it is one already, else the
  // existing atom with the same bytes, else this block becomes the atom.
  String atom() const;
  // 0 gives null; 1 to 1,439 the compiled-in atoms; a live dynamic id its
  // atom; any other id null.
  static String atomForId(std::uint32_t id);

  // The same string when it holds no byte A-Z, else a copy with those
  // lowered.
  String toLowerASCII() const;

  // The same block: equal; two different atoms: unequal without reading;
  // else equal sizes and bytes.
  bool operator==(const String& other) const;
  // Bytewise unsigned over the shorter length, then the length difference.
  int compare(const char* other) const;
  bool operator==(const char* other) const { return compare(other) == 0; }

  bool startsWith(const char* prefix) const;
  bool startsWith(const String& prefix) const;
  bool endsWith(const char* suffix) const;

  std::ptrdiff_t find(const char* pattern, std::ptrdiff_t start = 0,
                      std::ptrdiff_t end = -1) const;
  std::ptrdiff_t find(const char* pattern, std::size_t patternLength, std::ptrdiff_t start,
                      std::ptrdiff_t end) const;
  std::ptrdiff_t find(const String& pattern, std::ptrdiff_t start = 0,
                      std::ptrdiff_t end = -1) const;
  std::ptrdiff_t find(char byte, std::ptrdiff_t start = 0, std::ptrdiff_t end = -1) const;
  // The last index <= end - pattern length and >= limit.
  std::ptrdiff_t rfind(const char* pattern, std::ptrdiff_t end = -1,
                       std::ptrdiff_t limit = 0) const;
  std::ptrdiff_t rfind(const char* pattern, std::size_t patternLength, std::ptrdiff_t end,
                       std::ptrdiff_t limit) const;
  std::ptrdiff_t rfind(char byte, std::ptrdiff_t end = -1, std::ptrdiff_t limit = 0) const;
  std::ptrdiff_t findFirstOf(const char* set, std::ptrdiff_t start = 0,
                             std::ptrdiff_t end = -1) const;
  std::ptrdiff_t findLastOf(const char* set, std::ptrdiff_t start = 0,
                            std::ptrdiff_t end = -1) const;
  std::ptrdiff_t findFirstNotOf(const char* set, std::ptrdiff_t start = 0,
                                std::ptrdiff_t end = -1) const;

  // The same string when a does not occur, else a new one.
  String replaceByte(char a, char b) const;
  // Left to right, non-overlapping; the same string when the pattern does
  // not occur. A null replacement inserts "null".
  String replaceAll(const String& pattern, const String& replacement) const;

  // The number the whole text parses to (parseNumber), 0 when none.
  double toFloat() const;

  // Takes over a value known to hold a plain string or null.
  static String adoptString(Value&& value) {
    String s;
    static_cast<Value&>(s) = std::move(value);
    return s;
  }
};

class UTF16String : public Value {
 public:
  UTF16String() = default;
  // UTF-8 to UTF-16. Malformed or truncated sequences become U+FFFD; nothing
  // is read past the end.
  explicit UTF16String(const char* utf8);
  UTF16String(const char* utf8, std::size_t length);
  // A NUL-terminated unit array (null pointer: null).
  static UTF16String fromUnits(const char16_t* units);
  // A counted array (null pointer: that many zero units).
  static UTF16String fromUnits(const char16_t* units, std::size_t count);
  // The process-wide empty UTF-16 string.
  static const UTF16String& empty() noexcept;

  const char16_t* data() const {
    return isNull() ? nullptr : reinterpret_cast<const char16_t*>(block()->payload());
  }
  std::size_t length() const { return isNull() ? 0 : block()->word / 2 - 1; }
  std::u16string_view view() const { return {data(), length()}; }
};

// Parses an integer: optional sign, then at least one digit. Returns the
// position after what it consumed; with no digit, begin, and out is not
// written. end may be null (stop at the first non-digit). Values beyond the
// 32-bit range saturate at INT32_MIN / INT32_MAX (a typed "4294967297" must
// not become 1).
const char* parseInt(const char* begin, const char* end, std::int32_t* out);
// Parses a decimal number with an optional exponent into a double; the
// position after it, or begin with no digit. An exponent that is not an
// integer is not consumed (the position is that of the e).
const char* parseNumber(const char* begin, const char* end, double* out);

}  // namespace uft
