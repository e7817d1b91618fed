// The tile cache: entries made on demand and counted, removal, key lists
// page by page, the room rule.
#include "viewer/core/kn_tile_cache.h"

#include <gtest/gtest.h>

#include "viewer/core/kn_app.h"
#include "viewer/core/kn_tile_ios.h"
#include "viewer/core/testing/viewer_testing.h"

namespace folivo {
namespace {

// Only the address is used. It gives the page IDs a non-null map, without which KNPageIDHash would
// hash each of them to 0.
int cacheTestMap;
KNTileKey cacheKey(int page, double zoom, int x, int w = 100, int h = 40, int type = kPageTile) {
  return {{x, 0}, zoom, {reinterpret_cast<morvane::pdf::document::PageMap*>(&cacheTestMap), page}, {w, h}, type};
}

// getTileSize asks KNApp for the screen, so an app is registered before each test and destroyed
// after it. Each test gets a fresh fixture, so the cache starts with both counts at 0.
class TileCache : public ::testing::Test {
 protected:
  void SetUp() override { KNApp::Register(new folivo::testing::TestApp); }
  void TearDown() override { KNApp::Destroy(); }
  KNTileCacheIOS cache;
};

TEST_F(TileCache, TilesAreMadeOnceAndCounted) {
  EXPECT_EQ(cache.getTile(cacheKey(0, 1, 0), false), nullptr);
  const std::shared_ptr<KNTile> tile = cache.getTile(cacheKey(0, 1, 0), true);
  ASSERT_NE(tile, nullptr);
  EXPECT_EQ(tile->getTileState(), kTileEmpty);
  EXPECT_EQ(cache.getTile(cacheKey(0, 1, 0), true), tile);
  // Zooms equal at four decimals are the same entry.
  EXPECT_EQ(cache.getTile(cacheKey(0, 1.00001, 0), false), tile);
  EXPECT_EQ(cache.tileCount(), 1u);
  // One tile of 100 by 40 is 4000 pixels, although it was asked for several times; the 50 by 10
  // tile below adds 500.
  EXPECT_EQ(cache.pixelCount(), 4000u);
  cache.getTile(cacheKey(0, 1, 100, 50, 10), true);
  EXPECT_EQ(cache.tileCount(), 2u);
  EXPECT_EQ(cache.pixelCount(), 4500u);
  // A tile whose pixels cannot be had is still an entry (state 1).
  EXPECT_EQ(cache.getTile(cacheKey(0, 1, 500, 30000, 30000), true)->getTileState(), kTileNoStorage);
}

TEST_F(TileCache, RemovalKeysAndClearing) {
  for (int page : {2, 1})
    for (int x : {300, 0, 100}) cache.getTile(cacheKey(page, 1, x), true);
  // No tile was made at x 50, so the removal answers false and the six tiles stay counted.
  EXPECT_FALSE(cache.removeTile(cacheKey(1, 1, 50)));
  EXPECT_EQ(cache.tileCount(), 6u);
  EXPECT_TRUE(cache.removeTile(cacheKey(1, 1, 100)));
  EXPECT_FALSE(cache.hasTile(cacheKey(1, 1, 100)));
  EXPECT_EQ(cache.tileCount(), 5u);
  // Six tiles of 4000 pixels made 24000; the one removed leaves 20000.
  EXPECT_EQ(cache.pixelCount(), 20000u);
  std::vector<int> xs;
  for (const KNTileKey& key : cache.getKeys(cacheKey(2, 1, 0).mPageID)) xs.push_back(key.mPos.x);
  // The tiles were made at 300, 0 and 100, so this order comes from the keys and not from
  // insertion.
  EXPECT_EQ(xs, (std::vector<int>{0, 100, 300}));
  EXPECT_EQ(cache.getKeys().size(), 5u);
  // Putting replaces the surface, not the counts.
  const std::shared_ptr<KNTile> other = KNTileIOS::createCacheTile(cacheKey(2, 1, 0));
  cache.putTile(cacheKey(2, 1, 0), other);
  EXPECT_EQ(cache.getTile(cacheKey(2, 1, 0), false), other);
  EXPECT_EQ(cache.tileCount(), 5u);
  cache.clear();
  EXPECT_EQ(cache.tileCount(), 0u);
  EXPECT_EQ(cache.pixelCount(), 0u);
  EXPECT_TRUE(cache.getKeys().empty());
}

TEST_F(TileCache, RoomForTenTilesAndAlwaysForThumbnails) {
  // The limit is exclusive: with 9 tiles held a tenth may come in, with 10 held an eleventh may
  // not. A thumbnail passes at the same count.
  EXPECT_TRUE(cache.hasRoomForTile(cacheKey(0, 1, 0, 1, 1, kReflowTile), 9, 0));
  EXPECT_FALSE(cache.hasRoomForTile(cacheKey(0, 1, 0, 1, 1, kReflowTile), 10, 0));
  EXPECT_TRUE(cache.hasRoomForTile(cacheKey(0, 1, 0, 1, 1, kThumbnailTile), 10, 0));
  // The size comes from the test app's screen; the 1 by 1 argument has no effect.
  EXPECT_EQ(cache.getTileSize({1, 1}), (nq::IntegralSize{1024, 768}));
}

}  // namespace
}  // namespace folivo
