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

// Code a stands for an ideograph and a letter, b for "fi" spelled out.
constexpr const char* kAuthoringMap =
    "/CIDInit /ProcSet findresource begin 12 dict begin begincmap\n"
    "/CMapName /Test def 1 begincodespacerange <00> <FF> endcodespacerange\n"
    "2 beginbfchar <61> <4E000041> <62> <00660069> endbfchar\n"
    "1 beginbfrange <63> <7A> <0063> endbfrange\n"
    "endcmap CMapName currentdict /CMap defineresource pop end end\n";

// A consumer that hands the capture a context, as the editor's does.
class Capturing final : public textextract::TextDLConsumer {
 public:
  using TextDLConsumer::TextDLConsumer;
  AuthoringContext context;
  AuthoringContext* GetAuthoringContext() override { return &context; }

 protected:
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
  EXPECT_TRUE(document->store().Open());
  const document::PageID page =
      document::GetPageMap(document->caches(), document->store()).GetPageIDForIndex(0);
  const auto list = document::GetRepresentation(
      document::GetPageDisplayListCache(document->caches()),
      document::GetPageDictionary(document->store(), page));
  textextract::TextConsumerSetup setup(&document->caches());
  Capturing consumer(setup, &list->content_record(), page);
  textextract::EnumerateDisplayList(consumer, *list);
  return std::move(consumer.context);
}

TEST(AuthoringCapture, RunsWithTheirWordsGeometryColourAndFont) {
  const AuthoringContext context =
      Capture(
      "BT /F1 10 Tf 1 0 0 rg 10 100 Td [(Hel) -120 (lo)] TJ /F2 12 Tf (xy) Tj /F3 9 Tf (z) Tj ET");
  ASSERT_EQ(context.runs.size(), 3u);
  const TextRun& run = context.runs[0];
  ASSERT_EQ(run.words.size(), 2u);
  EXPECT_EQ(run.words[0].text, U"Hel");
  EXPECT_EQ(run.words[0].offset, 0.0f);
  EXPECT_EQ(run.words[1].text, U"lo");
  EXPECT_EQ(run.words[1].offset, -0.12f);
  EXPECT_EQ(run.characterCount, 5u);
  EXPECT_TRUE(run.hasVisibleText);
  EXPECT_FALSE(run.rightToLeft);
  EXPECT_EQ(run.color[0], 255);
  EXPECT_EQ(run.color[1], 0);
  EXPECT_DOUBLE_EQ(run.angle, 0);
  EXPECT_DOUBLE_EQ(run.baselineStart, 10);
  // H e l, 1.2 of kerning, l o: 7.22 + 5.56 + 2.22 + 1.2 + 2.22 + 5.56.
  EXPECT_NEAR(run.baselineEnd, 10 + 23.98, 1e-9);
  EXPECT_GT(run.box.height, 0);
  EXPECT_DOUBLE_EQ(run.fontScale, 10);
  EXPECT_EQ(context.entryRuns.at(run.entry), 0u);
  EXPECT_EQ(run.ids, std::vector<std::uint64_t>{run.entry});

  ASSERT_EQ(context.fonts.size(), 3u);
  const AuthoringFontInfo& helvetica = context.fonts.at(run.fontKey);
  EXPECT_EQ(helvetica.name, "Helvetica");
  EXPECT_EQ(helvetica.firstChar, 32);
  EXPECT_EQ(helvetica.lastChar, 126);
  EXPECT_EQ(helvetica.fontWeight, 700);
  EXPECT_EQ(helvetica.italicAngle, -13);
  EXPECT_EQ(helvetica.flags, 34);
  EXPECT_GT(helvetica.ascent, 0);
  const AuthoringFontInfo& shortName = context.fonts.at(context.runs[1].fontKey);
  EXPECT_EQ(shortName.name, "ABC+Hel");
  EXPECT_EQ(shortName.flags, 32);  // no descriptor
  EXPECT_EQ(shortName.fontWeight, 400);
  EXPECT_EQ(context.fonts.at(context.runs[2].fontKey).name, "Helvetica");
}

TEST(AuthoringCapture, IdeographicListsKeepTheirFirstUnitAndTurnedRunsMeasureAlongThemselves) {
  const AuthoringContext context =
      Capture("BT /F1 10 Tf 0 1 -1 0 100 10 Tm (ab) Tj ( ) Tj ET");
  ASSERT_EQ(context.runs.size(), 2u);
  EXPECT_EQ(context.runs[0].words[0].text, U"\u4E00fi");
  EXPECT_NEAR(context.runs[0].angle, std::acos(0.0), 1e-12);
  EXPECT_NEAR(context.runs[0].baselineStart, 10, 1e-9);
  EXPECT_NEAR(context.runs[0].baselineEnd, 10 + 11.12, 1e-9);
  EXPECT_FALSE(context.runs[1].hasVisibleText);
  EXPECT_EQ(context.runs[1].color[0], 0);
}

TEST(AuthoringCapture, RightToLeftIsDecidedByTheFirstThenTheLastKnownScript) {
  EXPECT_TRUE(IsRightToLeftText(U"\u05D0\u05D1 123"));
  EXPECT_TRUE(IsRightToLeftText(U"abc \u05D0"));
  EXPECT_TRUE(IsRightToLeftText(U"  \u0627"));
  EXPECT_FALSE(IsRightToLeftText(U"abc"));
  EXPECT_FALSE(IsRightToLeftText(U""));
}

}  // namespace
}  // namespace morvane::pdf::authoring
