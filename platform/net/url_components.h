// A URL taken apart as RFC 3986 reads it: scheme, authority (user, host,
// port), path, query and fragment, with the query's items and the path's
// last component decoded. The screens that decide on a navigation compare
// these parts, never prefixes of the text, so "https://host.evil/..." or
// "https://host@evil/" is not mistaken for "https://host/".
#pragma once

#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace platform::net {

struct UrlComponents {
  std::string scheme;  // in lower case ("" for a relative reference)
  bool has_authority = false;
  std::string user_info;
  std::string host;  // in lower case, brackets of an IPv6 address kept
  std::string port;  // "" when none is written
  std::string path;  // as written (percent escapes kept)
  bool has_query = false;
  std::string query;
  bool has_fragment = false;
  std::string fragment;

  // The query's name=value items in order, percent-decoded ("+" stays "+").
  std::vector<std::pair<std::string, std::string>> QueryItems() const;
  // The value of the last item named name (a later item replaces an
  // earlier one); "" when there is none.
  std::string QueryValue(const std::string& name) const;
  bool HasQueryItem(const std::string& name) const;
  // The path's last component, decoded ("" for "/" or an empty path; a
  // trailing slash is ignored, as in "a/newwindow/").
  std::string LastPathComponent() const;
  // "scheme://host[:port]" for a URL with a host; "" otherwise.
  std::string Origin() const;
};

UrlComponents ParseUrl(const std::string& url);
std::string PercentDecode(const std::string& text);

// Whether url is redirect_uri's address: exactly its scheme, host, port
// and path ("https://host" and "https://host/" alike), with no user part.
// Never a prefix of the text, so a page merely carrying the redirect URI
// in its query is not it.
bool IsRedirectAddress(const std::string& redirect_uri, const std::string& url);

// The one test of a web sign-in's redirect: url has exactly the scheme,
// host, port and path of redirect_uri, and its "state" item is the state
// sent (never empty). Then its query items (the last value of a name
// winning); none otherwise, so a redirect to another host or path, or a
// replayed or forged one, is loaded as any page.
std::optional<std::map<std::string, std::string>> CatchRedirect(const std::string& redirect_uri,
                                                                const std::string& state, const std::string& url);

}  // namespace platform::net
