/*
 * Builds, compares, searches and converts the two string types, and parses numbers out of text.
 * New strings are made in two steps: a block is allocated with its length and closing NUL, then
 * the bytes are written and the kind is set from them, after which the block may be shared.
 * Methods that would change nothing hand back the same string instead of a copy. Searches pass a
 * view of the bytes to the text_search functions, and conversions between UTF-8 and UTF-16 run the
 * converter twice, first to measure and then to write.
 */
#include "docapi/uft/string.h"

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "docapi/uft/runtime.h"
#include "docapi/uft/runtime_impl.h"
#include "docapi/uft/string_buffer.h"
#include "docapi/uft/text_search.h"
#include "docapi/uft/utf.h"

namespace uft {

namespace detail {

BlockHeader* newStringBlock(std::size_t length) {
  // 21 is the 16-byte header plus the 5 bytes that word counts beyond the text: the 4-byte atom id
  // and the NUL.
  const std::size_t size = allocationSize(length, 21);
  BlockHeader* block = Runtime::current().allocateBlock(size);
  block->bits.store((kKindASCIIString << kKindShift) | 1, std::memory_order_relaxed);
  block->unused = 0;
  // stringLength takes the 5 off again: "abc" stores 8 and reads back as 3.
  block->word = length + 5;
  *reinterpret_cast<std::uint32_t*>(block->payload()) = 0;
  // Written here so that a caller who fills in the bytes later need not end the string itself.
  stringBytes(block)[length] = '\0';
  return block;
}

void setStringKind(BlockHeader* block) {
  const auto* bytes = reinterpret_cast<const unsigned char*>(stringBytes(block));
  const std::size_t length = stringLength(block);
  // The bytes are read as unsigned because a plain char may be signed, and then none would compare
  // as 0x80 or more. An empty string counts as ASCII.
  const bool ascii = std::all_of(bytes, bytes + length, [](unsigned char c) { return c < 0x80; });
  const std::uint32_t kind = ascii ? kKindASCIIString : kKindString;
  // Counting never touches the kind bits, and only the block's one holder
  // calls this.
  std::uint32_t old = block->bits.load(std::memory_order_relaxed);
  // Replaces the kind and keeps the count. A failed exchange reloads old, so the next try works
  // from the current count.
  while (!block->bits.compare_exchange_weak(old, (old & kCountMask) | (kind << kKindShift),
                                            std::memory_order_relaxed)) {
  }
}

String formatString(const char* format, ...) {
  char text[96];
  va_list arguments;
  va_start(arguments, format);
  const int n = std::vsnprintf(text, sizeof text, format, arguments);
  va_end(arguments);
  // vsnprintf returns the length the full text would have had, or a negative value on failure. The
  // clamp turns 200 into the 95 bytes that were really written, and a failure into the empty
  // string.
  return String(text, static_cast<std::size_t>(std::clamp(n, 0, int{sizeof text} - 1)));
}

}  // namespace detail

namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// Steps over an optional sign (end null: no bound); true for "-".
bool takeSign(const char*& p, const char* end) {
  // With no end, this reads *p at once, so such text must be NUL-terminated. A "+" is stepped over
  // too but returns false, the same as no sign.
  if ((end && p >= end) || (*p != '+' && *p != '-')) return false;
  return *p++ == '-';
}

}  // namespace

String::String(const char* text) {
  if (text) *this = String(text, std::strlen(text));
}

String::String(const char* bytes, std::size_t length) {
  BlockHeader* block = detail::newStringBlock(length);
  // Takes over the count of 1 that newStringBlock set, without adding another. A block's word is
  // its address plus 1.
  static_cast<Value&>(*this) = Value::adopt(reinterpret_cast<std::uintptr_t>(block) + 1);
  // With a null pointer the kind stays ASCII for now, which is why the caller has to call
  // finishNew after writing the bytes.
  if (bytes) {
    if (length) std::memcpy(detail::stringBytes(block), bytes, length);
    detail::setStringKind(block);
  }
}

String::String(const Value& value) { static_cast<Value&>(*this) = value.toString(); }

