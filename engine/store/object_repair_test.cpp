// Faults of a file that reading passes over as other readers do, noting
// each for `folivo check`: objects that are not where the cross-reference
// data put them, found by one scan of the file, and streams whose Length is
// wrong, read up to their "endstream".
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/foundation/base/exceptions.h"
#include "engine/store/dictionary.h"
#include "engine/store/store.h"
#include "engine/store/test_pdf.h"

namespace morvane::pdf::store {
namespace {

using testing::OpenBytes;
using testing::TestPdf;
using testing::WriteDocument;

// The usual document, object 5 as given, and a table whose entry for
// object 5 (or, with catalog set, for the catalog) is the offset listed
// answers.
struct Misplaced {
  std::string bytes;
  std::uint64_t listed = 0;  // the offset the table gives
  std::uint64_t real = 0;    // where object 5 is
};

Misplaced WithObject5(const std::string& body,
                      const std::function<std::uint64_t(const TestPdf&)>& listed,
                      bool catalog = false) {
  TestPdf pdf;
  WriteDocument(pdf);
  Misplaced m;
  m.real = pdf.Object(5, body);
  const int moved = catalog ? 1 : 5;
  m.listed = listed(pdf);
  std::vector<std::string> rows{TestPdf::Free()};
  for (int n = 1; n <= 5; ++n)
    rows.push_back(n == moved ? TestPdf::Entry(m.listed, 0, 'n') : pdf.InUse(n));
  pdf.Table({{0, rows}}, "<< /Size 6 /Root 1 0 R /Info 4 0 R >>");
  m.bytes = pdf.bytes();
  return m;
}

TEST(ObjectRepair, AnObjectNotAtItsOffsetIsFoundByScanningTheFile) {
  struct Case {
    const char* what;
    std::function<std::uint64_t(const TestPdf&)> listed;
  };
  const Case cases[] = {
      {"a few bytes early", [](const TestPdf& pdf) { return pdf.Offset(5) - 3; }},
      {"a few bytes late", [](const TestPdf& pdf) { return pdf.Offset(5) + 4; }},
      {"at another object's header", [](const TestPdf& pdf) { return pdf.Offset(4); }},
      {"past the end of the file", [](const TestPdf& pdf) { return pdf.Position() + 100000; }},
  };
  for (const Case& c : cases) {
    const Misplaced m = WithObject5("<< /Five 5 >>", c.listed);
    auto store = OpenBytes(m.bytes);
    ASSERT_FALSE(store->repaired()) << c.what;
    EXPECT_EQ(store->GetObject({5, 0}).AsDictionary().GetInteger("Five", 0), 5) << c.what;
    const std::vector<Store::RepairNote> notes = store->GetRepairNotes();
    ASSERT_EQ(notes.size(), 1u) << c.what;
    EXPECT_EQ(notes[0].number, 5);
    EXPECT_EQ(notes[0].what, "not at byte " + std::to_string(m.listed) +
                                 " where the cross-reference data put it; found at byte " +
                                 std::to_string(m.real) + " by scanning the file")
        << c.what;
    // The others are read from the table, without notes.
    EXPECT_EQ(store->GetRoot().GetName("Type").GetBytes(), "Catalog");
    EXPECT_EQ(store->GetObject({4, 0}).AsDictionary().GetString("Title").GetBytes(), "test");
    EXPECT_EQ(store->GetRepairNotes().size(), 1u);
  }
}

TEST(ObjectRepair, WhatTheScanCannotMendStillFails) {
  // A value broken where the table says: the scan finds it there too.
  const auto same = [](const TestPdf& pdf) { return pdf.Offset(5); };
  auto broken = OpenBytes(WithObject5("<< /Five [5 >>", same).bytes);
  EXPECT_THROW(broken->GetObject({5, 0}), mvk::corrupt_data);
  EXPECT_TRUE(broken->GetRepairNotes().empty());
  // An object the file does not hold at all.
  Misplaced gone = WithObject5("<< /Five 5 >>", [](const TestPdf& pdf) { return pdf.Offset(5) + 3; });
  gone.bytes.replace(gone.bytes.find("5 0 obj"), 7, "5 0 xyz");
  auto missing = OpenBytes(gone.bytes);
  EXPECT_THROW(missing->GetObject({5, 0}), mvk::corrupt_data);
  // A catalog not where the table says condemns the table: the file is
  // repaired as a whole.
  auto repaired = OpenBytes(
      WithObject5("<< /Five 5 >>", [](const TestPdf& pdf) { return pdf.Offset(1) + 5; }, true)
          .bytes);
  EXPECT_TRUE(repaired->repaired());
  EXPECT_EQ(repaired->GetRoot().GetName("Type").GetBytes(), "Catalog");
}

// A table entry in use at offset 0 gives no place: the object is looked
// for by scanning, as other readers find it; one the file lacks is null.
// The catalog so listed condemns the table.
TEST(ObjectRepair, AnObjectListedAtOffsetZeroIsFoundByScanning) {
  const auto zero = [](const TestPdf&) { return std::uint64_t{0}; };
  const Misplaced m = WithObject5("<< /Five 5 >>", zero);
  auto store = OpenBytes(m.bytes);
  ASSERT_FALSE(store->repaired());
  EXPECT_EQ(store->GetObject({5, 0}).AsDictionary().GetInteger("Five", 0), 5);
  const std::vector<Store::RepairNote> notes = store->GetRepairNotes();
  ASSERT_EQ(notes.size(), 1u);
  EXPECT_EQ(notes[0].what, "not at byte 0 where the cross-reference data put it; found at byte " +
                               std::to_string(m.real) + " by scanning the file");

  Misplaced gone = WithObject5("<< /Five 5 >>", zero);
  gone.bytes.replace(gone.bytes.find("5 0 obj"), 7, "5 0 xyz");
  auto missing = OpenBytes(gone.bytes);
  EXPECT_TRUE(missing->GetObject({5, 0}).IsNull());
  EXPECT_TRUE(missing->GetRepairNotes().empty());

  auto catalog = OpenBytes(WithObject5("<< /Five 5 >>", zero, true).bytes);
  EXPECT_TRUE(catalog->repaired());
  EXPECT_EQ(catalog->GetRoot().GetName("Type").GetBytes(), "Catalog");
  EXPECT_EQ(catalog->GetPageCount(), 1);
}

// Object 5 is a stream whose dictionary holds the entries given, then data
// of 17 bytes and "\r\nendstream".
std::unique_ptr<Store> WithStream(const std::string& entries) {
  TestPdf pdf;
  WriteDocument(pdf);
  pdf.Object(5, "<< " + entries + " >>\nstream\n0 0 m 10 10 l S\r\nendstream");
  pdf.Object(6, "(not a number)");
  pdf.FullTable(7, "/Root 1 0 R /Info 4 0 R");
  return OpenBytes(pdf.bytes());
}

std::string RawData(Store& store) {
  const mvk::owned_data_block_stream data =
      store.GetObject({5, 0}).AsDictionary().OpenRawStream();
  std::string bytes;
  for (mvk::data_block block = data->next_block(); !block.empty(); block = data->next_block())
    bytes.append(reinterpret_cast<const char*>(block.data), block.length);
  return bytes;
}

TEST(ObjectRepair, AStreamWhoseLengthIsWrongEndsAtItsEndstream) {
  struct Case {
    const char* entries;
    std::string data;
    std::string note;  // empty: Length holds
  };
  // As qpdf reads them: up to the keyword, the end of line included.
  const std::string whole = "0 0 m 10 10 l S\r\n";
  const std::string fault = "; its data end at endstream, 17 bytes";
  const Case cases[] = {
      {"/Length 15", "0 0 m 10 10 l S", ""},
      {"/Length 17", whole, ""},
      {"/Length 100", whole, "stream: Length 100 is wrong" + fault},
      {"/Length 5", whole, "stream: Length 5 is wrong" + fault},
      {"", whole, "stream: no Length" + fault},
      {"/Length 9 0 R", whole, "stream: no Length" + fault},
      {"/Length 6 0 R", whole, "stream: a Length that is not a number" + fault},
      {"/Length -4", whole, "stream: a negative Length" + fault},
  };
  for (const Case& c : cases) {
    auto store = WithStream(c.entries);
    EXPECT_EQ(RawData(*store), c.data) << c.entries;
    const std::vector<Store::RepairNote> notes = store->GetRepairNotes();
    if (!c.note.empty()) {
      ASSERT_EQ(notes.size(), 1u) << c.entries;
      EXPECT_EQ(notes[0].number, 5);
      EXPECT_EQ(notes[0].what, c.note);
    } else {
      EXPECT_TRUE(notes.empty()) << c.entries;
    }
  }
}

}  // namespace
}  // namespace morvane::pdf::store
