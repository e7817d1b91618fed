#include "engine/render/type3_glyph_player.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

#include "engine/document/document_caches.h"
#include "engine/fonts/bitmap_cache.h"
#include "engine/fonts/testing/pdf_font_files.h"
#include "engine/foundation/base/transient_heap_scope.h"
#include "engine/render/document_fonts_installer.h"
#include "engine/render/testing/page_raster.h"

namespace morvane::pdf::render {
namespace {

using text::testing::FontPdf;
using text::testing::StreamObject;

// A Type 3 font (object 2) with one glyph, /a (object 3), and more
// entries.
FontPdf Type3Pdf(const std::string& procedure, const std::string& entries) {
  return FontPdf({{2, "<< /Type /Font /Subtype /Type3 /FontMatrix [0.001 0 0 0.001 0 0] "
                      "/CharProcs << /a 3 0 R >> /Encoding << /Differences [97 /a] >> "
                      "/FirstChar 97 /LastChar 97 /Widths [1000] " + entries + " >>"},
                  {3, StreamObject(procedure)}});
}

TEST(Type3GlyphPlayer, TestRendersDecideWhetherGlyphsAreCached) {
  InstallDocumentFonts();
  const std::string square = "1000 0 0 0 1000 1000 d1 0 0 1000 1000 re f";
  const std::string undefined = "1000 0 0 0 1000 1000 d1 /Im0 Do";
  const struct {
    std::string procedure, entries;
    text::ProgramSource source;
  } cases[] = {
      {square, "", text::ProgramSource::kType3},
      // An undefined resource fails the test render: played every time.
      {undefined, "", text::ProgramSource::kType3Played},
      // So does a font or shading the font cannot have: a missing font
      // would be drawn in the default font, not the one where it is shown.
      {"1000 0 0 0 1000 1000 d1 BT /F0 1 Tf (a) Tj ET", "", text::ProgramSource::kType3Played},
      {"1000 0 0 0 1000 1000 d1 /Sh0 sh", "", text::ProgramSource::kType3Played},
      // With Resources of its own the font is not test-rendered.
      {undefined, "/Resources << >>", text::ProgramSource::kType3},
      // A glyph showing its own font through the font's Resources.
      {"1000 0 0 0 1000 1000 d1 BT /F 1 Tf (a) Tj ET", "/Resources << /Font << /F 2 0 R >> >>",
       text::ProgramSource::kType3},
  };
  for (const auto& c : cases) {
    FontPdf file = Type3Pdf(c.procedure, c.entries);
    document::DocumentCaches caches(file.store());
    const auto font = text::GetPDFFontCache(caches).GetFont(file.Dict(2));
    EXPECT_EQ(font->program_source(), c.source) << c.procedure << c.entries;
  }
}

TEST(Type3GlyphPlayer, CachedGlyphsAreDrawnIntoCoverage) {
  InstallDocumentFonts();
  FontPdf file = Type3Pdf("1000 0 0 0 1000 1000 d1 0 0 500 1000 re f", "");
  document::DocumentCaches caches(file.store());
  const auto font = text::GetPDFFontCache(caches).GetFont(file.Dict(2));
  ASSERT_EQ(font->program_source(), text::ProgramSource::kType3);
  const fonts::Font& program = *font->GetFontProgram();
  mvk::transient_heap_scope scope;
  // 20 pixels an em, y down: the glyph's left half is covered.
  const auto cache = fonts::GetBitmapCache(program, {20, 0, 0, -20, 0, 0});
  const auto* glyph = cache->GetGlyph(fonts::MakeGlyphRequestKey(1, 0, nullptr), program);
  ASSERT_EQ(glyph->rect, (mvk::int_rectangle{0, -20, 20, 0}));
  const std::uint8_t* rows = glyph->coverage();
  for (int y = 0; y < 20; ++y) {
    EXPECT_EQ(rows[y * 20 + 9], 255) << y;
    EXPECT_EQ(rows[y * 20 + 11], 0) << y;
  }
}

// A Type 3 font object (glyph /a, code 97, one em wide) whose procedure
// is object procedure, with more entries.
std::string Type3Font(int procedure, const std::string& entries = "") {
  return "<< /Type /Font /Subtype /Type3 /FontMatrix [0.001 0 0 0.001 0 0] "
         "/CharProcs << /a " + std::to_string(procedure) + " 0 R >> "
         "/Encoding << /Differences [97 /a] >> /FirstChar 97 /LastChar 97 /Widths [1000] " +
         entries + " >>";
}

// Page 60 x 40 at 72 dpi showing content with font T3 (object 5; its
// procedure is object 6) and more objects.
testing::PageRaster DrawType3(const std::string& content, const std::string& procedure,
                              const std::string& font_entries = "",
                              std::map<std::int32_t, std::string> more = {}) {
  InstallDocumentFonts();
  more[5] = Type3Font(6, font_entries);
  more[6] = StreamObject(procedure);
  content::testing::TestDocument document(testing::OnePage(
      content, "<< /Font << /T3 5 0 R >> >>", std::move(more), "[0 0 60 40]"));
  return testing::DrawPage(document, 3, 72);
}

using Pixel = std::vector<int>;
const Pixel kBlack{0, 0, 0}, kWhite{255, 255, 255}, kRed{255, 0, 0}, kBlue{0, 0, 255};

// Pixel (x, y) of the page counted from the bottom left, as PDF does.
Pixel At(const testing::PageRaster& page, int x, int y) {
  return page.At(x, page.height - 1 - y);
}

TEST(Type3Text, CachedAndPlayedGlyphsDraw) {
  const std::string show = "BT /T3 20 Tf 5 10 Td (a) Tj ET";
  const struct {
    const char* name;
    std::string content, procedure;
    Pixel inside;
  } cases[] = {
      // d1: a cached glyph in the text's colour.
      {"cached", "0 0 1 rg " + show, "1000 0 0 0 1000 1000 d1 0 0 1000 1000 re f", kBlue},
      // d0: played, its own colour.
      {"played", "0 0 1 rg " + show, "1000 0 d0 1 0 0 rg 0 0 1000 1000 re f", kRed},
      // A cached font whose glyph would be a bitmap over 4096 pixels is
      // played: the glyph covers the page.
      {"huge", "BT /T3 5000 Tf -10 -10 Td (a) Tj ET",
       "1000 0 0 0 1000 1000 d1 0 0 1000 1000 re f", kBlack},
      // A d1 glyph that strokes does so in the text's fill colour.
      {"stroke", "0 0 1 rg 1 0 0 RG " + show,
       "1000 0 0 0 1000 1000 d1 100 w 0 500 m 1000 500 l S", kBlue},
  };
  for (const auto& c : cases) {
    const testing::PageRaster page = DrawType3(c.content, c.procedure);
    EXPECT_EQ(testing::FailureKind(page), "none") << c.name;
    EXPECT_EQ(At(page, 15, 20), c.inside) << c.name;
    if (std::string(c.name) != "huge") {
      EXPECT_EQ(At(page, 40, 20), kWhite) << c.name;
    }
  }
}

TEST(Type3Text, InvisibleAndClippingModes) {
  const std::string square = "1000 0 0 0 1000 1000 d1 0 0 1000 1000 re f";
  const std::string played = "1000 0 d0 0 0 1000 1000 re f";
  for (const std::string& procedure : {square, played}) {
    // Mode 3 shows nothing.
    const testing::PageRaster invisible = DrawType3("BT 3 Tr /T3 20 Tf 5 10 Td (a) Tj ET", procedure);
    EXPECT_EQ(At(invisible, 15, 20), kWhite);
    // The text position still moves past hidden glyphs: the second glyph
    // lands at 25.
    const testing::PageRaster second =
        DrawType3("BT /T3 20 Tf 5 10 Td 3 Tr (a) Tj 0 Tr (a) Tj ET", procedure);
    EXPECT_EQ(At(second, 15, 20), kWhite);
    EXPECT_EQ(At(second, 35, 20), kBlack);
  }
  // Mode 7: cached glyphs clip the rectangle after them to the glyph;
  // played ones add no clip.
  const std::string clip = "q BT 7 Tr /T3 20 Tf 5 10 Td (a) Tj ET 0 0 1 rg 0 0 60 40 re f Q";
  const testing::PageRaster cached = DrawType3(clip, square);
  EXPECT_EQ(At(cached, 15, 20), kBlue);
  EXPECT_EQ(At(cached, 40, 20), kWhite);
  const testing::PageRaster unclipped = DrawType3(clip, played);
  EXPECT_EQ(At(unclipped, 15, 20), kBlue);
  EXPECT_EQ(At(unclipped, 40, 20), kBlue);
}

TEST(Type3Text, GlyphsShowingTheirOwnFontAreNotPlayedAgain) {
  // The glyph shows its own font again: the repeat is skipped, the glyph
  // drawn once, the page goes on (the square after the text).
  const std::string after = " 0 0 1 rg 50 0 10 10 re f";
  const std::string resources = "/Resources << /Font << /T3 5 0 R >> >>";
  for (const std::string& procedure : {
           std::string("1000 0 0 0 1000 1000 d1 0 0 1000 1000 re f BT /T3 1 Tf (a) Tj ET"),
           std::string("1000 0 d0 0 0 1000 1000 re f BT /T3 1 Tf (a) Tj ET"),
           std::string("1000 0 d0 BT /T3 1 Tf (aa) Tj ET 0 0 1000 1000 re f"),
       }) {
    const testing::PageRaster page =
        DrawType3("BT /T3 20 Tf 5 10 Td (a) Tj ET" + after, procedure, resources);
    EXPECT_EQ(testing::FailureKind(page), "none") << procedure;
    EXPECT_EQ(At(page, 15, 20), kBlack) << procedure;
    EXPECT_EQ(At(page, 55, 5), kBlue) << procedure;
  }
  // A chain of fonts, each glyph showing the next: past the fixed depth
  // the innermost text fails as corrupt data, never a stack overflow.
  std::map<std::int32_t, std::string> chain;
  const int fonts = kMaxType3Nesting + 4;
  for (int i = 0; i < fonts; ++i) {
    const int font = 10 + 2 * i, procedure = font + 1;
    chain[font] = Type3Font(procedure, "/Resources << /Font << /N " + std::to_string(font + 2) +
                                           " 0 R >> >>");
    chain[procedure] = StreamObject("1000 0 d0 0 0 1000 1000 re f BT /N 1000 Tf (a) Tj ET");
  }
  chain[10 + 2 * fonts] = Type3Font(6);
  const testing::PageRaster page =
      DrawType3("BT /T3 20 Tf 5 10 Td (a) Tj ET" + after, "1000 0 d0 BT /N 1000 Tf (a) Tj ET",
                "/Resources << /Font << /N 10 0 R >> >>", chain);
  EXPECT_EQ(testing::FailureKind(page), "corrupt_data");
  EXPECT_EQ(At(page, 15, 20), kBlack);
  EXPECT_EQ(At(page, 55, 5), kBlue);
}

}  // namespace
}  // namespace morvane::pdf::render
