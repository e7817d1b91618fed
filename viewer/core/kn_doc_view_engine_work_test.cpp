// The view manager's engine work: page samples on current-page changes (a
// pending one replaced), the tile fetch scheduled once per delay, page text
// of a document that is not open.
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/dispatch/main_loop.h"
#include "platform/ui/application.h"
#include "viewer/core/kn_analytics.h"
#include "viewer/core/kn_doc_loader_manager.h"
#include "viewer/core/kn_doc_view_manager.h"
#include "viewer/core/kn_document.h"
#include "viewer/core/kn_thread_manager.h"
#include "viewer/core/testing/viewer_testing.h"

namespace folivo {
namespace {

using nqdoc::PageID;

int engineWorkMapAnchor;
PageID engineWorkPage(int index) {
  return PageID{reinterpret_cast<morvane::pdf::document::PageMap*>(&engineWorkMapAnchor), index};
}

class CountingManager : public KNDocViewManager {
 public:
  explicit CountingManager(KNDocument* document)
      : KNDocViewManager(document, nullptr, {1000, 800}) {}
  ~CountingManager() override { waitForEngineSteps(); }
  void fetchTilesIfNeeded() override {
    ++fetches;
    KNDocViewManager::fetchTilesIfNeeded();
  }
  int fetches = 0;
  // Written on the engine thread, read once it is drained.
  std::vector<double> removed;  // xMin of each rectangle
  bool removed_off_engine = false;
  std::vector<std::pair<double, std::int64_t>> updates;  // zoom, generation
  std::atomic<int>* removals = nullptr;  // outlives the manager
  // What the renderer's paragraph hit test answers (engine thread).
  std::function<bool(nq::DocRect&)> paragraph;
  bool hitTestForParagraph(const PageID&, double, double, nq::DocRect& box) override {
    return paragraph && paragraph(box);
  }

 protected:
  void removeTilesInRect(const KNDocRect& rect) override {
    removed.push_back(rect.xMin);
    if (removals) removals->fetch_add(1);
    if (!KNThreadManager::isBackgroundThread()) removed_off_engine = true;
  }
  void updateTiles(const std::vector<KNDocRect>& rects, double zoom,
                   std::int64_t generation) override {
    updates.emplace_back(zoom, generation);
  }
};

class RedrawHandler : public KNDocViewHandler {
 public:
  void RequestCanvasRedraw(KNTileKey key) override { keys.push_back(key); }
  void NightModeToggled(bool) override { night_keys_before = keys.size(); }
  std::vector<KNTileKey> keys;
  std::size_t night_keys_before = 99;
};

class EngineWork : public ::testing::Test {
 protected:
  void SetUp() override {
    KNApp::Register(new folivo::testing::TestApp(72));
    document = std::make_unique<KNDocument>();
    manager = std::make_unique<CountingManager>(document.get());
    KNPagesData data;
    data.sizes = std::make_shared<std::vector<nq::RealSize>>(1, nq::RealSize{500, 700});
    data.geometries =
        std::make_shared<std::vector<nq::PageGeometry>>(1, nq::PageGeometry{0, 0, 500, 700, 0});
    for (int i = 0; i < 8; ++i) data.pages.push_back(engineWorkPage(i));
    manager->getNavigationState()->setPagesData(std::move(data));
    manager->applyLastViewedPosition({0, {0, 0}, 0, 0, 2});
  }
  void TearDown() override {
    manager.reset();
    // Nothing of the document may still wait on the engine thread.
    KNThreadManager::postFunctionToBackgroundThreadAndWait(nullptr, [] {});
    document.reset();
    KNApp::Destroy();
  }

