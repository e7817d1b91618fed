// The classification of error reports as one table (report, ID, kind),
// with the texts the document API writes (code, URL, detail), the
// once-only rules of the gate, and the message keys.
#include "viewer/core/kn_errors.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "docapi/empdf/error_texts.h"
#include "tests/support/testing.h"

namespace folivo {
namespace {

// The space in the name is written %20 because withoutLocation takes the URL to end at the next
// space. With a bare space, "b.pdf" would stay in the text that the rules match.
const std::string kURL = "file:///home/user/a%20b.pdf";

// One case of the table. The expected pair is written as plain numbers, ID then kind, so {4, 1} is
// out of memory shown as a toast, and renumbering a constant in the header fails here.
struct ReportRow {
  const char* what;
  std::string report;
  ErrorChoice expected;
};

// Many rows hold on to the order of the checks, since the first match in classifyErrorReport wins.
// "PDFDocument::updatePDF mvk::corrupt_data" fits both the save rule and the damaged-data rule,
// and gives 14 because the save rule comes first. Moving a check can therefore change the result
// of a report whose own rule was not touched.
TEST(ErrorClassification, ReportsMapToTheirIDAndDisplayKind) {
  const std::vector<ReportRow> rows = {
      {"the open's context wins over the exception",
       "F_PDF_MK_DOC_EXCEPTION " + kURL + " PDFDocument::setURL mvk::corrupt_data", {1, 0}},
      {"the open's context, as a message, is not shown", "M_X " + kURL + " PDFDocument::setURL", {1, 2}},
      {"a fatal damaged file is an alert", "F_PDF_MK_DOC_EXCEPTION " + kURL + " Page::get mvk::corrupt_data", {2, 0}},
      {"an error of damaged data is not shown", "E_PDF_MK_DOC_EXCEPTION " + kURL + " Page::get mvk::corrupt_data", {2, 2}},
      {"a warning of damaged data is not shown", "W_PDF_MK_DOC_EXCEPTION " + kURL + " Page::get mvk::corrupt_data", {2, 2}},
      {"content too complex is damaged data", "F_PDF_MK_DOC_EXCEPTION " + kURL + " Page::get mvk::content_too_complex", {2, 0}},
      {"a page whose drawing the budget stopped is a toast",
       "E_PDF_MK_DOC_EXCEPTION " + kURL + " PDFPaintClient::DrawingFinished mvk::content_too_complex", {32, 1}},
      {"a page whose drawing nesting stopped is a toast",
       "E_PDF_MK_DOC_EXCEPTION " + kURL + " PDFPaintClient::DrawingFinished mvk::stack_too_deep_exception", {33, 1}},
      {"a part of a page's damaged content dropped is not told",
       "E_PDF_MK_DOC_EXCEPTION " + kURL + " PDFPaintClient::DrawingFinished mvk::corrupt_data", {2, 2}},
      {"content nested too deeply elsewhere is damaged data",
       "E_PDF_MK_DOC_EXCEPTION " + kURL + " Page::get mvk::stack_too_deep_exception", {2, 2}},
      {"out of memory is a toast whatever the letter", "W_PDF_MK_INTERNAL_EXCEPTION " + kURL + " Paint std::bad_alloc", {4, 1}},
      {"an empty stream is an alert", "M_EMBED_EMPTY_STREAM " + kURL + " x", {13, 0}},
      {"a wrong password is an alert", "W_PDF_STD_SECURITY_PASSWORD " + kURL + " x", {9, 0}},
      {"an unknown security handler", "E_PDF_UNKNOWN_SECURITY_HANDLER " + kURL + " x", {10, 0}},
      {"the page count", "E_X " + kURL + " PDFDocument::getIntPageCount", {2, 0}},
      {"a failed save is the cannot-save alert",
       "E_PDF_MK_DOC_EXCEPTION " + kURL + " PDFDocument::updatePDF mvk::corrupt_data", {14, 0}},
      {"a failed flattened save", "W_X " + kURL + " PDFDocument::saveFlattenedPDF", {14, 0}},
      {"an unknown exception, fatal", "F_PDF_MK_DOC_EXCEPTION " + kURL + " Run mvk::unknown", {8, 0}},
      {"an unknown exception, error", "E_PDF_MK_DOC_EXCEPTION " + kURL + " Run mvk::unknown", {8, 2}},
      {"an embedded stream that cannot open", "E_EMBED_CANNOT_OPEN " + kURL + " x", {8, 0}},
      {"a missing font event (0, 2, 0) is recorded", "E_PDF_MK_RENDERING_EVENT " + kURL + " 0, 2, 0", {5, 2}},
      {"a missing font event (0, 2, 1) is recorded", "W_PDF_MK_RENDERING_EVENT " + kURL + " 0, 2, 1", {5, 2}},
      {"the event's numbers are read whole (10, 2, 0)", "E_PDF_MK_RENDERING_EVENT " + kURL + " 10, 2, 0", {6, 2}},
      {"colours through a stand-in for a profile are drawn (0, 3, 0)", "M_PDF_MK_RENDERING_EVENT " + kURL + " 0, 3, 0",
       {6, 2}},
      {"an IO write error is a toast", "E_IO_WRITE " + kURL + " x", {14, 1}},
      {"an IO error as a message is not shown", "M_IO_CANNOT_OPEN " + kURL + " x", {14, 2}},
      {"an unmatched error is the generic toast", "E_SOMETHING " + kURL + " else", {24, 1}},
      {"an unmatched fatal report is the generic alert", "F_SOMETHING " + kURL + " else", {24, 0}},
      {"an unmatched message is not shown", "M_SOMETHING " + kURL + " else", {24, 2}},
      {"the file's name decides nothing", "E_IO_WRITE file:///tmp/std::bad_alloc.pdf x", {14, 1}},
      {"nor a name naming the open's context",
       "W_PDF_MK_DOC_EXCEPTION file:///PDFDocument::setURL.pdf Page::get mvk::corrupt_data", {2, 2}},
      {"a report without a detail", "E_IO_WRITE " + kURL, {14, 1}},
      {"the fixed out-of-memory text", empdf::kOutOfMemoryText, {24, 1}},
      {"an empty report", "", {24, 2}},
  };
  for (const ReportRow& row : rows) {
    // Set afresh for each row, so no row depends on the one before. With the flag already set,
    // unsupportedFeature answers kind 2, which is why the event 10, 2, 0 expects {6, 2} here and
    // not a toast.
    bool reported = true;  // the unsupported-feature toast was shown already
    EXPECT_EQ(classifyErrorReport(row.report, &reported), row.expected) << row.what;
  }
}

// The two ways into unsupportedFeature: the exception's name, and an event that is neither a
// missing font nor exactly 0, 3, 0. The events 0, 3, 3 and 0, 3, 4 differ from the silent one in
// the last number alone.
TEST(ErrorClassification, OneUnsupportedFeatureToastPerDocument) {
  // A feature the page was drawn without: an unimplemented part, an image,
  // a shading, an image's colour space left out.
  for (const std::string& report : {"E_PDF_MK_DOC_EXCEPTION " + kURL + " Paint mvk::unimplemented",
                                   "E_PDF_MK_RENDERING_EVENT " + kURL + " 0, 1, 2",
                                   "E_PDF_MK_RENDERING_EVENT " + kURL + " 0, 3, 3",
                                   "E_PDF_MK_RENDERING_EVENT " + kURL + " 0, 3, 4"}) {
    // Declared inside the loop so that each report starts with a clear flag. Shared between them,
    // it would let only the first report get its toast.
    bool reported = false;
    // The parentheses around ErrorChoice{6, 1} keep the macro from taking the comma in the braces
    // as the end of an argument.
    EXPECT_EQ(classifyErrorReport(report, &reported), (ErrorChoice{6, 1})) << report;
    EXPECT_TRUE(reported);
    // The second time the ID stays 6 and just the kind drops to 2, so a caller still learns what
    // the report meant.
    EXPECT_EQ(classifyErrorReport(report, &reported), (ErrorChoice{6, 2})) << report;
    // Without a renderer client there is no flag: not shown.
    EXPECT_EQ(classifyErrorReport(report, nullptr), (ErrorChoice{6, 2})) << report;
  }
}

TEST(ErrorClassification, APageDrawnWholeRaisesNoToast) {
  // Colours through a stand-in for an ICC profile, as ordinary files' images
  // and colours are drawn: the toast stays for a feature left out.
  bool reported = false;
  // M and E would give different kinds by severity, 2 and 1. Both must come out as 2, because the
  // rule for 0, 3, 0 does not look at the letter.
  for (const char* letter : {"M", "E"})
    EXPECT_EQ(classifyErrorReport(std::string(letter) + "_PDF_MK_RENDERING_EVENT " + kURL + " 0, 3, 0", &reported),
              (ErrorChoice{6, 2}));
  // The kind alone does not prove enough: had the silent event set the flag, the next feature
  // really left out would lose the document's one toast. The call below, with the same flag, shows
  // that the toast is still to be had.
  EXPECT_FALSE(reported);
  EXPECT_EQ(classifyErrorReport("E_PDF_MK_RENDERING_EVENT " + kURL + " 0, 1, 2", &reported), (ErrorChoice{6, 1}));
}

TEST(ErrorClassification, MessageKeys) {
  EXPECT_STREQ(errorMessageKeyForID(8), "IDS_ERR_CANT_OPEN");
  EXPECT_STREQ(errorMessageKeyForID(14), "IDS_ERR_CANT_SAVE");
  EXPECT_STREQ(errorMessageKeyForID(25), "IDS_UNABLE_TO_SAVE_STREAM_AS_TEMPORARY_FILE");
  EXPECT_STREQ(errorMessageKeyForID(28), "IDS_ERR_URL_SECURITY_ERROR");
  EXPECT_STREQ(errorMessageKeyForID(30), "IDS_ERR_ATTACHMENT_TOO_LARGE");
  EXPECT_STREQ(errorMessageKeyForID(31), "IDS_ERR_ATTACHMENT_NO_ROOM");
  EXPECT_STREQ(errorMessageKeyForID(32), "IDS_ERR_PAGE_TOO_COMPLEX");
  EXPECT_STREQ(errorMessageKeyForID(33), "IDS_ERR_PAGE_NESTED_TOO_DEEPLY");
  // IDs without a row: 11 is a gap between 10 and 12, 34 is one past the last, and 0 and -1 lie
  // before the first. The lookup compares IDs and does not index the table, so a gap gives null
  // and not a neighbour's key.
  for (const int id : {0, 11, 34, -1}) {
    EXPECT_EQ(errorMessageKeyForID(id), nullptr) << id;
    EXPECT_TRUE(errorMessageForID(id).isNull()) << id;
  }
  // Only checked for having some text, as the wording depends on the user's language.
  EXPECT_FALSE(errorMessageForID(7).view().empty());
}

}  // namespace
}  // namespace folivo

