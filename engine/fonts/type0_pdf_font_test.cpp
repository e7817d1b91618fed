#include "engine/fonts/type0_pdf_font.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "engine/fonts/cff.h"
#include "engine/fonts/pdf_font_cache.h"
#include "engine/fonts/system_fonts.h"
#include "engine/fonts/testing/cff_builder.h"
#include "engine/fonts/testing/sfnt_builder.h"
#include "engine/foundation/base/exceptions.h"
#include "engine/foundation/base/transient_heap_scope.h"
#include "engine/fonts/testing/pdf_font_files.h"
#include "tests/support/testing.h"

namespace morvane::pdf::text {
namespace {

// A Type 0 font (object 2) over a CIDFont (object 3) and its descriptor
// (object 4); extra objects from 5 on.
class Type0File {
 public:
  Type0File(const std::string& font_entries, const std::string& cid_font_entries,
            const std::string& descriptor_entries = "",
            std::map<std::int32_t, std::string> extra = {}) {
    extra[1] = "<< /Type /Catalog >>";
    extra[2] = "<< /Type /Font /Subtype /Type0 /BaseFont /F /DescendantFonts [3 0 R] " +
               font_entries + " >>";
    // Adobe-Identity and BaseFont /F unless the entries give their own.
    const bool own_system_info = cid_font_entries.find("/CIDSystemInfo") != std::string::npos;
    const bool own_name = cid_font_entries.find("/BaseFont") != std::string::npos;
    extra[3] = std::string("<< /Type /Font ") + (own_name ? "" : "/BaseFont /F ") +
               "/FontDescriptor 4 0 R " +
               std::string(own_system_info ? ""
                                           : "/CIDSystemInfo << /Registry (Adobe) /Ordering "
                                             "(Identity) /Supplement 0 >> ") +
               cid_font_entries + " >>";
    extra[4] = "<< /Type /FontDescriptor /Flags 4 /FontBBox [0 -100 1000 900] /Ascent 880 "
               "/Descent -120 " + descriptor_entries + " >>";
    store_ = store::testing::OpenStore(extra);
  }
  std::shared_ptr<PDFFont> Font() {
    return MakePDFFont(GetMorvaneContext(), store_->GetObject({2, 0}).AsDictionary());
  }

