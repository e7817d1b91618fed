// How the document's store opens the bytes it receives: the header found
// after junk, its version, a header too far in, a cut tail, and the probe
// run again after the file grew by an update.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "docapi/empdf/pdf_document.h"
#include "docapi/empdf/stream_receiver.h"
#include "docapi/empdf/testing/pdf_files.h"
#include "docapi/empdf/testing/recording_client.h"
#include "tests/support/testing.h"

namespace empdf {
namespace {

using morvane::pdf::store::PdfVersion;
using testing::DocumentPointer;
using testing::RecordingClient;

TEST(StoreOpening, HeadersAndVersions) {
  struct Case {
    std::string prefix;
    std::string header;
    std::int64_t offset;
    std::optional<PdfVersion> version;
  };
  const std::vector<Case> cases = {
      {std::string(100, '#'), "%PDF-1.7\n", 100, PdfVersion{1, 7}},
      {"", "%PDF-1.10\n", 0, PdfVersion{1, 10}},
      {"", "%PDF-2\n", 0, PdfVersion{2, 0}},
      {std::string(1'020, ' '), "%PDF-1.4\n", 1'020, PdfVersion{1, 4}},
  };
  for (const Case& c : cases) {
    RecordingClient client;
    client.bytes = testing::SmallPdf(c.prefix, c.header);
    DocumentPointer document = testing::OpenDocument(client, "file:///h.pdf");
    const auto& pdf = static_cast<PDFDocument&>(*document);
    ASSERT_TRUE(pdf.loaded()) << c.header;
    EXPECT_EQ(pdf.store()->header_offset(), c.offset) << c.header;
    EXPECT_EQ(pdf.store()->header_version(), c.version) << c.header;
    EXPECT_FALSE(pdf.store()->repaired()) << c.header;
  }
}

TEST(StoreOpening, AHeaderPastTheFirst1024BytesIsNotTheHeader) {
  // "%PDF" only at byte 1,030, nothing else that says PDF: refused with one
  // report.
  RecordingClient client;
  client.bytes = std::string(1'030, ' ') + "%PDF-1.4\n1 0 obj\n<< >>\nendobj\n";
  DocumentPointer document = testing::OpenDocument(client, "file:///far.pdf");
  EXPECT_EQ(client.loadingStates, std::vector<std::int32_t>{nqdoc::kLoadingStateFailed});
  EXPECT_EQ(RecordingClient::errorTexts(*document),
            std::vector<std::string>{"F_PDF_MK_DOC_EXCEPTION file:///far.pdf "
                                     "PDFStreamReceiver::totalLengthReady mvk::corrupt_data"});
  // A whole file behind it is read by repair, as other readers read it; its
  // offsets then count from the start of the file.
  RecordingClient repairClient;
  repairClient.bytes = testing::SmallPdf(std::string(1'030, ' '));
  DocumentPointer repaired = testing::OpenDocument(repairClient, "file:///far2.pdf");
  const auto& pdf = static_cast<PDFDocument&>(*repaired);
  ASSERT_TRUE(pdf.loaded());
  EXPECT_EQ(pdf.store()->header_offset(), 0);
  EXPECT_FALSE(pdf.store()->header_version());
}

TEST(StoreOpening, AFileCutBeforeItsEndIsRepaired) {
  const std::string file = testing::SmallPdf();
  RecordingClient client;
  client.bytes = file.substr(0, file.rfind("%%EOF"));
  DocumentPointer document = testing::OpenDocument(client, "file:///cut.pdf");
  auto& pdf = static_cast<PDFDocument&>(*document);
  ASSERT_TRUE(pdf.loaded());
  EXPECT_TRUE(pdf.store()->repaired());
  EXPECT_EQ(pdf.getIntPageCount(), 1);
}

TEST(StoreOpening, AProbeAfterAnUpdateMovesTheCurrentStartOnly) {
  morvane::pdf::store::testing::TestPdf pdf;
  morvane::pdf::store::testing::WriteDocument(pdf);
  const std::uint64_t first = pdf.FullTable(5, "/Root 1 0 R /Info 4 0 R");
  const folivo::testing::TemporaryFile file(".pdf", pdf.bytes());
  RecordingClient client;
  DocumentPointer document = testing::OpenDocument(client, testing::FileURL(file.path().string()));
  auto& doc = static_cast<PDFDocument&>(*document);
  ASSERT_TRUE(doc.loaded());
  morvane::pdf::store::Store& store = *doc.store();
  EXPECT_EQ(store.start_offset(), first);

  // An incremental update appended to the file: a new Info and a table
  // whose Prev is the first.
  pdf.Object(4, "<< /Title (updated) >>");
  const std::uint64_t second =
      pdf.Table({{4, {pdf.InUse(4)}}},
                "<< /Size 5 /Root 1 0 R /Info 4 0 R /Prev " + std::to_string(first) + " >>");
  std::ofstream(file.path(), std::ios::binary | std::ios::trunc) << pdf.bytes();
  doc.streamReceiver()->totalLengthChanged();
  store.Open();
  EXPECT_EQ(store.start_offset(), second);
  EXPECT_EQ(store.first_start_offset(), first);
  EXPECT_FALSE(store.repaired());
}

}  // namespace
}  // namespace empdf
