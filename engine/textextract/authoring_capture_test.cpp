/*
 * Checks what the authoring capture records while a page is played back: text pieces, geometry,
 * colour and fonts. The page tests pass a content stream to Capture, which wraps it in a small
 * in-memory PDF, plays the page's display list through a Capturing consumer and hands back the
 * context filled on the way. The tests then read the runs of layer 0 and follow a run's fontKey
 * into the font records. The right-to-left and finiteness tests need no document and call the
 * functions directly.
 */
#include "engine/textextract/authoring_capture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <memory>
#include <string>

#include "engine/content/page_display_list.h"
#include "engine/document/document.h"
#include "engine/document/page_boxes.h"
#include "engine/document/page_map.h"
#include "engine/document/testing/test_document.h"
#include "engine/render/document_fonts_installer.h"
#include "engine/store/test_pdf.h"
#include "engine/textextract/text_dl_consumer.h"

namespace morvane::pdf::authoring {
namespace {

// Code a stands for an ideograph and a letter, b for "fi" spelled out; A
// for a flag (two characters beyond the first plane, UTF-16 pairs), B for
// an ideograph beyond it and a letter.
constexpr const char* kAuthoringMap =
    "/CIDInit /ProcSet findresource begin 12 dict begin begincmap\n"
    "/CMapName /Test def 1 begincodespacerange <00> <FF> endcodespacerange\n"
    "4 beginbfchar <61> <4E000041> <62> <00660069> <41> <D83CDDFBD83CDDE6> <42> <D840DC0B0041>\n"
    "endbfchar\n"
    "1 beginbfrange <63> <7A> <0063> endbfrange\n"
    "endcmap CMapName currentdict /CMap defineresource pop end end\n";

// A consumer that hands the capture a context, as the editor's does.
class Capturing final : public textextract::TextDLConsumer {
 public:
  using TextDLConsumer::TextDLConsumer;
  // Filled during playback through the pointer GetAuthoringContext hands out, so the consumer must
  // live until playback ends.
  AuthoringContext context;
  AuthoringContext* GetAuthoringContext() override { return &context; }

