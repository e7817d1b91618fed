// The search-result harness run on a few inputs, so that it stays built and
// sound: a good archive, its truncations, forged paths, other kinds, bytes
// that are no archive.
#define FOLIVO_SEARCH_RESULT_FUZZ_SEEDS
#include "app/files/search_result_fuzz.cpp"  // NOLINT: the harness under test
#undef FOLIVO_SEARCH_RESULT_FUZZ_SEEDS

#include <gtest/gtest.h>

#include <vector>

namespace app {
namespace {

int RunSearchResultHarness(const std::string& bytes) {
  return RunSearchResultFuzzInput(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
}

TEST(SearchResultHarness, HostileIdentifiersOpenNothingOutsideDocuments) {
  const std::string good =
      R"({"archive":"keyed","version":1,"root":{"$kind":"PKNLocalFileInfo","path":"/a.pdf","name":"a.pdf"}})";
  std::vector<std::string> inputs = {good, "", "{}", "====", std::string(4096, '['), std::string("\0\xff", 2),
                                     R"({"archive":"keyed","version":1,"root":{"$kind":"PKNLocalFileInfo","path":"/../x"}})",
                                     R"({"archive":"keyed","version":1,"root":{"$kind":"PKNTempFileInfo","path":"/etc/passwd"}})"};
  for (std::size_t cut = 1; cut < good.size(); cut += 7) inputs.push_back(good.substr(0, cut));
  for (const std::string& input : inputs) EXPECT_EQ(RunSearchResultHarness(input), 0) << input;
}

}  // namespace
}  // namespace app
