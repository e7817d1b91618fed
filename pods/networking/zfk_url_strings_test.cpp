/*
 * These tests pin the exact strings the two URL extensions build, including where separators fall
 * and which parts of the URL stay untouched.
 */
#include "pods/networking/zfk_url_strings.h"

#include <gtest/gtest.h>

namespace pods {
namespace {

using platform::settings::Dictionary;
using platform::settings::Value;

TEST(URLStrings, EndPointsJoinWithOneSeparator) {
  // The rows cover a bare origin, surplus slashes on both sides, a query and fragment that must
  // stay behind the new path, and an empty endpoint.
  const struct {
    const char* url;
    const char* endpoint;
    const char* joined;
  } rows[] = {
      {"https://ims.example.org", "authorize/v1", "https://ims.example.org/authorize/v1"},
      {"https://ims.example.org/", "authorize/v1", "https://ims.example.org/authorize/v1"},
      {"https://h/base//", "/x/", "https://h/base/x"},
      {"https://h/base?a=1#f", "jobs", "https://h/base/jobs?a=1#f"},
      {"https://h/base", "", "https://h/base"},
  };
  for (const auto& row : rows) EXPECT_EQ(urlStringWithEndPoint(row.url, row.endpoint), row.joined) << row.url;
}

TEST(URLStrings, QueryItemsFollowTheOnesThereWere) {
  // The entries are listed out of order on purpose: "a" comes fourth here but first in the result.
  // The null and the empty dictionary both become bare names.
  const Dictionary parameters{{"b", Value(true)},      {"c", Value(42)},        {"d", Value()},
                              {"a", Value("x y&z=1")}, {"e", Value(false)},     {"f", Value(Dictionary{})},
                              {"g#", Value("+")}};
  EXPECT_EQ(urlStringWithGetParameters("https://h/p?keep=1", parameters),
            "https://h/p?keep=1&a=x%20y%26z%3D1&b=1&c=42&d&e=0&f&g%23=%2B");
  // The new query has to land before the fragment, not at the end of the string.
  EXPECT_EQ(urlStringWithGetParameters("https://h/p#frag", {{"k", Value("v")}}), "https://h/p?k=v#frag");
  EXPECT_EQ(urlStringWithGetParameters("https://h/p", {}), "https://h/p");
}

}  // namespace
}  // namespace pods
