// The document.json harness run here too, under the sanitizers: over its
// seeds and a fixed number of seeded mutations of them (byte changes, cuts,
// JSON tokens spliced in), so that what the fuzzer would hit first is
// caught by every test run. The harness aborts on a broken promise.
#include <gtest/gtest.h>

#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "pods/scan/scan_document_fuzz.cpp"
#include "tests/support/testing.h"

namespace pods {
namespace {

TEST(ScanDocumentFuzzReplay, SeedsAndTheirMutationsAreHandled) {
  std::vector<std::string> seeds;
  for (const auto& entry :
       std::filesystem::directory_iterator(folivo::testing::SourceDir() / "tests/fixtures/fuzz/scan_document"))
    seeds.push_back(folivo::testing::ReadFile(entry.path()));
  ASSERT_FALSE(seeds.empty());
  static const char* const kTokens[] = {"{", "}", "[", "]", ",", ":", "\"", "null", "1e308", "-0", "\"../x.jpeg\"",
                                        "\"assetName\"", "\"operationData\"", "\"cropPoints\"", "{\"x\":", "[[[["};
  std::mt19937 random(86);
  for (const std::string& seed : seeds)
    LLVMFuzzerTestOneInput(reinterpret_cast<const std::uint8_t*>(seed.data()), seed.size());
  for (int i = 0; i < 400; ++i) {
    std::string input = seeds[random() % seeds.size()];
    const int edits = 1 + static_cast<int>(random() % 4);
    for (int e = 0; e < edits && !input.empty(); ++e) {
      const std::size_t at = random() % input.size();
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
