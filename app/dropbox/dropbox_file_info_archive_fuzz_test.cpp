// The archive harness run on a few inputs, so that it stays built and
// sound: a good archive, its truncations, hostile cached paths and ids.
#include "app/dropbox/dropbox_file_info_archive_fuzz.cpp"  // NOLINT: the harness under test

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace app {
namespace {

TEST(DropboxFileInfoArchiveHarness, HostileArchivesEndInSafeFileInfosOrNothing) {
  const std::string good =
      R"({"archive":"keyed","version":1,"root":[{"$kind":"PKNDropboxFileInfo","accountId":"dbid:A",)"
      R"("remotePath":"/a.pdf","pathDisplay":"a.pdf","size":5,)"
      R"("cachedFilePathWithfileCacheFolderStripped":"/dbid:A/11111111-1111-1111-1111-111111111111/a.pdf"}]})";
  std::vector<std::string> inputs = {
      good,
      "",
      "{}",
      std::string(4096, '{'),
      R"({"archive":"keyed","version":1,"root":[{"$kind":"PKNDropboxFileInfo","accountId":"dbid:A","remotePath":"/a",)"
      R"("cachedFilePathWithfileCacheFolderStripped":"/dbid:A/../../../etc/passwd","size":-4}]})",
      R"({"archive":"keyed","version":1,"root":[{"$kind":"PKNDropboxFileInfo","accountId":"a/b","remotePath":"/a"}]})"};
  for (std::size_t cut = 1; cut < good.size(); cut += 11) inputs.push_back(good.substr(0, cut));
  for (const std::string& input : inputs)
    EXPECT_EQ(
        LLVMFuzzerTestOneInput(reinterpret_cast<const std::uint8_t*>(input.data()), input.size()),
        0)
        << input;
}

}  // namespace
}  // namespace app