  std::shared_ptr<platform::ManualClock> clock = std::make_shared<platform::ManualClock>();
  platform::dispatch::MainLoop loop{platform::dispatch::MakeManualDriver(clock)};
  platform::dispatch::MainLoop::ScopedMain main{loop};
  std::unique_ptr<KNDocument> document;
  std::unique_ptr<CountingManager> manager;
};

// The samples themselves are taken of an open document (the document
// view tests); here the view's side: the current page follows.
TEST_F(EngineWork, ACurrentPageChangeMovesTheCurrentPage) {
  KNThreadManager::pauseBackgroundThread();
  manager->SetCurrentPageID(engineWorkPage(3), false);
  manager->SetCurrentPageID(engineWorkPage(5), false);
  KNThreadManager::resumeBackgroundThread();
  KNThreadManager::postFunctionToBackgroundThreadAndWait(nullptr, [] {});
  EXPECT_EQ(manager->getNavigationState()->getCurrentPageID().m_id, 5);
}

TEST_F(EngineWork, TheTileFetchIsScheduledOncePerDelay) {
  // Restoring the position posted engine work, which scheduled a fetch.
  EXPECT_TRUE(manager->isFetchTilesScheduled());
  loop.AdvanceBy(0.5);
  EXPECT_EQ(manager->fetches, 1);
  manager->fetches = 0;
  manager->scheduleFetchTiles(100);
  manager->scheduleFetchTiles(100);
  EXPECT_TRUE(manager->isFetchTilesScheduled());
  loop.AdvanceBy(0.099);
  EXPECT_EQ(manager->fetches, 0);
  loop.AdvanceBy(0.001);
  EXPECT_EQ(manager->fetches, 1);
  EXPECT_FALSE(manager->isFetchTilesScheduled());
  manager->scheduleFetchTiles(500);
  loop.AdvanceBy(0.5);
  EXPECT_EQ(manager->fetches, 2);
  // A manager gone before its delay passed is not reached.
  manager->scheduleFetchTiles(100);
  manager.reset();
  loop.AdvanceBy(0.2);
}

// Redraws reach the handlers later, on the main loop: the whole screen at
// the scroll offset, zoom and page of the moment; tile recreation throws
// the rectangles' tiles away on the engine thread, then redraws; a manager
// gone before its redraw ran is not reached, and one gone with a
// recreation queued waits for it.
TEST_F(EngineWork, RedrawsAndTileRecreationReachTheHandlersLater) {
  auto* handler = new RedrawHandler;
  manager->addHandler(handler);
  KNDocViewNavigationState& state = *manager->getNavigationState();
  state.setZoomAndScrollOffset({30, 400}, 2.5);
  loop.RunUntilIdle();
  handler->keys.clear();
  manager->redrawScreen();
  EXPECT_TRUE(handler->keys.empty());
  loop.RunUntilIdle();
  ASSERT_EQ(handler->keys.size(), 1u);
  const KNTileKey& key = handler->keys[0];
  EXPECT_EQ(key.mPos, state.getScrollOffset());
  EXPECT_EQ(key.mZoomLevel, 2.5);
  EXPECT_EQ(key.mPageID, state.getCurrentPageID());
  EXPECT_EQ(key.mTileSize, (nq::IntegralSize{1000, 800}));
  EXPECT_EQ(key.mTileType, kPageTile);

  manager->recreateTiles({{10, 20, 30, 40}, {50, 60, 70, 80}});
  KNThreadManager::postFunctionToBackgroundThreadAndWait(nullptr, [] {});
  EXPECT_EQ(manager->removed, (std::vector<double>{10, 50}));
  EXPECT_FALSE(manager->removed_off_engine);
  loop.RunUntilIdle();
  EXPECT_EQ(handler->keys.size(), 2u);

  // Night mode redraws before the handlers hear of it; resuming redraws.
  handler->keys.clear();
  manager->nightModeToggled(true);
  manager->appResume();
  loop.RunUntilIdle();
  EXPECT_EQ(handler->night_keys_before, 0u);
  EXPECT_EQ(handler->keys.size(), 2u);

  // Tile updates number their generations across managers.
  const std::int64_t first = manager->updateTilesForRects({{0, 0, 10, 10}});
  EXPECT_EQ(manager->updateTilesForRects({}), first + 1);
  KNDocViewManager other(document.get(), nullptr, {1000, 800});
  EXPECT_EQ(other.updateTilesForRects({}), first + 2);
  document->setViewManager(manager.get());
  EXPECT_EQ(manager->updates,
            (std::vector<std::pair<double, std::int64_t>>{{2.5, first}, {2.5, first + 1}}));

  std::atomic<int> removals{0};
  manager->removals = &removals;
  manager->redrawScreen();
  manager->recreateTiles({{90, 0, 100, 10}});
  manager.reset();
  EXPECT_EQ(removals.load(), 1);
  loop.RunUntilIdle();
}

// The document records, on the engine thread, each view mode it is put in
// and whether the user zoomed in while in it.
TEST_F(EngineWork, ViewModeUsageIsRecordedWithTheZoomingIn) {
  KNDocViewNavigationState& state = *manager->getNavigationState();
  const double fit = state.getZoom();
  state.setZoomAndScrollOffset({0, 0}, fit + 0.00001);  // the same zoom to four decimals
  state.setZoomAndScrollOffset({0, 0}, fit * 2);
  state.setViewMode(PDFViewMode::TwoPages);
  const double spread_fit = state.getZoom();
  state.setZoomAndScrollOffset({0, 0}, spread_fit / 2);  // out, below the fit
  std::vector<KNViewModeUsage> usage;
  KNThreadManager::postFunctionToBackgroundThreadAndWait(
      nullptr, [&] { usage = document->getAnalyticsData().viewModeUsage; });
  ASSERT_EQ(usage.size(), 2u);
  EXPECT_EQ(usage[0].viewMode, 2);  // the stored position restored in single-page mode
  EXPECT_TRUE(usage[0].zoomedIn);
  EXPECT_EQ(usage[0].zoom, fit * 2);
  EXPECT_EQ(usage[1].viewMode, 5);
  // The mode opened at its fit, which is not zooming in.
  EXPECT_FALSE(usage[1].zoomedIn);
  EXPECT_EQ(usage[1].zoom, spread_fit / 2);
}

TEST_F(EngineWork, ADocumentThatIsNotOpenHasNoPageText) {
  EXPECT_TRUE(manager->getPageTextData(engineWorkPage(0), false).view().empty());
}

class PauseLoader : public KNDocLoaderManager {
 public:
  explicit PauseLoader(std::vector<std::string>& log) : KNDocLoaderManager(nullptr, 0), log_(log) {}
  void documentLoaded(KNDocument*) override {}
  void portfolioLoaded(KNDocument*) override {}
  void documentLoadFailed(KNDocument*) override {}
  void requestDocumentPasswordFromUser(KNStandardSecurityCallback*) override {}
  void saveLastViewedPosition(const KNLastViewedPosition& p) override {
    log_.push_back("position " + std::to_string(p.pageIndex) + " " +
                   std::to_string(p.scrollPosition.x) + "," + std::to_string(p.scrollPosition.y) +
                   " zoom " + std::to_string(p.zoom) + " mode " + std::to_string(p.viewMode));
  }
  void appPause() override { log_.push_back("loader paused"); }
  void appResume() override { log_.push_back("loader resumed"); }

