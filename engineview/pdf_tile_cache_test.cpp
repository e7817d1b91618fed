#include "engineview/pdf_tile_cache.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <thread>
#include <vector>

#include <boost/thread/barrier.hpp>
#include <gtest/gtest.h>

#include "engine/foundation/base/engine_heap.h"
#include "engine/render/testing/page_drawing_support.h"
#include "engineview/requesters.h"
#include "engineview/testing/view_documents.h"

namespace mvk::pdf {
namespace {

using morvane::pdf::render::testing::Picture;
using tile_cache::kComplete;

paint_parameters Area(std::int32_t page, double s, mvk::int_rectangle rect) {
  return {page, s, s, rect, pdf_tile_cache_page_view_requester::kProgressIntervalNs};
}

TEST(PaintRequest, RetargetingAnIdleOrDoneRequest) {
  paint_request r(Area(0, 1, {0, 0, 100, 100}), kPageViewPriority);
  std::lock_guard guard(r.mutex());
  EXPECT_TRUE(r.is_idle());
  boost::thread* worker = reinterpret_cast<boost::thread*>(0x10);
  ASSERT_TRUE(r.claim(worker));
  EXPECT_FALSE(r.claim(worker));  // never drawn twice
  r.finish(worker, {});
  EXPECT_FALSE(r.is_idle());
  // Inside the old area at the same scale: nothing changes, no redraw.
  r.retarget(Area(0, 1, {10, 10, 50, 50}), false);
  EXPECT_TRUE(r.result().has_value());
  // A new scale: idle again with the new parameters.
  r.retarget(Area(0, 2, {10, 10, 50, 50}), false);
  EXPECT_TRUE(r.is_idle());
  EXPECT_EQ(r.parameters().sx, 2);
}

TEST(PaintRequest, AFailedJobIsTriedOnceMoreThenLeftUntilRetargeted) {
  paint_request r(Area(0, 1, {0, 0, 100, 100}), kPageViewPriority);
  std::lock_guard guard(r.mutex());
  boost::thread* worker = reinterpret_cast<boost::thread*>(0x10);
  ASSERT_TRUE(r.claim(worker));
  r.fail(worker);
  EXPECT_FALSE(r.being_drawn());
  EXPECT_TRUE(r.is_idle());  // one more try
  ASSERT_TRUE(r.claim(worker));
  r.fail(worker);
  EXPECT_FALSE(r.is_idle());
  EXPECT_TRUE(r.failed());
  // Retargeting does not interrupt anybody (no drawer) and retries.
  r.retarget(Area(0, 1.5, {0, 0, 100, 100}), false);
  EXPECT_TRUE(r.is_idle());
}

TEST(PaintRequest, PendingChangesWaitForTheDrawersProgressReport) {
  paint_request r(Area(0, 1, {0, 0, 100, 100}), kPageViewPriority);
  std::lock_guard guard(r.mutex());
  boost::thread* worker = reinterpret_cast<boost::thread*>(0x10);
  ASSERT_TRUE(r.claim(worker));
  r.retarget(Area(0, 1, {0, 0, 300, 300}), true);
  EXPECT_EQ(r.parameters().rect.x1, 100);  // not yet
  EXPECT_FALSE(r.apply_pending_change(reinterpret_cast<boost::thread*>(0x20)));
  EXPECT_TRUE(r.apply_pending_change(worker));
  EXPECT_EQ(r.parameters().rect.x1, 300);
  EXPECT_TRUE(r.is_idle());
  // A pending drop: the request is dropped, its requester removes it.
  ASSERT_TRUE(r.claim(worker));
  r.mark_drop();
  EXPECT_TRUE(r.apply_pending_change(worker));
  EXPECT_TRUE(r.dropped());
  EXPECT_FALSE(r.is_idle());
}

// A scripted drawer: claims the request, then waits at an interruption
// point until it is interrupted, as a drawing does at the engine's baton.
TEST(PaintRequest, RetargetAndAbandonInterruptTheDrawerAtOnce) {
  for (const bool abandon : {false, true}) {
    SCOPED_TRACE(abandon ? "abandon" : "retarget");
    paint_request r(Area(0, 1, {0, 0, 100, 100}), kPageViewPriority);
    boost::barrier ready(2), claimed(2);
    std::atomic<bool> interrupted{false};
    boost::thread* self = nullptr;
    boost::mutex m;
    boost::condition_variable never;
    boost::thread drawer([&] {
      ready.wait();  // self is known from here on
      {
        std::lock_guard guard(r.mutex());
        EXPECT_TRUE(r.claim(self));
      }
      try {
        claimed.wait();  // an interruption point too
        boost::unique_lock<boost::mutex> lock(m);
        for (;;) never.wait(lock);
      } catch (const boost::thread_interrupted&) {
        interrupted = true;
      }
      std::lock_guard guard(r.mutex());
      r.finish(self, {});  // stores nothing: no longer the drawer
    });
    self = &drawer;
    ready.wait();
    claimed.wait();
    {
      std::lock_guard guard(r.mutex());
      if (abandon)
        r.abandon();
      else
        r.retarget(Area(0, 2, {0, 0, 100, 100}), false);
      EXPECT_FALSE(r.being_drawn());
    }
    drawer.join();
    EXPECT_TRUE(interrupted);
    std::lock_guard guard(r.mutex());
    EXPECT_FALSE(r.result().has_value());
  }
}

// Stitches the page's complete tiles at scale s into one picture (with
// partial, every tile with a bitmap).
Picture Stitch(pdf_tile_cache& cache, std::int32_t page, double s, int width, int height,
               bool partial = false) {
  Picture picture;
  picture.width = width;
  picture.height = height;
  picture.rgb.assign(3u * width * height, 0);
  auto store = cache.find_page_store(page);
  if (!store) return picture;
  const auto zoom = store->zoom_of(s, s);
  std::lock_guard guard(store->tiles().mutex());
  for (const auto& [key, entry] : store->tiles().locked_entries()) {
    if (key.sx != s || key.level != zoom->level) continue;
    const auto c = entry->value().read();
    if ((c.state != kComplete && !partial) || !c.bitmap) continue;
    const mvk::int_rectangle cell =
        tile_cache::cell_pixel_rect(*zoom, {key.column, key.row, key.column + 1, key.row + 1});
    const platform::Image& image = c.bitmap->image().pixels();
    for (int y = cell.y0; y < cell.y1 && y < height; ++y)
      for (int x = cell.x0; x < cell.x1 && x < width; ++x)
        for (int i = 0; i < 3; ++i)
          picture.rgb[3u * (y * width + x) + i] =
              image.rgba()[4u * ((y - cell.y0) * image.width() + (x - cell.x0)) + i];
  }
  return picture;
}

struct CacheFixture {
  std::shared_ptr<pdf_tile_cache_page_view_requester> views =
      std::make_shared<pdf_tile_cache_page_view_requester>();
  std::shared_ptr<pdf_tile_cache_thumbnail_requester> thumbnails =
      std::make_shared<pdf_tile_cache_thumbnail_requester>();
  cgimage_pool pool;
  std::shared_ptr<document> doc;
  std::shared_ptr<pdf_tile_cache> cache;
  explicit CacheFixture(const std::string& bytes) : doc(testing::OpenDocument(bytes)) {
    cache = std::make_shared<pdf_tile_cache>(
        doc, pdf_tile_cache::requesters{views, thumbnails}, pool);
  }
  ~CacheFixture() {
    views.reset();
    thumbnails.reset();
    cache.reset();
  }
};

TEST(PdfTileCache, TilesMeetWithoutSeamsAndMatchTheWholePageDrawing) {
  const std::string bytes = testing::BuildPages(
      {{"[0 0 612 792]", testing::ShapesContent(1), ""}, {"[0 0 300 200]", testing::ShapesContent(2), ""}});
  for (const double s : {1.0, 2.0, 0.8}) {
    SCOPED_TRACE(s);
    CacheFixture f(bytes);
    const int w = static_cast<int>(std::ceil(612 * s)), h = static_cast<int>(std::ceil(792 * s));
    f.views->request(0, s, s, {0, 0, w, h}, false);
    f.cache->wait_until_idle();
    {
      auto r = f.views->find(0);
      std::lock_guard guard(r->mutex());
      ASSERT_TRUE(r->result().has_value());
    }
    const Picture tiles = Stitch(*f.cache, 0, s, w, h);
    morvane::pdf::render::testing::RecordingClient client;
    const Picture whole = morvane::pdf::render::testing::DrawToPicture(*f.doc, 0, 72 * s, client);
    ASSERT_EQ(whole.width, w);
    EXPECT_GE(morvane::pdf::render::testing::Psnr(tiles, whole), 45);
    // A second request over complete tiles draws nothing.
    const std::uint64_t jobs = f.cache->jobs_done();
    f.views->request(0, s, s, {0, 0, w / 2, h / 2}, false);
    f.cache->wait_until_idle();
    EXPECT_EQ(f.cache->jobs_done(), jobs);
  }
}

// A page drawn in a group of its own (a knockout page group) reaches the
// raster only at its end: progress publications show the group over paper,
// not white, and the final tiles are the whole page's drawing.
TEST(PdfTileCache, ProgressOfAPageDrawnInAGroupOfItsOwnShowsWhatIsDrawn) {
  const std::string red_first = "1 0 0 rg 0 0 300 200 re f";
  const std::string rest = " 0 0 1 rg 100 50 60 40 re f 0 0.5 0 rg 10 10 30 30 re f";
  for (const std::string group : {"/Group << /S /Transparency /K true >>",
                                  "/Group << /S /Transparency /CS /DeviceCMYK >>", ""}) {
    SCOPED_TRACE(group);
    CacheFixture f(testing::BuildPages({{"[0 0 300 200]", red_first + rest, group}}));
    const paint_parameters parameters{0, 1, 1, {0, 0, 300, 200}, 0};
    auto request = std::make_shared<paint_request>(parameters, kPageViewPriority);
    auto store = f.cache->get_page_store(0);
    std::vector<Picture> published;
    auto listener = store->ready()->connect(
        [&] { published.push_back(Stitch(*f.cache, 0, 1, 300, 200, true)); });
    pdf_detail::painter(*f.cache, request, parameters, store, nullptr).paint();
    listener.disconnect();
    // At least one publication a filled path, then the final one.
    ASSERT_GE(published.size(), 4u);
    const auto pixel = [](const Picture& p, int x, int y) {
      const std::size_t i = 3u * (y * p.width + x);
      return std::array<int, 3>{p.rgb[i], p.rgb[i + 1], p.rgb[i + 2]};
    };
    // After the first path the whole page is red; the blue square comes with
    // the second (y down: page y 50..90 is pixel rows 110..150).
    EXPECT_EQ(pixel(published[0], 150, 20), (std::array<int, 3>{255, 0, 0}));
    EXPECT_EQ(pixel(published[0], 130, 130), (std::array<int, 3>{255, 0, 0}));
    EXPECT_EQ(pixel(published[1], 130, 130), (std::array<int, 3>{0, 0, 255}));
    morvane::pdf::render::testing::RecordingClient client;
    const Picture whole = morvane::pdf::render::testing::DrawToPicture(*f.doc, 0, 72, client);
    EXPECT_GE(morvane::pdf::render::testing::Psnr(published.back(), whole), 45);
  }
}

TEST(PdfTileCache, VisibleAreasGoBeforeThumbnailsAndTheEarlierRequesterWinsTies) {
  auto thumb = std::make_shared<paint_request>(Area(0, 1, {0, 0, 1, 1}), kThumbnailPriority);
  auto view = std::make_shared<paint_request>(Area(0, 1, {0, 0, 1, 1}), kPageViewPriority);
  auto other = std::make_shared<paint_request>(Area(1, 1, {0, 0, 1, 1}), kPageViewPriority);
  struct Case {
    std::vector<std::shared_ptr<paint_request>> offers;
    std::shared_ptr<paint_request> picked;
  };
  for (const Case& c : {Case{{thumb, view}, view}, Case{{view, thumb}, view},
                        Case{{view, other}, view}, Case{{nullptr, thumb}, thumb},
                        Case{{nullptr, nullptr}, nullptr}}) {
    EXPECT_EQ(pdf_tile_cache::choose(c.offers), c.picked);
  }
}

TEST(PdfTileCache, RequestsMadeBeforeTheCacheAreServedOnceAttached) {
  cgimage_pool pool;  // outlives the tiles the requests hold
  auto views = std::make_shared<pdf_tile_cache_page_view_requester>();
  views->request(0, 1, 1, {0, 0, 100, 100}, false);
  auto cache = std::make_shared<pdf_tile_cache>(
      testing::OpenDocument(testing::BuildPages({{"[0 0 100 100]", "0 g 0 0 50 50 re f", ""}})),
      pdf_tile_cache::requesters{views}, pool);
  cache->wake_worker();
  cache->wait_until_idle();
  auto r = views->find(0);
  {
    std::lock_guard guard(r->mutex());
    EXPECT_TRUE(r->result().has_value());
  }
  // Released: removed; releasing again does nothing.
  views->release(0, false);
  EXPECT_EQ(views->find(0), nullptr);
  views->release(0, false);
  views.reset();
  cache.reset();
}

TEST(PdfTileCache, APurgeKeepsAHeldPageStoreAndTheNextUseMakesAnUnheldOneAnew) {
  cgimage_pool pool;
  auto cache = std::make_shared<pdf_tile_cache>(
      testing::OpenDocument(testing::BuildPages({{"[0 0 100 100]", "0 g 0 0 50 50 re f", ""}})),
      pdf_tile_cache::requesters{}, pool);
  // A mark a store made anew would not have: its recorded geometry.
  std::shared_ptr<tile_cache::page_tile_store> held = cache->get_page_store(0);
  held->record_geometry(100, 100, 200);
  cache->get_page_store(1)->record_geometry(50, 50, 200);
  ASSERT_TRUE(cache->find_page_store(1));
  EXPECT_EQ(cache->get_page_store(0), held);  // found again, not made

  mvk::reclaim_memory(0);
  EXPECT_EQ(cache->find_page_store(0), held);
  EXPECT_TRUE(held->geometry().has_value());
  EXPECT_EQ(cache->find_page_store(1), nullptr);
  const auto again = cache->get_page_store(1);
  ASSERT_TRUE(again);
  EXPECT_FALSE(again->geometry().has_value());
  // Held no more: the next purge takes it too.
  held.reset();
  mvk::reclaim_memory(0);
  EXPECT_EQ(cache->find_page_store(0), nullptr);
  cache.reset();
}

TEST(PdfTileCache, ThreadsAskingForOnePageAtOnceShareOneStore) {
  cgimage_pool pool;
  auto cache = std::make_shared<pdf_tile_cache>(
      testing::OpenDocument(testing::BuildPages({{"[0 0 100 100]", "0 g 0 0 50 50 re f", ""}})),
      pdf_tile_cache::requesters{}, pool);
  constexpr int kThreads = 4;
  constexpr int kPages = 40;
  // Every thread asks for page p the moment all have reached p: the first
  // use of each page is raced by all of them.
  boost::barrier start(kThreads);
  // Held, so that no purge in between makes a page's store anew.
  std::vector<std::vector<std::shared_ptr<tile_cache::page_tile_store>>> seen(kThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([&, t] {
      for (int p = 0; p < kPages; ++p) {
        start.wait();
        seen[t].push_back(cache->get_page_store(p));
      }
    });
  for (auto& t : threads) t.join();
  for (int p = 0; p < kPages; ++p) {
    const auto kept = cache->find_page_store(p);
    ASSERT_TRUE(kept) << "page " << p;
    for (int t = 0; t < kThreads; ++t) EXPECT_EQ(seen[t][p], kept) << "page " << p;
  }
  seen.clear();
  cache.reset();
}

TEST(PdfTileCache, AFailingJobIsTriedTwiceThenLeftAndOthersGoOn) {
  cgimage_pool pool;  // outlives the tiles the requests hold
  auto views = std::make_shared<pdf_tile_cache_page_view_requester>();
  auto cache = std::make_shared<pdf_tile_cache>(
      testing::OpenDocument(testing::BuildPages({{"[0 0 100 100]", "0 g 0 0 50 50 re f", ""}})),
      pdf_tile_cache::requesters{views}, pool);
  // Page 7 does not exist: its geometry cannot be read.
  views->request(7, 1, 1, {0, 0, 100, 100}, false);
  cache->wait_until_idle();
  EXPECT_EQ(cache->jobs_done(), 2u);
  {
    auto r = views->find(7);
    std::lock_guard guard(r->mutex());
    EXPECT_TRUE(r->failed());
    EXPECT_FALSE(r->being_drawn());
  }
  // The next request is drawn in full: nothing interrupts it.
  views->request(0, 1, 1, {0, 0, 100, 100}, false);
  cache->wait_until_idle();
  auto r = views->find(0);
  std::lock_guard guard(r->mutex());
  ASSERT_TRUE(r->result().has_value());
  for (const auto& t : r->result()->tiles) EXPECT_EQ(t->read().state, kComplete);
}

TEST(PdfTileCache, DestroyingTheCacheWhileItDrawsStopsTheDrawing) {
  // A page heavy enough that the drawing is still running when the cache
  // goes: thousands of stroked curves.
  std::string content = "0 0 1 RG 0.5 w ";
  for (int i = 0; i < 4000; ++i)
    content += std::to_string(i % 600) + " 0 m " + std::to_string((i * 7) % 600) + " 800 " +
               std::to_string((i * 13) % 600) + " 0 " + std::to_string((i * 3) % 600) +
               " 792 c S ";
  cgimage_pool pool;
  auto views = std::make_shared<pdf_tile_cache_page_view_requester>();
  auto cache = std::make_shared<pdf_tile_cache>(
      testing::OpenDocument(testing::BuildPages({{"[0 0 612 792]", content, ""}})),
      pdf_tile_cache::requesters{views}, pool);
  views->request(0, 4, 4, {0, 0, 2448, 3168}, false);
  auto r = views->find(0);
  for (;;) {
    std::lock_guard guard(r->mutex());
    if (r->being_drawn()) break;
    std::this_thread::yield();
  }
  views.reset();
  cache.reset();  // returns once the worker has ended
  std::lock_guard guard(r->mutex());
  EXPECT_FALSE(r->result().has_value());
}

TEST(ThumbnailRequester, OrderAroundTheCentre) {
  struct Case {
    std::int32_t centre;
    unsigned long count;
    std::int32_t pages;
    std::vector<std::int32_t> order;
  };
  for (const Case& c : {
           Case{5, 8, 100, {5, 6, 4, 7, 8, 3, 9, 10, 2}},
           Case{0, 4, 100, {0, 1, 2, 3, 4}},
           Case{99, 3, 100, {99, 98, 97, 96}},
           Case{3, 0, 100, {3}},
           Case{1, 25, 3, {1, 2, 0}},
           Case{0, 5, 0, {}},
       }) {
    EXPECT_EQ(pdf_tile_cache_thumbnail_requester::thumbnail_order(c.centre, c.count, c.pages),
              c.order)
        << c.centre << " " << c.count;
  }
  EXPECT_EQ(pdf_tile_cache_thumbnail_requester::thumbnail_order(0, 25, 1000).size(), 26u);
}

TEST(ThumbnailRequester, ThumbnailsAreSixTilesOfPixelsAndKeptAcrossRebuilds) {
  std::vector<testing::TestPage> pages(30, {"[0 0 500 500]", "0 g 10 10 100 100 re f", ""});
  pages[1].media_box = "[100 200 700 600]";  // a box not at 0,0
  CacheFixture f(testing::BuildPages(pages));
  f.thumbnails->prefetch(0, 25);
  f.thumbnails->wait_until_idle();
  ASSERT_EQ(f.thumbnails->pages().size(), 26u);
  f.cache->wait_until_idle();
  // Moving the centre keeps the requests of the pages that stay: only the
  // pages that enter the list are drawn.
  const std::uint64_t jobs = f.cache->jobs_done();
  f.thumbnails->prefetch(10, 25);
  f.thumbnails->wait_until_idle();
  f.cache->wait_until_idle();
  const auto before = pdf_tile_cache_thumbnail_requester::thumbnail_order(0, 25, 30);
  std::size_t entering = 0;
  for (const std::int32_t p : pdf_tile_cache_thumbnail_requester::thumbnail_order(10, 25, 30))
    entering += std::count(before.begin(), before.end(), p) == 0;
  ASSERT_GT(entering, 0u);
  EXPECT_EQ(f.cache->jobs_done() - jobs, entering);
  auto store = f.cache->find_page_store(1);
  ASSERT_NE(store, nullptr);
  // The box's own extent: the whole page is drawn, from its corner.
  const double g = std::sqrt(600.0 / 400 * 200 * 200 * 6) / 600;
  const auto zoom = store->zoom_of(g, g);
  std::lock_guard guard(store->tiles().mutex());
  std::uint64_t pixels = 0;
  for (const auto& [key, entry] : store->tiles().locked_entries()) {
    const auto c = entry->value().read();
    EXPECT_EQ(c.state, kComplete);
    if (c.bitmap) pixels += c.bitmap->image().pixels().width() * c.bitmap->image().pixels().height();
  }
  EXPECT_EQ(pixels, std::uint64_t(zoom->pixel_width) * zoom->pixel_height);
  EXPECT_NEAR(double(pixels), 6 * 200 * 200, 2000);
}

TEST(Asynchronizer, TwoQuickPostsServeTheLatest) {
  std::mutex m;
  std::vector<std::string> log;
  boost::barrier started(2);
  std::atomic<bool> first{true};
  asynchronizer<int, unsigned long> async([&](int v, unsigned long) {
    if (first.exchange(false)) {
      started.wait();
      try {
        boost::mutex bm;
        boost::condition_variable never;
        boost::unique_lock<boost::mutex> lock(bm);
        for (;;) never.wait(lock);
      } catch (const boost::thread_interrupted&) {
        std::lock_guard guard(m);
        log.push_back(std::to_string(v) + " interrupted");
        throw;
      }
    }
    std::lock_guard guard(m);
    log.push_back(std::to_string(v) + " done");
  });
  async.post(1, 0);
  started.wait();
  async.post(2, 0);
  async.wait_until_idle();
  EXPECT_EQ(log, (std::vector<std::string>{"1 interrupted", "2 done"}));
}

}  // namespace
}  // namespace mvk::pdf
