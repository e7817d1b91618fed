#include "engine/textextract/text_search.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/content/page_display_list.h"
#include "engine/document/document.h"
#include "engine/document/page_map.h"
#include "engine/document/testing/test_document.h"
#include "engine/foundation/base/engine_heap.h"
#include "engine/foundation/base/exceptions.h"
#include "engine/foundation/data_io/owned_memory_data_store.h"
#include "engine/render/document_fonts_installer.h"
#include "engine/store/test_pdf.h"
#include "engine/textextract/page_characters.h"
#include "engine/textextract/page_structure.h"
#include "engine/textextract/text_copy.h"
#include "engine/textextract/page_text.h"
#include "tests/support/testing.h"

namespace morvane::pdf::textextract {
namespace {

std::vector<std::uint32_t> Units(const std::u16string& text) {
  return std::vector<std::uint32_t>(text.begin(), text.end());
}

TextMatcher Matcher(const std::u16string& pattern, bool wholeWord = false,
                    std::uint32_t options = SearchTextOptions(false, false)) {
  const std::vector<std::uint32_t> units = Units(pattern);
  return TextMatcher(options, units.data(), units.data() + units.size(), wholeWord);
}

// Collects the entry numbers of each match's two ends.
struct Collected final : MatchClient {
  std::vector<std::pair<std::uint64_t, std::uint64_t>> matches;
  void ReportMatch(const content::ContentRange& match) override {
    EXPECT_EQ(match.end.after, 1);
    matches.emplace_back(match.start.entry, match.end.entry);
  }
};

// A queue fed as a search handler would: each character of text at its
// index as entry, '|' a separator, '~' an optional hyphen; then the page
// end. The matches found.
std::vector<std::pair<std::uint64_t, std::uint64_t>> RunQueue(const TextMatcher& matcher,
                                                              const std::u16string& text) {
  MatchQueue queue;
  Collected client;
  SearchTextFeed handler(client, matcher, queue);
  queue.PushSeparator();
  for (std::size_t i = 0; i < text.size(); ++i) {
    ContentPoint p;
    p.entry = i;
    if (text[i] == u'|')
      queue.PushSeparator();
    else
      handler.FeedCharacter(text[i] == u'~' ? u'-' : text[i], p, text[i] == u'~');
  }
  queue.PushSeparator();
  queue.state = MatchQueue::kFlushing;
  queue.PushPageEnd();
  matcher.Match(queue, client);
  return client.matches;
}

TEST(TextMatcher, PatternsAreNormalisedLikePageText) {
  struct Case {
    std::u16string pattern;
    std::uint32_t options;
    std::vector<std::uint32_t> normal;
  };
  const std::uint32_t fold = SearchTextOptions(false, false);
  const Case cases[] = {
      {u"\uFB01nd", fold, {'f', 'i', 'n', 'd'}},
      {u"Stra\u00DFe", fold, {'s', 't', 'r', 'a', 's', 's', 'e'}},
      {u"Stra\u00DFe", SearchTextOptions(true, false), {'S', 't', 'r', 'a', 0xDF, 'e'}},
      {u"\u201Cit\u2019s\u201D", SearchTextOptions(true, false), {'"', 'i', 't', '\'', 's', '"'}},
      {u"co\u00ADop", fold, {'c', 'o', 'o', 'p'}},
      {u"\u00C9t\u00E9", SearchTextOptions(false, true), {'e', 't', 'e'}},
      {u"a\x01\x7F\u0085b", fold, {'a', 'b'}},
      // A lone surrogate is U+FFFD, never -1 (a separator's code); a pair
      // is one code point.
      {u"a\xD800" u"b", fold, {'a', 0xFFFD, 'b'}},
      {u"\xDC00", fold, {0xFFFD}},
      {u"\U0001F600", fold, {0x1F600}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Matcher(c.pattern, false, c.options).pattern(), c.normal)
        << std::string(c.pattern.begin(), c.pattern.end());
  }
  // A pattern that normalises to nothing is refused like an empty one.
  for (const std::u16string& empty : {std::u16string(), std::u16string(u"\u00AD"),
                                      std::u16string(u"\x01\x02")})
    EXPECT_THROW(Matcher(empty), mvk::corrupt_data);
}

TEST(TextMatcher, QueueCases) {
  using Hits = std::vector<std::pair<std::uint64_t, std::uint64_t>>;
  struct Case {
    const char16_t* text;
    const char16_t* pattern;
    bool wholeWord;
    Hits hits;
  };
  const Case cases[] = {
      {u"aaa", u"aa", false, {{0, 1}, {1, 2}}},  // overlapping
      {u"concatenate cat's cat.", u"cat", true, {{18, 20}}},
      {u"concatenate cat's cat.", u"cat", false, {{3, 5}, {12, 14}, {18, 20}}},
      {u"cat's", u"cat's", true, {{0, 4}}},
      {u"hy~phen", u"hyphen", false, {{0, 6}}},  // the optional hyphen skipped
      {u"hy~phen", u"hy-phen", false, {{0, 6}}},
      {u"hy-phen", u"hyphen", false, {}},  // a real hyphen is not
      {u"foo|bar", u"foobar", false, {{0, 6}}},  // marked-content boundary
      {u"foo|bar", u"foobar", true, {{0, 6}}},  // skipped inside a word too
      {u"a foo", u"foo", true, {{2, 4}}},  // ends the page: found
      {u"xfoo", u"foo", true, {}},
      {u"foo bar", u"o b", false, {{2, 4}}},
      {u"foo", u"foox", false, {}},
  };
  for (const Case& c : cases) {
    const std::u16string text(c.text), pattern(c.pattern);
    EXPECT_EQ(RunQueue(Matcher(pattern, c.wholeWord), text), c.hits)
        << std::string(text.begin(), text.end()) << " / " << std::string(pattern.begin(), pattern.end())
        << (c.wholeWord ? " whole" : "");
  }
}

TEST(TextMatcher, QueueStaysShortAndRecyclesNodes) {
  const TextMatcher matcher = Matcher(u"needle");
  MatchQueue queue;
  Collected client;
  SearchTextFeed handler(client, matcher, queue);
  ContentPoint p;
  for (int i = 0; i < 100000; ++i) {
    p.entry = static_cast<std::uint64_t>(i);
    handler.FeedCharacter(i % 1000 == 999 ? 'n' : 'x', p, false);
    ASSERT_LE(queue.count(), 7u);
  }
  EXPECT_TRUE(client.matches.empty());
}

TEST(TextMatcher, AVeryLongPatternStaysLinear) {
  // 10^5 characters against 2 x 10^5 of text it never matches past its
  // first: the queue holds the pattern's length, each step drops one head.
  const std::u16string pattern(100000, u'a');
  const TextMatcher matcher = Matcher(pattern);
  MatchQueue queue;
  Collected client;
  SearchTextFeed handler(client, matcher, queue);
  ContentPoint p;
  for (int i = 0; i < 200000; ++i) {
    p.entry = static_cast<std::uint64_t>(i);
    handler.FeedCharacter(i % 2 ? 'a' : 'b', p, false);
  }
  EXPECT_LE(queue.count(), 100001u);
  EXPECT_TRUE(client.matches.empty());
}

// ---- On pages

// Codes of /F1 through its ToUnicode map: | the ligature fi, ~ a control
// character, ` a soft hyphen, the other codes 20-7E themselves.
constexpr const char* kSearchMap =
    "/CIDInit /ProcSet findresource begin 12 dict begin begincmap\n"
    "/CMapName /Test def 1 begincodespacerange <00> <FF> endcodespacerange\n"
    "3 beginbfchar <7C> <FB01> <7E> <0007> <60> <00AD> endbfchar\n"
    "3 beginbfrange <20> <5F> <0020> <61> <7B> <0061> <7D> <7D> <007D> endbfrange\n"
    "endcmap CMapName currentdict /CMap defineresource pop end end\n";

// One page per content (0 0 400 400), Helvetica through the map.
std::unique_ptr<mvk::pdf::document> SearchDocument(const std::vector<std::string>& contents,
                                                   const char* map = kSearchMap) {
  render::InstallDocumentFonts();
  std::string kids;
  std::map<std::int32_t, std::string> objects = {
      {1, "<< /Type /Catalog /Pages 2 0 R >>"},
      {5, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /ToUnicode 6 0 R >>"},
      {6, store::testing::StreamObject("", map)},
  };
  for (std::size_t i = 0; i < contents.size(); ++i) {
    const int page = 10 + 2 * static_cast<int>(i);
    kids += std::to_string(page) + " 0 R ";
    objects[page] = "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 400 400] /Contents " +
                    std::to_string(page + 1) + " 0 R /Resources << /Font << /F1 5 0 R >> >> >>";
    objects[page + 1] = store::testing::StreamObject("", contents[i]);
  }
  objects[2] = "<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(contents.size()) +
               " >>";
  auto document = mvk::pdf::testing::OpenDocument(objects);
  EXPECT_TRUE(document->store().Open());
  return document;
}

// Lines of one paragraph, 14 apart.
std::string Lines(const std::vector<std::string>& lines) {
  std::string content = "BT /F1 12 Tf 14 TL 20 350 Td ";
  for (const std::string& line : lines) content += "(" + line + ") Tj T* ";
  return content + "ET";
}

struct PageHits final : MatchClient {
  std::vector<content::ContentRange> matches;
  void ReportMatch(const content::ContentRange& match) override { matches.push_back(match); }
};

std::size_t CountOnPage(mvk::pdf::document& document, const std::u16string& pattern,
                        bool wholeWord = false, bool matchCase = false) {
  const TextMatcher matcher = Matcher(pattern, wholeWord, SearchTextOptions(matchCase, false));
  MatchQueue queue;
  PageHits hits;
  queue.PushSeparator();
  const document::PageID page =
      document::GetPageMap(document.caches(), document.store()).GetPageIDForIndex(0);
  SearchPageText(document, page, matcher, queue, hits);
  return hits.matches.size();
}

std::string Copied(mvk::pdf::document& document) {
  const document::PageID page =
      document::GetPageMap(document.caches(), document.store()).GetPageIDForIndex(0);
  content::ContentRange range;
  range.start.page = range.end.page = page;
  range.end.entry = range.end.string = range.end.glyph = ~std::uint64_t{0};
  range.end.after = 1;
  std::vector<std::uint32_t> text;
  CopyTextInRange(document, range, false, text);
  std::string out;
  for (std::uint32_t c : text) AppendUtf8(out, c);
  return out;
}

TEST(TextSearchPage, MatcherEdgeCasesOnAPage) {
  struct Case {
    std::vector<std::string> lines;
    std::u16string pattern;
    bool wholeWord;
    std::size_t count;
    const char* copied;
  };
  const Case cases[] = {
      {{"|nd the |sh"}, u"find", false, 1, "find the fish"},
      {{"find"}, u"\uFB01", false, 1, "find"},
      {{"Stra\\337e"}, u"STRASSE", false, 0, nullptr},  // no ß in this map: 0xDF is nothing
      {{"the hy-", "phen here"}, u"hyphen", false, 1, "the hyphen here"},
      {{"the hy-", "phen here"}, u"hy-phen", false, 1, nullptr},
      {{"mid-line hy-phen"}, u"hyphen", false, 0, "mid-line hy-phen"},
      {{"ends with foo", "bar starts"}, u"foo bar", false, 1, "ends with foo bar starts"},
      {{"ends with foo", "bar starts"}, u"foobar", false, 0, nullptr},
      {{"co`op"}, u"coop", false, 1, "coop"},
      {{"co`op"}, u"co\u00ADop", false, 1, nullptr},
      {{"a~b"}, u"ab", false, 1, "ab"},
      {{"concatenate cat's cat."}, u"cat", true, 1, nullptr},
      {{"aaa"}, u"aa", false, 2, nullptr},
      {{"last word"}, u"word", true, 1, nullptr},
      {{"two  spaces"}, u"two spaces", false, 0, nullptr},
  };
  for (const Case& c : cases) {
    auto document = SearchDocument({Lines(c.lines)});
    const std::string pattern(c.pattern.begin(), c.pattern.end());
    EXPECT_EQ(CountOnPage(*document, c.pattern, c.wholeWord), c.count) << c.lines[0] << " / " << pattern;
    if (c.copied) {
      EXPECT_EQ(Copied(*document), c.copied) << c.lines[0];
    }
  }
}

// Codes of /F1 for text of cased scripts: 20-7E themselves, 80-BF Greek
// from U+0390, C0-FF Cyrillic from U+0410 (as in windows-1251), 01 and 02
// the Kazakh U+049A and U+049B.
constexpr const char* kCasedScriptsMap =
    "/CIDInit /ProcSet findresource begin 12 dict begin begincmap\n"
    "/CMapName /Test def 1 begincodespacerange <00> <FF> endcodespacerange\n"
    "2 beginbfchar <01> <049A> <02> <049B> endbfchar\n"
    "3 beginbfrange <20> <7E> <0020> <80> <BF> <0390> <C0> <FF> <0410> endbfrange\n"
    "endcmap CMapName currentdict /CMap defineresource pop end end\n";

// A string operand of text in kCasedScriptsMap's codes.
std::string CasedScriptsString(const std::u16string& text) {
  std::string out = "(";
  for (char16_t c : text) {
    unsigned code = c;
    if (c >= 0x390 && c <= 0x3CF) code = 0x80 + (c - 0x390);
    else if (c >= 0x410 && c <= 0x44F) code = 0xC0 + (c - 0x410);
    else if (c == 0x49A || c == 0x49B) code = c - 0x499;
    char octal[8];
    std::snprintf(octal, sizeof octal, "\\%03o", code);
    out += octal;
  }
  return out + ")";
}

// Case folds in every script that has case, as in Latin: capitals find
// small letters and small letters capitals (final sigma as sigma), unless
// the case must match.
TEST(TextSearchPage, CaseFoldsInCyrillicAndGreek) {
  struct Case {
    std::u16string page;
    std::u16string pattern;
    bool matchCase;
    std::size_t count;
  };
  const Case cases[] = {
      {u"ҚАЗАҚСТАН РЕСПУ"
       u"БЛИКАСЫ",
       u"республикасы", false, 1},
      {u"қазақстан", u"ҚАЗА"
       u"ҚСТАН", false, 1},
      {u"қазақстан", u"ҚАЗА"
       u"ҚСТАН", true, 0},
      {u"ΛΟΓΟΣ", u"λογος", false, 1},
      {u"λογος", u"ΛΟΓΟΣ", false, 1},
      {u"λογος", u"ΛΟΓΟΣ", true, 0},
  };
  for (const Case& c : cases) {
    auto document = SearchDocument(
        {"BT /F1 12 Tf 20 350 Td " + CasedScriptsString(c.page) + " Tj ET"}, kCasedScriptsMap);
    EXPECT_EQ(CountOnPage(*document, c.pattern, false, c.matchCase), c.count)
        << c.page.size() << " " << c.pattern.size() << " " << c.matchCase;
  }
}

// tests/fixtures/text/arabic-visual.pdf (scripts/make-text-script-fixtures.py):
// Arabic shaped into presentation forms, each line's glyphs drawn left to
// right. Search and copy read it in logical order; the search, typed in
// the letters themselves, matches the presentation forms, and each hit
// covers the glyphs of its word.
TEST(TextSearchPage, ArabicDrawnInVisualOrderReadsInLogicalOrder) {
  render::InstallDocumentFonts();
  const std::string file =
      folivo::testing::ReadFile(folivo::testing::SourceDir() / "tests/fixtures/text/arabic-visual.pdf");
  ASSERT_FALSE(file.empty());
  auto data = std::make_shared<mvk::owned_memory_data_store>(file.data(), file.size());
  mvk::pdf::document document(mvk::make_engine_unique<store::Store>(data));
  ASSERT_TRUE(document.store().Open());
  const document::PageID page =
      document::GetPageMap(document.caches(), document.store()).GetPageIDForIndex(0);

  const std::u16string arabic = u"العربية";
  const TextMatcher matcher = Matcher(arabic);
  MatchQueue queue;
  PageHits hits;
  queue.PushSeparator();
  SearchPageText(document, page, matcher, queue, hits);
  ASSERT_EQ(hits.matches.size(), 4u);
  // Line 1 is drawn "جميلة العربية اللغة" left to right: the word's glyphs
  // are 6 to 12 of its string.
  const content::ContentRange& first = hits.matches[0];
  EXPECT_EQ(first.start.entry, first.end.entry);
  EXPECT_EQ(first.start.glyph, 6u);
  EXPECT_EQ(first.end.glyph, 12u);
  for (const content::ContentRange& hit : hits.matches) {
    std::vector<std::uint32_t> text, normal;
    CopyTextInRange(document, hit, false, text);
    for (std::uint32_t c : text) AppendNormalizedCharacter(kFoldCompatibility, c, normal);
    EXPECT_EQ(normal, Units(arabic)) << hit.start.entry << " " << hit.start.glyph;
  }
  // The page copied: each line in logical order, presentation forms kept.
  std::vector<std::uint32_t> all, normal;
  content::ContentRange range;
  range.start.page = range.end.page = page;
  range.end.entry = range.end.string = range.end.glyph = ~std::uint64_t{0};
  range.end.after = 1;
  CopyTextInRange(document, range, false, all);
  for (std::uint32_t c : all) AppendNormalizedCharacter(kFoldCompatibility, c, normal);
  std::string copied;
  for (std::uint32_t c : normal) AppendUtf8(copied, c);
  EXPECT_EQ(copied,
            "اللغة العربية جميلة\nأحب العربية\nالسلام عليكم\nالعربية 2027\nمرحبا بالعربية");
}

TEST(TextCopy, RangesAndHyphens) {
  // Entries: 1 q, 2 BT, 3 Tf, 4 TL, 5 Td, 6 the first line, 7 T*, 8 the
  // second.
  auto document = SearchDocument({Lines({"Hello world", "next line-"})});
  const document::PageID page =
      document::GetPageMap(document->caches(), document->store()).GetPageIDForIndex(0);
  // The hyphen ending the page's last operation is held, so not copied.
  EXPECT_EQ(Copied(*document), "Hello world next line");
  const auto copy = [&](std::uint64_t e0, std::uint64_t g0, std::uint64_t e1, std::uint64_t g1) {
    content::ContentRange range;
    range.start.page = range.end.page = page;
    range.start.entry = e0;
    range.start.glyph = g0;
    range.end.entry = e1;
    range.end.glyph = g1;
    std::vector<std::uint32_t> text;
    CopyTextInRange(*document, range, false, text);
    std::string out;
    for (std::uint32_t c : text) AppendUtf8(out, c);
    return out;
  };
  // A range ending inside a word: up to the last character before its end.
  EXPECT_EQ(copy(6, 0, 6, 7), "Hello w");
  EXPECT_EQ(copy(6, 6, 8, 2), "world ne");
  EXPECT_EQ(copy(8, 0, 8, 9), "next line");
  EXPECT_EQ(copy(8, 3, 8, 3), "");
}

// A page of 10^6 characters: 1,000 lines of 166 five-letter words and
// "needle" once, at a column that moves along the lines. Every hit is
// found once, in order, and copies as "needle"; the page is played once
// for the search and once for all the copies (one cache entry each: not a
// play a hit), and the whole page copies with every needle.
TEST(TextSearchPage, APageOfAMillionCharacters) {
  constexpr int kLines = 1000;
  constexpr int kWords = 166;  // 6 characters each with its space
  std::string content = "BT /F1 0.38 Tf 0.39 TL 2 399.5 Td ";  // the last line at 9.9
  for (int line = 0; line < kLines; ++line) {
    content += '(';
    for (int w = 0; w < kWords; ++w) content += w == line % kWords ? "needle " : "abcde ";
    content += ") Tj T* ";
  }
  content += "ET";
  auto document = SearchDocument({content});
  const document::PageID page =
      document::GetPageMap(document->caches(), document->store()).GetPageIDForIndex(0);
  const TextMatcher matcher = Matcher(u"needle", true, SearchTextOptions(false, false));
  MatchQueue queue;
  PageHits hits;
  queue.PushSeparator();
  SearchPageText(*document, page, matcher, queue, hits);
  ASSERT_EQ(hits.matches.size(), static_cast<std::size_t>(kLines));
  PageCharactersCache& characters = GetPageCharactersCache(document->caches());
  EXPECT_EQ(characters.size(), 1u);
  for (std::size_t k = 1; k < hits.matches.size(); ++k)
    ASSERT_TRUE(content::ContentPointLessThan_DocumentOrder()(hits.matches[k - 1].start,
                                                              hits.matches[k].start))
        << k;
  const std::vector<std::uint32_t> needle{'n', 'e', 'e', 'd', 'l', 'e'};
  for (const content::ContentRange& hit : hits.matches) {
    std::vector<std::uint32_t> text;
    CopyTextInRange(*document, hit, false, text);
    ASSERT_EQ(text, needle);
    // Copy reads the page under its own flags: one more play, then none.
    ASSERT_EQ(characters.size(), 2u);
  }
  const std::string all = Copied(*document);
  EXPECT_EQ(characters.size(), 2u);
  EXPECT_GE(all.size(), static_cast<std::size_t>(kLines * kWords * 6 - kLines));
  std::size_t needles = 0;
  for (std::size_t at = all.find("needle"); at != std::string::npos; at = all.find("needle", at + 1))
    ++needles;
  EXPECT_EQ(needles, static_cast<std::size_t>(kLines));
}


// A page's characters are on the engine heap: building them is counted,
// and a purge of the cache (nothing holding them) gives the bytes back,
// while characters someone holds stay.
TEST(PageCharacters, AreCountedAndFreedByThePurge) {
  std::vector<std::string> lines(40, std::string(100, 'x'));
  auto document = SearchDocument({Lines(lines)});
  auto& caches = document->caches();
  const document::PageID page =
      document::GetPageMap(caches, document->store()).GetPageIDForIndex(0);
  // What the characters are built from is held, so that only they come and go.
  const auto structure = GetUntaggedStructureCache(caches).GetPageStructure(*document, page);
  const auto list = document::GetRepresentation(
      document::GetPageDisplayListCache(caches),
      document::GetPageDictionary(document->store(), page));
  ASSERT_TRUE(structure && list);
  PageCharactersCache& cache = GetPageCharactersCache(caches);
  mvk::reclaim_memory(0);
  const std::uint64_t before = mvk::memory_in_use();
  std::shared_ptr<const PageCharacters> characters = cache.Get(*document, page, 0, false);
  ASSERT_TRUE(characters);
  ASSERT_EQ(characters->characters.size(), 4000u);
  const std::uint64_t held = characters->characters.capacity() * sizeof(PageCharacter);
  const std::uint64_t built = mvk::memory_in_use();
  EXPECT_GE(built - before, held);
  mvk::reclaim_memory(0);
  EXPECT_EQ(cache.size(), 1u);
  EXPECT_EQ(characters->characters.size(), 4000u);
  characters.reset();
  mvk::reclaim_memory(0);
  EXPECT_EQ(cache.size(), 0u);
  EXPECT_LE(mvk::memory_in_use() + held, built);
}

}  // namespace
}  // namespace morvane::pdf::textextract
