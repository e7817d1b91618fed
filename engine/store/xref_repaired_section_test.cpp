// Repair: the scan that rebuilds the cross-reference data of a damaged file
// from the objects and trailers it finds, modern files (object streams,
// cross-reference streams) included.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/foundation/base/exceptions.h"
#include "engine/store/array.h"
#include "engine/store/dictionary.h"
#include "engine/store/store.h"
#include "engine/store/test_pdf.h"
#include "tests/support/chunked_data.h"

namespace morvane::pdf::store {
namespace {

using testing::OpenBytes;
using testing::TestPdf;
using testing::Title;
using testing::WriteDocument;

// A tail that forces repair.
void BrokenTail(TestPdf& pdf) { pdf.Raw("startxref\n0\n%%EOF\n"); }

TEST(Repair, FindsEveryObjectAndSetsSize) {
  TestPdf pdf;
  WriteDocument(pdf, "repaired");
  pdf.Object(17, "(seventeen)");
  pdf.Raw("trailer\n<< /Size 3 /Root 1 0 R /Info 4 0 R >>\n");
  BrokenTail(pdf);
  auto store = OpenBytes(pdf.bytes());
  EXPECT_TRUE(store->repaired());
  EXPECT_EQ(store->GetHighestObjectNumber(), 17);
  EXPECT_EQ(store->GetTrailer().AsDictionary().GetRequiredInteger("Size"), 18);
  EXPECT_EQ(Title(*store), "repaired");
  EXPECT_EQ(store->GetObject({17, 0}).GetBytes(), "seventeen");
  EXPECT_EQ(store->FindXRefEntry(3), XRefEntry::InUse(0, pdf.Offset(3)));
  EXPECT_TRUE(store->GetObject({5, 0}).IsNull());
  EXPECT_FALSE(store->IsModified());
}

TEST(Repair, LastTrailerNamingARootWins) {
  for (bool second_has_root : {true, false}) {
    TestPdf pdf;
    WriteDocument(pdf);
    pdf.Object(5, "<< /Type /Catalog /Pages 2 0 R /Which (five) >>");
    pdf.Raw("trailer\n<< /Root 1 0 R /Info 4 0 R >>\n");
    pdf.Raw(second_has_root ? "trailer\n<< /Root 5 0 R >>\n" : "trailer\n<< /Info 4 0 R >>\n");
    BrokenTail(pdf);
    auto store = OpenBytes(pdf.bytes());
    EXPECT_EQ(store->GetRoot().GetOptionalString("Which").has_value(), second_has_root);
  }
}

TEST(Repair, LaterDefinitionsWin) {
  TestPdf pdf;
  WriteDocument(pdf, "first");
  pdf.Object(4, "<< /Title (second) >>");
  pdf.Raw("trailer\n<< /Root 1 0 R /Info 4 0 R >>\n");
  BrokenTail(pdf);
  EXPECT_EQ(Title(*OpenBytes(pdf.bytes())), "second");
}

TEST(Repair, ObjectNumbersAreBoundedOnlyByTheirType) {
  TestPdf pdf;
  WriteDocument(pdf);
  pdf.Object(0, "(zero)");
  pdf.Object(80000, "(eighty thousand)");
  pdf.Object(2000000000, "(two billion)");
  pdf.Raw("trailer\n<< /Root 1 0 R >>\n");
  BrokenTail(pdf);
  auto store = OpenBytes(pdf.bytes());
  EXPECT_TRUE(store->GetObject({0, 0}).IsNull());
  EXPECT_EQ(store->GetObject({80000, 0}).GetBytes(), "eighty thousand");
  EXPECT_EQ(store->GetObject({2000000000, 0}).GetBytes(), "two billion");
  EXPECT_EQ(store->GetHighestObjectNumber(), 2000000000);
}

// A file of cross-reference and object streams only: no "trailer" keyword,
// objects that exist only inside object streams.
TEST(Repair, ModernFilesRecover) {
  TestPdf pdf;
  pdf.ObjectStream(5, {{1, "<< /Type /Catalog /Pages 2 0 R >>"},
                       {2, "<< /Type /Pages /Kids [] /Count 0 >>"},
                       {4, "<< /Title (compressed) >>"}});
  pdf.Stream(9, "/Type /XRef /Size 10 /W [1 2 1] /Root 1 0 R /Info 4 0 R", "lies");
  BrokenTail(pdf);
  auto store = OpenBytes(pdf.bytes());
  EXPECT_TRUE(store->repaired());
  EXPECT_EQ(store->GetXRefForm(), XRefForm::kStream);
  EXPECT_EQ(Title(*store), "compressed");
  EXPECT_EQ(store->GetPageCount(), 0);
  EXPECT_EQ(store->FindXRefEntry(4).type, XRefEntry::kCompressed);
  EXPECT_EQ(store->GetHighestObjectNumber(), 9);
}

TEST(Repair, ObjectsLaterInTheFileOverrideCompressedOnes) {
  TestPdf pdf;
  pdf.ObjectStream(5, {{1, "<< /Type /Catalog /Pages 2 0 R >>"}, {4, "<< /Title (old) >>"}});
  pdf.Object(2, "<< /Type /Pages /Kids [] /Count 0 >>");
  pdf.Object(4, "<< /Title (new) >>");
  pdf.Raw("trailer\n<< /Root 1 0 R /Info 4 0 R >>\n");
  BrokenTail(pdf);
  EXPECT_EQ(Title(*OpenBytes(pdf.bytes())), "new");
}

TEST(Repair, WithoutTrailersTheCatalogIsFound) {
  TestPdf pdf;
  WriteDocument(pdf);
  pdf.Raw("xref\n0 1\n0000000000 65535 f\r\n");  // cut before its trailer
  BrokenTail(pdf);
  auto store = OpenBytes(pdf.bytes());
  EXPECT_EQ(store->GetRoot().GetName("Type").GetBytes(), "Catalog");
  EXPECT_EQ(store->GetHighestObjectNumber(), 4);
  EXPECT_TRUE(store->GetTrailer().AsDictionary().Get("ID").IsNull());
}

TEST(Repair, TrailerWithADirectRootIsTaken) {
  TestPdf pdf;
  pdf.Object(2, "<< /Type /Pages /Kids [] /Count 0 >>");
  pdf.Raw("trailer\n<< /Root << /Pages 2 0 R >> >>\n");
  BrokenTail(pdf);
  EXPECT_EQ(OpenBytes(pdf.bytes())->GetPageCount(), 0);
}

TEST(Repair, GarbageBetweenObjectsIsSteppedOver) {
  std::string garbage;
  std::uint32_t seed = 7;
  for (int i = 0; i < 100000; ++i) {  // far more than a thousand tokens
    seed = seed * 1103515245 + 12345;
    garbage += static_cast<char>(seed >> 24);
  }
  TestPdf pdf;
  WriteDocument(pdf, "between garbage");
  pdf.Raw("\n" + garbage + "\n");
  pdf.Object(9, "(after the garbage)");
  pdf.Raw("trailer\n<< /Root 1 0 R /Info 4 0 R >>\n");
  BrokenTail(pdf);
  pdf.Raw(garbage);  // and after the end
  auto store = OpenBytes(pdf.bytes());
  EXPECT_EQ(Title(*store), "between garbage");
  EXPECT_EQ(store->GetObject({9, 0}).GetBytes(), "after the garbage");
}

TEST(Repair, BrokenObjectsAreSkipped) {
  TestPdf pdf;
  WriteDocument(pdf, "intact");
  pdf.Raw("5 0 obj\n<< /Broken (unterminated >>\nendobj\n");  // entered, value lost
  pdf.Raw("6 0 obj\n<< /Length 4 >>\nstream\nabcd\n");        // data without an end
  pdf.Object(7, "(late)");
  pdf.Raw("trailer\n<< /Root 1 0 R /Info 4 0 R >>\n");
  BrokenTail(pdf);
  auto store = OpenBytes(pdf.bytes());
  EXPECT_EQ(Title(*store), "intact");
  EXPECT_EQ(store->GetObject({7, 0}).GetBytes(), "late");
  EXPECT_THROW(store->GetObject({5, 0}), mvk::corrupt_data);
}

// The words the scan looks for may stand inside values: each value is read
// whole, so that a trailer keeps its Encrypt, Info and ID, and a catalog its
// strings.
TEST(Repair, ValuesHoldingTheScansWordsAreReadWhole) {
  TestPdf pdf;
  pdf.Object(1, "<< /Type /Catalog /Pages 2 0 R /Lang (an objective xref) >>");
  pdf.Object(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
  pdf.Object(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 100] >>");
  pdf.Object(4, "<< /Title (a trailer of objects) /Subject /Nameobj >>");
  pdf.Object(5, "<< /Filter /Standard /V 1 /R 2 /O (obj) /U (trailer) /P -4 >>");
  pdf.Raw("trailer\n<< /Size 6 /Root 1 0 R /Info 4 0 R /Encrypt 5 0 R "
          "/ID [(abobjcd) (ef trailer gh)] >>\n");
  BrokenTail(pdf);
  auto store = OpenBytes(pdf.bytes());
  ASSERT_TRUE(store->repaired());
  const Dictionary trailer = store->GetTrailer().AsDictionary();
  EXPECT_EQ(trailer.GetUnresolved("Encrypt").GetReference(), (ObjectReference{5, 0}));
  EXPECT_EQ(trailer.GetUnresolved("Info").GetReference(), (ObjectReference{4, 0}));
  const Array id = trailer.GetArray("ID");
  ASSERT_EQ(id.size(), 2u);
  EXPECT_EQ(id.GetString(0).GetBytes(), "abobjcd");
  EXPECT_EQ(id.GetString(1).GetBytes(), "ef trailer gh");
  EXPECT_EQ(store->GetRoot().GetString("Lang").GetBytes(), "an objective xref");
  const Dictionary info = store->GetObject({4, 0}).AsDictionary();
  EXPECT_EQ(info.GetString("Title").GetBytes(), "a trailer of objects");
  EXPECT_EQ(info.GetName("Subject").GetBytes(), "Nameobj");
}

// A value read whole that runs over the objects after it (a string that a
// later ")" closes) is not kept: they are found all the same.
TEST(Repair, AValueThatSwallowsTheNextObjectsIsCutAtThem) {
  TestPdf pdf;
  WriteDocument(pdf, "kept");
  pdf.Raw("5 0 obj\n<< /Broken (unbalanced >>\nendobj\n");
  pdf.Object(6, "<< /Closing (a) ) >>");
  pdf.Object(7, "(seven)");
  pdf.Raw("trailer\n<< /Root 1 0 R /Info 4 0 R >>\n");
  BrokenTail(pdf);
  auto store = OpenBytes(pdf.bytes());
  EXPECT_EQ(Title(*store), "kept");
  EXPECT_EQ(store->GetObject({7, 0}).GetBytes(), "seven");
  EXPECT_EQ(store->FindXRefEntry(6), XRefEntry::InUse(0, pdf.Offset(6)));
}

// Strings that never close, between sound objects: whole reads that fail
// come out of a budget, so the bytes the scan reads grow with the file, not
// with its square (as rereading to the end for each string would).
TEST(Repair, UnclosedStringsDoNotMakeTheScanReadTheFileAgainAndAgain) {
  constexpr std::size_t kBlock = 4096;
  // The bytes a repair of a file of n such strings fetches, counting each
  // block from where it is asked for to its end.
  auto bytes_read = [&](int n) {
    TestPdf pdf;
    WriteDocument(pdf, "among unclosed strings");
    for (int k = 0; k < n; ++k) {
      pdf.Raw(std::to_string(10 + 2 * k) + " 0 obj\n(never closed\nendobj\n");
      pdf.Object(11 + 2 * k, "<< /Sound true >>");
    }
    pdf.Raw("trailer\n<< /Root 1 0 R /Info 4 0 R >>\n");
    BrokenTail(pdf);
    auto data = std::make_shared<folivo::testing::ChunkedStore>(pdf.bytes(),
                                                                std::vector<std::size_t>{kBlock});
    Store store(data);
    EXPECT_EQ(Title(store), "among unclosed strings");
    EXPECT_TRUE(store.GetObject({9 + 2 * n, 0}).AsDictionary().Get("Sound").AsBool());
    std::uint64_t bytes = 0;
    for (const std::uint64_t offset : data->offsets_asked) bytes += kBlock - offset % kBlock;
    return static_cast<double>(bytes);
  };
  EXPECT_LT(bytes_read(2000) / bytes_read(1000), 2.5);
}

TEST(Repair, NothingToRecoverIsCorrupt) {
  TestPdf pdf;
  pdf.Object(1, "(no catalog, no trailer)");
  BrokenTail(pdf);
  EXPECT_THROW(OpenBytes(pdf.bytes()), mvk::corrupt_data);
}

}  // namespace
}  // namespace morvane::pdf::store