 protected:
  // These callbacks keep nothing and turn strings and glyphs down: the runs the tests see arrive
  // through the context, not through AddCharacter.
  bool BeginTextRun(bool, bool) override { return true; }
  void EndTextRun() override {}
  bool BeginString(const std::uint8_t*, const std::uint8_t*, render::TextContext&,
                   const text::CharCodeMap&, bool, bool) override {
    return false;
  }
  void EndString(bool) override {}
  bool BeginGlyph(bool) override { return false; }
  void EndGlyph() override {}
  void AddCharacter(std::uint32_t, bool) override {}
};

// F1 has a descriptor and the ToUnicode map above; F2 has a three-letter prefix and no descriptor;
// F3 has a six-letter prefix and no descriptor. One content stream can thus switch between the
// naming and fallback cases.
AuthoringContext Capture(const std::string& content) {
  render::InstallDocumentFonts();
  auto document = mvk::pdf::testing::OpenDocument({
      {1, "<< /Type /Catalog /Pages 2 0 R >>"},
      {2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>"},
      {3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Contents 4 0 R "
          "/Resources << /Font << /F1 5 0 R /F2 8 0 R /F3 9 0 R >> >> >>"},
      {4, store::testing::StreamObject("", content)},
      {5, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /FirstChar 32 "
          "/LastChar 126 /FontDescriptor 7 0 R /ToUnicode 6 0 R >>"},
      {6, store::testing::StreamObject("", kAuthoringMap)},
      {7, "<< /Type /FontDescriptor /FontName /ABCDEF+Helvetica /Flags 34 /FontWeight 700.5 "
          "/ItalicAngle -12.5 >>"},
      {8, "<< /Type /Font /Subtype /Type1 /BaseFont /ABC+Hel >>"},
      {9, "<< /Type /Font /Subtype /Type1 /BaseFont /ABCDEF+Helvetica >>"},
  });
  // EXPECT and not ASSERT: a fatal assertion returns without a value, which a function returning a
  // context cannot do.
  EXPECT_TRUE(document->store().Open());
  const document::PageID page =
      document::GetPageMap(document->caches(), document->store()).GetPageIDForIndex(0);
  const auto list = document::GetRepresentation(
      document::GetPageDisplayListCache(document->caches()),
      document::GetPageDictionary(document->store(), page));
  textextract::TextConsumerSetup setup(&document->caches());
  // The consumer is given a pointer into the list, so the list is held in a local declared before
  // it.
  Capturing consumer(setup, &list->content_record(), page);
  textextract::EnumerateDisplayList(consumer, *list);
  // A member is not moved implicitly on return; without std::move the whole context would be
  // copied.
  return std::move(consumer.context);
}

TEST(AuthoringCapture, RunsWithTheirWordsGeometryColourAndFont) {
  const AuthoringContext context =
      Capture(
      "BT /F1 10 Tf 1 0 0 rg 10 100 Td [(Hel) -120 (lo)] TJ /F2 12 Tf (xy) Tj /F3 9 Tf (z) Tj ET");
  ASSERT_EQ(context.runsByLayer[0].size(), 3u);
  const TextRun& run = context.runsByLayer[0][0];
  ASSERT_EQ(run.pieces.size(), 2u);
  EXPECT_EQ(run.pieces[0].text, U"Hel");
  EXPECT_EQ(run.pieces[0].adjustment, 0.0f);
  EXPECT_EQ(run.pieces[1].text, U"lo");
  // The number before a string is kept with the piece that follows it, in ems and with its sign:
  // -120 / 1000 = -0.12. At size 10 it widens the run by the 1.2 counted below.
  EXPECT_EQ(run.pieces[1].adjustment, -0.12f);
  EXPECT_EQ(run.textLength, 5u);
  EXPECT_TRUE(run.hasVisibleText);
  EXPECT_FALSE(run.rightToLeft);
  EXPECT_EQ(run.fillColor[0], 255);
  EXPECT_EQ(run.fillColor[1], 0);
  EXPECT_DOUBLE_EQ(run.angle, 0);
  EXPECT_DOUBLE_EQ(run.startX, 10);
  // H e l, 1.2 of kerning, l o: 7.22 + 5.56 + 2.22 + 1.2 + 2.22 + 5.56.
  EXPECT_NEAR(run.endX, 10 + 23.98, 1e-9);
  EXPECT_GT(run.bounds.height, 0);
  EXPECT_DOUBLE_EQ(run.effectiveFontSize, 10);
  // The entry number leads back to the run's index in its layer, and a run made from a single
  // entry lists just that entry as a member.
  EXPECT_EQ(context.entryToRun.at(run.entryNumber), 0u);
  EXPECT_EQ(run.members, std::vector<std::uint64_t>{run.entryNumber});

  ASSERT_EQ(context.fontRecords.size(), 3u);
  const PDFAuthoringFontRecord& helvetica = context.fontRecords.at(run.fontKey);
  EXPECT_EQ(helvetica.name, "Helvetica");
  EXPECT_EQ(helvetica.firstChar, 32);
  EXPECT_EQ(helvetica.lastChar, 126);
  // Both halves go down: 700.5 gives 700 and -12.5 gives -13. Rounding away from zero would break
  // the first, truncating the second.
  EXPECT_EQ(helvetica.weight, 700);
  EXPECT_EQ(helvetica.italicAngle, -13);
  EXPECT_EQ(helvetica.flags, 34);
  EXPECT_GT(helvetica.ascent, 0);
  const PDFAuthoringFontRecord& shortName = context.fontRecords.at(context.runsByLayer[0][1].fontKey);
  // Three letters before the plus sign are no subset tag, so the name stays whole; the six-letter
  // tag of F3 is cut off below.
  EXPECT_EQ(shortName.name, "ABC+Hel");
  EXPECT_EQ(shortName.flags, 32);  // no descriptor
  EXPECT_EQ(shortName.weight, 400);
  // F3 ends up with the name of F1, yet three records were counted above: equal names do not merge
  // fonts.
  EXPECT_EQ(context.fontRecords.at(context.runsByLayer[0][2].fontKey).name, "Helvetica");
}

TEST(AuthoringCapture, IdeographicListsKeepTheirFirstUnitAndTurnedRunsMeasureAlongThemselves) {
  // The matrix turns the text a quarter turn and puts its origin at (100, 10). Since startX is
  // measured along the run, it is the 10 and not the 100.
  const AuthoringContext context =
      Capture("BT /F1 10 Tf 0 1 -1 0 100 10 Tm (ab) Tj ( ) Tj ET");
  ASSERT_EQ(context.runsByLayer[0].size(), 2u);
  // Code a maps to an ideograph and a letter, of which the first is kept; b maps to two letters,
  // and both stay.
  EXPECT_EQ(context.runsByLayer[0][0].pieces[0].text, U"\u4E00fi");
  EXPECT_NEAR(context.runsByLayer[0][0].angle, std::acos(0.0), 1e-12);
  EXPECT_NEAR(context.runsByLayer[0][0].startX, 10, 1e-9);
  EXPECT_NEAR(context.runsByLayer[0][0].endX, 10 + 11.12, 1e-9);
  // A lone space still makes a run, marked as having nothing visible.
  EXPECT_FALSE(context.runsByLayer[0][1].hasVisibleText);
  EXPECT_EQ(context.runsByLayer[0][1].fillColor[0], 0);
}

TEST(AuthoringCapture, SurrogatePairsOfTheMapAreOneCharacter) {
  const AuthoringContext context = Capture("BT /F1 10 Tf 10 100 Td (AB) Tj [(A)] TJ ET");
  ASSERT_EQ(context.runsByLayer[0].size(), 2u);
  EXPECT_EQ(context.runsByLayer[0][0].pieces[0].text, U"\U0001F1FB\U0001F1E6\U0002000B");
  // Characters are counted, not UTF-16 units: two for the flag and one for the ideograph, whose
  // trailing letter is dropped.
  EXPECT_EQ(context.runsByLayer[0][0].textLength, 3u);
  EXPECT_EQ(context.runsByLayer[0][1].pieces[0].text, U"\U0001F1FB\U0001F1E6");
}

TEST(AuthoringCapture, RightToLeftIsDecidedByTheFirstThenTheLastKnownScript) {
  EXPECT_TRUE(IsRightToLeftText(U"\u05D0\u05D1 123"));
  // The first known script here is Latin, so the Hebrew letter at the end decides. In the line
  // above, the digits at the end change nothing.
  EXPECT_TRUE(IsRightToLeftText(U"abc \u05D0"));
  EXPECT_TRUE(IsRightToLeftText(U"  \u0627"));
  EXPECT_FALSE(IsRightToLeftText(U"abc"));
  EXPECT_FALSE(IsRightToLeftText(U""));
}

TEST(AuthoringCapture, OnlyFiniteRunsAreKept) {
  const double nan = std::nan(""), inf = HUGE_VAL;
  TextRun good;
  good.bounds = {0, 0, 10, 10};
  good.fontBoxBounds = {0, -1, 10, 12};
  // The unspoiled run has to pass first; otherwise the failures below would prove nothing about
  // the spoiled field.
  EXPECT_TRUE(IsFiniteRun(good));
  struct Case {
    const char* what;
    void (*spoil)(TextRun&, double);
    double value;
  };
  const Case cases[] = {
      {"angle", [](TextRun& r, double v) { r.angle = v; }, nan},
      {"bounds", [](TextRun& r, double v) { r.bounds.height = v; }, inf},
      {"font box", [](TextRun& r, double v) { r.fontBoxBounds.x = v; }, -inf},
      {"start", [](TextRun& r, double v) { r.startX = v; }, nan},
      {"size", [](TextRun& r, double v) { r.effectiveFontSize = v; }, inf},
      {"text state matrix", [](TextRun& r, double v) { r.textStateMatrix.d = v; }, nan},
      {"transformation", [](TextRun& r, double v) { r.transformMatrix.e = v; }, inf},
  };
  for (const Case& c : cases) {
    // A fresh copy for each case keeps one spoiled field from hiding the next.
    TextRun run = good;
    c.spoil(run, c.value);
    EXPECT_FALSE(IsFiniteRun(run)) << c.what;
  }
}

}  // namespace
}  // namespace morvane::pdf::authoring
