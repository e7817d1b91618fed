// The signature harness run here too, under the sanitizers: over its seeds
// (a drawing, a profile body, a photo, a raw plane) and a fixed number of
// seeded mutations of them (byte changes, cuts, JSON tokens spliced in).
#include <gtest/gtest.h>

#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "pods/signature/signature_fuzz.cpp"
#include "tests/support/testing.h"

namespace pods {
namespace {

TEST(SignatureFuzzReplay, SeedsAndTheirMutationsAreHandled) {
  std::vector<std::string> seeds;
  for (const auto& entry :
       std::filesystem::directory_iterator(folivo::testing::SourceDir() / "tests/fixtures/fuzz/signature"))
    seeds.push_back(folivo::testing::ReadFile(entry.path()));
  ASSERT_EQ(seeds.size(), 4u);
  static const char* const kTokens[] = {"{", "}", "[", "]", ",", ":", "\"", "null", "1e308", "-1e308", "-0",
                                        "\"x\":", "\"points\":[", "\"width\":0", "\"height\":1e18", "[[[["};
  std::mt19937 random(135);
  for (const std::string& seed : seeds)
    LLVMFuzzerTestOneInput(reinterpret_cast<const std::uint8_t*>(seed.data()), seed.size());
  for (int i = 0; i < 400; ++i) {
    std::string input = seeds[random() % seeds.size()];
    const int edits = 1 + static_cast<int>(random() % 4);
    for (int e = 0; e < edits && input.size() > 1; ++e) {
      const std::size_t at = 1 + random() % (input.size() - 1);
      switch (random() % 4) {
        case 0: input[at] = static_cast<char>(random()); break;
        case 1: input.erase(at, 1 + random() % 8); break;
        case 2: input.insert(at, kTokens[random() % std::size(kTokens)]); break;
        default: input.resize(at); break;
      }
    }
    LLVMFuzzerTestOneInput(reinterpret_cast<const std::uint8_t*>(input.data()), input.size());
  }
}

}  // namespace
}  // namespace pods
