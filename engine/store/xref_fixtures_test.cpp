// Every cross-reference form of tests/fixtures/xref, intact and damaged,
// opened from its file: each must read the same one-page document.
#include <gtest/gtest.h>

#include <string>

#include "engine/foundation/data_io/file_data_store.h"
#include "engine/store/array.h"
#include "engine/store/dictionary.h"
#include "engine/store/store.h"
#include "tests/support/testing.h"

namespace morvane::pdf::store {
namespace {

struct Fixture {
  const char* file;
  XRefForm form;
  bool repaired;
  const char* title;
  int page_width;
  int objects;  // the trailer's Size
};

constexpr Fixture kFixtures[] = {
    {"table-20-crlf.pdf", XRefForm::kTable, false, "table-20-crlf", 200, 6},
    {"table-20-space-lf.pdf", XRefForm::kTable, false, "table-20-space-lf", 200, 6},
    {"table-19.pdf", XRefForm::kTable, false, "table-19", 200, 6},
    {"header-offset.pdf", XRefForm::kTable, false, "header-offset", 200, 6},
    {"xref-stream.pdf", XRefForm::kStream, false, "xref-stream", 200, 7},
    {"xref-stream-uncompressed.pdf", XRefForm::kStream, false, "xref-stream-uncompressed", 200, 7},
    {"xref-stream-wide.pdf", XRefForm::kStream, false, "xref-stream-wide", 200, 7},
    {"object-stream.pdf", XRefForm::kStream, false, "object-stream", 200, 8},
    {"hybrid.pdf", XRefForm::kHybrid, false, "hybrid", 200, 8},
    {"incremental.pdf", XRefForm::kTable, false, "incremental", 300, 6},
    {"incremental-stream.pdf", XRefForm::kStream, false, "incremental-stream", 300, 9},
    {"damaged-garbage-tail.pdf", XRefForm::kTable, false, "damaged", 200, 6},
    {"damaged-prev-loop.pdf", XRefForm::kTable, true, "damaged-prev-loop", 200, 6},
    {"damaged-truncated.pdf", XRefForm::kTable, true, nullptr, 200, 6},
    {"damaged-wrong-startxref.pdf", XRefForm::kTable, true, "damaged", 200, 6},
    {"damaged-zeroed-table.pdf", XRefForm::kTable, true, "damaged", 200, 6},
    {"damaged-no-eof.pdf", XRefForm::kTable, true, "damaged", 200, 6},
    {"damaged-trailer-no-size.pdf", XRefForm::kTable, true, "damaged", 200, 6},
    {"damaged-xref-width.pdf", XRefForm::kStream, true, "damaged-xref-width", 200, 7},
    {"damaged-xref-index.pdf", XRefForm::kStream, true, "damaged-xref-width", 200, 7},
    {"damaged-xref-size-zero.pdf", XRefForm::kStream, true, "damaged-xref-width", 200, 7},
};

TEST(XRefFixtures, EveryFormReadsTheDocument) {
  for (const Fixture& f : kFixtures) {
    SCOPED_TRACE(f.file);
    const std::string path = folivo::testing::FixturePath(std::string("xref/") + f.file);
    Store store(mvk::make_shared_file_data_store(path.c_str()));
    EXPECT_EQ(store.repaired(), f.repaired);
    EXPECT_EQ(store.GetXRefForm(), f.form);
    EXPECT_EQ(store.GetHighestObjectNumber() + 1, f.objects);
    EXPECT_EQ(store.header_version(), (PdfVersion{1, 7}));
    EXPECT_EQ(store.GetPageCount(), 1);
    const Dictionary page = store.GetObject({3, 0}).AsDictionary();
    EXPECT_EQ(page.GetArray("MediaBox").GetInteger(2), f.page_width);
    EXPECT_EQ(page.GetDictionary("Contents").GetRequiredInteger("Length"), 27);
    const Dictionary trailer = store.GetTrailer().AsDictionary();
    if (f.title) {
      EXPECT_EQ(trailer.GetDictionary("Info").GetString("Title").GetBytes(), f.title);
    } else {
      // Cut before its trailer: the repair found only the catalog.
      EXPECT_TRUE(trailer.Get("Info").IsNull());
      EXPECT_EQ(store.GetObject({5, 0}).AsDictionary().GetString("Title").GetBytes(), "damaged");
    }
  }
}

TEST(XRefFixtures, TheHeaderOffsetShiftsEveryOffset) {
  const std::string path = folivo::testing::FixturePath("xref/header-offset.pdf");
  Store store(mvk::make_shared_file_data_store(path.c_str()));
  EXPECT_EQ(store.header_offset(), 26);
  EXPECT_EQ(store.FindXRefEntry(1).offset(), 26u + 15u);  // after the two header lines
}

}  // namespace
}  // namespace morvane::pdf::store
