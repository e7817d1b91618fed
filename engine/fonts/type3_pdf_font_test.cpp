/*
 * Checks Type 3 fonts built from small in-memory PDF objects: boxes, widths and glyph ids, the
 * choice between cached and played glyphs, dictionary faults, and bitmap limits. Most cases run
 * with no player installed, so they give /Resources when they need a font with a program. The last
 * test installs its own player to reach the test render, and has to remove it again because the
 * player is global.
 */
#include "engine/fonts/type3_pdf_font.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

#include "engine/document/document_caches.h"
#include "engine/fonts/testing/pdf_font_files.h"
#include "engine/foundation/base/exceptions.h"
#include "engine/foundation/base/transient_heap_scope.h"

namespace morvane::pdf::text {
namespace {

using testing::FontPdf;
using testing::StreamObject;

// A Type 3 font (object 2) with glyphs /a (object 3) and /b (object 4).
std::map<std::int32_t, std::string> Type3Objects(const std::string& entries,
                                                 const std::string& a, const std::string& b) {
  // Differences also names /c, which has no CharProcs entry, so that code 99 can exercise the
  // fallback glyph.
  return {{2, "<< /Type /Font /Subtype /Type3 /CharProcs << /a 3 0 R /b 4 0 R >> "
              "/Encoding << /Differences [97 /a /b /c] >> /FirstChar 97 /LastChar 98 "
              "/Widths [250 500] " + entries + " >>"},
          {3, StreamObject(a)},
          {4, StreamObject(b)}};
}

const std::string kA = "500 0 0 0 400 700 d1 0 0 400 700 re f";
const std::string kB = "600 0 -10 -20 500 700 d1 0 0 1 1 re f";

// This function hides the class of the same name, which is why a later test writes "class
// Type3Font" to reach the program type.
std::shared_ptr<Type3PDFFont> Type3Font(FontPdf& file, document::DocumentCaches* caches = nullptr) {
  return std::dynamic_pointer_cast<Type3PDFFont>(
      MakePDFFont(GetMorvaneContext(), file.Dict(2), caches));
}

TEST(Type3PdfFont, GlyphBoxesWidthsAndGlyphIds) {
  FontPdf file(Type3Objects("/FontMatrix [0.002 0 0 0.002 0 0] /Resources << >>", kA, kB));
  const auto font = Type3Font(file);
  ASSERT_TRUE(font);
  EXPECT_TRUE(font->IsType3());
  // With Resources the procedures are not test-rendered: cached glyphs.
  EXPECT_FALSE(font->AlwaysPlaysGlyphProcedures());
  EXPECT_EQ(font->program_source(), ProgramSource::kType3);
  // The union of {0, 0, 400, 700} and {-10, -20, 510, 720}: /b's box encloses /a's.
  EXPECT_EQ(font->GetFontBBox(), (Rectangle{-10, -20, 510, 720}));
  const Rectangle text = font->GetProgramBBox();
  // The FontMatrix scale of 0.002 applies: -10 becomes -0.02, and the height 720 becomes 1.44.
  EXPECT_DOUBLE_EQ(text.x, -0.02);
  EXPECT_DOUBLE_EQ(text.height, 1.44);
  EXPECT_DOUBLE_EQ(font->glyph_info()->GetWidth('a'), 0.5);
  EXPECT_DOUBLE_EQ(font->glyph_info()->GetWidth('b'), 1.0);
  // Codes map to the position of their name among the CharProcs keys; a
  // name that is not a key gets the fallback glyph 0.
  const std::uint8_t codes[] = {'a', 'b', 'c'};
  // The calls below share this cursor and depend on their order, each one reading the next code.
  const std::uint8_t* cursor = codes;
  EXPECT_EQ(font->glyph_info()->NextGlyph(cursor, codes + 3).glyph, 1u);
  EXPECT_EQ(font->glyph_info()->NextGlyph(cursor, codes + 3).glyph, 2u);
  EXPECT_EQ(font->glyph_info()->NextGlyph(cursor, codes + 3).glyph, 0u);
  EXPECT_TRUE(font->Procedure(1));
  EXPECT_FALSE(font->Procedure(0));
  EXPECT_FALSE(font->Procedure(3));
}

TEST(Type3PdfFont, ProceduresWithoutBoxesArePlayed) {
  // One procedure without a d1 box, be it d0 or an empty stream, turns the whole font to playing
  // and replaces the union, even when the other glyph has a box. Comments and line breaks before
  // d1 do no harm. Unequal scales 0.001 and 0.002 give a side of 1 / sqrt(0.000002), about 707.
  const struct {
    std::string entries, a, b;
    bool plays;
    Rectangle box;
  } cases[] = {
      {"/FontMatrix [0.001 0 0 0.001 0 0] /Resources << >>", "500 0 d0 0 0 1 1 re f", kB, true,
       {0, 0, 1000, 1000}},
      {"/FontMatrix [0.001 0 0 0.001 0 0] /Resources << >>", "% comment\n500 0 0 0 400 700\n d1",
       kB, false, {-10, -20, 510, 720}},
      {"/FontMatrix [0.001 0 0 0.002 0 0] /Resources << >>", kA, "", true,
       {0, 0, 1 / std::sqrt(0.000002), 1 / std::sqrt(0.000002)}},
      // Without Resources and without a player to test-render with.
      {"/FontMatrix [0.001 0 0 0.001 0 0]", kA, kB, true, {-10, -20, 510, 720}},
  };
  for (const auto& c : cases) {
    FontPdf file(Type3Objects(c.entries, c.a, c.b));
    const auto font = Type3Font(file);
    EXPECT_EQ(font->AlwaysPlaysGlyphProcedures(), c.plays) << c.a;
    EXPECT_EQ(font->GetFontProgram() == nullptr, c.plays) << c.a;
    EXPECT_EQ(font->program_source(), c.plays ? ProgramSource::kType3Played : ProgramSource::kType3);
    EXPECT_NEAR(font->GetFontBBox().width, c.box.width, 1e-9) << c.a;
    EXPECT_NEAR(font->GetFontBBox().y, c.box.y, 1e-9) << c.a;
  }
}

TEST(Type3PdfFont, FaultsOfTheDictionary) {
  // In turn: an all-zero matrix, a singular one (1 * 4 - 2 * 2 = 0), one with five numbers, and
  // none at all.
  for (const char* entries :
       {"/FontMatrix [0 0 0 0 0 0]", "/FontMatrix [1 2 2 4 0 0]",
        "/FontMatrix [0.001 0 0 0.001 0]", ""}) {
    FontPdf file(Type3Objects(entries, kA, kB));
    EXPECT_THROW(Type3Font(file), mvk::corrupt_data) << entries;
  }
  FontPdf no_char_procs({{2, "<< /Type /Font /Subtype /Type3 /FontMatrix [1 0 0 1 0 0] "
                             "/FirstChar 0 /LastChar 0 /Widths [1] >>"}});
  EXPECT_THROW(no_char_procs.Font(), mvk::corrupt_data);
}

TEST(Type3PdfFont, BitmapsOfGlyphZeroAndOfGiantGlyphs) {
  FontPdf file(Type3Objects("/FontMatrix [0.001 0 0 0.001 0 0] /Resources << >>", kA, kB));
  const auto font = Type3Font(file);
  const auto* program = dynamic_cast<const class Type3Font*>(font->GetFontProgram().get());
  ASSERT_TRUE(program);
  mvk::transient_heap_scope scope;
  const Matrix matrix{24, 0, 0, -24, 0, 0};
  EXPECT_TRUE(program->FitsBitmap(matrix));
  auto cache = program->CreateBitmapCache(matrix, false);
  const auto* empty = cache->GetGlyph(fonts::MakeGlyphRequestKey(0, 0, nullptr), *program);
  const mvk::int_rectangle& rect = static_cast<Type3BitmapCache&>(*cache).default_rectangle();
  EXPECT_EQ(empty->rect, rect);
  // The text box spans x -0.01 to 0.5 and y -0.02 to 0.7. Scaled by 24 and flipped, that is -0.24
  // to 12 and -16.8 to 0.48, rounded outward to whole pixels.
  EXPECT_EQ(rect, (mvk::int_rectangle{-1, -17, 12, 1}));
  for (std::int32_t i = 0; i < (rect.x1 - rect.x0) * (rect.y1 - rect.y0); ++i)
    ASSERT_EQ(empty->coverage()[i], 0);
  // Glyphs past 4096 pixels a side are played, never allocated.
  const Matrix giant{100000, 0, 0, -100000, 0, 0};
  // The box is 0.51 wide in text space, so about 51000 pixels here.
  EXPECT_FALSE(program->FitsBitmap(giant));
  auto giant_cache = program->CreateBitmapCache(giant, false);
  const auto* none = giant_cache->GetGlyph(fonts::MakeGlyphRequestKey(1, 0, nullptr), *program);
  EXPECT_TRUE(mvk::rectangle::is_empty(none->rect));
}

// A player whose glyphs show their own font again, as a procedure with
// "/F1 1 Tf" naming the font itself does, through the document's cache.
class SelfShowingPlayer final : public Type3GlyphPlayer {
 public:
  void Play(const Type3PDFFont&, const store::Dictionary&, GlyphProcedureConsumer&) const override {}
  void Render(const Type3PDFFont& font, const store::Dictionary&, const Matrix&,
              const mvk::int_rectangle&, std::uint8_t*) const override {
    ++renders;
    // Asks for the font while its constructor is still running the test render. The font needs a
    // document, since the pointer is dereferenced.
    GetPDFFontCache(*font.document()).GetFont(font.dictionary());
  }
  mutable int renders = 0;
};

TEST(Type3PdfFont, AGlyphShowingItsOwnFontEndsTheTestRender) {
  FontPdf file(Type3Objects("/FontMatrix [0.001 0 0 0.001 0 0]", kA, kB));
  document::DocumentCaches caches(file.store());
  SelfShowingPlayer player;
  InstallType3GlyphPlayer(&player);
  std::shared_ptr<const PDFFont> font;
  EXPECT_NO_THROW(font = GetPDFFontCache(caches).GetFont(file.Dict(2)));
  // Removed before the ASSERT below, which returns on failure and would leave the global pointing
  // at a destroyed local.
  InstallType3GlyphPlayer(nullptr);
  ASSERT_TRUE(font);
  // A count of 1 shows that the first render failed: had it returned normally, /b would have been
  // rendered too.
  EXPECT_EQ(player.renders, 1);
  EXPECT_TRUE(font->AlwaysPlaysGlyphProcedures());
  // The play-always font is the one the cache keeps, so a second request gives the same object.
  EXPECT_EQ(font, GetPDFFontCache(caches).GetFont(file.Dict(2)));
}

}  // namespace
}  // namespace morvane::pdf::text
