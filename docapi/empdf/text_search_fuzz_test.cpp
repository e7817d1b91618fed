// The search fuzz harness run on hostile inputs: every failure caught,
// every search thread joined.
#include <gtest/gtest.h>

#include <string>

#define FOLIVO_TEXT_SEARCH_FUZZ_SEEDS
#include "docapi/empdf/text_search_fuzz.cpp"  // NOLINT(bugprone-suspicious-include)
#include "engine/store/test_pdf.h"

namespace text_search_fuzz {
namespace {

// The length byte holds at most 255. A 256-character pattern would be stored as length 0, and its
// first eight bytes would be read as the point.
std::string Input(const std::string& pattern, float x, float y, const std::string& content) {
  morvane::pdf::store::testing::TestPdf pdf;
  pdf.Object(1, "<< /Type /Catalog /Pages 2 0 R >>");
  pdf.Object(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
  pdf.Object(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Contents 4 0 R "
                "/Resources << /Font << /F1 5 0 R >> >> >>");
  pdf.Object(4, morvane::pdf::store::testing::StreamObject("", content));
  pdf.Object(5, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>");
  pdf.FullTable(6, "/Root 1 0 R");
  std::string input(1, static_cast<char>(pattern.size()));
  input += pattern;
  const float point[2] = {x, y};
  input.append(reinterpret_cast<const char*>(point), sizeof point);
  return input + pdf.bytes();
}

std::uint64_t SearchInput(const std::string& input) {
  return SearchFile(reinterpret_cast<const std::uint8_t*>(input.data()), input.size());
}

TEST(TextSearchFuzz, HostileInputsComeBack) {
  const std::string page = "BT /F1 10 Tf 10 100 Td (hello hello) Tj 0 -20 Td (world) Tj ET";
  // 2 + 2 find-all, 4 find-next, 17 characters copied, hits at the point.
  EXPECT_GE(SearchInput(Input("hello", 15, 102, page)), 25u);
  // Results are dropped, since coming back is the whole check. The last two patterns are a lone
  // soft hyphen and a UTF-8 encoded surrogate half.
  for (const std::string pattern : {"*", ".*", "\\", "[(", "", "\xC2\xAD", "\xED\xA0\x80"})
    SearchInput(Input(pattern, 0, 0, page));
  SearchInput(Input(std::string(255, 'a'), 1e30f, -1e30f, page));
  std::string many = "BT /F1 1 Tf ";
  // Each "b-a" lies across two separately shown pieces, so a hit needs matching over their border.
  for (int i = 0; i < 2000; ++i) many += "1 0 Td (ab-) Tj ";
  EXPECT_GT(SearchInput(Input("b-a", 5, 5, many + "ET")), 0u);
  // Scale times font size is 1e338, past the range of a double.
  SearchInput(Input("x", 0, 0, "1e308 0 0 1e308 0 0 cm BT /F1 1e30 Tf (x) Tj ET"));
  SearchInput(Input("x", 0, 0, "BT /F1 10 Tf [(a) /Name (b) 1e400] TJ"));
  // The literal is split after \x03 because a, b and c are hex digits and would join the escape.
  SearchInput(std::string("\x03" "abc") + "12345678" + "%PDF-1.7\nnot a file");
  // One byte is under the nine SearchFile needs, so it returns 0 before opening anything.
  SearchInput("\xFF");
}

}  // namespace
}  // namespace text_search_fuzz