namespace folivo {
namespace {

// Only a file the open could make nothing of is no PDF beforehand: a
// header anywhere in the first 1,024 bytes, or objects a repair finds,
// leave the judging to the open, as do files too long to read through
// and files that cannot be read.
TEST(NotPDF, OnlyAFileWithoutHeaderOrObjectsIsSurelyNone) {
  folivo::testing::TemporaryDirectory dir;
  // The sizes sit on either side of the limits. After 1,000 spaces "%PDF-" ends at byte 1,005,
  // inside the 1,024 searched; after 1,030 it starts beyond them, and with no "obj" either the
  // file is surely none. The last row is one byte over 16 MiB, so it is turned away by its size
  // before a byte is read.
  struct Row {
    const char* what;
    std::string bytes;
    bool none;
  } rows[] = {
      {"text", "Заметки, не PDF.\n", true},
      {"an empty file", "", true},
      {"a header", "%PDF-1.7\nthis is no PDF at all\n%%EOF\n", false},
      {"a header past junk", std::string(1000, ' ') + "%PDF-1.4\n", false},
      {"a header past the first 1,024 bytes", std::string(1030, ' ') + "%PDF-1.4\n", true},
      {"objects without a header", "garbage\n1 0 obj\n<< /Type /Catalog >>\nendobj\n", false},
      {"longer than is read through", std::string((16u << 20) + 1, 'x'), false},
  };
  for (const Row& row : rows) {
    const std::filesystem::path file = dir.path() / "file.pdf";
    // The stream is a temporary, closed and flushed at the end of this statement, so the check
    // below reads the whole content. The name is the same in each round, and truncating keeps a
    // longer earlier row from leaving its tail behind.
    std::ofstream(file, std::ios::binary | std::ios::trunc) << row.bytes;
    EXPECT_EQ(isSurelyNotPDF(file.string()), row.none) << row.what;
  }
  // Here file_size reports an error, and the answer is false: "surely not" needs bytes that were
  // read.
  EXPECT_FALSE(isSurelyNotPDF((dir.path() / "missing.pdf").string()));
  EXPECT_FALSE(isSurelyNotPDF(dir.path().string())) << "a folder";
}

}  // namespace
}  // namespace folivo
