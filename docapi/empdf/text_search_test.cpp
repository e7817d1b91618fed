/*
 * Exercises find-next and find-all, first on the searcher classes and then through the document's
 * findText, over small PDFs built in memory and two fixture files. Builders turn lines of text
 * into one-line pages, so that a match can be written down as a page and a glyph range. Find-next
 * leaves its match or error in a PDFSearchResult and find-all fills an AllOccurrenceSearchClient;
 * the tests read the outcome from these objects once the search has returned. Several tests run
 * twice, with and without the test thread holding a ContextLock.
 */
#include "docapi/empdf/text_search.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "docapi/empdf/error_texts.h"
#include "docapi/empdf/pdf_document.h"
#include "docapi/empdf/pdf_location.h"
#include "docapi/empdf/text_access.h"
#include "docapi/empdf/testing/paged_pdf.h"
#include "engine/document/document.h"
#include "engine/document/page_map.h"
#include "engine/document/testing/test_document.h"
#include "engine/foundation/base/context_lock.h"
#include "engine/foundation/base/exceptions.h"
#include "engine/render/document_fonts_installer.h"
#include "engine/store/test_pdf.h"
#include "tests/support/testing.h"

namespace empdf {
namespace {

namespace te = morvane::pdf::textextract;
using morvane::pdf::document::PageID;

// One page (0 0 300 100) per line of text, Helvetica. Entries of a page:
// 1 q, 2 BT, 3 Tf, 4 Td, 5 the text.
std::unique_ptr<mvk::pdf::document> PagesDocument(const std::vector<std::string>& pages) {
  morvane::pdf::render::InstallDocumentFonts();
  std::string kids;
  std::map<std::int32_t, std::string> objects = {
      {1, "<< /Type /Catalog /Pages 2 0 R >>"},
      {5, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"},
  };
  for (std::size_t i = 0; i < pages.size(); ++i) {
    // Page i takes object 10 + 2i and its content stream the next number, so page 2 is objects 14
    // and 15, clear of the fixed 1, 2 and 5. The text goes into the stream unescaped, so it must
    // not hold a backslash or an unpaired parenthesis.
    const int page = 10 + 2 * static_cast<int>(i);
    kids += std::to_string(page) + " 0 R ";
    objects[page] = "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 100] /Contents " +
                    std::to_string(page + 1) + " 0 R /Resources << /Font << /F1 5 0 R >> >> >>";
    objects[page + 1] = morvane::pdf::store::testing::StreamObject(
        "", "BT /F1 12 Tf 20 50 Td (" + pages[i] + ") Tj ET");
  }
  // Added last, as the kids list is complete only after the loop.
  objects[2] = "<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(pages.size()) +
               " >>";
  auto document = mvk::pdf::testing::OpenDocument(objects);
  EXPECT_TRUE(document->store().Open());
  return document;
}

PageID Page(mvk::pdf::document& document, int index) {
  return morvane::pdf::document::GetPageMap(document.caches(), document.store())
      .GetPageIDForIndex(index);
}

// Glyphs count from 0, so glyph 4 of "one foo two" is the f. A number past the end, such as 100 on
// these short pages, gives a point behind all of the page's text.
ContentPoint At(mvk::pdf::document& document, int page, std::uint64_t glyph,
                std::uint64_t entry = 5) {
  ContentPoint p;
  p.page = Page(document, page);
  p.entry = entry;
  p.glyph = glyph;
  return p;
}
// With only the page set, the point lies ahead of the page's first glyph: a forward search from it
// takes the page in, while a range ending at it leaves the page out.
ContentPoint TopOf(mvk::pdf::document& document, int page) {
  ContentPoint p;
  p.page = Page(document, page);
  return p;
}

// Widens char by char without decoding UTF-8, so it suits ASCII patterns only.
std::vector<std::uint32_t> Units(const std::string& ascii) {
  return std::vector<std::uint32_t>(ascii.begin(), ascii.end());
}

// {page, first glyph, last glyph + 1} of a match; {-1, 0, 0} for none.
using Hit = std::tuple<int, std::uint64_t, std::uint64_t>;
// The end point names the last glyph of the match with after set to 1, and adding 1 makes it
// exclusive: a "foo" at glyphs 10 to 12 becomes {page, 10, 13}. Only the start's page is reported,
// so a match over two pages has to be checked field by field.
Hit Describe(const std::optional<ContentRange>& match) {
  if (!match) return {-1, 0, 0};
  EXPECT_EQ(match->end.after, 1);
  return {match->start.PageIndex(), match->start.glyph, match->end.glyph + 1};
}

std::optional<ContentRange> Next(mvk::pdf::document& document, const ContentPoint& start,
                                 const ContentPoint& origin, bool wrap, bool backward,
                                 const std::string& pattern, bool wholeWord = false) {
  // The searcher writes into result and is given pointers into units, so both are declared before
  // it and are destroyed after it.
  PDFSearchResult result({origin, origin}, wrap, backward);
  const std::vector<std::uint32_t> units = Units(pattern);
  PDFSearchClient searcher(result, document, start, units.data(), units.data() + units.size(),
                           false, wholeWord, false, backward);
  searcher.FindNextAndWait();
  // FindNextAndWait leaves a failure in result.error. Rethrowing it here keeps an error from
  // passing as "no match".
  if (result.error) std::rethrow_exception(result.error);
  return result.found;
}

// "foo" at glyphs 4, 10 of page 1 ("one foo two" has it at 4).
const std::vector<std::string> kFooPages = {"one foo two", "foo three foo", "four foo"};

TEST(FindNext, WrapAndOriginCases) {
  for (const bool engine : {false, true}) {
    // Declared before the document, so that when the lock is taken it is still held while the
    // document is destroyed.
    std::optional<morvane::ContextLock> lock;
    if (engine) lock.emplace();
    auto d = PagesDocument(kFooPages);
    const ContentPoint p = At(*d, 1, 4);  // page 1, "three"
    struct Case {
      const char* what;
      ContentPoint start;
      bool wrap;
      bool backward;
      Hit hit;
    };
    // The start doubles as the origin, so a wrapping search may go full circle, while one without
    // wrap has nothing left between the two and finds none. In "four foo" the match covers glyphs
    // 5 to 7, so a start at glyph 8 is behind the document's last match and only wrapping to page
    // 0 can answer.
    const Case cases[] = {
        {"forward: the next after P", p, true, false, {1, 10, 13}},
        {"forward from the last: wraps to the first", At(*d, 2, 8), true, false, {0, 4, 7}},
        {"forward inside a match: the later one", At(*d, 1, 1), true, false, {1, 10, 13}},
        {"backward: the last before P on its page", p, true, true, {1, 0, 3}},
        {"backward from the first: wraps to the end", At(*d, 0, 2), true, true, {2, 5, 8}},
        {"backward from the top of a page skips it", TopOf(*d, 1), true, true, {0, 4, 7}},
        {"forward without wrap, beyond the origin", p, false, false, {-1, 0, 0}},
    };
    for (const Case& c : cases)
      EXPECT_EQ(Describe(Next(*d, c.start, c.start, c.wrap, c.backward, "foo")), c.hit)
          << c.what << (engine ? " (engine)" : "");
    // Not beyond an origin further on.
    EXPECT_EQ(Describe(Next(*d, p, At(*d, 2, 100), false, false, "foo")), Hit(1, 10, 13));
    // A match straddling P is never the answer, even after wrapping.
    auto one = PagesDocument({"a foo b"});
    // The match covers glyphs 2 to 4 and P is glyph 3.
    EXPECT_EQ(Describe(Next(*one, At(*one, 0, 3), At(*one, 0, 3), true, false, "foo")),
              Hit(-1, 0, 0));
  }
}

TEST(FindNext, CrossesPagesWhileAMatchIsPending) {
  auto d = PagesDocument({"one foo", "bar two"});
  // The "foo" at glyphs 4 to 6 ends page 0 and "bar" opens page 1, so the match is complete only
  // at glyph 2 of the second page. Describe would hide this, as it reports the start's page alone.
  const std::optional<ContentRange> found =
      Next(*d, TopOf(*d, 0), At(*d, 1, 100), false, false, "foobar");
  ASSERT_TRUE(found);
  EXPECT_EQ(found->start.PageIndex(), 0);
  EXPECT_EQ(found->start.glyph, 4u);
  EXPECT_EQ(found->end.PageIndex(), 1);
  EXPECT_EQ(found->end.glyph, 2u);
  // No space is added between pages, and whole words still end a page.
  EXPECT_FALSE(Next(*d, TopOf(*d, 0), At(*d, 1, 100), false, false, "foo bar"));
  EXPECT_TRUE(Next(*d, TopOf(*d, 0), At(*d, 1, 100), false, false, "foo", true));
}

TEST(FindNext, ResumesAfterEachMatchAndStopsWhenDeclinedOrDestroyed) {
  for (const bool engine : {false, true}) {
    std::optional<morvane::ContextLock> lock;
    if (engine) lock.emplace();
    auto d = PagesDocument(kFooPages);
    const ContentPoint origin = At(*d, 2, 100);
    {
      PDFSearchResult result({origin, origin}, false, false);
      const std::vector<std::uint32_t> units = Units("foo");
      // The pattern's end is given by hand here, so the 3 has to equal the length of "foo", as the
      // 5 further down has to equal that of "three".
      PDFSearchClient searcher(result, *d, TopOf(*d, 0), units.data(), units.data() + 3, false,
                               false, false, false);
      std::vector<Hit> hits;
      for (int i = 0; i < 3; ++i) {
        // Cleared in each round, so that a match left by the previous call cannot pass as a new
        // one.
        result.found.reset();
        searcher.FindNextAndWait();
        hits.push_back(Describe(result.found));
      }
      EXPECT_EQ(hits, (std::vector<Hit>{{0, 4, 7}, {1, 0, 3}, {1, 10, 13}})) << engine;
      EXPECT_EQ(searcher.matchCount(), 3u);
      // Destroyed while paused after its third match.
    }
    {
      // Declined at the second page: the cancellation is the error.
      int asked = 0;
      // The first question is answered yes and the second no. As "three" stands on page 1 only,
      // the search is stopped before it can find it.
      PDFSearchResult result({origin, origin}, false, false, [&asked] { return ++asked < 2; });
      const std::vector<std::uint32_t> units = Units("three");
      PDFSearchClient searcher(result, *d, TopOf(*d, 0), units.data(), units.data() + 5, false,
                               false, false, false);
      // The decline does not throw out of this call; it returns with found empty and error set.
      searcher.FindNextAndWait();
      EXPECT_FALSE(result.found);
      ASSERT_TRUE(result.error);
      try {
        std::rethrow_exception(result.error);
      } catch (const EmbedPDFException& e) {
        EXPECT_EQ(e.code(), 3);
      }
    }
    {
      // Never started.
      PDFSearchResult result({origin, origin}, false, false);
      // Destroying a searcher that was never asked for a match must still return.
      const std::vector<std::uint32_t> units = Units("foo");
      PDFSearchClient searcher(result, *d, TopOf(*d, 0), units.data(), units.data() + 3, false,
                               false, false, false);
    }
  }
  // A pattern normalising to nothing is refused before any thread exists.
  auto d = PagesDocument({"x"});
  PDFSearchResult result({TopOf(*d, 0), TopOf(*d, 0)}, false, false);
  // This is the soft hyphen. The refusal is thrown by the constructor itself, not left in
  // result.error.
  const std::vector<std::uint32_t> soft = {0xAD};
  EXPECT_THROW(PDFSearchClient(result, *d, TopOf(*d, 0), soft.data(), soft.data() + 1, false,
                               false, false, false),
               mvk::corrupt_data);
}

// {page index: match count} of a find-all over pages [first, last].
std::map<int, std::size_t> FindAll(mvk::pdf::document& d, ContentRange range,
                                   const std::string& pattern, AllOccurrenceSearchClient& client,
                                   bool wholeWord = false) {
  const std::vector<std::uint32_t> units = Units(pattern);
  AllOccurrenceSearcher searcher(client, d, range, units.data(), units.data() + units.size(),
                                 false, wholeWord, false);
  // Whatever Run throws is dropped, because callers look for the failure in client.error. The
  // lists filled before it are still counted.
  try {
    searcher.Run();
  } catch (...) {
  }
  std::map<int, std::size_t> counts;
  // A page searched without a hit is counted as 0, while a page with no list is missing from the
  // map, which lets callers tell the two apart.
  for (const auto& [page, matches] : client.results) counts[page.m_map->GetPageIndex(page)] = matches.size();
  return counts;
}

// The largest numbers together with after set to 1 put the point behind any content, so a range
// ending here takes in the whole page.
ContentPoint EndOf(mvk::pdf::document& d, int page) {
  ContentPoint p = TopOf(d, page);
  p.entry = p.string = p.glyph = ~std::uint64_t{0};
  p.after = 1;
  return p;
}

TEST(FindAll, EveryPageHasItsListAndFailuresReachTheClient) {
  for (const bool engine : {false, true}) {
    std::optional<morvane::ContextLock> lock;
    if (engine) lock.emplace();
    auto d = PagesDocument({"aaa foo", "nothing", "foo foo foo", "one foo", "bar"});
    {
      AllOccurrenceSearchClient client;
      EXPECT_EQ(FindAll(*d, {TopOf(*d, 0), EndOf(*d, 4)}, "foo", client),
                (std::map<int, std::size_t>{{0, 1}, {1, 0}, {2, 3}, {3, 1}, {4, 0}}));
      EXPECT_TRUE(client.done);
      EXPECT_FALSE(client.error);
    }
    {
      AllOccurrenceSearchClient client;
      // In "aaa" the hits are glyphs 0 to 1 and 1 to 2, so the search goes on one glyph after a
      // hit's start, not after its end.
      EXPECT_EQ(FindAll(*d, {TopOf(*d, 0), EndOf(*d, 0)}, "aa", client),
                (std::map<int, std::size_t>{{0, 2}}));  // overlapping
    }
    {
      // A range ending at the top of a page leaves that page out; a match
      // across pages is not found.
      AllOccurrenceSearchClient client;
      EXPECT_EQ(FindAll(*d, {TopOf(*d, 3), TopOf(*d, 4)}, "foobar", client),
                (std::map<int, std::size_t>{{3, 0}}));
    }
    {
      // Declined after two pages: those stay, the cancellation is the error
      // and done is set only after every task ended.
      std::atomic<int> asked{0};
      AllOccurrenceSearchClient client([&asked] { return ++asked <= 2; });
      const auto counts = FindAll(*d, {TopOf(*d, 0), EndOf(*d, 4)}, "foo", client);
      // Only the number of pages is compared, as nothing here fixes which two got the yes.
      EXPECT_EQ(counts.size(), 2u) << engine;
      EXPECT_TRUE(client.done);
      ASSERT_TRUE(client.error);
      EXPECT_THROW(std::rethrow_exception(client.error), EmbedPDFException);
    }
  }
}

// ---- Through the document API

std::string TextPages(const std::vector<std::string>& lines) {
  // Content streams start at object 50 and pages at 10, so up to 40 lines fit before the numbers
  // meet.
  std::map<int, std::string> objects = {
      {5, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"}};
  for (std::size_t i = 0; i < lines.size(); ++i)
    objects[50 + static_cast<int>(i)] = morvane::pdf::store::testing::StreamObject(
        "", "BT /F1 12 Tf 20 50 Td (" + lines[i] + ") Tj ET");
  std::string bytes = testing::PagedPdf(static_cast<int>(lines.size()), "", objects);
  for (std::size_t i = 0; i < lines.size(); ++i) {
    // Has to equal the page object written by PagedPdf byte for byte, since it is searched for as
    // plain text and replaced by one with contents and a font.
    const std::string page = std::to_string(10 + i) + " 0 obj\n<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 100] >>";
    const std::size_t at = bytes.find(page);
    // A page that is not found stays without text, which shows up only later as missing matches.
    if (at == std::string::npos) continue;
    bytes.replace(at, page.size(),
                  std::to_string(10 + i) + " 0 obj\n<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 100] /Contents " +
                      std::to_string(50 + i) + " 0 R /Resources << /Font << /F1 5 0 R >> >> >>");
  }
  return bytes;
}

TEST(DocumentTextSearch, FindTextAndCopyThroughTheDocument) {
  testing::RecordingClient client;
  auto document = testing::OpenBytes(client, TextPages({"Hello world", "world of hello"}));
  ASSERT_TRUE(document);
  installTextSearchServices();
  std::vector<nqdoc::LocationPair> found;
  // Flags of 0 ignore case, so "Hello" on the first page counts along with "hello" on the second.
  ASSERT_TRUE(document->findText(document->getPageIDForIndex(0), 2, 0, nq::String("hello"), &found));
  EXPECT_EQ(found.size(), 2u);
  // Each match is a pair of raw locations that the caller has to release.
  for (auto& [a, b] : found) {
    a->release();
    b->release();
  }
  EXPECT_EQ(document->getPageText(document->getPageIDForIndex(1), true).view(), "world of hello");
}

// Case folds in every cased script, and the letters typed match Arabic
// presentation forms drawn in visual order (tests/fixtures/text, made by
// scripts/make-text-script-fixtures.py), through the document's search.
TEST(DocumentTextSearch, CyrillicGreekInEitherCaseAndArabicPresentationForms) {
  struct Case {
    const char* file;
    const char* pattern;
    std::int32_t flags;
    std::size_t hits;
  };
  // Without flags both spellings of a word give 2 hits, and matching case leaves 1. The Greek rows
  // also need the final sigma to fold together with the capital one: "ΤΗΣ" lowered letter by
  // letter ends in σ, yet it has to find "της".
  const Case cases[] = {
      {"cased-scripts.pdf", "республикасы", 0, 2},
      {"cased-scripts.pdf", "РЕСПУБЛИКАСЫ", 0, 2},
      {"cased-scripts.pdf", "РЕСПУБЛИКАСЫ", kFindMatchCase, 1},
      {"cased-scripts.pdf", "της", 0, 2},
      {"cased-scripts.pdf", "ΤΗΣ", 0, 2},
      {"cased-scripts.pdf", "της", kFindMatchCase, 1},
      {"arabic-visual.pdf", "العربية", 0, 4},
      {"arabic-visual.pdf", "السلام", 0, 1},
  };
  installTextSearchServices();
  for (const Case& c : cases) {
    testing::RecordingClient client;
    auto document = testing::OpenBytes(
        client, folivo::testing::ReadFile(folivo::testing::SourceDir() / "tests/fixtures/text" /
                                          c.file));
    ASSERT_TRUE(document) << c.file;
    std::vector<nqdoc::LocationPair> found;
    // Starts at the first page and spans the page count, so the whole file is searched. The return
    // value is not looked at; the number of pairs is the check.
    document->findText(document->getPageIDForIndex(0), document->getPageCount(), c.flags,
                       nq::String(c.pattern), &found);
    EXPECT_EQ(found.size(), c.hits) << c.file << " " << c.pattern << " " << c.flags;
    for (auto& [a, b] : found) {
      a->release();
      b->release();
    }
  }
}

// Declines a text search once it has been asked allowed times.
struct DecliningClient final : testing::RecordingClient {
  int allowed = 0;
  // With allowed at 1 the first call says yes and every later one no. The counter starts at 0, so
  // the client declines until a test raises it.
  bool shouldContinueOperation(std::int32_t) override { return allowed-- > 0; }
};

TEST(DocumentTextSearch, FindNextThroughTheDocumentStopsWhenTheClientDeclines) {
  for (const bool engine : {false, true}) {
    std::optional<morvane::ContextLock> lock;
    if (engine) lock.emplace();
    // "foo" is on the third page only, so 0 and 1 run out before it and 100 is ample.
    for (const int allowed : {0, 1, 100}) {
      DecliningClient client;
      auto document = testing::OpenBytes(client, TextPages({"one", "two", "three foo"}));
      ASSERT_TRUE(document);
      installTextSearchServices();
      auto* pdf = static_cast<PDFDocument*>(document.get());
      // Set after opening, so that questions asked until then cannot use up the yeses.
      client.allowed = allowed;
      ContentPoint top;
      top.page = document->getPageIDForIndex(0);
      ContentPoint end;
      end.page = document->getPageIDForIndex(2);
      end.entry = end.string = end.glyph = ~std::uint64_t{0};
      end.after = 1;
      nqdoc::Location* from = PDFLocation::create(*pdf, PDFLocation::kTextPosition, top.page, top);
      nqdoc::Location* to = PDFLocation::create(*pdf, PDFLocation::kTextPosition, end.page, end);
      // Null at first, so that the releases below can be skipped when no match was handed out.
      nqdoc::Location *s = nullptr, *e = nullptr;
      // Through the document a decline comes back as a plain false, not as an exception.
      const bool found = document->findText(from, to, 0, nq::String("foo"), &s, &e);
      // Asked at each page taken up: three pages need three yeses.
      EXPECT_EQ(found, allowed == 100) << allowed << (engine ? " engine" : "");
      if (s) s->release();
      if (e) e->release();
      // The two bounds come from create and are released by the test whether or not there was a
      // match.
      from->release();
      to->release();
    }
  }
}

}  // namespace
}  // namespace empdf