 private:
  std::vector<std::string>& log_;
};

class PauseHandler : public KNDocViewHandler {
 public:
  PauseHandler(std::vector<std::string>& log, KNDocument& document)
      : log_(log), document_(document) {}
  void appPause() override {
    log_.push_back(document_.busy.load() ? "paused while busy" : "paused");
  }
  void appResume() override { log_.push_back("resumed"); }

 private:
  std::vector<std::string>& log_;
  KNDocument& document_;
};

TEST_F(EngineWork, PausingADocumentThatIsNotInFrontReportsItsPositionWithoutSaving) {
  manager.reset();
  std::vector<std::string> log;
  PauseLoader loader(log);
  document->setState(DocumentState::Inactive);
  auto paused =
      std::make_unique<KNDocViewManager>(document.get(), &loader, nq::IntegralSize{1000, 800});
  KNPagesData data;
  data.sizes = std::make_shared<std::vector<nq::RealSize>>(1, nq::RealSize{500, 700});
  data.geometries =
      std::make_shared<std::vector<nq::PageGeometry>>(1, nq::PageGeometry{0, 0, 500, 700, 0});
  for (int i = 0; i < 8; ++i) data.pages.push_back(engineWorkPage(i));
  paused->getNavigationState()->setPagesData(std::move(data));
  paused->applyLastViewedPosition({3, {40, 60}, 3.0, 0, 2});
  paused->addHandler(new PauseHandler(log, *document));
  paused->appPause(false);
  EXPECT_FALSE(document->busy.load());
  paused->appResume();
  const std::vector<std::string> expected = {"paused while busy",
                                             "position 3 40,60 zoom 3.000000 mode 2",
                                             "loader paused", "resumed", "loader resumed"};
  EXPECT_EQ(log, expected);
  paused.reset();
  document->setState(DocumentState::Active);
}

TEST_F(EngineWork, ADoubleTapZoomsToTheParagraphUnderIt) {
  struct Row {
    const char* label;
    bool found;
    nq::DocRect box;  // page space, before the widening
    nq::IntegralPoint tap;
    double start_zoom;
    double zoom;  // the double-tap zoom afterwards
    nq::IntegralPoint point;
  };
  // Continuous at the fit zoom 2 (page 0 spans 0..1000 x 0..1400); the
  // default double-tap zoom is 1.4 x 2, the maximum 3.
  const Row rows[] = {
      {"no paragraph", false, {}, {500, 450}, 2, 2.8, {500, 450}},
      {"a tap outside the page's box", true, {50, 400, 450, 500}, {500, 1402}, 2, 2.8, {500, 1402}},
      {"the box widened by 3 % each side",
       true,
       {50, 400, 450, 500},
       {500, 450},
       2,
       1000.0 / 848 * 2,
       {500, 500}},
      {"a paragraph as wide as the screen",
       true,
       {0, 400, 500, 500},
       {500, 450},
       2,
       2.8,
       {500, 450}},
      {"a tall paragraph narrowed around the tap",
       true,
       {50, 0, 450, 700},
       {500, 700},
       2,
       1000.0 / 848 * 2,
       {500, 920}},
      {"a one-pixel paragraph: the range stops shrinking",
       true,
       {100.1, 300.1, 100.4, 300.4},
       {200, 800},
       2,
       3.0,
       {200, 799}},
      {"already at the maximum zoom", true, {50, 400, 450, 500}, {500, 450}, 3, 2.8, {500, 450}},
  };
  KNDocViewNavigationState& state = *manager->getNavigationState();
  state.setViewMode(PDFViewMode::Continuous);
  for (const Row& row : rows) {
    SCOPED_TRACE(row.label);
    state.setZoomAndScrollOffset({0, 0}, row.start_zoom);
    int asked = 0;
    manager->paragraph = [&](nq::DocRect& box) {
      ++asked;
      box = row.box;
      return row.found;
    };
    nq::IntegralPoint point = row.tap;
    manager->zoomToParagraph(point, engineWorkPage(0));
    EXPECT_NEAR(state.getDoubleTapZoom(), row.zoom, 1e-9);
    EXPECT_EQ(point, row.point);
    EXPECT_EQ(asked, row.tap.y > 1400 ? 0 : 1);
  }
}

}  // namespace
}  // namespace folivo

