/*
 * Checks the date parser on its own and the metadata calls through whole documents built in
 * memory. PagedPdf makes the bytes from a page count, catalog text, numbered objects and trailer
 * text, OpenBytes opens them with a RecordingClient, and the results are compared with literal
 * UTF-8 or with a time worked out by uft::Date. Damaged Info is judged twice: by the empty result
 * and by the number of errors the document lists.
 */
#include "docapi/empdf/document_metadata.h"

#include <gtest/gtest.h>

#include <string>

#include "docapi/empdf/testing/paged_pdf.h"
#include "docapi/uft/date.h"

namespace empdf {
namespace {

using testing::DocumentPointer;
using testing::OpenBytes;
using testing::PagedPdf;
using testing::RecordingClient;

// The same conversion getDocumentInfo makes, but from plain fields instead of date text, so a test
// fails if parsing or zone handling shifts the time.
std::int64_t UnixSeconds(int year, int month, int day, int hour, int minute, int second) {
  return (uft::Date::toMilliseconds(year, month, day, hour, minute, second, 0) -
          uft::Date::unixEpoch()) /
         1000;
}

TEST(PDFDates, FieldsDefaultsAndFailures) {
  struct Case {
    const char* text;
    bool valid;
    int fields[6];  // year, month, day, hour, minute, second
  };
  // "D:2020010124" fails on hour 24 and "D:202001011260" on minute 60. In "D:2020X5" the month
  // "X5" is not digits and the day has no characters left, so both are 1.
  const Case cases[] = {
      {"D:20200101", true, {2020, 1, 1, 0, 0, 0}},
      {"D:2020", true, {2020, 1, 1, 0, 0, 0}},
      {"2020", true, {2020, 1, 1, 0, 0, 0}},
      {"D:20201301", false, {}},
      {"D:20200132", false, {}},
      {"D:2020010124", false, {}},
      {"D:202001011260", false, {}},
      // Eleven digits: hour 12, minute 0, the last digit ignored.
      {"D:2020010112000", true, {2020, 1, 1, 12, 0, 0}},
      {"D:20200101123456+01'00'", true, {2020, 1, 1, 12, 34, 56}},
      {"D:19991231235959Z", true, {1999, 12, 31, 23, 59, 59}},
      // A field cut short or not digits takes its default.
      {"D:2020X5", true, {2020, 1, 1, 0, 0, 0}},
      {"D:2020011", true, {2020, 1, 1, 0, 0, 0}},
      {"D:202", false, {}},
      {"D:20x0", false, {}},
      {"", false, {}},
      {"D:", false, {}},
  };
  for (const Case& c : cases) {
    std::int64_t milliseconds = -1;
    EXPECT_EQ(parsePDFDate(c.text, &milliseconds), c.valid) << c.text;
    // Refused texts have no fields to compare; their milliseconds are not looked at.
    if (!c.valid) continue;
    const int* f = c.fields;
    EXPECT_EQ(milliseconds, uft::Date::toMilliseconds(f[0], f[1], f[2], f[3], f[4], f[5], 0))
        << c.text;
  }
}

TEST(DocumentMetadata, InfoEntriesAsUTF8) {
  RecordingClient client;
  // The title holds two surrogate pairs, each of which must become one four-byte UTF-8 sequence.
  // Octal 351 in the author is the single byte E9 and becomes two bytes.
  DocumentPointer document =
      OpenBytes(client, PagedPdf(1, "",
                                 {{3,
                                   "<< /Title <FEFFD83DDE00D840DC00> /Author (Ann \\351) "
                                   "/Creator <FEFF0041D800> /Producer (pdfTeX) "
                                   "/CreationDate (D:20200101123456+01'00') >>"}},
                                 "/Info 3 0 R"));
  // Filled beforehand, so that the check below shows getMetadata emptying it.
  nq::String extra("x");
  EXPECT_EQ(document->getMetadata(nq::String("DC.title"), 0, &extra).view(),
            "\xF0\x9F\x98\x80\xF0\xA0\x80\x80");
  EXPECT_EQ(extra.view(), "");
  EXPECT_EQ(document->getMetadata(nq::String("DC.creator"), 0, nullptr).view(), "Ann \xC3\xA9");
  EXPECT_EQ(document->getMetadata(nq::String("DC.date"), 0, nullptr).view(),
            "D:20200101123456+01'00'");
  EXPECT_EQ(document->getMetadata(nq::String("DC.title"), 1, nullptr).view(), "");
  EXPECT_EQ(document->getMetadata(nq::String("DC.publisher"), 0, nullptr).view(), "");

  const nqdoc::DocumentInfo info = document->getDocumentInfo();
  EXPECT_EQ(info.title.view(), "\xF0\x9F\x98\x80\xF0\xA0\x80\x80");
  // A lone high surrogate at the end becomes "?".
  EXPECT_EQ(info.creator.view(), "A?");
  EXPECT_EQ(info.producer.view(), "pdfTeX");
  // The zone is ignored.
  EXPECT_EQ(info.creationDate, UnixSeconds(2020, 1, 1, 12, 34, 56));
  EXPECT_TRUE(client.documentErrors.empty());
}

TEST(DocumentMetadata, MissingOrDamagedInfoGivesEmptyResults) {
  struct Case {
    const char* what;
    std::string trailer;
    std::map<int, std::string> objects;
    std::size_t errors;
  };
  // With Info as 17, getMetadata reads one entry and getDocumentInfo four, and all these failures
  // carry the same text, hence one error. An invalid date is no error: parsePDFDate just returns
  // false and creationDate stays 0.
  const Case cases[] = {
      {"no Info", "", {}, 0},
      {"an empty Info", "/Info 3 0 R", {{3, "<< >>"}}, 0},
      {"an invalid date", "/Info 3 0 R", {{3, "<< /CreationDate (D:20201301) >>"}}, 0},
      {"Info no dictionary", "/Info 3 0 R", {{3, "17"}}, 1},
      // Listed once: the error list keeps each text once.
      {"a title no string", "/Info 3 0 R", {{3, "<< /Title 5 /Creator [1] >>"}}, 1},
  };
  for (const Case& c : cases) {
    // A new client and document for each case keep one case's errors out of the next count.
    RecordingClient client;
    DocumentPointer document = OpenBytes(client, PagedPdf(1, "", c.objects, c.trailer));
    EXPECT_EQ(document->getMetadata(nq::String("DC.title"), 0, nullptr).view(), "") << c.what;
    const nqdoc::DocumentInfo info = document->getDocumentInfo();
    EXPECT_EQ(info.title.view(), "") << c.what;
    EXPECT_EQ(info.creator.view(), "") << c.what;
    EXPECT_EQ(info.creationDate, 0) << c.what;
    EXPECT_EQ(RecordingClient::errorTexts(*document).size(), c.errors) << c.what;
  }
}

TEST(DocumentMetadata, EmbeddedFilesNeedNamesWithEmbeddedFiles) {
  struct Case {
    const char* catalog;
    bool embedded;
  };
  const Case cases[] = {
      {"", false},
      {"/Names << /Dests << /Names [] >> >>", false},
      {"/Names << /EmbeddedFiles << /Names [] >> >>", true},
  };
  for (const Case& c : cases) {
    RecordingClient client;
    DocumentPointer document = OpenBytes(client, PagedPdf(1, c.catalog));
    EXPECT_EQ(document->hasEmbeddedFiles(), c.embedded) << c.catalog;
  }
  RecordingClient broken;
  DocumentPointer document = OpenBytes(broken, PagedPdf(1, "/Names 7"));
  // A Names of the wrong kind is thrown to the caller, unlike damage in Info, since
  // hasEmbeddedFiles catches nothing.
  EXPECT_THROW(document->hasEmbeddedFiles(), mvk::corrupt_data);
}

TEST(DocumentMetadata, ADocumentNotLoadedHasNone) {
  RecordingClient client;
  // Without a stream the document never loads, so the calls below stop at their first checks and
  // give their defaults.
  client.noStream = true;
  DocumentPointer document = testing::OpenDocument(client, "file:///none.pdf");
  EXPECT_EQ(document->getMetadata(nq::String("DC.title"), 0, nullptr).view(), "");
  EXPECT_EQ(document->getDocumentInfo().creationDate, 0);
  EXPECT_TRUE(document->getDocumentInfo().producer.view().empty());
  EXPECT_FALSE(document->hasEmbeddedFiles());
}

}  // namespace
}  // namespace empdf
