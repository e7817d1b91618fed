/*
 * Checks page labels in both directions, from a page position to its text and from a text back to
 * a page index, first on the two number functions alone and then on small PDFs built in memory.
 * PagedPdf makes the bytes from a page count, extra catalog entries and numbered objects,
 * OpenBytes loads them, and a RecordingClient collects the errors. A label that can't be formed
 * reads "?", and a text that names no page gives -1. Each client is declared before its document,
 * so that it is destroyed after it. The last test turns to page IDs and their indexes.
 */
#include "docapi/empdf/page_labels.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "docapi/empdf/testing/paged_pdf.h"

namespace empdf {
namespace {

using testing::DocumentPointer;
using testing::OpenBytes;
using testing::PagedPdf;
using testing::RecordingClient;

// Copies the bytes into a std::string, so that the expectations don't depend on how long the
// string behind the view lives.
std::string Label(nqdoc::Document& document, double position) {
  return std::string(document.getPageLabel(position).view());
}

// Roman numbers stop at 3888, the fifteen letters of mmmdccclxxxviii. The bound is on the value,
// not on the length: 3889 would take only thirteen letters and is "?" all the same. Letter styles
// stop at fifteen letters too.
TEST(PageLabelNumbers, RomanLettersDecimalAndUnknownStyles) {
  struct Case {
    char style;
    std::int64_t k;
    const char* text;
  };
  // Letters repeat instead of counting in base 26: number k takes letter (k - 1) % 26, written (k
  // - 1) / 26 + 1 times. So 53 gives 52 % 26 = 0, "a", three times, and 390 gives "z" fifteen
  // times. Zero and below are empty in Roman and letter styles but keep their sign in decimal. No
  // style ('\0') is empty, an unknown one "?".
  const Case cases[] = {
      {'r', 1, "i"},
      {'r', 4, "iv"},
      {'r', 9, "ix"},
      {'r', 14, "xiv"},
      {'r', 40, "xl"},
      {'r', 45, "xlv"},
      {'r', 49, "xlix"},
      {'r', 90, "xc"},
      {'r', 400, "cd"},
      {'r', 450, "cdl"},
      {'r', 499, "cdxcix"},
      {'r', 1994, "mcmxciv"},
      {'r', 3888, "mmmdccclxxxviii"},
      {'r', 3889, "?"},
      {'r', 0, ""},
      {'r', -5, ""},
      {'R', 1994, "MCMXCIV"},
      {'R', 3889, "?"},
      {'a', 1, "a"},
      {'a', 26, "z"},
      {'a', 27, "aa"},
      {'a', 52, "zz"},
      {'a', 53, "aaa"},
      {'a', 390, "zzzzzzzzzzzzzzz"},
      {'a', 391, "?"},
      {'A', 28, "BB"},
      {'a', 0, ""},
      {'D', 17, "17"},
      {'D', -3, "-3"},
      {'\0', 5, ""},
      {'Q', 5, "?"},
      {'?', 5, "?"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(pageLabelNumberText(c.style, c.k), c.text) << c.style << " " << c.k;
}

// The way back is looser than the way there: "iiii" and "ic" are read although they would never be
// written. Case is not forgiven, since it belongs to the style.
TEST(PageLabelNumbers, NumberTextsReadBack) {
  struct Case {
    char style;
    const char* text;
    std::optional<std::int64_t> value;
  };
  // 4294967297 is 2^32 + 1 and is held at 2147483647; cut to 32 bits it would become 1 and match a
  // real page. "zz" is one full alphabet plus 26, so 52, while "ab" mixes letters and has no
  // value.
  const Case cases[] = {
      {'D', "17", 17},
      {'D', "-3", -3},
      {'D', "+4", 4},
      {'D', "4294967297", 2147483647},
      {'D', "5a", std::nullopt},
      {'D', "", std::nullopt},
      {'D', " 5", std::nullopt},
      {'r', "mcmxciv", 1994},
      {'r', "iiii", 4},
      {'r', "ic", 99},
      {'r', "IV", std::nullopt},
      {'R', "MCMXCIV", 1994},
      {'R', "XIIIIIIIIIIIIIIII", std::nullopt},
      {'R', "ab", std::nullopt},
      {'a', "zz", 52},
      {'a', "ab", std::nullopt},
      {'a', "", std::nullopt},
      {'A', "BB", 28},
      {'A', "b", std::nullopt},
      {'A', "AAAAAAAAAAAAAAAAA", std::nullopt},
      {'Q', "1", std::nullopt},
      {'\0', "", std::nullopt},
  };
  for (const Case& c : cases)
    EXPECT_EQ(pageLabelNumberValue(c.style, c.text), c.value) << c.style << " " << c.text;
}

// A page's number is the range's /St (1 when absent) plus its distance from the range's key: page
// 11 in the range at 10 is 8 + 11 - 10 = 9, hence "A-9".
TEST(PageLabels, RangesInBothDirections) {
  RecordingClient client;
  DocumentPointer document =
      OpenBytes(client, PagedPdf(12,
                                 "/PageLabels << /Nums [0 << /S /r >> 4 << /S /D >> "
                                 "10 << /S /D /P (A-) /St 8 >>] >>"));
  const std::vector<std::string> labels = {"i", "ii", "iii", "iv", "1",   "2",
                                           "3", "4",  "5",   "6",  "A-8", "A-9"};
  for (int page = 0; page < 12; ++page) {
    EXPECT_EQ(Label(*document, page), labels[page]) << page;
    // Works because no label occurs twice here, so each text has one page to lead back to.
    EXPECT_EQ(document->getPagePosition(nq::String(labels[page].c_str())), page) << page;
  }
  // A position may lie within a page; the fraction is dropped, so 10.9 is still page 10.
  EXPECT_EQ(Label(*document, 10.9), "A-8");
  struct Case {
    const char* label;
    double page;
  };
  const Case positions[] = {
      {"7", -1},     // range 4 ends before page 10
      {"A-7", -1},   // below St
      {"A-10", -1},  // past the last page
      {"iiii", 3},   // not canonical, read all the same
      {"v", -1},     // page 4 is labelled by the next range
      {"IV", -1},    // the range is lower case
      {"A-", -1},   {"", -1}, {"A-8x", -1}, {"4294967297", -1},
  };
  for (const Case& c : positions)
    EXPECT_EQ(document->getPagePosition(nq::String(c.label)), c.page) << c.label;
  // A text that matches no page is an ordinary answer, not an error to report.
  EXPECT_TRUE(client.documentErrors.empty());
}

// Pages 4 and 5 have a prefix in UTF-16 with a byte order mark (U+00C9), which must come out as
// the UTF-8 bytes C3 89.
TEST(PageLabels, StylesReadBack) {
  RecordingClient client;
  DocumentPointer document =
      OpenBytes(client, PagedPdf(8,
                                 "/PageLabels << /Nums [0 << /S /R /St 3 >> 2 << /S /a /St 26 >> "
                                 "4 << /S /A /P <FEFF00C9> >> 6 << /S /Unknown /P (x) >> "
                                 "7 << /P (Cover) >>] >>"));
  // The literals are split after \x89 because a hex escape takes in all hex digits that follow,
  // and "A" and "B" are hex digits.
  const std::vector<std::string> labels = {"III",
                                           "IV",
                                           "z",
                                           "aa",
                                           "\xC3\x89"
                                           "A",
                                           "\xC3\x89"
                                           "B",
                                           "x?",
                                           "Cover"};
  for (int page = 0; page < 8; ++page) {
    EXPECT_EQ(Label(*document, page), labels[page]) << page;
    // Unknown and absent styles match no label.
    const double expected = page < 6 ? page : -1;
    EXPECT_EQ(document->getPagePosition(nq::String(labels[page].c_str())), expected) << page;
  }
}

// Page 4 opens the second kid's range, so page 6 is 1 + 6 - 4 = 3, "p3".
TEST(PageLabels, KidsAreSearchedByTheirLimits) {
  RecordingClient client;
  DocumentPointer document =
      OpenBytes(client, PagedPdf(7, "/PageLabels 3 0 R",
                                 {{3, "<< /Kids [4 0 R 5 0 R] >>"},
                                  {4, "<< /Limits [0 1] /Nums [0 << /S /r >>] >>"},
                                  {5, "<< /Limits [4 4] /Nums [4 << /S /D /P (p) >>] >>"}}));
  // Pages 2 and 3 lie between the kids' Limits and pages 5 and 6 after
  // them: they continue the range before them.
  const std::vector<std::string> labels = {"i", "ii", "iii", "iv", "p1", "p2", "p3"};
  for (int page = 0; page < 7; ++page) {
    EXPECT_EQ(Label(*document, page), labels[page]) << page;
    EXPECT_EQ(document->getPagePosition(nq::String(labels[page].c_str())), page) << page;
  }
  // The first kid's range stops where the next kid's Limits begin.
  EXPECT_EQ(document->getPagePosition(nq::String("v")), -1);
  // "p8" would be page 4 + 7 = 11, past the last page, 6.
  EXPECT_EQ(document->getPagePosition(nq::String("p8")), -1);
}

TEST(PageLabels, WithoutPageLabelsPagesAreTheirNumbers) {
  RecordingClient client;
  DocumentPointer document = OpenBytes(client, PagedPdf(5));
  EXPECT_EQ(Label(*document, 0.0), "1");
  EXPECT_EQ(Label(*document, 4.7), "5");
  struct Case {
    const char* label;
    double page;
  };
  // Without a label tree the text is read as a decimal number and one is subtracted: "+2" gives
  // page 1. "0" and "6" fall outside the five pages.
  const Case cases[] = {{"5", 4},   {"1", 0}, {"0", -1},  {"6", -1},          {"5a", -1},
                        {"-1", -1}, {"", -1}, {" 5", -1}, {"4294967297", -1}, {"+2", 1}};
  for (const Case& c : cases)
    EXPECT_EQ(document->getPagePosition(nq::String(c.label)), c.page) << c.label;
  EXPECT_EQ(document->getPagePosition(nq::String()), -1);
}

TEST(PageLabels, LoopingOrDeepTreesEndInAQuestionMark) {
  // Kids leading back to a node above them.
  RecordingClient looping;
  DocumentPointer document =
      OpenBytes(looping, PagedPdf(2, "/PageLabels 3 0 R",
                                  {{3, "<< /Kids [4 0 R] >>"},
                                   {4, "<< /Limits [0 9] /Kids [5 0 R] >>"},
                                   {5, "<< /Limits [0 9] /Kids [4 0 R] >>"}}));
  EXPECT_EQ(Label(*document, 1), "?");
  EXPECT_EQ(document->getPagePosition(nq::String("2")), -1);
  // One report from each direction.
  EXPECT_EQ(RecordingClient::errorTexts(*document).size(), 2u);

  // A chain of kids deeper than any stack: the walk's guard ends it.
  constexpr int kDepth = 20000;
  std::map<int, std::string> chain;
  for (int k = 0; k < kDepth; ++k)
    chain[100 + k] = "<< /Limits [0 9] /Kids [" + std::to_string(101 + k) + " 0 R] >>";
  // The last node holds a valid range that would label page 1 "2", so a "?" shows that the walk
  // stopped before reaching it.
  chain[100 + kDepth] = "<< /Limits [0 9] /Nums [0 << /S /D >>] >>";
  RecordingClient deep;
  DocumentPointer deepDocument = OpenBytes(deep, PagedPdf(2, "/PageLabels 100 0 R", chain));
  EXPECT_EQ(Label(*deepDocument, 1), "?");
  EXPECT_EQ(deepDocument->getPagePosition(nq::String("2")), -1);
}

TEST(PageLabels, BrokenEntriesGiveAQuestionMarkOrNothing) {
  struct Case {
    const char* what;
    std::string tree;
    const char* label;  // of page 1
    double position;    // of "2"
  };
  // The two directions differ on purpose in these rows: where no range covers the page its plain
  // number is shown, yet looking up that same "2" finds nothing, as a label tree is present.
  const Case cases[] = {
      {"a value that is no dictionary", "<< /Nums [0 5] >>", "2", -1},
      {"a key that is no integer", "<< /Nums [(0) << /S /D >>] >>", "?", -1},
      {"PageLabels no dictionary", "[0 1]", "?", -1},
      {"a Nums of one element", "<< /Nums [0] >>", "2", -1},
      {"a first range after the page", "<< /Nums [5 << /S /D >>] >>", "2", -1},
  };
  for (const Case& c : cases) {
    RecordingClient client;
    DocumentPointer document = OpenBytes(client, PagedPdf(2, "/PageLabels " + c.tree));
    EXPECT_EQ(Label(*document, 1), c.label) << c.what;
    EXPECT_EQ(document->getPagePosition(nq::String("2")), c.position) << c.what;
  }
}

TEST(PageLabels, ADocumentNotLoadedHasNoLabels) {
  RecordingClient client;
  // Must be set before the document is opened, since opening is what asks for the stream.
  client.noStream = true;
  DocumentPointer document = testing::OpenDocument(client, "file:///none.pdf");
  EXPECT_TRUE(document->getPageLabel(0).isNull());
  // Here the answer is 0, not the -1 that a loaded document gives for an unknown label.
  EXPECT_EQ(document->getPagePosition(nq::String("1")), 0);
  EXPECT_EQ(document->getPageCount(), 0);
  EXPECT_EQ(document->getPageMap(), nullptr);
  EXPECT_TRUE(document->getPageIDForIndex(0).empty());
}

TEST(DocumentPages, PageIDsAndIndexes) {
  RecordingClient client;
  DocumentPointer document = OpenBytes(client, PagedPdf(3));
  EXPECT_EQ(document->getPageCount(), 3);
  const std::vector<nqdoc::PageID> pages = document->getPageList();
  ASSERT_EQ(pages.size(), 3u);
  for (std::int32_t i = 0; i < 3; ++i) {
    EXPECT_EQ(document->getPageIDForIndex(i), pages[i]);
    EXPECT_EQ(document->getPageIndex(pages[i]), i);
  }
  EXPECT_EQ(pages[0].m_map, document->getPageMap());
  EXPECT_TRUE(document->getPageIDForIndex(3).empty());
  EXPECT_TRUE(document->getPageIDForIndex(-1).empty());
  // An unknown page has index -2, both for an empty ID and for the right map with an id that is
  // not among its pages.
  EXPECT_EQ(document->getPageIndex(nqdoc::PageID{}), -2);
  EXPECT_EQ(document->getPageIndex(nqdoc::PageID{pages[0].m_map, 7}), -2);
}

}  // namespace
}  // namespace empdf
