#include "engine/fonts/simple_pdf_font.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <thread>

#include "engine/document/document_caches.h"
#include "engine/fonts/pdf_font_cache.h"
#include "engine/fonts/system_fonts.h"
#include "engine/fonts/testing/cff_builder.h"
#include "engine/fonts/testing/sfnt_builder.h"
#include "engine/fonts/builtin_fonts.h"
#include "engine/fonts/cff.h"
#include "engine/foundation/base/exceptions.h"
#include "engine/foundation/base/transient_heap_scope.h"
#include "engine/fonts/testing/pdf_font_files.h"
#include "tests/support/testing.h"

namespace morvane::pdf::text {
namespace {

using testing::FontPdf;
using testing::StreamObject;

bool HaveFaces() {
  return testing::HaveFace(testing::kNimbusSansFace) && testing::HaveFace(testing::kDejaVuSansFace);
}

TEST(SimplePdfFont, DescriptorMetricsAreClamped) {
  if (!HaveFaces()) GTEST_SKIP() << "fonts-urw-base35 or fonts-dejavu-core missing";
  const struct {
    const char* entries;
    double ascent, descent;
  } cases[] = {
      {"/Ascent 683 /Descent -700", 850, -600},
      {"/Ascent 2000 /Descent -200", 1500, -300},
      {"/Ascent 900 /Descent -400", 900, -400},
      {"", 850, -300},
  };
  for (const auto& c : cases) {
    FontPdf file({{2, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /FontDescriptor 3 0 R >>"},
                   {3, std::string("<< /Flags 32 /FontBBox [0 0 1 1] ") + c.entries + " >>"}});
    double ascent = 0, descent = 0;
    file.Font()->GetAscentDescent(ascent, descent);
    EXPECT_EQ(ascent, c.ascent) << c.entries;
    EXPECT_EQ(descent, c.descent) << c.entries;
  }
}

TEST(SimplePdfFont, StandardFontWithoutDescriptorIsBuiltIn) {
  if (!HaveFaces()) GTEST_SKIP() << "fonts-urw-base35 missing";
  FontPdf file({{2, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"}});
  const std::shared_ptr<PDFFont> font = file.Font();
  EXPECT_TRUE(font->usable());
  EXPECT_EQ(font->program_source(), ProgramSource::kBuiltIn);
  double ascent = 0, descent = 0;
  font->GetAscentDescent(ascent, descent);
  EXPECT_EQ(ascent, 718);
  EXPECT_EQ(descent, -207);
  EXPECT_EQ(font->GetFontBBox(), (Rectangle{-166, -225, 1166, 1156}));
  EXPECT_DOUBLE_EQ(font->glyph_info()->GetWidth('A'), 0.667);
  EXPECT_DOUBLE_EQ(font->glyph_info()->GetWidth(' '), 0.278);

  // Symbol's own glyphs, at codes of the font's choosing, have their
  // widths (degree 400, mu 576, Omega 768); an unencoded code has none.
  FontPdf symbol({{2, "<< /Type /Font /Subtype /Type1 /BaseFont /Symbol /Encoding "
                      "<< /Differences [1 /degree /mu /Omega] >> >>"}});
  const std::shared_ptr<PDFFont> symbols = symbol.Font();
  ASSERT_EQ(symbols->program_source(), ProgramSource::kBuiltIn);
  EXPECT_NEAR(symbols->glyph_info()->GetWidth(1), 0.4, 1e-9);
  EXPECT_NEAR(symbols->glyph_info()->GetWidth(2), 0.576, 1e-9);
  EXPECT_NEAR(symbols->glyph_info()->GetWidth(3), 0.768, 1e-9);
  EXPECT_EQ(symbols->glyph_info()->GetWidth(4), 0);

  // A space the Encoding sends to .notdef keeps the space's advance.
  FontPdf notdef({{2, "<< /Type /Font /Subtype /Type1 /BaseFont /Times-Roman /Encoding "
                      "<< /Differences [32 /.notdef] >> >>"}});
  EXPECT_DOUBLE_EQ(notdef.Font()->glyph_info()->GetWidth(' '), 0.25);
}

TEST(SimplePdfFont, StandardFontWithAnEmptyDescriptorIsBuiltIn) {
  if (!HaveFaces()) GTEST_SKIP() << "fonts-urw-base35 missing";
  FontPdf file({{2, "<< /Type /Font /Subtype /Type1 /BaseFont /Courier /FontDescriptor 3 0 R >>"},
                {3, "<< /Type /FontDescriptor >>"},
                {4, "<< /Type /Font /Subtype /TrueType /BaseFont /Courier /FontDescriptor << >> >>"}});
  for (std::int32_t number : {2, 4}) {
    const std::shared_ptr<PDFFont> font = file.Font(number);
    ASSERT_TRUE(font->usable()) << number;
    EXPECT_EQ(font->program_source(), ProgramSource::kBuiltIn) << number;
    EXPECT_FALSE(font->symbolic()) << number;
    EXPECT_DOUBLE_EQ(font->glyph_info()->GetWidth('W'), 0.6) << number;
    double ascent = 0, descent = 0;
    font->GetAscentDescent(ascent, descent);
    EXPECT_EQ(ascent, 629) << number;
    EXPECT_EQ(descent, -157) << number;
  }
}

TEST(SimplePdfFont, SubtypesChooseTheClass) {
  FontPdf file({{2, "<< /Type /Font /Subtype /OpenType /BaseFont /Helvetica >>"},
                 {3, "<< /Type /Font /Subtype /core /BaseFont /Courier >>"},
                 {4, "<< /Type /Font /BaseFont /Courier >>"},
                 {5, "<< /Type /Font /Subtype (Type1) /BaseFont /Courier >>"},
                 {6, "<< /Type /Font /Subtype /Type1 >>"},
                 {7, "<< /Type /Font /Subtype /TrueType /BaseFont /NoSuchFont /FontDescriptor << >> >>"}});
  EXPECT_THROW(file.Font(2), mvk::unimplemented);
  if (HaveFaces()) {
    EXPECT_EQ(file.Font(3)->program_source(), ProgramSource::kBuiltIn);
    EXPECT_TRUE(dynamic_cast<TrueTypeOrType1PDFFont*>(file.Font(3).get()));
  }
  EXPECT_THROW(file.Font(4), mvk::corrupt_data);
  EXPECT_THROW(file.Font(5), mvk::corrupt_data);
  EXPECT_THROW(file.Font(6), mvk::corrupt_data);  // no BaseFont
  EXPECT_THROW(file.Font(7), mvk::corrupt_data);  // a descriptor without Flags
}

TEST(SimplePdfFont, DamagedFontFile2FallsToFontFile3) {
  if (!HaveFaces()) GTEST_SKIP() << "fonts-urw-base35 missing";
  const std::string cff = folivo::testing::ReadFile(testing::kNimbusSansFace);
  FontPdf file({{2, "<< /Type /Font /Subtype /TrueType /BaseFont /ABCDEF+Sans /FirstChar 65 "
                     "/LastChar 65 /Widths [700] /Encoding /WinAnsiEncoding /FontDescriptor 3 0 R >>"},
                 {3, "<< /Flags 32 /FontBBox [0 0 1000 1000] /FontFile2 4 0 R /FontFile3 5 0 R >>"},
                 {4, StreamObject(std::string("true\0\0\0\0 not a font", 19))},
                 {5, StreamObject(cff, "/Subtype /OpenType")}});
  const std::shared_ptr<PDFFont> font = file.Font();
  EXPECT_TRUE(font->usable());
  EXPECT_TRUE(font->embedded_program_rejected());
  EXPECT_EQ(font->program_source(), ProgramSource::kEmbedded);
  EXPECT_DOUBLE_EQ(font->glyph_info()->GetWidth('A'), 0.7);
  mvk::transient_heap_scope scope;
  const std::uint8_t code = 'A';
  const std::uint8_t* cursor = &code;
  const GlyphInfo::Glyph glyph = font->glyph_info()->NextGlyph(cursor, &code + 1);
  EXPECT_STREQ(font->GetFontProgram()->GetGlyphNames()[glyph.glyph], "A");
}

TEST(SimplePdfFont, FontFile2CollectionGivesTheNamedFaceElseTheFirst) {
  constexpr const char* kMono = "/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf";
  if (!HaveFaces() || !testing::HaveFace(kMono)) GTEST_SKIP() << "fonts-dejavu-core missing";
  const std::string collection = fonts::testing::Collection(
      {folivo::testing::ReadFile(testing::kDejaVuSansFace), folivo::testing::ReadFile(kMono)});
  auto font = [](const char* name) {
    return std::string("<< /Type /Font /Subtype /TrueType /BaseFont /") + name +
           " /Encoding /WinAnsiEncoding /FontDescriptor << /FontName /" + name +
           " /Flags 32 /FontBBox [0 0 1000 1000] /FontFile2 4 0 R >> >>";
  };
  FontPdf file({{2, font("ABCDEF+DejaVuSansMono")},
                {3, font("ABCDEF+Other")},
                {4, StreamObject(collection)}});
  // Without Widths the program's advances show which face was read: every
  // glyph of the mono face advances 1233 of 2048 units, the sans 'i' 569.
  const std::shared_ptr<PDFFont> mono = file.Font(2);
  const std::shared_ptr<PDFFont> first = file.Font(3);
  for (const auto& f : {mono, first}) {
    ASSERT_TRUE(f->usable());
    EXPECT_EQ(f->program_source(), ProgramSource::kEmbedded);
  }
  EXPECT_NEAR(mono->glyph_info()->GetWidth('i'), 1233.0 / 2048, 1e-9);
  EXPECT_NEAR(first->glyph_info()->GetWidth('i'), 569.0 / 2048, 1e-9);
}

TEST(SimplePdfFont, EmbeddedFontWithoutWidthsTakesTheProgramsAdvances) {
  if (!HaveFaces()) GTEST_SKIP() << "fonts-dejavu-core missing";
  const std::string ttf = folivo::testing::ReadFile(testing::kDejaVuSansFace);
  FontPdf file({{2, "<< /Type /Font /Subtype /TrueType /BaseFont /DejaVuSans "
                     "/Encoding /WinAnsiEncoding /FontDescriptor 3 0 R >>"},
                 {3, "<< /Flags 32 /FontBBox [0 0 1000 1000] /MissingWidth 321 /FontFile2 4 0 R >>"},
                 {4, StreamObject(ttf)}});
  const std::shared_ptr<PDFFont> font = file.Font();
  ASSERT_TRUE(font->usable());
  EXPECT_EQ(font->program_source(), ProgramSource::kEmbedded);
  // DejaVu Sans: 'A' advances 1401 of 2048 units; code 129 has no glyph
  // in WinAnsi, and its glyph 0 has an advance of its own.
  EXPECT_NEAR(font->glyph_info()->GetWidth('A'), 1401.0 / 2048, 1e-9);
  EXPECT_GT(font->glyph_info()->GetWidth(' '), 0.2);
}

TEST(SimplePdfFont, NonsymbolicTrueTypeDifferencesReachGlyphsByUnicode) {
  if (!HaveFaces()) GTEST_SKIP() << "fonts-dejavu-core missing";
  const std::string ttf = folivo::testing::ReadFile(testing::kDejaVuSansFace);
  // Names DejaVu's `post` does not hold (it calls these glyphs "A" and
  // "uni0410"): their Unicode values find them through the (3,1) cmap.
  FontPdf file({{2, "<< /Type /Font /Subtype /TrueType /BaseFont /DejaVuSans /Encoding "
                     "<< /Differences [68 /uni0041 /afii10017] >> /FontDescriptor 3 0 R >>"},
                 {3, "<< /Flags 32 /FontBBox [0 0 1000 1000] /FontFile2 4 0 R >>"},
                 {4, StreamObject(ttf)},
                 {5, "<< /Type /Font /Subtype /TrueType /BaseFont /DejaVuSans "
                     "/Encoding /WinAnsiEncoding /FontDescriptor 3 0 R >>"}});
  const std::shared_ptr<PDFFont> font = file.Font(2);
  const std::shared_ptr<PDFFont> plain = file.Font(5);
  ASSERT_EQ(font->program_source(), ProgramSource::kEmbedded);
  auto glyph = [](const PDFFont& f, std::uint8_t code) {
    const std::uint8_t* cursor = &code;
    return f.glyph_info()->NextGlyph(cursor, cursor + 1).glyph;
  };
  EXPECT_EQ(glyph(*font, 'D'), glyph(*plain, 'A'));
  EXPECT_NE(glyph(*font, 'E'), glyph(*plain, 'E'));
  EXPECT_NE(glyph(*font, 'E'), 0u);
  EXPECT_EQ(glyph(*font, 'F'), glyph(*plain, 'F'));  // not in Differences
}

TEST(SimplePdfFont, CffAndType1ProgramsWithoutWidthsGiveTheirCharstringWidths) {
  constexpr const char* kType1 = "/usr/share/fonts/type1/urw-base35/NimbusSans-Regular.t1";
  if (!HaveFaces() || !testing::HaveFace(kType1)) GTEST_SKIP() << "fonts-urw-base35 missing";
  const std::string descriptor = "<< /Flags 32 /FontBBox [0 0 1000 1000] /MissingWidth 123 ";
  // The CFF face's widths come inside subroutines; the Type 1 face's from
  // hsbw ("17 667 hsbw" for A, "66 222 hsbw" for i).
  FontPdf file({{2, "<< /Type /Font /Subtype /Type1 /BaseFont /NimbusSans /Encoding /WinAnsiEncoding "
                    "/FontDescriptor 3 0 R >>"},
                {3, descriptor + "/FontFile3 4 0 R >>"},
                {4, StreamObject(folivo::testing::ReadFile(testing::kNimbusSansFace), "/Subtype /OpenType")},
                {5, "<< /Type /Font /Subtype /Type1 /BaseFont /NimbusSans /Encoding /WinAnsiEncoding "
                    "/FontDescriptor 6 0 R >>"},
                {6, descriptor + "/FontFile 7 0 R >>"},
                {7, StreamObject(folivo::testing::ReadFile(kType1))}});
  for (std::int32_t number : {2, 5}) {
    const std::shared_ptr<PDFFont> font = file.Font(number);
    ASSERT_EQ(font->program_source(), ProgramSource::kEmbedded) << number;
    EXPECT_NEAR(font->glyph_info()->GetWidth('A'), 0.667, 1e-9) << number;
    EXPECT_NEAR(font->glyph_info()->GetWidth('i'), 0.222, 1e-9) << number;
  }
}

TEST(SimplePdfFont, SubstitutesAndUnusableFonts) {
  if (!HaveFaces()) GTEST_SKIP() << "fonts-urw-base35 missing";
  FontPdf file(
      {// Not installed, nonsymbolic: a substitute fitted to the widths.
       {2, "<< /Type /Font /Subtype /Type1 /BaseFont /NoSuchFont-Bold /FirstChar 65 /LastChar 66 "
           "/Widths [600 650] /FontDescriptor 3 0 R >>"},
       {3, "<< /Flags 34 /FontBBox [0 0 1000 1000] /StemV 140 /ItalicAngle 12 >>"},
       // Symbolic with Differences: nothing can imitate it.
       {4, "<< /Type /Font /Subtype /Type1 /BaseFont /NoSuchSymbols /FirstChar 65 /LastChar 65 "
           "/Widths [600] /Encoding << /Differences [65 /a20] >> /FontDescriptor 5 0 R >>"},
       {5, "<< /Flags 4 /FontBBox [0 0 1000 1000] >>"},
       // Not standard, not installed, no descriptor: the regular sans
       // substitute at the standard sans widths, rather than no text.
       {6, "<< /Type /Font /Subtype /Type1 /BaseFont /NoSuchFont >>"}});
  const std::shared_ptr<PDFFont> substitute = file.Font(2);
  EXPECT_TRUE(substitute->usable());
  EXPECT_EQ(substitute->program_source(), ProgramSource::kSubstitute);
  EXPECT_DOUBLE_EQ(substitute->glyph_info()->GetWidth('B'), 0.65);
  const std::shared_ptr<PDFFont> symbolic = file.Font(4);
  EXPECT_FALSE(symbolic->usable());
  EXPECT_EQ(symbolic->program_source(), ProgramSource::kNone);
  const std::shared_ptr<PDFFont> bare = file.Font(6);
  EXPECT_TRUE(bare->usable());
  EXPECT_EQ(bare->program_source(), ProgramSource::kSubstitute);
  EXPECT_DOUBLE_EQ(bare->glyph_info()->GetWidth('A'), 0.667);
  double ascent = 0, descent = 0;
  EXPECT_THROW(file.Font(6)->GetAscentDescent(ascent, descent), mvk::corrupt_data);
}

// A symbolic font with no program, whose codes still name Latin letters
// (no Encoding at all, StandardEncoding, Differences of Latin names): a
// substitute draws them by those names, as both peers draw them, instead
// of the text being lost. (Differences naming dingbats still leave it
// unusable, above.)
TEST(SimplePdfFont, SymbolicFontsWithoutAProgramWhoseCodesNameLettersTakeASubstitute) {
  if (!HaveFaces()) GTEST_SKIP() << "fonts-urw-base35 missing";
  const std::string widths = "/FirstChar 65 /LastChar 66 /Widths [610 620] /FontDescriptor 9 0 R";
  FontPdf file({{2, "<< /Type /Font /Subtype /TrueType /BaseFont /Wingdings-Regular " + widths +
                        " >>"},
                {3, "<< /Type /Font /Subtype /Type1 /BaseFont /NoSuchSymbols " + widths + " >>"},
                {4, "<< /Type /Font /Subtype /TrueType /BaseFont /NoSuchSymbols /Encoding "
                    "/StandardEncoding " + widths + " >>"},
                {5, "<< /Type /Font /Subtype /TrueType /BaseFont /NoSuchSymbols /Encoding "
                    "<< /Differences [65 /e /eacute] >> " + widths + " >>"},
                // Named as the standard symbol faces with a style added:
                // those faces' built-in programs and codes.
                {6, "<< /Type /Font /Subtype /TrueType /BaseFont /Symbol,Italic " + widths + " >>"},
                {7, "<< /Type /Font /Subtype /Type1 /BaseFont /ABCDEF+ZapfDingbats-Bold " + widths +
                        " >>"},
                {9, "<< /Flags 4 /FontBBox [0 0 1000 1000] /StemV 80 >>"}});
  const auto& latin = fonts::substitution::StandardLatinGlyphNames();
  auto name_of = [&](const PDFFont& font, std::uint8_t code) {
    const std::uint8_t* cursor = &code;
    const std::uint64_t glyph = font.glyph_info()->NextGlyph(cursor, cursor + 1).glyph;
    return std::string(glyph < latin.size() && latin[glyph] ? latin[glyph] : "?");
  };
  const struct {
    std::int32_t font;
    const char* a;
    const char* b;
  } cases[] = {{2, "A", "B"}, {3, "A", "B"}, {4, "A", "B"}, {5, "e", "eacute"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.font);
    const std::shared_ptr<PDFFont> font = file.Font(c.font);
    ASSERT_TRUE(font->usable());
    EXPECT_TRUE(font->symbolic());
    EXPECT_EQ(font->program_source(), ProgramSource::kSubstitute);
    EXPECT_EQ(name_of(*font, 'A'), c.a);
    EXPECT_EQ(name_of(*font, 'B'), c.b);
    EXPECT_DOUBLE_EQ(font->glyph_info()->GetWidth('B'), 0.62);
  }
  for (const std::int32_t number : {6, 7}) {
    const std::shared_ptr<PDFFont> font = file.Font(number);
    ASSERT_TRUE(font->usable()) << number;
    EXPECT_EQ(font->program_source(), ProgramSource::kBuiltIn) << number;
  }
  const std::shared_ptr<PDFFont> symbol_font = file.Font(6);
  const auto* symbol = dynamic_cast<const TrueTypeOrType1PDFFont*>(symbol_font.get());
  ASSERT_NE(symbol, nullptr);
  EXPECT_EQ(symbol->standard_index(), 12);
}

TEST(SimplePdfFont, UnreadableProgramFallsToASubstituteEvenWhenSymbolic) {
  if (!HaveFaces()) GTEST_SKIP() << "fonts-urw-base35 missing";
  // A CFF whose Top DICT holds an entry without its operand.
  fonts::testing::CffBuilder cff;
  cff.top_dict = fonts::testing::DictOp(1203);
  const std::string program = cff.Build();
  mvk::transient_heap_scope scope;
  ASSERT_THROW(fonts::parsers::CFF(GetMorvaneContext(), fonts::testing::StoreOf(program), false),
               mvk::corrupt_data);
  FontPdf file({{2, "<< /Type /Font /Subtype /Type1 /BaseFont /ABCDEF+CondensedSans /FirstChar 65 "
                    "/LastChar 67 /Widths [500 550 0] /Encoding << /Differences [65 /e /eacute /C] >> "
                    "/FontDescriptor 3 0 R >>"},
                {3, "<< /Flags 4 /FontBBox [0 0 1000 1000] /StemV 80 /FontFile3 4 0 R >>"},
                {4, StreamObject(program, "/Subtype /Type1C")},
                // The same without an Encoding: StandardEncoding's names.
                {5, "<< /Type /Font /Subtype /Type1 /BaseFont /ABCDEF+CondensedSans /FirstChar 65 "
                    "/LastChar 65 /Widths [480] /FontDescriptor 3 0 R >>"}});
  const auto& latin = fonts::substitution::StandardLatinGlyphNames();
  auto name_of = [&](const PDFFont& font, std::uint8_t code) {
    const std::uint8_t* cursor = &code;
    const std::uint64_t glyph = font.glyph_info()->NextGlyph(cursor, cursor + 1).glyph;
    return std::string(glyph < latin.size() ? latin[glyph] : "?");
  };
  const std::shared_ptr<PDFFont> font = file.Font(2);
  EXPECT_TRUE(font->embedded_program_rejected());
  ASSERT_TRUE(font->usable());
  EXPECT_EQ(font->program_source(), ProgramSource::kSubstitute);
  EXPECT_EQ(name_of(*font, 'A'), "e");
  EXPECT_EQ(name_of(*font, 'B'), "eacute");
  // The PDF's widths place the glyphs, and the substitute draws them at
  // those widths.
  EXPECT_DOUBLE_EQ(font->glyph_info()->GetWidth('A'), 0.5);
  EXPECT_DOUBLE_EQ(font->glyph_info()->GetWidth('B'), 0.55);
  const std::uint8_t code = 'B';
  const std::uint8_t* cursor = &code;
  const std::uint64_t eacute = font->glyph_info()->NextGlyph(cursor, cursor + 1).glyph;
  EXPECT_EQ(font->GetFontProgram()->GetGlyphAdvance(eacute), 0.55);
  const std::shared_ptr<PDFFont> plain = file.Font(5);
  ASSERT_EQ(plain->program_source(), ProgramSource::kSubstitute);
  EXPECT_EQ(name_of(*plain, 'A'), "A");
}

TEST(SimplePdfFont, InstalledNameBecomesASystemFont) {
  if (!HaveFaces()) GTEST_SKIP() << "fonts-dejavu-core missing";
  FontPdf file({{2, "<< /Type /Font /Subtype /TrueType /BaseFont /DejaVuSans-Bold "
                     "/Encoding /WinAnsiEncoding >>"},
                 {3, "<< /Type /Font /Subtype /TrueType /BaseFont /DejaVuSans-Bold >>"}});
  const std::shared_ptr<PDFFont> font = file.Font(2);
  ASSERT_TRUE(font->usable());
  EXPECT_EQ(font->program_source(), ProgramSource::kSystem);
  // Glyph ids are Unicode values; widths the platform's advances.
  mvk::transient_heap_scope scope;
  const std::uint8_t code = 0x80;  // Euro in WinAnsi
  const std::uint8_t* cursor = &code;
  EXPECT_EQ(font->glyph_info()->NextGlyph(cursor, &code + 1).glyph, 0x20AC);
  EXPECT_GT(font->glyph_info()->GetWidth('W'), 0.9);
  // Without an Encoding the codes cannot be read as Unicode.
  EXPECT_NE(file.Font(3)->program_source(), ProgramSource::kSystem);
}

TEST(SimplePdfFont, CyrillicDifferencesNameDrawnFromThePlatformHelvetica) {
  if (!HaveFaces()) GTEST_SKIP() << "fonts-urw-base35 missing";
  FontPdf file({{2, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica "
                     "/Encoding << /BaseEncoding /WinAnsiEncoding /Differences [66 /afii10017] >> >>"}});
  const std::shared_ptr<PDFFont> font = file.Font();
  ASSERT_TRUE(font->usable());
  EXPECT_EQ(font->program_source(), ProgramSource::kComposite);
  const auto* composite = dynamic_cast<const CompositeStandardFont*>(font->GetFontProgram().get());
  ASSERT_TRUE(composite);
  EXPECT_FALSE(composite->FromSecondary('A'));
  EXPECT_TRUE(composite->FromSecondary('B'));
  // Without Widths: the standard width for Latin codes, the platform
  // advance (Nimbus Sans's Cyrillic A) for the other.
  EXPECT_DOUBLE_EQ(font->glyph_info()->GetWidth('A'), 0.667);
  EXPECT_NEAR(font->glyph_info()->GetWidth('B'), 0.667, 0.01);
  mvk::transient_heap_scope scope;
  fonts::GlyphOutline latin(TransientAllocator{&scope.heap()});
  fonts::GlyphOutline cyrillic(TransientAllocator{&scope.heap()});
  const Matrix at_12pt{0.012, 0, 0, -0.012, 0, 0};
  composite->GetGlyphOutline(latin, 'A', at_12pt, nullptr, nullptr);
  composite->GetGlyphOutline(cyrillic, 'B', at_12pt, nullptr, nullptr);
  EXPECT_GT(latin.size(), 4u);
  EXPECT_GT(cyrillic.size(), 4u);
}

TEST(PdfFontCache, OneFontPerDictionaryAndOneDefaultForAllThreads) {
  if (!HaveFaces()) GTEST_SKIP() << "fonts-urw-base35 missing";
  FontPdf file({{2, "<< /Type /Font /Subtype /Type1 /BaseFont /Times-Bold >>"},
                 {3, "<< /Type /Font /Subtype /Type0 /BaseFont /X >>"}});
  document::DocumentCaches caches(file.store());
  PDFFontCache& cache = GetPDFFontCache(caches);
  EXPECT_EQ(&cache, &GetPDFFontCache(caches));
  const auto font = cache.GetFont(file.Dict(2));
  EXPECT_EQ(font, cache.GetFont(file.Dict(2)));
  EXPECT_FALSE(font->cache_entry().expired());
  EXPECT_THROW(cache.GetFont(file.Dict(3)), mvk::corrupt_data);

  std::shared_ptr<const PDFFont> defaults[2];
  std::thread first([&] { defaults[0] = cache.GetDefaultFont(); });
  std::thread second([&] { defaults[1] = cache.GetDefaultFont(); });
  first.join();
  second.join();
  ASSERT_TRUE(defaults[0]);
  EXPECT_EQ(defaults[0], defaults[1]);
  EXPECT_TRUE(defaults[0]->usable());
}

}  // namespace
}  // namespace morvane::pdf::text
