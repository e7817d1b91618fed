/*
 * Checks page ranges against a document of 10 pages: lists that resolve, text that Parse refuses,
 * and well-formed ranges that only Resolve refuses. The error texts are compared as well, since
 * users see them.
 */
#include "tools/page_ranges.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace folivo::cli {
namespace {

// Parses and resolves in one call. The expectations do not end the test, so a failure returns an
// empty list, and the caller's comparison fails too instead of reading an empty optional.
std::vector<std::int32_t> Pages(const std::string& text, std::int32_t count) {
  std::string error;
  const std::optional<PageRanges> ranges = PageRanges::Parse(text, error);
  EXPECT_TRUE(ranges) << text << ": " << error;
  if (!ranges) return {};
  const auto pages = ranges->Resolve(count, error);
  EXPECT_TRUE(pages) << text << ": " << error;
  return pages.value_or(std::vector<std::int32_t>{});
}

TEST(PageRanges, ListsRangesAndPagesCountedFromTheEnd) {
  struct Case {
    const char* text;
    std::vector<std::int32_t> pages;
  };
  const Case cases[] = {
      {"3", {3}},
      {"2-4,7", {2, 3, 4, 7}},
      {"z", {10}},
      {"r1", {10}},
      {"r3-z", {8, 9, 10}},
      {"4-2", {4, 3, 2}},
      {"z-8", {10, 9, 8}},
      {"1,1", {1, 1}},
      {"1-z", {1, 2, 3, 4, 5, 6, 7, 8, 9, 10}},
  };
  for (const Case& c : cases) EXPECT_EQ(Pages(c.text, 10), c.pages) << c.text;
}

TEST(PageRanges, TextThatIsNoRangeAndPagesOutsideTheDocument) {
  for (const char* text : {"", "0", "-3", "3-", "1,,2", "a", "r0", "2.5", "1-2-3", "99999999999"}) {
    std::string error;
    EXPECT_FALSE(PageRanges::Parse(text, error)) << text;
    EXPECT_NE(error.find("is no page range"), std::string::npos) << text << ": " << error;
  }
  // 2147483647 is the largest number Parse takes, so it fails only here, while 99999999999 above
  // is already no range. For "2-11" the message quotes the whole item, not just the bound outside.
  for (const char* text : {"11", "2-11", "r11", "2147483647"}) {
    std::string error;
    const std::optional<PageRanges> ranges = PageRanges::Parse(text, error);
    ASSERT_TRUE(ranges) << text;
    EXPECT_FALSE(ranges->Resolve(10, error)) << text;
    EXPECT_EQ(error, "'" + std::string(text) + "' is outside the document (10 pages)");
  }
  // With no pages even "z" has nothing to name: 0 + 1 - 1 is 0, below the first page.
  std::string error;
  EXPECT_FALSE(PageRanges::Parse("z", error)->Resolve(0, error));
}

}  // namespace
}  // namespace folivo::cli
