// The user bookmarks' JSON: what is written, what a reader keeps and
// skips, precision, pages outside the document, and the text checked by
// python's and jq's JSON readers.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <string>
#include <vector>

#include "tests/support/testing.h"
#include "viewer/core/kn_bookmark_utils.h"

namespace folivo {
namespace {

using morvane::pdf::document::PageID;

// A document of five pages: PageID {map, i} is page i.
morvane::pdf::document::PageMap* const kMap = reinterpret_cast<morvane::pdf::document::PageMap*>(0x1000);
constexpr int kPages = 5;

// Keeps the contract of PageIndexOf: a negative result means no page. The made-up map pointer is
// only compared, never followed.
std::int32_t IndexOf(const void*, const PageID& page) {
  return page.m_map == kMap && page.m_id >= 0 && page.m_id < kPages ? page.m_id : -2;
}
// An index of 5 or more, or a negative one, gives the default PageID, whose empty() the tests
// below rely on.
PageID PageAt(const void*, std::int32_t index) { return index >= 0 && index < kPages ? PageID{kMap, index} : PageID{}; }

std::string Write(const std::vector<PKNUserBookmark>& list) {
  return KNBookmarkUtils::jsonStringFromBookmarksArray(list, &IndexOf, nullptr);
}
std::vector<PKNUserBookmark> Read(const std::string& text) {
  return KNBookmarkUtils::bookmarksArrayFromJSONString(text, &PageAt, nullptr);
}

TEST(BookmarkJSON, WritesEachBookmarkWithItsZeroBasedPage) {
  // The third bookmark has a PageID that is not empty but lies past the five pages, so the writer
  // does ask IndexOf and gets -2 from it.
  const std::vector<PKNUserBookmark> list = {{"Page 1", 1, 0.25, 0.5, {kMap, 0}},
                                             {"Intro \"quoted\"\n", 0.5, 0, 1, {kMap, 4}},
                                             {"Gone", 2, 0, 0, {kMap, 9}}};
  const std::string text = Write(list);
  EXPECT_NE(text.find('\n'), std::string::npos) << "pretty-printed";
  const nlohmann::json parsed = nlohmann::json::parse(text);
  ASSERT_EQ(parsed.size(), 3u);
  EXPECT_EQ(parsed[0]["name"], "Page 1");
  EXPECT_EQ(parsed[0]["location"]["page-num"], 0);
  // Ratios such as 0.25 and 0.5 are exact at single precision, so plain equality holds here and
  // after reading back.
  EXPECT_EQ(parsed[0]["location"]["x-ratio"], 0.25);
  EXPECT_EQ(parsed[1]["name"], "Intro \"quoted\"\n");
  EXPECT_EQ(parsed[1]["location"]["page-num"], 4);
  EXPECT_EQ(parsed[2]["location"]["page-num"], -2);
  // Read back: the same list, the page outside the document as no page.
  const std::vector<PKNUserBookmark> back = Read(text);
  ASSERT_EQ(back.size(), 3u);
  EXPECT_EQ(back[1].name, list[1].name);
  EXPECT_EQ(back[1].pageID, (PageID{kMap, 4}));
  EXPECT_EQ(back[1].zoom, 0.5);
  EXPECT_EQ(back[1].yRatio, 1);
  EXPECT_TRUE(back[2].pageID.empty());
  // This second write takes the writer's other path to -2: the PageID is now empty, so IndexOf is
  // not asked.
  EXPECT_NE(Write(back).find("\"page-num\": -2"), std::string::npos);
}

TEST(BookmarkJSON, TheEmptyListIsAnEmptyArray) {
  // The whole text is compared, so both functions must share the same formatting and not just the
  // same value.
  EXPECT_EQ(Write({}), KNBookmarkUtils::emptyUserBookmarkString());
  EXPECT_TRUE(nlohmann::json::parse(KNBookmarkUtils::emptyUserBookmarkString()).is_array());
  EXPECT_TRUE(Read(KNBookmarkUtils::emptyUserBookmarkString()).empty());
}

TEST(BookmarkJSON, ReadersKeepWellFormedElementsAndSkipTheRest) {
  struct Row {
    const char* what;
    std::string text;
    // The names of the bookmarks that survive, in the order of the array.
    std::vector<std::string> names;
  };
  const std::string good_a = R"({"name":"A","zoom":1,"location":{"page-num":1,"x-ratio":0,"y-ratio":0}})";
  // The members are in another order and there are unknown ones at both levels; the reader finds
  // members by key, so neither matters.
  const std::string good_b = R"({"location":{"y-ratio":0.5,"x-ratio":0,"page-num":2,"extra":true},"zoom":2,"name":"B","more":[]})";
  // Two kinds of failure are told apart: a text that does not parse or is no array gives nothing,
  // even when a good element stands in it, while a bad element inside a sound array costs only
  // itself. The page number 1e20 drops its element, unlike an index that fits 32 bits but lies
  // outside the document, which is kept without a page.
  const std::vector<Row> rows = {
      {"not JSON", "bookmarks!", {}},
      {"empty text", "", {}},
      {"an object at the top", R"({"name":"A"})", {}},
      {"a number at the top", "7", {}},
      {"truncated", "[" + good_a, {}},
      {"any order, extra members", "[" + good_a + ",\n\t " + good_b + "]", {"A", "B"}},
      {"no location between good ones",
       "[" + good_a + R"(,{"name":"X","zoom":1},)" + good_b + "]", {"A", "B"}},
      {"a page number as a string",
       "[" + good_a + R"(,{"name":"X","zoom":1,"location":{"page-num":"1","x-ratio":0,"y-ratio":0}}])", {"A"}},
      {"a name that is no string", R"([{"name":5,"zoom":1,"location":{"page-num":1,"x-ratio":0,"y-ratio":0}}])", {}},
      {"a zoom that is no number", R"([{"name":"X","zoom":null,"location":{"page-num":1,"x-ratio":0,"y-ratio":0}}])",
       {}},
      {"elements that are not objects", "[1, \"a\", null, [], " + good_a + "]", {"A"}},
      {"a page number beyond 32 bits",
       R"([{"name":"X","zoom":1,"location":{"page-num":1e20,"x-ratio":0,"y-ratio":0}}])", {}},
      {"two for one page", "[" + good_a + "," + good_a + "]", {"A", "A"}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    std::vector<std::string> names;
    for (const PKNUserBookmark& b : Read(row.text)) names.push_back(b.name);
    // Names are compared because the bookmarks' own equality looks at the page alone. Comparing
    // whole vectors also checks the order and that two bookmarks for one page both stay.
    EXPECT_EQ(names, row.names);
  }
}

TEST(BookmarkJSON, NumbersAreReadAtSinglePrecisionAndFractionsOfPagesDropped) {
  // The page number 3.9 must give page 3, which tells truncation from rounding to 4.
  const auto back = Read(R"([{"name":"n","zoom":0.1,"location":{"page-num":3.9,"x-ratio":0.5,"y-ratio":1}}])");
  ASSERT_EQ(back.size(), 1u);
  EXPECT_EQ(back[0].pageID, (PageID{kMap, 3}));
  EXPECT_EQ(back[0].xRatio, 0.5);
  EXPECT_EQ(back[0].yRatio, 1);
  const nlohmann::json again = nlohmann::json::parse(Write(back));
  // This is the double equal to the float nearest 0.1; the loss of precision happens on reading
  // and the writer then prints it in full.
  EXPECT_EQ(again[0]["zoom"].get<double>(), 0.10000000149011612);
  EXPECT_NE(Write(back).find("0.10000000149011612"), std::string::npos);
}

TEST(BookmarkJSON, OutsideReadersAcceptTheText) {
  // The stray \xff byte is there to be written as a replacement character; left raw, it would make
  // the file invalid UTF-8.
  const std::string text = Write({{"Page 1", 0.1, 0.25, 0.5, {kMap, 0}}, {"Caf\xc3\xa9 \"two\"", 2, 0, 1, {kMap, 3}},
                                  {"bad \xff byte", 1, 0, 0, {kMap, 1}}});
  folivo::testing::TemporaryDirectory folder;
  const std::string path = (folder.path() / "bookmarks.json").string();
  std::FILE* out = std::fopen(path.c_str(), "wb");
  ASSERT_NE(out, nullptr);
  std::fwrite(text.data(), 1, text.size(), out);
  // Closing flushes the buffered text, which the programs started below need to find in the file.
  std::fclose(out);
  // GTEST_SKIP returns from the test, so without python3 the jq check is not reached either.
  if (!folivo::testing::HaveProgram("python3")) GTEST_SKIP() << "python3 not installed";
  const auto python = folivo::testing::RunCommand("python3 -m json.tool " + folivo::testing::ShellQuote(path));
  EXPECT_EQ(python.exit_code, 0) << python.out;
  if (!folivo::testing::HaveProgram("jq")) GTEST_SKIP() << "jq not installed";
  // A key with a hyphen needs jq's bracket form, and -r prints the name without JSON quoting, so
  // the escaped quotes must come back plain.
  const auto jq = folivo::testing::RunCommand("jq -r '.[1].name, .[0].location[\"page-num\"]' " +
                                              folivo::testing::ShellQuote(path));
  EXPECT_EQ(jq.exit_code, 0);
  EXPECT_EQ(jq.out, "Caf\xc3\xa9 \"two\"\n0\n");
}

}  // namespace
}  // namespace folivo
