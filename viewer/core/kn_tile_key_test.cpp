// Tile keys: equality, order and overlap at four decimal places.
#include "viewer/core/kn_tile_key.h"

#include <gtest/gtest.h>

namespace folivo {
namespace {

// Just the addresses of these two ints count: cast to page map pointers they give pages that
// differ by map, and the key code compares the pointers without following them.
int keyTestMapA, keyTestMapB;
nqdoc::PageID keyTestPage(int id, int* map = &keyTestMapA) {
  return {reinterpret_cast<morvane::pdf::document::PageMap*>(map), id};
}
KNTileKey keyAt(int x, int y, double zoom, int w = 100, int h = 50, int id = 1, int type = 0,
                int* map = &keyTestMapA) {
  return {{x, y}, zoom, keyTestPage(id, map), {w, h}, type};
}

TEST(TileKey, EqualityAndOrderAtFourDecimals) {
  struct Case {
    const char* what;
    KNTileKey a, b;
    // less is a < b and greater is b < a. Where equal, less and greater are all false, as in the
    // rows for type and page map, the keys differ but the order cannot separate them.
    bool equal, less, greater;
  } cases[] = {
      {"zooms equal after the fourth decimal", keyAt(0, 0, 1.23456), keyAt(0, 0, 1.23459), true, false, false},
      {"zooms differ at the fourth", keyAt(0, 0, 1.2345), keyAt(0, 0, 1.2346), false, true, false},
      {"only the type differs", keyAt(0, 0, 1, 100, 50, 1, 0), keyAt(0, 0, 1, 100, 50, 1, 2), false, false, false},
      {"only the page map differs", keyAt(0, 0, 1), keyAt(0, 0, 1, 100, 50, 1, 0, &keyTestMapB), false, false, false},
      {"page id first", keyAt(500, 0, 3, 100, 50, 1), keyAt(0, 0, 1, 100, 50, 2), false, true, false},
      {"zoom before position", keyAt(500, 0, 1), keyAt(0, 0, 2), false, true, false},
      {"x before y", keyAt(0, 900, 1), keyAt(10, 0, 1), false, true, false},
      {"y before size", keyAt(0, 0, 1, 900, 900), keyAt(0, 10, 1, 1, 1), false, true, false},
      {"width, then height", keyAt(0, 0, 1, 100, 60), keyAt(0, 0, 1, 100, 50), false, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(c.a == c.b, c.equal);
    EXPECT_EQ(c.a < c.b, c.less);
    EXPECT_EQ(c.b < c.a, c.greater);
  }
}

TEST(TileKey, OverlapIsStrictAndNeedsTheSameZoomPageAndKind) {
  const KNTileKey a = keyAt(0, 0, 1);
  // The key a ends at (100, 50), so a corner at (99, 49) shares one pixel with it, and 1.00001
  // equals 1 at four decimals.
  EXPECT_TRUE(a.overlaps(keyAt(99, 49, 1.00001)));
  EXPECT_FALSE(a.overlaps(keyAt(100, 0, 1)));  // edges touch
  EXPECT_FALSE(a.overlaps(keyAt(0, 50, 1)));
  EXPECT_FALSE(a.overlaps(keyAt(10, 10, 1.5)));
  EXPECT_FALSE(a.overlaps(keyAt(10, 10, 1, 100, 50, 2)));
  EXPECT_FALSE(a.overlaps(keyAt(10, 10, 1, 100, 50, 1, 1)));
}

TEST(TileKey, AnotherZoomsRectangleIsMetAfterScaling) {
  // (100, 0) to (200, 50) at zoom 2 is (50, 0) to (100, 25) at zoom 1.
  const KNTileKey key = keyAt(100, 0, 2);
  // The scaled key ends at (100, 25): a region from (99, 24) shares one pixel with it, and one
  // from x 100 merely touches.
  EXPECT_TRUE(key.intersectsZoomedRect({keyTestPage(1), 1, {99, 24, 200, 200}, 0}));
  EXPECT_FALSE(key.intersectsZoomedRect({keyTestPage(1), 1, {100, 0, 200, 200}, 0}));
  EXPECT_FALSE(key.intersectsZoomedRect({keyTestPage(2), 1, {0, 0, 200, 200}, 0}));
  // Rounded half away from zero: 50.5 becomes 51.
  EXPECT_FALSE(keyAt(101, 0, 2).intersectsZoomedRect({keyTestPage(1), 1, {0, 0, 51, 10}, 0}));
}

TEST(TileKey, FarCornersDoNotOverflow) {
  // The far edge lies at INT32_MAX + 90 and rect() clamps it. Widths 100 and 101 clamp to the same
  // edge, so the keys differ below only because equality compares the 64-bit sums.
  const KNTileKey far = keyAt(INT32_MAX - 10, 0, 1, 100, 50);
  EXPECT_EQ(far.rect().xMax, INT32_MAX);
  EXPECT_FALSE(far == keyAt(INT32_MAX - 10, 0, 1, 101, 50));
}

}  // namespace
}  // namespace folivo
