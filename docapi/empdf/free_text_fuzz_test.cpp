// The comment-text fuzz harness run on hostile seeds: long and broken text,
// sizes past the float range, controls and lone surrogates, huge and
// broken rectangles. Each must come back in bounded time and memory.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#define FOLIVO_FREE_TEXT_FUZZ_SEEDS
#include "docapi/empdf/free_text_fuzz.cpp"  // NOLINT(bugprone-suspicious-include)
#undef FOLIVO_FREE_TEXT_FUZZ_SEEDS

namespace empdf {
namespace {

std::string FreeTextSeed(const std::vector<std::string>& pieces) {
  std::string out;
  for (std::size_t i = 0; i < pieces.size(); ++i) {
    if (i) out += '\0';
    out += pieces[i];
  }
  return out;
}

TEST(FreeTextFuzz, HostileSeedsComeBack) {
  // (FreeTextHostile has 10^6 tokens; here they go through every step.)
  std::string tokens;
  for (int i = 0; i < 200000; ++i) tokens += i % 5 == 0 ? "Tf " : i % 5 == 1 ? "rg " : "0.5 ";
  const std::vector<std::vector<std::string>> seeds = {
      {"Hello \xE4\xB8\x96\xE7\x95\x8C \xCE\xB1 \xF0\xA0\x80\x8B \xED\xA0\x80", "BT /Helv NaN Tf ET",
       "0 0 200 100", "/Helv 1e40 Tf 0 g", "Caf\xC3\xA9 \x01\x07\x1B"},
      {tokens, tokens, "0 0 1e30 1e30", tokens, std::string(100000, 'x')},
      {"\xFF\xFE\xC0\x80\xE0\x80", "re re Td Tm Tj", "nan 0 1 1", "/My#20Font 12 Tf 2 0 0 rg",
       "\xFE\xFF\xD8\x00\x00\x41\xDC\x00"},
      {"", "", "0 0 0 0", "", ""},
      {"\xE3\x80\x82\xE3\x80\x81", "1e39 1e39 1e39 1e39 re 1e39 1e39 Td", "-5 -5 -1e7 1e7",
       "/Helv 12 Tf 1e40 0 0 rg", "\xCE\xB1\xCE\xB2"},
  };
  for (const auto& seed : seeds) {
    const std::string bytes = FreeTextSeed(seed);
    EXPECT_EQ(FreeTextFuzzOne(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()), 0);
  }
}

}  // namespace
}  // namespace empdf