String String::fromInt(std::int32_t v) { return detail::formatString("%d", v); }
// "%g" keeps six significant digits, so 1234567 becomes "1.23457e+06"; the text does not always
// parse back to the same double.
String String::fromFloat(double v) { return detail::formatString("%g", v); }
String String::fromInt64(std::int64_t v) {
  return detail::formatString("%lld", static_cast<long long>(v));
}

String String::fromUTF16(const Value& utf16) {
  if (!utf16.isUTF16()) return String();
  const auto* units = reinterpret_cast<const char16_t*>(utf16.block()->payload());
  // word counts the closing zero unit as well: two units give 6 bytes, and 6 / 2 - 1 = 2.
  const std::size_t count = utf16.block()->word / 2 - 1;
  // The first pass has no output and only measures; the second writes into a block of exactly that
  // size, so both must see the same units.
  String result(nullptr, utf::utf16ToUTF8(units, count, nullptr));
  utf::utf16ToUTF8(units, count, result.mutableBytesOfNew());
  result.finishNew();
  return result;
}

String String::atom() const {
  if (isNull()) return String();
  return adoptString(Runtime::current().intern(*this));
}

String String::atomForId(std::uint32_t id) {
  return adoptString(Runtime::current().atomForId(id));
}

String String::toLowerASCII() const {
  const char* bytes = data();
  const std::size_t n = length();
  // A null string has an empty range, so it returns here and stays null. Bytes of multi-byte UTF-8
  // characters are never in A-Z and pass through unchanged.
  if (std::none_of(bytes, bytes + n, [](char c) { return c >= 'A' && c <= 'Z'; })) return *this;
  String lowered(nullptr, n);
  char* out = lowered.mutableBytesOfNew();
  for (std::size_t i = 0; i < n; ++i)
    out[i] = bytes[i] >= 'A' && bytes[i] <= 'Z' ? static_cast<char>(bytes[i] + 32) : bytes[i];
  lowered.finishNew();
  return lowered;
}

bool String::operator==(const String& other) const {
  if (word() == other.word()) return true;
  // Has to come before the length test, since null and "" both have length 0 but are not equal
  // here.
  if (isNull() || other.isNull()) return false;
  // A text has only one atom, so two atoms with different words must differ in text.
  if (isAtom() && other.isAtom()) return false;
  return length() == other.length() && std::memcmp(data(), other.data(), length()) == 0;
}

int String::compare(const char* other) const {
  const std::size_t n = length();
  const std::size_t m = other ? std::strlen(other) : 0;
  // Null on either side is read as "", so a null string equals "" through this route, unlike in
  // the comparison of two Strings.
  const int c = std::memcmp(c_str(), other ? other : "", std::min(n, m));
  if (c != 0) return c;
  // When this string is the shorter one, n - m wraps; the cast brings it back, so "ab" against
  // "abc" gives -1.
  return static_cast<std::int32_t>(n - m);
}

bool String::startsWith(const char* prefix) const {
  const std::size_t m = std::strlen(prefix);
  // The length test comes first so that memcmp does not run past the end. An empty prefix matches
  // any string, the null string included.
  return length() >= m && std::memcmp(c_str(), prefix, m) == 0;
}

bool String::startsWith(const String& prefix) const {
  const std::size_t m = prefix.length();
  return length() >= m && std::memcmp(c_str(), prefix.c_str(), m) == 0;
}

bool String::endsWith(const char* suffix) const {
  const std::size_t m = std::strlen(suffix);
  // The length test also keeps length() - m from wrapping below zero.
  return length() >= m && std::memcmp(c_str() + length() - m, suffix, m) == 0;
}

std::ptrdiff_t String::find(const char* pattern, std::ptrdiff_t start, std::ptrdiff_t end) const {
  return detail::findBytes(view(), pattern, start, end);
}

std::ptrdiff_t String::find(const char* pattern, std::size_t patternLength, std::ptrdiff_t start,
                            std::ptrdiff_t end) const {
  // The explicit length lets the pattern contain NUL bytes, which the overload above would stop
  // at.
  return detail::findBytes(view(), {pattern, patternLength}, start, end);
}

