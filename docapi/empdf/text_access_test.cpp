/*
 * Checks the document's text operations mostly against a fake service that records its arguments
 * and answers from preset fields, so that what is tested is the turning of positions into ranges,
 * flags and results. A test sets the fake up, opens a PDF built in memory, calls the document and
 * then reads both the result and the recorded arguments. The fake is reached through a
 * process-wide pointer, so it must be installed before the call and removed afterwards. The last
 * test installs the real services instead and runs the same operations end to end.
 */
#include "docapi/empdf/text_access.h"

#include <gtest/gtest.h>

#include <climits>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "docapi/empdf/pdf_document.h"
#include "docapi/empdf/pdf_location.h"
#include "docapi/empdf/testing/paged_pdf.h"
#include "engine/document/accessible.h"
#include "engine/foundation/base/context_lock.h"
#include "engine/foundation/base/exceptions.h"

namespace empdf {
namespace {

using testing::DocumentPointer;
using testing::OpenBytes;
using testing::RecordingClient;

// Stands in for the search, copy and selection services: answers as told
// and writes down what it was asked.
class FakeTextServices final : public TextAccessServices {
 public:
  // Registers itself on construction and clears the pointer on destruction, so the fake must
  // outlive the calls that use it. Only one can be installed at a time, since a second would
  // replace the first.
  FakeTextServices() { setTextAccessServices(this); }
  ~FakeTextServices() override { setTextAccessServices(nullptr); }

  std::optional<SearchMatch> SearchRange(mvk::pdf::document&, const ContentPoint& from,
                                         const ContentPoint& to, bool wrap,
                                         const std::vector<std::uint32_t>& pattern,
                                         const SearchOptions& options, SearchTurn& turn) override {
    // Everything is recorded before the first turn, so a search that is stopped midway still
    // leaves its arguments to be checked.
    ++searches;
    lastWrap = wrap;
    lastOptions = options;
    lastPattern = pattern;
    lastFrom = from;
    lastTo = to;
    for (int i = 0; i < yields; ++i) {
      turn.Yield();
      // Counts the turns that came back. When Yield leaves by unwinding, this line is not reached,
      // so yielded stays one below the number of turns begun.
      ++yielded;
    }
    // Comes after the turns and before the answer, so with fail set a preset match is never
    // returned.
    if (fail) throw std::runtime_error("search failed");
    return match;
  }
  std::vector<std::pair<morvane::pdf::document::PageID, std::vector<SearchMatch>>> FindAll(
      mvk::pdf::document&, const ContentRange& range, const std::vector<std::uint32_t>&,
      const SearchOptions&, std::exception_ptr& failure,
      const std::function<bool()>&) override {
    ++findAlls;
    lastRange = range;
    // The failure is handed over rather than thrown, and the groups are still returned, which is
    // how a search that breaks off after some hits looks to its caller.
    if (fail) failure = std::make_exception_ptr(mvk::corrupt_data());
    return groups;
  }
  std::vector<std::uint32_t> CopyText(mvk::pdf::document&, const ContentRange& range,
                                      bool tagged) override {
    lastRange = range;
    lastTagged = tagged;
    std::vector<std::uint32_t> units = utf8ToCodeUnits(copied);
    // The conversion ends with a NUL even for empty text, so there is a unit to remove, and the
    // copied text must not carry it.
    units.pop_back();  // the NUL
    return units;
  }