namespace folivo {
namespace {

TEST_F(EngineWork, TheEngineThreadReadsPublishedSnapshotsWhileTheViewChanges) {
  KNDocViewNavigationState& state = *manager->getNavigationState();
  state.setViewMode(PDFViewMode::Continuous);
  std::atomic<bool> done{false};
  std::atomic<int> reads{0}, inconsistent{0};
  // The engine thread reads (once at least) until the main loop is done
  // scrolling and zooming; ThreadSanitizer builds check the sharing.
  KNThreadManager::postFunctionToBackgroundThread(
      nullptr,
      [&] {
        do {
          const KNViewContext context = manager->getViewContext();
          const nq::IntegralRect& v = context.visibleRect;
          if (context.viewMode != 1 || !(context.currentPage == PageID{}) || context.zoom < 2 ||
              context.zoom > 3 || v.xMax - v.xMin > 1000 || v.yMax - v.yMin > 800 ||
              context.visiblePages.empty())
            inconsistent.fetch_add(1);
          reads.fetch_add(1);
        } while (!done.load());
      },
      RunnableType::Default, false);
  for (int step = 0; step < 2000; ++step) {
    state.setZoomAndScrollOffset({step % 300, (step * 37) % 5000}, 2.0 + (step % 10) * 0.1);
    state.setScrollOffset({0, (step * 53) % 6000});
  }
  done.store(true);
  KNThreadManager::postFunctionToBackgroundThreadAndWait(nullptr, [] {});
  EXPECT_GT(reads.load(), 0);
  EXPECT_EQ(inconsistent.load(), 0);
  // The last snapshot is the view as it now stands.
  const KNViewContext last = manager->getViewContext();
  EXPECT_EQ(last.zoom, state.getZoom());
  EXPECT_EQ(last.visibleRect, state.getVisibleRect());
}

}  // namespace
}  // namespace folivo
