/*
 * Tests search, replacement and deletion on an in-memory index, then file mode, reopening and
 * recovery on disk, and last the Base64 functions. Each fixture test fills its own database with
 * the same six items, so no test sees another's changes.
 */
#include "platform/search/search_index.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>

#include "platform/search/base64.h"
#include "tests/support/testing.h"

namespace platform::search {
namespace {

// Everything but the identifier and title is fixed, so a stored item can be compared whole with a
// freshly made one.
SearchableItem Item(const std::string& identifier, const std::string& title) {
  SearchableItem item;
  item.uniqueIdentifier = identifier;
  item.domainIdentifier = "Kind";
  item.contentType = "application/pdf";
  item.title = title;
  item.contentModificationDate = 1.5e9;
  item.contentDescription = "PDF";
  return item;
}

class SearchIndexTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(index_.isOpen());
    // The titles mix upper and lower case, LIKE's wildcards, letters outside ASCII and a name with
    // a part too short for a trigram, to serve the cases below.
    ASSERT_TRUE(index_.indexSearchableItems({Item("a", "Annual Report 2024.pdf"), Item("b", "report-draft.PDF"),
                                             Item("c", "Invoice 17.pdf"), Item("d", "50%_off.pdf"),
                                             Item("e", "Résumé.pdf"), Item("f", "ab.txt")}));
  }
  // The empty path keeps the database in memory, so nothing is left on disk.
  SearchIndex index_{""};
};

TEST_F(SearchIndexTest, FindsEveryTitleHoldingAllTerms) {
  struct Case {
    std::vector<std::string> terms;
    std::vector<std::string> found;
  } cases[] = {
      {{"report"}, {"a", "b"}},          // any part of a name, in title order
      {{"REPORT"}, {"a", "b"}},          // case folded
      {{"report", "2024"}, {"a"}},       // every term
      {{"pdf"}, {"d", "a", "c", "b", "e"}},          // title order, case folded
      {{"ab"}, {"f"}},                   // shorter than a trigram
      {{"o"}, {"d", "a", "c", "b"}},
      {{"50%"}, {"d"}},                  // LIKE's own characters are plain text
      {{"%"}, {"d"}},
      {{"_"}, {"d"}},
      {{"sum"}, {"e"}},
      {{"missing"}, {}},
      {{}, {}},
      {{"  "}, {}},                      // blank terms are left out
      {{" ", "invoice"}, {"c"}},
  };
  for (const Case& c : cases) {
    std::string label;
    // Names the failing case by its terms, as in [report][2024].
    for (const auto& term : c.terms) label += "[" + term + "]";
    EXPECT_EQ(index_.search(c.terms), c.found) << label;
  }
  // The two must be the first in title order, which shows that the limit applies after sorting.
  EXPECT_EQ(index_.search({"pdf"}, 2), (std::vector<std::string>{"d", "a"}));
}

TEST_F(SearchIndexTest, AnItemReplacesTheOneOfItsIdentifier) {
  SearchableItem renamed = Item("a", "Budget.pdf");
  // The length is given because the data holds a zero byte, where a plain C string would end. The
  // whole-item comparison below would reveal a thumbnail cut short there.
  renamed.thumbnailData = std::string("\x89PNG\0data", 9);
  ASSERT_TRUE(index_.indexSearchableItems({renamed}));
  EXPECT_EQ(index_.count(), 6u);
  // The old title has to leave the trigram index as well as the entries table.
  EXPECT_EQ(index_.search({"report"}), std::vector<std::string>{"b"});
  EXPECT_EQ(index_.search({"budget"}), std::vector<std::string>{"a"});
  EXPECT_EQ(index_.item("a"), renamed);
  EXPECT_EQ(index_.item("c"), Item("c", "Invoice 17.pdf"));
  EXPECT_EQ(index_.item("zz"), std::nullopt);
}

TEST_F(SearchIndexTest, DeletingAllLeavesNothingToFind) {
  ASSERT_TRUE(index_.deleteAllSearchableItems());
  EXPECT_EQ(index_.count(), 0u);
  EXPECT_TRUE(index_.search({"pdf"}).empty());
  // Items can be indexed and found again after the wipe, so the two tables are still in step.
  ASSERT_TRUE(index_.indexSearchableItems({Item("x", "report.pdf")}));
  EXPECT_EQ(index_.search({"report"}), std::vector<std::string>{"x"});
}

