/*
 * Both extensions cut a URL into origin, path, query and fragment, change one part and join them
 * again, so the untouched parts keep their place. Split neither decodes nor checks the text.
 * Percent-encoding is applied to parameter names and values only; the endpoint and what the URL
 * already held go through as given.
 */
#include "pods/networking/zfk_url_strings.h"

namespace pods {
namespace {

struct URLParts {
  std::string origin;  // scheme and authority ("https://host:1"), or empty
  std::string path, query, fragment;
  bool has_query = false, has_fragment = false;
  std::string Joined() const {
    return origin + path + (has_query ? "?" + query : "") + (has_fragment ? "#" + fragment : "");
  }
};

URLParts Split(std::string_view url) {
  URLParts parts;
  // The fragment is cut first because a "?" behind the "#" belongs to it: "p#a?b" has no query.
  if (const std::size_t hash = url.find('#'); hash != url.npos) {
    parts.has_fragment = true;
    parts.fragment = std::string(url.substr(hash + 1));
    url = url.substr(0, hash);
  }
  if (const std::size_t question = url.find('?'); question != url.npos) {
    parts.has_query = true;
    parts.query = std::string(url.substr(question + 1));
    url = url.substr(0, question);
  }
  // Sought after the query is gone, so a "://" inside a query value is not taken for the scheme's.
  // Without a slash after the authority the whole rest is origin and the path is empty.
  if (const std::size_t scheme = url.find("://"); scheme != url.npos) {
    const std::size_t slash = url.find('/', scheme + 3);
    parts.origin = std::string(url.substr(0, slash));
    url = slash == url.npos ? std::string_view() : url.substr(slash);
  }
  parts.path = std::string(url);
  return parts;
}

}  // namespace

std::string PercentEncoded(std::string_view text) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string out;
  // The bytes must be unsigned: a negative char would index outside kDigits. UTF-8 is encoded byte
  // by byte, so "é" gives "%C3%A9".
  for (const unsigned char c : text) {
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
        c == '_' || c == '~') {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += kDigits[c >> 4];
      out += kDigits[c & 15];
    }
  }
  return out;
}

std::string urlStringWithEndPoint(std::string_view url, std::string_view endpoint) {
  URLParts parts = Split(url);
  while (!parts.path.empty() && parts.path.back() == '/') parts.path.pop_back();
  while (!endpoint.empty() && endpoint.front() == '/') endpoint.remove_prefix(1);
  while (!endpoint.empty() && endpoint.back() == '/') endpoint.remove_suffix(1);
  // An endpoint that is empty or only slashes adds nothing, yet the path has lost its trailing
  // slashes by then.
  if (!endpoint.empty()) parts.path += "/" + std::string(endpoint);
  return parts.Joined();
}

std::string urlStringWithGetParameters(std::string_view url, const platform::settings::Dictionary& parameters) {
  URLParts parts = Split(url);
  std::string query = parts.query;
  for (const auto& [name, value] : parameters) {
    std::string item = PercentEncoded(name);
    using Kind = platform::settings::Value::Kind;
    switch (value.kind()) {
      case Kind::kString:
        item += "=" + PercentEncoded(*value.string());
        break;
      case Kind::kBool:
        item += value.AsBool() ? "=1" : "=0";
        break;
      case Kind::kInteger:
        item += "=" + std::to_string(value.AsInteger());
        break;
      case Kind::kReal:
        item += "=" + PercentEncoded(platform::settings::ToJson(value));
        break;
      default:
        break;
    }
    query += (query.empty() ? "" : "&") + item;
  }
  // A "?" that was there stays even when no parameters are given.
  parts.has_query = parts.has_query || !parameters.empty();
  parts.query = query;
  return parts.Joined();
}

}  // namespace pods
