// Scripted reading over the tile manager, its caches and the thumbnail
// manager, headless: a view's drawing passes on a recording canvas, one
// screen a step, each step waiting for its visible tiles. Checked at every
// step: the caches pass their limit only by tiles the screen needs
// (visible, fallback, neighbour pages), no tile is painted again while it
// stays cached; in the paged modes the pages next to the current one are
// ready before the reader turns to them. The counts are printed.
#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <mutex>
#include <set>

#include "tests/support/pdf_writer.h"
#include "tests/support/testing.h"
#include "viewer/core/kn_thumbnail_manager.h"
#include "viewer/core/kn_tile_manager.h"
#include "viewer/core/testing/tile_fixture.h"

namespace folivo {
namespace {

using folivo::testing::RecordingCanvas;

// A small screen keeps each paint cheap under the sanitizers.
class SmallScreenApp : public folivo::testing::TestApp {
 public:
  SmallScreenApp() : TestApp(72) {}
  KNScreenSize getScreenSize() override { return {256, 192}; }
};

// count pages of 200 x 150 points, each with a bar whose length and colour
// change with its number.
std::string generatedPages(int count) {
  std::vector<std::string> objects = {"<< /Type /Catalog /Pages 2 0 R >>", ""};
  std::string kids;
  kids.reserve(static_cast<std::size_t>(count) * 10);
  for (int i = 0; i < count; ++i) {
    const int page = 3 + 2 * i;
    kids += std::to_string(page) + " 0 R ";
    const std::string content = std::to_string(i % 7 / 6.0) + " 0.3 " + std::to_string(i % 5 / 4.0) +
                                " rg 10 " + std::to_string(10 + i % 120) + " " +
                                std::to_string(20 + i % 160) + " 15 re f";
    objects.push_back("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 150] /Contents " +
                      std::to_string(page + 1) + " 0 R >>");
    objects.push_back("<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content +
                      "\nendstream");
  }
  objects[1] = "<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(count) + " >>";
  return folivo::testing::WritePdf(objects);
}

struct ScrollFigures {
  int steps = 0;
  int overLimit = 0;        // steps where the caches held more than the rule lets
  int paintedWhileCached = 0;  // a tile painted again while its painting was cached
  int repainted = 0;           // tiles painted again after they were evicted
  std::size_t mostOver = 0;  // the most tiles the screen's needs added to the limit
  int overlaysLate = 0;      // turns whose comments were painted after the turn
};

class Scrolling : public folivo::testing::TileFixture {
 protected:
  KNApp* makeApp() override { return new SmallScreenApp; }
  void TearDown() override {
    if (tiles) tiles->setTileListener(nullptr);
    thumbnails = nullptr;
    TileFixture::TearDown();
  }
  void openAtFit(const std::string& path, PDFViewMode mode) {
    open(path, 1);
    view->setViewMode(mode);
    loop.RunUntilIdle();
    view->setZoomAndScrollOffset(view->getScrollOffset(), nav().computeMinimumScale());
    loop.RunUntilIdle();
    {
      std::lock_guard lock(paints_mutex);
      paints.clear();
      cached.clear();
      paintedWhileCached = repainted = 0;
    }
    thumbnails = view->getThumbnailManager();
    tiles->setTileListener([this](const KNTileKey& key, bool painted) {
      std::lock_guard lock(paints_mutex);
      if (!painted) {
        cached.erase(key);
        return;
      }
      if (!cached.insert(key).second) ++paintedWhileCached;
      if (++paints[key] > 1) ++repainted;
    });
  }
  // Draws the screen until its tiles are complete; then once more, which
  // starts pre-caching, and lets that run. The first result.
  std::int32_t drawStep(const nqdoc::PageID& current) {
    RecordingCanvas canvas;
    const KNViewContext context = view->getViewContext();
    const auto draw = [&] {
      canvas.calls.clear();
      const nq::IntegralRect visible = nav().getVisibleRect();
      return tiles->drawTiles(canvas, visible, visible, current, nav().getViewMode(), true, nav().getZoom());
    };
    const std::int32_t first = draw();
    for (int round = 0; round < 50 && draw() != kDrawComplete; ++round) settle();
    EXPECT_EQ(draw(), kDrawComplete);
    settle();
    return first;
  }
  // The limit rule at this step.
  void check(ScrollFigures& figures) {
    ++figures.steps;
    std::size_t needed = 0;
    const std::vector<KNTileKey> keys = tiles->getPageCache().getKeys();
    KNThreadManager::postFunctionToBackgroundThreadAndWait(document(), [&] {
      for (const KNTileKey& key : keys)
        if (tiles->isTileVisible(key) || tiles->isNeighbourPageTile(key) || tiles->isNeededAsFallback(key))
          ++needed;
    });
    const std::size_t held = tiles->getPageCache().tileCount() + tiles->getOverlayCache().tileCount();
    if (held > KNTileCacheIOS::kMaxTiles + needed) ++figures.overLimit;
    if (held > KNTileCacheIOS::kMaxTiles) figures.mostOver = std::max(figures.mostOver, held - KNTileCacheIOS::kMaxTiles);
    std::lock_guard lock(paints_mutex);
    figures.paintedWhileCached = paintedWhileCached;
    figures.repainted = repainted;
  }
  void print(const char* what, const ScrollFigures& figures) {
    const KNTileCounts c = tiles->getCounts();
    std::printf(
        "%s: %d steps; tiles painted %llu (pre-cached %llu: shown %llu, evicted unseen %llu), evicted %llu "
        "(%d painted again later), "
        "thumbnails painted %llu (asked %llu times); at most %zu over the limit of %zu; "
        "%d turns waited for comments\n",
        what, figures.steps, static_cast<unsigned long long>(c.painted),
        static_cast<unsigned long long>(c.preCached), static_cast<unsigned long long>(c.preCachedShown),
        static_cast<unsigned long long>(c.evictedUnseen), static_cast<unsigned long long>(c.evicted),
        figures.repainted,
        static_cast<unsigned long long>(thumbnails->getPaintedCount()),
        static_cast<unsigned long long>(c.thumbnails), figures.mostOver, KNTileCacheIOS::kMaxTiles,
        figures.overlaysLate);
  }
  // Continuous at the fit from the page first, one screen a step, until
  // pages have gone by.
  ScrollFigures scrollContinuous(int first, int pages) {
    ScrollFigures figures;
    const std::int32_t step = nav().getScreenSize().height;
    const std::int32_t top = nav().getPageBounds(page(first)).yMin;
    const std::int32_t end = first + pages < nav().getPageCount() ? nav().getPageBounds(page(first + pages)).yMin
                                                                  : nav().getLayoutSize().height;
    for (std::int32_t y = top; y < end; y += step) {
      view->setScrollOffset({0, y});
      loop.RunUntilIdle();
      drawStep(page(first));
      check(figures);
    }
    return figures;
  }
  // Whether every tile of the page at its fit zoom is cached complete.
  bool readyAtFit(int index) {
    if (index < 0 || index >= nav().getPageCount()) return true;
    const nqdoc::PageID p = page(index);
    const double zoom = nav().computeMinimumScale(p);
    const nq::RealSize real = nav().getPageDisplaySize(p, zoom);
    const nq::IntegralPoint size = nq::toIntegralPoint(real.width, real.height);
    const nq::IntegralSize tile = tiles->getTileSize();
    for (std::int32_t row = 0; row * tile.height < size.y; ++row)
      for (std::int32_t column = 0; column * tile.width < size.x; ++column) {
        const KNTileKey key = KNTileManager::keyForCell(p, zoom, tile, {size.x, size.y}, column, row);
        const std::shared_ptr<KNTile> t = tiles->getPageCache().getTile(key, false);
        if (!t || t->getTileState() != kTileComplete) return false;
      }
    return true;
  }
  // Turns the pages one by one (by pairs in the two-page modes): each
  // time, the pages on either side are ready before the turn, and the page
  // turned to is drawn complete at once.
  ScrollFigures turnPages(int pages) {
    ScrollFigures figures;
    const bool pairs = nav().getViewMode() != PDFViewMode::SinglePage;
    const int by = pairs ? 2 : 1;
    int not_ready = 0, incomplete_turns = 0;
    for (int i = 0; i < pages; i += by) {
      view->SetCurrentPageID(page(i), false);
      loop.RunUntilIdle();
      // The pages' own tiles are complete at once; their comments' overlay
      // tiles may have had to give way to the neighbours' page tiles.
      const nq::IntegralRect visible = nav().getVisibleRect();
      if (i > 0 && tiles->areTilesComplete(visible, page(i), nav().getViewMode(), false, nav().getZoom()) !=
                       kDrawComplete)
        ++incomplete_turns;
      const std::int32_t first = drawStep(page(i));
      if (i > 0 && first != kDrawComplete) ++figures.overlaysLate;
      check(figures);
      // The reader pauses before the next turn. Pre-caching cut short by
      // other work on the engine thread (two draws racing its start, the
      // thumbnails it posts) starts again half a second later, as in the
      // app; without the pause whether the neighbours are ready would
      // depend on the threads' timing.
      clock->Advance(0.6);
      settle();
      nqdoc::PageID left, right;
      nav().getSpreadPages(view->getViewContext().currentPage, left, right);
      const int shown_first = view->getPageIndex(left), shown_last = view->getPageIndex(right);
      for (int d = 1; d <= by; ++d)
        if (!readyAtFit(shown_last + d) || !readyAtFit(shown_first - d)) ++not_ready;
    }
    EXPECT_EQ(not_ready, 0);
    EXPECT_EQ(incomplete_turns, 0);
    return figures;
  }