 private:
  std::unique_ptr<store::Store> store_;
};

// Decodes every code of the bytes.
std::vector<GlyphInfo::Glyph> Decode(const PDFFont& font, const std::vector<std::uint8_t>& bytes) {
  std::vector<GlyphInfo::Glyph> glyphs;
  const std::uint8_t* cursor = bytes.data();
  const std::uint8_t* end = bytes.data() + bytes.size();
  while (cursor < end) glyphs.push_back(font.glyph_info()->NextGlyph(cursor, end));
  return glyphs;
}

using testing::StreamObject;

TEST(CidWidths, WidthsAndVerticalMetrics) {
  const struct {
    const char* entries;
    std::vector<std::pair<std::uint64_t, double>> widths;
  } cases[] = {
      {"/W [1 [500 600] 5 7 700]", {{1, 0.5}, {2, 0.6}, {3, 1.0}, {5, 0.7}, {7, 0.7}, {8, 1.0}}},
      {"/W [1 [500.7]]", {{1, 0.5007}}},  // as written, not floored
      {"/DW 750.5 /W [2 2 100]", {{1, 0.7505}, {2, 0.1}}},
      // One entry, not four billion.
      {"/W [0 4294967295 500]", {{0, 0.5}, {4294967295ull, 0.5}, {4294967296ull, 1.0}}},
      // A later entry replaces the part of an earlier one it covers.
      {"/W [1 10 500 5 [600] 8 20 300 0 2 900]",
       {{0, 0.9}, {2, 0.9}, {3, 0.5}, {5, 0.6}, {6, 0.5}, {8, 0.3}, {20, 0.3}, {21, 1.0}}},
      {"/W [10 5 400]", {{5, 1.0}, {10, 1.0}}},
  };
  for (const auto& c : cases) {
    auto store = store::testing::OpenStore(
        {{1, "<< /Type /Catalog >>"}, {2, std::string("<< ") + c.entries + " >>"}});
    const CIDWidths widths(store->GetObject({2, 0}).AsDictionary());
    for (const auto& [cid, width] : c.widths)
      EXPECT_DOUBLE_EQ(widths.Width(cid), width) << c.entries << " CID " << cid;
    EXPECT_LE(widths.interval_count(), 8u) << c.entries;
  }

  auto store = store::testing::OpenStore(
      {{1, "<< /Type /Catalog >>"},
       {2, "<< /W2 [1 1 -1000.5 500 880 3 [-900 400 800 -800 300 700 -1]] >>"},
       {3, "<< /DW2 [900.7 -1100] >>"},
       {4, "<< /W [1 [500] 2 (x) 3 4 [600]] /W2 [1 1 -900 400 800 2 /a] >>"},
       {5, "<< /W [[] []] >>"},
       {6, "<< /DW /x >>"}});
  const CIDWidths w2(store->GetObject({2, 0}).AsDictionary());
  const CIDVerticalMetrics one = w2.GetVerticalMetrics(1, 0.5);
  EXPECT_DOUBLE_EQ(one.w1y, -1.0005);
  EXPECT_DOUBLE_EQ(one.vx, 0.5);
  EXPECT_DOUBLE_EQ(one.vy, 0.88);
  EXPECT_DOUBLE_EQ(w2.GetVerticalMetrics(4, 0.5).vy, 0.7);
  EXPECT_DOUBLE_EQ(w2.GetVerticalMetrics(5, 0.5).vy, 0.88);  // a partial triple is ignored
  const CIDVerticalMetrics fallback = w2.GetVerticalMetrics(9, 0.6);
  EXPECT_DOUBLE_EQ(fallback.vy, 0.88);
  EXPECT_DOUBLE_EQ(fallback.w1y, -1.0);
  EXPECT_DOUBLE_EQ(fallback.vx, 0.3);
  const CIDWidths dw2(store->GetObject({3, 0}).AsDictionary());
  EXPECT_DOUBLE_EQ(dw2.GetVerticalMetrics(1, 1).vy, 0.9007);  // as written
  EXPECT_DOUBLE_EQ(dw2.GetVerticalMetrics(1, 1).w1y, -1.1);
  // A malformed W or W2 entry ends its array; what came before stands.
  const CIDWidths cut(store->GetObject({4, 0}).AsDictionary());
  EXPECT_DOUBLE_EQ(cut.Width(1), 0.5);
  EXPECT_DOUBLE_EQ(cut.Width(4), 1.0);
  EXPECT_DOUBLE_EQ(cut.GetVerticalMetrics(1, 1).vy, 0.8);
  EXPECT_DOUBLE_EQ(cut.GetVerticalMetrics(2, 1).vy, 0.88);
  EXPECT_DOUBLE_EQ(CIDWidths(store->GetObject({5, 0}).AsDictionary()).Width(1), 1.0);
  EXPECT_THROW(CIDWidths(store->GetObject({6, 0}).AsDictionary()), mvk::corrupt_data);
}

TEST(Type0PdfFont, IdentityCodesAndTheSubstituteCid) {
  if (!testing::HaveFace(testing::kDejaVuSansFace)) GTEST_SKIP() << "fonts-dejavu-core missing";
  const std::string ttf = folivo::testing::ReadFile(testing::kDejaVuSansFace);
  // Embedded: CID 0 stays CID 0 (glyph 633 of an embedded font is arbitrary).
  Type0File embedded("/Encoding /Identity-H", "/Subtype /CIDFontType2 /W [65 [600]]",
                     "/FontFile2 5 0 R", {{5, StreamObject(ttf)}});
  const auto font = embedded.Font();
  ASSERT_TRUE(font->usable());
  EXPECT_EQ(font->program_source(), ProgramSource::kEmbedded);
  const auto glyphs = Decode(*font, {0x00, 0x41, 0x00});
  ASSERT_EQ(glyphs.size(), 2u);
  EXPECT_EQ(glyphs[0].glyph, 0x41u);
  EXPECT_DOUBLE_EQ(glyphs[0].width, 0.6);
  EXPECT_EQ(glyphs[1].glyph, 0u);
  EXPECT_DOUBLE_EQ(glyphs[1].width, 1.0);

  // A CIDToGIDMap stream: CID 1 is glyph 7, CID 2 past its end glyph 0.
  Type0File mapped("/Encoding /Identity-H", "/Subtype /CIDFontType2 /CIDToGIDMap 6 0 R",
                   "/FontFile2 5 0 R",
                   {{5, StreamObject(ttf)}, {6, StreamObject(std::string("\x00\x03\x00\x07", 4))}});
  const auto by_map = Decode(*mapped.Font(), {0, 1, 0, 2});
  EXPECT_EQ(by_map[0].glyph, 7u);
  EXPECT_EQ(by_map[1].glyph, 0u);
}

// The outline points the font's program gives a glyph at 100 units a side.
std::size_t OutlinePointCount(const PDFFont& font, std::uint64_t glyph) {
  mvk::transient_heap_scope scope;
  fonts::GlyphOutline points(TransientAllocator{&scope.heap()});
  font.GetFontProgram()->GetGlyphOutline(points, glyph, {100, 0, 0, -100, 0, 0}, nullptr, nullptr);
  return points.size();
}

TEST(Type0PdfFont, EmbeddedCidKeyedCffFindsItsGlyphsThroughTheCharsetUnlessWrapped) {
  using namespace fonts::testing;
  const std::string square = CsInt(0) + CsInt(0) + CsOp(21) + CsInt(500) + CsOp(6) +
                             CsInt(500) + CsOp(7) + CsInt(-500) + CsOp(6) + CsOp(14);
  CffBuilder cff;
  cff.cid = true;
  cff.fd_dicts = {""};
  cff.fd_privates = {""};
  cff.fd_select = std::string{3, 0, 1, 0, 0, 0, 0, 3};
  // Glyph 1 (a square) is CID 10, glyph 2 (empty) CID 11.
  cff.char_strings = {CsOp(14), square, CsOp(14)};
  cff.charset = std::string{2, 0, 10, 0, 1};
  Type0File file("/Encoding /Identity-H", "/Subtype /CIDFontType0", "/FontFile3 5 0 R",
                 {{5, StreamObject(cff.Build(), "/Subtype /CIDFontType0C")}});
  const auto font = file.Font();
  ASSERT_EQ(font->program_source(), ProgramSource::kEmbedded);
  const auto glyphs = Decode(*font, {0, 10, 0, 11, 0, 1});
  ASSERT_EQ(glyphs.size(), 3u);
  EXPECT_EQ(glyphs[0].glyph, 10u);  // the CID: the program maps it
  EXPECT_GT(OutlinePointCount(*font, glyphs[0].glyph), 3u);
  EXPECT_EQ(OutlinePointCount(*font, glyphs[1].glyph), 0u);
  // CID 1 is in no charset range: .notdef, not glyph 1.
  EXPECT_EQ(OutlinePointCount(*font, glyphs[2].glyph), 0u);

  // The same program inside an OpenType wrapper: CIDs are glyph indexes
  // (CID 1 the square, CID 10 past the glyphs .notdef).
  const std::string table = cff.Build();
  Bytes wrapper;
  wrapper.raw("OTTO").u16(1).u16(16).u16(0).u16(0);
  wrapper.raw("CFF ").u32(0).u32(28).u32(static_cast<std::uint32_t>(table.size()));
  Type0File wrapped("/Encoding /Identity-H", "/Subtype /CIDFontType0", "/FontFile3 5 0 R",
                    {{5, StreamObject(wrapper.data + table, "/Subtype /OpenType")}});
  const auto opentype = wrapped.Font();
  ASSERT_EQ(opentype->program_source(), ProgramSource::kEmbedded);
  const auto by_index = Decode(*opentype, {0, 1, 0, 10});
  EXPECT_GT(OutlinePointCount(*opentype, by_index[0].glyph), 3u);
  EXPECT_EQ(OutlinePointCount(*opentype, by_index[1].glyph), 0u);

  // A name-keyed program under a CIDFont takes CIDs as glyph indexes.
  CffBuilder bare;
  bare.char_strings = {CsOp(14), square};
  Type0File name_keyed("/Encoding /Identity-H", "/Subtype /CIDFontType0", "/FontFile3 5 0 R",
                       {{5, StreamObject(bare.Build(), "/Subtype /Type1C")}});
  const auto bare_font = name_keyed.Font();
  ASSERT_EQ(bare_font->program_source(), ProgramSource::kEmbedded);
  EXPECT_GT(OutlinePointCount(*bare_font, Decode(*bare_font, {0, 1})[0].glyph), 3u);
}

TEST(Type0PdfFont, EncodingsAndUnusableFonts) {
  const std::string japan1 =
      "/CIDSystemInfo << /Registry (Adobe) /Ordering (Japan1) /Supplement 6 >>";
  Type0File unknown_cmap("/Encoding /NoSuchCMap", "/Subtype /CIDFontType0");
  EXPECT_FALSE(unknown_cmap.Font()->usable());
  // UniJIS-UCS2-H with another registry: found by searching every collection.
  Type0File other_registry("/Encoding /UniJIS-UCS2-H", "/Subtype /CIDFontType0");
  const auto font = other_registry.Font();
  EXPECT_EQ(dynamic_cast<const Type0PDFFont&>(*font).collection(), 0);
  ASSERT_TRUE(font->glyph_info());
  EXPECT_FALSE(dynamic_cast<const Type0GlyphInfo&>(*font->glyph_info()).identity());
  // Structural faults.
  Type0File bad_encoding("/Encoding 5", "/Subtype /CIDFontType0");
  EXPECT_THROW(bad_encoding.Font(), mvk::corrupt_data);
  Type0File no_system_info("/Encoding /Identity-H", "/CIDSystemInfo null");
  EXPECT_THROW(no_system_info.Font(), mvk::corrupt_data);
  Type0File bad_map("/Encoding /Identity-H", "/Subtype /CIDFontType2 /CIDToGIDMap 5");
  EXPECT_THROW(bad_map.Font(), mvk::corrupt_data);
  // Vertical metrics reach the glyph steps of Identity-V.
  Type0File vertical("/Encoding /Identity-V", "/Subtype /CIDFontType0 /W [1 [500]] " + japan1);
  const auto steps = Decode(*vertical.Font(), {0, 1});
  EXPECT_DOUBLE_EQ(steps[0].vy, 0.88);
  EXPECT_DOUBLE_EQ(steps[0].w1y, -1.0);
  EXPECT_DOUBLE_EQ(steps[0].vx, 0.25);
}

TEST(Type0PdfFont, NotEmbeddedStandardAliasDrawsFromItsPlatformFace) {
  if (!testing::HaveFace(testing::kNimbusSansFace)) GTEST_SKIP() << "fonts-urw-base35 missing";
  // "Arial,Bold" is not installed under that name: Helvetica-Bold's face
  // stands in, not plain Helvetica.
  const std::string entries = "/Subtype /CIDFontType2";
  for (const auto& [name, face] : {std::pair{"/Arial,Bold", "NimbusSans-Bold"},
                                   std::pair{"/Arial", "NimbusSans-Regular"},
                                   std::pair{"/NoSuchFont", "NimbusSans-Regular"}}) {
    Type0File named("/Encoding /Identity-H", entries + " /BaseFont " + name);
    const auto font = named.Font();
    ASSERT_EQ(font->program_source(), ProgramSource::kSystem) << name;
    const auto& system = dynamic_cast<const SystemFont&>(*font->GetFontProgram());
    EXPECT_EQ(system.platform().face().face().postscript_name, face) << name;
  }
  // Without a ToUnicode stream each two-byte code is the Unicode value the
  // face is asked for (it was split in two, and nothing was drawn).
  Type0File plain("/Encoding /Identity-H /ToUnicode /Identity-H", entries);
  const auto glyphs = Decode(*plain.Font(), {0x00, 0x55, 0x01, 0x1B});
  ASSERT_EQ(glyphs.size(), 2u);
  EXPECT_EQ(glyphs[0].glyph, 0x55u);
  EXPECT_EQ(glyphs[1].glyph, 0x11Bu);
}

TEST(Type0PdfFont, NotEmbeddedNarrowNamesDrawFromANarrowFace) {
  if (!testing::HaveFace(testing::kNimbusSansFace)) GTEST_SKIP() << "fonts-urw-base35 missing";
  // Liberation Sans Narrow where fonts-liberation is installed, else the
  // Nimbus Sans Narrow face that comes with the built-in faces; never the
  // regular sans, whose glyphs would crowd a narrow face's advances.
  const bool liberation = IsInstalledFontName("LiberationSansNarrow");
  const struct {
    const char* name;
    const char* liberation;
    const char* nimbus;
  } cases[] = {
      {"/ArialNarrow", "LiberationSansNarrow", "NimbusSansNarrow-Regular"},
      {"/Arial#20Narrow,Bold", "LiberationSansNarrow-Bold", "NimbusSansNarrow-Bold"},
      {"/Arial-NarrowBoldItalic", "LiberationSansNarrow-BoldItalic",
       "NimbusSansNarrow-BoldOblique"},
      {"/Helvetica-Condensed-Oblique", "LiberationSansNarrow-Italic", "NimbusSansNarrow-Oblique"},
      {"/UniversCond", "LiberationSansNarrow", "NimbusSansNarrow-Regular"},
      {"/FuturaCompressed-Bold", "LiberationSansNarrow-Bold", "NimbusSansNarrow-Bold"},
      // An installed name is drawn as itself; a name that says nothing of
      // width keeps the regular sans.
      {"/NimbusSansNarrow-Bold", "NimbusSansNarrow-Bold", "NimbusSansNarrow-Bold"},
      {"/Secondary-Bold", "NimbusSans-Regular", "NimbusSans-Regular"},
  };
  for (const auto& c : cases) {
    Type0File named("/Encoding /Identity-H", std::string("/Subtype /CIDFontType2 /BaseFont ") +
                                                 c.name);
    const auto font = named.Font();
    ASSERT_EQ(font->program_source(), ProgramSource::kSystem) << c.name;
    const auto& system = dynamic_cast<const SystemFont&>(*font->GetFontProgram());
    EXPECT_EQ(system.platform().face().face().postscript_name,
              liberation ? c.liberation : c.nimbus)
        << c.name;
  }
}

TEST(Type0PdfFont, NotEmbeddedJapan1DrawsFromThePlatformByUnicode) {
  if (!testing::HaveFace(testing::kNotoSansCjkFile))
    GTEST_SKIP() << "fonts-noto-cjk missing";
  Type0File file("/Encoding /Identity-H",
                 "/Subtype /CIDFontType0 "
                 "/CIDSystemInfo << /Registry (Adobe) /Ordering (Japan1) /Supplement 6 >>");
  const auto font = file.Font();
  ASSERT_TRUE(font->usable());
  EXPECT_EQ(font->program_source(), ProgramSource::kCjk);
  // Japan1 CID 34 is "A"; CID 843 is hiragana "a"; CID 0 is drawn as the
  // ideographic space (CID 633). CID 13839 is U+2000B, a surrogate pair in
  // the UCS-2 CMap (its high half alone drew nothing), and CID 13824 is
  // U+9075 followed by a variation selector.
  const auto glyphs = Decode(*font, {0, 34, 0x03, 0x4B, 0, 0, 0x36, 0x0F, 0x36, 0x00});
  ASSERT_EQ(glyphs.size(), 5u);
  EXPECT_EQ(glyphs[0].glyph, 0x41u);
  EXPECT_EQ(glyphs[1].glyph, 0x3042u);
  EXPECT_EQ(glyphs[2].glyph, 0x3000u);
  EXPECT_EQ(glyphs[3].glyph, 0x2000Bu);
  EXPECT_EQ(glyphs[4].glyph, 0x9075u);
  for (const std::size_t i : {1, 3}) {
    mvk::transient_heap_scope scope;
    fonts::GlyphOutline points(TransientAllocator{&scope.heap()});
    font->GetFontProgram()->GetGlyphOutline(points, glyphs[i].glyph, {20, 0, 0, -20, 0, 0},
                                            nullptr, nullptr);
    EXPECT_GT(points.size(), 4u) << i;
  }
}

TEST(Type0PdfFont, CidFontWithoutDescriptorDrawsFromItsCollection) {
  if (!testing::HaveFace(testing::kNotoSansCjkFile)) GTEST_SKIP() << "fonts-noto-cjk missing";
  testing::FontPdf file(
      {{2, "<< /Type /Font /Subtype /Type0 /BaseFont /MS-Mincho /Encoding /90ms-RKSJ-H "
           "/DescendantFonts [3 0 R] >>"},
       {3, "<< /Type /Font /Subtype /CIDFontType2 /BaseFont /MS-Mincho /CIDSystemInfo "
           "<< /Registry (Adobe) /Ordering (Japan1) /Supplement 2 >> /DW 1000 >>"}});
  const auto font = file.Font();
  ASSERT_TRUE(font->usable());
  EXPECT_EQ(font->program_source(), ProgramSource::kCjk);
  EXPECT_FALSE(font->symbolic());
  // Shift-JIS 82 B1 is hiragana "ko", 90 A2 the ideograph "world".
  const auto glyphs = Decode(*font, {0x82, 0xB1, 0x90, 0xA2});
  ASSERT_EQ(glyphs.size(), 2u);
  EXPECT_EQ(glyphs[0].glyph, 0x3053u);
  EXPECT_EQ(glyphs[1].glyph, 0x4E16u);
  EXPECT_DOUBLE_EQ(glyphs[0].width, 1.0);
  double ascent = 0, descent = 0;
  font->GetAscentDescent(ascent, descent);
  EXPECT_EQ(ascent, 850);
  EXPECT_EQ(descent, -300);
  const Rectangle box = font->GetFontBBox();
  EXPECT_GT(box.width, 900);
  EXPECT_GT(box.height, 900);
}

}  // namespace
}  // namespace morvane::pdf::text
