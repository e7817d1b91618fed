/*
 * Checks the glyph bitmap cache from its request keys up to the coverage bytes it stores: how a
 * matrix selects subpixel positions, when a cache is kept on the font, and what a record holds.
 * The tests that need a font open a transient_heap_scope, build a tiny CFF font in memory and go
 * through GetBitmapCache or a CFFBitmapCache made directly. Expected coordinates follow from glyph
 * units times the FontMatrix (0.001 by default) times the cache's matrix, so 500 units at a scale
 * of 20 reach pixel 10.
 */
#include "engine/fonts/bitmap_cache.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <thread>
#include <typeinfo>

#include "engine/fonts/cff.h"
#include "engine/fonts/testing/cff_builder.h"
#include "engine/foundation/base/transient_heap_scope.h"

namespace morvane::fonts {
namespace {

using parsers::CFF;
using testing::CffBuilder;
using testing::CsInt;
using testing::CsOp;
using testing::StoreOf;

// A font whose glyph 1 is a line to (100, 0) and glyph 0 empty.
std::unique_ptr<CFF> LineFont(const std::string& top_dict = "") {
  CffBuilder b;
  b.top_dict = top_dict;
  // Type 2 operators: 21 moves, 5 draws a line, 14 ends the glyph. Glyph 0 is endchar alone, which
  // gives the tests an outline with no points.
  b.char_strings = {CsOp(14), CsInt(0) + CsInt(0) + CsOp(21) + CsInt(100) + CsInt(0) + CsOp(5) + CsOp(14)};
  return std::make_unique<CFF>(GetMorvaneContext(), StoreOf(b.Build()), false);
}

// The rows sit on both sides of the limits: 23.9 gives four positions, 24 and 31.9 give two, 32
// gives one. Skew and a flipped y axis leave the count alone, a quarter turn moves the positions
// to the vertical axis, and a 30 degree turn (8.66, 5) gets none beyond the single one on each
// axis.
TEST(BitmapCache, SubpixelPositionsFollowTheMatrix) {
  struct Case {
    Matrix m;
    SubpixelPositions expected;
  } cases[] = {
      {{23.9, 0, 0, 23.9, 0, 0}, {4, 1}}, {{24, 0, 0, 24, 0, 0}, {2, 1}},
      {{31.9, 0, 5, -31.9, 0, 0}, {2, 1}}, {{32, 0, 0, 12, 0, 0}, {1, 1}},
      {{0, 10, -10, 0, 0, 0}, {1, 4}},    {{8.66, 5, -5, 8.66, 0, 0}, {1, 1}},
  };
  for (const Case& c : cases) EXPECT_EQ(OutlineSubpixelPositions(c.m), c.expected) << c.m.a;
}

TEST(BitmapCache, RequestKeys) {
  // The largest value of each integer type is refused with an exception, not wrapped round into
  // some other key.
  EXPECT_THROW(MakeGlyphRequestKey(~std::uint64_t{0}, 0, nullptr), std::overflow_error);
  EXPECT_THROW(MakeGlyphRequestKey(1, ~std::uint32_t{0}, nullptr), std::overflow_error);
  const mvk::int_rectangle clip{1, 2, 3, 4};
  const GlyphRequestKey key = MakeGlyphRequestKey(7, 0x0102, &clip);
  EXPECT_EQ(key.glyph(), 7u);
  EXPECT_EQ(key.position(), 0x0102u);
  EXPECT_TRUE(key.hasClip);
  // A default-constructed key holds neither glyph nor position, so reading either one throws
  // instead of returning 0, which is a valid glyph and a valid position.
  EXPECT_THROW(GlyphRequestKey{}.glyph(), std::bad_cast);
  EXPECT_THROW(GlyphRequestKey{}.position(), std::bad_cast);
  GlyphRequestKeyLess less;
  EXPECT_TRUE(less(MakeGlyphRequestKey(7, 0, nullptr), key));
  // A key must not sort before itself; an ordered container needs this to recognise an equal key.
  EXPECT_FALSE(less(key, key));
}

TEST(BitmapCache, DefaultRectangleIsComputedInDoubles) {
  const Rectangle box{-0.25, -0.25, 1.0, 1.0};
  // The box runs from -0.25 to 0.75, which a scale of 12 takes to -3..9; the expected rectangle is
  // eight times that, -24..72. The translation of 5 leaves no trace in it.
  EXPECT_EQ(DefaultGlyphRectangle(box, {12, 0, 0, 12, 5, 5}), (mvk::int_rectangle{-24, -24, 72, 72}));
  const double nan = std::numeric_limits<double>::quiet_NaN();
  EXPECT_EQ(DefaultGlyphRectangle(box, {nan, 0, 0, 12, 0, 0}), mvk::int_rectangle{});
  // Values that cannot be turned into a sensible integer rectangle (NaN, this scale, the infinite
  // width below) give the empty rectangle; the scale of 1e6 in the next check is cut to a bound
  // instead.
  EXPECT_EQ(DefaultGlyphRectangle(box, {1e12, 0, 0, 1e12, 0, 0}), mvk::int_rectangle{});
  // A giant box (the font's or the matrix's) is cut to the bound.
  EXPECT_EQ(DefaultGlyphRectangle(box, {1e6, 0, 0, 1e6, 0, 0}),
            (mvk::int_rectangle{-kMaxUnclippedGlyphExtent, -kMaxUnclippedGlyphExtent, kMaxUnclippedGlyphExtent,
                                kMaxUnclippedGlyphExtent}));
  EXPECT_EQ(DefaultGlyphRectangle({0, 0, std::numeric_limits<double>::infinity(), 1}, {1, 0, 0, 1, 0, 0}),
            mvk::int_rectangle{});
}

// The limit is on the scaled font box. Its sides are 1.0 here, so the matrix scale is itself the
// size compared with 200.
TEST(BitmapCache, CachedBelowTwoHundredDeviceUnits) {
  mvk::transient_heap_scope scope;
  auto font = LineFont();  // box {-0.25, -0.25, 1.0, 1.0}
  auto a = GetBitmapCache(*font, {199.9, 0, 0, 199.9, 0, 0});
  EXPECT_TRUE(a->cached());
  // Equal matrices return the same object, not merely an equal one.
  EXPECT_EQ(GetBitmapCache(*font, {199.9, 0, 0, 199.9, 0, 0}), a);
  // Matrices differing only in translation get caches of their own.
  auto b = GetBitmapCache(*font, {199.9, 0, 0, 199.9, 0.5, 0});
  EXPECT_NE(b, a);
  EXPECT_EQ(font->bitmap_caches().size(), 2u);
  // Exactly 200 on the larger side: a fresh cache each time, none kept.
  auto big = GetBitmapCache(*font, {200, 0, 0, 10, 0, 0});
  EXPECT_FALSE(big->cached());
  EXPECT_NE(GetBitmapCache(*font, {200, 0, 0, 10, 0, 0}), big);
  // A NaN matrix still yields a usable pointer, but the cache is not kept: the count checked next
  // is still the 2 from before.
  EXPECT_FALSE(GetBitmapCache(*font, {std::numeric_limits<double>::quiet_NaN(), 0, 0, 1, 0, 0})->cached());
  EXPECT_EQ(font->bitmap_caches().size(), 2u);
}

// Both threads ask for a matrix the font has not seen in that round, so the lookup and the
// insertion can overlap.
TEST(BitmapCache, TwoThreadsCreatingOneCacheShareTheMapsEntry) {
  mvk::transient_heap_scope scope;
  auto font = LineFont();
  for (int round = 0; round < 20; ++round) {
    // The x scale runs from 10 to 29, so each round needs a new entry and stays under the 200
    // limit. The final count of 20 therefore means that no round left a second entry behind.
    const Matrix m{10.0 + round, 0, 0, 10, 0, 0};
    std::shared_ptr<BitmapCache> first, second;
    std::thread t1([&] { first = GetBitmapCache(*font, m); });
    std::thread t2([&] { second = GetBitmapCache(*font, m); });
    // Both joins come before the pointers are read; the threads write them without a lock.
    t1.join();
    t2.join();
    ASSERT_TRUE(first && second);
    EXPECT_EQ(first->matrix(), m);
    EXPECT_EQ(second->matrix(), m);
    EXPECT_EQ(GetBitmapCache(*font, m), GetBitmapCache(*font, m));
  }
  EXPECT_EQ(font->bitmap_caches().size(), 20u);
}

TEST(BitmapCache, FontMatrixRuleAndSubpixelOffsets) {
  mvk::transient_heap_scope scope;
  auto usual = LineFont();
  // Constructed directly, the cache can be tested at a scale of 1000, above the size
  // GetBitmapCache would keep.
  CFFBitmapCache cache(*usual, {1000, 0, 0, 1000, 0, 0}, false);
  EXPECT_EQ(cache.subpixel_positions(), (SubpixelPositions{1, 1}));
  GlyphOutline points(TransientAllocator{&scope.heap()});
  cache.OutlineGlyph(MakeGlyphRequestKey(1, 0, nullptr), *usual, points);
  // The point is 100 units * 0.001 * 1000 = 100. Index 1 is the end of the line, after the
  // starting move.
  EXPECT_EQ(points[1], (PathPoint{100, 0, PathPoint::kLine}));  // divided by 1000

  // A FontMatrix of [0.0005 0 0 0.0005 0 0] is applied before the matrix.
  auto half = LineFont(testing::DictReal("0.0005") + testing::DictInt(0) + testing::DictInt(0) +
                       testing::DictReal("0.0005") + testing::DictInt(0) + testing::DictInt(0) +
                       testing::DictOp(1207));
  CFFBitmapCache half_cache(*half, {10, 0, 0, 10, 0, 0}, false);
  EXPECT_EQ(half_cache.subpixel_positions(), (SubpixelPositions{4, 1}));
  GlyphOutline half_points(TransientAllocator{&scope.heap()});
  // The outline itself is not moved: 100 * 0.0005 * 10 gives x = 0.5 whatever the position. The
  // subpixel offset comes back in the returned matrix, as 3 / 4 = 0.75 in e.
  const Matrix residual = half_cache.OutlineGlyph(MakeGlyphRequestKey(1, 3, nullptr), *half, half_points);
  EXPECT_DOUBLE_EQ(half_points[1].x, 0.5);
  EXPECT_EQ(residual.e, 0.75);  // position 3 of 4
  EXPECT_EQ(residual.f, 0);
}

TEST(BitmapCache, EmptyOutlineGivesAnEmptyRecord) {
  mvk::transient_heap_scope scope;
  auto font = LineFont();
  auto cache = GetBitmapCache(*font, {12, 0, 0, 12, 0, 0});
  // Taken before the first request, so the later comparison shows that two GetGlyph calls for one
  // key add a single header's size.
  const std::uint64_t before = cache->GetMemorySize();
  const GlyphBitmapHeader* record = cache->GetGlyph(MakeGlyphRequestKey(0, 0, nullptr), *font);
  ASSERT_NE(record, nullptr);
  EXPECT_EQ(record->rect, mvk::int_rectangle{});
  EXPECT_EQ(record->size, sizeof(GlyphBitmapHeader));
  EXPECT_EQ(record->key.glyph(), 0u);
  // FindGlyph only looks up. It returns the stored record here, and null below for position 1,
  // which nobody has requested through GetGlyph.
  EXPECT_EQ(cache->FindGlyph(MakeGlyphRequestKey(0, 0, nullptr)), record);
  EXPECT_EQ(cache->GetGlyph(MakeGlyphRequestKey(0, 0, nullptr), *font), record);
  EXPECT_EQ(cache->GetMemorySize(), before + sizeof(GlyphBitmapHeader));
  EXPECT_EQ(cache->FindGlyph(MakeGlyphRequestKey(0, 1, nullptr)), nullptr);
}

}  // namespace
}  // namespace morvane::fonts

