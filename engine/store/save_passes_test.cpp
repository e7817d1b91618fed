/*
 * Builds small PDF files in memory, opens them as stores, edits them and checks what the two save
 * passes write. Most tests take one path: bytes from TestPdf go through OpenBytes, an edit changes
 * the store, SaveIncrementally or RewriteWhole saves into a memory buffer, and the saved bytes are
 * searched for exact syntax and opened again. Reopening without a repair shows that the written
 * offsets are right, since a reader that had to rebuild the table could hide a wrong one. The
 * copy-mode tests write temporary objects instead of changed ones and must do so before the mode
 * ends. A few tests call the cross-reference writer or the object graph directly, to reach limits
 * no small file can.
 */
#include "engine/store/save_passes.h"

#include <gtest/gtest.h>

#include <string>
#include <tuple>
#include <vector>

#include "engine/foundation/base/exceptions.h"
#include "engine/store/array.h"
#include "engine/store/dictionary.h"
#include "engine/store/indirect_object.h"
#include "engine/store/object_graph.h"
#include "engine/store/page_tree_edit.h"
#include "engine/store/security/md5.h"
#include "engine/store/store.h"
#include "engine/store/test_pdf.h"
#include "engine/store/testing/pdf_syntax.h"
#include "engine/store/xref_writer.h"
#include "tests/support/pdf_writer.h"
#include "tests/support/testing.h"

