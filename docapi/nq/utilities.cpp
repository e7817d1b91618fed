/*
 * Converts text, dates and rectangles for the document API and keeps one property table for the
 * whole process. The string functions hand their work to uft and wrap the result again, with null
 * input to the URL functions and the property lookup answered before uft is called. Both byte
 * decoders go on counting once the output is full, so one function serves to measure and to write.
 */
#include "docapi/nq/utilities.h"

#include <algorithm>

#include "docapi/uft/date.h"
#include "docapi/uft/dict.h"
#include "docapi/uft/url.h"

namespace nq {
namespace {

int base64Value(unsigned char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '+') return 62;
  if (c == '/') return 63;
  return -1;
}

int hexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

uft::Dict& propertyTable() {
  // Built on the first call, so a property can be set during static initialisation without
  // depending on the order of files.
  static uft::Dict table = uft::Dict::create(1);
  return table;
}

}  // namespace

String urlEncode(const String& text) {
  if (text.isNull()) return String();
  return String(uft::URL::encode(text.toUFTString()));
}

String urlDecode(const String& text) {
  if (text.isNull()) return String();
  return String(uft::URL::decode(text.toUFTString()));
}

std::size_t base64Decode(std::string_view text, std::uint8_t* out, std::size_t capacity) {
  std::size_t count = 0;
  std::uint32_t bits = 0;
  int held = 0;
  for (const unsigned char c : text) {
    if (c == '=') break;
    const int v = base64Value(c);
    if (v < 0) continue;
    // For "TWFu", T (19) and W (22) make 19 * 64 + 22 = 1238 with 12 bits held. Shifting out the
    // lower 4 gives 77, "M", and those 4 bits wait for the next character.
    bits = (bits << 6) | static_cast<std::uint32_t>(v);
    held += 6;
    if (held >= 8) {
      held -= 8;
      if (count < capacity) out[count] = static_cast<std::uint8_t>(bits >> held);
      ++count;
      // Drops the bits already written, so the accumulator cannot overflow on long input. Fewer
      // than 8 bits left at the end produce no byte.
      bits &= (1u << held) - 1;
    }
  }
  return count;
}

std::ptrdiff_t percentDecode(std::string_view text, std::uint8_t* out, std::size_t capacity) {
  std::size_t count = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    std::uint8_t byte = static_cast<std::uint8_t>(text[i]);
    if (text[i] == '%') {
      const int high = i + 1 < text.size() ? hexDigit(text[i + 1]) : -1;
      const int low = i + 2 < text.size() ? hexDigit(text[i + 2]) : -1;
      // Bytes decoded before the bad escape may already be in out, so its content means nothing
      // after -1.
      if (high < 0 || low < 0) return -1;
      byte = static_cast<std::uint8_t>(high * 16 + low);
      i += 2;
    }
    if (count < capacity) out[count] = byte;
    ++count;
  }
  return static_cast<std::ptrdiff_t>(count);
}

String unixTimeToISOString(std::int64_t milliseconds) {
  return String(uft::Date::toISOString(milliseconds + uft::Date::unixEpoch()));
}

void setGlobalProperty(const String& name, const String& value) {
  propertyTable().set(name.toUFTString().atom(), value.toUFTString());
}

String getGlobalProperty(const String& name) {
  if (name.isNull()) return String();
  return String(uft::String::adoptString(
      uft::Value(propertyTable().get(name.toUFTString().atom()))));
}

void unionRect(DocRect& target, const DocRect& other) {
  if (other.xMax == other.xMin || other.yMax == other.yMin) return;
  // An empty target is replaced, not merged: min and max would otherwise stretch the result to its
  // corner, such as the origin of a default DocRect.
  if (target.xMax == target.xMin || target.yMax == target.yMin) {
    target.xMin = std::min(other.xMin, other.xMax);
    target.xMax = std::max(other.xMin, other.xMax);
    target.yMin = std::min(other.yMin, other.yMax);
    target.yMax = std::max(other.yMin, other.yMax);
    return;
  }
  target.xMin = std::min(target.xMin, other.xMin);
  target.yMin = std::min(target.yMin, other.yMin);
  target.xMax = std::max(target.xMax, other.xMax);
  target.yMax = std::max(target.yMax, other.yMax);
}

}  // namespace nq
