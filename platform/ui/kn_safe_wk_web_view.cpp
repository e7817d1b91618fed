// The safe web view's loads, and the reference resolution they use.
#include "platform/ui/kn_safe_wk_web_view.h"

#include <vector>

namespace platform::ui {

namespace {

// Every load override passes through here to the base web view with safe_base_url_ filling the
// gap: LoadUrl and LoadFile resolve their URL against it, while LoadHtml and LoadData use it in
// place of an empty base. Resolving splits both URLs into these parts, picks each part from the
// reference or the base, and joins them again.
struct UrlParts {
  std::string scheme, authority, path, query, fragment;
  // An empty part differs from an absent one: "a?" sets has_query with an empty query, so the "?"
  // survives rejoining and a base query isn't inherited.
  bool has_authority = false, has_query = false, has_fragment = false;
};

UrlParts SplitUrl(const std::string& url) {
  UrlParts parts;
  std::string rest = url;
  if (const std::string scheme = UrlScheme(url); !scheme.empty()) {
    parts.scheme = url.substr(0, scheme.size());
    rest = url.substr(scheme.size() + 1);
  }
  // The fragment is cut first, since a "?" after "#" belongs to it; the query goes before the
  // authority, so that a "/" inside it can't be taken for the start of the path.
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
    parts.authority = rest.substr(2, slash == std::string::npos ? std::string::npos : slash - 2);
    rest = slash == std::string::npos ? "" : rest.substr(slash);
  }
  parts.path = rest;
  return parts;
}

// RFC 3986 5.2.4.
std::string RemoveDotSegments(const std::string& path) {
  std::vector<std::string> out;
  const bool absolute = !path.empty() && path[0] == '/';
  std::size_t start = absolute ? 1 : 0;
  bool trailing = false;
  // Running up to and including size() yields a last empty segment after a trailing slash, so
  // "/a/" keeps its slash.
  while (start <= path.size()) {
    const std::size_t end = std::min(path.find('/', start), path.size());
    const std::string segment = path.substr(start, end - start);
    trailing = segment == "." || segment == "..";
    if (segment == "..") {
      // With nothing left to remove, ".." is dropped, so a path can't climb above its root.
      if (!out.empty()) out.pop_back();
    } else if (segment != ".") {
      out.push_back(segment);
    }
    start = end + 1;
  }
  std::string result = absolute ? "/" : "";
  for (std::size_t i = 0; i < out.size(); ++i) result += (i ? "/" : "") + out[i];
  // A final "." or ".." names a directory: "/a/b/.." leaves "/a", which becomes "/a/".
  if (trailing && !result.empty() && result.back() != '/') result += '/';
  return result;
}

}  // namespace

std::string ResolveUrlReference(const std::string& base, const std::string& reference) {
  if (!UrlScheme(reference).empty()) return reference;
  const UrlParts b = SplitUrl(base), r = SplitUrl(reference);
  UrlParts t;
  t.scheme = b.scheme;
  if (r.has_authority) {
    t.has_authority = true;
    t.authority = r.authority;
    t.path = RemoveDotSegments(r.path);
    t.has_query = r.has_query;
    t.query = r.query;
  } else {
    t.has_authority = b.has_authority;
    t.authority = b.authority;
    // "?x" keeps the base path and replaces its query; "#f" or an empty reference keeps both.
    if (r.path.empty()) {
      t.path = b.path;
      t.has_query = r.has_query || b.has_query;
      t.query = r.has_query ? r.query : b.query;
    } else {
      if (r.path[0] == '/') {
        t.path = RemoveDotSegments(r.path);
      } else {
        // The reference replaces what follows the base path's last slash: "/a/b" with "../c"
        // merges to "/a/../c", then reduces to "/c".
        std::string merged;
        if (b.has_authority && b.path.empty())
          merged = "/" + r.path;
        else
          merged = b.path.substr(0, b.path.rfind('/') == std::string::npos ? 0 : b.path.rfind('/') + 1) + r.path;
        t.path = RemoveDotSegments(merged);
      }
      t.has_query = r.has_query;
      t.query = r.query;
    }
  }
  std::string url = t.scheme.empty() ? "" : t.scheme + ":";
  if (t.has_authority) url += "//" + t.authority;
  url += t.path;
  if (t.has_query) url += "?" + t.query;
  // The base's fragment is never carried over.
  if (r.has_fragment) url += "#" + r.fragment;
  return url;
}

void KNSafeWKWebView::LoadUrl(const std::string& url) {
  WebView::LoadUrl(ResolveUrlReference(safe_base_url_, url));
}

// A base URL that isn't empty is passed on unresolved, even if relative.
void KNSafeWKWebView::LoadHtml(const std::string& html, const std::string& base_url) {
  WebView::LoadHtml(html, base_url.empty() ? safe_base_url_ : base_url);
}

void KNSafeWKWebView::LoadData(const std::string& bytes, const std::string& mime_type,
                               const std::string& encoding, const std::string& base_url) {
  WebView::LoadData(bytes, mime_type, encoding, base_url.empty() ? safe_base_url_ : base_url);
}

// Only the file's URL is resolved; read_access_url passes through unchanged, even when empty.
void KNSafeWKWebView::LoadFile(const std::string& file_url, const std::string& read_access_url) {
  WebView::LoadFile(ResolveUrlReference(safe_base_url_, file_url), read_access_url);
}

}  // namespace platform::ui
