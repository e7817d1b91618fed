// Eviction and pre-caching over a generated document of twelve 400 x 300
// pages opened as the viewer opens it: the value order of cached tiles in
// the four layouts, the walking orders of a region, neighbour pages and
// fallback tiles, what freeCacheSpace spares, and when pre-caching runs.
#include <gtest/gtest.h>

#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "tests/support/pdf_writer.h"
#include "viewer/core/kn_prefs.h"
#include "viewer/core/kn_thread_manager.h"
#include "viewer/core/kn_tile_manager.h"
#include "viewer/core/testing/tile_fixture.h"

namespace folivo {
namespace {

std::string blankPages(int count) {
  std::vector<std::string> objects = {"<< /Type /Catalog /Pages 2 0 R >>", ""};
  std::string kids;
  for (int i = 0; i < count; ++i) {
    kids += std::to_string(3 + i) + " 0 R ";
    objects.push_back("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 400 300] >>");
  }
  objects[1] = "<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(count) + " >>";
  return folivo::testing::WritePdf(objects);
}

class Eviction : public folivo::testing::TileFixture {
 protected:
  void SetUp() override {
    TileFixture::SetUp();
    open(write("pages.pdf", blankPages(12)), 8);
  }
  void TearDown() override {
    if (tiles) tiles->setTileListener(nullptr);
    TileFixture::TearDown();
  }
  // The view in a mode on a page, at a multiple of its fit zoom.
  void show(PDFViewMode mode, int index, double times_fit = 1) {
    view->setViewMode(mode);
    loop.RunUntilIdle();
    view->SetCurrentPageID(page(index), false);
    loop.RunUntilIdle();
    if (times_fit != 1) view->setZoomAndScrollOffset({0, 0}, nav().getZoom() * times_fit);
    loop.RunUntilIdle();
  }
  // Continuous at the fit zoom, page 0 at the top.
  void atTheFitOnTop() {
    show(PDFViewMode::Continuous, 0);
    view->setZoomAndScrollOffset({0, 0}, nav().computeMinimumScale());
    loop.RunUntilIdle();
  }
  double fit(int index) { return nav().computeMinimumScale(page(index)); }
  KNTileKey key(int index, double zoom, int x, int y, int w, int h, std::int32_t type = kPageTile) {
    return {{x, y}, zoom, page(index), {w, h}, type};
  }
  // A cached tile in the state, without painting it.
  std::shared_ptr<KNTile> cached(const KNTileKey& k, std::int32_t state = kTileComplete) {
    const std::shared_ptr<KNTile> tile = tiles->getPageCache().getTile(k, true);
    tile->setTileState(state);
    return tile;
  }
  template <class F>
  void onEngine(F&& f) {
    KNThreadManager::postFunctionToBackgroundThreadAndWait(document(), std::forward<F>(f));
  }
  // Records the keys painted complete, in order.
  void recordPaints() {
    tiles->setTileListener([this](const KNTileKey& k, bool was_painted) {
      if (!was_painted) return;
      std::lock_guard lock(painted_mutex);
      painted.push_back(k);
    });
  }
  std::vector<KNTileKey> paintedKeys() {
    std::lock_guard lock(painted_mutex);
    return painted;
  }
  std::mutex painted_mutex;
  std::vector<KNTileKey> painted;
};

// Each key of a row has a label; the row lists the keys in a scrambled
// order and the labels in the order of value. Two keys that differ only in
// kind compare equal and keep their order.
TEST_F(Eviction, ValueOrderInEachLayout) {
  struct Labelled {
    std::string label;
    KNTileKey key;
  };
  const auto order = [&](const std::vector<Labelled>& keys) {
    std::vector<KNTileKey> list;
    for (const Labelled& k : keys) list.push_back(k.key);
    std::string labels;
    for (const KNTileKey& k : tiles->orderTilesForEviction(list, view->getViewContext()))
      for (const Labelled& l : keys)
        if (l.key == k && l.key.mTileType == k.mTileType) labels += l.label;
    return labels;
  };
  // Continuous at the fit: every page is expected at the view's zoom; the
  // squared distance r to the visible centre first, then for equal r the
  // smaller y; off the zoom after, by r.
  atTheFitOnTop();
  double z = view->getViewContext().zoom;
  ASSERT_DOUBLE_EQ(z, 2.56);
  EXPECT_EQ(order({{"f", key(1, 2 * z, 0, 0, 1024, 768)},
                   {"d", key(2, z, 0, 0, 1024, 768)},
                   {"a", key(0, z, 0, 0, 1024, 768)},
                   {"e", key(0, z / 2, 0, 0, 512, 384)},
                   {"c", key(1, z, 0, 0, 1024, 768)},
                   {"g", key(0, z, 0, 0, 1024, 768, kThumbnailTile)},
                   {"b", key(0, z, 256, 192, 512, 384)}}),
            "agbcdef");

  // Single page on page 3 above the fit: its tiles at that zoom by r;
  // then spread distance 1, the later page first (q), on it smaller x
  // first, on the earlier page greater x first; distance 3; off their
  // zoom last, the smaller zoom first on one page.
  show(PDFViewMode::SinglePage, 3, 1.1);
  const double f = fit(4);
  z = view->getViewContext().zoom;
  ASSERT_NEAR(z, 1.1 * f, 1e-9);
  EXPECT_EQ(order({{"i", key(5, z, 0, 0, 1008, 756)},
                   {"g", key(6, f, 0, 0, 1008, 756)},
                   {"f", key(2, f, 0, 384, 512, 384)},
                   {"b", key(3, z, 512, 384, 512, 384)},
                   {"d", key(4, f, 512, 0, 512, 384)},
                   {"h", key(3, f, 0, 0, 1008, 756)},
                   {"a", key(3, z, 0, 0, 1024, 768)},
                   {"j", key(5, 1.05 * f, 0, 0, 1008, 756)},
                   {"e", key(2, f, 512, 0, 512, 384)},
                   {"c", key(4, f, 0, 384, 512, 384)}}),
            "abcdefghji");

  // Two pages on the pair (4, 5): on the pair by r (page 5 lies a pixel
  // nearer the centre); the next pair, the lower page first; the previous
  // pair, the higher page first; then pair distance 2; off the zoom last.
  show(PDFViewMode::TwoPages, 4);
  z = view->getViewContext().zoom;
  const int w = 503, h = 377;
  EXPECT_EQ(order({{"h", key(4, 2 * z, 0, 0, w, h)},
                   {"e", key(2, z, 0, 0, w, h)},
                   {"g", key(9, z, 0, 0, w, h)},
                   {"a", key(4, z, 0, 0, w, h)},
                   {"d", key(7, z, 0, 0, w, h)},
                   {"f", key(3, z, 0, 0, w, h)},
                   {"b", key(5, z, 0, 0, w, h)},
                   {"c", key(6, z, 0, 0, w, h)}}),
            "bacdfegh");

  // Two pages with a cover, on the pair (3, 4): the spread index is the
  // page index halved, so page 4 is at distance 1 and page 2 at 0; within
  // a distance the greater pair page first.
  show(PDFViewMode::TwoPagesWithCover, 3);
  ASSERT_EQ(view->getPageIndex(view->getViewContext().currentPage), 3);
  z = view->getViewContext().zoom;
  EXPECT_EQ(order({{"0", key(0, z, 0, 0, w, h)},
                   {"6", key(6, z, 0, 0, w, h)},
                   {"1", key(1, z, 0, 0, w, h)},
                   {"4", key(4, z, 0, 0, w, h)},
                   {"2", key(2, z, 0, 0, w, h)},
                   {"5", key(5, z, 0, 0, w, h)},
                   {"3", key(3, z, 0, 0, w, h)}}),
            "3254106");
}

// A page of 3 x 3 screen tiles pre-cached whole in each walking order: the
// tiles are painted in that order (cells numbered row by row).
TEST_F(Eviction, EachWalkingOrderPaintsTheGridInItsOrder) {
  const std::map<std::int32_t, std::string> expected = {
      {0, "012345678"}, {1, "678345012"}, {2, "210543876"}, {3, "876543210"}, {4, "036147258"},
      {5, "258147036"}, {6, "630741852"}, {7, "852741630"}, {9, "012345678"}, {-1, "012345678"}};
  recordPaints();
  const double zoom = 7.68;  // 3072 x 2304 pixels: nine 1024 x 768 tiles
  for (const auto& [order, cells] : expected) {
    tiles->getPageCache().clear();
    {
      std::lock_guard lock(painted_mutex);
      painted.clear();
    }
    bool done = false;
    onEngine([&] {
      KNPreCacheLists lists;
      done = tiles->preCacheRect({page(5), zoom, {0, 0, 3072, 2304}, order}, lists);
    });
    EXPECT_TRUE(done);
    std::string walked;
    for (const KNTileKey& k : paintedKeys()) walked += std::to_string(k.mPos.y / 768 * 3 + k.mPos.x / 1024);
    EXPECT_EQ(walked, cells) << "order " << order;
    const std::vector<nq::IntegralPoint> pure = traversalOrder(3, 3, order);
    std::string listed;
    for (const nq::IntegralPoint cell : pure) listed += std::to_string(cell.y * 3 + cell.x);
    EXPECT_EQ(listed, cells) << "order " << order;
  }
  EXPECT_TRUE(traversalOrder(0, 3, 0).empty());
}

TEST_F(Eviction, NeighbourPagesAreThoseAroundTheCurrentOneAtTheirExpectedZoom) {
  struct Row {
    PDFViewMode mode;
    int current;
    int page;
    double times_fit;
    bool neighbour;
  };
  const Row rows[] = {
      {PDFViewMode::SinglePage, 3, 2, 1, true},  {PDFViewMode::SinglePage, 3, 4, 1, true},
      {PDFViewMode::SinglePage, 3, 4, 2, false}, {PDFViewMode::SinglePage, 3, 1, 1, false},
      {PDFViewMode::SinglePage, 3, 3, 1, false}, {PDFViewMode::SinglePage, 3, 5, 1, false},
      {PDFViewMode::TwoPages, 4, 2, 1, true},    {PDFViewMode::TwoPages, 4, 3, 1, true},
      {PDFViewMode::TwoPages, 4, 6, 1, true},    {PDFViewMode::TwoPages, 4, 7, 1, true},
      {PDFViewMode::TwoPages, 4, 1, 1, false},   {PDFViewMode::TwoPages, 4, 8, 1, false},
      {PDFViewMode::TwoPages, 4, 5, 1, false},   {PDFViewMode::TwoPages, 4, 6, 2, false},
      {PDFViewMode::TwoPagesWithCover, 3, 1, 1, true}, {PDFViewMode::TwoPagesWithCover, 3, 2, 1, true},
      {PDFViewMode::TwoPagesWithCover, 3, 5, 1, true}, {PDFViewMode::TwoPagesWithCover, 3, 6, 1, true},
      {PDFViewMode::TwoPagesWithCover, 3, 0, 1, false}, {PDFViewMode::TwoPagesWithCover, 3, 7, 1, false},
      {PDFViewMode::Continuous, 3, 4, 1, false},
  };
  for (const Row& row : rows) {
    show(row.mode, row.current);
    const KNTileKey k = key(row.page, fit(row.page) * row.times_fit, 0, 0, 100, 100);
    EXPECT_EQ(tiles->isNeighbourPageTile(k), row.neighbour)
        << "mode " << static_cast<int>(row.mode) << " page " << row.page << " x" << row.times_fit;
  }
}

// Complete tiles of another zoom stand in for the visible ones until those
// are complete; candidates come least useful first.
TEST_F(Eviction, FallbackTilesStandInUntilTheVisibleTilesAreComplete) {
  atTheFitOnTop();
  const double z = view->getViewContext().zoom;
  const KNTileKey a = key(0, z / 2, 0, 0, 512, 384);
  const KNTileKey b = key(0, z / 4, 0, 0, 256, 192);
  const KNTileKey c = key(0, 2 * z, 0, 0, 1024, 768);
  const KNTileKey d = key(0, 2 * z, 1024, 0, 1024, 768);
  const KNTileKey e = key(0, z / 2, 256, 192, 256, 192);
  const KNTileKey outside = key(0, z / 2, 600, 500, 200, 100);
  const KNTileKey other_page = key(5, z / 2, 0, 0, 512, 384);
  const KNTileKey same_zoom = key(0, z, 0, 0, 1024, 768);
  for (const KNTileKey& k : {a, b, e, outside, other_page}) cached(k);
  cached(c, kTilePartial)->setProgress(40);
  cached(d, kTilePartial)->setProgress(10);
  // e has an overlay tile, complete.
  tiles->getPageCache().getTile(e, false)->setOverlayRequirement(kOverlayNeeded);
  tiles->getOverlayCache().getTile(e, true)->setTileState(kTileComplete);

  const std::vector<KNTileKey> page_keys = tiles->getPageCache().getKeys(page(0));
  const KNPageRegion region = tiles->getVisiblePageRects().at(0);
  EXPECT_EQ(tiles->getFallbackTiles(page_keys, region), (std::vector<KNTileKey>{d, c, b, a, e}));
  EXPECT_TRUE(tiles->isNeededAsFallback(a));
  EXPECT_FALSE(tiles->isNeededAsFallback(c));  // not complete
  EXPECT_FALSE(tiles->isNeededAsFallback(outside));
  EXPECT_FALSE(tiles->isNeededAsFallback(other_page));
  // Once the visible tile is complete nothing else is needed.
  cached(same_zoom);
  EXPECT_FALSE(tiles->isNeededAsFallback(same_zoom));
  EXPECT_FALSE(tiles->isNeededAsFallback(a));
}

// freeCacheSpace: off-screen overlay tiles first, then the least valuable
// page tile that serves nothing, and with every tile serving the screen one
// fallback tile of the zoom covering least (equal areas: the smaller zoom).
TEST_F(Eviction, FreeingSpaceSparesWhatServesTheScreen) {
  // Single page on page 3: the neighbours at their fit stay, the same
  // pages at another zoom go.
  show(PDFViewMode::SinglePage, 3);
  const double f = fit(3);
  const KNTileKey visible = key(3, f, 0, 0, 1008, 756);
  const KNTileKey before = key(2, f, 0, 0, 1008, 756), after = key(4, f, 0, 0, 1008, 756);
  const KNTileKey zoomed = key(2, 2 * f, 0, 0, 1024, 768);
  for (const KNTileKey& k : {visible, before, after, zoomed}) cached(k);
  onEngine([&] { EXPECT_TRUE(tiles->freeCacheSpace()); });
  EXPECT_FALSE(tiles->getPageCache().hasTile(zoomed));
  onEngine([&] { EXPECT_FALSE(tiles->freeCacheSpace()); });
  EXPECT_EQ(tiles->getPageCache().tileCount(), 3u);
  // An overlay tile off screen goes before any page tile.
  tiles->getOverlayCache().getTile(before, true)->setTileState(kTileComplete);
  onEngine([&] { EXPECT_TRUE(tiles->freeCacheSpace()); });
  EXPECT_EQ(tiles->getOverlayCache().tileCount(), 0u);
  EXPECT_EQ(tiles->getPageCache().tileCount(), 3u);
  EXPECT_EQ(tiles->getCounts().evicted, 1u);

  // Continuous, the visible tile missing: two fallback zooms covering the
  // same area; the smaller zoom's tile goes.
  tiles->getPageCache().clear();
  atTheFitOnTop();
  const double z = view->getViewContext().zoom;
  const KNTileKey low = key(0, z / 2, 0, 0, 512, 384), high = key(0, 2 * z, 0, 0, 2048, 1536);
  cached(low);
  cached(high);
  onEngine([&] { EXPECT_TRUE(tiles->freeCacheSpace()); });
  EXPECT_FALSE(tiles->getPageCache().hasTile(low));
  EXPECT_TRUE(tiles->getPageCache().hasTile(high));
}

// Pre-caching is posted only while the view renders, the preference and
// the application allow it and the document is open; in reflow nothing
// is pre-cached and no tile is a neighbour's.
TEST_F(Eviction, PreCachingRunsOnlyWhenAllowed) {
  show(PDFViewMode::SinglePage, 3);
  recordPaints();
  const auto paintsAfterAJob = [&] {
    {
      std::lock_guard lock(painted_mutex);
      painted.clear();
    }
    tiles->getPageCache().clear();
    tiles->preCacheTiles();
    settle();
    return paintedKeys().size();
  };
  KNPrefs::shared().set_tile_pre_caching(false);
  EXPECT_EQ(paintsAfterAJob(), 0u);
  KNPrefs::shared().set_tile_pre_caching(true);
  static_cast<folivo::testing::TestApp&>(KNApp::Get()).suppressPreCaching = true;
  EXPECT_EQ(paintsAfterAJob(), 0u);
  static_cast<folivo::testing::TestApp&>(KNApp::Get()).suppressPreCaching = false;
  view->setRenderingEnabled(false);
  EXPECT_EQ(paintsAfterAJob(), 0u);
  view->setRenderingEnabled(true);
  // Allowed: the visible page, its neighbours at their fit (their tiles
  // count as neighbours) and pages further out while room lasts.
  const std::size_t painted_now = paintsAfterAJob();
  EXPECT_GE(painted_now, 3u);
  EXPECT_TRUE(tiles->getPageCache().hasTile(key(2, fit(2), 0, 0, 1008, 756)));
  EXPECT_TRUE(tiles->getPageCache().hasTile(key(4, fit(4), 0, 0, 1008, 756)));
  const KNTileCounts counts = tiles->getCounts();
  EXPECT_EQ(counts.preCached, painted_now);

  // Reflow opens continuous until its layout exists: the mode is set as
  // the reflow view will set it.
  nav().setViewModeValue(PDFViewMode::Reflow);
  view->viewModeChanged(PDFViewMode::Reflow);
  ASSERT_EQ(view->getViewContext().viewMode, static_cast<std::int32_t>(PDFViewMode::Reflow));
  EXPECT_EQ(paintsAfterAJob(), 0u);
  EXPECT_FALSE(tiles->isNeighbourPageTile(key(2, fit(2), 0, 0, 1008, 756)));
}

// With the cover alone, the next pages of the first page are 1 and 2, then
// 3 and 4; a job whose every cached tile is protected ends quietly.
TEST_F(Eviction, NeighboursOfTheCoverAndACacheAllProtected) {
  show(PDFViewMode::TwoPagesWithCover, 0);
  recordPaints();
  const KNViewContext context = view->getViewContext();
  onEngine([&] {
    KNPreCacheLists lists;
    tiles->preCacheNeighbourPages(context, tiles->getVisiblePageRange(context), 2, lists);
  });
  std::vector<int> pages;
  for (const KNTileKey& k : paintedKeys()) pages.push_back(view->getPageIndex(k.mPageID));
  EXPECT_EQ(pages, (std::vector<int>{1, 2, 3, 4}));

  // Ten cached tiles, all visited by the job: no room, no eviction.
  tiles->getPageCache().clear();
  KNPreCacheLists lists;
  for (int i = 0; i < 10; ++i) {
    const KNTileKey k = key(i, fit(i), 0, 0, 503, 377);
    cached(k);
    lists.evictionOrder.push_back(k);
    lists.visited.push_back(k);
  }
  bool room = true;
  onEngine([&] { room = tiles->makeRoomForPreCache(key(11, fit(11), 0, 0, 503, 377), lists); });
  EXPECT_FALSE(room);
  EXPECT_EQ(tiles->getPageCache().tileCount(), 10u);
}

}  // namespace
}  // namespace folivo
