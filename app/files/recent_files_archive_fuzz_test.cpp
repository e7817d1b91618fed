// The archive harness run on a few inputs, so that it stays built and
// sound: a good archive, its truncations, foreign kinds, bytes that are no
// archive.
#include "app/files/recent_files_archive_fuzz.cpp"  // NOLINT: the harness under test

#include <gtest/gtest.h>

#include <vector>

namespace app {
namespace {

int RunArchiveHarness(const std::string& bytes) {
  return LLVMFuzzerTestOneInput(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
}

TEST(ArchiveHarness, HostileArchivesEndInAShorterList) {
  const std::string good =
      R"({"archive":"keyed","version":1,"root":[{"$kind":"KNRecentFilesEntry","dateAdded":5,)"
      R"("fileInfo":{"$kind":"TestFileInfo","path":"/x/a.pdf","fileSystemUniqueId":"local"}}]})";
  std::vector<std::string> inputs = {good, "", "{}", std::string(4096, '['), std::string("\0\xff", 2),
                                     R"({"archive":"keyed","version":1,"root":[{"$kind":"Evil"}]})"};
  for (std::size_t cut = 1; cut < good.size(); cut += 9) inputs.push_back(good.substr(0, cut));
  for (const std::string& input : inputs) EXPECT_EQ(RunArchiveHarness(input), 0) << input;
}

}  // namespace
}  // namespace app
