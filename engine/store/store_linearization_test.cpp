// The linearized open and the hint tables, over small linearized files
// written here with every offset known: page look-ups by the hints, what
// makes the hints unusable, hint data split over two streams, and the byte
// ranges a page needs.
#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <memory>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/foundation/base/exceptions.h"
#include "engine/foundation/data_io/owned_memory_data_store.h"
#include "engine/store/dictionary.h"
#include "engine/store/page_tree.h"
#include "engine/store/store.h"
#include "engine/store/test_pdf.h"

namespace morvane::pdf::store {
namespace {

using testing::LinearizedData;
using testing::TestPdf;

std::string Pad(std::uint64_t value) {
  char text[24];
  std::snprintf(text, sizeof text, "%010llu", static_cast<unsigned long long>(value));
  return text;
}

std::string Bits(std::uint64_t value, int bytes) {
  std::string out;
  for (int b = bytes - 1; b >= 0; --b) out += static_cast<char>(value >> (8 * b) & 0xFF);
  return out;
}

// Where things landed in a linearized file (offsets relative to the header).
struct Layout {
  std::uint64_t length = 0;  // L: from the header to the end
  std::uint64_t object[8] = {};
  std::uint64_t primary_length = 0, overflow_length = 0;
  std::uint64_t first_section = 0, first_page_end = 0, main_section = 0, main_entries = 0;
  std::uint64_t page0_length = 0, page1_length = 0;
  std::uint64_t primary() const { return object[6]; }
  std::uint64_t page0() const { return object[4]; }
  std::uint64_t page1() const { return object[1]; }
};

struct Options {
  std::string prefix;
  // Hint data over two streams: the primary one holds this many bytes.
  std::size_t split = 0;
  // Entries of the primary hint stream's dictionary; {S} is the offset of
  // the shared object table.
  std::string hint_entries = "/S {S}";
  // N of the linearization dictionary.
  std::string page_count = "2";
  // Page 1's shared group identifier, in the byte's top bit.
  char identifier = '\x00';
};

Options WithHintEntries(std::string entries) {
  Options options;
  options.hint_entries = std::move(entries);
  return options;
}

// Two pages. The objects of page 1 come first in number (1), then page 0
// (4, the first page) with the catalog (2), the page tree (3), the
// linearization dictionary (5) and the hint streams (6 and 7):
//   header, 5, first-page table of 0-7, 6 (primary hint), 4, 2, 3 | E |
//   1, 7 (overflow hint), padding, main table of 0-1, startxref of the first
//   table
// The hint tables give each page one object and its length; page 1 refers
// to shared group 0, the first page's objects 4 and 2.
std::string Build(const Options& options, const Layout& at, Layout& out) {
  TestPdf pdf(options.prefix);
  const bool split = options.split != 0;
  std::string h = Pad(at.primary()) + " " + Pad(at.primary_length);
  if (split) h += " " + Pad(at.object[7]) + " " + Pad(at.overflow_length);
  out.object[5] = pdf.Object(5, "<< /Linearized 1 /L " + Pad(at.length) + " /H [ " + h +
                                    " ] /O 4 /E " + Pad(at.first_page_end) + " /N " +
                                    options.page_count + " /T " + Pad(at.main_entries) + " >>");
  out.first_section = pdf.Raw("xref\n0 8\n" + TestPdf::Free());
  for (int n = 1; n < 8; ++n)
    pdf.Raw(n == 7 && !split ? TestPdf::Free() : TestPdf::Entry(at.object[n], 0, 'n'));
  pdf.Raw("trailer\n<< /Size 8 /Root 2 0 R /Prev " + Pad(at.main_section) + " >>\n");

  // Page offset table: least 1 object (no bits), page lengths of 16 bits,
  // shared reference counts and identifiers of 1 bit; shared table of one
  // first-page group. Locations are written as if the hint stream were
  // absent.
  std::string hints = Bits(1, 4) + Bits(at.page0() - at.primary_length, 4) + Bits(0, 2) +
                      Bits(0, 4) + Bits(16, 2) + Bits(0, 4) + Bits(0, 2) + Bits(0, 4) + Bits(0, 2) +
                      Bits(1, 2) + Bits(1, 2) + Bits(0, 2) + Bits(0, 2);
  hints += Bits(at.page0_length, 2) + Bits(at.page1_length, 2);
  hints += '\x40';  // reference counts 0, 1
  hints += options.identifier;  // identifier 0 (or 1)
  const std::size_t shared_at = hints.size();
  hints += Bits(0, 4) + Bits(0, 4) + Bits(1, 4) + Bits(1, 4) + Bits(0, 2) +
           Bits(at.page0_length, 4) + Bits(0, 2);
  hints += '\x00';  // no signature
  std::string entries = options.hint_entries;
  if (const auto s = entries.find("{S}"); s != std::string::npos)
    entries.replace(s, 3, std::to_string(shared_at));

  out.object[6] = pdf.Stream(6, entries, split ? hints.substr(0, options.split) : hints);
  out.object[4] = pdf.Object(4, "<< /Type /Page /Parent 3 0 R /MediaBox [0 0 200 100] >>");
  out.object[2] = pdf.Object(2, "<< /Type /Catalog /Pages 3 0 R >>");
  out.page0_length = pdf.Position() - out.page0();
  out.object[3] = pdf.Object(3, "<< /Type /Pages /Kids [4 0 R 1 0 R] /Count 2 >>");
  out.primary_length = out.page0() - out.primary();
  out.first_page_end = pdf.Position();
  out.object[1] = pdf.Object(1, "<< /Type /Page /Parent 3 0 R /MediaBox [0 0 300 150] >>");
  out.page1_length = pdf.Position() - out.page1();
  if (split) {
    out.object[7] = pdf.Stream(7, "", hints.substr(options.split));
    out.overflow_length = pdf.Position() - out.object[7];
  }
  // Room before the main section, so that the file's tail (512 bytes) holds
  // the main section.
  pdf.Raw("%" + std::string(600, '-') + "\n");
  out.main_section = pdf.Raw("xref\n0 2");
  out.main_entries = pdf.Position();
  pdf.Raw("\n" + TestPdf::Free() + TestPdf::Entry(at.page1(), 0, 'n') + "trailer\n<< /Size 8 >>\n");
  pdf.Raw("startxref\n" + Pad(at.first_section) + "\n%%EOF\n");
  out.length = pdf.Position();
  return pdf.bytes();
}

struct LinearizedFile {
  std::string bytes;
  Layout layout;
};

LinearizedFile MakeFile(const Options& options = {}) {
  Layout first, second;
  Build(options, Layout{}, first);
  LinearizedFile file;
  file.bytes = Build(options, first, second);
  file.layout = second;
  return file;
}

struct Opened {
  std::shared_ptr<LinearizedData> data;
  std::unique_ptr<Store> store;
};

Opened Open(const std::string& bytes) {
  Opened opened;
  opened.data = std::make_shared<LinearizedData>(bytes);
  opened.store = std::make_unique<Store>(opened.data);
  return opened;
}

TEST(StoreLinearization, OpensLinearizedAndFindsPagesFromTheHints) {
  const LinearizedFile file = MakeFile();
  Opened opened = Open(file.bytes);
  Store& store = *opened.store;
  ASSERT_TRUE(store.linearization_dictionary());
  EXPECT_EQ(store.GetPageCount(), 2);
  EXPECT_EQ(store.GetPageObjectNumberFromHints(0), 4);
  EXPECT_EQ(store.GetPageObjectNumberFromHints(1), 1);
  EXPECT_TRUE(store.HintTablesAvailable());
  // The hints and the page tree agree.
  const Dictionary pages = store.GetRoot().GetDictionary("Pages");
  for (std::int32_t i = 0; i < 2; ++i)
    EXPECT_EQ(FindPageInTree(pages, i).number, store.GetPageObjectNumberFromHints(i));
  EXPECT_EQ(store.GetPageIndexFromHints({4, 0}), 0);
  EXPECT_EQ(store.GetPageIndexFromHints({1, 0}), 1);
  EXPECT_THROW(store.GetPageIndexFromHints({2, 0}), mvk::corrupt_data);
  EXPECT_THROW(store.GetPageIndexFromHints({1, 1}), mvk::corrupt_data);
  EXPECT_THROW(store.GetPageObjectNumberFromHints(2), mvk::corrupt_data);
  EXPECT_THROW(store.GetPageObjectNumberFromHints(-2), mvk::corrupt_data);
  // The store's page look-ups take the hints' answers.
  EXPECT_EQ(store.GetPageReference(1), (ObjectReference{1, 0}));
  EXPECT_EQ(store.GetPageIndexOfReference({1, 0}), 1);
  EXPECT_EQ(store.GetPageIndex(store.GetPageDictionary(0)), 0);
  EXPECT_THROW(store.GetPageReference(2), mvk::corrupt_data);

  // The first page's page object directly follows the hint stream: its
  // location, written as if the stream were absent, is shifted past it.
  const HintTables& tables = *store.hint_tables();
  EXPECT_EQ(tables.page_offset_header().first_page_location, file.layout.page0());
  EXPECT_EQ(tables.PageLength(1), file.layout.page1_length);
}

TEST(StoreLinearization, TheFirstPageIsFoundWithoutReadingTheHints) {
  // Hints that cannot be read: the first page comes from O alone.
  const LinearizedFile file = MakeFile(WithHintEntries("/S (not a number)"));
  Opened opened = Open(file.bytes);
  EXPECT_EQ(opened.store->GetPageObjectNumberFromHints(0), 4);
  EXPECT_EQ(opened.store->hint_tables(), nullptr);
  EXPECT_EQ(opened.store->GetPageObjectNumberFromHints(1), -1);
  EXPECT_FALSE(opened.store->HintTablesAvailable());
  EXPECT_EQ(opened.store->GetPageIndexFromHints({4, 0}), 0);
  EXPECT_EQ(opened.store->GetPageIndexFromHints({1, 0}), -1);
}

TEST(StoreLinearization, HintsThatCannotBeReadLeaveThePageTreeToAnswer) {
  struct Case {
    const char* what;
    std::string entries;
  };
  const Case cases[] = {
      {"no S", "/X {S}"},
      {"S past the data", "/S 500"},
      {"an outline table inside the page offset table", "/S {S} /O 10"},
      {"a negative offset", "/S {S} /I -4"},
      {"a filter this system lacks", "/S {S} /Filter /NoSuchDecode"},
  };
  for (const Case& c : cases) {
    const LinearizedFile file = MakeFile(WithHintEntries(c.entries));
    Opened opened = Open(file.bytes);
    EXPECT_EQ(opened.store->GetPageObjectNumberFromHints(1), -1) << c.what;
    EXPECT_FALSE(opened.store->HintTablesAvailable()) << c.what;
    // The page tree answers instead.
    EXPECT_EQ(opened.store->GetPageReference(1), (ObjectReference{1, 0})) << c.what;
    EXPECT_EQ(opened.store->GetPageIndexOfReference({1, 0}), 1) << c.what;
    // Pages other than the first: the whole file.
    EXPECT_EQ(opened.store->GetPageByteRanges(1),
              (std::vector<mvk::byte_range>{{0, file.bytes.size()}}))
        << c.what;
  }
}

TEST(StoreLinearization, HugeCountsEndWhereTheHintDataEnd) {
  // Counts no hint data of this size can hold: the tables are refused when
  // their data run out, without memory for what the counts claim, and the
  // page tree answers.
  for (const char* pages : {"2147483647", "100000000"}) {
    Options options;
    options.page_count = pages;
    const LinearizedFile file = MakeFile(options);
    Opened opened = Open(file.bytes);
    Store& store = *opened.store;
    EXPECT_EQ(store.GetPageCount(), std::stoi(pages));
    EXPECT_EQ(store.GetPageObjectNumberFromHints(1), -1) << pages;
    EXPECT_FALSE(store.HintTablesAvailable());
    EXPECT_EQ(store.GetPageReference(1), (ObjectReference{1, 0}));
  }
}

TEST(StoreLinearization, HintDataMayContinueInTheOverflowStream) {
  // The shared object table straddles the two streams.
  for (std::size_t split : {40, 50, 60}) {
    Options options;
    options.split = split;
    const LinearizedFile file = MakeFile(options);
    Opened opened = Open(file.bytes);
    ASSERT_TRUE(opened.store->HintTablesAvailable()) << split;
    EXPECT_EQ(opened.store->GetPageObjectNumberFromHints(1), 1);
    const HintTables& tables = *opened.store->hint_tables();
    EXPECT_EQ(tables.shared_object_header().total_entries, 1u);
    EXPECT_EQ(tables.GroupLength(0), file.layout.page0_length);
  }
}

TEST(StoreLinearization, OffsetsCountFromTheHeader) {
  Options options;
  options.prefix = "garbage before the header\n";
  const LinearizedFile file = MakeFile(options);
  Opened opened = Open(file.bytes);
  Store& store = *opened.store;
  ASSERT_TRUE(store.linearization_dictionary());
  EXPECT_EQ(store.header_offset(), 26);
  EXPECT_EQ(store.GetPageObjectNumberFromHints(1), 1);
  EXPECT_EQ(store.hint_tables()->page_offset_header().first_page_location, file.layout.page0());
  const std::vector<mvk::byte_range> first = store.GetPageByteRanges(0);
  ASSERT_EQ(first.size(), 2u);
  EXPECT_EQ(first[1].offset, 26 + file.layout.page0());
}

TEST(StoreLinearization, PageByteRanges) {
  const LinearizedFile file = MakeFile();
  const Layout& at = file.layout;
  Opened opened = Open(file.bytes);
  Store& store = *opened.store;
  const std::uint64_t length = file.bytes.size();

  // The first page: up to E, without the hint stream.
  EXPECT_EQ(store.GetPageByteRanges(0),
            (std::vector<mvk::byte_range>{{0, at.primary()},
                                          {at.page0(), at.first_page_end - at.page0()}}));
  // Page 1: its object, the main table's entries from T + 1 (one block,
  // cut at the end of the file), and the first page's page object (its
  // shared group).
  EXPECT_EQ(store.GetPageByteRanges(1),
            (std::vector<mvk::byte_range>{{at.page0(), at.page0_length},
                                          {at.page1(), at.page1_length},
                                          {at.main_entries + 1, length - at.main_entries - 1}}));
  EXPECT_THROW(store.GetPageByteRanges(2), mvk::corrupt_data);

  opened.data->requests.clear();
  store.PrefetchPageData(1);
  ASSERT_EQ(opened.data->requests.size(), 2u);
  // First what the hint tables need: the hint stream, the start of the main
  // section and the file's tail (here holding the main section).
  EXPECT_EQ(opened.data->requests[0],
            (std::set<mvk::byte_range>{{at.primary(), at.primary_length}, {length - 512, 512}}));
  const std::vector<mvk::byte_range> page = store.GetPageByteRanges(1);
  EXPECT_EQ(opened.data->requests[1], std::set<mvk::byte_range>(page.begin(), page.end()));

  // The first page needs no hint data.
  opened.data->requests.clear();
  store.PrefetchPageData(0);
  ASSERT_EQ(opened.data->requests.size(), 1u);
}

TEST(StoreLinearization, ASharedGroupPastTheTableNeedsTheWholeFile) {
  Options options;
  options.identifier = '\x80';  // group 1 of a table of one
  const LinearizedFile file = MakeFile(options);
  Opened opened = Open(file.bytes);
  ASSERT_TRUE(opened.store->HintTablesAvailable());
  EXPECT_EQ(opened.store->GetPageByteRanges(1),
            (std::vector<mvk::byte_range>{{0, file.bytes.size()}}));
  // The first page does not read the shared table: up to E only.
  const std::vector<mvk::byte_range> first = opened.store->GetPageByteRanges(0);
  EXPECT_EQ(first.back().offset + first.back().length, file.layout.first_page_end);
}

TEST(StoreLinearization, ANotLinearizedStoreNeedsTheWholeFile) {
  TestPdf pdf;
  testing::WriteDocument(pdf);
  pdf.FullTable(5, "/Root 1 0 R");
  const std::unique_ptr<Store> store = testing::OpenBytes(pdf.bytes());
  EXPECT_FALSE(store->FindLinearizationDictionary());
  EXPECT_EQ(store->GetPageObjectNumberFromHints(0), -1);
  EXPECT_FALSE(store->HintTablesAvailable());
  EXPECT_EQ(store->GetPageByteRanges(3), (std::vector<mvk::byte_range>{{0, pdf.bytes().size()}}));
}

TEST(StoreLinearization, TheDictionaryIsFoundWhateverWayTheStoreOpened) {
  const LinearizedFile file = MakeFile();
  // A data source that reads the file's end first, as this system's do.
  const std::unique_ptr<Store> store = testing::OpenBytes(file.bytes);
  EXPECT_FALSE(store->linearization_dictionary());
  const std::optional<Object> found = store->FindLinearizationDictionary();
  ASSERT_TRUE(found);
  EXPECT_EQ(found->AsDictionary().GetRequiredInteger("N"), 2);
  EXPECT_EQ(store->GetFirstPageByteRanges(found->AsDictionary()),
            (std::vector<mvk::byte_range>{
                {0, file.layout.primary()},
                {file.layout.page0(), file.layout.first_page_end - file.layout.page0()}}));

  // One byte more and the file is no longer the one linearized.
  const std::unique_ptr<Store> changed = testing::OpenBytes(file.bytes + "\n");
  EXPECT_FALSE(changed->FindLinearizationDictionary());
  Opened opened = Open(file.bytes + "\n");
  EXPECT_FALSE(opened.store->linearization_dictionary());
}

}  // namespace
}  // namespace morvane::pdf::store