  KNThumbnailManager* thumbnails = nullptr;
  std::mutex paints_mutex;
  std::map<KNTileKey, int> paints;
  std::set<KNTileKey> cached;
  int paintedWhileCached = 0, repainted = 0;
};

TEST_F(Scrolling, AHundredCorpusPagesContinuousAtTheFit) {
  FOLIVO_CORPUS_OR_SKIP(corpus);
  const std::filesystem::path file = corpus / "pypdf/009-pdflatex-geotopo/GeoTopo-komprimiert.pdf";
  if (!std::filesystem::exists(file)) GTEST_SKIP() << file << " not present";
  openAtFit(file.string(), PDFViewMode::Continuous);
  const ScrollFigures figures = scrollContinuous(0, 100);
  EXPECT_EQ(figures.overLimit, 0);
  EXPECT_EQ(figures.paintedWhileCached, 0);
  EXPECT_GT(tiles->getCounts().preCachedShown, 0u);
  EXPECT_GT(thumbnails->getPaintedCount(), 0u);
  print("GeoTopo, 100 pages continuous", figures);
}

TEST_F(Scrolling, TheLastHundredPagesOfAThousandContinuousAtTheFit) {
  openAtFit(write("thousand.pdf", generatedPages(1000)), PDFViewMode::Continuous);
  ASSERT_EQ(nav().getPageCount(), 1000);
  const ScrollFigures figures = scrollContinuous(900, 100);
  EXPECT_EQ(figures.overLimit, 0);
  EXPECT_EQ(figures.paintedWhileCached, 0);
  EXPECT_GT(tiles->getCounts().preCachedShown, 0u);
  print("1,000 pages, the last 100 continuous", figures);
}

TEST_F(Scrolling, PagesTurnedOneByOneAreReadyBeforeTheTurn) {
  openAtFit(write("pages.pdf", generatedPages(40)), PDFViewMode::SinglePage);
  const ScrollFigures figures = turnPages(30);
  EXPECT_EQ(figures.overLimit, 0);
  EXPECT_EQ(figures.paintedWhileCached, 0);
  print("single page, 30 turns", figures);
}

TEST_F(Scrolling, PairsTurnedAreReadyBeforeTheTurn) {
  for (PDFViewMode mode : {PDFViewMode::TwoPages, PDFViewMode::TwoPagesWithCover}) {
    SCOPED_TRACE(static_cast<int>(mode));
    openAtFit(write("pairs.pdf", generatedPages(40)), mode);
    const ScrollFigures figures = turnPages(30);
    EXPECT_EQ(figures.overLimit, 0);
    EXPECT_EQ(figures.paintedWhileCached, 0);
    print(mode == PDFViewMode::TwoPages ? "two pages, 15 turns" : "two pages with a cover, 15 turns", figures);
    tiles->setTileListener(nullptr);
    settle();
    thumbnails = nullptr;
    tiles = nullptr;
    view.reset();
    loader.reset();
    settle();
  }
}

TEST_F(Scrolling, CorpusPagesTurnedAreReadyBeforeTheTurn) {
  FOLIVO_CORPUS_OR_SKIP(corpus);
  const std::filesystem::path file = corpus / "pypdf/009-pdflatex-geotopo/GeoTopo-komprimiert.pdf";
  if (!std::filesystem::exists(file)) GTEST_SKIP() << file << " not present";
  openAtFit(file.string(), PDFViewMode::TwoPages);
  const ScrollFigures figures = turnPages(20);
  EXPECT_EQ(figures.overLimit, 0);
  EXPECT_EQ(figures.paintedWhileCached, 0);
  print("GeoTopo, two pages, 10 turns", figures);
}

}  // namespace
}  // namespace folivo
