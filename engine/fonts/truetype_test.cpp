#include "engine/fonts/truetype.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "engine/fonts/testing/sfnt_builder.h"
#include "engine/fonts/truetype_glyphs.h"
#include "engine/foundation/base/exceptions.h"
#include "engine/foundation/base/transient_heap_scope.h"
#include "engine/foundation/data_io/owned_memory_data_store.h"

namespace morvane::fonts::parsers {
namespace {

using namespace testing;

std::unique_ptr<TrueType> Load(const std::string& bytes) {
  return std::make_unique<TrueType>(
      GetMorvaneContext(), mvk::make_engine_shared<mvk::owned_memory_data_store>(bytes.data(), bytes.size()));
}

const std::string kSquare = SimpleGlyph({{{100, 0}, {400, 0}, {400, 700}, {100, 700}}});

// ---- Program construction

TEST(TrueType, ConstructionFailuresAndUnusablePrograms) {
  mvk::transient_heap_scope scope;
  SfntOptions o;
  o.version = 0x12345678;
  EXPECT_THROW(Load(BuildSfnt({kSquare}, o)), mvk::corrupt_data);
  o = {};
  o.number_of_glyphs = 0;
  EXPECT_THROW(Load(BuildSfnt({}, o)), mvk::corrupt_data);
  o = {};
  o.units_per_em = 0;
  EXPECT_THROW(Load(BuildSfnt({kSquare}, o)), mvk::corrupt_data);

  // Unusable programs are created, say so, and draw nothing; an unreadable
  // `head` leaves a finite font matrix.
  o = {};
  o.version = SfntTag("OTTO");
  o.with_glyf = false;
  auto otto = Load(BuildSfnt({kSquare}, o));
  EXPECT_FALSE(otto->IsUsable());
  o = {};
  o.magic = 0;
  auto bad_head = Load(BuildSfnt({kSquare}, o));
  EXPECT_FALSE(bad_head->IsUsable());
  EXPECT_EQ(bad_head->GetFontMatrix(), (Matrix{0.001, 0, 0, 0.001, 0, 0}));
  EXPECT_TRUE(std::isfinite(bad_head->GetFontBBox().width));
  for (TrueType* font : {otto.get(), bad_head.get()}) {
    TransientPathStack points(TransientAllocator{&scope.heap()});
    Matrix residual{2, 0, 0, 2, 0, 0};
    font->BuildGlyphOutline(points, residual, 0, {12, 0, 0, -12, 0, 0});
    EXPECT_TRUE(points.empty());
    EXPECT_EQ(residual, (Matrix{2, 0, 0, 2, 0, 0}));
  }
  auto good = Load(BuildSfnt({kSquare}));
  EXPECT_TRUE(good->IsUsable());
  EXPECT_EQ(good->GetGlyphCount(), 1u);
  EXPECT_EQ(good->GetGlyphAccess(), GlyphAccess::kByCharMaps);
  EXPECT_FALSE(good->CanMapCodes());
  // Em box: the font box with a margin of 0.1 em, the descent of hhea.
  const Rectangle box = good->GetFontBBox();
  EXPECT_DOUBLE_EQ(box.x, -0.1);
  EXPECT_DOUBLE_EQ(box.y, -0.3);
  EXPECT_DOUBLE_EQ(box.x + box.width, 1.1);
  EXPECT_DOUBLE_EQ(box.y + box.height, 0.9);
}

TEST(TrueType, TableRecordsOutsideTheDataCountAsAbsent) {
  mvk::transient_heap_scope scope;
  std::string bytes = BuildSfnt({kSquare});
  // The `glyf` record (tags sorted: cmap... glyf is the first) gets a
  // length past the end of the data: the program has no `glyf`.
  const std::size_t record = bytes.find("glyf");
  ASSERT_NE(record, std::string::npos);
  bytes[record + 12] = '\x7f';
  auto font = Load(bytes);
  EXPECT_EQ(font->FindTable(SfntTag("glyf")), nullptr);
  EXPECT_FALSE(font->IsUsable());
}

// ---- cmap

struct CmapCase {
  const char* name;
  std::string cmap;
  int kind;
  bool symbolic;
  std::vector<std::pair<int, int>> expected;  // code, glyph
  bool names;
};

TEST(TrueType, CodeToGlyphTables) {
  mvk::transient_heap_scope scope;
  const std::string format0 = CmapFormat0({0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18,
                                           19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31, 32, 33, 34,
                                           35, 36, 37, 38, 39, 40, 41, 42, 43, 44, 45, 46, 47, 48, 49, 50,
                                           51, 52, 53, 54, 55, 56, 57, 58, 59, 60, 61, 62, 63, 64, 65, 66});
  // 'A' (0x41) to 'C' through the glyph-id array plus idDelta 10; the
  // euro sign (code 0x80 in Windows-1252) by idDelta alone.
  const std::string unicode4 = CmapFormat4({{0x41, 0x43, 10, {1, 2, 3}}, {0x20AC, 0x20AC, -0x20AC + 50, {}}});
  const std::string symbol4 = CmapFormat4({{0x41, 0x41, -0x41 + 7, {}}, {0xF020, 0xF0FF, -0xF020 + 20, {}}});
  // The closing 0xFFFF segment with a junk idRangeOffset that points past
  // the table, as some generators write it: nothing to read for it.
  std::string junk_end4 = unicode4;
  junk_end4[16 + 6 * 3 + 2 * 2] = junk_end4[16 + 6 * 3 + 2 * 2 + 1] = '\xff';
  // Format 2 (high-byte mapping): no lead bytes, subheader 0 maps 'A' to
  // 'C' through its glyph array plus idDelta 10.
  Bytes high_byte;
  high_byte.u16(2).u16(0).u16(0);
  for (int i = 0; i < 256; ++i) high_byte.u16(0);
  high_byte.u16(0x41).u16(3).i16(10).u16(2).u16(1).u16(2).u16(3);
  const std::string format2 = high_byte.data;
  // Format 12 (segmented coverage): 'A' to 'C' from glyph 11; a group past
  // U+FFFF is not reached by single-byte codes.
  Bytes coverage;
  coverage.u16(12).u16(0).u32(16 + 2 * 12).u32(0).u32(2);
  coverage.u32(0x41).u32(0x43).u32(11).u32(0x10000).u32(0x10041).u32(20);
  const std::string format12 = coverage.data;
  const std::vector<CmapCase> cases = {
      {"format 4: idRangeOffset plus idDelta", Cmap({{3, 1, unicode4}}), 3, false,
       {{0x41, 11}, {0x43, 13}, {0x44, 0}, {0x80, 50}}, false},
      {"format 4: a junk offset in the closing segment", Cmap({{3, 1, junk_end4}}), 3, false,
       {{0x41, 11}, {0x80, 50}}, false},
      {"symbolic: code 0x41 through 0xF041", Cmap({{3, 0, symbol4}}), 0, true, {{0x41, 20 + 0x21}, {0x20, 20}}, false},
      {"kind 3 takes (3, 1) non-symbolic over (1, 0)", Cmap({{1, 0, format0}, {3, 1, unicode4}}), 3, true,
       {{0x41, 11}}, false},
      {"kind 1, only (1, 0): no names", Cmap({{1, 0, format0}}), 1, false, {{0x41, 65}, {0x42, 66}}, false},
      {"kind 2, only (1, 0): names", Cmap({{1, 0, format0}}), 2, false, {{0x41, 65}}, true},
      {"no kind, (3, 0) only, not symbolic", Cmap({{3, 0, symbol4}}), 0, false, {{0x41, 7}}, false},
      {"format 2: the single-byte subheader", Cmap({{3, 1, format2}}), 3, false,
       {{0x41, 11}, {0x43, 13}, {0x44, 0}, {0x40, 0}}, false},
      {"format 12: groups", Cmap({{3, 1, format12}}), 3, false,
       {{0x41, 11}, {0x43, 13}, {0x44, 0}, {0x40, 0}}, false},
  };
  for (const CmapCase& c : cases) {
    SCOPED_TRACE(c.name);
    SfntOptions o;
    o.extra_tables["cmap"] = c.cmap;
    o.number_of_glyphs = 300;
    auto font = Load(BuildSfnt(std::vector<std::string>(300, kSquare), o));
    mvk::transient_heap::mark mark(scope.heap());
    const char* const* names = nullptr;
    const std::uint16_t* table = font->GetCodeToGlyphMap(c.kind, c.symbolic, &names);
    for (const auto& [code, glyph] : c.expected) EXPECT_EQ(table[code], glyph) << "code " << code;
    EXPECT_EQ(names != nullptr, c.names);
    if (c.names) {
      EXPECT_STREQ(names[65], "A");
    }
  }
  // A glyph id not below numGlyphs in a format 0 table is corrupt; a
  // `cmap` with no usable subtable too.
  SfntOptions o;
  o.extra_tables["cmap"] = format0;
  o.extra_tables["cmap"] = Cmap({{1, 0, format0}});
  auto small = Load(BuildSfnt({kSquare, kSquare}, o));
  EXPECT_THROW(small->GetCodeToGlyphMap(1, false, nullptr), mvk::corrupt_data);
  o.extra_tables["cmap"] = Cmap({{3, 10, format0}});
  EXPECT_THROW(Load(BuildSfnt({kSquare}, o))->GetCodeToGlyphMap(0, false, nullptr), mvk::corrupt_data);
  // Without `cmap`, codes map by the names of `post`; without either they
  // cannot be mapped.
  o.extra_tables.clear();
  auto unmapped = Load(BuildSfnt({kSquare}, o));
  EXPECT_FALSE(unmapped->CanMapCodes());
  EXPECT_THROW(unmapped->GetCodeToGlyphMap(0, false, nullptr), mvk::corrupt_data);
  o.extra_tables["post"] = std::string("\x00\x01\x00\x00", 4) + std::string(28, '\0');
  auto named = Load(BuildSfnt(std::vector<std::string>(40, kSquare), o));
  EXPECT_TRUE(named->CanMapCodes());
  const char* const* names = nullptr;
  EXPECT_EQ(named->GetCodeToGlyphMap(0, false, &names), nullptr);
  ASSERT_NE(names, nullptr);
  EXPECT_STREQ(names[36], "A");
}

// ---- post

TEST(TrueType, PostNames) {
  mvk::transient_heap_scope scope;
  auto post = [](std::uint32_t version, const std::vector<std::uint16_t>& indices,
                 const std::vector<std::string>& strings) {
    Bytes b;
    b.u32(version).raw(std::string(28, '\0'));
    if (version == 0x00020000) {
      b.u16(static_cast<std::uint32_t>(indices.size()));
      for (auto i : indices) b.u16(i);
      for (const auto& s : strings) b.u8(static_cast<std::uint32_t>(s.size())).raw(s);
    }
    return b.data;
  };
  SfntOptions o;
  // Every index of 258 and more needs a string (3 here); 300 names none.
  o.extra_tables["post"] = post(0x00020000, {0, 36, 258, 259, 1, 172, 0x8001, 300}, {"alpha", "beta", "gamma"});
  auto font = Load(BuildSfnt(std::vector<std::string>(8, kSquare), o));
  const char* const* names = font->GetGlyphNames();
  const char* expected[] = {".notdef", "A", "alpha", "beta", "uni0000", "uni00A0", ".notdef", ".notdef"};
  for (int g = 0; g < 8; ++g) EXPECT_STREQ(names[g], expected[g]) << g;

  o.extra_tables["post"] = post(0x00010000, {}, {});
  EXPECT_STREQ(Load(BuildSfnt(std::vector<std::string>(3, kSquare), o))->GetGlyphNames()[2], "uni000D");
  EXPECT_THROW(Load(BuildSfnt(std::vector<std::string>(259, kSquare), o))->GetGlyphNames(), mvk::corrupt_data);
  o.extra_tables["post"] = post(0x00030000, {}, {});
  EXPECT_EQ(Load(BuildSfnt({kSquare}, o))->GetGlyphNames(), nullptr);
  // Fewer strings than the indices need, or a count not numGlyphs.
  o.extra_tables["post"] = post(0x00020000, {258, 259}, {"one"});
  EXPECT_THROW(Load(BuildSfnt({kSquare, kSquare}, o))->GetGlyphNames(), mvk::corrupt_data);
  o.extra_tables["post"] = post(0x00020000, {0}, {});
  EXPECT_THROW(Load(BuildSfnt({kSquare, kSquare}, o))->GetGlyphNames(), mvk::corrupt_data);
}

// ---- Outlines

std::vector<PathPoint> Outline(const TrueType& font, std::uint64_t glyph, const Matrix& matrix,
                               Matrix* residual_out = nullptr) {
  mvk::transient_heap& heap = *mvk::thread_transient_heap();
  TransientPathStack points(TransientAllocator{&heap});
  Matrix residual{7, 0, 0, 7, 0, 0};
  font.BuildGlyphOutline(points, residual, glyph, matrix);
  if (residual_out) *residual_out = residual;
  std::vector<PathPoint> out;
  for (auto it = points.begin(); it != points.end(); ++it) out.push_back(*it);
  return out;
}

TEST(TrueType, OutlineSizesAndOrientation) {
  mvk::transient_heap_scope scope;
  auto font = Load(BuildSfnt({kSquare, std::string()}));
  struct Case {
    Matrix matrix;
    Matrix residual;
    double first_x, first_y;  // the square's first point
  } cases[] = {
      // y down: the hinting matrix is the device's times 4, residual 1/4.
      {{10, 0, 0, -10, 0, 0}, {0.25, 0, 0, 0.25, 0, 0}, 4, 0},
      // y up: built the same way with y turned, turned back by the residual.
      {{10, 0, 0, 10, 0, 0}, {0.25, 0, 0, -0.25, 0, 0}, 4, 0},
      // 100 is still built at 4 times; 100.5 at 400 ppem.
      {{100, 0, 0, -100, 0, 0}, {0.25, 0, 0, 0.25, 0, 0}, 40, 0},
      {{100.5, 0, 0, -100.5, 0, 0}, {100.5 / 400, 0, 0, 100.5 / 400, 0, 0}, 40, 0},
  };
  for (const Case& c : cases) {
    Matrix residual;
    const auto points = Outline(*font, 0, c.matrix, &residual);
    ASSERT_EQ(points.size(), 6u);  // move, 3 lines, closing line, close
    EXPECT_NEAR(residual.a, c.residual.a, 1.0 / 65536);
    EXPECT_NEAR(residual.d, c.residual.d, 1.0 / 65536);
    EXPECT_EQ(points[0].kind, PathPoint::kMove);
    EXPECT_DOUBLE_EQ(points[0].x, c.first_x);
    EXPECT_DOUBLE_EQ(points[0].y, c.first_y);
    // The top of the square: y = 700 units turned downwards.
    EXPECT_LT(points[2].y, 0);
  }
  // A glyph id equal to numGlyphs: nothing, residual untouched; an empty
  // glyph: nothing, the normal residual.
  Matrix residual;
  EXPECT_TRUE(Outline(*font, 2, {10, 0, 0, -10, 0, 0}, &residual).empty());
  EXPECT_EQ(residual, (Matrix{7, 0, 0, 7, 0, 0}));
  EXPECT_TRUE(Outline(*font, 1, {10, 0, 0, -10, 0, 0}, &residual).empty());
  EXPECT_EQ(residual, (Matrix{0.25, 0, 0, 0.25, 0, 0}));
}

TEST(TrueType, GlyphOriginIsXMinLessTheLeftSideBearing) {
  mvk::transient_heap_scope scope;
  // The square starts at x = 100 units; `hmtx` says 0 (a subset font
  // whose metrics disagree with its outlines) or 150: the outline moves
  // so that its left edge is at the bearing, hinted or not.
  for (const std::int16_t bearing : {0, 150}) {
    SfntOptions o;
    o.left_side_bearings[0] = bearing;
    auto font = Load(BuildSfnt({kSquare}, o));
    for (const bool hinted : {true, false}) {
      font->SetHinting(hinted);
      const auto points = Outline(*font, 0, {10, 0, 0, -10, 0, 0});
      ASSERT_EQ(points.size(), 6u);
      EXPECT_DOUBLE_EQ(points[0].x, bearing * 40 / 1000.0) << bearing << " hinted " << hinted;
      EXPECT_DOUBLE_EQ(points[1].x - points[0].x, 300 * 40 / 1000.0);
    }
  }
}

TEST(TrueType, BearingsMissingFromHmtxAreZero) {
  mvk::transient_heap_scope scope;
  // One long entry; the table ends there, as a subset font's may. The
  // bearings of glyphs 1 to 4 would lie in `loca` (glyph 4's is the low
  // half of glyph 1's offset there): they are taken as 0, as without
  // `hmtx`, so each square's left edge is at the origin, hinted or not.
  SfntOptions o;
  o.number_of_h_metrics = 1;
  o.bearings_after_long_metrics = false;
  auto font = Load(BuildSfnt({kSquare, kSquare, kSquare, kSquare, kSquare}, o));
  for (const bool hinted : {true, false}) {
    font->SetHinting(hinted);
    for (const std::uint64_t glyph : {1u, 2u, 3u, 4u}) {
      const auto points = Outline(*font, glyph, {10, 0, 0, -10, 0, 0});
      ASSERT_EQ(points.size(), 6u) << glyph;
      EXPECT_DOUBLE_EQ(points[0].x, 0) << glyph << " hinted " << hinted;
    }
    // The long entry still holds glyph 0's own bearing (its xMin).
    EXPECT_DOUBLE_EQ(Outline(*font, 0, {10, 0, 0, -10, 0, 0})[0].x, 100 * 40 / 1000.0);
  }
}

TEST(TrueType, ContoursAndTheirCurves) {
  mvk::transient_heap_scope scope;
  const std::string glyphs[] = {
      SimpleGlyph({{{0, 0}}, {{0, 0}, {100, 100}}, {{0, 0}, {500, 0}, {500, 500}}}),
      // Only off-curve points: the start is the midpoint of the first two.
      SimpleGlyph({{{0, 0, false}, {1000, 0, false}, {1000, 1000, false}, {0, 1000, false}}}),
      SimpleGlyph({{{0, 0}, {500, 1000, false}, {1000, 0}}}),
  };
  SfntOptions o;
  o.units_per_em = 1024;
  auto font = Load(BuildSfnt({glyphs[0], glyphs[1], glyphs[2]}, o));
  // 1024 units at 64 ppem (device 16, y down): 1/16 px a unit.
  const Matrix m{16, 0, 0, -16, 0, 0};
  const auto one = Outline(*font, 0, m);
  ASSERT_EQ(one.size(), 5u);  // the one- and two-point contours add nothing
  const auto off = Outline(*font, 1, m);
  ASSERT_FALSE(off.empty());
  EXPECT_DOUBLE_EQ(off[0].x, 500.0 / 16);
  EXPECT_DOUBLE_EQ(off[0].y, 0);
  EXPECT_EQ(off.size(), 1u + 4 * 3 + 1);  // move, four arcs, close
  // One arc between two on-curve points: controls at 2/3 of the way.
  const auto arc = Outline(*font, 2, m);
  ASSERT_EQ(arc.size(), 1u + 3 + 1 + 1);
  EXPECT_EQ(arc[1].kind, PathPoint::kCurve);
  EXPECT_NEAR(arc[1].x, (0 + 2 * 500.0) / 3 / 16, 1.0 / 64);
  EXPECT_NEAR(arc[1].y, -(2 * 1000.0) / 3 / 16, 1.0 / 64);
  EXPECT_DOUBLE_EQ(arc[3].x, 1000.0 / 16);
}

TEST(TrueType, CompositeGlyphs) {
  mvk::transient_heap_scope scope;
  SfntOptions o;
  o.max_component_depth = 2;
  // 1: the square moved by (1000, 0); 2: glyph 1 half size; 3: glyph 2
  // inside glyph 3's own component (depth 3 > 2); 4: itself.
  auto font = Load(BuildSfnt({kSquare, CompositeGlyph({{0, 1000, 0}}),
                              CompositeGlyph({{1, 0, 0, 0.5}}), CompositeGlyph({{2, 0, 0}}),
                              CompositeGlyph({{4, 0, 0}})},
                             o));
  font->SetHinting(false);  // the hinted origin would move the outline
  const Matrix m{10, 0, 0, -10, 0, 0};  // 40 ppem: 0.04 px a unit
  const auto moved = Outline(*font, 1, m);
  ASSERT_EQ(moved.size(), 6u);
  EXPECT_NEAR(moved[0].x, (100 + 1000) * 0.04, 1.0 / 64);
  const auto half = Outline(*font, 2, m);
  ASSERT_EQ(half.size(), 6u);
  EXPECT_NEAR(half[0].x, (100 + 1000) * 0.04 / 2, 1.0 / 64);
  Matrix residual;
  EXPECT_TRUE(Outline(*font, 3, m, &residual).empty());  // 5131: too deep
  EXPECT_EQ(residual, Matrix{});
  EXPECT_TRUE(Outline(*font, 4, m, &residual).empty());  // its own ancestor
}

TEST(TrueType, SizeRulesOfTheHeader) {
  mvk::transient_heap_scope scope;
  // unitsPerEm 8: the first outline request makes the program unusable.
  SfntOptions o;
  o.units_per_em = 8;
  auto tiny = Load(BuildSfnt({kSquare}, o));
  EXPECT_TRUE(tiny->IsUsable());
  EXPECT_TRUE(Outline(*tiny, 0, {10, 0, 0, -10, 0, 0}).empty());
  EXPECT_FALSE(tiny->IsUsable());
  // Integer ppem: 41.2 ppem scales at 41, the post-hinting transform still
  // divides by 41.2 (the outline of an upright matrix is not changed by it).
  o = {};
  o.head_flags = 8;
  auto whole = Load(BuildSfnt({kSquare}, o));
  whole->SetHinting(false);
  const auto points = Outline(*whole, 0, {41.2 / 4, 0, 0, -41.2 / 4, 0, 0});
  ASSERT_FALSE(points.empty());
  EXPECT_DOUBLE_EQ(points[1].x, std::round(400 * 41 * 64 / 1000.0) / 64);
}

TEST(TrueType, HintedGlyphsAndFailingPrograms) {
  mvk::transient_heap_scope scope;
  // The square's program moves point 0 by MPPEM along x: at 10 px on the
  // device the hinting size is 40 ppem, so by 40/64 px.
  const std::string mppem = {'\xB0', '\x00', '\x4B', '\x38'};
  const std::string divide_by_zero = {'\xB1', '\x40', '\x00', '\x62'};
  // A component addressing point 8: beyond its own 4 points and 4 phantom
  // points, though within the whole glyph's.
  const std::string beyond = {'\xB0', '\x08', '\x2E'};
  const std::string last_phantom = {'\xB0', '\x07', '\x2E'};
  // SRP1 5, SHP[1] 0: point 0 follows the advance point's fitting.
  const std::string follow_advance = {'\xB1', '\x00', '\x05', '\x11', '\x33'};
  auto square = [](const std::string& code) { return SimpleGlyph({{{100, 0}, {400, 0}, {400, 700}, {100, 700}}}, code); };
  // Glyph 3's origin is at 100 units (a left side bearing of 0).
  SfntOptions o;
  o.left_side_bearings[3] = 0;
  auto font = Load(BuildSfnt({square(mppem), square(mppem + divide_by_zero), square(beyond), square(last_phantom),
                              CompositeGlyph({{3, 0, 0}, {2, 1000, 0}}), CompositeGlyph({{3, 0, 0}, {3, 1000, 0}}),
                              square(follow_advance)},
                             o));
  const Matrix ten{10, 0, 0, -10, 0, 0};
  EXPECT_DOUBLE_EQ(Outline(*font, 0, ten)[0].x, (256 + 40) / 64.0);
  // A failing glyph program: the glyph loads again unhinted.
  EXPECT_DOUBLE_EQ(Outline(*font, 1, ten)[0].x, 4.0);
  // At 41 ppem the hinted origin (100 units, 262.4/64 px) moves 6/64 px
  // onto the pixel; the composite whose component fails is unhinted.
  const Matrix m41{41 / 4.0, 0, 0, -41 / 4.0, 0, 0};
  auto x_of = [&](TrueType& f, std::uint64_t g, std::size_t i) { return Outline(f, g, m41)[i].x * 64; };
  EXPECT_DOUBLE_EQ(x_of(*font, 5, 0), 256);
  EXPECT_DOUBLE_EQ(x_of(*font, 4, 0), 262);
  // The advance point starts hinting fitted (500 units, 1312/64 px, to
  // 1344) while its original stays where the metrics put it: a shift by
  // its movement moves point 0 by 32/64 px.
  EXPECT_DOUBLE_EQ(x_of(*font, 6, 0), 262 + 32);
  font->SetHinting(false);
  EXPECT_DOUBLE_EQ(x_of(*font, 5, 0), 262);

  // A failing prep makes the request unhinted.
  o = {};
  o.extra_tables["prep"] = divide_by_zero;
  auto bad_prep = Load(BuildSfnt({square(mppem)}, o));
  EXPECT_DOUBLE_EQ(Outline(*bad_prep, 0, ten)[0].x, 4.0);
  // fpgm runs once: function 0 defined there is called by every glyph.
  o.extra_tables.clear();
  o.extra_tables["fpgm"] = {'\xB0', '\x00', '\x2C', '\xB0', '\x00', '\x4B', '\x38', '\x2D'};
  auto with_fpgm = Load(BuildSfnt({square({'\xB0', '\x00', '\x2B'})}, o));
  for (int i = 0; i < 2; ++i) EXPECT_DOUBLE_EQ(Outline(*with_fpgm, 0, ten)[0].x, (256 + 40) / 64.0);
}

TEST(TrueType, PrepIsReusedOnlyWhileItWouldDoTheSame) {
  mvk::transient_heap_scope scope;
  // prep: storage[1] = storage[0] + 64. The glyph moves point 0 by
  // storage[1] and copies it to storage[0], so every request's prep starts
  // from other storage and moves the point one pixel further.
  SfntOptions o;
  o.extra_tables["prep"] = {'\xB1', '\x01', '\x00', '\x43', '\xB0', '\x40', '\x60', '\x42'};
  const std::string code = {'\xB0', '\x00', '\xB0', '\x01', '\x43', '\x38',
                            '\xB0', '\x00', '\xB0', '\x01', '\x43', '\x42'};
  auto font = Load(
      BuildSfnt({SimpleGlyph({{{100, 0}, {400, 0}, {400, 700}, {100, 700}}}, code), kSquare}, o));
  const Matrix ten{10, 0, 0, -10, 0, 0};
  EXPECT_DOUBLE_EQ(Outline(*font, 0, ten)[0].x, 5.0);
  EXPECT_DOUBLE_EQ(Outline(*font, 0, ten)[0].x, 6.0);
  // A glyph that leaves storage alone: prep's result is taken again.
  EXPECT_DOUBLE_EQ(Outline(*font, 1, ten)[0].x, 4.0);
  EXPECT_DOUBLE_EQ(Outline(*font, 1, ten)[0].x, 4.0);
  EXPECT_DOUBLE_EQ(Outline(*font, 0, ten)[0].x, 7.0);
}

TEST(TrueType, ScalerStrategies) {
  // unitsPerEm 2048 at 32 ppem: a shift; 1000 at 12 ppem: multiply-divide;
  // a large ppem: 16.16 multiply. Each scales 1000 units to ppem × 1000 / U.
  struct Case {
    std::int32_t ppem;
    std::uint32_t units;
    FUnitScaler::Strategy strategy;
  } cases[] = {{32 << 16, 2048, FUnitScaler::kShift},
               {12 << 16, 1000, FUnitScaler::kMultiplyDivide},
               {(400 << 16) + 12345, 1000, FUnitScaler::kFixedMultiply}};
  for (const Case& c : cases) {
    const FUnitScaler s(c.ppem, c.units);
    EXPECT_EQ(s.strategy(), c.strategy);
    const double expected = 1000.0 * c.ppem / 65536 / c.units * 64;
    EXPECT_NEAR(s.Scale(1000), expected, 1.0);
    EXPECT_NEAR(s.Scale(-1000), -expected, 1.0);
    // The multiply-divide of 26.6 font units drops the numerator's low bits.
    EXPECT_NEAR(s.ScaleSubunits(1000 * 64), expected, 2.0);
    EXPECT_NEAR(s.Unscale(s.Scale(1000)), 1000 * 64, 64);
  }
}

TEST(TrueType, ShiftScalingEqualsMultiplyDivide) {
  // 80 ppem over 2048 units scales by a shift, 120 over 3072 (the same
  // factor, 2.5) by a multiply-divide: both give every value the same
  // result, negative halves included (-19 units is -47.5, so -48).
  const FUnitScaler shift(80 << 16, 2048), multiply_divide(120 << 16, 3072);
  ASSERT_EQ(shift.strategy(), FUnitScaler::kShift);
  ASSERT_EQ(multiply_divide.strategy(), FUnitScaler::kMultiplyDivide);
  EXPECT_EQ(shift.Scale(-19), -48);
  EXPECT_EQ(shift.Scale(19), 48);
  for (std::int32_t v = -3000; v <= 3000; ++v) ASSERT_EQ(shift.Scale(v), multiply_divide.Scale(v)) << v;
}

TEST(TrueType, OutlineRequestsFromSeveralThreads) {
  // Each size has its own CVT, scalers and twilight zone: requests of
  // several threads at several sizes get what one thread alone gets.
  auto font = Load(BuildSfnt({kSquare, CompositeGlyph({{0, 1000, 0}})}));
  std::vector<PathPoint> alone[5][2];
  {
    mvk::transient_heap_scope scope;
    for (int size = 0; size < 5; ++size)
      for (int g = 0; g < 2; ++g)
        alone[size][g] = Outline(*font, static_cast<std::uint64_t>(g), {8.0 + size, 0, 0, -8.0 - size, 0, 0});
  }
  std::vector<std::thread> threads;
  std::atomic<int> wrong{0};
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&, t] {
      mvk::transient_heap_scope scope;
      for (int i = 0; i < 200; ++i) {
        mvk::transient_heap::mark mark(scope.heap());
        const int size = (t + i) % 5;
        const auto points = Outline(*font, static_cast<std::uint64_t>(i % 2), {8.0 + size, 0, 0, -8.0 - size, 0, 0});
        const auto& expected = alone[size][i % 2];
        if (points.size() != 6 || points.size() != expected.size() ||
            !std::equal(points.begin(), points.end(), expected.begin(), [](const PathPoint& a, const PathPoint& b) {
              return a.x == b.x && a.y == b.y && a.kind == b.kind;
            }))
          ++wrong;
      }
    });
  }
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(wrong.load(), 0);
}

TEST(TrueType, BitmapCacheRendersTheGlyph) {
  mvk::transient_heap_scope scope;
  auto font = Load(BuildSfnt({kSquare}));
  auto cache = font->CreateBitmapCache({20, 0, 0, -20, 0, 0}, false);
  const GlyphBitmapHeader* record = cache->GetGlyph(MakeGlyphRequestKey(0, 0, nullptr), *font);
  ASSERT_NE(record, nullptr);
  // The square: x 2 to 8, y -14 to 0 at 20 px an em; edges on pixel
  // boundaries mark nothing beyond them.
  EXPECT_EQ(record->rect.x0, 2);
  EXPECT_EQ(record->rect.y0, -14);
  EXPECT_EQ(record->rect.x1, 8);
  EXPECT_EQ(record->rect.y1, 0);
  const std::uint8_t* rows = record->coverage();
  EXPECT_EQ(rows[3 * 6 + 3], 255);
  EXPECT_EQ(rows[13 * 6 + 5], 255);
}

}  // namespace
}  // namespace morvane::fonts::parsers
