// The reflow tiles on an opened document in reflow mode: which tile ranks
// before which, drawing before and after the layout is known, painting the
// screen's band, the ten-tile budget with painting ahead stopping rather
// than evicting a more important tile, an image page's tiles at zoom 1,
// and a tile without a surface ending its band as a failed paint.
#include <gtest/gtest.h>

#include <fstream>

#include "tests/support/pdf_writer.h"
#include "viewer/core/kn_canvas.h"
#include "viewer/core/kn_doc_view_manager.h"
#include "viewer/core/kn_reflow_view_manager.h"
#include "viewer/core/kn_tile_ios.h"
#include "viewer/core/testing/opened_document.h"
#include "viewer/core/testing/reflow_text_pdf.h"

namespace folivo {
namespace {

using Reflow = KNReflowViewManager;

// Keeps what would have been drawn, so tests can check the exact rectangles without a real
// surface. The tile's key is copied, so a record does not depend on the tile staying cached.
struct RecordingCanvas : KNCanvas {
  void drawTile(const std::shared_ptr<KNTile>& tile, const nq::IntegralRect& source,
                const nq::IntegralRect& destination) override {
    draws.push_back({tile->key(), source, destination});
  }
  void fillRect(const nq::IntegralRect&, std::int32_t) override {}
  struct Draw {
    KNTileKey key;
    nq::IntegralRect source, destination;
  };
  std::vector<Draw> draws;
};

// A cache that cannot make surfaces.
struct NoSurfaces : KNTileCacheIOS {
  // Makes getTile come back empty in renderTile, which is the path the last test follows.
  std::shared_ptr<KNTile> makeTile(const KNTileKey&) override { return nullptr; }
};

class ReflowTiles : public testing::OpenedDocumentTest {
 protected:
  // Leaves the document in reflow mode on its first page at size 4.0 with the posted work drained.
  // It asks for no tiles, which the first drawing test relies on.
  void open(int pages, int lines) {
    const std::string path = (folder.path() / "text.pdf").string();
    // The stream is a temporary, closed at the end of this statement, so the file is complete
    // before it is opened.
    std::ofstream(path, std::ios::binary) << testing::ReflowTextPdf(pages, lines);
    ASSERT_TRUE(openFile(path, false));
    reflow = manager->getReflowViewManager();
    // Waits for the mode change on the engine thread, so the size and page set next apply to
    // reflow mode.
    KNThreadManager::postFunctionToBackgroundThreadAndWait(document(), [this] { document()->SetViewMode(3); });
    reflow->setFontSize(4.0);
    reflow->setCurrentPage(page(0));
    drain();
  }
  nqdoc::PageID page(int index) const { return manager->getPageID(index); }
  // Waiting for the step makes it fine for callers to capture locals by reference. The drain then
  // lets any work that the step posted finish.
  void onEngine(const std::function<void()>& f) {
    KNThreadManager::postFunctionToBackgroundThreadAndWait(document(), f);
    drain();
  }
  // Also called just for its effect: it computes the page's layout, which stripHeight and drawing
  // need in the cache. It rounds as stripHeight does, so heights from both can be compared.
  std::int32_t height(int index) {
    KNReflowInfo info;
    onEngine([&] { info = reflow->getReflowInfoImpl(reflow->keyForPage(page(index))); });
    return static_cast<std::int32_t>(std::ceil(info.height - 1e-6));
  }
  std::vector<KNTileKey> keys() { return reflow->getTileCache().getKeys(); }
  Reflow* reflow = nullptr;
};

KNTileKey Tile(int y, double zoom, nqdoc::PageID page = {}, int x = 0) {
  KNTileKey key;
  key.mPos = {x, y};
  key.mZoomLevel = zoom;
  key.mPageID = page;
  key.mTileSize = {100, 100};
  key.mTileType = kReflowTile;
  return key;
}

TEST(ReflowTilePriority, FreshNearAfterSmallerThenReadingOrder) {
  // Each row below isolates one criterion by making the earlier ones tie, or sets an earlier one
  // against a later one to show which wins.
  const Reflow::TilePriorityContext context{500, 2.0, 3};  // position 500, size 2.0, page 3
  struct Row {
    KNTileKey a;
    int a_page;
    KNTileKey b;
    int b_page;
    bool before;
    const char* why;
  };
  for (const Row& r : std::vector<Row>{
           {Tile(0, 2.0), 5, Tile(0, 3.0), 3, true, "fresh before stale"},
           {Tile(0, 1.0), 9, Tile(0, 2.5), 3, true, "an image page's zoom 1 is fresh"},
           {Tile(0, 3.0), 3, Tile(0, 2.0), 5, false, "stale never before fresh"},
           {Tile(0, 2.0), 4, Tile(0, 2.0), 6, true, "nearer page"},
           {Tile(0, 2.0), 4, Tile(0, 2.0), 2, true, "same distance: the later page"},
           {Tile(0, 2.0), 2, Tile(0, 2.0), 4, false, "same distance: not the earlier page"},
           {Tile(0, 1.0), 3, Tile(0, 2.0), 3, true, "smaller zoom"},
           {Tile(400, 2.0), 3, Tile(1000, 2.0), 3, true, "current page: nearer the position"},
           {Tile(700, 2.0), 3, Tile(200, 2.0), 3, true, "current page: 200 from it beats 300"},
           {Tile(400, 2.0), 3, Tile(600, 2.0), 3, true, "current page: tie, the smaller y"},
           {Tile(900, 2.0), 2, Tile(100, 2.0), 2, true, "page before: the larger y"},
           {Tile(100, 2.0), 4, Tile(900, 2.0), 4, true, "page after: the smaller y"},
           {Tile(100, 2.0, {}, 0), 4, Tile(100, 2.0, {}, 100), 4, true, "equal y: the smaller x"},
       }) {
    EXPECT_EQ(Reflow::tileRanksBefore(r.a, r.a_page, r.b, r.b_page, context), r.before) << r.why;
    if (r.before) {
      // Where a ranks first, the swapped call must say no. A comparison that answered true both
      // ways would break the sort.
      EXPECT_FALSE(Reflow::tileRanksBefore(r.b, r.b_page, r.a, r.a_page, context)) << r.why;
    }
  }
}

TEST_F(ReflowTiles, NothingIsDrawnBeforeTheLayoutIsKnown) {
  open(3, 40);
  RecordingCanvas canvas;
  // The result is 0 although no tile was looked up, because the layout is not cached yet. It must
  // not be mistaken for a band with nothing missing.
  EXPECT_EQ(reflow->drawTilesInRect(&canvas, page(0), {0, 0, 1000, 800}, {0, 0, 1000, 800}, 4.0), 0);
  EXPECT_TRUE(canvas.draws.empty());
  EXPECT_TRUE(keys().empty()) << "no tile asked for";
}

TEST_F(ReflowTiles, TheScreensBandIsPaintedThenDrawnWithoutAskingAgain) {
  open(3, 90);
  const std::int32_t strip = height(0);
  // Three full tiles at least, so rows 1 and 2 are not cut short by the strip's end and have their
  // full height of 768.
  ASSERT_GT(strip, 3 * 768) << "the page is several tiles tall";
  reflow->setReflowPosition(1000);
  reflow->fetchVisibleContent();
  drain();
  // Rows 1 and 2 (768 to 2304) cover the band 1000 to 1800.
  std::vector<std::int32_t> rows;
  for (const KNTileKey& k : keys()) rows.push_back(k.mPos.y);
  EXPECT_EQ(rows, (std::vector<std::int32_t>{768, 1536}));
  // The column: the measure, 360 points at 1.2 pixels a point (4.0 at 72
  // dpi), narrower than the screen.
  const std::int32_t column = 432;
  ASSERT_EQ(Reflow::columnWidth(1000, Reflow::textScale(4.0)), column);
  // 1000 less 432 leaves 568, half of it on each side: 284.
  EXPECT_EQ(reflow->stripOffset(page(0), 4.0), (1000 - column) / 2) << "centred";
  for (const KNTileKey& k : keys()) {
    EXPECT_EQ(k.mTileSize.width, column) << "cut to the column's width";
    EXPECT_EQ(k.mZoomLevel, 4.0);
  }
  EXPECT_TRUE(reflow->areVisibleTilesReady());
  RecordingCanvas canvas;
  EXPECT_EQ(reflow->drawTilesInRect(&canvas, page(0), {0, 1000, 1000, 1800}, {0, 0, 1000, 800}, 4.0), 2);
  ASSERT_EQ(canvas.draws.size(), 2u);
  // The band starts 232 pixels into the tile at 768, so 536 of its rows are visible.
  EXPECT_EQ(canvas.draws[0].source, (nq::IntegralRect{0, 232, column, 768}));
  EXPECT_EQ(canvas.draws[0].destination, (nq::IntegralRect{0, 0, column, 536}));
  // The second tile starts at 1536 and the band ends at 1800, so 264 rows are taken. They follow
  // the first 536 without a gap: 536 and 264 make the 800 of the view.
  EXPECT_EQ(canvas.draws[1].source, (nq::IntegralRect{0, 0, column, 264}));
  EXPECT_EQ(canvas.draws[1].destination, (nq::IntegralRect{0, 536, column, 800}));
  drain();
  EXPECT_EQ(keys().size(), 2u) << "painted tiles are not asked for again";
}

TEST_F(ReflowTiles, TheTenTileBudgetStopsPaintingAheadWithoutEvicting) {
  open(3, 270);
  // Leaves row 12 inside the strip, which the last part of this test paints.
  ASSERT_GT(height(0), 12 * 768);
  reflow->setReflowPosition(5 * 768);
  reflow->fetchVisibleContent();
  onEngine([this] { reflow->preCacheTilesImpl(); });
  std::vector<KNTileKey> cached = reflow->sortedTileKeys();
  // ASSERT, since the comparisons below index both lists and use the front element.
  ASSERT_EQ(cached.size(), KNTileCacheIOS::kMaxTiles);
  // Outwards from the band, alternately below and above, all on page 0.
  std::set<std::int32_t> rows;
  for (const KNTileKey& k : cached) {
    EXPECT_EQ(k.mPageID, page(0));
    rows.insert(k.mPos.y / 768);
  }
  // The band at 3840 takes rows 5 and 6. Painting ahead then adds 7 and 8, 4 and 3, 9, 2, 10 and
  // 1, which fills the ten places.
  EXPECT_EQ(rows, (std::set<std::int32_t>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10}));
  // Painting ahead again finds every next tile ranking below the cached
  // ones: nothing changes.
  onEngine([this] { reflow->preCacheTilesImpl(); });
  std::vector<KNTileKey> again = reflow->sortedTileKeys();
  ASSERT_EQ(again.size(), cached.size());
  // Equal in order too, so not even a swap of equally good tiles took place.
  for (std::size_t i = 0; i < again.size(); ++i) EXPECT_EQ(again[i], cached[i]);
  // A tile asked for on screen after a scroll takes an off-screen one's place.
  reflow->setReflowPosition(11 * 768 + 10);
  // A cached, painted tile must cost nothing: no eviction and no second painting.
  reflow->requestTile(reflow->sortedTileKeys().front());  // already there
  // A cached key is reused for its page, zoom and width. Only the position and height are changed
  // to name row 12.
  KNTileKey below = cached.front();
  below.mPos.y = 12 * 768;
  // Cut to the strip's end as tileAt does it, so the key matches the one that drawing would build.
  below.mTileSize.height = std::min(768, height(0) - below.mPos.y);
  reflow->requestTile(below);
  drain();
  // Still ten: exactly one tile left for the one that came in. Position 8458 shows rows 11 and 12,
  // so the cached rows 1 to 10 were all off screen.
  EXPECT_EQ(reflow->getTileCache().tileCount(), KNTileCacheIOS::kMaxTiles);
  EXPECT_TRUE(reflow->getTileCache().hasTile(below));
}

TEST_F(ReflowTiles, AnImagePagesTilesAreAtZoomOne) {
  open(2, 10);
  reflow->setCurrentPage(page(2));
  // Called for its effect: the layout attempt is what records the page as a picture page.
  height(2);
  reflow->fetchVisibleContent();
  drain();
  ASSERT_FALSE(keys().empty());
  // The fixture set size 4.0, so a zoom of 1 shows that the font size was not used for the key.
  for (const KNTileKey& k : keys()) EXPECT_EQ(k.mZoomLevel, 1);
  // Still drawn after a font size change: fresh at any size.
  reflow->setFontSize(2.0);
  drain();
  // With no canvas nothing is asked for, so 2 means that the tiles painted before the size change
  // were found again.
  EXPECT_EQ(reflow->drawTilesInRect(nullptr, page(2), {0, 0, 1000, 800}, {0, 0, 1000, 800}, 2.0), 2);
}

TEST_F(ReflowTiles, ATileWithoutASurfaceEndsItsBandAsAFailedPaint) {
  open(2, 40);
  // The layout is cached first, so the failure below comes from the missing surface and not from
  // an unknown page height.
  height(0);
  reflow->setTileCache(std::make_unique<NoSurfaces>());
  // Starts as true, so the false expected below has to come from the call.
  bool finished = true;
  onEngine([&] {
    KNTileKey key;
    key.mPageID = page(0);
    key.mZoomLevel = 4.0;
    finished = reflow->requestTilesInRange(key, 0, 0, 1000, 800, true, RunnableType::RenderTiles);
  });
  EXPECT_FALSE(finished);
  // The failed attempt leaves no entry behind that would take up a place in the cache.
  EXPECT_TRUE(keys().empty());
  EXPECT_FALSE(reflow->areVisibleTilesReady());
}

}  // namespace
}  // namespace folivo
