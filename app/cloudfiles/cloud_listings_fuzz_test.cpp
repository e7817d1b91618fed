// The cloud listings' harness run on a few inputs, so that it stays built
// and sound: good listings and recents, their truncations, wrong types.
#include "app/cloudfiles/cloud_listings_fuzz.cpp"  // NOLINT: the harness under test

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace app {
namespace cloud_listings_fuzz_test {
namespace {

TEST(CloudListingsHarness, HostileListingsEndInAListOrNone) {
  const std::vector<std::string> good = {
      R"(<?xml version="1.0" encoding="UTF-8"?><plist version="1.0"><dict><key>members</key><array>)"
      R"(<dict><key>id</key><string>a</string><key>name</key><string>a.pdf</string></dict>)"
      R"(<dict><key>id</key><string>..</string><key>name</key><string>x</string></dict>)"
      R"(<string>not a member</string></array></dict></plist>)",
      R"([{"id": "a", "name": "../b.pdf", "object_type": "file", "last_access": "2026-01-01T00:00:00"},)"
      R"( {"id": "b", "last_access": "", "object_type": "file"}, 5, {"id": 3}])",
  };
  std::vector<std::string> inputs = {"", "[]", "{}", std::string(4096, '['), std::string("bplist00\xff", 9)};
  for (const std::string& listing : good)
    for (std::size_t cut = 0; cut <= listing.size(); cut += 7) inputs.push_back(listing.substr(0, cut));
  for (const std::string& input : inputs)
    EXPECT_EQ(LLVMFuzzerTestOneInput(reinterpret_cast<const std::uint8_t*>(input.data()), input.size()), 0);
}

}  // namespace
}  // namespace cloud_listings_fuzz_test
}  // namespace app
