#include "services/cloud/sv_url_reference.h"

#include <optional>
#include <vector>

#include "pods/networking/zfk_url_strings.h"

namespace folivo {
namespace {

struct Reference {
  std::optional<std::string> scheme, authority, query, fragment;
  std::string path;
};

bool IsSchemeStart(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool IsSchemeChar(char c) { return IsSchemeStart(c) || (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.'; }

// The five parts of RFC 3986 appendix B.
Reference Parse(std::string_view text) {
  Reference parts;
  if (const std::size_t hash = text.find('#'); hash != text.npos) {
    parts.fragment = std::string(text.substr(hash + 1));
    text = text.substr(0, hash);
  }
  if (const std::size_t question = text.find('?'); question != text.npos) {
    parts.query = std::string(text.substr(question + 1));
    text = text.substr(0, question);
  }
  if (const std::size_t colon = text.find(':'); colon != text.npos && colon > 0 && IsSchemeStart(text[0])) {
    bool scheme = true;
    for (std::size_t i = 0; i < colon && scheme; ++i) scheme = IsSchemeChar(text[i]);
    if (scheme && text.substr(0, colon).find('/') == text.npos) {
      parts.scheme = std::string(text.substr(0, colon));
      text = text.substr(colon + 1);
    }
  }
  if (text.starts_with("//")) {
    text = text.substr(2);
    const std::size_t slash = text.find('/');
    parts.authority = std::string(text.substr(0, slash));
    text = slash == text.npos ? std::string_view() : text.substr(slash);
  }
  parts.path = std::string(text);
  return parts;
}

// RFC 3986 section 5.2.4.
std::string RemoveDotSegments(std::string_view path) {
  std::vector<std::string_view> out;
  const bool absolute = path.starts_with("/");
  std::size_t start = absolute ? 1 : 0;
  bool trailing = false;
  while (start <= path.size()) {
    const std::size_t slash = path.find('/', start);
    const std::string_view segment = path.substr(start, slash == path.npos ? path.npos : slash - start);
    const bool last = slash == path.npos;
    if (segment == ".") {
      trailing = last;
    } else if (segment == "..") {
      if (!out.empty()) out.pop_back();
      trailing = last;
    } else {
      out.push_back(segment);
      trailing = false;
    }
    if (last) break;
    start = slash + 1;
  }
  std::string result = absolute ? "/" : "";
  for (std::size_t i = 0; i < out.size(); ++i) result += (i ? "/" : "") + std::string(out[i]);
  if (trailing && !result.ends_with("/")) result += "/";
  return result;
}

std::string Merge(const Reference& base, std::string_view path) {
  if (base.authority && base.path.empty()) return "/" + std::string(path);
  const std::size_t slash = base.path.rfind('/');
  return (slash == std::string::npos ? std::string() : base.path.substr(0, slash + 1)) + std::string(path);
}

std::string Compose(const Reference& r) {
  std::string out;
  if (r.scheme) out += *r.scheme + ":";
  if (r.authority) out += "//" + *r.authority;
  out += r.path;
  if (r.query) out += "?" + *r.query;
  if (r.fragment) out += "#" + *r.fragment;
  return out;
}

}  // namespace

std::string ResolveURLReference(std::string_view base_text, std::string_view reference_text) {
  if (reference_text.empty()) return std::string(base_text);
  const Reference base = Parse(base_text);
  const Reference reference = Parse(reference_text);
  Reference target;
  if (reference.scheme) {
    target = reference;
    target.path = RemoveDotSegments(reference.path);
  } else {
    target.scheme = base.scheme;
    if (reference.authority) {
      target.authority = reference.authority;
      target.path = RemoveDotSegments(reference.path);
      target.query = reference.query;
    } else {
      target.authority = base.authority;
      if (reference.path.empty()) {
        target.path = base.path;
        target.query = reference.query ? reference.query : base.query;
      } else {
        target.path = RemoveDotSegments(reference.path.starts_with("/") ? reference.path : Merge(base, reference.path));
        target.query = reference.query;
      }
    }
    target.fragment = reference.fragment;
  }
  return Compose(target);
}

std::string URLPathSegment(std::string_view text) {
  if (text == "." || text == "..") return text == "." ? "%2E" : "%2E%2E";
  return pods::PercentEncoded(text);
}

}  // namespace folivo
