// Taking URLs apart.
#include "platform/net/url_components.h"

#include <algorithm>
#include <cctype>

namespace platform::net {

namespace {

// The lambda takes an unsigned char because std::tolower is undefined for negative values, which
// bytes above 127 can be in a plain char.
std::string UrlPartLower(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return text;
}

int UrlHexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// A scheme is a letter followed by letters, digits, "+", "-" or ".".
std::size_t UrlSchemeLength(const std::string& url) {
  // Returns 0 when there is no scheme. In "a/b:c" the slash comes before the colon and rules one
  // out, while "localhost:80" counts as scheme localhost with path 80.
  const std::size_t colon = url.find(':');
  if (colon == std::string::npos || colon == 0 || !std::isalpha(static_cast<unsigned char>(url[0]))) return 0;
  for (std::size_t i = 1; i < colon; ++i) {
    const unsigned char c = static_cast<unsigned char>(url[i]);
    if (!std::isalnum(c) && c != '+' && c != '-' && c != '.') return 0;
  }
  return colon;
}

}  // namespace

// Works in one pass and leaves what is not a full escape as it stands: "%41%4" gives "A%4", and
// "%2541" gives "%41". A "+" is not turned into a space.
std::string PercentDecode(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%' && i + 2 < text.size() && UrlHexDigit(text[i + 1]) >= 0 && UrlHexDigit(text[i + 2]) >= 0) {
      out += static_cast<char>(UrlHexDigit(text[i + 1]) * 16 + UrlHexDigit(text[i + 2]));
      i += 2;
    } else {
      out += text[i];
    }
  }
  return out;
}

UrlComponents ParseUrl(const std::string& url) {
  UrlComponents parts;
  std::string rest = url;
  if (const std::size_t length = UrlSchemeLength(url); length > 0) {
    parts.scheme = UrlPartLower(url.substr(0, length));
    rest = url.substr(length + 1);
  }
  if (const std::size_t hash = rest.find('#'); hash != std::string::npos) {
    parts.has_fragment = true;
    parts.fragment = rest.substr(hash + 1);
    rest.resize(hash);
  }
  if (const std::size_t question = rest.find('?'); question != std::string::npos) {
    parts.has_query = true;
    parts.query = rest.substr(question + 1);
    rest.resize(question);
  }
  if (rest.rfind("//", 0) == 0) {
    parts.has_authority = true;
    const std::size_t slash = rest.find('/', 2);
    std::string authority = rest.substr(2, slash == std::string::npos ? std::string::npos : slash - 2);
    rest = slash == std::string::npos ? "" : rest.substr(slash);
    // The last "@" divides, so an earlier one stays in the user part and cannot shift the host.
    if (const std::size_t at = authority.rfind('@'); at != std::string::npos) {
      parts.user_info = authority.substr(0, at);
      authority.erase(0, at + 1);
    }
    // A colon before the "]" belongs to an IPv6 address: "[::1]" has no port, "[::1]:443" has port
    // 443, and the host keeps its brackets.
    const std::size_t close = authority.rfind(']');
    const std::size_t colon = authority.rfind(':');
    if (colon != std::string::npos && (close == std::string::npos || colon > close)) {
      parts.port = authority.substr(colon + 1);
      authority.resize(colon);
    }
    parts.host = UrlPartLower(authority);
  }
  parts.path = rest;
  return parts;
}

std::vector<std::pair<std::string, std::string>> UrlComponents::QueryItems() const {
  std::vector<std::pair<std::string, std::string>> items;
  if (!has_query) return items;
  std::size_t start = 0;
  while (start <= query.size()) {
    // With no further "&" the end is the query's size, so start passes it and the loop ends.
    const std::size_t end = std::min(query.find('&', start), query.size());
    const std::string item = query.substr(start, end - start);
    if (!item.empty()) {
      const std::size_t equals = item.find('=');
      // Names and values are decoded after splitting, so an escaped "&" or "=" stays inside its
      // item. "a=1&&b" gives (a, 1) and (b, empty).
      items.emplace_back(PercentDecode(item.substr(0, equals)),
                         equals == std::string::npos ? "" : PercentDecode(item.substr(equals + 1)));
    }
    start = end + 1;
  }
  return items;
}

// The last of several items with one name wins, as in CatchRedirect. A missing item and an empty
// one both give ""; HasQueryItem tells them apart.
std::string UrlComponents::QueryValue(const std::string& name) const {
  std::string value;
  for (const auto& [key, item] : QueryItems())
    if (key == name) value = item;
  return value;
}

bool UrlComponents::HasQueryItem(const std::string& name) const {
  const auto items = QueryItems();
  return std::any_of(items.begin(), items.end(), [&](const auto& item) { return item.first == name; });
}

std::string UrlComponents::LastPathComponent() const {
  std::string trimmed = path;
  while (trimmed.size() > 1 && trimmed.back() == '/') trimmed.pop_back();
  // Decoding comes after the cut, so "/a/b%2Fc/" gives "b/c"; the path "/" gives an empty string.
  const std::size_t slash = trimmed.rfind('/');
  const std::string last = slash == std::string::npos ? trimmed : trimmed.substr(slash + 1);
  return PercentDecode(last);
}

std::string UrlComponents::Origin() const {
  if (!has_authority || host.empty()) return "";
  return scheme + "://" + host + (port.empty() ? "" : ":" + port);
}

bool IsRedirectAddress(const std::string& redirect_uri, const std::string& url) {
  const UrlComponents expected = ParseUrl(redirect_uri), got = ParseUrl(url);
  const auto path = [](const UrlComponents& c) { return c.path.empty() ? std::string("/") : c.path; };
  return !expected.scheme.empty() && expected.has_authority && !expected.host.empty() &&
         got.scheme == expected.scheme && got.has_authority && got.host == expected.host &&
         got.port == expected.port && got.user_info.empty() && path(got) == path(expected);
}

std::optional<std::map<std::string, std::string>> CatchRedirect(const std::string& redirect_uri,
                                                                const std::string& state, const std::string& url) {
  // An empty state is turned down at once; otherwise a redirect with "state=" would match it.
  if (state.empty() || !IsRedirectAddress(redirect_uri, url)) return std::nullopt;
  const UrlComponents got = ParseUrl(url);
  std::map<std::string, std::string> items;
  for (auto& [name, value] : got.QueryItems()) items[name] = std::move(value);
  const auto sent = items.find("state");
  // The decoded state must equal the one passed in, or the redirect's items are not handed on.
  if (sent == items.end() || sent->second != state) return std::nullopt;
  return items;
}

}  // namespace platform::net