  // yields is set by the test; the other three are counters that run on over the fake's whole
  // life, so a test using several calls compares running totals.
  int yields = 0, yielded = 0, searches = 0, findAlls = 0;
  bool fail = false;
  std::optional<SearchMatch> match;
  std::vector<std::pair<morvane::pdf::document::PageID, std::vector<SearchMatch>>> groups;
  std::string copied = "text";
  bool lastWrap = false, lastTagged = false;
  SearchOptions lastOptions;
  std::vector<std::uint32_t> lastPattern;
  ContentPoint lastFrom, lastTo;
  // Written by both FindAll and CopyText, so it holds the range of whichever ran last.
  ContentRange lastRange;
};

// Three pages with a line of text each; pages 10 to 12.
std::string TextPdf(const std::string& catalog = "") {
  std::map<int, std::string> objects = {
      {5, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"},
      {6, morvane::pdf::store::testing::StreamObject(
              "", "BT /F1 12 Tf 20 50 Td (Hello world) Tj ET")},
  };
  std::string bytes = testing::PagedPdf(3, catalog, objects);
  // Every page shows the content stream.
  const std::string plain = "/MediaBox [0 0 200 100] >>";
  // The replacement follows the box with /Contents instead of the closing brackets, so it no
  // longer matches and the search from at + 1 moves on to the next page. The text sought must be
  // exactly what PagedPdf writes; without a match the pages would stay blank.
  for (std::size_t at = bytes.find(plain); at != std::string::npos;
       at = bytes.find(plain, at + 1))
    bytes.replace(at, plain.size(),
                  "/MediaBox [0 0 200 100] /Contents 6 0 R /Resources << /Font << /F1 5 0 R >> "
                  ">> >>");
  return bytes;
}

// Reads the error texts of both channels.
std::string Errors(RecordingClient& client, nqdoc::Document& document) {
  // Joins the client's errors and the document's own list, so a test can look for a text without
  // depending on the channel that carried it.
  std::string out;
  for (const std::string& e : client.documentErrors) out += e + "\n";
  for (const std::string& e : RecordingClient::errorTexts(document)) out += e + "\n";
  return out;
}

ContentPoint Glyph(const morvane::pdf::document::PageID& page, std::uint64_t entry,
                   std::uint64_t glyph) {
  // string and after keep their defaults, so points built here differ only in page, entry and
  // glyph.
  ContentPoint p;
  p.page = page;
  p.entry = entry;
  p.glyph = glyph;
  return p;
}

// The client is declared before the document and is therefore destroyed after it, as the document
// is opened with a reference to it. pdf is a borrowed view of the same document and owns nothing.
struct OpenedText {
  RecordingClient client;
  DocumentPointer document;
  PDFDocument* pdf = nullptr;
  explicit OpenedText(const std::string& bytes) {
    document = OpenBytes(client, bytes);
    pdf = static_cast<PDFDocument*>(document.get());
  }
  nqdoc::PageID page(int i) { return document->getPageIDForIndex(i); }
  // The caller owns the returned location and must release it, which the tests do by wrapping it
  // in a LocationPointer.
  nqdoc::Location* at(const ContentPoint& p) {
    return PDFLocation::create(*pdf, PDFLocation::kTextPosition, p.page, p);
  }
};

// Locations are given back through release() and not deleted, so the default deleter of unique_ptr
// would not do.
struct Released {
  void operator()(nqdoc::Location* l) const {
    if (l) l->release();
  }
};
using LocationPointer = std::unique_ptr<nqdoc::Location, Released>;

TEST(TextAccess, CodeUnitsBothWays) {
  std::size_t count = 0;
  // One, two, three and four byte sequences in turn. The last is U+1F600: less 0x10000 it leaves
  // 0xF600, whose upper ten bits 0x3D give 0xD83D and lower ten bits 0x200 give 0xDE00. That makes
  // five units, and the NUL is left out of count.
  EXPECT_EQ(utf8ToCodeUnits("a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80", &count),
            (std::vector<std::uint32_t>{0x61, 0xE9, 0x20AC, 0xD83D, 0xDE00, 0}));
  EXPECT_EQ(count, 5u);
  // A sequence cut at the end of the text: no byte past it is read.
  const std::string cut = "a\xE2\x82";
  // The view ends after 0x82, while 0xE2 announces three bytes, so the sequence is one byte short.
  const std::vector<std::uint32_t> units = utf8ToCodeUnits(std::string_view(cut.data(), 3));
  EXPECT_EQ(units.front(), 0x61u);
  EXPECT_EQ(units[1], 0xFFFDu);
  EXPECT_EQ(units.back(), 0u);
  EXPECT_EQ(codeUnitsToUTF8({0x61, 0xD83D, 0xDE00, 0xE9}), "a\xF0\x9F\x98\x80\xC3\xA9");
  // The surrogates are the two halves of a pair but not adjacent, so each becomes its own question
  // mark.
  EXPECT_EQ(codeUnitsToUTF8({0xD83D, 0x61, 0xDE00}), "?a?");
  EXPECT_EQ(codeUnitsToUTF8({}), "");
}

TEST(TextAccess, RangeSearchOrderWrapAndMatches) {
  for (const bool engine : {false, true}) {
    // The second round holds the context lock on the calling thread throughout, and the results
    // must be the same. Being declared first, the lock is released last, after the document and
    // its locations are gone.
    std::optional<morvane::ContextLock> lock;
    if (engine) lock.emplace();
    FakeTextServices services;
    OpenedText d(TextPdf());
    const ContentPoint early = Glyph(d.page(0), 5, 1), late = Glyph(d.page(2), 5, 3);
    LocationPointer from(d.at(late)), to(d.at(early));
    nqdoc::Location* start = nullptr;
    nqdoc::Location* end = nullptr;
    // Forward from a later place to an earlier one: only with wrap.
    EXPECT_FALSE(d.document->findText(from.get(), to.get(), 0, nq::String("wor"), &start, &end));
    EXPECT_NE(d.client.documentErrors.back().find("W_PDF_INTERNAL_ERROR"), std::string::npos);
    EXPECT_NE(d.client.documentErrors.back().find("PDFDocument::findText"), std::string::npos);
    // The wrong order is refused before the service is asked, so the error above comes from the
    // operation itself.
    EXPECT_EQ(services.searches, 0);
    services.match = SearchMatch{Glyph(d.page(0), 5, 6), Glyph(d.page(0), 5, 8)};
    services.yields = 3;
    ASSERT_TRUE(d.document->findText(from.get(), to.get(), kFindWrap | kFindMatchCase,
                                     nq::String("wor"), &start, &end));
    // A hit hands two new locations to the caller. They go into owners before the next call
    // overwrites start and end.
    LocationPointer s(start), e(end);
    EXPECT_TRUE(services.lastWrap);
    EXPECT_TRUE(services.lastOptions.matchCase);
    EXPECT_EQ(services.yielded, 3);
    // The pattern arrives without the terminating NUL.
    EXPECT_EQ(services.lastPattern, (std::vector<std::uint32_t>{'w', 'o', 'r'}));
    EXPECT_EQ(static_cast<PDFLocation*>(start)->point(), services.match->start);
    EXPECT_EQ(static_cast<PDFLocation*>(end)->point(), services.match->end);
    // In order already: the wrap flag is dropped; backward wants the
    // other order.
    EXPECT_TRUE(d.document->findText(to.get(), from.get(), kFindWrap, nq::String("w"), &start,
                                     &end));
    LocationPointer s2(start), e2(end);
    EXPECT_FALSE(services.lastWrap);
    // From the later point to the earlier one is the natural order for a backward search, so it
    // succeeds without the wrap flag.
    EXPECT_TRUE(d.document->findText(from.get(), to.get(), kFindBackward | kFindFoldLatin,
                                     nq::String("w"), &start, &end));
    LocationPointer s3(start), e3(end);
    EXPECT_TRUE(services.lastOptions.backward);
    EXPECT_TRUE(services.lastOptions.foldLatin);
    // No match.
    services.match.reset();
    EXPECT_FALSE(d.document->findText(to.get(), from.get(), 0, nq::String("w"), &start, &end));
    // start and end still held the previous hit, so this shows that a miss clears them.
    EXPECT_EQ(start, nullptr);
    EXPECT_EQ(end, nullptr);
  }
}

// Grants the first question of kind 2 and refuses from the second on. Other kinds do not advance
// the count but get the same answer.
class CancellingClient final : public RecordingClient {
 public:
  int asked = 0;
  bool shouldContinueOperation(std::int32_t kind) override {
    if (kind == 2) ++asked;
    return asked < 2;
  }
};

TEST(TextAccess, RangeSearchCancelledErrorsAndEmptyPatterns) {
  FakeTextServices services;
  // A match is preset, so the false below can only come from the cancellation and not from an
  // empty result.
  services.match = SearchMatch{};
  services.yields = 5;
  CancellingClient client;
  DocumentPointer document = OpenBytes(client, TextPdf());
  auto* pdf = static_cast<PDFDocument*>(document.get());
  const nqdoc::PageID first = document->getPageIDForIndex(0);
  LocationPointer from(PDFLocation::create(*pdf, PDFLocation::kPageLocation, first));
  LocationPointer to(document->getLocationFromPagePosition(document->getPageIDForIndex(2)));
  // A non-null marker that is never dereferenced; it shows that a cancelled search resets both
  // outputs.
  nqdoc::Location* start = reinterpret_cast<nqdoc::Location*>(1);
  nqdoc::Location* end = reinterpret_cast<nqdoc::Location*>(1);
  EXPECT_FALSE(document->findText(from.get(), to.get(), 0, nq::String("x"), &start, &end));
  EXPECT_EQ(start, nullptr);
  EXPECT_EQ(end, nullptr);
  EXPECT_EQ(client.asked, 2);
  EXPECT_EQ(services.yielded, 1);  // stopped and joined at its second turn
  // A page location is the start of its page.
  EXPECT_EQ(services.lastFrom.page, first);
  EXPECT_EQ(services.lastFrom.entry, 0u);

  // Far enough below 2 that the client keeps agreeing, so the next failure comes from the search
  // and not from a refusal.
  client.asked = -100;
  services.fail = true;
  services.yields = 0;
  // The exception thrown inside the service must not escape findText; it comes back as false and a
  // reported text.
  EXPECT_FALSE(document->findText(from.get(), to.get(), 0, nq::String("x"), &start, &end));
  EXPECT_NE(Errors(client, *document).find("search failed"), std::string::npos);

  const std::size_t listed = RecordingClient::errorTexts(*document).size();
  EXPECT_FALSE(document->findText(from.get(), to.get(), 0, nq::String(""), &start, &end));
  const std::vector<std::string> errors = RecordingClient::errorTexts(*document);
  // Exactly one new entry, so the empty pattern is reported once in the document's list.
  ASSERT_EQ(errors.size(), listed + 1);
  EXPECT_NE(errors.back().find("PDF_MK_DOC_EXCEPTION"), std::string::npos);
  EXPECT_NE(errors.back().find("PDFDocument::findText"), std::string::npos);

  EXPECT_FALSE(document->findText(nullptr, to.get(), 0, nq::String("x"), &start, &end));
}

TEST(TextAccess, AllOccurrencesOverAClampedPageRange) {
  FakeTextServices services;
  OpenedText d(TextPdf());
  std::vector<nqdoc::LocationPair> found;
  // Fewer than one page finds nothing and asks nothing.
  EXPECT_TRUE(d.document->findText(d.page(0), 0, 0, nq::String("l"), &found));
  EXPECT_TRUE(d.document->findText(d.page(0), -5, 0, nq::String("l"), &found));
  EXPECT_EQ(services.findAlls, 0);
  // Page 1 is placed before page 0 on purpose: the results must keep the service's order and not
  // be sorted by page.
  services.groups = {{d.page(1), {{Glyph(d.page(1), 5, 2), Glyph(d.page(1), 5, 3)}}},
                     {d.page(0), {{Glyph(d.page(0), 5, 2), Glyph(d.page(0), 5, 3)},
                                  {Glyph(d.page(0), 5, 9), Glyph(d.page(0), 5, 9)}}}};
  // A count running past the end (even one that would overflow) stops at
  // the last page.
  EXPECT_TRUE(d.document->findText(d.page(1), INT_MAX, 0, nq::String("l"), &found));
  EXPECT_EQ(services.lastRange.start.page, d.page(1));
  EXPECT_EQ(services.lastRange.end.page, d.page(2));
  EXPECT_TRUE(d.document->findText(d.page(0), 4, 0, nq::String("l"), &found));
  EXPECT_EQ(services.lastRange.end.page, d.page(2));
  // The count includes the first page, so two pages from page 0 end on page 1.
  EXPECT_TRUE(d.document->findText(d.page(0), 2, 0, nq::String("l"), &found));
  EXPECT_EQ(services.lastRange.end.page, d.page(1));
  // Three calls reached the service and each appended the three preset matches; found is added to
  // and never cleared. The failing call below brings it to 12.
  ASSERT_EQ(found.size(), 9u);
  EXPECT_EQ(static_cast<PDFLocation*>(found[0].first)->point(), Glyph(d.page(1), 5, 2));
  EXPECT_EQ(static_cast<PDFLocation*>(found[2].second)->point(), Glyph(d.page(0), 5, 9));
  // A failing search keeps what it found and answers false.
  services.fail = true;
  EXPECT_FALSE(d.document->findText(d.page(0), 1, 0, nq::String("l"), &found));
  EXPECT_EQ(found.size(), 12u);
  // The pairs hold plain pointers, so both ends of each must be released by hand while the
  // document is still open.
  for (auto& [a, b] : found) {
    a->release();
    b->release();
  }
}

TEST(TextAccess, TextBetweenPositionsAndOfPages) {
  FakeTextServices services;
  services.copied = "Hello \xF0\x9F\x98\x80";
  OpenedText d(TextPdf());
  const ContentPoint a = Glyph(d.page(0), 5, 1), b = Glyph(d.page(0), 5, 4);
  LocationPointer la(d.at(a)), lb(d.at(b));
  EXPECT_EQ(d.document->getText(lb.get(), la.get()).view(), "Hello \xF0\x9F\x98\x80");
  EXPECT_EQ(services.lastRange.start, a);  // reversed ends are swapped
  EXPECT_EQ(services.lastRange.end, b);
  EXPECT_FALSE(services.lastTagged);
  EXPECT_EQ(d.document->getText(la.get(), lb.get()).view(), "Hello \xF0\x9F\x98\x80");
  EXPECT_EQ(d.document->getPageText(d.page(1), true).view(), "Hello \xF0\x9F\x98\x80");
  EXPECT_FALSE(services.lastTagged);  // an untagged document has no tagged order
  // A page's text is asked for from entry 0 to a point with after set to 1, the values of
  // PageStartPoint and PageEndPoint.
  EXPECT_EQ(services.lastRange.start.entry, 0u);
  EXPECT_EQ(services.lastRange.end.after, 1);

  OpenedText tagged(TextPdf("/MarkInfo << /Marked true >>"));
  EXPECT_TRUE(tagged.pdf->isDocumentTagged());
  tagged.document->getPageText(tagged.page(0), true);
  EXPECT_TRUE(services.lastTagged);
  // Even in a tagged document the structure order is used only when the caller asks for it.
  tagged.document->getPageText(tagged.page(0), false);
  EXPECT_FALSE(services.lastTagged);

  // Without services: nothing, and said so.
  setTextAccessServices(nullptr);
  EXPECT_TRUE(d.document->getPageText(d.page(0), false).view().empty());
  EXPECT_NE(Errors(d.client, *d.document).find("PDFDocument::getTextInternal"),
            std::string::npos);
}

TEST(TextAccess, AccessibleContentAndStatistics) {
  FakeTextServices services;
  services.copied = "Hello world";
  OpenedText d(TextPdf());
  const std::vector<nqdoc::AccessibleTextItem> items =
      d.document->getPageAccessibleContent(d.page(0));
  ASSERT_EQ(items.size(), 1u);
  EXPECT_EQ(items[0].text.view(), "Hello world");
  EXPECT_EQ(items[0].page, d.page(0));
  EXPECT_NEAR(items[0].box.xMin, 20, 1e-9);
  // The Helvetica widths of the eleven characters add up to 4945 thousandths, which at size 12 is
  // 59.34, starting from the 20 set by Td.
  EXPECT_NEAR(items[0].box.xMax, 20 + 59.34, 1e-9);  // Helvetica 12
  // The baseline is at 50 and the box reaches below and above it.
  EXPECT_LT(items[0].box.yMin, 50);
  EXPECT_GT(items[0].box.yMax, 50);
  const std::vector<mvk::aaa::accessible> aaa = d.pdf->get_aaa_PageAccessibleContent(d.page(0));
  ASSERT_EQ(aaa.size(), 1u);
  EXPECT_EQ(aaa[0].m_role, 41);
  EXPECT_EQ(aaa[0].m_screen_text, "Hello world");
  EXPECT_NEAR(aaa[0].m_rect.width, items[0].box.xMax - items[0].box.xMin, 1e-9);

  const nqdoc::InferredStructureStats stats = d.document->getInferredStructureStats(d.page(0));
  EXPECT_EQ(stats.paragraphCount, 1u);
  // The space counts as a glyph: 5 + 1 + 5.
  EXPECT_EQ(stats.glyphCount, 11u);
  EXPECT_EQ(stats.meanParagraphSize, 10u);
  EXPECT_TRUE(stats.reflowable);

  // A tagged page whose second leaf is drawn at size 0: its text has no
  // box, and it gives no item.
  std::string tagged = testing::PagedPdf(
      1, "/MarkInfo << /Marked true >> /StructTreeRoot 7 0 R",
      {{5, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"},
       {6, morvane::pdf::store::testing::StreamObject(
               "", "/P <</MCID 0>> BDC BT /F1 12 Tf 20 50 Td (Seen) Tj ET EMC "
                   "/P <</MCID 1>> BDC BT /F1 0 Tf 20 20 Td (Unseen) Tj ET EMC")},
       {7, "<< /Type /StructTreeRoot /K [8 0 R 9 0 R] /ParentTree 20 0 R >>"},
       {8, "<< /Type /StructElem /S /P /P 7 0 R /Pg 10 0 R /K 0 >>"},
       {9, "<< /Type /StructElem /S /P /P 7 0 R /Pg 10 0 R /K 1 >>"},
       {20, "<< /Nums [0 [8 0 R 9 0 R]] >>"}});
  const std::string plain = "/MediaBox [0 0 200 100] >>";
  // /StructParents 0 selects entry 0 of the parent tree, whose array maps MCID 0 to object 8 and
  // MCID 1 to object 9. There is one page, so one replacement is enough, and replace would throw
  // if the box text were not found.
  tagged.replace(tagged.find(plain), plain.size(),
                 "/MediaBox [0 0 200 100] /StructParents 0 /Contents 6 0 R "
                 "/Resources << /Font << /F1 5 0 R >> >> >>");
  OpenedText marked(tagged);
  ASSERT_TRUE(marked.pdf->isDocumentTagged());
  // The fake returns the same non-empty text for every copy, so the second leaf is left out for
  // its missing box and not for lack of text.
  EXPECT_EQ(marked.document->getPageAccessibleContent(marked.page(0)).size(), 1u);

  OpenedText empty(testing::PagedPdf(1));
  const nqdoc::InferredStructureStats none =
      empty.document->getInferredStructureStats(empty.page(0));
  EXPECT_EQ(none.paragraphCount, 0u);
  // With no paragraphs the mean is 0.
  EXPECT_EQ(none.meanParagraphSize, 0u);
  EXPECT_TRUE(empty.document->getPageAccessibleContent(empty.page(0)).empty());
}

// What the product runs: registering the PDF provider installs the real
// search and copy, which the operations above reach.
TEST(TextAccess, TheProvidersRegistrationInstallsTheRealSearchAndCopy) {
  // Cleared first, so that a non-null pointer afterwards proves the registration installed
  // something.
  setTextAccessServices(nullptr);
  registerProvider();
  ASSERT_NE(textAccessServices(), nullptr);
  OpenedText d(TextPdf());
  EXPECT_EQ(d.document->getPageText(d.page(1), false).view(), "Hello world");
  std::vector<nqdoc::LocationPair> found;
  // Without the match-case flag the capitals find the lower-case word, once on each of the three
  // pages.
  ASSERT_TRUE(d.document->findText(d.page(0), 3, 0, nq::String("WORLD"), &found));
  ASSERT_EQ(found.size(), 3u);
  // Feeding a match's two ends back into getText gives exactly the word as the page spells it, so
  // search and copy agree on where a range ends.
  EXPECT_EQ(d.document->getText(found[0].first, found[0].second).view(), "world");
  for (auto& [a, b] : found) {
    a->release();
    b->release();
  }
  nqdoc::Location *s = nullptr, *e = nullptr;
  // The range runs from before everything on page 1 to past everything on page 2, so the hit on
  // page 0 lies outside it and the first one is on page 1.
  LocationPointer from(d.at(PageStartPoint(d.page(1)))), to(d.at(PageEndPoint(d.page(2))));
  ASSERT_TRUE(d.document->findText(from.get(), to.get(), 0, nq::String("world"), &s, &e));
  LocationPointer hitStart(s), hitEnd(e);
  EXPECT_EQ(static_cast<PDFLocation*>(s)->point().page, d.page(1));
  const std::vector<nqdoc::AccessibleTextItem> items = d.document->getPageAccessibleContent(d.page(2));
  ASSERT_EQ(items.size(), 1u);
  EXPECT_EQ(items[0].text.view(), "Hello world");
  // The pointer belongs to the whole process, so the real services are removed before another test
  // runs.
  setTextAccessServices(nullptr);
}

}  // namespace
}  // namespace empdf
