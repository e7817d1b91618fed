#include "engine/fonts/cff.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/fonts/testing/cff_builder.h"
#include "engine/foundation/base/exceptions.h"
#include "engine/foundation/base/transient_heap_scope.h"
#include "tests/support/testing.h"

namespace morvane::fonts::parsers {
namespace {

using testing::CffBuilder;
using testing::CffIndexBytes;
using testing::CsOp;
using testing::DictInt;
using testing::DictOp;
using testing::DictReal;
using testing::StoreOf;

std::unique_ptr<CFF> LoadCff(const std::string& bytes, bool glyph_index_is_cid = false) {
  return std::make_unique<CFF>(GetMorvaneContext(), StoreOf(bytes), glyph_index_is_cid);
}

// Glyphs .notdef, A, B, C with a format 0 charset.
CffBuilder FourGlyphs() {
  CffBuilder b;
  b.char_strings = {CsOp(14), CsOp(14), CsOp(14), CsOp(14)};
  b.charset = std::string{0, 0, 34, 0, 35, 0, 36};
  return b;
}

// A CID-keyed font: ROS, two FDs, charset and FDSelect.
CffBuilder CidFont() {
  CffBuilder b;
  b.cid = true;
  b.char_strings.assign(5, CsOp(14));
  b.fd_dicts = {"", DictReal("0.0005") + DictInt(0) + DictInt(0) + DictReal("0.0005") + DictInt(0) +
                        DictInt(0) + DictOp(1207)};
  b.fd_privates = {DictInt(-15) + DictInt(15) + DictOp(6), ""};
  // Format 3: glyphs 0-1 FD 0, an empty range at 2, glyphs 2-4 FD 1.
  b.fd_select = std::string{3, 0, 3, 0, 0, 0, 0, 2, 0, 0, 2, 1, 0, 5};
  return b;
}

class CffTest : public ::testing::Test {
 protected:
  mvk::transient_heap_scope scope_;
};

TEST_F(CffTest, NameKeyedFontWithItsDefaults) {
  auto font = LoadCff(FourGlyphs().Build());
  EXPECT_FALSE(font->is_cid());
  EXPECT_EQ(font->GetGlyphCount(), 4u);
  EXPECT_EQ(font->GetGlyphAccess(), GlyphAccess::kByName);
  EXPECT_EQ(font->GetFontMatrix(), (Matrix{0.001, 0, 0, 0.001, 0, 0}));
  EXPECT_TRUE(font->HasOutlines());
  const char* const* names = font->GetGlyphNames();
  ASSERT_NE(names, nullptr);
  EXPECT_STREQ(names[0], ".notdef");
  EXPECT_STREQ(names[1], "A");
  EXPECT_STREQ(names[3], "C");
  const CffFontDict& dict = font->font_dicts()[0];
  EXPECT_EQ(dict.blue_scale, 0.039625);
  EXPECT_EQ(dict.blue_shift, 7);
  EXPECT_EQ(dict.flags & 1, 1u);  // an empty Private DICT
  EXPECT_EQ(font->top_dict().underline_position, -100);
  // Encoding absent: the Standard Encoding.
  const char* const* encoding = font->GetBuiltInEncoding();
  EXPECT_STREQ(encoding[65], "A");
  EXPECT_STREQ(encoding[32], "space");
  EXPECT_STREQ(encoding[1], ".notdef");
  EXPECT_EQ(font->GetStandardEncodingGlyph(66), 2u);  // B
  EXPECT_EQ(font->GetStandardEncodingGlyph(97), 0u);  // a: not in the font
  EXPECT_EQ(font->GetStandardEncodingGlyph(252), 0u);
  EXPECT_EQ(font->GetCodeToGlyphMap(0, false, nullptr), nullptr);
}

TEST_F(CffTest, DictRealsKeepNineFractionDigits) {
  struct Case {
    const char* text;
    double value;
  } cases[] = {
      {"1.2345678901", 1.23456789},  // the dropped 1 does not round up
      {"0.0000000005", 0.000000001},  // the dropped 5 rounds the kept fraction up
      {"1.5e3", 1500},
      {"-2.5e-2", -0.025},
      {"0.039625", 0.039625},
      {"7", 7},
  };
  for (const Case& c : cases) {
    CffBuilder b;
    b.private_dict = DictReal(c.text) + DictOp(1209);  // BlueScale
    auto font = LoadCff(b.Build());
    EXPECT_NEAR(font->font_dicts()[0].blue_scale, c.value, 1e-15) << c.text;
  }
  // A huge exponent ends at infinity instead of counting to it.
  CffBuilder huge;
  huge.private_dict = std::string{30, char(0x1b), char(0x99), char(0x99), char(0x99), char(0x9f)} +
                      DictOp(1209);
  EXPECT_TRUE(std::isinf(LoadCff(huge.Build())->font_dicts()[0].blue_scale));
}

TEST_F(CffTest, MalformedDictsAreCorrupt) {
  // In the Top DICT: a program of another kind or one drawn from what this
  // reader does not have, and an entry without its operand.
  const std::string cases[] = {
      DictInt(1) + DictOp(1206),  // CharstringType 1
      DictInt(1) + DictOp(1220),  // SyntheticBase
      DictInt(1) + DictOp(1224),  // multiple master
      DictOp(1203),               // UnderlinePosition with nothing to pop
  };
  for (const std::string& top_dict : cases) {
    CffBuilder b;
    b.top_dict = top_dict;
    EXPECT_THROW(LoadCff(b.Build()), mvk::corrupt_data) << folivo::testing::Hex(top_dict);
  }
  // 49 operands overflow the operand stack; 48 do not.
  std::string operands;
  for (int i = 0; i < 48; ++i) operands += char(139);
  CffBuilder fits;
  fits.top_dict = operands + DictOp(5);
  EXPECT_NO_THROW(LoadCff(fits.Build()));
  CffBuilder overflow;
  overflow.top_dict = operands + char(139) + DictOp(5);
  EXPECT_THROW(LoadCff(overflow.Build()), mvk::corrupt_data);
}

// A reserved operator (22-27, 31, 255, an unassigned escape) in any DICT is
// passed over with its operands, and the entries after it are read, as
// both peers read such programs; operand bytes of those values (inside a
// 28, 29 or 30 number) are operands. A Private DICT takes its own entries
// alone: CharStrings, charset and ROS there change nothing.
TEST_F(CffTest, ReservedOperatorsLoseOnlyTheirEntries) {
  const std::string reserved[] = {
      std::string(1, char(22)), std::string(1, char(23)),  std::string(1, char(24)),
      std::string(1, char(25)), std::string(1, char(26)),  std::string(1, char(27)),
      std::string(1, char(31)), std::string(1, char(255)), DictOp(1250)};
  for (const std::string& op : reserved) {
    SCOPED_TRACE(folivo::testing::Hex(op));
    // Its operand is dropped: BlueValues takes the two after it alone.
    const std::string in_private =
        DictInt(-20) + op + DictInt(-10) + DictInt(10) + DictOp(6) + op + DictInt(88) + DictOp(10);
    CffBuilder name_keyed = FourGlyphs();
    name_keyed.top_dict = DictInt(7) + op + DictInt(-150) + DictOp(1203) + op;
    name_keyed.private_dict = in_private;
    std::unique_ptr<CFF> font;
    ASSERT_NO_THROW(font = LoadCff(name_keyed.Build()));
    EXPECT_EQ(font->top_dict().underline_position, -150);
    const CffFontDict& dict = font->font_dicts()[0];
    ASSERT_EQ(dict.blue_value_count, 2);
    EXPECT_EQ(dict.blue_values[0], -10);
    EXPECT_EQ(dict.std_hw, 88);
    // The same in a CID-keyed font's FDArray: its font DICTs and their
    // Private DICTs.
    CffBuilder cid = CidFont();
    cid.fd_dicts[1] = op + cid.fd_dicts[1] + op;
    cid.fd_privates[1] = in_private;
    ASSERT_NO_THROW(font = LoadCff(cid.Build()));
    EXPECT_EQ(font->font_dicts()[1].font_matrix, (Matrix{0.0005, 0, 0, 0.0005, 0, 0}));
    EXPECT_EQ(font->font_dicts()[1].blue_value_count, 2);
    EXPECT_EQ(font->font_dicts()[1].std_hw, 88);
  }
  // Numbers whose bytes are reserved operators': 22 after 28, 0x1bff
  // after 29, and reals of nibbles 1 6 1 (the bytes 22 and 31) and of none
  // (the byte 255, zero).
  CffBuilder numbers = FourGlyphs();
  numbers.private_dict =
      std::string{28, 0, 22} + DictOp(10) + std::string{29, 0, 0, 0x1b, char(0xff)} + DictOp(11) +
      std::string{30, 0x16, 0x1f} + DictOp(1211) + std::string{30, char(0xff)} + DictOp(1209);
  std::unique_ptr<CFF> font;
  ASSERT_NO_THROW(font = LoadCff(numbers.Build()));
  const CffFontDict& dict = font->font_dicts()[0];
  EXPECT_EQ(dict.std_hw, 22);
  EXPECT_EQ(dict.std_vw, 0x1bff);
  EXPECT_EQ(dict.blue_fuzz, 161);
  EXPECT_EQ(dict.blue_scale, 0);
  // Ignored operators leave the font usable; other DICTs' entries in a
  // Private DICT are passed over.
  CffBuilder others = FourGlyphs();
  others.private_dict = DictInt(3) + DictOp(1240) + DictInt(1) + DictInt(2) + DictOp(14) +
                        DictInt(0) + DictOp(17) + DictInt(0) + DictOp(15) + DictInt(0) +
                        DictInt(0) + DictInt(0) + DictOp(1230) + DictInt(2) + DictOp(1206) +
                        DictInt(60) + DictOp(10);
  ASSERT_NO_THROW(font = LoadCff(others.Build()));
  EXPECT_FALSE(font->is_cid());
  EXPECT_EQ(font->GetGlyphCount(), 4u);
  EXPECT_STREQ(font->GetGlyphNames()[3], "C");
  EXPECT_EQ(font->font_dicts()[0].std_hw, 60);
}

// A Private DICT that cannot be read (a real running past its end, lenIV
// other than -1, an entry without its operand, 49 operands, Subrs past the
// data) loses its hints, widths and local Subrs, never the program: the
// glyphs come from the Top DICT's CharStrings and charset, as both peers
// draw them. In a CID-keyed font the other font DICTs keep theirs.
TEST_F(CffTest, UnreadablePrivateDictsLoseOnlyTheirHints) {
  const std::string square = CsInt(0) + CsInt(0) + CsOp(21) + CsInt(500) + CsOp(6) + CsInt(500) +
                             CsOp(7) + CsInt(-500) + CsOp(6) + CsOp(14);
  std::string operands;
  for (int i = 0; i < 49; ++i) operands += char(139);
  const std::string cases[] = {
      std::string{30, char(0x11)},  // runs past the end
      DictInt(0) + DictOp(1216),    // lenIV 0
      DictOp(10),                   // StdHW with nothing to pop
      operands + DictOp(6),
      DictInt(1 << 20) + DictOp(19),  // Subrs past the data
  };
  const std::string hints =
      DictInt(-20) + DictInt(20) + DictOp(6) + DictInt(88) + DictOp(10) + DictInt(300) + DictOp(20);
  for (const std::string& damage : cases) {
    SCOPED_TRACE(folivo::testing::Hex(damage));
    CffBuilder b = FourGlyphs();
    b.char_strings = {CsOp(14), square, square, square};
    b.private_dict = hints + damage;
    b.local_subrs = {CsOp(11)};
    std::unique_ptr<CFF> font;
    ASSERT_NO_THROW(font = LoadCff(b.Build()));
    const CffFontDict& dict = font->font_dicts()[0];
    EXPECT_EQ(dict.blue_value_count, 0);
    EXPECT_EQ(dict.std_hw, -1);
    EXPECT_EQ(dict.default_width_x, 0);
    EXPECT_EQ(dict.local_subrs.count, 0u);
    EXPECT_EQ(font->GetGlyphCount(), 4u);
    EXPECT_STREQ(font->GetGlyphNames()[2], "B");
    GlyphOutline points(TransientAllocator{&scope_.heap()});
    EXPECT_NO_THROW(font->GetGlyphOutline(points, 2, Matrix{}, nullptr, nullptr));
    EXPECT_GT(points.size(), 0u);

    CffBuilder cid = CidFont();
    cid.fd_privates[1] = hints + damage;
    ASSERT_NO_THROW(font = LoadCff(cid.Build()));
    EXPECT_EQ(font->font_dicts()[0].blue_value_count, 2);
    EXPECT_EQ(font->font_dicts()[1].blue_value_count, 0);
    EXPECT_EQ(font->font_dicts()[1].std_hw, -1);
    EXPECT_EQ(font->font_dicts()[1].font_matrix, (Matrix{0.0005, 0, 0, 0.0005, 0, 0}));
  }
}

// An entry whose operand is malformed, or a fraction where an integer is
// wanted, is passed over: its default stands and the entries after it are
// read (both peers draw such programs). Reals without digits are zero.
TEST_F(CffTest, MalformedOperandsLoseOnlyTheirEntry) {
  constexpr double kDefault = 0.039625;  // BlueScale's
  const struct {
    std::string entry;
    double blue_scale;
    int force_bold;
  } cases[] = {
      {std::string{30, char(0x1a), char(0xa1), char(0xff)} + DictOp(1209), kDefault, 0},  // 2 points
      {std::string{30, char(0x1b), char(0x2b), char(0x1f)} + DictOp(1209), kDefault, 0},  // 2 Es
      {std::string{30, char(0x1d), char(0xff)} + DictOp(1209), kDefault, 0},  // nibble d
      {std::string{30, char(0x1e), char(0xff)} + DictOp(1209), kDefault, 0},  // minus not first
      {std::string{30, char(0xff)} + DictOp(1209), 0, 0},                // no digits at all
      {std::string{30, char(0xaf)} + DictOp(1209), 0, 0},                // a point alone
      {std::string{30, char(0xea), char(0xff)} + DictOp(1209), 0, 0},    // minus and point
      {DictReal("1.5") + DictOp(1214), kDefault, 0},  // ForceBold takes an integer,
      {DictReal("1.0") + DictOp(1214), kDefault, 1},  // which a whole real is
      {std::string{30, char(0xaf)} + DictOp(1214), kDefault, 0},
  };
  for (const auto& c : cases) {
    CffBuilder b;
    b.private_dict = c.entry + DictInt(-20) + DictInt(20) + DictOp(6) + DictInt(88) + DictOp(10);
    std::unique_ptr<CFF> font;
    ASSERT_NO_THROW(font = LoadCff(b.Build())) << folivo::testing::Hex(c.entry);
    const CffFontDict& dict = font->font_dicts()[0];
    EXPECT_NEAR(dict.blue_scale, c.blue_scale, 1e-12) << folivo::testing::Hex(c.entry);
    EXPECT_EQ(dict.force_bold, c.force_bold) << folivo::testing::Hex(c.entry);
    EXPECT_EQ(dict.blue_value_count, 2) << folivo::testing::Hex(c.entry);
    EXPECT_EQ(dict.std_hw, 88) << folivo::testing::Hex(c.entry);
  }
}

TEST_F(CffTest, DeltaArraysKeepTheirFirstEntriesAsAbsoluteValues) {
  std::string sixteen;
  for (int i = 0; i < 16; ++i) sixteen += DictInt(i == 0 ? -20 : 10);
  CffBuilder b;
  b.private_dict = sixteen + DictOp(6) + DictInt(-250) + DictInt(20) + DictOp(7) +
                   DictInt(50) + DictInt(30) + DictInt(40) + DictOp(1212);
  auto font = LoadCff(b.Build());
  const CffFontDict& dict = font->font_dicts()[0];
  ASSERT_EQ(dict.blue_value_count, 14);
  EXPECT_EQ(dict.blue_values[0], -20);
  EXPECT_EQ(dict.blue_values[1], -10);
  EXPECT_EQ(dict.blue_values[13], 110);
  EXPECT_EQ(dict.flags & 1, 1u);
  ASSERT_EQ(dict.other_blue_count, 2);
  EXPECT_EQ(dict.other_blues[1], -230);
  ASSERT_EQ(dict.stem_snap_h_count, 3);
  EXPECT_EQ(dict.stem_snap_h[2], 120);
}

TEST_F(CffTest, FontBoxIsWidenedToHoldTheUnitSquareCore) {
  struct Case {
    std::string dict;
    Rectangle box;
  } cases[] = {
      {DictInt(0) + DictInt(0) + DictInt(500) + DictInt(700) + DictOp(5), {-0.25, -0.25, 1.0, 1.0}},
      {DictInt(-300) + DictInt(-300) + DictInt(1200) + DictInt(900) + DictOp(5), {-0.3, -0.3, 1.5, 1.2}},
      // A FontMatrix other than the default transforms the box.
      {DictInt(-400) + DictInt(-400) + DictInt(2000) + DictInt(2000) + DictOp(5) +
           DictReal("0.0005") + DictInt(0) + DictInt(0) + DictReal("0.0005") + DictInt(0) +
           DictInt(0) + DictOp(1207),
       {-0.25, -0.25, 1.25, 1.25}},
  };
  for (const Case& c : cases) {
    CffBuilder b;
    b.top_dict = c.dict;
    const Rectangle box = LoadCff(b.Build())->GetFontBBox();
    EXPECT_NEAR(box.x, c.box.x, 1e-12);
    EXPECT_NEAR(box.y, c.box.y, 1e-12);
    EXPECT_NEAR(box.width, c.box.width, 1e-12);
    EXPECT_NEAR(box.height, c.box.height, 1e-12);
  }
}

TEST_F(CffTest, StructuralFaultsAreCorrupt) {
  const std::string good = FourGlyphs().Build();
  ASSERT_NO_THROW(LoadCff(good));
  // Two fonts in the Name INDEX.
  {
    CffBuilder b = FourGlyphs();
    b.names = {"A", "B"};
    EXPECT_THROW(LoadCff(b.Build()), mvk::corrupt_data);
  }
  // Major version 2.
  {
    std::string bytes = good;
    bytes[0] = 2;
    EXPECT_THROW(LoadCff(bytes), mvk::corrupt_data);
  }
  // Offset size 5 in the Name INDEX.
  {
    std::string bytes = good;
    bytes[6] = 5;
    EXPECT_THROW(LoadCff(bytes), mvk::corrupt_data);
  }
  // A truncated file.
  EXPECT_THROW(LoadCff(good.substr(0, good.size() - 3)), mvk::corrupt_data);
  EXPECT_THROW(LoadCff(""), mvk::corrupt_data);
  // No CharStrings, an empty CharStrings INDEX, no Private DICT.
  {
    std::string bytes = std::string{1, 0, 4, 4} + CffIndexBytes({"X"}) +
                        CffIndexBytes({DictInt(0) + DictInt(0) + DictOp(18)}) + CffIndexBytes({}) +
                        CffIndexBytes({});
    EXPECT_THROW(LoadCff(bytes), mvk::corrupt_data);
  }
}

// A CharStrings INDEX whose last offset claims gigabytes (offset size 4)
// is refused when it is read: nothing is ever sized from it. Offsets
// between that run backwards, past the INDEX or from a first offset other
// than 1 lose only the entries they bound, as the peers read such fonts:
// the font loads and its other charstrings stay whole.
TEST_F(CffTest, IndexOffsetsAreCheckedWhenRead) {
  const std::string square = CsInt(0) + CsInt(0) + CsOp(21) + CsInt(500) + CsOp(6) +
                             CsInt(500) + CsOp(7) + CsInt(-500) + CsOp(6) + CsOp(14);
  CffBuilder b = FourGlyphs();
  b.char_strings = {CsOp(14), square, square, square};
  b.char_strings_offset_size = 4;
  const std::string bytes = b.Build();
  const std::string cs = CffIndexBytes(b.char_strings, 4);
  const std::size_t at = bytes.find(cs);
  ASSERT_NE(at, std::string::npos);
  ASSERT_NO_THROW(LoadCff(bytes));
  auto with_index = [&](const std::string& index) {
    return bytes.substr(0, at) + index + bytes.substr(at + cs.size());
  };
  std::string decreasing = cs;
  decreasing[3 + 4 * 2 + 3] = 0;  // offset[2] = 0: below offset[1] and below 1
  std::string beyond = cs;
  beyond[3 + 4 * 2 + 2] = 0x10;  // offset[2] past the last offset
  std::string first_not_one = cs;
  first_not_one[3 + 3] = 2;  // entry 0 starts a byte late
  const struct {
    const char* what;
    const std::string& index;
    std::vector<std::uint64_t> lengths;  // of entries 0 to 3
  } cases[] = {
      {"offsets in order", cs, {1, square.size(), square.size(), square.size()}},
      {"an offset below the one before", decreasing, {1, 0, 0, square.size()}},
      {"an offset past the end", beyond, {1, 0, 0, square.size()}},
      {"a first offset of 2", first_not_one, {0, square.size(), square.size(), square.size()}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string file = with_index(c.index);
    std::unique_ptr<CFF> font;
    ASSERT_NO_THROW(font = LoadCff(file));
    CffReader reader(scope_.heap(), StoreOf(file));
    for (std::uint32_t g = 0; g < 4; ++g)
      EXPECT_EQ(font->GetCharStringEntry(reader, g).length, c.lengths[g]) << "glyph " << g;
    // A lost charstring draws nothing; its neighbours draw.
    for (std::uint32_t g = 1; g < 4; ++g) {
      GlyphOutline points(TransientAllocator{&scope_.heap()});
      EXPECT_NO_THROW(font->GetGlyphOutline(points, g, Matrix{}, nullptr, nullptr));
      EXPECT_EQ(points.size() > 0, c.lengths[g] > 0) << "glyph " << g;
    }
  }
  std::string gigabytes = cs;
  gigabytes[3 + 4 * 4] = char(0x7f);  // offset[4] = 0x7f000005
  EXPECT_THROW(LoadCff(with_index(gigabytes)), mvk::corrupt_data);
}

TEST_F(CffTest, OpenTypeWrapperTablesAreReadFromTheCffTable) {
  const std::string cff = FourGlyphs().Build();
  // Directory: three tables, CFF third.
  auto u32 = [](std::uint32_t v) {
    return std::string{char(v >> 24), char(v >> 16), char(v >> 8), char(v)};
  };
  std::string otf = "OTTO" + std::string{0, 3, 0, 0, 0, 0, 0, 0};
  const std::uint32_t cff_at = 12 + 3 * 16 + 8;
  otf += "head" + u32(0) + u32(12 + 48) + u32(4);
  otf += "hhea" + u32(0) + u32(12 + 48 + 4) + u32(4);
  otf += "CFF " + u32(0) + u32(cff_at) + u32(static_cast<std::uint32_t>(cff.size()));
  otf += std::string(8, '\0') + cff;
  auto font = LoadCff(otf);
  EXPECT_EQ(font->cff_position(), cff_at);
  EXPECT_EQ(font->GetGlyphCount(), 4u);
  EXPECT_STREQ(font->GetGlyphNames()[2], "B");
  // A wrapper without a CFF table.
  std::string no_cff = otf;
  no_cff.replace(12 + 32, 4, "glyf");
  EXPECT_THROW(LoadCff(no_cff), mvk::corrupt_data);
}

TEST_F(CffTest, CustomEncodings) {
  // Format 0: glyphs 1-3 at codes 0x41, 0x61, 0x20; a supplement adds "C"
  // at 0x43 too; format 1 ranges; a range passing 255 is corrupt.
  CffBuilder b = FourGlyphs();
  b.encoding = std::string{char(0x80), 3, 0x41, 0x61, 0x20, 1, 0x43, 0, 36};
  auto font = LoadCff(b.Build());
  const char* const* encoding = font->GetBuiltInEncoding();
  ASSERT_NE(encoding, nullptr);
  EXPECT_STREQ(encoding[0x41], "A");
  EXPECT_STREQ(encoding[0x61], "B");
  EXPECT_STREQ(encoding[0x20], "C");
  EXPECT_STREQ(encoding[0x43], "C");
  EXPECT_STREQ(encoding[0x42], ".notdef");

  b.encoding = std::string{1, 2, 0x30, 1, char(0xF0), 0};
  font = LoadCff(b.Build());
  encoding = font->GetBuiltInEncoding();
  EXPECT_STREQ(encoding[0x30], "A");
  EXPECT_STREQ(encoding[0x31], "B");
  EXPECT_STREQ(encoding[0xF0], "C");

  b.encoding = std::string{1, 1, char(0xFE), 2};
  EXPECT_THROW(LoadCff(b.Build())->GetBuiltInEncoding(), mvk::corrupt_data);

  // A custom encoding that assigns nothing gives none; Expert is predefined.
  b.encoding = std::string{2, 0};
  EXPECT_EQ(LoadCff(b.Build())->GetBuiltInEncoding(), nullptr);
  b.encoding.reset();
  b.top_dict = DictInt(1) + DictOp(16);
  EXPECT_STREQ(LoadCff(b.Build())->GetBuiltInEncoding()[33], "exclamsmall");
}

TEST_F(CffTest, StringIndexNamesAndPredefinedCharsets) {
  CffBuilder b;
  b.char_strings = {CsOp(14), CsOp(14), CsOp(14)};
  b.strings = {"my.glyph", "other"};
  b.charset = std::string{0, 1, char(0x87), 1, char(0x88)};  // SIDs 391, 392
  auto font = LoadCff(b.Build());
  EXPECT_STREQ(font->GetGlyphNames()[1], "my.glyph");
  EXPECT_STREQ(font->GetGlyphNames()[2], "other");
  // A string id past the String INDEX.
  b.charset = std::string{0, 1, char(0x87), 1, char(0x99)};
  EXPECT_THROW(LoadCff(b.Build())->GetGlyphNames(), mvk::corrupt_data);
  // Charset offset 1 (Expert), glyphs beyond the CharStrings count ignored.
  b.charset.reset();
  b.top_dict = DictInt(1) + DictOp(15);
  font = LoadCff(b.Build());
  EXPECT_STREQ(font->GetGlyphNames()[2], "exclamsmall");
  // Charset format 3 is corrupt.
  b.top_dict.clear();
  b.charset = std::string{3};
  EXPECT_THROW(LoadCff(b.Build()), mvk::corrupt_data);
}

TEST_F(CffTest, CidCharsetsAndFdSelect) {
  CffBuilder b = CidFont();
  // Format 2, one range from CID 1 for glyph 1: identity.
  b.charset = std::string{2, 0, 1, 0, 3};
  auto font = LoadCff(b.Build());
  EXPECT_TRUE(font->is_cid());
  EXPECT_TRUE(font->cid_identity());
  EXPECT_EQ(font->GetGlyphCount(), 5u);  // end of the range + 1
  EXPECT_EQ(font->GetGlyphAccess(), GlyphAccess::kByCid);
  EXPECT_EQ(font->GetGlyphNames(), nullptr);
  EXPECT_EQ(font->GetBuiltInEncoding(), nullptr);
  EXPECT_EQ(font->GlyphOfCid(3), 3u);
  EXPECT_EQ(font->FontDictOfGlyph(0), 0u);
  EXPECT_EQ(font->FontDictOfGlyph(1), 0u);
  EXPECT_EQ(font->FontDictOfGlyph(2), 1u);
  EXPECT_EQ(font->FontDictOfGlyph(4), 1u);
  EXPECT_EQ(font->font_dicts()[0].blue_value_count, 2);
  // The FD's FontMatrix, after the (identity) top matrix.
  EXPECT_EQ(font->font_dicts()[1].font_matrix, (Matrix{0.0005, 0, 0, 0.0005, 0, 0}));
  EXPECT_EQ(font->GetFontMatrix(), (Matrix{0.001, 0, 0, 0.001, 0, 0}));

  // Format 2 starting elsewhere: CIDs map through the ranges.
  b.charset = std::string{2, 0, 10, 0, 1, 0, 100, 0, 1};
  font = LoadCff(b.Build());
  EXPECT_FALSE(font->cid_identity());
  EXPECT_EQ(font->GetGlyphCount(), 102u);
  EXPECT_EQ(font->GlyphOfCid(10), 1u);
  EXPECT_EQ(font->GlyphOfCid(11), 2u);
  EXPECT_EQ(font->GlyphOfCid(101), 4u);
  EXPECT_EQ(font->GlyphOfCid(50), 0u);
  // ... unless the caller says glyph indexes are CIDs.
  EXPECT_EQ(LoadCff(b.Build(), true)->GlyphOfCid(50), 50u);

  // Format 0, out of order: sorted by CID for the look-up.
  b.charset = std::string{0, 0, 40, 0, 20, 0, 30, 0, 10};
  font = LoadCff(b.Build());
  EXPECT_EQ(font->GetGlyphCount(), 41u);
  EXPECT_EQ(font->GlyphOfCid(40), 1u);
  EXPECT_EQ(font->GlyphOfCid(10), 4u);

  // FDSelect format 0.
  b.fd_select = std::string{0, 0, 1, 1, 0, 1};
  font = LoadCff(b.Build());
  EXPECT_EQ(font->FontDictOfGlyph(1), 1u);
  EXPECT_EQ(font->FontDictOfGlyph(3), 0u);
  EXPECT_EQ(font->FontDictOfGlyph(4), 1u);
  // An FD index beyond the FDArray; first glyphs that decrease; format 1.
  for (const std::string& fd_select : {std::string{0, 0, 1, 2, 0, 1}, std::string{3, 0, 2, 0, 3, 0, 0, 2, 1, 0, 5},
                                      std::string{1, 0}}) {
    b.fd_select = fd_select;
    EXPECT_THROW(LoadCff(b.Build()), mvk::corrupt_data);
  }
}

TEST_F(CffTest, CidFontLimits) {
  CffBuilder b = CidFont();
  b.charset = std::string{2, 0, 1, 0, 3};
  b.fd_dicts.assign(257, "");
  b.fd_privates.assign(257, "");
  b.fd_select = std::string{3, 0, 1, 0, 0, 0, 0, 5};
  EXPECT_THROW(LoadCff(b.Build()), mvk::corrupt_data);
  b.fd_dicts.resize(256);
  b.fd_privates.resize(256);
  EXPECT_NO_THROW(LoadCff(b.Build()));
  // CIDFontType other than 0.
  b.top_dict = DictInt(2) + DictOp(1233);
  EXPECT_THROW(LoadCff(b.Build()), mvk::corrupt_data);
}

TEST_F(CffTest, SnifferTellsProgramKinds) {
  auto kind = [](const std::string& bytes) { return DetectFontFileKind(StoreOf(bytes)); };
  auto sfnt = [](const char* version, const char* tag) {
    return std::string(version, 4) + std::string{0, 1, 0, 0, 0, 0, 0, 0} + tag +
           std::string(12, '\0');
  };
  EXPECT_EQ(kind(FourGlyphs().Build()), FontFileKind::kCff);
  EXPECT_EQ(kind(std::string{1}), FontFileKind::kCff);
  EXPECT_EQ(kind(sfnt("OTTO", "CFF ")), FontFileKind::kCff);
  EXPECT_EQ(kind(sfnt("\0\1\0\0", "glyf")), FontFileKind::kTrueType);
  EXPECT_EQ(kind(sfnt("true", "glyf")), FontFileKind::kTrueType);
  EXPECT_EQ(kind(std::string{char(0x80), 1, 0, 0}), FontFileKind::kType1);
  EXPECT_EQ(kind("%!PS-AdobeFont-1.0: Foo"), FontFileKind::kType1);
  EXPECT_EQ(kind("%!FontType1-1.0: Foo"), FontFileKind::kType1);
  EXPECT_EQ(kind("%!FontType 1 junk."), FontFileKind::kType1);
  EXPECT_EQ(kind("%!PS"), FontFileKind::kUnknown);
  EXPECT_EQ(kind(""), FontFileKind::kUnknown);
  EXPECT_EQ(kind(std::string{0, 0, 0}), FontFileKind::kUnknown);
  // A directory that claims more tables than the data hold.
  EXPECT_THROW(kind(std::string("OTTO") + std::string{0, 9}), mvk::corrupt_data);
}

}  // namespace
}  // namespace morvane::fonts::parsers
