// Cross-reference sections: tables of 19- and 20-byte entries, streams and
// their field widths, hybrid files, the walk along Prev, and the faults a
// section must refuse rather than read past.
#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/foundation/base/exceptions.h"
#include "engine/store/dictionary.h"
#include "engine/store/store.h"
#include "engine/store/test_pdf.h"
#include "engine/store/xref_normal_section.h"

namespace morvane::pdf::store {
namespace {

using testing::OpenBytes;
using testing::TestPdf;
using testing::WriteDocument;

std::string Fields(std::vector<std::uint64_t> values, std::vector<int> widths = {1, 2, 1}) {
  return TestPdf::Fields(values, widths);
}

// Entries end in LF alone (19 bytes), CR LF or SP LF (20), or SP CR LF (21,
// as some writers make them): the table is stepped over and looked up at
// the measured width, also beyond the first chunk of 128 entries.
TEST(XRefTable, EntryWidthsBeyondTheFirstChunk) {
  for (const std::string eol : {"\n", "\r\n", " \n", " \r\n"}) {
    TestPdf pdf;
    WriteDocument(pdf);
    for (int n = 5; n < 300; ++n) pdf.Object(n, std::to_string(n * 10));
    std::string table = "xref\n0 300\n0000000000 65535 f" + eol;
    for (int n = 1; n < 300; ++n) table += pdf.InUse(n).substr(0, 18) + eol;
    const std::uint64_t at = pdf.Raw(table + "trailer\n<< /Size 300 /Root 1 0 R >>\n");
    pdf.Tail(at);
    auto store = OpenBytes(pdf.bytes());
    EXPECT_FALSE(store->repaired()) << eol.size();
    for (int n : {5, 127, 128, 200, 299})
      EXPECT_EQ(store->GetObject({n, 0}).GetInteger(), n * 10) << eol.size();
    EXPECT_EQ(store->FindXRefEntry(200), XRefEntry::InUse(0, pdf.Offset(200)));
  }
}

TEST(XRefTable, LoneSubsectionStartingAtOneIsNumberedFromZero) {
  TestPdf pdf;
  WriteDocument(pdf);
  pdf.Table({{1, {TestPdf::Free(), pdf.InUse(1), pdf.InUse(2), pdf.InUse(3), pdf.InUse(4)}}},
            "<< /Size 5 /Root 1 0 R >>");
  auto store = OpenBytes(pdf.bytes());
  EXPECT_FALSE(store->repaired());
  EXPECT_EQ(store->FindXRefEntry(1), XRefEntry::InUse(0, pdf.Offset(1)));
  EXPECT_EQ(store->GetRoot().GetName("Type").GetBytes(), "Catalog");
}

// Files over 2 GB list offsets past 2^31 (ten digits reach 9,999,999,999:
// see MalformedEntriesFailTheirLookup).
TEST(XRefTable, OffsetsPastTwoGigabytesAreRead) {
  TestPdf pdf;
  WriteDocument(pdf);
  pdf.Table({{0,
              {TestPdf::Free(), pdf.InUse(1), pdf.InUse(2), pdf.InUse(3),
               TestPdf::Entry(2'500'000'000, 0, 'n')}}},
            "<< /Size 5 /Root 1 0 R >>");
  auto store = OpenBytes(pdf.bytes());
  EXPECT_FALSE(store->repaired());
  EXPECT_EQ(store->FindXRefEntry(4).offset(), 2'500'000'000u);
}

TEST(XRefTable, FirstSubsectionListingANumberWins) {
  TestPdf pdf;
  WriteDocument(pdf);
  pdf.Object(5, "(first)");
  pdf.Object(6, "(second)");
  pdf.Table({{0, {TestPdf::Free(), pdf.InUse(1), pdf.InUse(2), pdf.InUse(3), pdf.InUse(4)}},
             {5, {pdf.InUse(5)}},
             {5, {TestPdf::Entry(pdf.Offset(6), 0, 'n')}}},
            "<< /Size 6 /Root 1 0 R >>");
  auto store = OpenBytes(pdf.bytes());
  EXPECT_EQ(store->FindXRefEntry(5).offset(), pdf.Offset(5));
}

TEST(XRefTable, NewerSectionsWinAndFreeEntriesHideOlderOnes) {
  TestPdf pdf;
  WriteDocument(pdf);
  pdf.Object(5, "(old five)");
  pdf.Object(6, "(old six)");
  const std::uint64_t first = pdf.FullTable(7, "/Root 1 0 R");
  pdf.Object(6, "(new six)");
  pdf.Table({{5, {TestPdf::Entry(0, 1, 'f'), pdf.InUse(6)}}},
            "<< /Size 7 /Root 1 0 R /Prev " + std::to_string(first) + " >>");
  auto store = OpenBytes(pdf.bytes());
  EXPECT_FALSE(store->repaired());
  EXPECT_EQ(store->GetObject({6, 0}).GetBytes(), "new six");
  EXPECT_EQ(store->FindXRefEntry(5).type, XRefEntry::kFree);
  EXPECT_TRUE(store->GetObject({5, 0}).IsNull());
  EXPECT_EQ(store->GetObject({3, 0}).AsDictionary().GetName("Type").GetBytes(), "Page");
  EXPECT_EQ(store->FindXRefEntry(50).type, XRefEntry::kAbsent);
}

// A Prev chain that loops would hide the objects of the sections it skips:
// the file is repaired.
TEST(XRefTable, PrevLoopsRepair) {
  for (bool mutual : {false, true}) {
    TestPdf pdf;
    WriteDocument(pdf, "looped");
    // The newer section's Prev is its own offset, or the older one's is the
    // newer one's.
    const std::uint64_t older = pdf.Position();
    pdf.Raw("xref\n0 2\n" + TestPdf::Free() + pdf.InUse(1) +
            "trailer\n<< /Size 5 /Prev PREV2 >>\n");
    const std::uint64_t newer = pdf.Position();
    pdf.Table({{2, {pdf.InUse(2), pdf.InUse(3), pdf.InUse(4)}}},
              "<< /Size 5 /Root 1 0 R /Info 4 0 R /Prev PREV1 >>");
    std::string bytes = pdf.bytes();
    const std::string prev1 = std::to_string(mutual ? older : newer);
    bytes.replace(bytes.find("PREV1"), 5, std::string(5 - prev1.size(), ' ') + prev1);
    const std::string prev2 = std::to_string(newer);
    bytes.replace(bytes.find("PREV2"), 5, std::string(5 - prev2.size(), ' ') + prev2);
    auto store = OpenBytes(bytes);
    EXPECT_TRUE(store->repaired());
    EXPECT_EQ(store->GetRoot().GetName("Type").GetBytes(), "Catalog");
    EXPECT_EQ(store->GetObject({4, 0}).AsDictionary().GetString("Title").GetBytes(), "looped");
  }
}

TEST(XRefTable, AnUnreadableOlderSectionRepairs) {
  TestPdf pdf;
  WriteDocument(pdf);
  pdf.Table({{2, {pdf.InUse(2), pdf.InUse(3), pdf.InUse(4)}}},
            "<< /Size 5 /Root 1 0 R /Prev 99999 >>");
  auto store = OpenBytes(pdf.bytes());
  EXPECT_TRUE(store->repaired());
  EXPECT_EQ(store->GetRoot().GetDictionary("Pages").GetRequiredInteger("Count"), 1);
}

TEST(XRefTable, MalformedTablesAreRefused) {
  struct Case {
    std::string table;
    bool overflow;
  };
  const Case cases[] = {
      {"xref\n-1 1\n0000000000 65535 f\r\ntrailer\n<< /Size 1 >>\n", true},
      {"xref\n0 -1\ntrailer\n<< /Size 1 >>\n", false},  // a count must start with a digit
      {"xref\n0\ntrailer\n<< /Size 1 >>\n", false},     // no count
      {"xref\n0 1\n0000000000 65535 f\r\n", false},     // no trailer
      {"xref\n0 1\n0000000000 65535 f\r\ntrailer\n[1 2]\n", false},  // not a dictionary
      {"xref\n0 1\n0000000000 65535 f\r\ntrailer\n<< /Prev -4 >>\n", true},
      {"xref\n0 1\n0000000000 65535 f\r\ntrailer\n<< /Prev (x) >>\n", false},
  };
  for (const Case& c : cases) {
    TestPdf pdf;
    WriteDocument(pdf);
    pdf.FullTable(5, "/Root 1 0 R");
    const std::uint64_t at = pdf.Raw(c.table);
    auto store = OpenBytes(pdf.bytes());
    if (c.overflow)
      EXPECT_THROW(store->GetXRefSection(at, false), std::overflow_error) << c.table;
    else
      EXPECT_THROW(store->GetXRefSection(at, false), mvk::corrupt_data) << c.table;
  }
}

TEST(XRefTable, MalformedEntriesFailTheirLookup) {
  TestPdf pdf;
  WriteDocument(pdf);
  pdf.Table({{0, {TestPdf::Free(), pdf.InUse(1), pdf.InUse(2), pdf.InUse(3), pdf.InUse(4)}},
             {5, {"0000000009 00000 x\r\n"}},
             {6, {"9999999999 00000 n\r\n"}}},
            "<< /Size 7 /Root 1 0 R >>");
  auto store = OpenBytes(pdf.bytes());
  EXPECT_FALSE(store->repaired());
  EXPECT_THROW(store->FindXRefEntry(5), mvk::corrupt_data);  // type byte x
  // Ten digits past 32 bits are an offset (files over 4 GB), but this
  // file ends before it.
  EXPECT_EQ(store->FindXRefEntry(6).offset(), 9'999'999'999u);
  EXPECT_THROW(store->GetObject({6, 0}), mvk::corrupt_data);
}

// A hybrid file: a table for readers of tables, a stream (XRefStm) for the
// objects kept in object streams.
std::string Hybrid(const std::string& xref_stm_override = "") {
  TestPdf pdf;
  pdf.Object(1, "<< /Type /Catalog /Pages 2 0 R >>");
  pdf.Object(2, "<< /Type /Pages /Kids [] /Count 0 >>");
  pdf.ObjectStream(5, {{3, "(three, in the stream)"}, {4, "(four, in the stream)"}});
  pdf.Object(6, "(six, in the table)");
  const std::uint64_t stream = pdf.Stream(
      7, "/Type /XRef /Size 8 /W [1 2 1] /Index [3 4]",
      Fields({2, 5, 0}) + Fields({2, 5, 1}) + Fields({1, pdf.Offset(5), 0}) + Fields({2, 5, 2}));
  // 3 is free in the table, 4 absent from it; 6 is in both, the table wins.
  pdf.Table({{0, {TestPdf::Free(), pdf.InUse(1), pdf.InUse(2), TestPdf::Entry(0, 0, 'f')}},
             {5, {pdf.InUse(5), pdf.InUse(6)}}},
            "<< /Size 8 /Root 1 0 R /XRefStm " +
                (xref_stm_override.empty() ? std::to_string(stream) : xref_stm_override) + " >>");
  return pdf.bytes();
}

TEST(XRefHybrid, TheStreamPlacesWhatTheTableLeavesOutOrFrees) {
  auto store = OpenBytes(Hybrid());
  EXPECT_FALSE(store->repaired());
  EXPECT_EQ(store->GetXRefForm(), XRefForm::kHybrid);
  EXPECT_EQ(store->GetObject({4, 0}).GetBytes(), "four, in the stream");
  // Free in the table (as hybrid writers mark the objects of their object
  // streams), placed by the stream.
  EXPECT_EQ(store->GetObject({3, 0}).GetBytes(), "three, in the stream");
  EXPECT_EQ(store->GetObject({6, 0}).GetBytes(), "six, in the table");
}

TEST(XRefHybrid, AnUnusableStreamLeavesTheTableAlone) {
  for (const std::string& target : {std::string("3"), std::string("99999")}) {
    auto store = OpenBytes(Hybrid(target));
    EXPECT_FALSE(store->repaired());
    EXPECT_EQ(store->GetXRefForm(), XRefForm::kTable);
    EXPECT_TRUE(store->GetObject({4, 0}).IsNull());
    EXPECT_EQ(store->GetObject({6, 0}).GetBytes(), "six, in the table");
  }
}

std::string StreamFile(const std::string& data, const std::string& entries) {
  TestPdf pdf;
  WriteDocument(pdf);
  pdf.XRefStream(9, data, "/Root 1 0 R " + entries);
  return pdf.bytes();
}

TEST(XRefStream, IndexGivesSubsectionsAtRunningOffsets) {
  TestPdf pdf;
  WriteDocument(pdf);
  const std::string data = Fields({0, 0, 255}) + Fields({1, pdf.Offset(1), 0}) +
                           Fields({1, pdf.Offset(2), 0}) + Fields({1, pdf.Offset(3), 0}) +
                           Fields({1, pdf.Offset(4), 7});
  pdf.XRefStream(9, data, "/Root 1 0 R /Size 12 /W [1 2 1] /Index [0 3 10 2]");
  auto store = OpenBytes(pdf.bytes());
  EXPECT_FALSE(store->repaired());
  EXPECT_EQ(store->GetXRefForm(), XRefForm::kStream);
  EXPECT_EQ(store->FindXRefEntry(1), XRefEntry::InUse(0, pdf.Offset(1)));
  EXPECT_EQ(store->FindXRefEntry(10), XRefEntry::InUse(0, pdf.Offset(3)));
  EXPECT_EQ(store->FindXRefEntry(11), XRefEntry::InUse(7, pdf.Offset(4)));
  EXPECT_EQ(store->FindXRefEntry(3).type, XRefEntry::kAbsent);
  EXPECT_EQ(store->FindXRefEntry(12).type, XRefEntry::kAbsent);
}

TEST(XRefStream, FieldDefaultsAndUnknownTypes) {
  TestPdf pdf;
  WriteDocument(pdf);
  // W0 = 0: every entry is in use.
  pdf.XRefStream(9,
                 Fields({0, 0}, {2, 1}) + Fields({pdf.Offset(1), 0}, {2, 1}) +
                     Fields({pdf.Offset(2), 0}, {2, 1}),
                 "/Root 1 0 R /Size 3 /W [0 2 1]");
  auto store = OpenBytes(pdf.bytes());
  EXPECT_EQ(store->FindXRefEntry(2), XRefEntry::InUse(0, pdf.Offset(2)));

  auto unknown_type =
      OpenBytes(StreamFile(Fields({0, 0, 0}) + Fields({7, 5, 0}), "/Size 2 /W [1 2 1]"));
  EXPECT_EQ(unknown_type->FindXRefEntry(1).type, XRefEntry::kFree);

  const std::vector<int> wide{1, 2, 4};
  auto big_generation = OpenBytes(
      StreamFile(Fields({0, 0, 0}, wide) + Fields({0, 0, 0}, wide) + Fields({1, 5, 70000}, wide),
                 "/Size 6 /Index [0 2 5 1] /W [1 2 4]"));
  EXPECT_FALSE(big_generation->repaired());
  EXPECT_THROW(big_generation->FindXRefEntry(5), mvk::corrupt_data);
}

// Widths, counts and sizes a section must refuse when it is read, before
// anything is read past: the start section's refusal repairs the file.
TEST(XRefStream, LyingDictionariesAreRefused) {
  struct Case {
    std::string entries;
    bool overflow;
  };
  const std::string data = Fields({0, 0, 0}) + Fields({1, 9, 0});
  const Case cases[] = {
      {"/Size 2 /W [1 9 1]", false},  // a field wider than 8 bytes
      {"/Size 2 /W [1 -2 1]", true},
      {"/Size 2 /W 4", false},
      {"/Size 2", false},  // no W
      {"/Size 0 /W [1 2 1]", false},
      {"/Size -3 /W [1 2 1]", false},
      {"/W [1 2 1]", false},           // neither Size nor Index
      {"/Size 50 /W [1 2 1]", false},  // more entries than data
      {"/Size 9 /Index [0 50] /W [1 2 1]", false},
      {"/Size 9 /Index [0 2 5] /W [1 2 1]", false},  // odd Index
      {"/Size 9 /Index [0 -2] /W [1 2 1]", true},
      {"/Size 9 /Index [0 2147483647 0 2147483647] /W [1 2 1]", false},  // beyond the file
      {"/Size 2 /W [1 2 1] /Prev -1", true},
  };
  for (const Case& c : cases) {
    const std::string bytes = StreamFile(data, c.entries);
    auto store = OpenBytes(bytes);
    EXPECT_TRUE(store->repaired()) << c.entries;
    EXPECT_EQ(store->GetRoot().GetName("Type").GetBytes(), "Catalog") << c.entries;
    const std::uint64_t at = bytes.find("9 0 obj");
    if (c.overflow)
      EXPECT_THROW(store->GetXRefSection(at, false), std::overflow_error) << c.entries;
    else
      EXPECT_THROW(store->GetXRefSection(at, false), mvk::corrupt_data) << c.entries;
  }
}

TEST(XRefStream, WideFieldsAndCompressedEntries) {
  TestPdf pdf;
  WriteDocument(pdf);
  const std::vector<int> widths{2, 8, 2};
  pdf.XRefStream(9,
                 Fields({0, 0, 0}, widths) + Fields({1, pdf.Offset(1), 0}, widths) +
                     Fields({2, 17, 3}, widths),
                 "/Root 1 0 R /Size 3 /W [2 8 2]");
  auto store = OpenBytes(pdf.bytes());
  EXPECT_EQ(store->FindXRefEntry(1), XRefEntry::InUse(0, pdf.Offset(1)));
  const XRefEntry compressed = store->FindXRefEntry(2);
  EXPECT_EQ(compressed.type, XRefEntry::kCompressed);
  EXPECT_EQ(compressed.stream_number(), 17);
  EXPECT_EQ(compressed.index(), 3);
}

}  // namespace
}  // namespace morvane::pdf::store
