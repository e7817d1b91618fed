#include "services/cloud/sv_url_reference.h"

#include <gtest/gtest.h>

namespace folivo {
namespace {

TEST(URLReference, ResolvesAsUrljoinDoes) {
  // Expected values are Python's urllib.parse.urljoin(base, reference).
  const std::string base = "https://h.test/api/v1/x?q=1#f";
  const struct {
    const char* reference;
    const char* expected;
  } rows[] = {
      {"base_uris", "https://h.test/api/v1/base_uris"},
      {"assets/a%2Fb", "https://h.test/api/v1/assets/a%2Fb"},
      {"/root", "https://h.test/root"},
      {"../up", "https://h.test/api/up"},
      {"./here", "https://h.test/api/v1/here"},
      {"..", "https://h.test/api/"},
      {"//other.test/p", "https://other.test/p"},
      {"?only=query", "https://h.test/api/v1/x?only=query"},
      {"#frag", "https://h.test/api/v1/x?q=1#frag"},
      {"", "https://h.test/api/v1/x?q=1#f"},
      {"https://abs.test/z", "https://abs.test/z"},
      {"a/./b/../c", "https://h.test/api/v1/a/c"},
      {"../../../../top", "https://h.test/top"},
      {"g;x?y#s", "https://h.test/api/v1/g;x?y#s"},
      {"g/", "https://h.test/api/v1/g/"},
      {"sub/..", "https://h.test/api/v1/"},
      {"sub/.", "https://h.test/api/v1/sub/"},
      {"http:rel", "http:rel"},
      {"./", "https://h.test/api/v1/"},
      {"g?y/./x", "https://h.test/api/v1/g?y/./x"},
  };
  for (const auto& row : rows) EXPECT_EQ(ResolveURLReference(base, row.reference), row.expected) << row.reference;
  EXPECT_EQ(ResolveURLReference("https://h.test/api/", "base_uris"), "https://h.test/api/base_uris");
  EXPECT_EQ(ResolveURLReference("https://h.test", "assets/x"), "https://h.test/assets/x");
  EXPECT_EQ(ResolveURLReference("https://h.test/api", "rooted"), "https://h.test/rooted");
}

TEST(URLReference, IdsBecomeOneSegment) {
  const struct {
    const char* id;
    const char* segment;
  } rows[] = {
      {"plain-id_1.pdf~", "plain-id_1.pdf~"}, {"a/b", "a%2Fb"},     {"a?b", "a%3Fb"},    {"a#b", "a%23b"},
      {"..", "%2E%2E"},                       {".", "%2E"},         {"...", "..."},      {"50%", "50%25"},
      {"a b", "a%20b"},                       {"\xc3\xa9", "%C3%A9"}, {"", ""},
  };
  for (const auto& row : rows) EXPECT_EQ(URLPathSegment(row.id), row.segment) << row.id;
  // However it is resolved, an encoded id cannot climb out of its place.
  EXPECT_EQ(ResolveURLReference("https://h.test/api/", "assets/" + URLPathSegment("..") + "/rooted"),
            "https://h.test/api/assets/%2E%2E/rooted");
}

}  // namespace
}  // namespace folivo
