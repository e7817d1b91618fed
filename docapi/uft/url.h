// uft::URL: a parsed URL as a value (struct type "URL"). Every text part is
// an atom, the empty string when absent (the scheme is null for a URL
// without one); path, params and fragment are percent-decoded, the query is
// kept as written. The URL's text form (without fragment) is kept with it.
//
// Parsing never fails: unusable input is a URL without scheme whose path is
// the decoded input. Decoding keeps "+" as "+" (file:///docs/a+b.pdf names
// /docs/a+b.pdf).
//
// Resolution against a base follows the document API's own rules, which
// differ from RFC 3986 in places: only ".." segments are removed (and only
// while a segment remains before them), "." segments stay, a reference of
// only a query or fragment keeps the base's directory, and a reference
// without a path or "/" before its first ":" is taken as having a scheme.
#pragma once

#include <cstdint>

#include "docapi/uft/string.h"
#include "docapi/uft/value.h"

namespace uft {

// The data of a "URL" (80 bytes).
struct URLData {
  Value scheme;
  Value user;
  Value password;
  Value host;
  std::int32_t port;  // 0 when absent
  Value path;
  Value params;    // after ";" in the last path segment
  Value query;     // after "?"
  Value fragment;  // after "#"
  Value text;      // the text form, without fragment
};
static_assert(sizeof(URLData) == 80);

class URL : public Value {
 public:
  URL() = default;
  static URL parse(const String& text);
  // Parses the reference and resolves it against the base; a reference with
  // a scheme is returned as parsed.
  static URL resolve(const URL& base, const String& reference);
  // The value itself when it is a URL, else null.
  static URL fromValue(const Value& value);

  // %XX for bytes <= 0x20 or >= 0x7F and for # % & + ; ? @ ^, and with
  // escapeSlashAndColon also / and :. The same string when nothing needs it.
  static String encode(const String& text, bool escapeSlashAndColon = false);
  // "%" and two bytes become the byte their leading hex digits give ("?"
  // when the first is not a hex digit); a "%" with fewer than two bytes
  // after it becomes "?" and ends the text. "+" stays "+". The same string
  // when it holds no "%".
  static String decode(const String& text);

  String scheme() const { return part(fields().scheme); }
  String user() const { return part(fields().user); }
  String password() const { return part(fields().password); }
  String host() const { return part(fields().host); }
  std::int32_t port() const { return fields().port; }
  String path() const { return part(fields().path); }
  String params() const { return part(fields().params); }
  String query() const { return part(fields().query); }
  String fragment() const { return part(fields().fragment); }
  // The text form without fragment.
  String text() const { return part(fields().text); }
  // The text form with "#" and the encoded fragment when there is one (the
  // struct's string form).
  String textWithFragment() const { return toString(); }

  const URLData& fields() const { return *static_cast<const URLData*>(structData()); }

 private:
  static String part(const Value& atom) { return String::adoptString(Value(atom)); }
};

}  // namespace uft
