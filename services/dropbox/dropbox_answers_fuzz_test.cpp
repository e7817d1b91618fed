// The answers harness run on a few inputs, so that it stays built and
// sound: records of each kind, hostile paths, truncations, bytes that are
// no JSON.
#include "services/dropbox/dropbox_answers_fuzz.cpp"  // NOLINT: the harness under test

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace folivo {
namespace {

TEST(DropboxAnswersHarness, HostileAnswersEndInRecordsOrNothing) {
  const std::string page =
      R"({"entries": [{".tag": "file", "name": "x", "path_lower": "/../x", "path_display": "/a/../../b",)"
      R"( "rev": "1", "size": 3}, {".tag": "folder", "path_lower": "/a\u0000b"}], "cursor": "c", "has_more": false})";
  std::vector<std::string> inputs = {
      page,
      "",
      "{}",
      "null",
      std::string(4096, '['),
      std::string("\0\xff", 2),
      R"({"account_id": "dbid:a/b", "name": 3})",
      R"({"error_summary": "path/not_found/..", "error": {"retry_after": 1e308}})"};
  for (std::size_t cut = 1; cut < page.size(); cut += 7) inputs.push_back(page.substr(0, cut));
  for (const std::string& input : inputs)
    EXPECT_EQ(
        LLVMFuzzerTestOneInput(reinterpret_cast<const std::uint8_t*>(input.data()), input.size()),
        0)
        << input;
}

}  // namespace
}  // namespace folivo
