// uft::StringBuffer: the runtime's text builder and cheap substring. A
// struct value (type "StringBuffer") covering a byte range inside an owner:
// usually a string block, sometimes a byte buffer (pinned while covered, so
// its bytes stay put). Substrings, tails and trims share the owner; building
// text ends by taking the string form (toString).
//
// The owner's bytes are edited in place only when this buffer is their only
// holder (a string that is not an atom, or a writable, resizable buffer);
// otherwise an edit first copies the range into a fresh string with room for
// half again the length asked for. Copies of a string buffer share the
// owner, so editing one copy leaves the others' text unchanged.
//
// Indices given to constructors, substring and replace must lie within the
// covered range; they are not checked.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "docapi/uft/string.h"
#include "docapi/uft/value.h"

namespace uft {

// The data of a "StringBuffer" (24 bytes).
struct StringBufferData {
  Value owner;
  const char* data;
  std::size_t length;
};
static_assert(sizeof(StringBufferData) == 24);

class StringBuffer : public Value {
 public:
  StringBuffer() = default;
  // An empty buffer whose owner is a new string with room for that many
  // bytes.
  explicit StringBuffer(std::size_t room);
  // The whole string; from a start index; [start, end) with end -1 for the
  // string's end.
  explicit StringBuffer(const String& string);
  StringBuffer(const String& string, std::size_t start);
  StringBuffer(const String& string, std::size_t start, std::ptrdiff_t end);
  // length bytes at data inside owner (a string or a buffer value).
  StringBuffer(const Value& owner, const char* data, std::size_t length);
  // The value itself when it is a string buffer, else null.
  static StringBuffer fromValue(const Value& value);

  const char* data() const { return isNull() ? nullptr : fields().data; }
  std::size_t length() const { return isNull() ? 0 : fields().length; }
  std::string_view view() const { return {isNull() ? "" : fields().data, length()}; }
  const Value& owner() const { return fields().owner; }

  // The owner itself when it is a plain string covered exactly, else a new
  // string of the covered bytes.
  String toString() const;
  // NUL-terminated text: the data itself when the owner is a string and a
  // NUL follows the range; otherwise the owner is replaced by a string of
  // exactly the range.
  const char* c_str();

  // The index moved forward over UTF-8 continuation bytes.
  std::size_t nextCharBoundary(std::size_t index) const;
  // Both ends moved forward to character starts (end -1: the length).
  StringBuffer substring(std::size_t start, std::ptrdiff_t end = -1) const;
  // From the index to the end (empty past the end), without adjustment.
  StringBuffer tail(std::size_t index) const;
  // Without leading and trailing space, tab, line feed, vertical tab, form
  // feed and carriage return.
  StringBuffer trim() const;

  std::ptrdiff_t find(const char* pattern, std::ptrdiff_t start = 0) const;
  std::ptrdiff_t find(char byte, std::ptrdiff_t start = 0) const;
  std::ptrdiff_t rfind(const StringBuffer& pattern, std::ptrdiff_t end = -1,
                       std::ptrdiff_t limit = 0) const;
  std::ptrdiff_t rfind(const char* pattern, std::ptrdiff_t end = -1,
                       std::ptrdiff_t limit = 0) const;
  std::ptrdiff_t rfind(char byte, std::ptrdiff_t end = -1, std::ptrdiff_t limit = 0) const;
  std::ptrdiff_t findFirstOf(const char* set, std::ptrdiff_t start = 0,
                             std::ptrdiff_t end = -1) const;
  std::ptrdiff_t findLastOf(const char* set, std::ptrdiff_t start = 0,
                            std::ptrdiff_t end = -1) const;
  bool startsWith(const char* prefix) const;

  // Makes the covered range writable and newLength long; returns its first
  // byte. Bytes past the old length are undefined until written.
  char* resize(std::size_t newLength);

  void append(const String& string);  // null appends "null"
  void append(const char* text);
  void append(const char* bytes, std::size_t length);
  void append(char byte);
  void append(std::int32_t value);  // "%d"
  void append(double value);        // "%g"
  void append(const StringBuffer& other);  // null appends "null"
  // A string buffer appends its range, anything else its string form.
  void append(const Value& value);

  // Replaces bytes [start, end) (end -1: the length); the tail follows the
  // new bytes.
  void replace(std::size_t start, std::ptrdiff_t end, const char* text);  // null: empty
  void replace(std::size_t start, std::ptrdiff_t end, const String& text);
  void replace(std::size_t start, std::ptrdiff_t end, const StringBuffer& text);

 private:
  StringBufferData& fields() const { return *static_cast<StringBufferData*>(structData()); }
  void replaceBytes(std::size_t start, std::ptrdiff_t end, const char* bytes, std::size_t n);
};

// Concatenation: a string buffer over the first string with the second
// appended (take its string form for a String).
StringBuffer operator+(const String& a, const String& b);
StringBuffer operator+(const String& a, const char* b);
StringBuffer operator+(const String& a, std::int32_t b);

}  // namespace uft