namespace morvane::fonts {
namespace {

// Glyph 1: the square 0..500 in glyph units.
std::unique_ptr<CFF> SquareFont() {
  CffBuilder b;
  // Operators 6 and 7 draw horizontal and vertical lines. Three sides are drawn, and the fourth is
  // the implicit closing edge.
  b.char_strings = {CsOp(14), CsInt(0) + CsInt(0) + CsOp(21) + CsInt(500) + CsOp(6) + CsInt(500) +
                                  CsOp(7) + CsInt(-500) + CsOp(6) + CsOp(14)};
  return std::make_unique<CFF>(GetMorvaneContext(), StoreOf(b.Build()), false);
}

TEST(GlyphBitmaps, SixteenTimesCoverageInUnpaddedRows) {
  mvk::transient_heap_scope scope;
  auto font = SquareFont();
  // 20 pixels per em: the square covers device 0..10 both ways.
  auto cache = GetBitmapCache(*font, {20, 0, 0, 20, 0, 0});
  const GlyphBitmapHeader* record = cache->GetGlyph(MakeGlyphRequestKey(1, 0, nullptr), *font);
  // Edges on pixel boundaries mark nothing beyond them: the record is the
  // square's 10 x 10 pixels, all covered.
  EXPECT_EQ(record->rect, (mvk::int_rectangle{0, 0, 10, 10}));
  EXPECT_EQ(record->size, sizeof(GlyphBitmapHeader) + 10 * 10);
  const std::uint8_t* coverage = record->coverage();
  // The row stride is the record's width, 10, with no padding, so pixel (x, y) is at y * 10 + x.
  auto at = [&](int x, int y) { return coverage[y * 10 + x]; };
  EXPECT_EQ(at(0, 0), 255);
  EXPECT_EQ(at(9, 9), 255);
  EXPECT_EQ(at(9, 5), 255);
  EXPECT_EQ(at(5, 9), 255);

  // A clip rectangle keeps the record inside it.
  const mvk::int_rectangle clip{2, 3, 5, 7};
  // The clip is part of the request key, so this makes a record of its own beside the unclipped
  // one. The clip 2..5 by 3..7 holds 3 * 4 = 12 bytes.
  const GlyphBitmapHeader* clipped = cache->GetGlyph(MakeGlyphRequestKey(1, 0, &clip), *font);
  EXPECT_EQ(clipped->rect, clip);
  for (int i = 0; i < 3 * 4; ++i) EXPECT_EQ(clipped->coverage()[i], 255);
  // A clip rectangle outside the glyph gives an empty record.
  const mvk::int_rectangle away{50, 50, 60, 60};
  EXPECT_EQ(cache->GetGlyph(MakeGlyphRequestKey(1, 0, &away), *font)->rect, mvk::int_rectangle{});
}

TEST(GlyphBitmaps, SubpixelPositionShiftsTheGlyph) {
  mvk::transient_heap_scope scope;
  auto font = SquareFont();
  auto cache = GetBitmapCache(*font, {20, 0, 0, 20, 0, 0});
  // Position 2 means half a pixel only when there are four positions, so the test stops here if
  // the count differs.
  ASSERT_EQ(cache->subpixel_positions().horizontal, 4);
  // Position 2 of 4: half a pixel to the right.
  const GlyphBitmapHeader* shifted = cache->GetGlyph(MakeGlyphRequestKey(1, 2, nullptr), *font);
  // The square now covers 0.5 to 10.5 across and touches columns 0 to 10, hence a width of 11. The
  // stride grows with it, so byte 10 is the last pixel of the first row.
  EXPECT_EQ(shifted->rect, (mvk::int_rectangle{0, 0, 11, 10}));
  EXPECT_EQ(shifted->coverage()[0], 128);   // half of column 0
  EXPECT_EQ(shifted->coverage()[10], 128);  // and half of column 10
  EXPECT_EQ(shifted->coverage()[5], 255);
}

}  // namespace
}  // namespace morvane::fonts