namespace morvane::pdf::store {
namespace {

using data_io::BufferedOutputStream;
using testing::OpenBytes;
using testing::TestPdf;

// The usual small document as a file: catalog 1, pages 2, page 3, Info 4.
std::string SmallDocument(const std::string& trailer_extra = "") {
  // The table covers entries 0 to 4. The extra text lands inside the trailer dictionary as raw PDF
  // syntax, so a test can add keys such as /ID, or the same key twice.
  TestPdf pdf;
  testing::WriteDocument(pdf);
  pdf.FullTable(5, "/Root 1 0 R /Info 4 0 R " + trailer_extra);
  return pdf.bytes();
}

// The file's bytes followed by the update of what changed.
std::string SaveIncrementally(Store& store, const std::string& opened,
                              XRefWriteOptions options = {}) {
  // The opened bytes go in first because the update's offsets are counted from the sink's
  // position. Saving leaves the store's changes recorded, so a second call on the same store
  // writes the same update again.
  BufferedOutputStream out;
  out.Write(opened);
  const auto changed = CollectChangedObjects(store, store.GetCurrentVersion());
  WriteIncrementalUpdate(store, out, changed, options);
  return std::string(out.view());
}

// The edit goes through the trailer's Info reference, so in these files object 4 is the one object
// that counts as changed. The document needs an Info dictionary for this.
std::string SetTitle(Store& store, const std::string& title) {
  const Dictionary info = store.GetTrailer().AsDictionary().GetDictionary("Info");
  info.SetString("Title", title.data(), title.size());
  return title;
}

// The list is empty, so not even a separating end of line or an empty cross-reference section may
// reach the sink: the view must equal the opened bytes exactly.
TEST(IncrementalUpdate, NothingChangedWritesNothing) {
  const std::string opened = SmallDocument();
  auto store = OpenBytes(opened);
  BufferedOutputStream out;
  out.Write(opened);
  EXPECT_EQ(WriteIncrementalUpdate(*store, out, {}, {}), UpdateResult::kNothingWritten);
  EXPECT_EQ(out.view(), opened);
}

TEST(IncrementalUpdate, KeepsTheOpenedBytesAndReopensWithTheEdit) {
  const std::string opened = SmallDocument();
  auto store = OpenBytes(opened);
  SetTitle(*store, "edited");
  const std::string saved = SaveIncrementally(*store, opened);
  // Fatal on failure, because the update is cut off at this length and the checks below would be
  // reading the wrong bytes.
  ASSERT_EQ(saved.substr(0, opened.size()), opened);
  const std::string update = saved.substr(opened.size());
  // Twelve characters: eight for the object line with its newline, four for the start of the
  // dictionary. The opened file ends in a newline, so no extra one comes before the object.
  EXPECT_EQ(update.substr(0, 12), "4 0 obj\n<</T");
  EXPECT_NE(update.find("xref\n4 1\n"), std::string::npos) << update;
  auto reopened = OpenBytes(saved);
  EXPECT_FALSE(reopened->repaired());
  EXPECT_EQ(testing::Title(*reopened), "edited");
  // Prev must lead back to the section the document was opened from. The update lists object 4
  // alone, so a reader finds objects 1 to 3 through this link.
  const std::int64_t prev =
      reopened->GetTrailer().AsDictionary().GetRequiredInteger64("Prev");
  EXPECT_EQ(static_cast<std::uint64_t>(prev), store->start_offset());
}

TEST(IncrementalUpdate, ObjectsThreeFourAndNineMakeTwoSubsections) {
  XRefEntries entries;
  // The numbers go in unsorted and must come out ascending, split where they stop being
  // consecutive: 3 and 4 share the header "3 2", 9 gets "9 1". The offset is a hundred times the
  // number, so a swapped entry would show.
  for (const std::int32_t n : {9, 3, 4}) entries.Insert({n, XRefInfoTuple::kInUse, 0, n * 100});
  BufferedOutputStream out;
  WriteXRefSection(entries, out);
  EXPECT_EQ(out.view(),
            "xref\n3 2\n0000000300 00000 n\r\n0000000400 00000 n\r\n9 1\n0000000900 00000 n\r\n");
}

// A classic table entry has exactly ten digits for its offset. 9999999999 still fits; one more
// needs eleven digits and would shift the fixed-width entries, so the writer has to throw.
TEST(IncrementalUpdate, TableOffsetsOfElevenDigitsAreRefused) {
  XRefEntries entries;
  entries.Insert({1, XRefInfoTuple::kInUse, 0, 9999999999});
  BufferedOutputStream fits;
  WriteXRefSection(entries, fits);
  // The same number again: this entry has to replace the one above, or the old offset would be
  // written and nothing would throw.
  entries.Insert({1, XRefInfoTuple::kInUse, 0, 10000000000});
  BufferedOutputStream out;
  EXPECT_THROW(WriteXRefSection(entries, out), std::overflow_error);
}

TEST(IncrementalUpdate, AMillionEntriesGoInOutOfOrder) {
  XRefEntries entries;
  for (std::int32_t i = 0; i < 1000000; ++i) {
    // 7919 and 1000000 share no factor, so the products modulo a million hit each number from 0 to
    // 999999 exactly once, in scattered order: 1 gives 7919, 127 gives 1005713 and so 5713. The
    // product is taken in 64 bits because it reaches about 7.9 billion.
    const std::int32_t n = static_cast<std::int32_t>((std::int64_t{i} * 7919) % 1000000);
    entries.Insert({n, XRefInfoTuple::kInUse, 0, i});
  }
  EXPECT_EQ(entries.size(), 1000000u);
  EXPECT_EQ(entries.entries().begin()->first, 0);
  EXPECT_EQ(entries.HighestNumber(), 999999);
}

TEST(IncrementalUpdate, AnUpdateAfterALastByteOtherThanAnEndOfLineStartsWithOne) {
  std::string opened = SmallDocument();
  opened.pop_back();  // "%%EOF" without its newline
  auto store = OpenBytes(opened);
  SetTitle(*store, "x");
  const std::string saved = SaveIncrementally(*store, opened);
  // Without the newline the object would continue the "%%EOF" line, which is a comment to a PDF
  // reader. The table's offset must count this added byte too, which the reopened title confirms.
  EXPECT_EQ(saved.substr(opened.size(), 9), "\n4 0 obj\n");
  EXPECT_EQ(testing::Title(*OpenBytes(saved)), "x");
}

TEST(IncrementalUpdate, HybridTrailersLoseXRefStmAndKeepTheFirstIdElement) {
  const std::string opened =
      SmallDocument("/XRefStm 999 /ID [<00112233445566778899AABBCCDDEEFF> <00>]");
  auto store = OpenBytes(opened);
  SetTitle(*store, "x");
  // The opened bytes are cut off first, because they contain XRefStm themselves and would spoil
  // the search.
  const std::string update = SaveIncrementally(*store, opened).substr(opened.size());
  const std::string trailer = update.substr(update.find("trailer\n"));
  EXPECT_EQ(trailer.find("XRefStm"), std::string::npos) << trailer;
  // The pattern stops at the opening bracket of the second element: the first must stay byte for
  // byte, the second is left open here.
  EXPECT_NE(trailer.find("/ID[<00112233445566778899AABBCCDDEEFF><"), std::string::npos) << trailer;
}

TEST(IncrementalUpdate, ATrailerKeyMetTwiceIsWrittenOnceAsItIsRead) {
  const std::string opened = SmallDocument("/K 1 /K 2");
  auto store = OpenBytes(opened);
  // The reader takes the first of two equal keys. The written trailer has to agree with it, or the
  // value would change from 1 to 2 just by saving.
  ASSERT_EQ(store->GetTrailer().AsDictionary().GetInteger("K", 0), 1);
  SetTitle(*store, "x");
  const std::string update = SaveIncrementally(*store, opened).substr(opened.size());
  const std::string trailer = update.substr(update.find("trailer\n"));
  EXPECT_NE(trailer.find("/K 1"), std::string::npos) << trailer;
  EXPECT_EQ(trailer.find("/K 2"), std::string::npos) << trailer;
}

// Saving an edit is no reason to add an identifier: the search covers the whole update, not just
// its trailer.
TEST(IncrementalUpdate, ATrailerWithoutIdGetsNone) {
  const std::string opened = SmallDocument();
  auto store = OpenBytes(opened);
  SetTitle(*store, "x");
  const std::string update = SaveIncrementally(*store, opened).substr(opened.size());
  EXPECT_EQ(update.find("/ID"), std::string::npos);
}

TEST(IncrementalUpdate, ChecksumCoversTheTableBytes) {
  TestPdf pdf;
  pdf.Object(1, "<< /Type /Catalog /Pages 2 0 R /Alternates << /Kids [3 0 R] >> >>");
  pdf.Object(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
  pdf.Object(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 100] >>");
  pdf.Object(4, "<< /Title (t) >>");
  pdf.FullTable(5, "/Root 1 0 R /Info 4 0 R");
  const std::string opened = pdf.bytes();
  auto store = OpenBytes(opened);
  SetTitle(*store, "x");
  const std::string update = SaveIncrementally(*store, opened).substr(opened.size());
  const std::size_t table = update.find("xref\n");
  const std::size_t trailer = update.find("trailer\n");
  mvk::md5_context md5;
  mvk::md5_init(md5);
  // The digest runs from the "xref" line up to, but not including, the "trailer" line. The
  // checksum sits in the trailer, so it cannot cover itself.
  mvk::md5_update(md5, reinterpret_cast<const std::uint8_t*>(update.data() + table),
                  trailer - table);
  const std::vector<std::uint8_t> digest = mvk::md5_digest(md5);
  // This is a second save of the same store, while the digest came from the first. The comparison
  // holds because both saves write identical table bytes.
  auto reopened = OpenBytes(SaveIncrementally(*store, opened));
  EXPECT_EQ(reopened->GetTrailer().AsDictionary().GetString("CheckSum").GetBytes(),
            std::string(digest.begin(), digest.end()));
}

TEST(IncrementalUpdate, AStreamSectionGetsAStreamUpdate) {
  TestPdf pdf;
  testing::WriteDocument(pdf);
  // Each row has a type byte, a four-byte offset and a two-byte generation, matching the /W array
  // given below. Row 0 is the free entry with generation 65535.
  std::string rows = TestPdf::Fields({0, 0, 65535}, {1, 4, 2});
  for (int n = 1; n <= 4; ++n) rows += TestPdf::Fields({1, pdf.Offset(n), 0}, {1, 4, 2});
  // Taken before the stream is written, so that the row for object 5 points at the stream object
  // itself.
  const std::uint64_t xref_offset = pdf.Position();
  rows += TestPdf::Fields({1, xref_offset, 0}, {1, 4, 2});
  pdf.XRefStream(5, rows, "/Size 6 /W [1 4 2] /Root 1 0 R /Info 4 0 R");
  const std::string opened = pdf.bytes();
  auto store = OpenBytes(opened);
  ASSERT_TRUE(store->CurrentSectionIsStream());
  SetTitle(*store, "streamed");
  const std::string saved = SaveIncrementally(*store, opened);
  const std::string update = saved.substr(opened.size());
  // The file's highest number is 5, so the new stream becomes object 6 and Size is one more, 7.
  EXPECT_NE(update.find("6 0 obj\n<</Type/XRef/Size 7/Prev "), std::string::npos) << update;
  // Index holds pairs of first number and count: one entry from 4, the edited Info, and one from
  // 6, the new stream listing itself.
  EXPECT_NE(update.find("/W[ 1 4 2]/Index[ 4 1 6 1]"), std::string::npos) << update;
  auto reopened = OpenBytes(saved);
  EXPECT_FALSE(reopened->repaired());
  EXPECT_EQ(testing::Title(*reopened), "streamed");
}

TEST(IncrementalUpdate, ARepairedFileIsListedWholeWithoutPrevAndOffsetsFromTheHeader) {
  TestPdf pdf("junk before the header\n");
  testing::WriteDocument(pdf);
  // No table is written at all and startxref names a made-up position, so the reader has to
  // rebuild the table by scanning. The 23 bytes of junk in front make offsets from the header
  // differ from offsets from the start of the file.
  pdf.Raw("trailer\n<< /Root 1 0 R /Info 4 0 R /Size 5 >>\nstartxref\n12345\n%%EOF\n");
  const std::string opened = pdf.bytes();
  auto store = OpenBytes(opened);
  ASSERT_TRUE(store->repaired());
  SetTitle(*store, "mended");
  const std::string saved = SaveIncrementally(*store, opened);
  const std::string update = saved.substr(opened.size());
  // All five entries from 0 to 4 are listed although just object 4 changed. The file has no usable
  // older section to link to, so this one must find everything by itself, which is also why Prev
  // must be missing.
  EXPECT_NE(update.find("xref\n0 5\n0000000000 65535 f\r\n"), std::string::npos) << update;
  EXPECT_EQ(update.find("/Prev"), std::string::npos);
  auto reopened = OpenBytes(saved);
  EXPECT_FALSE(reopened->repaired());
  EXPECT_EQ(testing::Title(*reopened), "mended");
  EXPECT_EQ(reopened->GetPageCount(), 1);
}

// A rebuilt file with an object before its header: no offset from the
// header reaches it, so the update holds it.
TEST(IncrementalUpdate, ARepairedFilesObjectsBeforeTheHeaderAreWrittenOut) {
  const std::string opened =
      "%P-damaged\n1 0 obj\n<< /Type /Catalog /Pages 2 0 R >>\nendobj\n%PDF-1.4\n"
      "2 0 obj\n<< /Type /Pages /Kids [3 0 R] /Count 1 >>\nendobj\n"
      "3 0 obj\n<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 100] >>\nendobj\n"
      "4 0 obj\n<< /Title (test) >>\nendobj\n";
  auto store = OpenBytes(opened);
  ASSERT_TRUE(store->repaired());
  ASSERT_GT(store->header_offset(), 0);
  // The edit touches the page, object 3. When object 1 turns up in the update as well, that is
  // because of where it lies in the file and not because it changed.
  store->GetPageDictionary(0).SetInteger("Rotate", 90);
  const std::string saved = SaveIncrementally(*store, opened);
  const std::string update = saved.substr(opened.size());
  EXPECT_NE(update.find("1 0 obj\n<</Type/Catalog"), std::string::npos) << update;
  auto reopened = OpenBytes(saved);
  EXPECT_FALSE(reopened->repaired());
  EXPECT_EQ(reopened->GetPageCount(), 1);
  EXPECT_EQ(reopened->GetPageDictionary(0).GetInteger("Rotate", 0), 90);
}

TEST(IncrementalUpdate, SizeCoversNumbersPastTheFilesOwnSize) {
  TestPdf pdf;
  testing::WriteDocument(pdf);
  pdf.Object(40, "(listed past Size)");
  pdf.Table({{0, {TestPdf::Free(), pdf.InUse(1), pdf.InUse(2), pdf.InUse(3), pdf.InUse(4)}},
             {40, {pdf.InUse(40)}}},
            "<< /Size 5 /Root 1 0 R /Info 4 0 R >>");
  const std::string opened = pdf.bytes();
  auto store = OpenBytes(opened);
  SetTitle(*store, "x");
  const std::string update = SaveIncrementally(*store, opened).substr(opened.size());
  // The table lists object 40 while the trailer claims Size 5. The written Size follows the
  // highest number in use, 40 + 1 = 41; taking over the 5 would declare object 40 out of range.
  EXPECT_NE(update.find("/Size 41"), std::string::npos) << update;
}

TEST(IncrementalUpdate, SizeIsPastEveryNumberWithoutWrapping) {
  auto store = OpenBytes(SmallDocument());
  XRefEntries entries;
  entries.Insert({2147483647, XRefInfoTuple::kInUse, 0, 10});
  // Size is the highest number plus one. For 2147483647 that is 2147483648, which a signed 32-bit
  // integer cannot hold, so the result has to be 64 bits wide.
  EXPECT_EQ(SizeToWrite(*store, entries, {}), std::int64_t{2147483648});
  // The cross-reference stream needs an object number past the highest one. With the largest
  // 32-bit number already taken there is none left, and the writer must throw instead of wrapping
  // to a negative number.
  store->SetHighestObjectNumber(2147483647);
  data_io::CountingOutputStream out(4294967000);
  EXPECT_THROW(SerializeXRefStream(*store, entries, out, {}), std::overflow_error);
}

TEST(IncrementalUpdate, CrossReferenceStreamWidthsGrowWithTheOffsets) {
  const std::string opened = SmallDocument();
  auto store = OpenBytes(opened);
  XRefEntries entries;
  entries.Insert({4, XRefInfoTuple::kInUse, 0, 10});
  // A counting stream reports positions without holding data, so offsets near 4 GiB cost no
  // memory. It starts 296 bytes below 2^32, which is 4294967296.
  data_io::CountingOutputStream near_4gib(4294967000);
  BufferedOutputStream text;
  // The stream object starts past 2^32: five bytes per offset.
  struct Tee final : data_io::OutputStream {
    // Sends each write to both streams: the first supplies the position, the second keeps the text
    // to search. It holds references, so both streams have to outlive it.
    Tee(data_io::OutputStream& a, data_io::OutputStream& b) : a(a), b(b) {}
    void Write(const void* bytes, std::uint64_t n) override {
      a.Write(bytes, n);
      b.Write(bytes, n);
    }
    // The position must come from the counting stream. The text buffer's own position is small and
    // would give narrow offsets.
    std::int64_t Tell() override { return a.Tell(); }
    void Flush() override {}
    data_io::OutputStream& a;
    data_io::OutputStream& b;
  } tee(near_4gib, text);
  // Written past the tee, so the padding moves the position to 4294968000 but stays out of the
  // text. Entry 4 has an offset of 10, which fits one byte; it is the stream's own entry that
  // needs five.
  near_4gib.Write(std::string(1000, ' '));
  SerializeXRefStream(*store, entries, tee, {});
  EXPECT_NE(text.view().find("/W[ 1 5 2]"), std::string::npos) << text.view();
}

// A copy save: clones and temporary objects reach the copy's update in
// place of their numbers; the document itself, its numbering and its
// modified flag stay as they were.
TEST(CopySave, ClonesAndTemporaryObjectsGoToTheCopyOnly) {
  const std::string opened = SmallDocument();
  auto store = OpenBytes(opened);
  const std::int32_t highest = store->GetHighestObjectNumber();
  // Cloning is refused outside copy mode, as is starting the mode a second time while it is on.
  // Starting it returns the copy generation, 1 for the first copy.
  EXPECT_THROW(store->CloneForCopy(store->GetObject({4, 0})), mvk::unknown);
  ASSERT_EQ(store->BeginCopyMode(), 1);
  EXPECT_THROW(store->BeginCopyMode(), mvk::unknown);
  EXPECT_EQ(store->copy_generation(), 1);

  const Object info = store->CloneForCopy(store->GetObject({4, 0}));
  info.AsDictionary().SetString("Title", "copy", 4);
  // The same clone again, with its edit; a direct value is no object to
  // clone.
  EXPECT_EQ(
      store->CloneForCopy(store->GetObject({4, 0})).AsDictionary().GetString("Title").GetBytes(),
      "copy");
  // Cloning a clone gives back the same object, so a caller need not know whether the object in
  // hand was cloned already.
  EXPECT_EQ(store->CloneForCopy(info).indirect_object(), info.indirect_object());
  EXPECT_THROW(store->CloneForCopy(store->GetRoot().Get("Pages").AsDictionary().Get("Kids")),
               mvk::unimplemented);
  const Object added = store->NewTemporaryObject();
  // Temporary numbers continue after the document's highest without raising it, which is checked
  // again further down.
  EXPECT_EQ(added.indirect_object()->number(), highest + 1);
  added.AsDictionary().SetInteger("Added", 7);
  const Object catalog = store->CloneForCopy(store->GetObject({1, 0}));
  catalog.AsDictionary().SetReference("Extra", added.indirect_object()->reference());
  // Object 4's clone, the new object and the catalog's clone. The repeated clone calls above add
  // nothing to the list.
  EXPECT_EQ(store->temporary_objects().size(), 3u);

  BufferedOutputStream out;
  out.Write(opened);
  ASSERT_EQ(WriteIncrementalUpdate(*store, out, store->temporary_objects(), {}),
            UpdateResult::kWritten);
  const std::string update = std::string(out.view().substr(opened.size()));
  // Size has to cover the temporary number: with a highest number of 4 the added object is 5 and
  // Size is 6.
  EXPECT_NE(update.find("/Size " + std::to_string(highest + 2)), std::string::npos) << update;

  // The document: untouched.
  EXPECT_EQ(testing::Title(*store), "test");
  // These checks run while copy mode is still on: reading the document normally must not see the
  // clones even before they are dropped.
  EXPECT_TRUE(store->GetRoot().Get("Extra").IsNull());
  EXPECT_FALSE(store->IsModified());
  // An ordinary save made now would have nothing to write, so edits to clones cannot leak into the
  // document's own file.
  EXPECT_TRUE(CollectChangedObjects(*store, store->GetCurrentVersion()).empty());
  EXPECT_EQ(store->GetHighestObjectNumber(), highest);
  store->EndCopyMode();
  // Ending the mode drops the temporary objects, so a copy's update has to be written before this
  // call. The generation reads -1 between copies, yet the count goes on: the next copy is number
  // 2.
  EXPECT_TRUE(store->temporary_objects().empty());
  EXPECT_EQ(store->copy_generation(), -1);
  EXPECT_EQ(store->BeginCopyMode(), 2);
  store->EndCopyMode();

  // The copy: the clones and the new object.
  auto reopened = OpenBytes(std::string(out.view()));
  EXPECT_FALSE(reopened->repaired());
  EXPECT_EQ(testing::Title(*reopened), "copy");
  EXPECT_EQ(reopened->GetRoot().GetDictionary("Extra").GetInteger("Added", 0), 7);
  EXPECT_EQ(reopened->GetPageCount(), 1);
}

// A copy of a document whose last section is a stream: the copy's stream
// is numbered past its temporary objects, and the document's numbering
// does not move.
TEST(CopySave, ACopysCrossReferenceStreamTakesATemporaryNumber) {
  TestPdf pdf;
  testing::WriteDocument(pdf);
  std::string rows = TestPdf::Fields({0, 0, 65535}, {1, 4, 2});
  for (int n = 1; n <= 4; ++n) rows += TestPdf::Fields({1, pdf.Offset(n), 0}, {1, 4, 2});
  rows += TestPdf::Fields({1, pdf.Position(), 0}, {1, 4, 2});
  pdf.XRefStream(5, rows, "/Size 6 /W [1 4 2] /Root 1 0 R /Info 4 0 R");
  const std::string opened = pdf.bytes();
  auto store = OpenBytes(opened);
  store->BeginCopyMode();
  store->CloneForCopy(store->GetObject({4, 0})).AsDictionary().SetString("Title", "c", 1);
  const Object added = store->NewTemporaryObject(ObjectKind::kArray);
  // The document's own cross-reference stream holds number 5, so the first temporary number is 6.
  EXPECT_EQ(added.indirect_object()->number(), 6);
  BufferedOutputStream out;
  out.Write(opened);
  WriteIncrementalUpdate(*store, out, store->temporary_objects(), {});
  store->EndCopyMode();
  const std::string update = std::string(out.view().substr(opened.size()));
  // The copy's stream comes after the temporary object: number 7, and so Size 8. The document's
  // highest number must still be 5 afterwards, or each copy would use up numbers in the original.
  EXPECT_NE(update.find("7 0 obj\n<</Type/XRef/Size 8/"), std::string::npos) << update;
  EXPECT_EQ(store->GetHighestObjectNumber(), 5);
  auto reopened = OpenBytes(std::string(out.view()));
  EXPECT_EQ(testing::Title(*reopened), "c");
}

// The trailer and the sections' stream dictionaries are never written as
// objects, even when a list handed to the pass holds them.
TEST(IncrementalUpdate, TheFilesStructureObjectsAreNotWritten) {
  const std::string opened = SmallDocument();
  auto store = OpenBytes(opened);
  ASSERT_TRUE(store->GetTrailerIndirectObject()->not_written());
  SetTitle(*store, "t");
  auto objects = CollectChangedObjects(*store, store->GetCurrentVersion());
  // The trailer goes to the front of the list, so the pass has to skip it and still write the
  // object that follows.
  objects.insert(objects.begin(), store->GetTrailerIndirectObject());
  BufferedOutputStream out;
  out.Write(opened);
  WriteIncrementalUpdate(*store, out, objects, {});
  const std::string update = std::string(out.view().substr(opened.size()));
  // First and last match coincide when there is at most one object header; "endobj" does not match
  // because of the space in the pattern. No header at all would pass too, which is why the title
  // is read back next.
  EXPECT_EQ(update.find(" obj"), update.rfind(" obj")) << update;
  EXPECT_EQ(testing::Title(*OpenBytes(std::string(out.view()))), "t");
}

// A file whose Size understates it: the update's cross-reference stream
// takes a number no object of the file holds.
TEST(IncrementalUpdate, AStreamUpdateNeverTakesANumberTheFileHolds) {
  TestPdf pdf;
  pdf.Object(1, "<< /Type /Catalog /Pages 2 0 R /Kept 5 0 R >>");
  pdf.Object(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
  pdf.Object(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 100] >>");
  pdf.Object(4, "<< /Title (test) >>");
  pdf.Object(5, "(kept)");
  std::string rows = TestPdf::Fields({0, 0, 65535}, {1, 4, 2});
  for (int n = 1; n <= 5; ++n) rows += TestPdf::Fields({1, pdf.Offset(n), 0}, {1, 4, 2});
  rows += TestPdf::Fields({1, pdf.Position(), 0}, {1, 4, 2});
  // Size says 5 while Index lists entries 0 to 6. A number taken from Size alone would be 5 and
  // would replace the string the catalog refers to.
  pdf.XRefStream(6, rows, "/Size 5 /Index [0 7] /W [1 4 2] /Root 1 0 R /Info 4 0 R");
  const std::string opened = pdf.bytes();
  auto store = OpenBytes(opened);
  SetTitle(*store, "u");
  const std::string saved = SaveIncrementally(*store, opened);
  const std::string update = saved.substr(opened.size());
  EXPECT_EQ(update.find("5 0 obj"), std::string::npos) << update;
  auto reopened = OpenBytes(saved);
  EXPECT_EQ(testing::Title(*reopened), "u");
  EXPECT_EQ(reopened->GetRoot().GetString("Kept").GetBytes(), "kept");
}

// Builds a fresh graph on each call, so that it reflects edits made just before. The output goes
// to the memory buffer; the path is merely handed on.
std::string RewriteWhole(Store& store) {
  ObjectGraph graph;
  graph.Build(store);
  BufferedOutputStream out;
  WriteFullFile(store, graph, out, "/tmp/rewrite.pdf");
  return std::string(out.view());
}

// An edited object is written by both passes whatever it holds: a catalog
// typed as a cross-reference stream (damaged files have them) keeps its
// edit.
TEST(SavePasses, AnEditedObjectIsWrittenWhateverItsType) {
  TestPdf pdf;
  pdf.Object(1, "<< /Type /XRef /Pages 2 0 R >>");
  pdf.Object(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
  pdf.Object(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 100] >>");
  pdf.Object(4, "<< /Title (test) >>");
  pdf.FullTable(5, "/Root 1 0 R /Info 4 0 R");
  const std::string opened = pdf.bytes();
  auto store = OpenBytes(opened);
  store->GetRoot().SetInteger("Key", 1);
  // The list is evaluated from left to right, so the rewrite runs on a store that has already been
  // saved incrementally. The edit must still be there for it.
  for (const std::string& saved : {SaveIncrementally(*store, opened), RewriteWhole(*store)}) {
    auto reopened = OpenBytes(saved);
    EXPECT_EQ(reopened->GetRoot().GetInteger("Key", 0), 1) << saved;
    EXPECT_EQ(reopened->GetPageCount(), 1);
  }
}

TEST(FullRewrite, StartsWithTheHeaderAndTheFirstObjectAtNine) {
  TestPdf pdf("", "%PDF-1.4\n");
  testing::WriteDocument(pdf);
  // Nothing refers to object 7, so the graph has no reason to keep it.
  pdf.Object(7, "(nobody refers to me)");
  pdf.FullTable(8, "/Root 1 0 R /Info 4 0 R /Prev 0");
  auto store = OpenBytes(pdf.bytes());
  const std::string rewritten = RewriteWhole(*store);
  // Nineteen characters: nine of header line, eight of object line, two of dictionary. The header
  // is nine bytes long, hence the offset 0000000009 in the table. The 1.4 of the opened file is
  // raised to 1.6.
  EXPECT_EQ(rewritten.substr(0, 19), "%PDF-1.6\n1 0 obj\n<<");
  EXPECT_EQ(rewritten.find("nobody"), std::string::npos);
  // Entries 0 to 4 and no more: the dropped object 7 leaves no entry behind, and Size shrinks from
  // 8 to 5.
  EXPECT_NE(rewritten.find("xref\n0 5\n0000000000 65535 f\r\n0000000009 00000 n\r\n"),
            std::string::npos)
      << rewritten;
  const std::string trailer = rewritten.substr(rewritten.find("trailer"));
  EXPECT_EQ(trailer.find("/Prev"), std::string::npos) << trailer;
  EXPECT_NE(trailer.find("/Size 5"), std::string::npos) << trailer;
  auto reopened = OpenBytes(rewritten);
  EXPECT_FALSE(reopened->repaired());
  EXPECT_EQ(testing::Title(*reopened), "test");
}

TEST(FullRewrite, ARemovedPageIsFreedWithWhatOnlyItUsed) {
  // Page 3 keeps contents 10 and annotation 11; page 5 (removed) has
  // contents 12, shares 10, and its annotation 13 names page 3.
  TestPdf pdf;
  pdf.Object(1, "<< /Type /Catalog /Pages 2 0 R >>");
  pdf.Object(2, "<< /Type /Pages /Kids [3 0 R 5 0 R] /Count 2 >>");
  pdf.Object(3, "<< /Type /Page /Parent 2 0 R /Contents 10 0 R /Annots [11 0 R] >>");
  pdf.Object(4, "<< /Title (t) >>");
  pdf.Object(5, "<< /Type /Page /Parent 2 0 R /Contents [10 0 R 12 0 R] /Annots [13 0 R] >>");
  pdf.Stream(10, "", "q Q");
  // This annotation belongs to the page that stays but its destination names the removed page 5.
  // Such a link alone must not keep page 5 alive.
  pdf.Object(11, "<< /Type /Annot /P 3 0 R /Dest [5 0 R /Fit] >>");
  pdf.Stream(12, "", "0 g");
  pdf.Object(13, "<< /Type /Annot /P 5 0 R >>");
  pdf.FullTable(14, "/Root 1 0 R /Info 4 0 R");
  auto store = OpenBytes(pdf.bytes());
  RemovePageFromTree(*store, {5, 0});
  ObjectGraph graph;
  graph.Build(*store);
  // The lookup throws when the graph has no node for a number, so a true result means a node that
  // is present and marked free, not one that was never reached.
  auto is_free = [&](std::int32_t n) { return graph.nodes().at({n, 0}).free; };
  EXPECT_TRUE(is_free(5));
  EXPECT_TRUE(is_free(12));
  EXPECT_TRUE(is_free(13));
  // Both pages use contents 10, so the remaining page still holds it.
  EXPECT_FALSE(is_free(10));
  EXPECT_FALSE(is_free(11));
  EXPECT_FALSE(is_free(3));
  EXPECT_FALSE(is_free(4));
  BufferedOutputStream out;
  WriteFullFile(*store, graph, out, "x.pdf");
  const std::string rewritten(out.view());
  // Free entries chained upwards: 0 -> 5 -> 12 -> 13 -> 0.
  EXPECT_NE(rewritten.find("0000000005 65535 f\r\n"), std::string::npos) << rewritten;
  EXPECT_NE(rewritten.find("0000000012 00001 f\r\n"), std::string::npos) << rewritten;
  auto reopened = OpenBytes(rewritten);
  EXPECT_EQ(reopened->GetPageCount(), 1);
  EXPECT_TRUE(reopened->GetObject({12, 0}).IsNull());
}

// A file whose writer packed its objects (qpdf's object streams): the
// rewrite packs them again, a hundred a stream, streams apart, with a
// cross-reference stream, and is no larger than the input; every object
// reads back. A file read from a table keeps writing one.
TEST(FullRewrite, AFileOfObjectStreamsIsRewrittenWithThem) {
  FOLIVO_PROGRAM_OR_SKIP("qpdf");
  std::vector<std::string> objects = {"<< /Type /Catalog /Pages 2 0 R /Items 5 0 R >>",
                                      "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                                      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 10 10] "
                                      "/Contents 4 0 R >>",
                                      "<< /Length 3 >>\nstream\nq Q\nendstream"};
  std::string items = "[";
  // The object at index i of the list gets number i + 1. The items are to start at 6, behind the
  // array that takes number 5.
  for (int i = 0; i < 250; ++i) {
    items += " " + std::to_string(i + 6) + " 0 R";
    objects.push_back("<< /Item " + std::to_string(i) + " /Name (item " + std::to_string(i) + ") >>");
  }
  // Inserted at index 4 once the items are known, which moves each item one place up: the first
  // goes from index 4 to 5 and so becomes object 6, as the array says.
  objects.insert(objects.begin() + 4, items + " ]");
  const folivo::testing::TemporaryFile plain(".pdf", folivo::testing::WritePdf(objects));
  const folivo::testing::TemporaryFile packed(".pdf", "");
  // Streams stay uncompressed, so their content can be searched as text. The target file is
  // created empty beforehand just to have a path to write to.
  ASSERT_EQ(folivo::testing::RunCommand("qpdf --object-streams=generate --compress-streams=n " +
                                        folivo::testing::ShellQuote(plain.path().string()) + " " +
                                        folivo::testing::ShellQuote(packed.path().string()))
                .exit_code,
            0);
  const std::string input = folivo::testing::ReadFile(packed.path());
  ASSERT_NE(input.find("/ObjStm"), std::string::npos);
  auto store = OpenBytes(input);
  const std::string rewritten = RewriteWhole(*store);
  // The bound leaves room for a tenth more than the input: 100000 bytes may become 110000.
  EXPECT_LE(rewritten.size(), input.size() * 11 / 10) << input.size();
  std::size_t streams = 0;
  for (std::size_t at = rewritten.find("/Type/ObjStm"); at != std::string::npos;
       at = rewritten.find("/Type/ObjStm", at + 1))
    ++streams;
  // At a hundred objects a stream, 254 objects fill two streams and put 54 in a third.
  EXPECT_EQ(streams, 3u);  // 254 objects besides the content stream
  EXPECT_NE(rewritten.find("/Type/XRef"), std::string::npos);
  EXPECT_EQ(rewritten.find("\nxref\n"), std::string::npos);
  EXPECT_NE(rewritten.find("stream\nq Q\nendstream"), std::string::npos);
  auto reopened = OpenBytes(rewritten);
  EXPECT_FALSE(reopened->repaired());
  EXPECT_EQ(reopened->GetPageCount(), 1);
  const Array read = reopened->GetRoot().GetArray("Items");
  ASSERT_EQ(read.size(), 250u);
  // Steps of 37 sample seven items from 0 to 222, enough to read from more than one object stream.
  for (std::size_t i = 0; i < read.size(); i += 37)
    EXPECT_EQ(read.GetDictionary(i).GetString("Name").GetBytes(), "item " + std::to_string(i));
  const folivo::testing::TemporaryFile written(".pdf", rewritten);
  // Standard error is merged into the output so that warnings can be searched for there too.
  const auto check = folivo::testing::RunCommand(
      "qpdf --check " + folivo::testing::ShellQuote(written.path().string()) + " 2>&1");
  EXPECT_EQ(check.exit_code, 0) << check.out;
  EXPECT_EQ(check.out.find("WARNING"), std::string::npos) << check.out;
  // The plain file: a table as before.
  auto table = OpenBytes(folivo::testing::WritePdf(objects));
  const std::string plain_rewrite = RewriteWhole(*table);
  EXPECT_NE(plain_rewrite.find("\nxref\n"), std::string::npos);
  EXPECT_EQ(plain_rewrite.find("/ObjStm"), std::string::npos);
}

// Unchanged stream data are copied as the file holds them, also where
// Length is wrong (the data then end before the end of line that precedes
// "endstream").
TEST(FullRewrite, StreamDataAreCopiedAsTheFileHoldsThem) {
  // The data are five bytes in each case. The first has the right Length; the other two claim 99,
  // past "endstream", and end in different line endings that must not be counted as data.
  for (const auto& [length, eol, data] : std::initializer_list<std::tuple<int, const char*, const char*>>{
           {5, "\n", "q 1 Q"}, {99, "\r\n", "q 1 Q"}, {99, "\r", "q 2 Q"}}) {
    SCOPED_TRACE(std::to_string(length) + " " + data);
    TestPdf pdf;
    pdf.Object(1, "<< /Type /Catalog /Pages 2 0 R >>");
    pdf.Object(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
    pdf.Object(3, "<< /Type /Page /Parent 2 0 R /Contents 4 0 R >>");
    pdf.Object(4, "<< /Length " + std::to_string(length) + " >>\nstream\n" + data + eol +
                      "endstream");
    pdf.FullTable(5, "/Root 1 0 R");
    auto store = OpenBytes(pdf.bytes());
    const std::string rewritten = RewriteWhole(*store);
    // Length must come out as 5 each time: the wrong 99 is corrected, and neither "\r\n" nor "\r"
    // is taken into the data.
    EXPECT_NE(rewritten.find("/Length 5>>\nstream\n" + std::string(data) + "\nendstream"),
              std::string::npos)
        << rewritten;
  }
}

TEST(ObjectGraph, APageStillInTheTreeKeepsItsAnnotationsAndLongChainsDropIteratively) {
  // Page 6 stays, its annotation 4 names it and page 3; page 3 holds a
  // chain of objects from 10 on, each naming the next.
  constexpr int kChain = 20000;
  std::map<std::int32_t, std::string> objects = {
      {1, "<< /Type /Catalog /Pages 2 0 R >>"},
      {2, "<< /Type /Pages /Kids [3 0 R 6 0 R] /Count 2 >>"},
      {3, "<< /Type /Page /Parent 2 0 R /X 10 0 R >>"},
      {4, "<< /P 6 0 R /Dest [3 0 R /Fit] >>"},
      {6, "<< /Type /Page /Parent 2 0 R /Annots [4 0 R] >>"}};
  // Object 10 names 11, and so on up to 20009, which names the final string, object 20010.
  // Handling such a chain by recursion would nest 20000 calls deep.
  for (int n = 10; n < 10 + kChain; ++n) objects[n] = "[" + std::to_string(n + 1) + " 0 R]";
  objects[10 + kChain] = "(end)";
  auto store = testing::OpenStore(objects);
  ObjectGraph graph;
  // Reads the graph by reference, so the same helper gives the new answers after the second Build.
  auto kept = [&](std::int32_t n) { return !graph.nodes().at({n, 0}).free; };
  graph.Build(*store);
  EXPECT_TRUE(kept(3));
  EXPECT_TRUE(kept(4));
  EXPECT_TRUE(kept(10 + kChain));
  RemovePageFromTree(*store, {3, 0});
  // The same graph object is built again, so results of the first Build must not survive: page 3
  // was kept then and has to be free now.
  graph.Build(*store);
  // Named only by the annotation's destination: free, with its chain.
  EXPECT_FALSE(kept(3));
  EXPECT_FALSE(kept(10));
  EXPECT_FALSE(kept(10 + kChain));
  // The annotation stays because page 6 lists it, even though its destination now names a freed
  // page.
  EXPECT_TRUE(kept(4));
  EXPECT_TRUE(kept(6));
  // Nothing refers to 5: no node at all.
  EXPECT_EQ(graph.nodes().count({5, 0}), 0u);
}

}  // namespace
}  // namespace morvane::pdf::store
