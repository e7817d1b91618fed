#include "engineview/tile_store.h"

#include <vector>

#include <gtest/gtest.h>

namespace mvk::tile_cache {
namespace {

using pdf::pdf_detail::compute_tile_zoom;

std::shared_ptr<tracked_bitmap> Bitmap(cgimage_pool& pool, int w, int h) {
  std::vector<std::uint8_t> pixels(4 * w * h, 0x80);
  return make_tracked_bitmap(pool, {w, h}, pixels.data(), 4 * w);
}

TEST(TileZoom, LevelsAndTileSizesOfScales) {
  struct Case {
    double s;
    std::int32_t level;
    double tile_pixels;
  };
  for (const Case& c : {Case{1, 0, 200}, Case{2, 1, 200}, Case{1.9, 0, 380}, Case{0.5, -1, 200},
                        Case{4, 2, 200}, Case{0.8, -1, 320}}) {
    const tile_zoom z = compute_tile_zoom(612, 792, 200, c.s, c.s);
    EXPECT_EQ(z.level, c.level) << c.s;
    EXPECT_DOUBLE_EQ(z.scale_x, c.tile_pixels) << c.s;
    EXPECT_EQ(z.pixel_width, static_cast<int>(std::ceil(612 * c.s))) << c.s;
  }
}

TEST(TileIndexRange, CellsOfPixelRectangles) {
  const tile_zoom one = compute_tile_zoom(612, 792, 200, 1, 1);      // 612 x 792, tiles of 200
  const tile_zoom fraction = compute_tile_zoom(612, 792, 200, 1.9, 1.9);  // tiles of 380
  struct Case {
    const char* name;
    tile_zoom zoom;
    mvk::int_rectangle pixels, cells;
  };
  for (const Case& c : {
           Case{"whole page", one, {0, 0, 612, 792}, {0, 0, 4, 4}},
           Case{"far edge on a boundary", one, {0, 0, 200, 400}, {0, 0, 1, 2}},
           Case{"one pixel past a boundary", one, {0, 0, 201, 401}, {0, 0, 2, 3}},
           Case{"past the last pixel, inside the last cell", one, {650, 795, 700, 799}, {3, 3, 4, 4}},
           Case{"below the last cell", one, {800, 0, 900, 10}, {4, 0, 4, 1}},
           Case{"empty", one, {10, 10, 10, 20}, {0, 0, 0, 0}},
           Case{"fractional boundary: pixel 379 left, 380 right", fraction, {379, 0, 381, 1},
                {0, 0, 2, 1}},
           Case{"fractional boundary: pixel 380 alone", fraction, {380, 0, 381, 1}, {1, 0, 2, 1}},
       }) {
    SCOPED_TRACE(c.name);
    const mvk::int_rectangle got = tile_index_range(c.zoom, c.pixels);
    if (c.cells.x0 >= c.cells.x1) {
      EXPECT_TRUE(got.x0 >= got.x1 || got.y0 >= got.y1);
    } else {
      EXPECT_EQ(got, c.cells);
    }
  }
  // A fractional boundary (4.5): the straddling pixel starts the cell on
  // the right, in both conversions.
  const tile_zoom odd = compute_tile_zoom(100, 100, 3, 1.5, 1.5);  // tiles of 4.5 pixels
  EXPECT_EQ(cell_pixel_rect(odd, {0, 0, 1, 1}), (mvk::int_rectangle{0, 0, 4, 4}));
  EXPECT_EQ(cell_pixel_rect(odd, {1, 1, 2, 2}), (mvk::int_rectangle{4, 4, 9, 9}));
  EXPECT_EQ(tile_index_range(odd, {4, 4, 5, 5}), (mvk::int_rectangle{1, 1, 2, 2}));
  EXPECT_EQ(tile_index_range(odd, {3, 3, 4, 4}), (mvk::int_rectangle{0, 0, 1, 1}));
  EXPECT_EQ(cell_pixel_rect(one, {3, 3, 4, 4}), (mvk::int_rectangle{600, 600, 612, 792}));
}

TEST(TileStore, PlansMakeTilesOnceAndBitmapsOnlyRiseWithTheState) {
  cgimage_pool pool;
  page_tile_store store(200, pool);
  EXPECT_THROW(store.collect_tiles(1, 1, {0, 0, 10, 10}), std::logic_error);
  store.record_geometry(612, 792, 200);
  store.record_geometry(100, 100, 50);  // the first geometry stays
  EXPECT_EQ(store.geometry(), (store_geometry{612, 792, 200}));
  const tile_plan plan = store.collect_tiles(1, 1, {150, 150, 450, 250});
  EXPECT_EQ(plan.cells, (mvk::int_rectangle{0, 0, 3, 2}));
  ASSERT_EQ(plan.tiles.size(), 6u);
  EXPECT_EQ(store.collect_tiles(1, 1, {0, 0, 10, 10}).tiles[0], plan.tiles[0]);
  EXPECT_EQ(store.tiles().size(), 6u);

  tile& t = *plan.tiles[0];
  auto first = Bitmap(pool, 200, 200);
  t.store_bitmap(5, first);
  t.store_bitmap(5, Bitmap(pool, 200, 200));  // not above: the old bitmap stays
  EXPECT_EQ(t.read().bitmap, first);
  t.raise_state(3);
  EXPECT_EQ(t.read().state, 5u);
  t.store_bitmap(kComplete, Bitmap(pool, 200, 200));
  EXPECT_EQ(t.read().state, kComplete);
  first.reset();
  // One byte figure in both charges: 4 × w × h.
  EXPECT_EQ(pool.bytes_in_use().load(), 4u * 200 * 200);
  EXPECT_EQ(pool.resources().total().load(), 4u * 200 * 200);
}

// Tiles of one page, each with a bitmap, their costs set so that only age
// and size order them.
struct PoolFixture {
  cgimage_pool pool;
  page_tile_store store{200, pool};
  std::vector<std::shared_ptr<tile>> tiles;
  explicit PoolFixture(int n) {
    store.record_geometry(200.0 * n, 200, 200);
    for (int i = 0; i < n; ++i) {
      tiles.push_back(store.tiles().get({0, i, 0, 1, 1}, true));
      tiles.back()->store_bitmap(kComplete, Bitmap(pool, 10, 10));
    }
    std::lock_guard guard(store.tiles().mutex());
    for (const auto& [key, entry] : store.tiles().locked_entries()) entry->cost.store(1000);
  }
  bool Has(int i) {
    std::lock_guard guard(store.tiles().mutex());
    return store.tiles().locked_entries().count({0, i, 0, 1, 1}) == 1;
  }
};

TEST(ImagePool, PurgeToKeepsHeldTilesAndTakesTheLeastRecentFirst) {
  PoolFixture f(4);
  const std::uint64_t one = 400;
  ASSERT_EQ(f.pool.bytes_in_use().load(), 4 * one);
  std::shared_ptr<tile> held = f.tiles[1];
  f.tiles.clear();
  // Tile 0 is the oldest; tile 3 was just used.
  for (int k = 0; k < 5; ++k) next_access_stamp();
  f.store.tiles().get({0, 2, 0, 1, 1}, true);
  f.store.tiles().get({0, 3, 0, 1, 1}, true);
  EXPECT_TRUE(f.pool.purge_to(3 * one));
  EXPECT_FALSE(f.Has(0));
  EXPECT_TRUE(f.Has(1) && f.Has(2) && f.Has(3));
  // A memory warning: everything nobody holds goes; the held tile stays.
  EXPECT_TRUE(f.pool.purge_to(0));
  EXPECT_TRUE(f.Has(1));
  EXPECT_FALSE(f.Has(2) || f.Has(3));
  EXPECT_EQ(f.pool.bytes_in_use().load(), one);
  // Nothing more can go: the purge says it did not reach its target.
  EXPECT_FALSE(f.pool.purge_to(0));
  held.reset();
  EXPECT_TRUE(f.pool.purge_to(0));
  EXPECT_EQ(f.store.tiles().size(), 0u);
  EXPECT_EQ(f.pool.resources().total().load(), 0u);
}

TEST(ImagePool, MakeRoomPurgesOnlyPastTheThresholdAndDownBelowIt) {
  // Limits of 4000 and 1000 bytes: tiles of 400.
  cgimage_pool pool(4000, 1000);
  page_tile_store store(200, pool);
  store.record_geometry(200.0 * 20, 200, 200);
  for (int i = 0; i < 10; ++i)
    store.tiles().get({0, i, 0, 1, 1}, false)->store_bitmap(kComplete, Bitmap(pool, 10, 10));
  EXPECT_EQ(pool.bytes_in_use().load(), 4000u);
  EXPECT_EQ(store.tiles().size(), 10u);
  EXPECT_TRUE(pool.make_room(0));
  // One more: purged down to 3000 less the request, i.e. 2600: 4 tiles go.
  store.tiles().get({0, 10, 0, 1, 1}, false)->store_bitmap(kComplete, Bitmap(pool, 10, 10));
  EXPECT_EQ(pool.bytes_in_use().load(), 2400u + 400u);
  // Below the last purge's mark plus the amount no purge runs.
  for (int i = 11; i < 13; ++i)
    store.tiles().get({0, i, 0, 1, 1}, false)->store_bitmap(kComplete, Bitmap(pool, 10, 10));
  EXPECT_EQ(pool.bytes_in_use().load(), 3600u);
  // A hard limit refuses the bitmap: std::bad_alloc, the tile unchanged.
  cgimage_pool tight(400, 100, 500);
  std::vector<std::uint8_t> pixels(4 * 100, 0);
  EXPECT_NO_THROW(make_tracked_bitmap(tight, {10, 10}, pixels.data(), 40));
  auto kept = make_tracked_bitmap(tight, {10, 10}, pixels.data(), 40);
  EXPECT_THROW(make_tracked_bitmap(tight, {10, 10}, pixels.data(), 40), std::bad_alloc);
}

TEST(ImagePool, TheImageOfSkipFirstPixelsIsOpaque) {
  const std::uint8_t pixels[8] = {0, 10, 20, 30, 7, 40, 50, 60};
  const platform::ui::Image image = make_skip_first_image({2, 1}, pixels, 8);
  ASSERT_EQ(image.pixels().width(), 2u);
  EXPECT_EQ(image.pixels().rgba(), (std::vector<std::uint8_t>{10, 20, 30, 255, 40, 50, 60, 255}));
}

// A store with a level-0 grid of 2 x 2 cells (a 400-point page, tiles of
// 200) and tiles stored by (level, column, row, scale, state).
struct CoverFixture {
  cgimage_pool pool;
  page_tile_store store{200, pool};
  CoverFixture() { store.record_geometry(400, 400, 200); }
  void Put(std::int32_t level, std::int32_t column, std::int32_t row, double s,
           std::uint64_t state) {
    store.tiles().get({level, column, row, s, s}, false)->store_bitmap(state, Bitmap(pool, 4, 4));
  }
  // (level, column, row) of the chosen tiles, in order.
  std::vector<std::vector<int>> Cover(double s, bool* covered = nullptr) {
    std::vector<display_tile> out;
    std::lock_guard guard(store.tiles().mutex());
    const std::int32_t first = store.tiles().locked_entries().begin()->first.level;
    const store_geometry g = *store.geometry();
    const tile_zoom z =
        pdf::pdf_detail::compute_tile_zoom_at_level(g.width, g.height, g.tile_size, s, s, first);
    const mvk::int_rectangle visible{0, 0, z.pixel_width, z.pixel_height};
    const bool c = store.collect_cover(out, g, s, s, visible, first, tile_index_range(z, visible),
                                       std::nullopt);
    if (covered) *covered = c;
    std::vector<std::vector<int>> keys;
    for (const display_tile& t : out) keys.push_back({t.key.level, t.key.column, t.key.row});
    return keys;
  }
};

TEST(CollectCover, ThumbnailOnlyCoversEveryCell) {
  CoverFixture f;
  f.Put(-2, 0, 0, 0.3, kComplete);  // one coarse tile holds the whole page
  bool covered = false;
  EXPECT_EQ(f.Cover(1, &covered), (std::vector<std::vector<int>>{{-2, 0, 0}}));
  EXPECT_TRUE(covered);
}

TEST(CollectCover, PartialFineTilesAloneLeaveTheRestUncovered) {
  CoverFixture f;
  f.Put(0, 1, 0, 1, kComplete);
  bool covered = true;
  EXPECT_EQ(f.Cover(1, &covered), (std::vector<std::vector<int>>{{0, 1, 0}}));
  EXPECT_FALSE(covered);
}

TEST(CollectCover, APartialChildOfACompleteAncestorShowsTheAncestor) {
  CoverFixture f;
  f.Put(-1, 0, 0, 0.5, kComplete);
  f.Put(0, 0, 0, 1, 7);
  EXPECT_EQ(f.Cover(1), (std::vector<std::vector<int>>{{-1, 0, 0}}));
  // Once complete the finer tile wins on distance, the ancestor underneath
  // for the cells still uncovered.
  f.Put(0, 0, 0, 1, kComplete);
  EXPECT_EQ(f.Cover(1), (std::vector<std::vector<int>>{{0, 0, 0}, {-1, 0, 0}}));
  for (int c = 0; c < 2; ++c)
    for (int r = 0; r < 2; ++r) f.Put(0, c, r, 1, kComplete);
  EXPECT_EQ(f.Cover(1).size(), 4u);
}

TEST(CollectCover, EqualStatesTakeTheNearerScaleThenTheFiner) {
  CoverFixture f;
  f.Put(0, 0, 0, 1.5, kComplete);
  f.Put(0, 0, 0, 1.1, kComplete);
  std::lock_guard guard(f.store.tiles().mutex());
  auto best = f.store.best_tile_for_cell(0, 0, 0, 1, 1);
  ASSERT_TRUE(best);
  EXPECT_DOUBLE_EQ(best->key.sx, 1.1);
  // 0.5 and 2 are equally far from 1 (0.75 and 0.5 are not): 2 wins as the
  // finer of tiles whose distances tie.
  EXPECT_DOUBLE_EQ(scale_distance(1, 1, 2, 2), 0.5);
  EXPECT_DOUBLE_EQ(scale_distance(1, 1, 0.5, 0.5), 0.75);
  EXPECT_DOUBLE_EQ(scale_distance(1, 1, 1, 1), 0);
}

TEST(CollectCover, NothingFourLevelsBelowTheView) {
  // A view at level 0; tiles only four levels finer, then three.
  CoverFixture f;
  f.Put(4, 0, 0, 16, kComplete);
  bool covered = true;
  EXPECT_TRUE(f.Cover(1, &covered).empty());
  EXPECT_FALSE(covered);
  CoverFixture g;
  g.Put(3, 0, 0, 8, kComplete);
  EXPECT_EQ(g.Cover(1).size(), 1u);
}

}  // namespace
}  // namespace mvk::tile_cache