TEST(SearchIndexFile, IsPrivateKeptAcrossOpensAndReplacedWhenForeign) {
  folivo::testing::TemporaryDirectory folder;
  const std::string path = (folder.path() / "search-index.sqlite").string();
  {
    // The inner block closes the connection before the file is examined and opened again.
    SearchIndex index(path);
    ASSERT_TRUE(index.isOpen());
    ASSERT_TRUE(index.indexSearchableItems({Item("a", "report.pdf")}));
  }
  struct stat st {};
  ASSERT_EQ(::stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  {
    // This open finds the current version number in the file and keeps its tables.
    SearchIndex index(path);
    EXPECT_EQ(index.search({"report"}), std::vector<std::string>{"a"});
  }
  // The index is a cache: a damaged file becomes an empty index.
  for (const char* suffix : {"", "-wal", "-shm"}) std::remove((path + suffix).c_str());
  // These bytes lack SQLite's file header, so the first Open fails and the constructor's second
  // try starts an empty index.
  std::ofstream(path) << std::string(4096, 'x');
  SearchIndex index(path);
  ASSERT_TRUE(index.isOpen());
  EXPECT_EQ(index.count(), 0u);
  EXPECT_TRUE(index.indexSearchableItems({Item("a", "report.pdf")}));
  // Python's sqlite3 reads what was stored, trigram table and all.
  if (const auto python = folivo::testing::PythonWith("sqlite3")) {
    // MATCH asks the trigram index directly, where search uses LIKE. The term is a part from the
    // middle of "report", and the index object still has the file open, which write-ahead logging
    // allows.
    const auto out = folivo::testing::RunCommand(
        *python + " -c " +
        folivo::testing::ShellQuote("import sqlite3,sys; c=sqlite3.connect(sys.argv[1]); "
                                    "print([r[0] for r in c.execute(\"select e.identifier from titles join entries e "
                                    "on e.id=titles.rowid where titles match 'epor'\")])") +
        " " + folivo::testing::ShellQuote(path));
    EXPECT_EQ(out.out, "['a']\n");
  }
}

TEST(SearchIndexFile, AFolderThatCannotHoldItFailsEveryCall) {
  // Nothing can create a folder or file of this name under /proc, so both tries in the constructor
  // fail, even for root.
  SearchIndex index("/proc/no-such-folder/search-index.sqlite");
  EXPECT_FALSE(index.isOpen());
  EXPECT_FALSE(index.indexSearchableItems({Item("a", "report.pdf")}));
  EXPECT_FALSE(index.deleteAllSearchableItems());
  EXPECT_TRUE(index.search({"report"}).empty());
  EXPECT_EQ(index.count(), 0u);
}

TEST(Base64, EncodesAndDecodesExactly) {
  struct Case {
    // Lengths from none to four bytes cover each amount of padding, and the three-byte case adds a
    // zero byte and one above 0x7f.
    std::string bytes, text;
  } cases[] = {{"", ""}, {"f", "Zg=="}, {"fo", "Zm8="}, {"foo", "Zm9v"}, {"foob", "Zm9vYg=="},
               {std::string("\0\xff\x10", 3), "AP8Q"}, {"{\"archive\":1}", "eyJhcmNoaXZlIjoxfQ=="}};
  for (const Case& c : cases) {
    EXPECT_EQ(Base64Encode(c.bytes), c.text);
    EXPECT_EQ(Base64Decode(c.text), c.bytes) << c.text;
  }
  // "Zh==" and "Zm9=" are well formed but leave bits over, and "Zg==Zg==" has padding before the
  // last group. The others break the length, the alphabet or the place of the padding.
  for (const char* bad : {"Zg=", "Zg", "Z===", "Zh==", "Zm9=", "Zg==Zg==", "Zm 9v", "Zm9v\n", "Zm-v", "=Zm9"})
    EXPECT_EQ(Base64Decode(bad), std::nullopt) << bad;
}

}  // namespace
}  // namespace platform::search