std::ptrdiff_t String::find(const String& pattern, std::ptrdiff_t start,
                            std::ptrdiff_t end) const {
  return detail::findBytes(view(), pattern.view(), start, end);
}

std::ptrdiff_t String::find(char byte, std::ptrdiff_t start, std::ptrdiff_t end) const {
  return detail::findBytes(view(), {&byte, 1}, start, end);
}

std::ptrdiff_t String::rfind(const char* pattern, std::ptrdiff_t end, std::ptrdiff_t limit) const {
  return detail::rfindBytes(view(), pattern, end, limit);
}

std::ptrdiff_t String::rfind(const char* pattern, std::size_t patternLength, std::ptrdiff_t end,
                             std::ptrdiff_t limit) const {
  return detail::rfindBytes(view(), {pattern, patternLength}, end, limit);
}

std::ptrdiff_t String::rfind(char byte, std::ptrdiff_t end, std::ptrdiff_t limit) const {
  return detail::rfindBytes(view(), {&byte, 1}, end, limit);
}

std::ptrdiff_t String::findFirstOf(const char* set, std::ptrdiff_t start,
                                   std::ptrdiff_t end) const {
  return detail::findFirstOfBytes(view(), set, start, end);
}

std::ptrdiff_t String::findLastOf(const char* set, std::ptrdiff_t start, std::ptrdiff_t end) const {
  return detail::findLastOfBytes(view(), set, start, end);
}

std::ptrdiff_t String::findFirstNotOf(const char* set, std::ptrdiff_t start,
                                      std::ptrdiff_t end) const {
  return detail::findFirstNotOfBytes(view(), set, start, end);
}

String String::replaceByte(char a, char b) const {
  const std::size_t n = length();
  const char* bytes = c_str();
  if (!std::memchr(bytes, a, n)) return *this;
  String replaced(nullptr, n);
  char* out = replaced.mutableBytesOfNew();
  for (std::size_t i = 0; i < n; ++i) out[i] = bytes[i] == a ? b : bytes[i];
  replaced.finishNew();
  return replaced;
}

String String::replaceAll(const String& pattern, const String& replacement) const {
  const std::size_t m = pattern.length();
  // An empty pattern would leave from where it is after a hit, so it is ruled out before the loop.
  if (m == 0) return *this;
  std::ptrdiff_t hit = find(pattern);
  if (hit < 0) return *this;
  // The room equals the present length, so the buffer need not grow unless the replacements make
  // the text longer.
  StringBuffer out(length());
  std::ptrdiff_t from = 0;
  while (hit >= 0) {
    out.append(c_str() + from, static_cast<std::size_t>(hit - from));
    out.append(replacement);
    // Resumes after the whole match, so matches never overlap: replacing "aa" by "b" in "aaa" hits
    // at 0, goes on from 2, finds nothing more and gives "ba".
    from = hit + static_cast<std::ptrdiff_t>(m);
    hit = find(pattern, from);
  }
  out.append(c_str() + from, length() - static_cast<std::size_t>(from));
  return out.toString();
}

double String::toFloat() const {
  double value = 0;
  const char* begin = c_str();
  // Text after the number is ignored, so "12px" gives 12.
  return parseNumber(begin, begin + length(), &value) == begin ? 0 : value;
}

UTF16String::UTF16String(const char* utf8) {
  if (utf8) *this = UTF16String(utf8, std::strlen(utf8));
}

UTF16String::UTF16String(const char* utf8, std::size_t length) {
  // Measures first, then writes into the new block through a const_cast; nobody else holds that
  // block yet.
  UTF16String units = fromUnits(nullptr, utf::utf8ToUTF16(utf8, length, nullptr));
  utf::utf8ToUTF16(utf8, length, const_cast<char16_t*>(units.data()));
  *this = std::move(units);
}

UTF16String UTF16String::fromUnits(const char16_t* units) {
  if (!units) return UTF16String();
  std::size_t count = 0;
  while (units[count]) ++count;
  return fromUnits(units, count);
}

