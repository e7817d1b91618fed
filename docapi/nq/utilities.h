// The document API's small utility functions: URL encoding and decoding,
// base64 and percent decoding, date text, the process-wide property table,
// and the union of document rectangles.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "docapi/nq/string.h"

namespace nq {

// A rectangle of the document API: {xMin, yMin, xMax, yMax}.
struct DocRect {
  double xMin = 0;
  double yMin = 0;
  double xMax = 0;
  double yMax = 0;
};

// uft::URL::encode (without escaping "/" and ":") and uft::URL::decode of
// the text; the null string stays null.
String urlEncode(const String& text);
String urlDecode(const String& text);

// Standard base64 (RFC 4648): bytes outside the alphabet are skipped, "="
// ends the input. Returns the decoded length; bytes are written only below
// the capacity, so a capacity of 0 measures.
std::size_t base64Decode(std::string_view text, std::uint8_t* out, std::size_t capacity);

// "%" and two hexadecimal digits become one byte; a "%" not followed by two
// hexadecimal digits makes the text invalid (-1). Every other byte, "+"
// included, is copied. Returns the decoded length; bytes are written only
// below the capacity.
std::ptrdiff_t percentDecode(std::string_view text, std::uint8_t* out, std::size_t capacity);

// Milliseconds since 1970-01-01 UTC in the ISO form "2001-02-03T04:05:06Z".
String unixTimeToISOString(std::int64_t milliseconds);

// The process-wide property table (the viewer stores "product" and "jpeg";
// devices answer their property queries from it). Written at start-up,
// read later; a name never set gives the null string.
void setGlobalProperty(const String& name, const String& value);
String getGlobalProperty(const String& name);

// Grows target to include other. An other of zero width or height changes
// nothing; a target of zero width or height becomes other, edges ordered.
void unionRect(DocRect& target, const DocRect& other);

}  // namespace nq
