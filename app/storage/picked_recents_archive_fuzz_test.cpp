// The picked recents' harness run on a few inputs, so that it stays built
// and sound: a good archive, its truncations, locations of odd bytes,
// bytes that are no archive.
#include "app/storage/picked_recents_archive_fuzz.cpp"  // NOLINT: the harness under test

#include <gtest/gtest.h>

#include <vector>

#include "platform/ui/ui_test_support.h"

namespace app {
namespace {

int RunPickedHarness(const std::string& bytes) {
  return LLVMFuzzerTestOneInput(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
}

TEST(PickedArchiveHarness, HostileArchivesEndInAShorterList) {
  platform::ui::testing::ManualMainLoop main;
  auto entry = [](const std::string& uri) {
    return R"({"$kind":"KNRecentFilesEntry","dateAdded":5,"fileInfo":{"$kind":"PKNCoordinatedFileInfo","bookmarkData":")" +
           uri + R"("}})";
  };
  const std::string good = R"({"archive":"keyed","version":1,"root":[)" + entry("file:///kept.pdf") + "," +
                           entry("dav://127.0.0.1:1/offline.pdf") + "," + entry("file:///gone.pdf") + "]}";
  std::vector<std::string> inputs = {good,
                                     "",
                                     "{}",
                                     std::string(4096, '['),
                                     std::string("\0\xff", 2),
                                     R"({"archive":"keyed","version":1,"root":[)" + entry("\\u0000") + "]}",
                                     R"({"archive":"keyed","version":1,"root":[)" + entry("no location") + "]}",
                                     R"({"archive":"keyed","version":1,"root":[)" + entry(std::string(9000, 'a') + ":x") + "]}",
                                     R"({"archive":"keyed","version":1,"root":[)" + entry("\xff\xfe:%%%") + "]}"};
  for (std::size_t cut = 1; cut < good.size(); cut += 11) inputs.push_back(good.substr(0, cut));
  for (const std::string& input : inputs) EXPECT_EQ(RunPickedHarness(input), 0) << input;
  PKNCoordinatedFileInfo::setPresenterQueue(nullptr);
  KNFileLocations::install(nullptr);
}

}  // namespace
}  // namespace app
