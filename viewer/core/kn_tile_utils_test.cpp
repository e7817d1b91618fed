// Tile updates over a generated page opened as the viewer opens it: a
// region painted once and copied into the tiles it covers gives what
// painting each tile gives (day and night), tiles that only touch it stay
// as they were, rectangles larger than the screen recreate the tiles,
// rectangles without pixels are skipped, and the request number comes back.
#include "viewer/core/kn_tile_utils.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "tests/support/pdf_writer.h"
#include "viewer/core/kn_renderer_client.h"
#include "viewer/core/kn_thread_manager.h"
#include "viewer/core/kn_tile_ios.h"
#include "viewer/core/testing/tile_fixture.h"

namespace folivo {
namespace {

// A 400 x 200 page with coloured bars crossing it. At zoom 7.68 it is
// 3072 x 1536 pixels: three columns and two rows of 1024 x 768 tiles.
std::string barsPage() {
  const std::string content =
      "1 0 0 rg 30 110 340 12 re f 0 0 1 rg 60 90 40 100 re f "
      "0 0.6 0 rg 150 100 200 30 re f 0.5 0.2 0.7 rg 0 128 400 3 re f";
  return folivo::testing::WritePdf(
      {"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
       "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 400 200] /Contents 4 0 R >>",
       "<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content + "\nendstream"});
}

constexpr double kZoom = 7.68;

class UpdateHandler : public KNDocViewHandler {
 public:
  void TilesUpdated(std::int64_t generation) override { generations.push_back(generation); }
  std::vector<std::int64_t> generations;
};

class NightUpdateApp : public folivo::testing::TestApp {
 public:
  NightUpdateApp() : TestApp(72) {}
  bool isNightMode() override { return true; }
};

class TileUpdates : public folivo::testing::TileFixture {
 protected:
  void SetUp() override {
    TileFixture::SetUp();
    static_cast<folivo::testing::TestApp&>(KNApp::Get()).suppressPreCaching = true;
    open(write("bars.pdf", barsPage()), kZoom);
    handler = new UpdateHandler;
    view->addHandler(handler);
  }
  KNTileKey cell(int column, int row) {
    return {{1024 * column, 768 * row}, kZoom, page(0), {1024, 768}, kPageTile};
  }
  // Six cached tiles, complete, every pixel 0 (nothing painted).
  void blankTiles() {
    for (int row = 0; row < 2; ++row)
      for (int column = 0; column < 3; ++column)
        tiles->getPageCache().getTile(cell(column, row), true)->setTileState(kTileComplete);
  }
  std::vector<std::uint8_t> pixels(const std::shared_ptr<KNTile>& tile) {
    return KNTileIOS::getImageContainer(tile)->CGImage()->rgba();
  }
  // What painting the key's tile gives (grey in night mode).
  std::vector<std::uint8_t> painted(const KNTileKey& key) {
    const std::shared_ptr<KNTile> tile = KNTileIOS::createTile(key, true);
    KNThreadManager::postFunctionToBackgroundThreadAndWait(document(), [&] {
      ASSERT_TRUE(document()->paintRect(tile.get(), {0, 0, 1024, 768}, key.mPageID, key.mPos,
                                        key.mZoomLevel, nqdoc::kPaintPageContent, nullptr));
      KNTileUtils::setTileState(tile, kTileComplete);
    });
    return pixels(tile);
  }
  std::int64_t update(const std::vector<KNDocRect>& rects) {
    const std::int64_t generation = view->updateTilesForRects(rects);
    settle();
    settle();
    return generation;
  }
  // The rows of pixels in [y0, y1) and columns [x0, x1) of a tile's picture.
  static bool sameIn(const std::vector<std::uint8_t>& a, const std::vector<std::uint8_t>& b, int x0,
                     int y0, int x1, int y1) {
    for (int y = y0; y < y1; ++y)
      for (int x = x0; x < x1; ++x)
        for (int c = 0; c < 4; ++c) {
          const std::size_t i = 4 * (static_cast<std::size_t>(y) * 1024 + x) + c;
          if (a[i] != b[i]) return false;
        }
    return true;
  }
  static bool zeroIn(const std::vector<std::uint8_t>& a, int x0, int y0, int x1, int y1) {
    for (int y = y0; y < y1; ++y)
      for (int x = x0; x < x1; ++x)
        if (a[4 * (static_cast<std::size_t>(y) * 1024 + x)] != 0) return false;
    return true;
  }
  // The page rectangle's pixels at the zoom, as the update rounds them.
  nq::IntegralRect pixelsOf(const KNDocRect& rect) {
    return nq::toIntegralRect(nav().convertPageRectToPageView(rect.real(), rect.page, kZoom));
  }
  // The tile's part of the region as painting gives it, the rest 0.
  void expectRefreshed(const KNTileKey& key, const nq::IntegralRect& region) {
    const std::shared_ptr<KNTile> tile = tiles->getPageCache().getTile(key, false);
    ASSERT_NE(tile, nullptr);
    EXPECT_EQ(tile->getTileState(), kTileComplete);
    const nq::IntegralRect part = intersection(region, key.rect());
    ASSERT_FALSE(part.xMax <= part.xMin || part.yMax <= part.yMin);
    const int x0 = part.xMin - key.mPos.x, x1 = part.xMax - key.mPos.x;
    const int y0 = part.yMin - key.mPos.y, y1 = part.yMax - key.mPos.y;
    const std::vector<std::uint8_t> got = pixels(tile), want = painted(key);
    EXPECT_TRUE(sameIn(got, want, x0, y0, x1, y1)) << key.mPos.x << " " << key.mPos.y;
    EXPECT_TRUE(zeroIn(got, 0, 0, 1024, y0));
    EXPECT_TRUE(zeroIn(got, 0, y1, 1024, 768));
    EXPECT_TRUE(zeroIn(got, 0, y0, x0, y1));
    EXPECT_TRUE(zeroIn(got, x1, y0, 1024, y1));
  }
  bool untouched(const KNTileKey& key) {
    const std::shared_ptr<KNTile> tile = tiles->getPageCache().getTile(key, false);
    return tile && zeroIn(pixels(tile), 0, 0, 1024, 768);
  }
  void checkTheRegionIsCopiedIntoThreeTiles();

  UpdateHandler* handler = nullptr;
};

// A region across the corner of four tiles, three of them cached: one
// paint, three copies; the fourth is not made. Then a region whose left
// edge is a tile's right edge: that tile is not touched.
void TileUpdates::checkTheRegionIsCopiedIntoThreeTiles() {
  blankTiles();
  tiles->getPageCache().removeTile(cell(1, 1));
  const KNDocRect corner{700 / kZoom, 200 - 1000 / kZoom, 1500 / kZoom, 200 - 500 / kZoom, page(0)};
  const nq::IntegralRect region = pixelsOf(corner);
  ASSERT_LT(region.xMin, 1024);
  ASSERT_GT(region.xMax, 1024);
  ASSERT_LT(region.yMin, 768);
  ASSERT_GT(region.yMax, 768);
  const std::int64_t generation = update({corner});
  EXPECT_EQ(handler->generations, (std::vector<std::int64_t>{generation}));
  for (const KNTileKey& key : {cell(0, 0), cell(1, 0), cell(0, 1)}) expectRefreshed(key, region);
  EXPECT_FALSE(tiles->getPageCache().hasTile(cell(1, 1)));
  EXPECT_TRUE(untouched(cell(2, 0)));
  EXPECT_TRUE(untouched(cell(2, 1)));

  tiles->getPageCache().clear();
  blankTiles();
  const KNDocRect touching{1024 / kZoom, 150, 1300 / kZoom, 190, page(0)};
  ASSERT_EQ(pixelsOf(touching).xMin, 1024);
  update({touching});
  EXPECT_TRUE(untouched(cell(0, 0)));
  expectRefreshed(cell(1, 0), pixelsOf(touching));
}

TEST_F(TileUpdates, ARegionPaintedOnceGivesEachTileItsOwnPixels) {
  checkTheRegionIsCopiedIntoThreeTiles();
}

class NightTileUpdates : public TileUpdates {
 protected:
  KNApp* makeApp() override { return new NightUpdateApp; }
};

// The scratch's pixels turn grey once: the second and third tiles get the
// same grey as painting them gives, not the day colours nor a double flip.
TEST_F(NightTileUpdates, ARegionPaintedOnceGivesEachTileItsOwnGreyPixels) {
  checkTheRegionIsCopiedIntoThreeTiles();
}

// A first rectangle larger than the screen: nothing is refreshed, the
// tiles under every rectangle are recreated (thrown away), and the number
// still comes back.
TEST_F(TileUpdates, ARectangleLargerThanTheScreenRecreatesTheTilesOfAll) {
  blankTiles();
  const KNDocRect large{0, 0, 400, 200, page(0)};
  const KNDocRect small{350, 10, 360, 20, page(0)};  // in the last tile of the second row
  const std::int64_t generation = update({large, small});
  EXPECT_EQ(handler->generations, (std::vector<std::int64_t>{generation}));
  EXPECT_EQ(tiles->getPageCache().tileCount(), 0u);

  // The small one alone is refreshed in place: only its tile is painted.
  blankTiles();
  const std::int64_t next = update({small});
  EXPECT_EQ(next, generation + 1);
  EXPECT_EQ(tiles->getPageCache().tileCount(), 6u);
  EXPECT_FALSE(zeroIn(pixels(tiles->getPageCache().getTile(cell(2, 1), false)), 0, 0, 1024, 768));
  EXPECT_TRUE(zeroIn(pixels(tiles->getPageCache().getTile(cell(1, 1), false)), 0, 0, 1024, 768));
}

// A rectangle that is not finite or lies beyond the integer range (a /Rect
// of 1e38 reaching a repaint request) is skipped: no tile is recreated or
// painted, the others of the request are refreshed, the number comes back.
TEST_F(TileUpdates, RectanglesWithoutPixelsAreSkipped) {
  blankTiles();
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  const std::int64_t generation =
      update({{0, 0, 1e38, 1e38, page(0)}, {-1e38, -1e38, 1e38, 1e38, page(0)}, {nan, 0, 10, 10, page(0)},
              {0, 0, inf, 10, page(0)}, {5, 5, 5, 50, page(0)}, {1e10, 1e10, 1e10 + 100, 1e10 + 100, page(0)}});
  EXPECT_EQ(handler->generations, (std::vector<std::int64_t>{generation}));
  EXPECT_EQ(tiles->getPageCache().tileCount(), 6u);
  for (const KNTileKey& key : tiles->getPageCache().getKeys())
    EXPECT_TRUE(zeroIn(pixels(tiles->getPageCache().getTile(key, false)), 0, 0, 1024, 768));
  const KNDocRect bar{30, 110, 130, 122, page(0)};
  update({{0, 0, 1e38, 1e38, page(0)}, bar});
  expectRefreshed(cell(0, 0), pixelsOf(bar));
  // The engine's own repaint request, with a /Rect of 1e38, takes the
  // same way: reported, nothing recreated.
  handler->generations.clear();
  KNThreadManager::postFunctionToBackgroundThreadAndWait(document(), [&] {
    document()->getRendererClient()->requestReRender(page(0), {-1e38, -1e38, 1e38, 1e38});
  });
  settle();
  settle();
  EXPECT_EQ(handler->generations.size(), 1u);
  EXPECT_EQ(tiles->getPageCache().tileCount(), 6u);
  EXPECT_EQ(tiles->getPageCache().tileCount(), 6u);
}

// Removal: tiles of the page overlapping the rectangle at their own zoom;
// a tile that only touches it stays; another zoom's removal spares the
// zoom given. An update with nothing listed paints nothing.
TEST_F(TileUpdates, RemovalByRectangleAndZoom) {
  blankTiles();
  const KNTileKey other_zoom{{0, 0}, kZoom / 2, page(0), {1024, 768}, kPageTile};
  tiles->getPageCache().getTile(other_zoom, true)->setTileState(kTileComplete);
  KNThreadManager::postFunctionToBackgroundThreadAndWait(document(), [&] {
    // x 0 to 1024 pixels at the tiles' zoom: the first column only.
    KNTileUtils::removeTiles(tiles->getPageCache(), view.get(), {0, 0, 1024 / kZoom, 200}, page(0));
    EXPECT_FALSE(tiles->getPageCache().hasTile(cell(0, 0)));
    EXPECT_FALSE(tiles->getPageCache().hasTile(cell(0, 1)));
    EXPECT_TRUE(tiles->getPageCache().hasTile(cell(1, 0)));
    EXPECT_FALSE(tiles->getPageCache().hasTile(other_zoom));  // 0 to 2048 at its zoom
    tiles->getPageCache().getTile(other_zoom, true)->setTileState(kTileComplete);
    KNTileUtils::removeTilesAtDifferentZoom(tiles->getPageCache(), view.get(), {0, 0, 400, 200, page(0)}, kZoom);
    EXPECT_FALSE(tiles->getPageCache().hasTile(other_zoom));
    EXPECT_EQ(tiles->getPageCache().tileCount(), 4u);
    const std::shared_ptr<KNTile> scratch = KNTileIOS::createTile(cell(0, 0), true);
    EXPECT_TRUE(KNTileUtils::updateTilesImpl(view.get(), tiles->getPageCache(), {}, false, {0, 0, 10, 10},
                                             cell(0, 0), false, scratch));
    KNTileKey reflow = cell(0, 0);
    reflow.mTileType = kReflowTile;
    EXPECT_FALSE(KNTileUtils::updateTilesImpl(view.get(), tiles->getPageCache(), {cell(1, 0)}, false,
                                              {0, 0, 10, 10}, reflow, false, scratch));
    KNTileUtils::removeTilesForPage(tiles->getPageCache(), page(0));
    EXPECT_EQ(tiles->getPageCache().tileCount(), 0u);
  });
}

// Night mode toggled: every tile is discarded (a view still holding one
// sees it) and the caches are emptied, so the tiles come back painted anew.
TEST_F(TileUpdates, NightModeToggledDiscardsAndEmptiesTheCaches) {
  blankTiles();
  const std::shared_ptr<KNTile> held = tiles->getPageCache().getTile(cell(0, 0), false);
  view->nightModeToggled(true);
  EXPECT_EQ(held->getTileState(), kTileDiscarded);
  settle();
  EXPECT_EQ(tiles->getPageCache().tileCount(), 0u);
}

}  // namespace
}  // namespace folivo