UTF16String UTF16String::fromUnits(const char16_t* units, std::size_t count) {
  // Two bytes a unit plus two for the closing zero unit: 3 units give 8, the value kept in word
  // and halved again by length().
  const std::size_t bytes = detail::allocationSize(detail::arraySize(count, 2), 2);
  BlockHeader* block =
      Runtime::current().allocateBlock(detail::allocationSize(bytes, sizeof(BlockHeader)));
  block->bits.store((kKindUTF16 << kKindShift) | 1, std::memory_order_relaxed);
  block->unused = 0;
  block->word = bytes;
  auto* out = reinterpret_cast<char16_t*>(block->payload());
  if (units) {
    std::memcpy(out, units, count * 2);
  } else {
    std::memset(out, 0, count * 2);
  }
  out[count] = 0;
  UTF16String result;
  static_cast<Value&>(result) = Value::adopt(reinterpret_cast<std::uintptr_t>(block) + 1);
  return result;
}

const UTF16String& UTF16String::empty() noexcept { return RuntimeImpl::current().emptyUTF16(); }

const char* parseInt(const char* begin, const char* end, std::int32_t* out) {
  const char* p = begin;
  auto more = [&] { return end ? p < end : true; };
  const bool negative = takeSign(p, end);
  const char* digits = p;
  // Saturates: the magnitude stops at the limit of its sign.
  const std::int64_t limit = negative ? std::int64_t{2147483648} : std::int64_t{2147483647};
  std::int64_t value = 0;
  while (more() && isDigit(*p)) {
    // Clamping at every digit keeps value * 10 + 9 well inside 64 bits however many digits follow.
    // In "4294967297" the ninth digit leaves 429496729, and the tenth would give 4294967297, which
    // becomes 2147483647. Later digits are still consumed.
    value = std::min(value * 10 + (*p - '0'), limit);
    ++p;
  }
  // A lone sign is not consumed either: the result is begin, not the position after the sign.
  if (p == digits) return begin;
  *out = static_cast<std::int32_t>(negative ? -value : value);
  return p;
}

const char* parseNumber(const char* begin, const char* end, double* out) {
  static constexpr double kNegativePowers[] = {1e0, 1e-1, 1e-2, 1e-3, 1e-4, 1e-5,
                                               1e-6, 1e-7, 1e-8, 1e-9, 1e-10};
  const char* p = begin;
  auto more = [&] { return end ? p < end : true; };
  const bool negative = takeSign(p, end);
  const char* mantissa = p;
  int digits = 0, fractionDigits = 0;
  bool point = false;
  // This pass only finds where the mantissa ends and counts its digits; a second point ends it.
  // "5." and ".5" are accepted, "." alone is not.
  for (; more(); ++p) {
    if (isDigit(*p)) {
      ++digits;
      if (point) ++fractionDigits;
    } else if (*p == '.' && !point) {
      point = true;
    } else {
      break;
    }
  }
  if (digits == 0) return begin;
  double value;
  // Fewer than 10 characters means at most 9 digits, so the whole number is exact and the table
  // covers every possible count of fraction digits. "12.5" gives 125 * 1e-1 = 12.5.
  if (p - begin < 10) {
    std::int64_t whole = 0;
    for (const char* q = mantissa; q < p; ++q)
      if (*q != '.') whole = whole * 10 + (*q - '0');
    value = static_cast<double>(whole) * kNegativePowers[fractionDigits];
  } else {
    double sum = 0, scale = 1;
    // Longer mantissas are summed as doubles from the last digit back, skipping the point, and
    // then divided: "1234567.125" gives 1234567125 / 10^3.
    for (const char* q = p; q-- > mantissa;) {
      if (*q == '.') continue;
      sum += (*q - '0') * scale;
      scale *= 10;
    }
    value = sum / std::pow(10.0, fractionDigits);
  }
  if (negative) value = -value;
  if (more() && (*p == 'e' || *p == 'E')) {
    std::int32_t exponent = 0;
    const char* after = parseInt(p + 1, end, &exponent);
    // Without digits after the e, p stays on it: "2em" gives 2 and stops at the e, while "2e3"
    // gives 2000.
    if (after != p + 1) {
      value *= std::pow(10.0, exponent);
      p = after;
    }
  }
  *out = value;
  return p;
}

}  // namespace uft
