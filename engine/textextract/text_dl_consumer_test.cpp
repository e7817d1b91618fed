#include "engine/textextract/text_dl_consumer.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/content/page_display_list.h"
#include "engine/document/document.h"
#include "engine/document/page_map.h"
#include "engine/document/testing/test_document.h"
#include "engine/foundation/base/exceptions.h"
#include "engine/foundation/base/transient_heap_scope.h"
#include "engine/foundation/data_io/owned_memory_data_store.h"
#include "engine/render/document_fonts_installer.h"
#include "engine/render/text_context.h"
#include "engine/store/store.h"
#include "engine/store/test_pdf.h"
#include "engine/textextract/page_text.h"
#include "tests/support/testing.h"

namespace morvane::pdf::textextract {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;

// Codes a to e of the test font stand for U+FB03 (ffi), U+00DF (ß), U+FF71
// (half-width a), U+00AD (soft hyphen) and U+2019 (right quote); the others
// for themselves.
constexpr const char* kToUnicode =
    "/CIDInit /ProcSet findresource begin 12 dict begin begincmap\n"
    "/CMapName /Test def 1 begincodespacerange <00> <FF> endcodespacerange\n"
    "5 beginbfchar <61> <FB03> <62> <00DF> <63> <FF71> <64> <00AD> <65> <2019> endbfchar\n"
    "1 beginbfrange <66> <7A> <0066> endbfrange\n"
    "endcmap CMapName currentdict /CMap defineresource pop end end\n";

// A one-page document (page 0 0 200 200) whose content is given; /F1 is
// Helvetica with the map above, /F2 plain Helvetica.
std::unique_ptr<mvk::pdf::document> PageWith(const std::string& content,
                                              const std::string& page_entries = "",
                                              std::map<std::int32_t, std::string> more = {}) {
  render::InstallDocumentFonts();
  std::map<std::int32_t, std::string> objects = {
      {1, "<< /Type /Catalog /Pages 2 0 R >>"},
      {2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>"},
      {3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Contents 4 0 R " + page_entries +
          "/Resources << /Font << /F1 5 0 R /F2 7 0 R /F3 8 0 R /F4 11 0 R /F5 12 0 R >> "
          "/Properties << /P1 << /ActualText <FEFF00C4> >> >> >> >>"},
      {4, store::testing::StreamObject("", content)},
      {5, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /ToUnicode 6 0 R >>"},
      {6, store::testing::StreamObject("", kToUnicode)},
      {7, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"},
  };
  objects.merge(more);
  auto document = mvk::pdf::testing::OpenDocument(objects);
  EXPECT_TRUE(document->store().Open());
  return document;
}

document::PageID FirstPage(mvk::pdf::document& document) {
  return document::GetPageMap(document.caches(), document.store()).GetPageIDForIndex(0);
}

// Writes every callback down, with the position of each character.
class RecordingTextConsumer : public TextDLConsumer {
 public:
  using TextDLConsumer::TextDLConsumer;

  std::vector<std::string> events;
  std::string text;
  bool accept_runs = true;
  // Throws StopEnumerateContentException at this character (counted from 1).
  int stop_at = 0;
  int skip_strings_to = 0;

 protected:
  bool BeginTextRun(bool unicode, bool visible) override {
    events.push_back(Format("run unicode=%d visible=%d", unicode, visible));
    if (skip_strings_to) mutable_position().string = skip_strings_to;
    return accept_runs;
  }
  void EndTextRun() override {
    EXPECT_NE(current_run(), nullptr);
    events.push_back("endrun");
  }
  bool BeginString(const std::uint8_t* begin, const std::uint8_t* end, render::TextContext&,
                   const text::CharCodeMap&, bool last, bool invisible) override {
    events.push_back(Format("string %d bytes=", static_cast<int>(current_position().string)) +
                     std::string(begin, end) + Format(" last=%d invisible=%d", last, invisible));
    return true;
  }
  void EndString(bool stopped) override { events.push_back(Format("endstring %d", stopped)); }
  bool BeginGlyph(bool last) override {
    events.push_back(Format("glyph %d last=%d", static_cast<int>(current_position().glyph), last));
    return true;
  }
  void EndGlyph() override { events.push_back("endglyph"); }
  void AddCharacter(std::uint32_t c, bool last) override {
    const ContentPoint& p = current_position();
    events.push_back(Format("char U+%04X e%d s%d g%d c%d n%d", c, static_cast<int>(p.entry),
                            static_cast<int>(p.string), static_cast<int>(p.glyph), p.character,
                            p.count) +
                     (last ? " last" : ""));
    AppendUtf8(text, c);
    if (--stop_at == 0) throw StopEnumerateContentException();
  }

 private:
  static std::string Format(const char* format, int a, int b = 0) {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, format, a, b);
    return buffer;
  }
  static std::string Format(const char* format, std::uint32_t c, int e, int s, int g, int ch,
                            int n) {
    char buffer[96];
    std::snprintf(buffer, sizeof buffer, format, c, e, s, g, ch, n);
    return buffer;
  }
};

struct Played {
  std::vector<std::string> events;
  std::string text;
  std::exception_ptr failure;
};

Played Play(const std::string& content, std::uint32_t flags = 0,
            void (*adjust)(RecordingTextConsumer&) = nullptr) {
  auto document = PageWith(content);
  const document::PageID page = FirstPage(*document);
  auto list = document::MakePageDisplayList(
      document::GetPageDictionary(document->store(), page), &document->caches());
  TextConsumerSetup setup(&document->caches(), flags);
  RecordingTextConsumer consumer(setup, &list->content_record(), page);
  if (adjust) adjust(consumer);
  EnumerateDisplayList(consumer, *list);
  return {consumer.events, consumer.text, consumer.first_failure()};
}

std::vector<std::string> Characters(const Played& played) {
  std::vector<std::string> out;
  for (const std::string& e : played.events)
    if (e.rfind("char", 0) == 0) out.push_back(e);
  return out;
}

TEST(TextDLConsumer, TjIsOneRunOfOneString) {
  const Played p = Play("BT /F2 12 Tf 10 100 Td (ab) Tj ET");
  EXPECT_THAT(p.events,
              ElementsAre("run unicode=1 visible=1", "string 0 bytes=ab last=1 invisible=0",
                          "glyph 0 last=0", "char U+0061 e5 s0 g0 c0 n1", "endglyph",
                          "glyph 1 last=1", "char U+0062 e5 s0 g1 c0 n1 last", "endglyph",
                          "endstring 0", "endrun"));
  EXPECT_FALSE(p.failure);
}

TEST(TextDLConsumer, TjArrayDeliversStringsInOrderAndSkipsNumbers) {
  const Played p = Play("BT /F2 12 Tf 10 100 Td [(a) -250 (bc) 100] TJ ET");
  EXPECT_THAT(p.events,
              ElementsAre("run unicode=1 visible=1", "string 0 bytes=a last=0 invisible=0",
                          "glyph 0 last=0", "char U+0061 e5 s0 g0 c0 n1", "endglyph",
                          "endstring 0", "string 1 bytes=bc last=1 invisible=0", "glyph 0 last=0",
                          "char U+0062 e5 s1 g0 c0 n1", "endglyph", "glyph 1 last=1",
                          "char U+0063 e5 s1 g1 c0 n1 last", "endglyph", "endstring 0",
                          "endrun"));
}

// A restarted enumeration sets the string index ahead: earlier strings of
// the array are not delivered again.
TEST(TextDLConsumer, StringsBeforeThePositionAreSkipped) {
  const Played p = Play("BT /F2 12 Tf 10 100 Td [(a) -250 (bc)] TJ ET", 0,
                        [](RecordingTextConsumer& c) { c.skip_strings_to = 1; });
  EXPECT_EQ(p.text, "bc");
}

// Nothing is shown, so nothing is delivered; the text position still moves
// and later text is delivered with its own entry index.
TEST(TextDLConsumer, TjArrayOfNumbersOnlyDeliversNothing) {
  const Played p = Play("BT /F2 12 Tf 10 100 Td [-500 200] TJ (x) Tj ET");
  EXPECT_THAT(Characters(p), ElementsAre("char U+0078 e6 s0 g0 c0 n1 last"));
  EXPECT_EQ(std::count(p.events.begin(), p.events.end(), "endrun"), 1);
}

TEST(TextDLConsumer, LigatureGivesThreeCharactersOfOneGlyph) {
  const Played p = Play("BT /F1 12 Tf 10 100 Td (a) Tj ET");
  EXPECT_THAT(Characters(p), ElementsAre("char U+0066 e5 s0 g0 c0 n3", "char U+0066 e5 s0 g0 c1 n3",
                                         "char U+0069 e5 s0 g0 c2 n3 last"));
}

TEST(TextDLConsumer, SoftHyphenGlyphHasNoCharacter) {
  const Played p = Play("BT /F1 12 Tf 10 100 Td (d) Tj ET");
  EXPECT_THAT(p.events,
              ElementsAre("run unicode=1 visible=1", "string 0 bytes=d last=1 invisible=0",
                          "glyph 0 last=1", "endglyph", "endstring 0", "endrun"));
}

// Each code under each set of flags: the characters delivered.
TEST(TextDLConsumer, NormalisationFlags) {
  struct Case {
    const char* code;
    std::uint32_t flags;
    const char* text;
  } cases[] = {
      {"b", 0, "\xC3\x9F"},                              // ß as it is
      {"b", kFoldCase, "ss"},                            // folded case
      {"b", kFoldLatin, "ss"},                           // folded to letters
      {"b", kFoldCase | kFoldLatin, "ss"},               // case first, Latin not applied
      {"c", 0, "\xEF\xBD\xB1"},                          // half-width a
      {"c", kWidenKatakana, "\xE3\x82\xA2"},             // full-width a
      {"e", 0, "\xE2\x80\x99"},                          // right quote
      {"e", kNormalizeQuotes, "'"},                      // straightened
      {"a", kNormalizeQuotes | kFoldCase, "ffi"},        // ligature always expanded
  };
  for (const Case& c : cases) {
    const Played p = Play(std::string("BT /F1 12 Tf 10 100 Td (") + c.code + ") Tj ET", c.flags);
    EXPECT_EQ(p.text, c.text) << c.code << " flags " << c.flags;
  }
}

TEST(TextDLConsumer, SetUpOnTheThreadHeapHasEveryFlagOff) {
  auto document = PageWith("");
  mvk::transient_heap_scope scope;
  const TextConsumerSetup* setup = CreateTextConsumerSetup(&document->caches());
  ASSERT_NE(setup, nullptr);
  EXPECT_EQ(setup->caches, &document->caches());
  EXPECT_EQ(setup->flags, 0u);
}

TEST(TextDLConsumer, NormalizeCharacterTable) {
  std::uint32_t out[4];
  EXPECT_EQ(NormalizeCharacter(0x00AD, 0, out), 0);
  ASSERT_EQ(NormalizeCharacter(0x00DF, kFoldCase, out), 2);
  EXPECT_EQ(out[0], 's');
  ASSERT_EQ(NormalizeCharacter(0x0133, 0, out), 2);
  EXPECT_EQ(out[0], 'i');
  EXPECT_EQ(out[1], 'j');
  ASSERT_EQ(NormalizeCharacter(0x201C, kNormalizeQuotes, out), 1);
  EXPECT_EQ(out[0], '"');
  ASSERT_EQ(NormalizeCharacter(0x201A, kNormalizeQuotes, out), 1);
  EXPECT_EQ(out[0], 0x201Au);
  ASSERT_EQ(NormalizeCharacter(0xFF66, kWidenKatakana, out), 1);
  EXPECT_EQ(out[0], 0x30F2u);
  ASSERT_EQ(NormalizeCharacter(0xFF9D, kWidenKatakana, out), 1);
  EXPECT_EQ(out[0], 0x30F3u);
  // The prolonged sound mark and the voicing marks stay half-width.
  ASSERT_EQ(NormalizeCharacter(0xFF70, kWidenKatakana, out), 1);
  EXPECT_EQ(out[0], 0xFF70u);
  ASSERT_EQ(NormalizeCharacter(0xFF9E, kWidenKatakana, out), 1);
  EXPECT_EQ(out[0], 0xFF9Eu);
  ASSERT_EQ(NormalizeCharacter('F', kFoldCase, out), 1);
  EXPECT_EQ(out[0], 'f');
  ASSERT_EQ(NormalizeCharacter(0x00C9, kFoldLatin, out), 1);
  EXPECT_EQ(out[0], 'E');
}

// A composite font whose ToUnicode is no map (a CMap name): its two-byte
// codes read as themselves, one character a glyph.
TEST(TextDLConsumer, TwoByteCodesWithoutUsableMap) {
  auto document = PageWith(
      "BT /F3 10 Tf 10 50 Td <0041011B0020> Tj ET", "",
      {{8, "<< /Type /Font /Subtype /Type0 /BaseFont /Helvetica /Encoding /Identity-H "
           "/ToUnicode /Identity-H /DescendantFonts [9 0 R] >>"},
       {9, "<< /Type /Font /Subtype /CIDFontType2 /BaseFont /Helvetica /CIDSystemInfo "
           "<< /Registry (Adobe) /Ordering (Identity) /Supplement 0 >> /FontDescriptor 10 0 R >>"},
       {10, "<< /Type /FontDescriptor /FontName /Helvetica /Flags 32 /FontBBox [0 -200 1000 900] "
            "/ItalicAngle 0 /Ascent 800 /Descent -200 /CapHeight 700 /StemV 80 >>"}});
  const document::PageID page = FirstPage(*document);
  auto list = document::MakePageDisplayList(
      document::GetPageDictionary(document->store(), page), &document->caches());
  TextConsumerSetup setup(&document->caches());
  RecordingTextConsumer consumer(setup, &list->content_record(), page);
  EnumerateDisplayList(consumer, *list);
  EXPECT_EQ(consumer.text, "A\xC4\x9B ");
  EXPECT_FALSE(consumer.first_failure());
}

// A ToUnicode map whose code space is wider than the font's codes (two
// bytes over one-byte entries): each glyph is read over its own code.
TEST(TextDLConsumer, MapWiderThanTheFontsCodes) {
  auto document = PageWith(
      "BT /F5 12 Tf 10 50 Td (AAB) Tj ET", "",
      {{12, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /ToUnicode 13 0 R >>"},
       {13, store::testing::StreamObject(
                "", "/CIDInit /ProcSet findresource begin 12 dict begin begincmap\n"
                    "1 begincodespacerange <0000> <FFFF> endcodespacerange\n"
                    "2 beginbfchar <41> <0078> <42> <0079> endbfchar\n"
                    "endcmap CMapName currentdict /CMap defineresource pop end end\n")}});
  EXPECT_EQ(ExtractPageText(document->caches(), FirstPage(*document)), "xxy\n");
}

TEST(TextDLConsumer, RunOffTheCropBoxIsInvisible) {
  const Played p = Play("BT /F2 12 Tf 500 500 Td (a) Tj ET");
  EXPECT_THAT(p.events,
              ElementsAre("run unicode=1 visible=0", "string 0 bytes=a last=1 invisible=1",
                          "glyph 0 last=1", "char U+0061 e5 s0 g0 c0 n1 last", "endglyph",
                          "endstring 0", "endrun"));
}

// A glyph that does not advance (a mark placed over the letter before it)
// is visible: its run's box has height, not width.
TEST(TextDLConsumer, RunOfNoWidthIsVisible) {
  auto document = PageWith("BT /F4 12 Tf 10 100 Td (!) Tj ET", "",
                           {{11, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica "
                                 "/FirstChar 33 /LastChar 33 /Widths [0] >>"}});
  EXPECT_EQ(ExtractPageText(document->caches(), FirstPage(*document)), "!\n");
}

TEST(TextDLConsumer, RefusedRunStillEnds) {
  const Played p = Play("BT /F2 12 Tf 10 100 Td (a) Tj ET", 0,
                        [](RecordingTextConsumer& c) { c.accept_runs = false; });
  EXPECT_THAT(p.events, ElementsAre("run unicode=1 visible=1", "endrun"));
}

TEST(TextDLConsumer, StopEndsThePlayQuietly) {
  const Played p = Play("BT /F1 12 Tf 10 100 Td (fgh) Tj (ij) Tj ET", 0,
                        [](RecordingTextConsumer& c) { c.stop_at = 2; });
  EXPECT_EQ(p.text, "fg");
  ASSERT_GE(p.events.size(), 2u);
  EXPECT_EQ(p.events[p.events.size() - 2], "endstring 1");
  EXPECT_EQ(p.events.back(), "endrun");
  EXPECT_FALSE(p.failure);
}

// Text shown before any font loses only itself; the first failure is kept.
TEST(TextDLConsumer, TextWithoutFontIsSkippedAndKept) {
  const Played p = Play("BT 10 100 Td (lost) Tj /F2 12 Tf (kept) Tj ET");
  EXPECT_EQ(p.text, "kept");
  ASSERT_TRUE(p.failure);
  EXPECT_THROW(std::rethrow_exception(p.failure), mvk::corrupt_data);
}

// The page's text: lines where the baseline changes, a space for a gap
// wider than a fifth of the font size, none for a narrower one.
TEST(PageText, LinesAndSpaces) {
  auto document = PageWith(
      "BT /F2 10 Tf 10 150 Td (Hello) Tj 30 0 Td (World) Tj ET "
      "BT /F2 10 Tf 10 130 Td (Ne) Tj 1 0 Td (xt) Tj ET "
      "BT /F2 10 Tf 10 110 Td [(A) -300 (B) -100 (C)] TJ ET "
      "BT /F1 10 Tf 10 90 Td (a) Tj ET "
      "BT /F2 10 Tf 300 90 Td (outside) Tj ET");
  std::exception_ptr failure;
  const std::string text = ExtractPageText(document->caches(), FirstPage(*document), &failure);
  EXPECT_EQ(text, "Hello World\nNext\nA BC\nffi\n");
  EXPECT_FALSE(failure);
}

// Of a run that crosses the page's edge, the glyphs that start on the page.
TEST(PageText, GlyphsOffThePageAreNotRead) {
  auto document = PageWith("BT /F2 10 Tf 180 50 Td (ABCDEFG) Tj ET");
  EXPECT_EQ(ExtractPageText(document->caches(), FirstPage(*document)), "ABC\n");
}

// Marked content with ActualText stands for its glyphs, inline or named.
TEST(PageText, ActualTextReplacesGlyphs) {
  auto document = PageWith(
      "/Span << /ActualText (Hello) >> BDC BT /F2 10 Tf 10 150 Td (Hxl) Tj (lo) Tj ET EMC "
      "BT /F2 10 Tf 10 130 Td (A) Tj ET /Span /P1 BDC BT /F2 10 Tf 10 110 Td (A) Tj ET EMC "
      "/Span << /ActualText (-) >> BDC EMC /Span << /MCID 3 >> BDC BT /F2 10 Tf (z) Tj ET EMC");
  EXPECT_EQ(ExtractPageText(document->caches(), FirstPage(*document)),
            "Hello\nA\n\xC3\x84-\nz\n");
}

// The normal appearances of shown annotations follow the page's text: the
// state the annotation is in, placed by Rect; hidden ones give nothing.
TEST(PageText, AnnotationAppearancesFollowTheContent) {
  const std::string resources = "/Resources << /Font << /F 7 0 R >> >>";
  auto document = PageWith(
      "BT /F2 10 Tf 10 150 Td (Page) Tj ET", "/Annots [10 0 R 11 0 R 12 0 R 13 0 R]",
      {{10, "<< /Subtype /Widget /Rect [10 100 60 120] /AP << /N 20 0 R >> >>"},
       {11, "<< /Subtype /Widget /F 2 /Rect [10 80 60 100] /AP << /N 21 0 R >> >>"},
       {12, "<< /Subtype /Widget /Rect [10 60 60 80] /AS /On /AP << /N << /On 22 0 R /Off 21 0 R "
            ">> >> >>"},
       {13, "<< /Subtype /Widget /Rect [300 300 310 310] /AP << /N 21 0 R >> >>"},
       {20, store::testing::StreamObject("/BBox [0 0 50 20] " + resources,
                                         "BT /F 10 Tf 2 5 Td (Button) Tj ET")},
       {21, store::testing::StreamObject("/BBox [0 0 50 20] " + resources,
                                         "BT /F 10 Tf 2 5 Td (Hidden) Tj ET")},
       {22, store::testing::StreamObject("/BBox [0 0 50 20] " + resources,
                                         "BT /F 10 Tf 2 5 Td (Checked) Tj ET")}});
  std::exception_ptr failure;
  EXPECT_EQ(ExtractPageText(document->caches(), FirstPage(*document), &failure),
            "Page\nButton\nChecked\n");
  EXPECT_FALSE(failure);
}

// Glyph names that map nowhere. A Type 3 font's printable ASCII codes keep
// their characters whatever the names, and a name that numbers its code
// ("a224" at 224) keeps the code's character in any simple font (through
// the base encoding: 150 is an en dash); other codes give nothing. Text in
// the built-in ZapfDingbats reads its names by the ZapfDingbats list.
TEST(PageText, GlyphNamesThatMapNowhereAndDingbats) {
  std::string width_list = "[";
  for (int i = 0; i < 256; ++i) width_list += " 500";
  width_list += " ]";
  auto document = PageWith(
      "BT /F3 10 Tf 10 150 Td (ABIb\340\226\310) Tj ET "
      "BT /F4 10 Tf 10 130 Td (DA) Tj ET "
      "BT /F5 10 Tf 10 110 Td (!4l) Tj ET",
      "",
      {{8, "<< /Type /Font /Subtype /Type3 /FontBBox [0 0 500 700] /FontMatrix [0.001 0 0 0.001 0 "
           "0] /CharProcs << /C41 9 0 R /foo 9 0 R /a73 9 0 R /CR 9 0 R /a224 9 0 R /a150 9 0 R "
           "/a65 9 0 R >> /Encoding << /Differences [65 /C41 /foo 73 /a73 98 /CR 150 /a150 200 "
           "/a65 224 /a224] >> /FirstChar 0 /LastChar 255 /Widths " + width_list + " >>"},
       {9, store::testing::StreamObject("", "500 0 0 0 400 700 d1 0 0 400 700 re f")},
       {11, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding << /Differences [65 "
            "/C41 68 /a68] >> >>"},
       {12, "<< /Type /Font /Subtype /Type1 /BaseFont /ZapfDingbats >>"}});
  EXPECT_EQ(ExtractPageText(document->caches(), FirstPage(*document)),
            "ABIb\xC3\xA0\xE2\x80\x93\nD\n\xE2\x9C\x81\xE2\x9C\x94\xE2\x97\x8F\n");
}

// Corpus files whose fonts name glyphs by numbers or arbitrary names, and
// the built-in ZapfDingbats: their text is pdftotext's (-raw, content
// order), but for the control characters it gives for codes no encoding
// names.
TEST(PageText, NumberedGlyphNamesReadAsPdftotextReadsThem) {
  const auto corpus = folivo::testing::CorpusDir();
  if (!corpus) GTEST_SKIP() << "no corpus";
  if (!folivo::testing::HaveProgram("pdftotext")) GTEST_SKIP() << "no pdftotext";
  render::InstallDocumentFonts();
  const auto visible = [](const std::string& text) {
    std::string kept;
    for (const char c : text)
      if (static_cast<unsigned char>(c) > ' ') kept += c;
    return kept;
  };
  for (const char* name : {"issue918", "issue14999_reduced", "french_diacritics",
                           "issue9655_reduced", "ZapfDingbats"}) {
    const std::filesystem::path path = *corpus / "pdfjs/test/pdfs" / (std::string(name) + ".pdf");
    if (!std::filesystem::exists(path)) continue;
    const std::string bytes = folivo::testing::ReadFile(path);
    auto data = std::make_shared<mvk::owned_memory_data_store>(bytes.data(), bytes.size());
    auto document = std::make_unique<mvk::pdf::document>(mvk::make_engine_unique<store::Store>(data));
    ASSERT_TRUE(document->store().Open()) << name;
    const auto peer = folivo::testing::RunCommand("pdftotext -raw -f 1 -l 1 -enc UTF-8 " +
                                                  folivo::testing::ShellQuote(path.string()) +
                                                  " - 2>/dev/null");
    EXPECT_EQ(visible(ExtractPageText(document->caches(), FirstPage(*document))),
              visible(peer.out))
        << name;
  }
}

TEST(PageText, Utf8) {
  std::string s;
  for (std::uint32_t c : {0x41u, 0xDFu, 0x30A2u, 0x1F600u, 0xD800u, 0x110000u}) AppendUtf8(s, c);
  EXPECT_EQ(s, "A\xC3\x9F\xE3\x82\xA2\xF0\x9F\x98\x80\xEF\xBF\xBD\xEF\xBF\xBD");
}

}  // namespace
}  // namespace morvane::pdf::textextract
