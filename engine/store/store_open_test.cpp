// Opening a file: the header and its version, the start section found from
// the end of the file, the choice to repair, the trailer's Size, the
// linearized path, and what the open leaves for the security handler.
#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "engine/foundation/base/exceptions.h"
#include "engine/store/array.h"
#include "engine/store/dictionary.h"
#include "engine/store/indirect_object.h"
#include "engine/store/store.h"
#include "engine/store/test_pdf.h"

namespace morvane::pdf::store {
namespace {

using testing::LinearizedData;
using testing::OpenBytes;
using testing::TestPdf;
using testing::Title;
using testing::WriteDocument;

constexpr char kTrailerEntries[] = "/Root 1 0 R /Info 4 0 R";

// A well-formed file with the given bytes before the header and after the
// end.
std::string Document(const std::string& prefix = "", const std::string& suffix = "") {
  TestPdf pdf(prefix);
  WriteDocument(pdf);
  pdf.FullTable(5, kTrailerEntries);
  return pdf.bytes() + suffix;
}

// The document with its startxref value replaced.
std::string WithStartXRef(const std::string& bytes, const std::string& value) {
  const std::size_t at = bytes.rfind("startxref\n") + 10;
  return bytes.substr(0, at) + value + bytes.substr(bytes.find('\n', at));
}

TEST(StoreOpen, WellFormedFileOpensWithoutRepair) {
  auto store = OpenBytes(Document());
  EXPECT_FALSE(store->repaired());
  EXPECT_EQ(store->header_offset(), 0);
  EXPECT_EQ(store->header_version(), (PdfVersion{1, 7}));
  EXPECT_EQ(store->GetHighestObjectNumber(), 4);
  EXPECT_EQ(store->first_start_offset(), store->start_offset());
  EXPECT_EQ(Title(*store), "test");
  EXPECT_EQ(store->GetPageCount(), 1);
  EXPECT_EQ(store->GetXRefForm(), XRefForm::kTable);
}

TEST(StoreOpen, OffsetsCountFromTheHeader) {
  auto store = OpenBytes(Document(std::string(600, 'g')));
  EXPECT_EQ(store->header_offset(), 600);
  EXPECT_FALSE(store->repaired());
  EXPECT_EQ(store->start_offset(), Document().find("\nxref\n") + 1 + 600);
  EXPECT_EQ(Title(*store), "test");
}

TEST(StoreOpen, HeaderIsLookedForInTheFirst1024Bytes) {
  auto at_1020 = OpenBytes(Document(std::string(1020, ' ')));
  EXPECT_EQ(at_1020->header_offset(), 1020);
  EXPECT_FALSE(at_1020->repaired());

  // Further on the header is lost; the end of the file still says PDF, so
  // the file opens by repair (its offsets count from a header not found).
  auto at_1021 = OpenBytes(Document(std::string(1021, ' ')));
  EXPECT_EQ(at_1021->header_offset(), 0);
  EXPECT_FALSE(at_1021->header_version());
  EXPECT_TRUE(at_1021->repaired());
  EXPECT_EQ(Title(*at_1021), "test");

  // Neither header nor a PDF's end: not a PDF.
  EXPECT_THROW(OpenBytes(std::string(1021, ' ') + "plain text, no PDF here\n"), mvk::corrupt_data);
  EXPECT_THROW(OpenBytes(""), mvk::corrupt_data);
}

TEST(StoreOpen, HeaderVersions) {
  struct Case {
    std::string header;
    std::optional<PdfVersion> version;
  };
  const Case cases[] = {
      {"%PDF-1.7\n", PdfVersion{1, 7}},   {"%PDF-2.0\n", PdfVersion{2, 0}},
      {"%PDF-1.10\n", PdfVersion{1, 10}}, {"%PDF-1x\n", PdfVersion{1, 0}},
      {"%PDF-2\n", PdfVersion{2, 0}},     {"%PDF-0.9\n", std::nullopt},
      {"%PDF\n", std::nullopt},
  };
  for (const Case& c : cases) {
    TestPdf pdf("", c.header);
    WriteDocument(pdf);
    pdf.FullTable(5, kTrailerEntries);
    auto store = OpenBytes(pdf.bytes());
    EXPECT_EQ(store->header_version(), c.version) << c.header;
    EXPECT_FALSE(store->repaired()) << c.header;
  }
}

TEST(StoreOpen, GarbageAfterTheEndIsSearchedThrough) {
  std::string garbage;
  for (int i = 0; i < 250; ++i) garbage += "garbage after the end\n";  // 5,500 bytes
  auto store = OpenBytes(Document("", garbage));
  EXPECT_FALSE(store->repaired());
  EXPECT_EQ(Title(*store), "test");
}

// A tail that gives no usable start section repairs the file: none of these
// ends the open.
TEST(StoreOpen, DamagedTailsRepair) {
  const std::string good = Document();
  const std::string without_eof = good.substr(0, good.rfind("%%EOF"));
  const std::string cases[] = {
      WithStartXRef(good, "0"),                                       // zero
      WithStartXRef(good, "99999"),                                   // past the end
      WithStartXRef(good, std::to_string(good.find("2 0 obj") + 3)),  // inside an object
      WithStartXRef(good, "-5"),                                      // negative
      WithStartXRef(good, "12.5"),                                    // a real
      WithStartXRef(good, "99999999999999999999999"),                 // absurd
      WithStartXRef(good, "junk"),                                    // a word
      good.substr(0, good.rfind("startxref") + 9) + "\n%%EOF\n",      // at the very end
      without_eof,                                                    // no %%EOF
      good.substr(0, good.rfind("startxref")) + "%%EOF\n",            // no startxref
  };
  for (const std::string& bytes : cases) {
    std::unique_ptr<Store> store;
    ASSERT_NO_THROW(store = OpenBytes(bytes)) << bytes.substr(bytes.rfind("trailer"));
    EXPECT_TRUE(store->repaired());
    EXPECT_EQ(Title(*store), "test");
    EXPECT_EQ(store->GetHighestObjectNumber(), 4);
  }
}

TEST(StoreOpen, ListedNumbersFollowTheChainWhateverSizeClaims) {
  using Runs = std::vector<std::pair<std::int32_t, std::int32_t>>;
  TestPdf pdf;
  WriteDocument(pdf);
  const std::uint64_t first = pdf.FullTable(5, kTrailerEntries);
  // An update listing one far object, and a Size of 2^31 - 1.
  pdf.Object(2000000, "(far)");
  pdf.Table({{2000000, {pdf.InUse(2000000)}}, {3, {pdf.InUse(3)}}},
            "<< /Size 2147483647 /Root 1 0 R /Prev " + std::to_string(first) + " >>");
  auto store = OpenBytes(pdf.bytes());
  ASSERT_FALSE(store->repaired());
  EXPECT_EQ(store->GetListedObjectNumbers(), (Runs{{0, 5}, {2000000, 2000001}}));

  // The repaired section lists the objects the scan found.
  auto repaired = OpenBytes(WithStartXRef(Document(), "0"));
  ASSERT_TRUE(repaired->repaired());
  EXPECT_EQ(repaired->GetListedObjectNumbers(), (Runs{{1, 5}}));
}

TEST(StoreOpen, TrailerFaultsDecideRepair) {
  struct Case {
    std::string trailer;
    bool repaired;
  };
  const Case cases[] = {
      {"<< /Size 5 /Root 5 /Info 4 0 R >>", true},  // Root not a dictionary
      {"<< /Size 5 /Info 4 0 R >>", false},         // no Root: asked for later
      {"<< /Root 1 0 R /Info 4 0 R >>", true},      // no Size
      {"<< /Size 0 /Root 1 0 R /Info 4 0 R >>", true},
      {"<< /Size (h) /Root 1 0 R /Info 4 0 R >>", true},
  };
  for (const Case& c : cases) {
    TestPdf pdf;
    WriteDocument(pdf);
    std::vector<std::string> rows{TestPdf::Free()};
    for (int n = 1; n <= 4; ++n) rows.push_back(pdf.InUse(n));
    pdf.Table({{0, rows}}, c.trailer);
    auto store = OpenBytes(pdf.bytes());
    EXPECT_EQ(store->repaired(), c.repaired) << c.trailer;
    EXPECT_EQ(store->GetHighestObjectNumber(), 4) << c.trailer;
    if (c.repaired) { EXPECT_EQ(store->GetRoot().GetName("Type").GetBytes(), "Catalog"); }
  }
}

// A table entry for the page tree's root that cannot serve (malformed,
// free, of another generation, in use at offset 0) leaves its pages
// readable, as other readers find them: by a repair of the table or by a
// scan for that object.
TEST(StoreOpen, ABadEntryForThePageTreeLeavesItsPagesReadable) {
  struct Case {
    const char* entry;
    bool repaired;
  };
  const Case cases[] = {
      {"00000abcde 00000 n\r\n", false}, {"0000000009 00000 x\r\n", true},
      {"                  \r\n", true},  {"9 0 n\r\n", true},
      {"0000000000 00000 f\r\n", true},  {"0000000009 00005 n\r\n", false},
      {"0000000000 00000 n\r\n", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.entry);
    TestPdf pdf;
    WriteDocument(pdf);
    std::vector<std::string> rows{TestPdf::Free()};
    for (int n = 1; n <= 4; ++n) rows.push_back(n == 2 ? c.entry : pdf.InUse(n));
    pdf.Table({{0, rows}}, "<< /Size 5 /Root 1 0 R /Info 4 0 R >>");
    auto store = OpenBytes(pdf.bytes());
    EXPECT_EQ(store->repaired(), c.repaired);
    EXPECT_EQ(store->GetPageCount(), 1);
    EXPECT_EQ(store->GetPageDictionary(0).GetArray("MediaBox").GetInteger(2), 200);
  }
}

// The catalog read through bad cross-reference data must not survive the
// repair: objects cached during the check are dropped with the sections.
TEST(StoreOpen, ObjectsReadThroughDamagedDataAreForgotten) {
  TestPdf pdf;
  pdf.Object(1, "42");  // what the table points at
  pdf.Object(2, "<< /Type /Pages /Kids [] /Count 0 >>");
  const std::uint64_t stale = pdf.Offset(1);
  pdf.Object(1, "<< /Type /Catalog /Pages 2 0 R >>");  // a later definition the table lacks
  pdf.Table({{0, {TestPdf::Free(), TestPdf::Entry(stale, 0, 'n'), pdf.InUse(2)}}},
            "<< /Size 3 /Root 1 0 R >>");
  auto store = OpenBytes(pdf.bytes());
  EXPECT_TRUE(store->repaired());
  EXPECT_EQ(store->GetRoot().GetName("Type").GetBytes(), "Catalog");
}

// An encrypted file's catalog may sit in an object stream that only its
// security handler can read: the open checks only the cross-reference data.
TEST(StoreOpen, EncryptedFileOpensWithoutReadingTheCatalog) {
  auto build = [](const std::string& encrypt) {
    TestPdf pdf;
    // Flate data that do not inflate: what encrypted data look like.
    pdf.Stream(5, "/Type /ObjStm /N 1 /First 4 /Filter /FlateDecode", "\x8f\x12\xee\x01 garbled");
    pdf.Object(6, "<< /Filter /Standard /V 2 /R 3 >>");
    std::string rows;
    rows += TestPdf::Fields({0, 0, 255}, {1, 4, 2});
    rows += TestPdf::Fields({2, 5, 0}, {1, 4, 2});  // catalog 1 in stream 5
    rows += std::string(7 * 3, '\0');               // 2 to 4 free
    rows += TestPdf::Fields({1, pdf.Offset(5), 0}, {1, 4, 2});
    rows += TestPdf::Fields({1, pdf.Offset(6), 0}, {1, 4, 2});
    pdf.XRefStream(7, rows, "/Size 7 /W [1 4 2] /Root 1 0 R " + encrypt);
    return pdf.bytes();
  };
  auto encrypted = OpenBytes(build("/Encrypt 6 0 R"));
  EXPECT_FALSE(encrypted->repaired());
  EXPECT_EQ(encrypted->GetHighestObjectNumber(), 6);
  EXPECT_EQ(encrypted->GetObjectCache().size(), 0u);  // nothing read yet

  // Without Encrypt the same damage is found at open.
  auto plain = OpenBytes(build(""));
  EXPECT_TRUE(plain->repaired());
}

// A damaged Encrypt entry (an object that does not parse, or no
// dictionary) counts as absent: the file opens as an unencrypted one.
TEST(StoreOpen, AnUnreadableEncryptEntryCountsAsAbsent) {
  for (const char* body : {"E< /Filter /Standard /V 5 /R 6 /P -4 >>", "42"}) {
    SCOPED_TRACE(body);
    TestPdf pdf;
    WriteDocument(pdf);
    pdf.Object(5, body);
    pdf.FullTable(6, std::string(kTrailerEntries) + " /Encrypt 5 0 R");
    auto store = OpenBytes(pdf.bytes());
    EXPECT_TRUE(store->AuthenticateSecurityHandler("Standard", ""));
    EXPECT_TRUE(store->encrypt_unreadable());
    EXPECT_EQ(Title(*store), "test");
  }
}

TEST(StoreOpen, ObjectsReadBeforeTheHandlerCanBeDropped) {
  auto store = OpenBytes(Document());
  const std::shared_ptr<IndirectObject> read = store->GetIndirectObject({2, 0}, true);
  store->CreateIndirectObject({9, 0}, ObjectKind::kInteger);
  store->DropObjectsReadFromFile();
  EXPECT_NE(store->GetIndirectObject({2, 0}, true).get(), read.get());  // read again
  EXPECT_EQ(store->GetObject({9, 0}).GetKind(), ObjectKind::kInteger);  // created: kept
  EXPECT_EQ(store->GetObject({2, 0}).AsDictionary().GetRequiredInteger("Count"), 1);
}

TEST(StoreOpen, OpenRunsAgainAndKeepsTheFirstStartOffset) {
  auto store = OpenBytes(Document());
  const std::uint64_t first = store->start_offset();
  store->GetObject({3, 0});
  EXPECT_TRUE(store->Open());
  EXPECT_EQ(store->first_start_offset(), first);
  EXPECT_FALSE(store->repaired());
  EXPECT_EQ(Title(*store), "test");
}

TEST(StoreOpen, WhatIsNotAPdfDoesNotOpen) {
  // A header, then nothing that repair can use.
  std::string random = "%PDF-1.4\n";
  std::uint32_t seed = 12345;
  for (int i = 0; i < 200000; ++i) {
    seed = seed * 1103515245 + 12345;
    random += static_cast<char>(seed >> 24);
  }
  EXPECT_THROW(OpenBytes(random), mvk::corrupt_data);
  EXPECT_THROW(OpenBytes("%PDF-1.4\nhello\n"), mvk::corrupt_data);
}

// A linearized file: the linearization dictionary, the first page's
// cross-reference table right after it, then the objects.
std::string LinearizedDocument(std::int64_t length_adjustment) {
  // The dictionary states the file's length: written with a placeholder of
  // fixed width, filled in at the end.
  TestPdf pdf("", "%PDF-1.7\n%\xe2\xe3\xcf\xd3\n");
  pdf.Object(10, "<< /Linearized 1 /L 0000000000 /N 7 /H [0 0] >>");
  const std::uint64_t table = pdf.Position();
  const std::string trailer = "trailer\n<< /Size 11 /Root 1 0 R /Info 4 0 R >>\n";
  // Entries have a fixed width, so the objects' offsets are known before
  // the table is written.
  TestPdf probe = pdf;
  probe.Raw(std::string(9 + 5 * 20 + trailer.size(), ' '));
  WriteDocument(probe);
  std::string rows = TestPdf::Free();
  for (int n = 1; n <= 4; ++n) rows += probe.InUse(n);
  pdf.Raw("xref\n0 5\n" + rows + trailer);
  WriteDocument(pdf);
  pdf.Tail(table);
  std::string bytes = pdf.bytes();
  char length[11];
  std::snprintf(length, sizeof length, "%010lld",
                static_cast<long long>(bytes.size() + length_adjustment));
  bytes.replace(bytes.find("0000000000 /N"), 10, length);
  return bytes;
}

TEST(StoreOpen, LinearizedPathForDataSourcesThatTakeIt) {
  const std::string bytes = LinearizedDocument(0);
  Store store(std::make_shared<LinearizedData>(bytes));
  ASSERT_TRUE(store.linearization_dictionary());
  EXPECT_EQ(store.GetPageCount(), 7);  // N, without the page tree
  // The start section is the one just after the dictionary's "endobj".
  EXPECT_EQ(store.start_offset(), bytes.find("xref"));
  EXPECT_FALSE(store.repaired());

  // A file whose length is not the stated one was changed after
  // linearization: it is opened through its end.
  Store changed(std::make_shared<LinearizedData>(LinearizedDocument(1)));
  EXPECT_FALSE(changed.linearization_dictionary());
  EXPECT_EQ(changed.GetPageCount(), 1);
  // This system's own data sources never take the linearized path.
  auto plain = OpenBytes(bytes);
  EXPECT_FALSE(plain->linearization_dictionary());
}

}  // namespace
}  // namespace morvane::pdf::store
