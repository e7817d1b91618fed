#include "engine/render/type3_glyph_player.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

#include "engine/document/document_caches.h"
#include "engine/fonts/bitmap_cache.h"
#include "engine/fonts/testing/pdf_font_files.h"
#include "engine/foundation/base/transient_heap_scope.h"
#include "engine/render/document_fonts_installer.h"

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

}  // namespace
}  // namespace morvane::pdf::render
