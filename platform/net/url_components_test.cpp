/*
 * Checks how ParseUrl takes an address apart and which addresses IsRedirectAddress and
 * CatchRedirect accept. Tables of addresses run through one set of checks, with the URL added to a
 * failure's message to name its row. The refused redirects are mostly near misses, which a
 * comparison of text prefixes could let through.
 */
#include "platform/net/url_components.h"

#include <gtest/gtest.h>

namespace platform::net {
namespace {

TEST(UrlComponentsTest, PartsOfAbsoluteUrls) {
  struct Case {
    const char* url;
    const char* scheme;
    const char* host;
    const char* port;
    const char* path;
    const char* last;
    const char* origin;
  };
  const Case cases[] = {
      {"https://Id.Example.org/ims/authorize/v1?x=1#f", "https", "id.example.org", "", "/ims/authorize/v1", "v1",
       "https://id.example.org"},
      {"HTTPS://127.0.0.1:8443/a/newwindow/", "https", "127.0.0.1", "8443", "/a/newwindow/", "newwindow",
       "https://127.0.0.1:8443"},
      // The user part is not the host.
      {"https://id.example.org@evil.example/cb", "https", "evil.example", "", "/cb", "cb", "https://evil.example"},
      {"https://[::1]:99/", "https", "[::1]", "99", "/", "", "https://[::1]:99"},
      {"zuvareruzivo://retry", "zuvareruzivo", "retry", "", "", "", "zuvareruzivo://retry"},
      {"mailto:someone@example.org", "mailto", "", "", "someone@example.org", "someone@example.org", ""},
      {"about:blank", "about", "", "", "blank", "blank", ""},
      {"https://h/a%20b", "https", "h", "", "/a%20b", "a b", "https://h"},
  };
  for (const Case& c : cases) {
    const UrlComponents parts = ParseUrl(c.url);
    EXPECT_EQ(parts.scheme, c.scheme) << c.url;
    EXPECT_EQ(parts.host, c.host) << c.url;
    EXPECT_EQ(parts.port, c.port) << c.url;
    EXPECT_EQ(parts.path, c.path) << c.url;
    EXPECT_EQ(parts.LastPathComponent(), c.last) << c.url;
    EXPECT_EQ(parts.Origin(), c.origin) << c.url;
  }
}

TEST(UrlComponentsTest, QueryItemsAreDecodedAndTheLastOneWins) {
  // "%2B" decodes to "+" while a written "+" stays, so neither becomes a space; "%E2%80%A8" gives
  // three bytes of UTF-8.
  const UrlComponents parts = ParseUrl("https://h/cb?state=a&device_token=x%2By&state=b&flag&e=%E2%80%A8+");
  EXPECT_EQ(parts.QueryValue("state"), "b");
  EXPECT_EQ(parts.QueryValue("device_token"), "x+y");
  // An item without "=" has the value "", just as a missing name does, so only HasQueryItem tells
  // the two apart.
  EXPECT_TRUE(parts.HasQueryItem("flag"));
  EXPECT_EQ(parts.QueryValue("flag"), "");
  EXPECT_FALSE(parts.HasQueryItem("missing"));
  EXPECT_EQ(parts.QueryValue("e"), "\xE2\x80\xA8+");
  // A bad escape stays as written.
  EXPECT_EQ(ParseUrl("https://h/?v=%zz%4").QueryValue("v"), "%zz%4");
}

TEST(UrlComponentsTest, ARedirectIsCaughtOnlyAtItsExactAddressWithTheStateSent) {
  const std::string redirect = "https://app.example.org/signed-in";
  struct Case {
    const char* url;
    bool caught;
  };
  // Case is ignored in scheme and host. "app.example.org.evil.example" begins with the right
  // host's text yet is another host, and before "@" the right name is only a user part.
  const Case cases[] = {
      {"https://app.example.org/signed-in?device_token=t&state=s1", true},
      {"HTTPS://APP.example.org/signed-in?state=s1", true},
      {"https://app.example.org/signed-in?state=s0&state=s1", true},  // the last state counts
      {"https://app.example.org/signed-in?state=s1&state=s0", false},
      {"https://app.example.org/signed-in?device_token=t", false},
      {"https://app.example.org/signed-in?state=", false},
      {"https://app.example.org/signed-in/more?state=s1", false},
      {"https://app.example.org/signed-inx?state=s1", false},
      {"https://app.example.org:444/signed-in?state=s1", false},
      {"https://app.example.org.evil.example/signed-in?state=s1", false},
      {"https://app.example.org@evil.example/signed-in?state=s1", false},
      {"https://evil.example/signed-in?state=s1", false},
      {"http://app.example.org/signed-in?state=s1", false},
  };
  for (const Case& c : cases) EXPECT_EQ(CatchRedirect(redirect, "s1", c.url).has_value(), c.caught) << c.url;
  const auto items = CatchRedirect(redirect, "s1", redirect + "?device_token=a&device_token=b&state=s1");
  ASSERT_TRUE(items);
  EXPECT_EQ(items->at("device_token"), "b");
  // Without a state sent nothing is caught.
  EXPECT_FALSE(CatchRedirect(redirect, "", redirect + "?state="));
  // The address alone, whatever the query carries.
  EXPECT_TRUE(IsRedirectAddress(redirect, redirect + "?error=x"));
  // An address without a path equals the one with "/", and the query takes no part in the
  // comparison.
  EXPECT_TRUE(IsRedirectAddress("https://app.example.org", "https://app.example.org/?code=c"));
  EXPECT_FALSE(IsRedirectAddress(redirect, "https://evil.example/?next=" + redirect));
  // Equal texts are not enough when they hold no scheme and host.
  EXPECT_FALSE(IsRedirectAddress("not a url", "not a url"));
}

}  // namespace
}  // namespace platform::net
