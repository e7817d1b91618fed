/*
 * Turns URL text into a struct value and back, and resolves references against a base. parseText
 * splits the raw text by offsets into a Parts and decodes each piece only afterwards, so an
 * escaped delimiter does not act as one. fromParts then has textForm write the text and makeURL
 * store everything as atoms in a new struct; opaque URLs skip textForm and keep their own text.
 * resolve parses the reference first, combines it with the base in another Parts and ends in
 * fromParts as well.
 */
#include "docapi/uft/url.h"

#include <new>
#include <string>
#include <string_view>

#include "docapi/uft/atoms.h"
#include "docapi/uft/string_buffer.h"
#include "docapi/uft/struct_types.h"

namespace uft {
namespace {

constexpr std::size_t npos = std::string_view::npos;

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

String atomOf(std::string_view text) { return String(text).atom(); }
String decodedAtom(std::string_view text) { return URL::decode(String(text)).atom(); }
String emptyAtom() { return atom::get(atom::kEmpty); }

// The first occurrence of c in [from, before), or before.
std::size_t findBefore(std::string_view text, char c, std::size_t from, std::size_t before) {
  // Returning before for a missing c lets callers take the result as the end of one part and
  // compare it with the limit to learn whether the next part exists.
  const std::size_t at = text.find(c, from);
  return at == npos || at > before ? before : at;
}

// The parts a parse or resolution computes, before they become a struct.
struct Parts {
  String scheme;  // null without one
  String user, password, host;
  std::int32_t port = 0;
  String path, params, query, fragment;
};

// Path and params are encoded again here, so a ";" or "?" inside a path does not split it on the
// next parse. The query goes out as it is, because encoding would turn its "%20" into "%2520".
// Without a host, user and port are left out too.
String textForm(const Parts& parts) {
  StringBuffer text(64);
  if (!parts.scheme.isNull()) {
    text.append(parts.scheme);
    text.append("://");
    if (!parts.host.isEmpty()) {
      if (!parts.user.isEmpty()) {
        // The flag also escapes "/" and ":", which would otherwise end the authority or the user
        // name early: "p:s" is written "p%3As".
        text.append(URL::encode(parts.user, true));
        if (!parts.password.isEmpty()) {
          text.append(':');
          text.append(URL::encode(parts.password, true));
        }
        text.append('@');
      }
      text.append(URL::encode(parts.host));
      if (parts.port != 0) {
        text.append(':');
        text.append(parts.port);
      }
    }
  }
  text.append(URL::encode(parts.path));
  if (!parts.params.isEmpty()) {
    text.append(';');
    text.append(URL::encode(parts.params));
  }
  if (!parts.query.isEmpty()) {
    text.append('?');
    text.append(parts.query);
  }
  return text.toString();
}

URL makeURL(const Parts& parts, const String& text) {
  URL url;
  // The new struct's storage is filled by constructing URLData in place, in field order. A missing
  // scheme stays a null Value, which is how resolve recognizes a relative reference.
  new (url.newStruct(types::kURL)) URLData{
      parts.scheme.isNull() ? Value() : parts.scheme.atom(),
      parts.user.atom(),
      parts.password.atom(),
      parts.host.atom(),
      parts.port,
      parts.path.atom(),
      parts.params.atom(),
      parts.query.atom(),
      parts.fragment.atom(),
      text.atom()};
  return url;
}

URL fromParts(const Parts& parts) { return makeURL(parts, textForm(parts)); }

Parts emptyParts() {
  Parts parts;
  parts.user = parts.password = parts.host = emptyAtom();
  parts.path = parts.params = parts.query = parts.fragment = emptyAtom();
  return parts;
}

// A URL without scheme: path [;params] [?query] [#fragment].
Parts partsWithoutScheme(std::string_view t) {
  Parts parts = emptyParts();
  // The order matters: "#" is looked for first, then "?" before it, then ";" before that, so a "?"
  // in the fragment or a ";" in the query separates nothing. For "a/b?c=d#e", end is 7 and q and s
  // are both 3, so there are no params.
  const std::size_t end = findBefore(t, '#', 0, t.size());
  const std::size_t q = findBefore(t, '?', 0, end);
  const std::size_t s = findBefore(t, ';', 0, q);
  String path = URL::decode(String(t.substr(0, s)));
  // A drive letter: C:/dir becomes /C:/dir.
  const char first = s > 2 ? t[0] : '\0';
  // The check reads the undecoded text. With s > 2 all three bytes belong to the path; for a
  // shorter one, first is NUL and the letter test fails before t[1] is read.
  if (((first >= 'A' && first <= 'Z') || (first >= 'a' && first <= 'z')) && t[1] == ':' &&
      t[2] == '/')
    path = ("/" + path).toString();
  parts.path = path;
  if (s < q) parts.params = decodedAtom(t.substr(s + 1, q - s - 1));
  if (q < end) parts.query = atomOf(t.substr(q + 1, end - q - 1));
  if (end < t.size()) parts.fragment = decodedAtom(t.substr(end + 1));
  return parts;
}

URL parseText(const String& input) {
  const std::string_view t = input.view();
  const std::size_t colon = t.find(':');
  const std::size_t slash = t.find('/');
  // A colon at 0 leaves no scheme, and one at 1 follows a drive letter. A "/" before the colon
  // makes the colon part of the path, as in "/x:y/z".
  if (colon == npos || colon <= 1 || (slash != npos && slash < colon))
    return fromParts(partsWithoutScheme(t));

  Parts parts = emptyParts();
  parts.scheme = atomOf(t.substr(0, colon));
  const std::size_t hash = t.find('#');
  const std::size_t end = hash == npos ? t.size() : hash;
  if (hash != npos) parts.fragment = decodedAtom(t.substr(hash + 1));

  if (parts.scheme.word() == atom::word(atom::kFile)) {
    const std::size_t start = t.starts_with("file:///") ? 7 : 5;
    parts.path = URL::decode(String(t.substr(start, end > start ? end - start : 0)));
    return fromParts(parts);
  }

  if (t.substr(colon + 1, 2) != "//") {
    // Opaque: mailto:x, javascript:..., the path kept as written.
    parts.path = atomOf(t.substr(colon + 1, end - colon - 1));
    // The text is passed in directly, since textForm would put "://" after the scheme and escape
    // the path again.
    return makeURL(parts, String(t.substr(0, end)));
  }

  // scheme://[user[:password]@]host[:port][/path[;params][?query]][#fragment]
  const std::size_t authority = colon + 3;
  std::size_t p = t.find('/', authority);
  if (p == npos) {
    p = t.size();
    // Without a "/" the authority runs to the end of the text, "#" included, so the fragment set
    // above is taken back.
    parts.fragment = emptyAtom();
  } else {
    const std::size_t f = findBefore(t, '#', p, t.size());
    const std::size_t q = findBefore(t, '?', p, f);
    const std::size_t s = findBefore(t, ';', p, q);
    parts.path = URL::decode(String(t.substr(p, s - p)));
    if (s < q) parts.params = decodedAtom(t.substr(s + 1, q - s - 1));
    if (q < f) parts.query = atomOf(t.substr(q + 1, f - q - 1));
  }
  std::size_t hostStart = authority;
  const std::size_t at = findBefore(t, '@', authority, p);
  if (at < p) {
    const std::size_t userColon = findBefore(t, ':', authority, at);
    parts.user = decodedAtom(t.substr(authority, userColon - authority));
    if (userColon < at) parts.password = decodedAtom(t.substr(userColon + 1, at - userColon - 1));
    hostStart = at + 1;
  }
  const std::size_t portColon = findBefore(t, ':', hostStart, p);
  parts.host = atomOf(t.substr(hostStart, portColon - hostStart));
  if (portColon < p) {
    const String digits = URL::decode(String(t.substr(portColon + 1, p - portColon - 1)));
    parseInt(digits.c_str(), digits.c_str() + digits.length(), &parts.port);
  }
  return fromParts(parts);
}

// One past the first byte that is not "/" after the merged path's first
// ":" (or its start): dot segments are removed only after it.
std::size_t dotSearchStart(std::string_view merged) {
  // In "/C:/dir/sub/../b.pdf" the colon is at 2 and the "d" at 4, so the result is 5. The "/" at 3
  // lies before that, which keeps "dir" from being removed.
  const std::size_t colon = merged.find(':');
  const std::size_t from = colon == npos ? 0 : colon + 1;
  const std::size_t first = merged.find_first_not_of('/', from);
  return first == npos ? merged.size() : first + 1;
}

// Removes "segment/.." from the merged path, searching from e: each ".."
// that follows a "/" and ends the path or precedes a "/" goes with the
// segment before it, as long as the "/" or "\" (k) before that segment is
// not the one before the path's first segment, which stays. The first ".."
// that cannot go ends the removal.
String removeDotSegments(std::string merged, std::size_t e) {
  for (;;) {
    std::size_t g = merged.find("..", e);
    while (g != npos &&
           !(g > 0 && merged[g - 1] == '/' && (g + 2 == merged.size() || merged[g + 2] == '/')))
      g = merged.find("..", g + 1);
    // The ".." has its "/" at g - 1 and the segment before it takes at least one byte, so the "/"
    // before that segment is at g - 3 or earlier. A smaller g would wrap around in the
    // subtraction.
    if (g == npos || g < 3) break;
    const std::size_t k = merged.find_last_of("/\\", g - 3);
    // k < e would take the first segment. (Bounding by k > e instead would
    // also keep the second segment after a one-byte first one: "/x/a/b/" and
    // "../../c" would give "/x/a/../c".)
    if (k == npos || k < e) break;
    // In "/x/a/b/../c" with e = 2, g is 7 and k is 4, so "/b/.." goes and "/x/a/c" remains. When
    // ".." ends the path, no slash is left behind: "/x/a/b/.." becomes "/x/a".
    merged.erase(k, g + 2 - k);
  }
  return String(merged);
}

void destroyURL(const StructDescriptor&, void* data) { static_cast<URLData*>(data)->~URLData(); }

// The copy is constructed in place, so destination must be raw storage: a URLData already there
// would not be destroyed first.
void copyURL(const StructDescriptor&, void* destination, const void* source) {
  new (destination) URLData(*static_cast<const URLData*>(source));
}

String urlToString(const StructDescriptor&, const void* data) {
  const auto& url = *static_cast<const URLData*>(data);
  const String text = String::adoptString(Value(url.text));
  const String fragment = String::adoptString(Value(url.fragment));
  if (fragment.isEmpty()) return text;
  StringBuffer withFragment(text);
  withFragment.append('#');
  withFragment.append(URL::encode(fragment));
  return withFragment.toString();
}

bool queryURL(const StructDescriptor&, void*, const Value& name, Value*) {
  return name.word() == atom::word(atom::kXPathExpression) ||
         name.word() == atom::word(atom::kXPathExpressionOrSimpleType);
}

bool queryURLWithSelf(const StructDescriptor& descriptor, void* data, const Value& name,
                      Value* out);

}  // namespace

const StructDescriptor types::kURL = {sizeof(URLData), "URL",   destroyURL, copyURL,
                                      urlToString,     queryURLWithSelf, nullptr, nullptr,
                                      nullptr};

namespace {
// The URL answers both names with itself: the value whose data this is.
bool queryURLWithSelf(const StructDescriptor& descriptor, void* data, const Value& name,
                      Value* out) {
  if (!queryURL(descriptor, data, name, out)) return false;
  // A null out asks only whether the name is answered. Otherwise the block is found by stepping
  // back over its header, which relies on the data directly following the BlockHeader.
  if (out) {
    auto* block = reinterpret_cast<BlockHeader*>(static_cast<std::byte*>(data) -
                                                 sizeof(BlockHeader));
    *out = Value::retainBlock(block);
  }
  return true;
}
}  // namespace

URL URL::parse(const String& text) { return parseText(text.isNull() ? String("") : text); }

URL URL::fromValue(const Value& value) {
  URL url;
  if (value.isStruct(types::kURL)) static_cast<Value&>(url) = value;
  return url;
}

URL URL::resolve(const URL& base, const String& reference) {
  URL relative = parse(reference);
  if (!relative.fields().scheme.isNull() || base.isNull()) return relative;
  const URLData& b = base.fields();
  const URLData& r = relative.fields();
  Parts parts;
  parts.scheme = String::adoptString(Value(b.scheme));
  parts.user = String::adoptString(Value(b.user));
  parts.password = String::adoptString(Value(b.password));
  parts.host = String::adoptString(Value(b.host));
  parts.port = b.port;
  parts.params = String::adoptString(Value(r.params));
  parts.query = String::adoptString(Value(r.query));
  parts.fragment = String::adoptString(Value(r.fragment));
  // Only a wholly empty reference keeps the base's last path segment, params and query. "#only"
  // goes on to the merge below, where the base contributes just its directory.
  if (reference.isEmpty()) {
    parts.path = String::adoptString(Value(b.path));
    parts.params = String::adoptString(Value(b.params));
    parts.query = String::adoptString(Value(b.query));
    return fromParts(parts);
  }
  const String relativePath = relative.path();
  // An absolute path replaces the base's, and its ".." segments stay. "C:/x" is handled here too,
  // because parsing has made it "/C:/x".
  if (relativePath.startsWith("/")) {
    parts.path = relativePath;
    return fromParts(parts);
  }
  const std::string_view basePath = String::adoptString(Value(b.path)).view();
  const std::size_t lastSlash = basePath.rfind('/');
  // The base's last segment is dropped: "/docs/sub/a.pdf" and "../c" merge into "/docs/sub/../c".
  // A base path without "/" contributes nothing.
  std::string merged(lastSlash == npos ? std::string_view() : basePath.substr(0, lastSlash + 1));
  merged += relativePath.view();
  const std::size_t e = dotSearchStart(merged);
  if (e >= merged.size()) return fromParts(partsWithoutScheme(merged));
  parts.path = removeDotSegments(std::move(merged), e);
  return fromParts(parts);
}

String URL::encode(const String& text, bool escapeSlashAndColon) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  const std::string_view t = text.view();
  auto escaped = [&](unsigned char c) {
    if (c <= 0x20 || c >= 0x7F) return true;
    switch (c) {
      case '#': case '%': case '&': case '+': case ';': case '?': case '@': case '^':
        return true;
      case '/': case ':':
        return escapeSlashAndColon;
      default:
        return false;
    }
  };
  // Counting first gives the exact size, as each escaped byte grows from one to three: "a b" needs
  // 3 + 2 * 1 = 5 bytes for "a%20b".
  std::size_t count = 0;
  for (const unsigned char c : t) count += escaped(c);
  if (count == 0) return text;
  String out(nullptr, t.size() + 2 * count);
  char* o = out.mutableBytesOfNew();
  // The bytes are read as unsigned because c >> 4 indexes kHex; a negative char would index before
  // the table.
  for (const unsigned char c : t) {
    if (escaped(c)) {
      *o++ = '%';
      *o++ = kHex[c >> 4];
      *o++ = kHex[c & 15];
    } else {
      *o++ = static_cast<char>(c);
    }
  }
  out.finishNew();
  return out;
}

String URL::decode(const String& text) {
  const std::string_view t = text.view();
  if (t.find('%') == npos) return text;
  std::string out;
  out.reserve(t.size());
  for (std::size_t i = 0; i < t.size(); ++i) {
    if (t[i] != '%') {
      out += t[i];
      continue;
    }
    if (i + 2 >= t.size()) {
      out += '?';
      break;
    }
    const int high = hexValue(t[i + 1]);
    const int low = hexValue(t[i + 2]);
    if (high < 0) {
      out += '?';
    } else {
      // A bad second digit leaves the first as the whole value, so "%4z" gives the byte 4 and the
      // "z" is consumed with it.
      out += static_cast<char>(low < 0 ? high : high * 16 + low);
    }
    i += 2;
  }
  return String(out);
}

}  // namespace uft
