// The screens' harness run here too, under the sanitizers: over names and
// the document seeds, and a fixed number of seeded mutations of them, so
// that what the fuzzer would hit first is caught by every test run. The
// harness aborts on a broken promise.
#include <gtest/gtest.h>

#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "pods/scan/ui/scan_screens_fuzz.cpp"
#include "tests/support/testing.h"

namespace pods {
namespace {

TEST(ScanScreensFuzzReplay, NamesDocumentsAndTheirMutationsAreHandled) {
  std::vector<std::string> documents;
  for (const auto& entry :
       std::filesystem::directory_iterator(folivo::testing::SourceDir() / "tests/fixtures/fuzz/scan_document"))
    documents.push_back(folivo::testing::ReadFile(entry.path()));
  ASSERT_FALSE(documents.empty());
  const std::vector<std::string> names = {"", "Receipts", "  spaced\t", ".hidden", "a/b", std::string(251, 'n'),
                                          std::string(252, 'n'), "bell\x07", "\xC2\x85", "\xFF\xFE"};
  static const char* const kTokens[] = {"{", "}", "[", "]", ",", ":", "\"", "null", "1e308", "-1", "2", "\"x\":",
                                        "\"quarterTurnsCW\":", "\"cropPoints\"", "{\"x\":", "NaN"};
  const auto run = [](const std::string& input) {
    LLVMFuzzerTestOneInput(reinterpret_cast<const std::uint8_t*>(input.data()), input.size());
  };
  for (std::size_t i = 0; i < names.size(); ++i) run(names[i] + "\n" + documents[i % documents.size()]);
  std::mt19937 random(134);
  for (int i = 0; i < 40; ++i) {
    std::string input = documents[random() % documents.size()];
    const int edits = 1 + static_cast<int>(random() % 3);
    for (int e = 0; e < edits && !input.empty(); ++e) {
      const std::size_t at = random() % input.size();
      switch (random() % 3) {
        case 0: input[at] = static_cast<char>(random()); break;
        case 1: input.erase(at, 1 + random() % 6); break;
        default: input.insert(at, kTokens[random() % std::size(kTokens)]); break;
      }
    }
    run(names[random() % names.size()] + "\n" + input);
  }
}

}  // namespace
}  // namespace pods
